// The mono-to-stereo result window of the vocal reducer.
#include "editor/MTSUI.h"

// Builds the mono-to-stereo result window by passing its texts to TVRResultForm; apart from the
// component name, the constructor adds nothing of its own.
TMTSUIForm* MTSUIForm = nullptr;

TMTSUIForm::TMTSUIForm(vcl::TComponent* owner)
    : TVRResultForm(owner, "TMTSUIForm",
                    {"Mono to Stereo Convert", "I like it - K&eep this one!",
                     "I want to c&hange some settings and try again", nullptr, "&See How It Sounds",
                     "Now playing back your file after applying mono to stereo effect.", "Mono to Stereo Convert"}) {
    Name = "MTSUIForm";
}
