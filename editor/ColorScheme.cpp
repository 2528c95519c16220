// The colour scheme of the views: the table, its registry storage, and its application to the
// main window's views.
#include "editor/ColorScheme.h"

#include <memory>
#include <utility>

#include "controls/EQMeter.h"
#include "controls/Overview.h"
#include "controls/Waveform.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "vcl/Registry.h"

namespace {

constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryKey{185};

// The registry object and the open key; 0 or the id of the failure, which has been shown.
TStringId OpenSchemeKey(std::unique_ptr<vcl::TRegistry>& registry) {
    try {
        // Created inside the try so that a throwing constructor becomes a message and a result
        // code rather than an exception in the callers.
        registry.reset(new vcl::TRegistry());
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgRegistryObject, MB_ICONERROR | MB_OK);
        return kMsgRegistryObject;
    }
    registry->SetRootKey(HKEY_CURRENT_USER);
    // The second argument lets the key be created when it does not exist, so a first run can load
    // as well as save.
    if (!registry->OpenKey(ColorSchemeKey, true)) {
        ShowResourceMessage(kMsgRegistryKey, MB_ICONERROR | MB_OK);
        return kMsgRegistryKey;
    }
    return TStringId::None;
}

// The one place that decides between the two colours of a row, shared by drawing and saving.
vcl::TColor InUse(const TColorScheme& row) { return row.UseDefault ? row.DefaultColor : row.CustomColor; }

}  // namespace

// Rows are indexed by TDisplayElement, so their order must match the enum. The names are shown in
// the dialog and also serve as registry value names: renaming one loses its stored colour. Colours
// are in Windows order, blue-green-red: 0x0080FF has red FF, green 80 and blue 00, an orange.
TColorScheme ColorSchemeTable[kDisplayElementCount] = {
    {"Waveform Background", 0x000000, 0x000000, true},
    {"Waveform", 0xFFB56A, 0xFFB56A, true},
    {"Axis", 0xFFB56A, 0xFFB56A, true},
    {"Cursor", 0x00FF00, 0x00FF00, true},
    {"Selection Background", 0xA0A0A0, 0xA0A0A0, true},
    {"Selection Waveform", 0x643C32, 0x643C32, true},
    {"Overview Background", 0x000000, 0x000000, true},
    {"Overview Waveform", 0xFFB56A, 0xFFB56A, true},
    {"LED Background", 0x000000, 0x000000, true},
    {"Clipping Light On", 0x0080FF, 0x0080FF, true},
    {"Clipping Light Off", 0x808080, 0x808080, true},
};

std::string ColorSchemeKey = "\\Software\\Arvane Audio\\Kestrune\\Color Scheme\\Default Scheme";

// Overwrites the shared table row by row, unsaved choices included. If the key cannot be opened
// the table keeps what it had.
TStringId LoadColorScheme() {
    std::unique_ptr<vcl::TRegistry> registry;
    if (TStringId code = OpenSchemeKey(registry); code != TStringId::None) return code;
    for (TColorScheme& row : ColorSchemeTable) {
        // The default goes in first, so a value that is absent from the registry needs no further
        // handling.
        row.CustomColor = row.DefaultColor;
        try {
            if (registry->ValueExists(row.ElementName))
                row.CustomColor = vcl::StringToColor(registry->ReadString(row.ElementName));
        } catch (const std::exception&) {
            row.CustomColor = row.DefaultColor;
        }
        // The flag is not stored but worked out from the colour. A Cursor row read back as
        // 0x00FF00 equals its default and is marked as default, even if the user had picked that
        // same colour as a custom one.
        row.UseDefault = row.CustomColor == row.DefaultColor;
    }
    return TStringId::None;
}

// Writes default rows too, with their default colour; LoadColorScheme recognises them by
// comparison. A custom colour that is switched off is not written, so it is lost at the next load.
TStringId SaveColorScheme() {
    std::unique_ptr<vcl::TRegistry> registry;
    if (TStringId code = OpenSchemeKey(registry); code != TStringId::None) return code;
    for (const TColorScheme& row : ColorSchemeTable) {
        // The try sits inside the loop, so one value that cannot be written does not keep the
        // remaining rows from being saved.
        try {
            registry->WriteString(row.ElementName, vcl::ColorToString(InUse(row)));
        } catch (const std::exception&) {
        }
    }
    return TStringId::None;
}

