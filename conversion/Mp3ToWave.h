// The progress window of the MP3 decoding.
#pragma once

#include "vcl/Forms.h"

class Tmp3towaveForm : public vcl::TForm {
public:
    explicit Tmp3towaveForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern Tmp3towaveForm* mp3towaveForm;
