// The prompts after an analog rip clipped: in a rip to edit, discard or edit the track; in a rip to
// burn, audition, discard, edit, or add it to the burn list.
#pragma once

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TclippingDetectedForm : public vcl::TForm {
public:
    explicit TclippingDetectedForm(vcl::TComponent* owner);
    void DiscardClick();
    void EditClick();

    vcl::TButton* DiscardButton = nullptr;
    vcl::TButton* EditButton = nullptr;
    vcl::TButton* WhatIsClippingButton = nullptr;

private:
    bool edit_ = false;
};

// Made at program start, lives until the program ends.
extern TclippingDetectedForm* clippingDetectedForm;
