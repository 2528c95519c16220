// The recording format dialog.
#pragma once

#include "vcl/Forms.h"

class TRecSettingsForm : public vcl::TForm {
public:
    explicit TRecSettingsForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TRecSettingsForm* RecSettingsForm;
