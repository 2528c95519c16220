// The burn speed dialog.
#pragma once

#include "vcl/Forms.h"

class TOKBottomDlg : public vcl::TForm {
public:
    explicit TOKBottomDlg(vcl::TComponent* owner);
};

// Made at program start, lives until the program ends.
extern TOKBottomDlg* OKBottomDlg;
