// The recording format dialog.
#include "editor/RecSettings.h"

TRecSettingsForm* RecSettingsForm = nullptr;

TRecSettingsForm::TRecSettingsForm(vcl::TComponent* owner) : vcl::TForm(owner, "TRecSettingsForm") { Name = "RecSettingsForm"; }
