// The colour scheme of the editor's displays: eleven elements, each with a built-in default and an
// optional custom colour, kept in the registry; every view, meter and light takes its colours from here.
#pragma once

#include <functional>
#include <string>

#include "services/ResultCodes.h"
#include "vcl/Graphics.h"

// One element of the scheme.
struct TColorScheme {
    std::string ElementName;
    vcl::TColor DefaultColor;
    vcl::TColor CustomColor;
    bool UseDefault;
};

enum TDisplayElement {
    deWaveformBackground, deWaveform, deAxis, deCursor, deSelectionBackground, deSelectionWaveform,
    deOverviewBackground, deOverviewWaveform, deLedBackground, deClippingLightOn, deClippingLightOff,
    kDisplayElementCount
};

// The process-wide table, in the order above.
extern TColorScheme ColorSchemeTable[kDisplayElementCount];
// The registry key of the scheme under HKEY_CURRENT_USER (tests point it elsewhere).
extern std::string ColorSchemeKey;

// Every row from the registry: a missing or unreadable value gives the default; a row uses its default
// exactly when its colour equals it. 0, or 183/185 (shown).
TStringId LoadColorScheme();
// The colour in use of every row, as a colour name or "$" and eight hex digits; a failed write is
// skipped. 0, or 183/185 (shown).
TStringId SaveColorScheme();
// The colour in use of a row; black for an index outside the table.
vcl::TColor GetDisplayElementColor(int index);
// The same as an RGB value for drawing: system colours become their current value, and anything else
// that is not an RGB value (such as "clNone") draws as the element's default.
COLORREF GetDisplayElementRGB(int index);

#include "vcl/Forms.h"

namespace vcl {
class TListBox;
class TRadioGroup;
class TButton;
class TPanel;
class TGroupBox;
class TLabel;
class TColorDialog;
}  // namespace vcl

// "Set Colors": the elements, Default or a custom colour for each, and a preview.
class TColorForm : public vcl::TForm {
public:
    explicit TColorForm(vcl::TComponent* owner);

    void DisplayElementsListBoxClick();
    void ChangeColorButtonClick();
    void ColorRadioGroupClick();
    void OkButtonClick();
    void CancelButtonClick();
    void ApplyButtonClick();

    vcl::TGroupBox* SchemeGroupBox = nullptr;
    vcl::TLabel* ElementsLabel = nullptr;
    vcl::TListBox* DisplayElementsListBox = nullptr;
    vcl::TRadioGroup* ColorRadioGroup = nullptr;
    vcl::TButton* ChangeColorButton = nullptr;
    vcl::TPanel* SampleColorPanel = nullptr;
    vcl::TColorDialog* ColorDialog = nullptr;
    vcl::TButton* OkButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* ApplyButton = nullptr;
    vcl::TButton* HelpButton = nullptr;
    // Answers the colour dialog in the user's place (tests): true with the colour, false for Cancel.
    std::function<bool(uint32_t& color)> ChooseColor;

    // The stored scheme back in the table, the choices made here dropped.
    void DiscardChoices();

private:
    void FillList();
    void ShowElement(int index);
    bool updating_ = false;
    bool discarded_ = false;
};
