// The progress window of the Ogg Vorbis decoding.
#include "conversion/VorbisToWav.h"

TVorbisToWavForm* VorbisToWavForm = nullptr;

TVorbisToWavForm::TVorbisToWavForm(vcl::TComponent* owner) : vcl::TForm(owner, "TVorbisToWavForm") { Name = "VorbisToWavForm"; }
