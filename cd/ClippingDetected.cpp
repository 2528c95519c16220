// The clipping prompt of a rip to edit.
#include "cd/ClippingDetected.h"

#include "cd/AnalogForms.h"
#include "cd/AnalogRippingProgress.h"
#include "cd/CDRipunit.h"

// Asks the user what to do with a track that was recorded too loud, and passes the answer to the
// rip through the shared AnalogRip fields and RipStatus. Each answer button ends in Close, and the
// OnClose handler does the work that both answers share. The flag edit_ tells that handler which
// answer was given.
TclippingDetectedForm* clippingDetectedForm = nullptr;

TclippingDetectedForm::TclippingDetectedForm(vcl::TComponent* owner) : vcl::TForm(owner, "TclippingDetectedForm") {
    Name = "clippingDetectedForm";
    SetCaption("Arvane Audio Kestrune");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(420, 200);
    MakeReadOnlyText(this,
            "The level of this track was too high for the current record volume/gain control setting. This might "
            "have introduced distortion in the recorded data.",
            12, 12, 396, 56);
    MakeReadOnlyText(this,
            "Please listen to the ripped tracks to verify this after pressing Discard. If the sound is distorted, "
            "please set the record level slider to a lower position, and try ripping this track again.",
            12, 74, 396, 70);
    DiscardButton = MakeDialogButton(this, "DiscardButton", "&Discard", 30, 160, 100);
    EditButton = MakeDialogButton(this, "EditButton", "&Edit", 160, 160, 100);
    WhatIsClippingButton = MakeDialogButton(this, "WhatIsClippingButton", "&What is Clipping ?", 290, 160, 110);
    DiscardButton->OnClick = [this](vcl::TObject*) { DiscardClick(); };
    EditButton->OnClick = [this](vcl::TObject*) { EditClick(); };
    WhatIsClippingButton->OnClick = [](vcl::TObject*) {
        if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->WhatisClippingButtonClick();
    };
    // The form is reused for later prompts, so an earlier Edit must not carry over.
    OnShow = [this](vcl::TObject*) { edit_ = false; };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction&) {
        if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->ResetAfterClipping();
        AnalogRip.KeepWindowOpen = true;
        // After Edit the status is left alone; otherwise the rip counts as running again.
        if (!edit_) RipStatus = kRipRunning;
    };
}

void TclippingDetectedForm::DiscardClick() {
    if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->ResetAfterClipping();
    AnalogRip.KeepWindowOpen = true;
    AnalogRip.ContinueRipping = false;
    // Close comes last, so OnClose and whatever it wakes find the answer already stored.
    AnalogRip.EditAfterClipping = false;
    Close();
}

void TclippingDetectedForm::EditClick() {
    // Must precede Close, because OnClose reads it to decide about RipStatus.
    edit_ = true;
    Close();
    AnalogRip.EditAfterClipping = true;
    if (AnalogRippingProgressFrm && AnalogRippingProgressFrm->Visible()) AnalogRippingProgressFrm->Close();
    AnalogRip.ContinueRipping = true;
}
