// The progress window of the analog rip.
#pragma once

#include "vcl/Forms.h"

class TAnalogRippingProgressFrm : public vcl::TForm {
public:
    explicit TAnalogRippingProgressFrm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TAnalogRippingProgressFrm* AnalogRippingProgressFrm;
