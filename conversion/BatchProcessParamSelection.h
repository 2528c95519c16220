// The batch export options dialog.
#pragma once

#include "vcl/Forms.h"

class TBatchProcessParamSelectionForm : public vcl::TForm {
public:
    explicit TBatchProcessParamSelectionForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TBatchProcessParamSelectionForm* BatchProcessParamSelectionForm;