vcl::TColor GetDisplayElementColor(int index) {
    return index >= 0 && index < kDisplayElementCount ? InUse(ColorSchemeTable[index]) : vcl::clBlack;
}

COLORREF GetDisplayElementRGB(int index) {
    const vcl::TColor color = GetDisplayElementColor(index);
    // Values up to 0x00FFFFFF are plain colours, and a top byte equal to that of clSystemColor
    // marks a system colour; ColorToRGB handles both. clNone, 0x1FFFFFFF, passes neither test and
    // falls through to the row's default.
    if (color <= 0x00FFFFFF || (color & 0xFF000000) == vcl::clSystemColor) return vcl::ColorToRGB(color);
    return index >= 0 && index < kDisplayElementCount ? ColorSchemeTable[index].DefaultColor : vcl::clBlack;
}

namespace {

// Sets the colours without drawing the waveform again; ApplyColorScheme does that for views that
// hold samples. A null view is accepted, so callers need not check.
void ApplyToView(TKTR32WaveDisplay* view) {
    if (!view) return;
    view->SetBackGroundColor(GetDisplayElementRGB(deWaveformBackground));
    view->SetWaveFormColor(GetDisplayElementRGB(deWaveform));
    view->SetAxisColor(GetDisplayElementRGB(deAxis));
    view->SetCaretColor(GetDisplayElementRGB(deCursor));
    view->SetSelectionBackGroundColor(GetDisplayElementRGB(deSelectionBackground));
    view->SetSelectionWaveFormColor(GetDisplayElementRGB(deSelectionWaveform));
}

void ApplyToOverview(TKTR32Overview* overview) {
    if (!overview) return;
    overview->SetBackGroundColor(GetDisplayElementRGB(deOverviewBackground));
    overview->SetWaveFormColor(GetDisplayElementRGB(deOverviewWaveform));
}

}  // namespace

// Pushes the table as it stands in memory to the lights, meters and views. It does not read the
// registry, so the table must be loaded or edited beforehand.
void TMainForm::ApplyColorScheme() {
    ClippingLightOnColor = GetDisplayElementColor(deClippingLightOn);
    ClippingLightOffColor = GetDisplayElementColor(deClippingLightOff);
    // A light stays on while its meter still shows clipping.
    for (auto [light, meter] : {std::pair{LeftChannelClipping, EQMeter1}, std::pair{RightChannelClipping, EQMeter2}}) {
        if (!light) continue;
        light->Brush().SetColor(ClippingLightOffColor);
        // Overrides the off colour set just above. The limit is inclusive: a reading of 96 lights
        // the lamp, 95 leaves it off.
        if (meter && meter->GetValue(0) >= 96) light->Brush().SetColor(ClippingLightOnColor);
    }
    // The meters keep their picture unless the user chose a plain background colour.
    const TColorScheme& led = ColorSchemeTable[deLedBackground];
    for (TEQMeter* meter : {EQMeter1, EQMeter2}) {
        if (!meter) continue;
        meter->SetShowBackground(led.UseDefault);
        if (!led.UseDefault) meter->SetBgColor(led.CustomColor);  // each setter repaints the meter
    }
    ApplyToView(WaveformBase);
    ApplyToOverview(OverviewBase);
    for (TLoadedFilesInfoStruct* document : FDocuments) {
        ApplyToView(document->View.get());
        ApplyToOverview(document->Overview.get());
        // The waveform is drawn into the view's picture with its colours, so it is drawn again.
        if (document->View && document->View->TotalSamples() != 0) {
            // Drawn at the view's present zoom level and left sample, so a colour change does not
            // move the user's place in the file.
            TKTR32WaveDisplay* view = document->View.get();
            RenderView(view, view->ZoomLevel(), view->LeftSamplePos());
        }
        // An overview without samples has no waveform to redraw; the new colours set above are
        // enough for it.
        if (document->Overview && document->Overview->TotalSamples() != 0)
            document->Overview->Render(document->Overview->ZoomLevel(), document->Overview->LeftSamplePos());
    }
}

// The loader has already shown its own failure, so the caller gets None either way. On failure
// nothing is applied and FColorsApplied keeps its value.
TStringId TMainForm::LoadAndApplyColorScheme() {
    if (LoadColorScheme() != TStringId::None) return TStringId::None;
    ApplyColorScheme();
    FColorsApplied = true;
    return TStringId::None;
}

