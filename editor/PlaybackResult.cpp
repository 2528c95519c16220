// A result window of the vocal-reduction wizard.
#include "editor/PlaybackResult.h"

TPlaybackForm* PlaybackForm = nullptr;

TPlaybackForm::TPlaybackForm(vcl::TComponent* owner) : vcl::TForm(owner, "TPlaybackForm") { Name = "PlaybackForm"; }
