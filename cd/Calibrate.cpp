// The recording-level calibration window, its prompts, the "Use Volume from Calibration" box and the
// per-disc store of the accepted slider position.
#include "cd/Calibrate.h"

#include "cd/AnalogForms.h"
#include "cd/AnalogRippingProgress.h"
#include "cd/CDRipunit.h"
#include "cd/HalvexLink.h"
#include "services/ErrorMessages.h"
#include "vcl/Registry.h"

// Remembers, per disc, the record slider position that suits an analog rip, and runs the windows
// in which the user finds it. CalibrateBtnClick shows the calibration window modally; showing it
// starts a capture through the analog progress window and closing it stops the capture. Accepting
// only raises flags in AnalogRip, and SaveCalibrationForDisc does the registry write.
// LoadCalibrationForDisc finds the position again by DiscKey and moves the slider.
// AnalogRippingProgressFrm can be null, so the code tests it before use.
TCalibrateFrm* CalibrateFrm = nullptr;

namespace {

// The first two keys work as a pair: the same entry name holds the disc key under "CD Info" and
// the slider position under "Calibration". A disc found as "CD ID3" has its position in the other
// key's "CD ID3".
constexpr const char* kCdInfoKey = "\\Software\\Arvane Audio\\Kestrune\\CD Info";
constexpr const char* kCalibrationKey = "\\Software\\Arvane Audio\\Kestrune\\Calibration";
constexpr const char* kConfigurationKey = "\\Software\\Arvane Audio\\Kestrune\\Configuration";

std::string EntryName(int n) { return "CD ID" + std::to_string(n); }

// The value "CD ID<n>" under "CD Info"; empty when missing or unreadable.
std::string ReadEntry(vcl::TRegistry& reg, int n) {
    try {
        return reg.ValueExists(EntryName(n)) ? reg.ReadString(EntryName(n)) : std::string();
    } catch (const std::exception&) {
        // The empty string is the end mark for both scans below, so entries must be numbered from
        // 1 without gaps; anything behind a gap is not found.
        return std::string();
    }
}

void SetInputLevel99() {
    if (Halvex.KWSetCurrentInputLevel) Halvex.KWSetCurrentInputLevel(99);
}

}  // namespace

// Walks "CD ID1", "CD ID2" and so on until an entry is empty, comparing each with DiscKey.
// CalibrationFound starts false, so a disc without an entry, or a registry that cannot be opened,
// counts as not calibrated.
void LoadCalibrationForDisc() {
    AnalogRip.CalibrationFound = false;
    try {
        vcl::TRegistry info;
        info.SetRootKey(HKEY_CURRENT_USER);
        if (!info.OpenKey(kCdInfoKey, true)) return;
        for (int n = 1;; ++n) {
            const std::string key = ReadEntry(info, n);
            if (key.empty()) break;
            if (key != DiscKey) continue;
            AnalogRip.CalibrationFound = true;
            int32_t position = 0;
            // A disc key without a readable position is no calibration: the flag raised just
            // before is taken back and the scan ends.
            try {
                vcl::TRegistry calibration;
                calibration.SetRootKey(HKEY_CURRENT_USER);
                if (!calibration.OpenKeyReadOnly(kCalibrationKey)) throw std::runtime_error("no calibration key");
                position = calibration.ReadInteger(EntryName(n));
            } catch (const std::exception&) {
                AnalogRip.CalibrationFound = false;
                break;
            }
            // Without the analog window the disc still counts as calibrated, but no slider or
            // mixer level is set.
            if (TAnalogRippingProgressFrm* w = AnalogRippingProgressFrm) {
                w->recVolumeControl->SetPosition(position);
                // Also when the slider stood there already: the mixer may have been changed meanwhile.
                WriteRecordVolume(SliderValueToVolume(w->SliderValue()));
                // CalibrationFound is already true here. The click handler of this box unticks it
                // while no calibration is found, so the flag has to be set before the tick.
                w->recomendedVolume->SetChecked(true);
            }
        }
    } catch (const std::exception&) {
        // registry failures leave the disc without a calibration
    }
}

