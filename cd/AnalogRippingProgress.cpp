// The analog rip window: playback of the track through the drive, Halvex recording the record source,
// progress, levels, clipping, pause and continue, and the recording's audition.
#include "cd/AnalogRippingProgress.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <memory>

#include "cd/AnalogForms.h"
#include "cd/Audition.h"
#include "cd/CDRipunit.h"
#include "cd/Calibrate.h"
#include "cd/ClippingDetected.h"
#include "cd/HalvexLink.h"
#include "cd/RipEngines.h"
#include "services/ErrorMessages.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

// Runs one analog rip at a time: RipTrackAnalog copies the job into the global AnalogRip, shows
// the window modally and returns RipStatus when it closes. The start button leads to
// StartAnalogCapture, which plays the track on the drive while Halvex records it. The end of the
// track is worked out from the clock, less the paused seconds, by RippingTimerTimer, which also
// reads the levels. A capture is wound up in StopAnalogCapture and FormClose settles the final
// status, so RipStatus and AnalogRip.Capturing must be right before Close is called.
TAnalogRippingProgressFrm* AnalogRippingProgressFrm = nullptr;
TAnalogRipState AnalogRip;

namespace {

// GetTickCount64 does not wrap after 49 days as the 32-bit count does, so differences of these
// seconds stay valid in a long session.
int64_t TickSeconds() { return int64_t(GetTickCount64() / 1000); }

constexpr const char* kAuditionAlias = "kestruneanalogaudition";
constexpr vcl::TColor kLightOff = vcl::TColor(0x004000);
constexpr vcl::TColor kLightOn = vcl::TColor(0x0000FF);

void ShowHalvexCode(int code) { ShowResourceMessage(TStringId(HalvexErrorToMessageId(code)), MB_ICONERROR); }

vcl::TButton* MakeButton(vcl::TForm* form, const char* name, const char* caption, int left, int top, int width = 110) {
    return MakeDialogButton(form, name, caption, left, top, width);
}

vcl::TLabel* MakeLabel(vcl::TForm* form, const char* caption, int left, int top, int width) {
    auto* l = new vcl::TLabel(form);
    l->SetParent(form);
    l->SetCaption(caption);
    l->SetBounds(left, top, width, 16);
    return l;
}

// A read-only text window with one closing button.
void BuildTextWindow(vcl::TForm* form, const std::string& heading, const std::string& text,
                     const char* button) {
    form->SetCaption("Arvane Audio Kestrune");
    form->SetBorderStyle(vcl::bsDialog);
    form->Position = vcl::poScreenCenter;
    form->SetClientSize(460, 330);
    int top = 10;
    if (!heading.empty()) {
        MakeLabel(form, heading.c_str(), 12, top, 430);
        top += 22;
    }
    // The text ends at 280 with or without a heading: it starts at 32 and is 248 high, or starts
    // at 10 and is 270 high, and so stays clear of the button at 292.
    MakeReadOnlyText(form, text, 12, top, 436, 280 - top)->SetScrollBars(vcl::ssVertical);
    vcl::TButton* close = MakeButton(form, "CloseButton", button, 185, 292, 90);
    close->OnClick = [form](vcl::TObject*) { form->Close(); };
}

// Only the construction is guarded: a window that cannot be built gives message 158, while an
// exception from the modal loop passes on to the caller. The unique_ptr frees the window once
// ShowModal returns.
template <class T>
void ShowTextWindow(vcl::TComponent* owner) {
    std::unique_ptr<T> form;
    try {
        form.reset(new T(owner));
    } catch (const std::exception&) {
        ShowResourceMessage(TStringId(158), MB_ICONERROR);
        return;
    }
    form->ShowModal();
}

}  // namespace

// The rip takes its time only through this pointer, so another clock can be put in its place. It
// must count whole seconds and not go back during a rip, since start, pause and end are compared
// by its values.
int64_t (*AnalogClockSeconds)() = TickSeconds;

// Turns a recorder result into the message number that ShowHalvexCode displays. 0 is success and
// has no message, so callers test for it first; a code not listed gives 319.
int HalvexErrorToMessageId(int code) {
    switch (code) {
    case 0: return 0;
    case HALVEX_RECORD_FORMAT: return 115;
    case HALVEX_RECORD_BUFFERS: return 104;
    case HALVEX_RECORD_FILE: return 116;
    case HALVEX_RECORD_OPEN: return 117;
    case HALVEX_RECORD_START: return 118;
    case HALVEX_RECORD_RUNNING: return 119;
    case HALVEX_RECORD_NO_PATH: return 120;
    default: return 319;
    }
}

