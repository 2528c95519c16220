// The audition prompt of a rip to burn whose recording clipped.
#include "cd/Audition.h"

#include "cd/AnalogForms.h"
#include "cd/AnalogRippingProgress.h"
#include "cd/CDRipunit.h"
#include "vcl/SysUtils.h"

// Lets the user decide what becomes of a recording that clipped: hear it, throw it away, open it
// in the editor or keep it for the burn list. The click handlers do no file work themselves. They
// leave the decision in the shared AnalogRip flags, some also in RipStatus, and close the window.
// The rip window is reached through its global pointer, which is tested before each use.
TAuditionForm* AuditionForm = nullptr;

TAuditionForm::TAuditionForm(vcl::TComponent* owner) : vcl::TForm(owner, "TAuditionForm") {
    Name = "AuditionForm";
    SetCaption("Arvane Audio Audition");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(470, 200);
    MakeReadOnlyText(
        this,
        "The level of this track was too high for the current record volume /gain control setting. This might have "
        "introduced distortion in the recorded data. Please listen  to the ripped track to verify this.\r\n\r\n"
        "If the sound is distorted, please set the record level slider to a lower position, and try ripping the "
        "track again.",
        12, 12, 446, 136);
    AuditionButton = MakeDialogButton(this, "AuditionButton", "&Audition", 12, 160, 100);
    DiscardButton = MakeDialogButton(this, "DiscardButton", "&Discard", 122, 160, 100);
    EditButton = MakeDialogButton(this, "EditButton", "&Edit Ripped Info", 232, 160, 110);
    AddButton = MakeDialogButton(this, "AddButton", "Add in Burn List", 352, 160, 106);
    AuditionButton->OnClick = [this](vcl::TObject*) { AuditionClick(); };
    DiscardButton->OnClick = [this](vcl::TObject*) { DiscardClick(); };
    EditButton->OnClick = [this](vcl::TObject*) { EditRippedInfoClick(); };
    AddButton->OnClick = [this](vcl::TObject*) { AddInBurnListClick(); };
    // Covers the title bar's close button as well, where no click handler has reset the rip
    // window's controls or set the flag.
    OnClose = [](vcl::TObject*, vcl::TCloseAction&) {
        if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->ResetAfterClipping();
        AnalogRip.KeepWindowOpen = true;
    };
}

// Any playback still running is stopped first, so a second press starts afresh instead of playing
// on top of the first.
void TAuditionForm::AuditionClick() {
    if (!AnalogRippingProgressFrm) return;
    AnalogRippingProgressFrm->StopAudition();
    AnalogRippingProgressFrm->StartAudition();
}

void TAuditionForm::DiscardClick() {
    if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->ResetAfterClipping();
    AnalogRip.KeepWindowOpen = true;
    AnalogRip.ContinueRipping = false;
    AnalogRip.EditAfterClipping = false;
    RipStatus = kRipRunning;
    Close();
}

// Playback stops before the recording changes hands. The prompt and the rip window then close, the
// ripper hides and the main window shows before the document opens in it. An editor hook that is
// not set skips its step, but HandedToEditor is set in either case.
void TAuditionForm::EditRippedInfoClick() {
    if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->StopAudition();
    AnalogRip.ContinueRipping = false;
    Close();
    RipStatus = kRipRunning;
    if (AnalogRippingProgressFrm && AnalogRippingProgressFrm->Visible()) AnalogRippingProgressFrm->Close();
    if (CDRipForm) CDRipForm->Hide();
    if (vcl::TCustomForm* main = RipEditorLink.MainWindow ? RipEditorLink.MainWindow() : nullptr) main->Show();
    // The rip loop deletes what a track that was not ripped left behind; this recording is the
    // document's file now.
    AnalogRip.HandedToEditor = AnalogRip.WaveFile;
    // Named as the track's file would be: a track that replaces an existing file is recorded under a
    // temporary name beside it.
    if (RipEditorLink.OpenWaveAsNewDocument)
        RipEditorLink.OpenWaveAsNewDocument(AnalogRip.WaveFile, vcl::ExtractFileName(BurnTarget(AnalogRip.Caption)));
}

void TAuditionForm::AddInBurnListClick() {
    if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->StopAudition();
    AnalogRip.KeepWindowOpen = false;
    AnalogRip.ContinueRipping = true;
    Close();
}
