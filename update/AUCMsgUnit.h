// The start-up notice of the update check.
#pragma once

#include "vcl/Forms.h"

class TAUCMsgUnitForm : public vcl::TForm {
public:
    explicit TAUCMsgUnitForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TAUCMsgUnitForm* AUCMsgUnitForm;