// 65,535 / 255 is exactly 257, so the rounding of the volume formula is exact.
int32_t SliderValueToVolume(int value) { return int32_t(std::max(0, std::min(255, value))) * 257; }
// Adding 32767, half the divisor, rounds to the nearest step, so a volume that came from the
// slider returns unchanged: 128 becomes 32896, and (32896 * 255 + 32767) / 65535 is 128 again.
int VolumeToSliderValue(int32_t volume) {
    return int((int64_t(std::max(0, std::min(65535, int(volume)))) * 255 + 32767) / 65535);
}

// Gives -1 when the mixer function is absent or fails. Callers must test for that before
// converting, because VolumeToSliderValue would clamp -1 to 0 and take it for silence.
int32_t ReadRecordVolume() {
    int32_t v = 0;
    if (!Halvex.KWGetCurrentInputVolSetting || Halvex.KWGetCurrentInputVolSetting(1, &v) != HALVEX_OK) return -1;
    return v;
}

void WriteRecordVolume(int32_t volume) {
    if (Halvex.KWSetCurrentInputVolSetting) Halvex.KWSetCurrentInputVolSetting(1, &volume);
}

// Takes off 5 percent in integer arithmetic: 200 loses 10 and becomes 190. From 19 down the
// division gives 0, so repeated steps from a higher value settle at 19 and do not reach silence.
int CalibrationStep(int sliderValue) { return sliderValue - sliderValue * 5 / 100; }

// The base class fills in the style, so the selection-range bit can be taken out only after its
// call.
void TKTR32TrackBar::CreateParams(vcl::TCreateParams& params) {
    vcl::TTrackBar::CreateParams(params);
    params.Style &= ~DWORD(TBS_ENABLESELRANGE);
}

TwhatIsClippingDialog::TwhatIsClippingDialog(vcl::TComponent* owner) : vcl::TForm(owner, "TwhatIsClippingDialog") {
    BuildTextWindow(this, "",
                    "Clipping happens when the recorded sound is louder than what the sound card can accept. The "
                    "tops of the loudest waves are cut off, and the recording sounds harsh and distorted, even when "
                    "it clips only in small amounts.\r\n\r\nSet the record volume just below the point where "
                    "clipping starts: the calibration finds that point for you.",
                    "OK");
}

TanalogRippingHelpFrm::TanalogRippingHelpFrm(vcl::TComponent* owner) : vcl::TForm(owner, "TanalogRippingHelpFrm") {
    BuildTextWindow(
        this, "Analog Ripping Help",
        "Analog ripping may only be used to make legal archival copies of music you own. The maker takes no "
        "responsibility for any misuse.\r\n\r\n"
        "I. Introduction\r\nWhen a drive cannot read audio digitally, Kestrune can record the drive's analog output "
        "through the sound card while the drive plays the track.\r\n\r\n"
        "II. Setup\r\nThe analog audio output of the CD drive must be connected to the sound card.\r\n\r\n"
        "III. Starting an Analog Rip\r\nChoose the tracks, select the Analog ripping method, and press Rip to Edit "
        "or Rip to Burn. The record source normally reads CD or CD Audio.\r\n\r\n"
        "IV. Calibration\r\nPress Calibrate and let the loudest part of the disc play; the record volume is lowered "
        "whenever the sound clips. Then press Accept Calibration.\r\n\r\n"
        "V. The Rip\r\nPress Start Ripping. When the Clipping Detected light comes on, you are offered to audition "
        "the track, to edit it or to rip it again at a lower volume.",
        "&Close");
}

