// The centre-channel-removal result window of the vocal-reduction wizard.
#include "editor/CCRUI.h"

TCCRUIForm* CCRUIForm = nullptr;

TCCRUIForm::TCCRUIForm(vcl::TComponent* owner) : vcl::TForm(owner, "TCCRUIForm") { Name = "CCRUIForm"; }
