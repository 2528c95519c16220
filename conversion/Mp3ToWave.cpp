// The progress window of the MP3 decoding.
#include "conversion/Mp3ToWave.h"

Tmp3towaveForm* mp3towaveForm = nullptr;

Tmp3towaveForm::Tmp3towaveForm(vcl::TComponent* owner) : vcl::TForm(owner, "Tmp3towaveForm") { Name = "mp3towaveForm"; }
