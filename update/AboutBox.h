// The about window.
#pragma once

#include "vcl/Forms.h"

class TAboutBox : public vcl::TForm {
public:
    explicit TAboutBox(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TAboutBox* AboutBox;
