// The mono-to-stereo result window of the vocal reducer.
#pragma once

#include "editor/VRPlayback.h"

class TMTSUIForm : public TVRResultForm {
public:
    explicit TMTSUIForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TMTSUIForm* MTSUIForm;
