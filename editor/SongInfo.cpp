// The song-information dialog of the current document.
#include "editor/SongInfo.h"

TSongInfoForm* SongInfoForm = nullptr;

TSongInfoForm::TSongInfoForm(vcl::TComponent* owner) : vcl::TForm(owner, "TSongInfoForm") { Name = "SongInfoForm"; }
