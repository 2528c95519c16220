// The audition window of an analog rip's recording.
#pragma once

#include "vcl/Forms.h"

class TAuditionForm : public vcl::TForm {
public:
    explicit TAuditionForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TAuditionForm* AuditionForm;
