// The note-scrubber result window of the vocal-reduction wizard.
#pragma once

#include "vcl/Forms.h"

class TNSUIForm : public vcl::TForm {
public:
    explicit TNSUIForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TNSUIForm* NSUIForm;
