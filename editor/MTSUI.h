// The mono-to-stereo result window of the vocal-reduction wizard.
#pragma once

#include "vcl/Forms.h"

class TMTSUIForm : public vcl::TForm {
public:
    explicit TMTSUIForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TMTSUIForm* MTSUIForm;