TAnalogRippingProgressFrm::TAnalogRippingProgressFrm(vcl::TComponent* owner)
    : vcl::TForm(owner, "TAnalogRippingProgressFrm") {
    Name = "AnalogRippingProgressFrm";
    SetCaption("Arvane Audio Analog Ripping");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(470, 260);

    recVolumeControl = new TKTR32TrackBar(this);
    recVolumeControl->Name = "recVolumeControl";
    recVolumeControl->SetParent(this);
    recVolumeControl->SetOrientation(vcl::trVertical);
    recVolumeControl->SetMax(255);
    recVolumeControl->SetPageSize(5);
    recVolumeControl->SetFrequency(10);
    recVolumeControl->SetThumbLength(20);
    recVolumeControl->SetBounds(12, 12, 40, 200);
    recVolumeControl->TabStop = true;
    // Attached after the range is set, so no change during the setup above can write a volume to
    // the mixer.
    recVolumeControl->OnChange = [this](vcl::TObject*) { recVolumeControlChange(); };

    ledRowLeft = new TKTR32VerticalLEDs(this);
    ledRowRight = new TKTR32VerticalLEDs(this);
    int ledLeft = 62;
    for (TKTR32VerticalLEDs* row : {ledRowLeft, ledRowRight}) {
        row->SetParent(this);
        row->SetNumLEDs(28);
        row->SetLEDOnColor(vcl::clLime);
        row->SetLEDOffColor(vcl::clGreen);
        row->SetProgress(0);
        row->SetBounds(ledLeft, 12, 16, 200);
        ledLeft += 20;
    }

    RippingProgressBar = new vcl::TProgressBar(this);
    RippingProgressBar->SetParent(this);
    RippingProgressBar->SetRange(0, 100);
    RippingProgressBar->SetSmooth(true);
    RippingProgressBar->SetEnabled(false);
    RippingProgressBar->SetBounds(12, 226, 446, 18);

    clippingDetectedLight = new vcl::TShape(this);
    clippingDetectedON = new vcl::TShape(this);
    // The two lights lie on the same spot and one of them is visible at a time; SetClippingLight
    // swaps them instead of recolouring one.
    for (vcl::TShape* light : {clippingDetectedLight, clippingDetectedON}) {
        light->SetParent(this);
        light->SetShape(vcl::stCircle);
        light->SetBounds(115, 14, 14, 14);
    }
    clippingDetectedLight->Brush().SetColor(kLightOff);
    clippingDetectedON->Brush().SetColor(kLightOn);
    clippingDetectedON->SetVisible(false);
    clippingLabel = MakeLabel(this, "Clipping Detected ", 134, 14, 120);

    recomendedVolume = new vcl::TCheckBox(this);
    recomendedVolume->Name = "recomendedVolume";
    recomendedVolume->SetParent(this);
    recomendedVolume->SetCaption("Use Volume from Calibration");
    recomendedVolume->SetBounds(115, 44, 200, 20);
    recomendedVolume->TabStop = true;
    recomendedVolume->OnClick = [this](vcl::TObject*) { recomendedVolumeClick(); };
    recommendedLabel = MakeLabel(this, "(recommended)", 135, 64, 120);

    startBtn = MakeButton(this, "startBtn", "&Start Ripping", 345, 12);
    StopButton = MakeButton(this, "StopButton", "S&top", 345, 42);
    StopButton->SetEnabled(false);
    CalibrateBtn = MakeButton(this, "CalibrateBtn", "&Calibrate", 345, 72);
    AuditionButton = MakeButton(this, "AuditionButton", "&Audition", 345, 102);
    AuditionButton->SetEnabled(false);
    CancelButton = MakeButton(this, "CancelButton", "E&xit", 345, 132);
    HelpBtn = MakeButton(this, "HelpBtn", "&Help", 345, 162);
    WhatisClippingButton = MakeButton(this, "WhatisClippingButton", "&What is Clipping ?", 345, 192);
    startBtn->OnClick = [this](vcl::TObject*) { startBtnClick(); };
    StopButton->OnClick = [this](vcl::TObject*) { StopButtonClick(); };
    CalibrateBtn->OnClick = [this](vcl::TObject*) { CalibrateBtnClick(); };
    AuditionButton->OnClick = [this](vcl::TObject*) { AuditionButtonClick(); };
    CancelButton->OnClick = [this](vcl::TObject*) { CancelButtonClick(); };
    HelpBtn->OnClick = [this](vcl::TObject*) { HelpBtnClick(); };
    WhatisClippingButton->OnClick = [this](vcl::TObject*) { WhatisClippingButtonClick(); };

    // Two ticks a second keep the meters moving, although the clock counts whole seconds. The
    // timer stays off until StartAnalogCapture turns it on.
    RippingTimer = new vcl::TTimer(this);
    RippingTimer->SetEnabled(false);
    RippingTimer->SetInterval(500);
    RippingTimer->OnTimer = [this](vcl::TObject*) { RippingTimerTimer(); };

    OnShow = [this](vcl::TObject*) { FormShow(); };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { FormClose(); };
    SetMessageHandler(WM_CALIBRATION_NOT_FOUND, [this](vcl::TMessage&) {
        ShowCalibrationNotFound();
        return true;
    });
    SetMessageHandler(WM_START_CALIBRATION, [this](vcl::TMessage&) {
        CalibrateBtnClick();
        return true;
    });
}

