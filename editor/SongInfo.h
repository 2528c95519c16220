// The song-information dialog of the current document.
#pragma once

#include "vcl/Forms.h"

class TSongInfoForm : public vcl::TForm {
public:
    explicit TSongInfoForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TSongInfoForm* SongInfoForm;
