// The note-scrubber result window of the vocal reducer.
#pragma once

#include "editor/VRPlayback.h"

class TNSUIForm : public TVRResultForm {
public:
    explicit TNSUIForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TNSUIForm* NSUIForm;
