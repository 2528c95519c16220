// The modal progress window of long editor tasks.
#include "editor/ProgressBarForm.h"

TProgressBarForm* ProgressBarForm = nullptr;

TProgressBarForm::TProgressBarForm(vcl::TComponent* owner) : vcl::TForm(owner, "TProgressBarForm") { Name = "ProgressBarForm"; }
