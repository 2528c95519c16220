// The vocal-reduction wizard.
#include "editor/VRUI.h"

TVRUIForm* VRUIForm = nullptr;

TVRUIForm::TVRUIForm(vcl::TComponent* owner) : vcl::TForm(owner, "TVRUIForm") { Name = "VRUIForm"; }
