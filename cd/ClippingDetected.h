// The prompt shown when an analog rip clipped.
#pragma once

#include "vcl/Forms.h"

class TclippingDetectedForm : public vcl::TForm {
public:
    explicit TclippingDetectedForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TclippingDetectedForm* clippingDetectedForm;
