// The WMA export dialog of the editor.
#pragma once

#include <string>

#include "vcl/Forms.h"

class TWMAExportForm : public vcl::TForm {
public:
    explicit TWMAExportForm(vcl::TComponent* owner);
    // Fill the encoder and output-format lists for the current document: 0 or the code shown.
    int LoadEncoders();
    int LoadOutputFormats();
    void SetExportFileName(const std::string& path);
};

// Made at program start, lives until the program ends.
extern TWMAExportForm* WMAExportForm;
