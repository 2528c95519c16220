// The start-up notice of the update check.
#include "update/AUCMsgUnit.h"

TAUCMsgUnitForm* AUCMsgUnitForm = nullptr;

TAUCMsgUnitForm::TAUCMsgUnitForm(vcl::TComponent* owner) : vcl::TForm(owner, "TAUCMsgUnitForm") { Name = "AUCMsgUnitForm"; }
