// The centre-channel-removal result window of the vocal-reduction wizard.
#pragma once

#include "vcl/Forms.h"

class TCCRUIForm : public vcl::TForm {
public:
    explicit TCCRUIForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TCCRUIForm* CCRUIForm;