// A vertical track bar has position 0 at the top, so the position is turned round: the top gives
// 255 and the bottom 0. SetSliderValue does the reverse, and volume code should use this pair
// instead of Position.
int TAnalogRippingProgressFrm::SliderValue() const {
    return int(uint16_t(recVolumeControl->Max() - recVolumeControl->Position()));
}

void TAnalogRippingProgressFrm::SetSliderValue(int value) {
    recVolumeControl->SetPosition(recVolumeControl->Max() - std::max(0, std::min(recVolumeControl->Max(), value)));
}

void TAnalogRippingProgressFrm::SetClippingLight(bool on) {
    clippingDetectedON->SetLeft(clippingDetectedLight->Left());
    clippingDetectedON->SetVisible(on);
    clippingDetectedLight->SetVisible(!on);
}

void TAnalogRippingProgressFrm::recVolumeControlChange() {
    WriteRecordVolume(SliderValueToVolume(SliderValue()));
    recomendedVolume->SetChecked(false);
}

// Prepares the window for one track and blocks until it closes. The first track of a job waits for
// the start button; later ones (notFirst) start by themselves. The result is kRipOk once the track
// has run its full length, kRipCancelled after a cancelled capture and kRipRunning when the window
// closed without one.
int32_t TAnalogRippingProgressFrm::RipTrackAnalog(int drive, int index, int row, const std::string& path,
                                                  int32_t source, int32_t seconds, const std::string& caption,
                                                  bool notFirst, int mode) {
    (void)row;
    AnalogRip.Drive = drive;
    AnalogRip.Track = index;
    // An extension already there is kept: "01.tmp" stays as it is, and "01" becomes "01.wav".
    AnalogRip.WaveFile = vcl::ExtractFileExt(path).empty() ? path + ".wav" : path;
    AnalogRip.Caption = caption;
    AnalogRip.RecordSource = source;
    // The progress calculation divides by TrackSeconds, so a length of 0 or less is raised to 1.
    AnalogRip.TrackSeconds = std::max<int32_t>(1, seconds);
    AnalogRip.Mode = mode;
    AnalogRip.HandedToEditor.clear();
    // FormShow uses these flags to load the disc's calibration once a job and to prompt about a
    // missing one at most once a job.
    if (!notFirst) {
        AnalogRip.FirstTrackOfJob = true;
        AnalogRip.NewRipJob = true;
    }
    if (AnalogRip.CalibrationFound) recomendedVolume->SetChecked(true);
    SetCaption("Arvane Audio Analog CD Ripping (" + caption + ")");
    SetClippingLight(false);
    startBtn->SetEnabled(true);
    CalibrateBtn->SetEnabled(true);
    StopButton->SetEnabled(false);
    AuditionButton->SetEnabled(false);
    AnalogRip.ClippingDetected = false;
    recomendedVolume->SetEnabled(true);
    recommendedLabel->SetEnabled(true);
    // The click comes after the button settings above because startBtnClick changes them again for
    // a running capture; in the other order they would be undone.
    if (notFirst) startBtn->Click();
    RipStatus = kRipRunning;
    ShowModal();
    return RipStatus;
}

void TAnalogRippingProgressFrm::FormShow() {
    AnalogRip.CalibrationPromptPending = true;
    if (AnalogRip.NewRipJob) {
        LoadCalibrationForDisc();
        AnalogRip.NewRipJob = false;
    }
    if (!AnalogRip.CalibrationFound && AnalogRip.FirstTrackOfJob) {
        // Posted, not called: the prompt is modal and would otherwise run inside OnShow, holding
        // up the showing of this window.
        PostMessageA(Handle(), WM_CALIBRATION_NOT_FOUND, 0, 0);
        AnalogRip.FirstTrackOfJob = false;
    }
    RippingProgressBar->SetBarColor(vcl::TColor(0x008000));
}

