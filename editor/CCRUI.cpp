// The centre-channel-removal result window of the vocal reducer.
#include "editor/CCRUI.h"

// Supplies the window name and the texts for the centre-channel-removal result, including the
// stereo conversion and playback captions; the behaviour comes from the base class TVRResultForm.
TCCRUIForm* CCRUIForm = nullptr;

TCCRUIForm::TCCRUIForm(vcl::TComponent* owner)
    : TVRResultForm(owner, "TCCRUIForm",
                    {"Center Channel Removal", "This is good - Ke&ep the Result",
                     "Not so good - let me wor&k on the Vocal Range settings some more", "C&onvert to Stereo",
                     "&Start Playback Again",
                     "Now playing back your file with center channel completely removed.", "Center Channel Removal"}) {
    Name = "CCRUIForm";
}
