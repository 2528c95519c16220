// The WMA export dialog used for the burn list.
#pragma once

#include "vcl/Forms.h"

class TWMAExportFormForBurn : public vcl::TForm {
public:
    explicit TWMAExportFormForBurn(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TWMAExportFormForBurn* WMAExportFormForBurn;
