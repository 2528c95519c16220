// The MP3 export dialog.
#pragma once

#include "vcl/Forms.h"

class TWaveToMP3ConversionForm : public vcl::TForm {
public:
    explicit TWaveToMP3ConversionForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TWaveToMP3ConversionForm* WaveToMP3ConversionForm;
