// The note-scrubber result window of the vocal-reduction wizard.
#include "editor/NSUI.h"

TNSUIForm* NSUIForm = nullptr;

TNSUIForm::TNSUIForm(vcl::TComponent* owner) : vcl::TForm(owner, "TNSUIForm") { Name = "NSUIForm"; }
