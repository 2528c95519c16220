// The recording-level calibration: the window that runs it, the prompts that offer it, and the store
// of the accepted record volume per disc.
#pragma once

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TCalibrateFrm : public vcl::TForm {
public:
    explicit TCalibrateFrm(vcl::TComponent* owner);
    void StopBtnClick();
    void restartBtnClick();
    void exitBtnClick();

    vcl::TLabel* Label1 = nullptr;
    vcl::TButton* StopBtn = nullptr;
    vcl::TButton* restartBtn = nullptr;
    vcl::TButton* exitBtn = nullptr;
};

// Made at program start, lives until the program ends.
extern TCalibrateFrm* CalibrateFrm;

// "Calibrate Now" / "Don't Calibrate" prompts, created when needed.
class TCalibrationPrompt : public vcl::TForm {
public:
    TCalibrationPrompt(vcl::TComponent* owner, const char* className, const std::string& text, bool delayedLevel);
    void CalibrateNowClick();
    void DontCalibrateClick();

    vcl::TButton* CalibrateNow = nullptr;
    vcl::TButton* DontCalibrate = nullptr;

private:
    bool delayedLevel_;
};

class TCalibrationNotFoundFrm : public TCalibrationPrompt {
public:
    explicit TCalibrationNotFoundFrm(vcl::TComponent* owner);
};

class TneedToCalibrateFrm : public TCalibrationPrompt {
public:
    explicit TneedToCalibrateFrm(vcl::TComponent* owner);
};

// The disc's stored calibration: found or not (AnalogRip.CalibrationFound), the slider set from it.
void LoadCalibrationForDisc();
// Stores the slider's position for the disc.
void SaveCalibrationForDisc();
