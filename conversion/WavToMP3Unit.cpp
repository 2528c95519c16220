// The MP3 export dialog.
#include "conversion/WavToMP3Unit.h"

TWaveToMP3ConversionForm* WaveToMP3ConversionForm = nullptr;

TWaveToMP3ConversionForm::TWaveToMP3ConversionForm(vcl::TComponent* owner) : vcl::TForm(owner, "TWaveToMP3ConversionForm") { Name = "WaveToMP3ConversionForm"; }
