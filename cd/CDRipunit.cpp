// The rip window.
#include "cd/CDRipunit.h"

TCDRipForm* CDRipForm = nullptr;

TCDRipForm::TCDRipForm(vcl::TComponent* owner) : vcl::TForm(owner, "TCDRipForm") { Name = "CDRipForm"; }
