// The WMA export dialog of the editor.
#pragma once

#include "vcl/Forms.h"

class TWMAExportForm : public vcl::TForm {
public:
    explicit TWMAExportForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TWMAExportForm* WMAExportForm;
