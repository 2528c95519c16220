// The vocal-reduction wizard.
#include "editor/VRUI.h"

#include "editor/Main.h"
#include "editor/VOCReducerHelp.h"
#include "editor/VocalReducer.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

TVRUIForm* VRUIForm = nullptr;

namespace {

// The height of the main panel and the top of the confirmation panel. The window is 311 pixels
// high when collapsed and 311 + 90 = 401 when expanded.
constexpr int kPanelTop = 311;
constexpr int kPanelHeight = 90;

// Owner and parent are separate here: the form owns and frees the control, while its position
// counts from the corner of the panel it is placed on.
template <typename T>
T* Place(vcl::TComponent* owner, vcl::TWinControl* parent, const char* name, const std::string& caption, int left,
         int top, int width, int height) {
    auto* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    if (!caption.empty()) control->SetCaption(caption);
    control->SetBounds(left, top, width, height);
    // Decided at compile time, so labels and panels, which are not buttons, skip the assignment
    // altogether.
    if constexpr (std::is_base_of_v<vcl::TButton, T>) control->TabStop = true;
    return control;
}

const char* const kInformation =
    "The Arvane Audio Vocal Reducer will help you reduce or even remove vocals or other parts from your music.\r\n"
    "\r\n"
    "It has three tools: Center Channel Removal takes away what both channels share, where most recordings "
    "place the vocal; the Note Scrubber removes a range of notes; Mono to Stereo makes a wide sound again out "
    "of a mono result.\r\n"
    "\r\n"
    "First see whether removing the center channel helps this recording: the wizard removes it and plays the "
    "result back to you.";

}  // namespace

// Builds the form expanded, in agreement with FCollapsed starting as false. Call Collapse before
// showing it to begin with the first step alone.
TVRUIForm::TVRUIForm(vcl::TComponent* owner) : vcl::TForm(owner, "TVRUIForm") {
    Name = "VRUIForm";
    SetCaption("Arvane Audio Vocal Reduction Wizard");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poMainFormCenter;
    SetClientSize(480, kPanelTop + kPanelHeight);
    MainPanel = Place<vcl::TPanel>(this, this, "MainPanel", "", 0, 0, 480, kPanelTop);
    Place<vcl::TLabel>(this, MainPanel, "HeadingLabel", "Arvane Audio Software Vocal Reducer", 16, 12, 440, 20);
    auto* information = Place<vcl::TLabel>(this, MainPanel, "InformationLabel", kInformation, 16, 40, 448, 150);
    information->SetWordWrap(true);
    TryButton = Place<vcl::TButton>(this, MainPanel, "TryButton",
                                    "&See if Center Channel Removal will help this recording", 16, 200, 448, 25);
    // The button has no modal result, so the wizard stays open during the test and can ask its
    // question afterwards.
    TryButton->OnClick = [this](vcl::TObject*) { TryButtonClick(); };
    MoreInformationButton =
        Place<vcl::TButton>(this, MainPanel, "MoreInformationButton", "&More Information", 16, 270, 120, 25);
    MoreInformationButton->OnClick = [](vcl::TObject*) {
        if (MainForm) OpenVocalReducerPage(*MainForm);
    };
    HelpButton = Place<vcl::TButton>(this, MainPanel, "HelpButton", "&Help", 264, 270, 95, 25);
    HelpButton->OnClick = [](vcl::TObject*) {
        // The text must equal a page caption of the help window exactly, since ShowPage searches
        // by caption.
        if (VOCReducerHelpForm) VOCReducerHelpForm->ShowPage("Center Channel Removal");
    };
    ExitButton = Place<vcl::TButton>(this, MainPanel, "ExitButton", "&Cancel", 369, 270, 95, 25);
    ExitButton->OnClick = [this](vcl::TObject*) {
        // The test's result is deleted before the dialog ends with Cancel.
        DeleteVRResult();
        SetModalResult(vcl::mrCancel);
    };
    VRConfirmationPanel = Place<vcl::TPanel>(this, this, "VRConfirmationPanel", "", 0, kPanelTop, 480, kPanelHeight);
    Place<vcl::TLabel>(this, VRConfirmationPanel, "ConfirmationLabel",
                       "Did Center Channel Removal reduce the vocal in this recording?", 16, 12, 448, 20);
    PlayAgainButton = Place<vcl::TButton>(this, VRConfirmationPanel, "PlayAgainButton", "&Play Again", 16, 44, 120, 25);
    PlayAgainButton->OnClick = [this](vcl::TObject*) { PlayAgainButtonClick(); };
    YesButton = Place<vcl::TButton>(this, VRConfirmationPanel, "YesButton", "&Yes", 264, 44, 95, 25);
    // Yes and No end the dialog with their own results; acting on the answer is left to whoever
    // showed the wizard.
    YesButton->ModalResult = vcl::mrYes;
    NoButton = Place<vcl::TButton>(this, VRConfirmationPanel, "NoButton", "&No", 369, 44, 95, 25);
    NoButton->ModalResult = vcl::mrNo;
    // Lets the form see a key before the focused control does, so Escape works wherever the focus
    // is.
    KeyPreview = true;
    OnKeyDown = [this](vcl::TObject*, WORD& key, vcl::TShiftState) {
        if (key == VK_ESCAPE) SetModalResult(vcl::mrCancel);
    };
}

// Calling it twice is harmless, since FCollapsed ends the second call at once. The panel is hidden
// before it moves to the top, where it would otherwise cover the main panel.
void TVRUIForm::Collapse() {
    if (FCollapsed) return;
    VRConfirmationPanel->SetVisible(false);
    VRConfirmationPanel->SetTop(0);
    SetClientSize(ClientWidth(), kPanelTop);
    FCollapsed = true;
}

// Reverses Collapse: the window grows first, so the panel already has its room when it appears.
void TVRUIForm::Expand() {
    if (!FCollapsed) return;
    SetClientSize(ClientWidth(), kPanelTop + kPanelHeight);
    VRConfirmationPanel->SetTop(kPanelTop);
    VRConfirmationPanel->SetVisible(true);
    FCollapsed = false;
}

void TVRUIForm::TryButtonClick() {
    // The question is shown only after a test that returned true. On a repeated test the panel is
    // already open and Expand returns at once.
    if (MainForm && RunVocalReducerQuickTest(*MainForm)) Expand();
}

void TVRUIForm::PlayAgainButtonClick() {
    if (MainForm) ShowVRPreviewAgain();
}
