// The centre-channel-removal result window of the vocal reducer.
#pragma once

#include "editor/VRPlayback.h"

class TCCRUIForm : public TVRResultForm {
public:
    explicit TCCRUIForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TCCRUIForm* CCRUIForm;
