// The progress window of the WMA import.
#pragma once

#include <string>

#include "services/ResultCodes.h"

#include "vcl/Forms.h"

class TWmatoWaveForm : public vcl::TForm {
public:
    explicit TWmatoWaveForm(vcl::TComponent* owner);

    // 0, or 487 when the WMA engine or one of its entries is missing.
    int LoadWmaEngine();
    // Decodes source (a WMA file, or "@" and a play-list path) into the target wave; 0 on success,
    // 2 failed, 3 cancelled, 489 when the work could not be started.
    TStringId ConvertWmaToWave(const std::string& target, const std::string& source, const std::string& caption);
};

// Made at program start, lives until the program ends.
extern TWmatoWaveForm* WmatoWaveForm;
