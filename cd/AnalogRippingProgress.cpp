// The progress window of the analog rip.
#include "cd/AnalogRippingProgress.h"

TAnalogRippingProgressFrm* AnalogRippingProgressFrm = nullptr;

TAnalogRippingProgressFrm::TAnalogRippingProgressFrm(vcl::TComponent* owner) : vcl::TForm(owner, "TAnalogRippingProgressFrm") { Name = "AnalogRippingProgressFrm"; }