void TAnalogRippingProgressFrm::ShowCalibrationNotFound() {
    std::unique_ptr<TCalibrationNotFoundFrm> prompt;
    try {
        prompt.reset(new TCalibrationNotFoundFrm(this));
    } catch (const std::exception&) {
        ShowResourceMessage(TStringId(158), MB_ICONERROR);
        return;
    }
    prompt->ShowModal();
}

void TAnalogRippingProgressFrm::startBtnClick() {
    // The audition plays the very file the recorder is about to write, so it has to be closed
    // first.
    StopAudition();
    AuditionButton->SetCaption("&Audition");
    SetClippingLight(false);
    recomendedVolume->SetEnabled(false);
    recommendedLabel->SetEnabled(false);
    RippingProgressBar->SetPosition(0);
    AnalogRip.PausedSeconds = 0;
    StopButton->SetCaption("S&top");
    // Cleared before StartAnalogCapture, which raises the input level when Calibrating is set; at
    // the end of the track these flags decide what follows.
    AnalogRip.Calibrating = AnalogRip.ClippingDetected = AnalogRip.KeepWindowOpen = AnalogRip.ContinueRipping = false;
    CalibrateBtn->SetEnabled(false);
    RipStatus = kRipAnalogRecording;
    StopButton->SetEnabled(true);
    StartAnalogCapture(false, false);
}

// Uses the engine in use, if its function is loaded. PlayTrack locks the tray, so the disc cannot
// be taken out in mid-track, and StopTrack unlocks it.
void TAnalogRippingProgressFrm::LockTray(bool lock) {
    const int d = AnalogRip.Drive;
    if (UseRippingLibrary) {
        if (RippingLibrary.LockUnlock) RippingLibrary.LockUnlock(d, lock ? 1 : 0);
    } else if (lock ? DovrikLibrary.LockTheTray != nullptr : DovrikLibrary.UnLockTheTray != nullptr) {
        lock ? DovrikLibrary.LockTheTray(uint32_t(d)) : DovrikLibrary.UnLockTheTray(uint32_t(d));
    }
}

void TAnalogRippingProgressFrm::PlayTrack() {
    LockTray(true);
    if (UseRippingLibrary) {
        // This library counts tracks from 1 and the other from 0: index 4 is sent as 5 here and as
        // 4 below.
        if (RippingLibrary.ASPIPlayAudioTrack) RippingLibrary.ASPIPlayAudioTrack(AnalogRip.Drive, AnalogRip.Track + 1);
    } else if (DovrikLibrary.PlayAudioTrack) {
        DovrikLibrary.PlayAudioTrack(uint32_t(AnalogRip.Drive), uint32_t(AnalogRip.Track));
    }
    AnalogRip.TrackPlaying = true;
}

// Playback stops through the engine in use only: the other engine numbers the drives its own way.
void TAnalogRippingProgressFrm::StopTrack() {
    if (UseRippingLibrary) {
        // A second stop does nothing here because TrackPlaying is already false. That happens when
        // FormClose calls StopTrack and then StopAnalogCapture, which calls it again.
        if (AnalogRip.TrackPlaying) {
            LockTray(false);
            if (RippingLibrary.ASPIStopAudioPlayback) RippingLibrary.ASPIStopAudioPlayback(AnalogRip.Drive);
        }
    } else {
        LockTray(false);
        if (DovrikLibrary.StopAudioPlayback) DovrikLibrary.StopAudioPlayback(uint32_t(AnalogRip.Drive));
    }
    AnalogRip.TrackPlaying = false;
}

void TAnalogRippingProgressFrm::PauseTrack(bool pause) {
    if (UseRippingLibrary) {
        // The flag reads the other way round here: 0 pauses and 1 resumes.
        if (RippingLibrary.ASPIPauseResumeAudioTrack) RippingLibrary.ASPIPauseResumeAudioTrack(AnalogRip.Drive, pause ? 0 : 1);
    } else if (pause ? DovrikLibrary.PauseAudioPlayback != nullptr : DovrikLibrary.ResumeAudioPlayback != nullptr) {
        pause ? DovrikLibrary.PauseAudioPlayback(uint32_t(AnalogRip.Drive))
              : DovrikLibrary.ResumeAudioPlayback(uint32_t(AnalogRip.Drive));
    }
}