// Stores the slider as it stands at the time of the call, so call it while the slider still shows
// the accepted level.
void SaveCalibrationForDisc() {
    if (!AnalogRippingProgressFrm) return;
    const int32_t position = AnalogRippingProgressFrm->recVolumeControl->Position();
    try {
        vcl::TRegistry info;
        info.SetRootKey(HKEY_CURRENT_USER);
        if (!info.OpenKey(kCdInfoKey, true)) return;
        int n = 1;
        // Stops at the disc's own entry or at the first free number. With two other discs stored,
        // n ends at 3 and the new disc becomes "CD ID3" in both keys.
        for (;; ++n) {
            const std::string key = ReadEntry(info, n);
            if (key.empty()) break;
            if (key == DiscKey) break;
        }
        // The loop has two ways out, and reading the entry again tells them apart. A known disc
        // keeps its number and only its position is overwritten.
        const bool known = ReadEntry(info, n) == DiscKey && !DiscKey.empty();
        if (!known) info.WriteString(EntryName(n), DiscKey);
        vcl::TRegistry calibration;
        calibration.SetRootKey(HKEY_CURRENT_USER);
        if (calibration.OpenKey(kCalibrationKey, true)) calibration.WriteInteger(EntryName(n), position);
    } catch (const std::exception&) {
        // write failures are ignored
    }
}

TCalibrateFrm::TCalibrateFrm(vcl::TComponent* owner) : vcl::TForm(owner, "TCalibrateFrm") {
    Name = "CalibrateFrm";
    SetCaption("Arvane Audio Calibration");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(330, 90);
    Label1 = new vcl::TLabel(this);
    Label1->Name = "Label1";
    Label1->SetParent(this);
    Label1->SetCaption("Calibrating...");
    Label1->SetBounds(12, 14, 300, 16);
    StopBtn = MakeDialogButton(this, "StopBtn", "&Stop", 12, 50, 80);
    restartBtn = MakeDialogButton(this, "restartBtn", "&Restart Calibration", 100, 50, 110);
    exitBtn = MakeDialogButton(this, "exitBtn", "&Accept Calibration", 218, 50, 100);
    StopBtn->OnClick = [this](vcl::TObject*) { StopBtnClick(); };
    restartBtn->OnClick = [this](vcl::TObject*) { restartBtnClick(); };
    exitBtn->OnClick = [this](vcl::TObject*) { exitBtnClick(); };
    // Clearing the guard keeps the next click of the volume box from raising the calibration
    // prompt.
    OnShow = [](vcl::TObject*) {
        AnalogRip.VolumeBoxClickGuard = false;
        if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->StartAnalogCapture(true, false);
    };
    // Runs however the window is closed. After Accept the capture has been stopped already, so
    // StopAnalogCapture must bear a second call. Closing without Accept leaves CalibrationFound
    // and the pending save as they were.
    OnClose = [](vcl::TObject*, vcl::TCloseAction&) {
        if (!AnalogRippingProgressFrm) return;
        AnalogRippingProgressFrm->StopAnalogCapture();
        RipStatus = kRipRunning;
        AnalogRippingProgressFrm->CalibrateBtn->SetEnabled(true);
    };
}

// Ends the capture but leaves the window open, so the level can still be accepted.
void TCalibrateFrm::StopBtnClick() {
    if (AnalogRippingProgressFrm) AnalogRippingProgressFrm->StopAnalogCapture();
}

// Ends the running capture before starting the next, with the buttons set as for a first run. The
// clipping light is put out so that it tells of the new pass only.
void TCalibrateFrm::restartBtnClick() {
    TAnalogRippingProgressFrm* w = AnalogRippingProgressFrm;
    if (!w) return;
    w->StopAnalogCapture();
    StopBtn->SetEnabled(true);
    restartBtn->SetEnabled(false);
    w->SetClippingLight(false);
    AnalogRip.Calibrating = true;
    w->StartAnalogCapture(true, true);
}

void TCalibrateFrm::exitBtnClick() {
    TAnalogRippingProgressFrm* w = AnalogRippingProgressFrm;
    if (!w) return;
    w->StopAnalogCapture();
    // Must come before the box is ticked below, because recomendedVolumeClick takes the tick away
    // while no calibration is found.
    AnalogRip.CalibrationFound = true;
    RipStatus = kRipRunning;
    w->recomendedVolume->SetEnabled(true);
    w->recommendedLabel->SetEnabled(true);
    w->recomendedVolume->SetChecked(true);
    w->CalibrateBtn->SetEnabled(true);
    // Only a request: nothing is written to the registry here.
    AnalogRip.SaveCalibrationPending = true;
    Close();
}

