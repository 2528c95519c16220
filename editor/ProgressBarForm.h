// The modal progress window of long editor tasks.
#pragma once

#include "vcl/Forms.h"

class TProgressBarForm : public vcl::TForm {
public:
    explicit TProgressBarForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TProgressBarForm* ProgressBarForm;