namespace {

// The "Set Colors" dialog while it is shown: a program that ends under it saves the stored choices.
TColorForm* OpenColorForm = nullptr;

}  // namespace

// An open dialog edits the shared table directly, so its choices are replaced by the stored ones
// before the write. The leading :: picks the free function; without it this method would call
// itself.
TStringId TMainForm::SaveColorScheme() {
    // Choices left in an open dialog were never confirmed: the modal loop's end does not drop them.
    if (OpenColorForm) OpenColorForm->DiscardChoices();
    ::SaveColorScheme();
    return TStringId::None;
}

// --- The "Set Colors" dialog ---

#include "editor/DialogParts.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

constexpr TStringId kMsgNoResources{158};
constexpr DWORD kColorHelpTopic = 26;

}  // namespace

// Builds the controls and wires the handlers first, then loads the scheme and fills the list,
// because FillList uses the list box, the radio group and the sample panel.
TColorForm::TColorForm(vcl::TComponent* owner) : vcl::TForm(owner, "TColorForm") {
    Name = "ColorForm";
    SetCaption("Set Colors");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(392, 262);
    SchemeGroupBox = PlaceControl<vcl::TGroupBox>(this, this, "SchemeGroupBox", "[ Color Scheme ]", 8, 8, 376, 208);
    ElementsLabel = PlaceControl<vcl::TLabel>(this, SchemeGroupBox, "ElementsLabel", "Display Elements", 12, 20, 160, 16);
    DisplayElementsListBox = PlaceControl<vcl::TListBox>(this, SchemeGroupBox, "DisplayElementsListBox", "", 12, 38, 180, 160);
    ColorRadioGroup = PlaceControl<vcl::TRadioGroup>(this, SchemeGroupBox, "ColorRadioGroup", "Color", 204, 38, 160, 64);
    // The order matters: ShowElement and ColorRadioGroupClick take index 0 as Default and 1 as
    // Customize.
    ColorRadioGroup->Items().Add("Default");
    ColorRadioGroup->Items().Add("Customize");
    ChangeColorButton = PlaceControl<vcl::TButton>(this, SchemeGroupBox, "ChangeColorButton", "Change &Color...", 204, 110, 160, 25);
    SampleColorPanel = PlaceControl<vcl::TPanel>(this, SchemeGroupBox, "SampleColorPanel", "", 204, 144, 160, 54);
    ColorDialog = new vcl::TColorDialog(this);
    OkButton = PlaceControl<vcl::TButton>(this, this, "OkButton", "Ok", 36, 228, 75, 25);
    OkButton->SetDefault(true);
    CancelButton = PlaceControl<vcl::TButton>(this, this, "CancelButton", "Cancel", 120, 228, 75, 25);
    CancelButton->Cancel = true;
    ApplyButton = PlaceControl<vcl::TButton>(this, this, "ApplyButton", "Apply", 204, 228, 75, 25);
    HelpButton = PlaceControl<vcl::TButton>(this, this, "HelpButton", "&Help", 288, 228, 75, 25);

    DisplayElementsListBox->OnClick = [this](vcl::TObject*) { DisplayElementsListBoxClick(); };
    ColorRadioGroup->OnClick = [this](vcl::TObject*) { ColorRadioGroupClick(); };
    ChangeColorButton->OnClick = [this](vcl::TObject*) { ChangeColorButtonClick(); };
    OkButton->OnClick = [this](vcl::TObject*) { OkButtonClick(); };
    CancelButton->OnClick = [this](vcl::TObject*) { CancelButtonClick(); };
    ApplyButton->OnClick = [this](vcl::TObject*) { ApplyButtonClick(); };
    HelpButton->OnClick = [this](vcl::TObject*) { OpenHelpTopic(Handle(), kColorHelpTopic); };
    // The close box and Esc leave as Cancel does: what was not saved must not be saved at exit.
    OnClose = [this](vcl::TObject*, vcl::TCloseAction&) {
        // After Ok the choices are already stored. After Cancel they have been dropped, and
        // discarded_ spares a second reading of the registry.
        if (ModalResult() != vcl::mrOk && !discarded_) DiscardChoices();
    };
    LoadColorScheme();
    FillList();
}

// Goes back to what the registry holds, not to the colours at opening: choices stored with Apply
// survive a later Cancel.
void TColorForm::DiscardChoices() {
    LoadColorScheme();
    FillList();
    discarded_ = true;
}

