// The start-up notice of the update check: shown modally for a moment, it lets the user turn the
// check at start-up off.
#pragma once

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TAUCMsgUnitForm : public vcl::TForm {
public:
    explicit TAUCMsgUnitForm(vcl::TComponent* owner);

    vcl::TLabel* MessageLabel;
    vcl::TCheckBox* DoNotCheckBox;
    vcl::TTimer* CloseTimer;

private:
    void FormShow();
    void CloseTimerTimer();
};

// Made at program start, lives until the program ends.
extern TAUCMsgUnitForm* AUCMsgUnitForm;
