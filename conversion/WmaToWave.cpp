// The progress window of the WMA import.
#include "conversion/WmaToWave.h"

TWmatoWaveForm* WmatoWaveForm = nullptr;

TWmatoWaveForm::TWmatoWaveForm(vcl::TComponent* owner) : vcl::TForm(owner, "TWmatoWaveForm") { Name = "WmatoWaveForm"; }

// The WMA engine is not part of this build yet: it is reported missing, as on a system without it.
int TWmatoWaveForm::LoadWmaEngine() { return 487; }

TStringId TWmatoWaveForm::ConvertWmaToWave(const std::string& target, const std::string& source, const std::string& caption) {
    return TStringId(489);
}
