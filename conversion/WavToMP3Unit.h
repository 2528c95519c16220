// The MP3 export dialog.
#pragma once

#include <string>

#include "vcl/Forms.h"

class TWaveToMP3ConversionForm : public vcl::TForm {
public:
    explicit TWaveToMP3ConversionForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TWaveToMP3ConversionForm* WaveToMP3ConversionForm;

// Makes the dialog ready to turn the source WAV into the target MP3: 0, or -1 (the failure was shown).
int PrepareMp3Conversion(const std::string& sourceWave, const std::string& targetMp3);
// Runs the prepared conversion: mode "Save" starts at once with the bit rate (kbit/s), any other mode
// lets the user choose. 0 when the file was written; cancelled is 1 when the user cancelled.
int RunMp3Conversion(const std::string& mode, int& cancelled, int bitRate);
