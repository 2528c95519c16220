// The record-source choice of the analog rip.
#include "cd/SelectRecSource.h"

TselectRecSourceFrm* selectRecSourceFrm = nullptr;

TselectRecSourceFrm::TselectRecSourceFrm(vcl::TComponent* owner) : vcl::TForm(owner, "TselectRecSourceFrm") { Name = "selectRecSourceFrm"; }