// Adds the rows in table order, so a list index can be used directly as a table index. The first
// row is selected and shown at once to keep the radio group and the sample in step with the list.
void TColorForm::FillList() {
    DisplayElementsListBox->Items().Clear();
    for (const TColorScheme& row : ColorSchemeTable) DisplayElementsListBox->Items().Add(row.ElementName);
    DisplayElementsListBox->SetItemIndex(0);
    ShowElement(0);
}

void TColorForm::ShowElement(int index) {
    // Covers the list box's -1 for no selection.
    if (index < 0 || index >= kDisplayElementCount) return;
    const TColorScheme& row = ColorSchemeTable[index];
    // Marks the radio change as the program's own, so that an OnClick raised by it is not taken by
    // ColorRadioGroupClick for a choice of the user.
    updating_ = true;
    ColorRadioGroup->SetItemIndex(row.UseDefault ? 0 : 1);
    updating_ = false;
    SampleColorPanel->SetColor(row.UseDefault ? row.DefaultColor : row.CustomColor);
}

void TColorForm::DisplayElementsListBoxClick() { ShowElement(DisplayElementsListBox->ItemIndex()); }

void TColorForm::ChangeColorButtonClick() {
    const int index = DisplayElementsListBox->ItemIndex();
    uint32_t color = index >= 0 && index < kDisplayElementCount ? GetDisplayElementColor(index) : 0;
    ColorDialog->Color = color;
    // ChooseColor, when set, replaces the dialog and returns its choice through the reference.
    // Otherwise the choice is fetched from ColorDialog two lines below.
    const bool chosen = ChooseColor ? ChooseColor(color) : ColorDialog->Execute(Handle());
    if (!chosen) return;
    if (!ChooseColor) color = ColorDialog->Color;
    if (index < 0 || index >= kDisplayElementCount) return;
    TColorScheme& row = ColorSchemeTable[index];
    // A chosen colour makes the row custom even when it equals the default; the next load would
    // turn it back into a default row.
    row.UseDefault = false;
    row.CustomColor = color;
    // Moves the radio group to Customize and repaints the sample to match the changed row.
    ShowElement(index);
}

void TColorForm::ColorRadioGroupClick() {
    const int index = DisplayElementsListBox->ItemIndex();
    if (updating_ || index < 0 || index >= kDisplayElementCount) return;
    TColorScheme& row = ColorSchemeTable[index];
    // CustomColor is left alone, so switching to Default and back to Customize brings the earlier
    // colour back until the scheme is reloaded.
    row.UseDefault = ColorRadioGroup->ItemIndex() == 0;
    SampleColorPanel->SetColor(row.UseDefault ? row.DefaultColor : row.CustomColor);
}

// Stores the scheme but does not apply it: ViewSetColorsMenuClick does so once ShowModal has
// returned mrOk.
void TColorForm::OkButtonClick() {
    SaveColorScheme();
    if (MainForm) MainForm->SetColorsApplied(true);
    SetModalResult(vcl::mrOk);
}

// Stores and applies at once, with the dialog still open. The order lets DiscardChoices later find
// these colours in the registry.
void TColorForm::ApplyButtonClick() {
    SaveColorScheme();
    if (MainForm) {
        MainForm->SetColorsApplied(true);
        MainForm->ApplyColorScheme();
    }
}

void TColorForm::CancelButtonClick() {
    DiscardChoices();
    SetModalResult(vcl::mrCancel);
}

void TMainForm::ViewSetColorsMenuClick(vcl::TObject*) {
    std::unique_ptr<TColorForm> dialog;
    try {
        dialog.reset(new TColorForm(this));
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgNoResources, MB_ICONERROR | MB_OK);
        return;
    }
    // Publishes the dialog to TMainForm::SaveColorScheme for as long as it is shown. Being
    // declared after the dialog, this object is destroyed before it, so the pointer is cleared
    // while the form still exists, also when an exception leaves the method.
    struct TShown {
        explicit TShown(TColorForm* form) { OpenColorForm = form; }
        ~TShown() { OpenColorForm = nullptr; }
    } shown(dialog.get());
    // On other results the views need no update: the dialog has put the stored colours back in the
    // table, and the views did not follow its unsaved edits.
    if (dialog->ShowModal() == vcl::mrOk) ApplyColorScheme();
}
