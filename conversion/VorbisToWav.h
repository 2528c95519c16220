// The progress window of the Ogg Vorbis decoding.
#pragma once

#include "vcl/Forms.h"

class TVorbisToWavForm : public vcl::TForm {
public:
    explicit TVorbisToWavForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TVorbisToWavForm* VorbisToWavForm;
