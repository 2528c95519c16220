// The recording-level calibration window.
#pragma once

#include "vcl/Forms.h"

class TCalibrateFrm : public vcl::TForm {
public:
    explicit TCalibrateFrm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TCalibrateFrm* CalibrateFrm;
