// A result window of the vocal-reduction wizard.
#pragma once

#include "vcl/Forms.h"

class TPlaybackForm : public vcl::TForm {
public:
    explicit TPlaybackForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TPlaybackForm* PlaybackForm;
