// The help window of the vocal reducer.
#pragma once

#include "vcl/Forms.h"

class TVOCReducerHelpForm : public vcl::TForm {
public:
    explicit TVOCReducerHelpForm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TVOCReducerHelpForm* VOCReducerHelpForm;
