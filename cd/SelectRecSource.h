// The record-source choice of the analog rip.
#pragma once

#include "vcl/Forms.h"

class TselectRecSourceFrm : public vcl::TForm {
public:
    explicit TselectRecSourceFrm(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TselectRecSourceFrm* selectRecSourceFrm;