void TAnalogRippingProgressFrm::StartAnalogCapture(bool levelOnly, bool restart) {
    RippingTimer->SetEnabled(true);
    if (CalibrateFrm) CalibrateFrm->Label1->SetCaption("Calibrating...");
    PlayTrack();
    // Taken after PlayTrack returns, so the time that call needs does not count as playing time.
    AnalogRip.StartSeconds = AnalogClockSeconds();
    // A new calibration begins at level 99, since the timer can only lower the volume from there;
    // a restart keeps the level already reached.
    if (AnalogRip.Calibrating && !restart && Halvex.KWSetCurrentInputLevel) Halvex.KWSetCurrentInputLevel(99);
    AnalogRip.Capturing = true;
    startBtn->SetEnabled(false);
    AuditionButton->SetEnabled(false);
    // The recorder takes a non-const pointer, so it gets a local copy and the stored name cannot
    // change.
    std::string path = AnalogRip.WaveFile;
    const int code = Halvex.AudioStartRecord
                         ? int(Halvex.AudioStartRecord(&path[0], 44100, 16, 2, int16_t(AnalogRip.RecordSource), levelOnly ? 1 : 0))
                         : int(HALVEX_RECORD_OPEN);
    if (code == 0) {
        RipStatus = kRipAnalogRecording;
        RippingProgressBar->SetPosition(0);
        return;
    }
    if (RipStatus == kRipCancelled) {
        RippingTimer->SetEnabled(false);
        return;
    }
    // The drive and the timer are stopped before the message box appears: the box waits for the
    // user, and the track would otherwise play on unrecorded.
    StopAnalogCapture();
    AnalogRip.Capturing = false;
    startBtn->SetEnabled(true);
    CalibrateBtn->SetEnabled(true);
    StopButton->SetEnabled(false);
    AuditionButton->SetEnabled(false);
    RipStatus = kRipRunning;
    ShowHalvexCode(code);
}

// Winds up a capture, finished or not, and may run when none is active, as from CancelButtonClick.
// It clears Capturing, so a caller that must know whether a rip was running has to read the flag
// first. RipStatus and this window's Calibrate, Stop and Audition buttons are left to the callers.
void TAnalogRippingProgressFrm::StopAnalogCapture() {
    RippingTimer->SetEnabled(false);
    RippingProgressBar->SetPosition(0);
    StopTrack();
    AnalogRip.Capturing = false;
    if (Halvex.AudioStopRecord) Halvex.AudioStopRecord();
    // The flag falls after the save, so a later stop does not write the calibration again.
    if (AnalogRip.SaveCalibrationPending) {
        SaveCalibrationForDisc();
        AnalogRip.SaveCalibrationPending = false;
    }
    Sleep(100);
    ledRowLeft->SetProgress(0);
    ledRowRight->SetProgress(0);
    startBtn->SetEnabled(true);
    if (CalibrateFrm) {
        CalibrateFrm->restartBtn->SetEnabled(true);
        CalibrateFrm->Label1->SetCaption("Calibration Stop");
        CalibrateFrm->StopBtn->SetEnabled(false);
    }
}

