// The WMA export dialog used for the burn list.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Forms.h"

class TWMAExportFormForBurn : public vcl::TForm {
public:
    explicit TWMAExportFormForBurn(vcl::TComponent* owner);
    // Prepares and shows the dialog for the source wave; a failed preparation stores its code in
    // WmaExportError instead.
    void ExportFile(const std::string& target, const std::string& source);
};

// Shared with the batch export: the next showing starts at once; the user cancelled; the code of a
// failed preparation.
extern bool WmaExportAutoStart;
extern bool WmaExportCancelled;
extern int32_t WmaExportError;

// Made at program start, lives until the program ends.
extern TWMAExportFormForBurn* WMAExportFormForBurn;
