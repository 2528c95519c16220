// The start-up notice of the update check.
#include "update/AUCMsgUnit.h"

#include "services/Settings.h"

// Shows a short notice that an update check is under way and lets the user turn that check off.
// Showing the form starts the timer; its tick stores the tick box's choice in the program settings
// and closes the form.
TAUCMsgUnitForm* AUCMsgUnitForm = nullptr;

TAUCMsgUnitForm::TAUCMsgUnitForm(vcl::TComponent* owner) : vcl::TForm(owner, "TAUCMsgUnitForm") {
    Name = "AUCMsgUnitForm";
    SetCaption("Checking For Update...");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poMainFormCenter;
    SetClientSize(260, 72);

    MessageLabel = new vcl::TLabel(this);
    MessageLabel->SetParent(this);
    MessageLabel->SetCaption("Kestrune is checking for updates.");
    MessageLabel->SetBounds(12, 12, 236, 16);

    DoNotCheckBox = new vcl::TCheckBox(this);
    DoNotCheckBox->SetParent(this);
    DoNotCheckBox->SetCaption("Do not check for update");
    DoNotCheckBox->SetBounds(12, 40, 236, 20);

    CloseTimer = new vcl::TTimer(this);
    // Off until FormShow, so the 2.5 seconds count from the showing and not from the making.
    CloseTimer->SetEnabled(false);
    CloseTimer->SetInterval(2500);
    CloseTimer->OnTimer = [this](vcl::TObject*) { CloseTimerTimer(); };
    OnShow = [this](vcl::TObject*) { FormShow(); };
}

void TAUCMsgUnitForm::FormShow() { CloseTimer->SetEnabled(true); }

void TAUCMsgUnitForm::CloseTimerTimer() {
    // The timer repeats, so it is stopped before the rest.
    CloseTimer->SetEnabled(false);
    TSettings settings = Settings();
    settings.CheckForUpdate = !DoNotCheckBox->Checked();
    ChangeSettings(settings);
    Close();
}