void TAnalogRippingProgressFrm::RippingTimerTimer() {
    CancelButton->SetEnabled(true);
    int64_t now = AnalogClockSeconds();
    if (now == 0) now = AnalogRip.StartSeconds;

    // Recording runs one second beyond the track's length, and paused time is not counted. With a
    // start at 1000, a track of 180 seconds and 20 seconds paused, the end comes at 1201, since
    // 1201 - 20 = 1000 + 180 + 1.
    if (now - AnalogRip.PausedSeconds >= AnalogRip.StartSeconds + AnalogRip.TrackSeconds + 1) {
        // Off first, because the modal windows below run a message loop in which further ticks
        // would enter this method again.
        RippingTimer->SetEnabled(false);
        StopAnalogCapture();
        if (CalibrateFrm) CalibrateFrm->Label1->SetCaption("Calibration Stop");
        RippingProgressBar->SetEnabled(false);
        // Set before Close below, because FormClose turns a status other than kRipOk into
        // kRipCancelled or kRipRunning.
        RipStatus = kRipOk;
        AuditionButton->SetEnabled(false);
        const bool calibrating = AnalogRip.Calibrating;
        // Without clipping the job simply goes on. Clipping in a rip outside RipToEditMode shows
        // AuditionForm; with RipToEditMode clippingDetectedForm is shown instead. A calibration
        // shows neither and leaves this window open.
        if (!AnalogRip.ClippingDetected || calibrating || RipToEditMode) {
            AnalogRip.ContinueRipping = true;
        } else if (AuditionForm) {
            AuditionForm->ShowModal();
        }
        if (AnalogRip.ClippingDetected && !calibrating && RipToEditMode && clippingDetectedForm)
            clippingDetectedForm->ShowModal();
        // KeepWindowOpen holds the window only while ContinueRipping is false. startBtnClick
        // clears both, so unless one is changed the window closes.
        if (!calibrating && (!AnalogRip.KeepWindowOpen || AnalogRip.ContinueRipping) && Visible()) Close();
        AnalogRip.Calibrating = false;
        return;
    }

    // Tells message 236 which stage threw: 2 is progress, 3 levels and clipping, 4 and 5 the
    // lowering of the volume, 6 and 7 the two meters. Each number has to be set before its stage
    // begins.
    int step = 2;
    try {
        if (AnalogRip.Capturing) {
            RippingProgressBar->SetEnabled(true);
            int position = 0;
            // The extra second is taken off again, and half the track length is added to round to
            // the nearest percent. With a start at 1000, 180 seconds and no pause, 1091 gives (90
            // * 100 + 90) / 180 = 50.
            if (AnalogRip.StartSeconds + 1 < now)
                position = int(std::min<int64_t>(
                    100, ((now - AnalogRip.PausedSeconds - AnalogRip.StartSeconds - 1) * 100 + AnalogRip.TrackSeconds / 2) /
                             AnalogRip.TrackSeconds));
            RippingProgressBar->SetPosition(position);
        }
        step = 3;
        int32_t left = 0, right = 0;
        if (Halvex.AudioGetRecordLevel) Halvex.AudioGetRecordLevel(&left, &right);
        // A reading above 100 in one channel counts as full scale in both: 130 and 40 become 100
        // and 100, so the meters get at most 1.0.
        if (left > 100 || right > 100) left = right = 100;
        if (left > 95 || right > 95) {
            // In a rip one loud tick is enough: quiet ticks do not put the light out or clear the
            // flag. In a calibration each loud tick lowers the volume by one step.
            if (!AnalogRip.Calibrating) {
                SetClippingLight(true);
                AnalogRip.ClippingDetected = true;
            } else {
                step = 4;
                // The step starts from the mixer's own volume: the slider follows it only through a
                // notice that may not have arrived since the last step.
                const int32_t volume = ReadRecordVolume();
                // A mixer volume of 51400 is slider value 200, the step makes it 190, and 48830 is
                // written. When the volume cannot be read, the slider's own value is used.
                const int value = CalibrationStep(volume >= 0 ? VolumeToSliderValue(volume) : SliderValue());
                step = 5;
                WriteRecordVolume(SliderValueToVolume(value));
            }
        }
        step = 6;
        ledRowLeft->SetProgress(float(left) / 100);
        step = 7;
        ledRowRight->SetProgress(float(right) / 100);
    } catch (const std::exception&) {
        RippingTimer->SetEnabled(false);
        StopAnalogCapture();
        // The window is left as after a refused start: a stopped capture has nothing to pause.
        CalibrateBtn->SetEnabled(true);
        StopButton->SetEnabled(false);
        AuditionButton->SetEnabled(false);
        ShowResourceMessage(TStringId(236), {std::to_string(step)}, MB_ICONERROR);
        RipStatus = kRipRunning;
    }
}

void TAnalogRippingProgressFrm::StopButtonClick() {
    StopAudition();
    AuditionButton->SetCaption("&Audition");
    // The caption is the pause state: anything but "&Continue" means a press pauses. Changing the
    // text here or where it is set changes what the next press does.
    if (StopButton->Caption() != "&Continue") {
        StopButton->SetCaption("&Continue");
        if (Halvex.AudioPauseRecord) Halvex.AudioPauseRecord(1);
        PauseTrack(true);
        RippingTimer->SetEnabled(false);
        AnalogRip.PauseBegan = AnalogClockSeconds();
        AuditionButton->SetEnabled(true);
        return;
    }
    // A resume the recorder refused leaves the rip paused: the track must not play on unrecorded.
    const int code = Halvex.AudioPauseRecord ? int(Halvex.AudioPauseRecord(0)) : int(HALVEX_RECORD_OPEN);
    if (code != 0) {
        ShowHalvexCode(code);
        return;
    }
    AuditionButton->SetEnabled(false);
    StopButton->SetCaption("S&top");
    RippingTimer->SetEnabled(true);
    PauseTrack(false);
    // Pauses add up: one from 1050 to 1070 adds 20 seconds and moves the expected end 20 seconds
    // later.
    AnalogRip.PausedSeconds += AnalogClockSeconds() - AnalogRip.PauseBegan;
}

