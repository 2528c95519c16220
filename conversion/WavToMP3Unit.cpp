// The MP3 export dialog.
#include "conversion/WavToMP3Unit.h"

TWaveToMP3ConversionForm* WaveToMP3ConversionForm = nullptr;

TWaveToMP3ConversionForm::TWaveToMP3ConversionForm(vcl::TComponent* owner) : vcl::TForm(owner, "TWaveToMP3ConversionForm") { Name = "WaveToMP3ConversionForm"; }

// The encoder is not part of this build yet: nothing can be prepared.
int PrepareMp3Conversion(const std::string&, const std::string&) { return -1; }

int RunMp3Conversion(const std::string&, int& cancelled, int) {
    cancelled = 0;
    return -1;
}
