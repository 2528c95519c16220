// The recording-level calibration window.
#include "cd/Calibrate.h"

TCalibrateFrm* CalibrateFrm = nullptr;

TCalibrateFrm::TCalibrateFrm(vcl::TComponent* owner) : vcl::TForm(owner, "TCalibrateFrm") { Name = "CalibrateFrm"; }