void TAnalogRippingProgressFrm::CancelButtonClick() {
    // Read before StopAnalogCapture clears Capturing; otherwise a cancelled rip would be reported
    // as one that never started.
    RipStatus = AnalogRip.Capturing ? kRipCancelled : kRipRunning;
    StopAnalogCapture();
    CalibrateBtn->SetEnabled(true);
    StopAudition();
    AuditionButton->SetCaption("&Audition");
    Close();
}

void TAnalogRippingProgressFrm::FormClose() {
    StopAudition();
    RippingTimer->SetEnabled(false);
    RippingProgressBar->SetPosition(0);
    StopTrack();
    // A capture still active here means the window was closed without the Exit button, and it
    // counts as cancelled. After that button Capturing is already false, and the kRipCancelled it
    // set is kept.
    if (RipStatus != kRipOk) {
        if (AnalogRip.Capturing) {
            RipStatus = kRipCancelled;
            StopAnalogCapture();
        } else {
            if (RipStatus != kRipCancelled) RipStatus = kRipRunning;
            AnalogRip.CalibrationPromptPending = false;
        }
    } else {
        AnalogRip.CalibrationPromptPending = false;
    }
}

// StopAudition does not touch the caption that this toggle relies on, so startBtnClick,
// StopButtonClick and CancelButtonClick put it back themselves.
void TAnalogRippingProgressFrm::AuditionButtonClick() {
    if (AuditionButton->Caption() == "&Audition") {
        AuditionButton->SetCaption("&Audition Stop");
        StartAudition();
    } else {
        AuditionButton->SetCaption("&Audition");
        StopAudition();
    }
}

void TAnalogRippingProgressFrm::StartAudition() {
    // An alias can be open only once, so a device left from an earlier audition is closed first,
    // or the open below would fail.
    if (auditionOpen_) {
        mciSendStringA((std::string("stop ") + kAuditionAlias).c_str(), nullptr, 0, nullptr);
        mciSendStringA((std::string("close ") + kAuditionAlias).c_str(), nullptr, 0, nullptr);
        auditionOpen_ = false;
    }
    if (AnalogRip.WaveFile.empty()) return;
    const std::string open = "open \"" + AnalogRip.WaveFile + "\" type waveaudio alias " + kAuditionAlias;
    MCIERROR e = mciSendStringA(open.c_str(), nullptr, 0, nullptr);
    if (e == 0) {
        // Set as soon as the open succeeds: if play then fails, StopAudition still closes the
        // device and releases the file.
        auditionOpen_ = true;
        e = mciSendStringA((std::string("play ") + kAuditionAlias + " from 0").c_str(), nullptr, 0, nullptr);
    }
    if (e != 0) {
        char text[256] = {};
        mciGetErrorStringA(e, text, sizeof text);
        vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_OK | MB_ICONERROR);
    }
}

void TAnalogRippingProgressFrm::StopAudition() {
    if (auditionOpen_) {
        mciSendStringA((std::string("stop ") + kAuditionAlias).c_str(), nullptr, 0, nullptr);
        mciSendStringA((std::string("close ") + kAuditionAlias).c_str(), nullptr, 0, nullptr);
        auditionOpen_ = false;
    }
    // The wait is outside the test, so a call takes 200 milliseconds even when nothing was open.
    Sleep(200);
}

void TAnalogRippingProgressFrm::HelpBtnClick() { ShowTextWindow<TanalogRippingHelpFrm>(this); }
void TAnalogRippingProgressFrm::WhatisClippingButtonClick() { ShowTextWindow<TwhatIsClippingDialog>(this); }

// Leaves the window ready to play the clipped recording. Only the light goes out:
// AnalogRip.ClippingDetected keeps its value until startBtnClick clears it.
void TAnalogRippingProgressFrm::ResetAfterClipping() {
    StopAudition();
    CalibrateBtn->SetEnabled(true);
    StopButton->SetEnabled(false);
    AuditionButton->SetEnabled(true);
    SetClippingLight(false);
}
