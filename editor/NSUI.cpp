// The note-scrubber result window of the vocal reducer.
#include "editor/NSUI.h"

// Supplies the note scrubber's titles, button captions and playback text to TVRResultForm, which
// takes them all in its constructor; nothing else is set here but the name.
TNSUIForm* NSUIForm = nullptr;

TNSUIForm::TNSUIForm(vcl::TComponent* owner)
    : TVRResultForm(owner, "TNSUIForm",
                    {"Note Scrubber Removal", "I like it - K&eep this one!",
                     "I want to c&hange some settings and try again", nullptr, "&See How It Sounds",
                     "Now playing back your file after applying note scrubber effect.", "Note Scrubber Removal"}) {
    Name = "NSUIForm";
}
