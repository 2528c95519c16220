// The analog rip: the drive plays a track into the sound card while Halvex records the record source
// that carries the drive's output. The window plays, records, shows progress, levels and clipping,
// pauses and stops, and offers the calibration of the record volume.
#pragma once

#include <cstdint>
#include <string>

#include "controls/vled.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// Posted by the analog window to itself at the first track of a job without a stored calibration.
constexpr UINT WM_CALIBRATION_NOT_FOUND = 0x0441;
// Posted by the calibration prompts to themselves; starts a calibration.
constexpr UINT WM_START_CALIBRATION = 0x0442;

// Process-wide state of the analog rip.
struct TAnalogRipState {
    int32_t Drive = 0;
    int32_t Track = 0;  // disc track index, 0-based
    std::string WaveFile;
    std::string Caption;  // the row's, which names the track's file
    int32_t RecordSource = 0;
    int32_t TrackSeconds = 0;
    int32_t Mode = 1;
    int64_t StartSeconds = 0, PausedSeconds = 0, PauseBegan = 0;
    bool Capturing = false, TrackPlaying = false, ClippingDetected = false, Calibrating = false,
         ContinueRipping = true, KeepWindowOpen = false, EditAfterClipping = false, NewRipJob = true,
         FirstTrackOfJob = true, CalibrationPromptPending = false, CalibrationFound = false,
         SaveCalibrationPending = false, VolumeBoxClickGuard = true;
    // A recording the user took to the editor from the clipping prompt: the rip loop keeps it.
    std::string HandedToEditor;
};
extern TAnalogRipState AnalogRip;

// Seconds of a clock that does not wrap; a test seam.
extern int64_t (*AnalogClockSeconds)();

// Recorder codes of Halvex to message ids.
int HalvexErrorToMessageId(int code);
// The record volume (0-65,535) of a slider value (0-255), and back.
int32_t SliderValueToVolume(int value);
int VolumeToSliderValue(int32_t volume);
// The record volume of the selected source; -1 when it cannot be read.
int32_t ReadRecordVolume();
void WriteRecordVolume(int32_t volume);
// One clipping tick of a calibration: the slider value 5 % lower (integer arithmetic).
int CalibrationStep(int sliderValue);

// A track bar without the selection range.
class TKTR32TrackBar : public vcl::TTrackBar {
public:
    using vcl::TTrackBar::TTrackBar;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
};

class TAnalogRippingProgressFrm : public vcl::TForm {
public:
    explicit TAnalogRippingProgressFrm(vcl::TComponent* owner);

    // Rips one track; the rip status when the window closes (0 ripped, 5 cancelled, 10 not ripped).
    int32_t RipTrackAnalog(int drive, int index, int row, const std::string& path, int32_t source, int32_t seconds,
                           const std::string& caption, bool notFirst, int mode);
    void StartAnalogCapture(bool levelOnly, bool restart);
    void StopAnalogCapture();
    void StartAudition();
    void StopAudition();

    void recVolumeControlChange();
    void startBtnClick();
    void StopButtonClick();
    void CancelButtonClick();
    void CalibrateBtnClick();
    void AuditionButtonClick();
    void HelpBtnClick();
    void WhatisClippingButtonClick();
    void recomendedVolumeClick();
    void RippingTimerTimer();

    // The slider's value (maximum - position).
    int SliderValue() const;
    void SetSliderValue(int value);
    void SetClippingLight(bool on);
    bool ClippingLightOn() const { return clippingDetectedON->Visible(); }
    // The controls that the clipping prompts reset.
    void ResetAfterClipping();

    TKTR32TrackBar* recVolumeControl = nullptr;
    TKTR32VerticalLEDs* ledRowLeft = nullptr;
    TKTR32VerticalLEDs* ledRowRight = nullptr;
    vcl::TProgressBar* RippingProgressBar = nullptr;
    vcl::TShape* clippingDetectedLight = nullptr;
    vcl::TShape* clippingDetectedON = nullptr;
    vcl::TLabel* clippingLabel = nullptr;
    vcl::TCheckBox* recomendedVolume = nullptr;
    vcl::TLabel* recommendedLabel = nullptr;
    vcl::TButton* startBtn = nullptr;
    vcl::TButton* StopButton = nullptr;
    vcl::TButton* CalibrateBtn = nullptr;
    vcl::TButton* AuditionButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpBtn = nullptr;
    vcl::TButton* WhatisClippingButton = nullptr;
    vcl::TTimer* RippingTimer = nullptr;

private:
    void FormShow();
    void FormClose();
    void PlayTrack();
    void StopTrack();
    void PauseTrack(bool pause);
    void LockTray(bool lock);
    void ShowCalibrationNotFound();
    bool auditionOpen_ = false;
};

// Made at program start, lives until the program ends.
extern TAnalogRippingProgressFrm* AnalogRippingProgressFrm;

// Read-only text windows created when asked.
class TwhatIsClippingDialog : public vcl::TForm {
public:
    explicit TwhatIsClippingDialog(vcl::TComponent* owner);
};
class TanalogRippingHelpFrm : public vcl::TForm {
public:
    explicit TanalogRippingHelpFrm(vcl::TComponent* owner);
};
