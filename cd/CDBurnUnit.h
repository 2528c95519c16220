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
