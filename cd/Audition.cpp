// The audition window of an analog rip's recording.
#include "cd/Audition.h"

TAuditionForm* AuditionForm = nullptr;

TAuditionForm::TAuditionForm(vcl::TComponent* owner) : vcl::TForm(owner, "TAuditionForm") { Name = "AuditionForm"; }
