// The preview window of the vocal reducer's quick test.
#pragma once

#include "editor/VRPlayback.h"

class TPlaybackForm : public TVRPlaybackWindow {
public:
    explicit TPlaybackForm(vcl::TComponent* owner);
    vcl::TButton* ExitButton = nullptr;
};

// Made at program start, lives until the program ends.
extern TPlaybackForm* PlaybackForm;
