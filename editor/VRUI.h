// The vocal-reduction wizard.
#pragma once

#include "vcl/Forms.h"

class TVRUIForm : public vcl::TForm {
public:
    explicit TVRUIForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TVRUIForm* VRUIForm;
