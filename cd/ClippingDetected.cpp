// The prompt shown when an analog rip clipped.
#include "cd/ClippingDetected.h"

TclippingDetectedForm* clippingDetectedForm = nullptr;

TclippingDetectedForm::TclippingDetectedForm(vcl::TComponent* owner) : vcl::TForm(owner, "TclippingDetectedForm") { Name = "clippingDetectedForm"; }
