// The rip window.
#pragma once

#include "vcl/Forms.h"

class TCDRipForm : public vcl::TForm {
public:
    explicit TCDRipForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TCDRipForm* CDRipForm;