void TAnalogRippingProgressFrm::CalibrateBtnClick() {
    StopAudition();
    AuditionButton->SetCaption("&Audition");
    AuditionButton->SetEnabled(false);
    AnalogRip.Calibrating = true;
    if (!CalibrateFrm) return;
    // The calibration window is reused, so its buttons are reset on each run. This has to precede
    // ShowModal, which returns only after the window has closed.
    CalibrateFrm->StopBtn->SetEnabled(true);
    CalibrateFrm->restartBtn->SetEnabled(false);
    CalibrateFrm->ShowModal();
}

void TAnalogRippingProgressFrm::recomendedVolumeClick() {
    // Offers a calibration when the box is clicked for a disc that has none. The guard holds the
    // prompt back for clicks that the code itself raises.
    if (AnalogRip.CalibrationPromptPending && !AnalogRip.CalibrationFound && AnalogRip.VolumeBoxClickGuard) {
        std::unique_ptr<TneedToCalibrateFrm> prompt;
        try {
            prompt.reset(new TneedToCalibrateFrm(this));
        } catch (const std::exception&) {
            ShowResourceMessage(TStringId(158), MB_ICONERROR);
            return;
        }
        AnalogRip.VolumeBoxClickGuard = false;
        prompt->ShowModal();
    }
    // The nested click this raises finds the guard cleared and shows no second prompt.
    if (!AnalogRip.CalibrationFound) recomendedVolume->SetChecked(false);
    // Runs after the box may have been unticked, so "1" is stored only when a calibration was
    // found.
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(kConfigurationKey, true))
            reg.WriteString("Use Recommended Volume", recomendedVolume->Checked() ? "1" : "0");
    } catch (const std::exception&) {
    }
    // Arms the prompt again for the next click.
    AnalogRip.VolumeBoxClickGuard = true;
}

TCalibrationPrompt::TCalibrationPrompt(vcl::TComponent* owner, const char* className, const std::string& text,
                                       bool delayedLevel)
    : vcl::TForm(owner, className), delayedLevel_(delayedLevel) {
    SetCaption("Arvane Audio Kestrune");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(400, 200);
    MakeReadOnlyText(this, text, 12, 12, 376, 140);
    CalibrateNow = MakeDialogButton(this, "CalibrateNow", "Calibrate &Now", 90, 164, 100);
    DontCalibrate = MakeDialogButton(this, "DontCalibrate", "&Don't Calibrate", 210, 164, 100);
    CalibrateNow->OnClick = [this](vcl::TObject*) { CalibrateNowClick(); };
    DontCalibrate->OnClick = [this](vcl::TObject*) { DontCalibrateClick(); };
}

// The prompt goes when it closes, so the start is posted to the analog window, which stays.
void TCalibrationPrompt::CalibrateNowClick() {
    Close();
    if (AnalogRippingProgressFrm) PostMessageA(AnalogRippingProgressFrm->Handle(), WM_START_CALIBRATION, 0, 0);
}

// Declining sets the input level to 99 in both kinds of prompt. With delayedLevel_ the box is left
// alone, because recomendedVolumeClick unticks it once ShowModal returns; otherwise it is unticked
// here.
void TCalibrationPrompt::DontCalibrateClick() {
    Close();
    if (delayedLevel_) {
        Sleep(50);
    } else if (AnalogRippingProgressFrm) {
        AnalogRippingProgressFrm->recomendedVolume->SetChecked(false);
    }
    SetInputLevel99();
}

TCalibrationNotFoundFrm::TCalibrationNotFoundFrm(vcl::TComponent* owner)
    : TCalibrationPrompt(owner, "TCalibrationNotFoundFrm",
                         "No volume calibration was found for this CD. Unless analog ripping works well at full "
                         "volume, run a volume calibration on the loudest track of this CD before ripping. For "
                         "custom mix CDs whose tracks were not normalized, calibrate on each track.",
                         false) {}

// Passes true because recomendedVolumeClick, which opens this prompt, sees to the box itself.
TneedToCalibrateFrm::TneedToCalibrateFrm(vcl::TComponent* owner)
    : TCalibrationPrompt(owner, "TneedToCalibrateFrm",
                         "You need to run a volume calibration on this CD before using this feature. Unless analog "
                         "ripping works well at full volume, run a volume calibration on the loudest track of each "
                         "CD. For custom mix CDs whose tracks were not normalized, calibrate on each track.",
                         true) {}
