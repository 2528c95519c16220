// The burn window.
#pragma once

#include <string>

#include "vcl/Forms.h"

class TCDBurnForm : public vcl::TForm {
public:
    explicit TCDBurnForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TCDBurnForm* CDBurnForm;

// Adds one file to the burn list; true when added or already listed, false when refused.
bool AddFileToBurnList(const std::string& path, bool deleteOnRemove);

// Set when burns go through the outside burning program.
extern bool UseLobbarn;
// Whether the CD engine's class is registered with an existing server file.
bool IsCDEngineRegistered();
// The outside burning program's registered path when that file exists, else empty.
std::string GetLobbarnPath();
