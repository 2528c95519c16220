// The batch export options dialog.
#include "conversion/BatchProcessParamSelection.h"

TBatchProcessParamSelectionForm* BatchProcessParamSelectionForm = nullptr;

TBatchProcessParamSelectionForm::TBatchProcessParamSelectionForm(vcl::TComponent* owner) : vcl::TForm(owner, "TBatchProcessParamSelectionForm") { Name = "BatchProcessParamSelectionForm"; }
