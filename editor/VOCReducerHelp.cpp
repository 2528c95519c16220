// The help window of the vocal reducer.
#include "editor/VOCReducerHelp.h"

TVOCReducerHelpForm* VOCReducerHelpForm = nullptr;

TVOCReducerHelpForm::TVOCReducerHelpForm(vcl::TComponent* owner) : vcl::TForm(owner, "TVOCReducerHelpForm") { Name = "VOCReducerHelpForm"; }
