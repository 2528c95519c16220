// The preferences window, owner of the user settings.
#include "editor/Preferences.h"

TPreferencesForm* PreferencesForm = nullptr;

TPreferencesForm::TPreferencesForm(vcl::TComponent* owner) : vcl::TForm(owner, "TPreferencesForm") { Name = "PreferencesForm"; }
