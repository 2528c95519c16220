// The vocal-reduction wizard: a quick centre-channel test with a preview, then the user's answer.
#pragma once

#include "vcl/Forms.h"

namespace vcl {
class TButton;
class TLabel;
class TPanel;
}  // namespace vcl

class TVRUIForm : public vcl::TForm {
public:
    explicit TVRUIForm(vcl::TComponent* owner);

    // Collapsed: the confirmation panel hidden and the window shorter by its height.
    void Collapse();
    void Expand();
    bool Collapsed() const { return FCollapsed; }

    vcl::TButton* TryButton = nullptr;
    vcl::TButton* MoreInformationButton = nullptr;
    vcl::TButton* HelpButton = nullptr;
    vcl::TButton* ExitButton = nullptr;
    vcl::TPanel* MainPanel = nullptr;
    vcl::TPanel* VRConfirmationPanel = nullptr;
    vcl::TButton* PlayAgainButton = nullptr;
    vcl::TButton* YesButton = nullptr;
    vcl::TButton* NoButton = nullptr;

private:
    void TryButtonClick();
    void PlayAgainButtonClick();
    bool FCollapsed = false;
};

// Made at program start, lives until the program ends.
extern TVRUIForm* VRUIForm;
