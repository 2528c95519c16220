// The help window of the vocal reducer: three pages of help text.
#pragma once

#include <string>

#include "vcl/Forms.h"

namespace vcl {
class TPageControl;
class TTabSheet;
class TMemo;
class TLabel;
}  // namespace vcl

class TVOCReducerHelpForm : public vcl::TForm {
public:
    explicit TVOCReducerHelpForm(vcl::TComponent* owner);
    // Selects the page with this caption and shows the window modally.
    void ShowPage(const std::string& page);

    vcl::TLabel* HeadingLabel = nullptr;
    vcl::TPageControl* Pages = nullptr;
    vcl::TMemo* Texts[3] = {};
};

// Made at program start, lives until the program ends.
extern TVOCReducerHelpForm* VOCReducerHelpForm;
