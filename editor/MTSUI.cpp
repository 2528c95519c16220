// The mono-to-stereo result window of the vocal-reduction wizard.
#include "editor/MTSUI.h"

TMTSUIForm* MTSUIForm = nullptr;

TMTSUIForm::TMTSUIForm(vcl::TComponent* owner) : vcl::TForm(owner, "TMTSUIForm") { Name = "MTSUIForm"; }
