// How the main window shows the current document: the view, ruler and overview placement, zoom and
// scrolling, the position and selection boxes with their edits, the display mode and the status bar.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "cd/WindowParts.h"
#include "controls/Overview.h"
#include "controls/Scale.h"
#include "controls/Waveform.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Mask.h"
#include "vcl/Registry.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

namespace {

constexpr const char* kSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kPositionFormatValue = "Position Display in Sample Format";
// In a mask, the part after the first semicolon says whether literals are stored in Text, and 0
// leaves the colons out. The code therefore reads and writes EditText, which includes them. The
// last part makes a space the blank character, the one BlanksToZeros looks for.
constexpr const char* kTimeEditMask = "000:00:000;0; ";
constexpr const char* kSamplesEditMask = "00000000;0; ";
// The zero texts have the same shape as the masks, so a box reads the same before and after its
// edit opens.
constexpr const char* kTimeBoxText = "000:00:000";
constexpr const char* kSamplesBoxText = "00000000";

constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryKey{185};
constexpr TStringId kMsgRegistryWrite{187};

// Layout measures in pixels. LayoutViewControls stacks the rows from the bottom of the window
// upwards, so a taller row takes its space from the waveform view.
constexpr int kMargin = 8;
constexpr int kBarHeight = 26;        // the document bar above the view
constexpr int kScaleHeight = 28;
constexpr int kOverviewHeight = 48;
constexpr int kScrollButtonWidth = 22;
constexpr int kBoxRowHeight = 34;
constexpr int kStatusHeight = 22;
constexpr int kBoxWidth = 96;
constexpr int kTransportColumnWidth = 160;
constexpr int kBoxHeight = 24;

// Guards the closing of an edit box against the exit notice that hiding it causes.
bool closingEdit = false;

// The inverse of ParsePositionText; both must agree on the format, because the boxes' captions are
// read back as values. In sample mode 44100 becomes "00044100"; in time mode 83250 ms splits into
// 1 minute, 23 seconds and 250 milliseconds.
std::string PositionText(uint32_t value, bool samples) {
    if (samples) return PadWithZeros(vcl::IntToStr(static_cast<int64_t>(value)), 8);
    std::string minutes, seconds, milliseconds;
    MsToTimeParts(value, minutes, seconds, milliseconds);
    return minutes + ":" + seconds + ":" + milliseconds;
}

// A box's text in its display unit: "mmm:ss:mmm" in time mode, a frame number in sample mode.
uint32_t ParsePositionText(const std::string& text, bool samples) {
    // Text without leading digits gives 0 rather than an error.
    if (samples) return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    // Fields missing from the text keep their 0: "002:05" gives 2 minutes, 5 seconds and 0
    // milliseconds.
    int32_t parts[3] = {0, 0, 0};
    size_t start = 0;
    // Each pass takes the text up to the next colon and starts again behind it. For "001:23:250"
    // the parts are 1, 23 and 250; base 10 is given so that leading zeros don't turn a field into
    // an octal number.
    for (int i = 0; i < 3; ++i) {
        size_t colon = text.find(':', start);
        std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        parts[i] = static_cast<int32_t>(std::strtol(part.c_str(), nullptr, 10));
        // Without another colon this was the last field, and start must not be computed from npos.
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return static_cast<uint32_t>(TimePartsToMs(parts[0], parts[1], parts[2]));
}

// A box is a panel that shows a value and is clicked to edit it. It starts with the time format's
// zero text; ApplyPositionDisplay changes that when samples are shown.
vcl::TPanel* MakeBox(TMainForm* form, vcl::TWinControl* parent, const char* name, const char* hint, int left) {
    auto* box = new vcl::TPanel(form);
    box->Name = name;
    box->SetParent(parent);
    box->SetBounds(left, 5, kBoxWidth, kBoxHeight);
    box->SetBevelOuter(vcl::bvLowered);
    box->SetColor(vcl::clBlack);
    box->Font()->SetColor(vcl::clWhite);
    box->Hint = hint;
    box->SetCaption(kTimeBoxText);
    return box;
}

// Makes the hidden edit that takes a box's place while the user types. OpenPositionEdit and
// OpenSelectionEdit set its final bounds from the box, so the ones given here are just a start.
vcl::TMaskEdit* MakeEdit(TMainForm* form, vcl::TWinControl* parent, const char* name, int left) {
    auto* edit = new vcl::TMaskEdit(form);
    edit->Name = name;
    edit->SetParent(parent);
    edit->SetBounds(left, 5, kBoxWidth, kBoxHeight);
    // Ten characters are the length of "000:00:000", the longer of the two formats.
    edit->SetMaxLength(10);
    edit->SetEditMask(kTimeEditMask);
    // Opened over its box, it keeps the box's look.
    edit->SetColor(vcl::clBlack);
    edit->Font()->SetColor(vcl::clWhite);
    edit->SetVisible(false);
    return edit;
}

vcl::TButton* MakeButton(TMainForm* form, const char* name, const char* caption) {
    auto* button = new vcl::TButton(form);
    button->Name = name;
    button->SetParent(form);
    button->SetCaption(caption);
    return button;
}

// Every blank of a mask edit's text becomes "0".
void BlanksToZeros(vcl::TMaskEdit* edit) {
    std::string text = edit->EditText();
    // This return also ends the recursion: if setting the text raises OnChange again, the second
    // pass finds no blank and stops.
    if (text.find(' ') == std::string::npos) return;
    std::replace(text.begin(), text.end(), ' ', '0');
    edit->SetEditText(text);
}

}  // namespace

// Creates the view's controls and connects their events. The menu items wired below must exist
// before this runs, and the layout comes last because it places the controls made here.
void TMainForm::CreateViewControls() {
    StatusBar = new vcl::TStatusBar(this);
    StatusBar->Name = "StatusBar";
    StatusBar->SetParent(this);
    StatusBar->SetAlign(vcl::alBottom);
    // The panels are addressed by index later: 0 name, 1 sample rate, 2 bits, 3 channels, 4 zoom,
    // 5 length. Widths and alignments follow the same order, so a panel inserted in between shifts
    // the later ones.
    const int widths[6] = {160, 75, 60, 60, 75, 50};
    const vcl::TAlignment alignments[6] = {vcl::taLeftJustify, vcl::taCenter, vcl::taCenter,
                                           vcl::taCenter,      vcl::taCenter, vcl::taRightJustify};
    for (int i = 0; i < 6; ++i) {
        vcl::TStatusPanel* panel = StatusBar->Panels().Add();
        panel->SetWidth(widths[i]);
        panel->SetAlignment(alignments[i]);
    }

    // The form's own view and overview; a document brings its own pair. This one supplies the
    // ruler's format in FormResize when there is no document view.
    WaveformBase = new TKTR32WaveDisplay(this);
    WaveformBase->Name = "WaveformBase";
    WaveformBase->SetParent(this);
    WaveformBase->TabStop = true;
    WaveformBase->OnCaretPositionChange = [this](vcl::TObject* sender) { WaveformBaseCaretPositionChange(sender); };
    WaveformBase->OnSelection = [this](vcl::TObject* sender, uint32_t a, uint32_t b) {
        WaveformBaseSelection(sender, a, b);
    };
    Scale = new TKTR32Scale(this);
    Scale->Name = "Scale";
    Scale->SetParent(this);
    OverviewBase = new TKTR32Overview(this);
    OverviewBase->Name = "OverviewBase";
    OverviewBase->SetParent(this);
    // Moving or resizing the frame in the overview scrolls and zooms the view. UpdateOverviewFrame
    // works in the other direction, and FIgnoreFrameChange keeps the two from answering each
    // other.
    OverviewBase->OnFramePosSizeChange = [this](vcl::TObject* sender) { OverviewBaseFramePosSizeChange(sender); };

    WaveformLeftScrollButton = MakeButton(this, "WaveformLeftScrollButton", "<");
    WaveformRightScrollButton = MakeButton(this, "WaveformRightScrollButton", ">");
    LeftScrollTimer = new vcl::TTimer(this);
    LeftScrollTimer->Name = "LeftScrollTimer";
    RightScrollTimer = new vcl::TTimer(this);
    RightScrollTimer->Name = "RightScrollTimer";
    // Both timers start disabled. Pressing a scroll button enables its timer and releasing it
    // disables it, so the view keeps scrolling on each 100 ms tick while the button is held.
    for (vcl::TTimer* timer : {LeftScrollTimer, RightScrollTimer}) {
        timer->SetEnabled(false);
        timer->SetInterval(100);
    }
    LeftScrollTimer->OnTimer = [this](vcl::TObject* sender) { LeftScrollTimerTimer(sender); };
    RightScrollTimer->OnTimer = [this](vcl::TObject* sender) { RightScrollTimerTimer(sender); };
    WaveformLeftScrollButton->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
        LeftScrollTimer->SetEnabled(true);
    };
    WaveformLeftScrollButton->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
        LeftScrollTimer->SetEnabled(false);
    };
    WaveformRightScrollButton->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
        RightScrollTimer->SetEnabled(true);
    };
    WaveformRightScrollButton->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
        RightScrollTimer->SetEnabled(false);
    };

    PositionGroup = new vcl::TPanel(this);
    PositionGroup->Name = "PositionGroup";
    PositionGroup->SetParent(this);
    PositionGroup->SetBevelOuter(vcl::bvNone);
    PositionBox = MakeBox(this, PositionGroup, "PositionBox", "Current Cursor Position", 4);
    StartSelectionBox = MakeBox(this, PositionGroup, "StartSelectionBox", "Start Selection Position", 4 + kBoxWidth + 8);
    EndSelectionBox =
        MakeBox(this, PositionGroup, "EndSelectionBox", "End Selection Position", 4 + 2 * (kBoxWidth + 8));
    // The edits take their left edge from the boxes, so these must exist first.
    PositionMaskEdit = MakeEdit(this, PositionGroup, "PositionMaskEdit", PositionBox->Left());
    StartSelectionMaskEdit = MakeEdit(this, PositionGroup, "StartSelectionMaskEdit", StartSelectionBox->Left());
    EndSelectionMaskEdit = MakeEdit(this, PositionGroup, "EndSelectionMaskEdit", EndSelectionBox->Left());
    PositionBox->OnClick = [this](vcl::TObject* sender) { PositionBoxClick(sender); };
    StartSelectionBox->OnClick = [this](vcl::TObject* sender) { StartSelectionBoxClick(sender); };
    EndSelectionBox->OnClick = [this](vcl::TObject* sender) { EndSelectionBoxClick(sender); };

    PositionMaskEdit->OnChange = [this](vcl::TObject*) { BlanksToZeros(PositionMaskEdit); };
    // Leaving the field accepts the text just as Enter does; Escape is the way to drop it.
    PositionMaskEdit->OnExit = [this](vcl::TObject*) { PositionEditDone(PositionMaskEdit, true); };
    PositionMaskEdit->OnKeyUp = [this](vcl::TObject*, WORD& key, vcl::TShiftState) {
        if (key == VK_RETURN) PositionEditDone(PositionMaskEdit, true);
        if (key == VK_ESCAPE) PositionEditDone(PositionMaskEdit, false);
    };
    // The start and end edits share their handlers. The lambdas copy which and edit, because the
    // loop's variables are gone by the time an event arrives.
    for (int which = 1; which <= 2; ++which) {
        vcl::TMaskEdit* edit = which == 1 ? StartSelectionMaskEdit : EndSelectionMaskEdit;
        edit->OnChange = [edit](vcl::TObject*) { BlanksToZeros(edit); };
        edit->OnExit = [this, which](vcl::TObject*) { SelectionEditDone(which, true); };
        edit->OnKeyUp = [this, which](vcl::TObject*, WORD& key, vcl::TShiftState) {
            if (key == VK_RETURN) SelectionEditDone(which, true);
            if (key == VK_ESCAPE) SelectionEditDone(which, false);
        };
    }

    ZoomInButton = MakeButton(this, "ZoomInButton", "Zoom In");
    ZoomOutButton = MakeButton(this, "ZoomOutButton", "Zoom Out");
    vcl::TButton* zoomToSelection = MakeButton(this, "ZoomToSelectionButton", "Zoom Sel");
    zoomToSelection->Hint = "Zoom to Selection";
    zoomToSelection->ShowHint = true;
    zoomToSelection->OnClick = [this](vcl::TObject* sender) { ZoomToSelectionButtonClick(sender); };
    ZoomToSelectionButton.Bind(zoomToSelection);
    ZoomToExtentsButton = MakeButton(this, "ZoomToExtentsButton", "Zoom Full");
    ZoomInButton->OnClick = [this](vcl::TObject* sender) { ZoomInButtonClick(sender); };
    ZoomOutButton->OnClick = [this](vcl::TObject* sender) { ZoomOutButtonClick(sender); };
    ZoomToExtentsButton->OnClick = [this](vcl::TObject* sender) { ZoomToExtentsButtonClick(sender); };

    // Menu items run the same handlers as the buttons, so both ways update the ruler, overview
    // frame and status bar alike.
    ViewZoomInMenu->OnClick = [this](vcl::TObject* sender) { ZoomInButtonClick(sender); };
    ViewZoomOutMenu->OnClick = [this](vcl::TObject* sender) { ZoomOutButtonClick(sender); };
    ViewZoomToSelectionMenu->OnClick = [this](vcl::TObject* sender) { ZoomToSelectionButtonClick(sender); };
    ViewZoomToExtentsMenu->OnClick = [this](vcl::TObject* sender) { ZoomToExtentsButtonClick(sender); };
    ViewPositionDisplayMinSecMenu->OnClick = [this](vcl::TObject* sender) { ViewPositionDisplayMinSecMenuClick(sender); };
    ViewPositionDisplaySamplesMenu->OnClick = [this](vcl::TObject* sender) {
        ViewPositionDisplaySamplesMenuClick(sender);
    };
    EditSelectAllMenu->OnClick = [this](vcl::TObject* sender) { EditSelectAllMenuClick(sender); };
    EditSelectNoneMenu->OnClick = [this](vcl::TObject* sender) { EditSelectNoneMenuClick(sender); };

    OnResize = [this](vcl::TObject* sender) { FormResize(sender); };
    // OverviewBaseFramePosSizeChange posts this message to have the view drawn with a new zoom and
    // left edge.
    SetMessageHandler(WM_ZOOM_REQUEST, [this](vcl::TMessage& m) { return WMZoomRequest(m); });
    LayoutViewControls();
}

void TMainForm::LayoutViewControls() {
    // A resize can arrive before the controls exist; WaveformBase stands for the whole set.
    if (!WaveformBase) return;
    // The lower limits keep the differences computed below from turning negative in a very small
    // window.
    const int width = std::max(ClientWidth(), 200);
    const int height = std::max(ClientHeight(), 300);
    // The transport, meters and mixer take a column on the right.
    const int inner = width - 3 * kMargin - kTransportColumnWidth;
    const int boxesTop = height - kStatusHeight - kBoxRowHeight;
    const int overviewTop = boxesTop - kOverviewHeight - 4;
    const int scaleTop = overviewTop - kScaleHeight - 2;
    const int viewTop = kDocumentBarTop + kBarHeight + 4;
    // The view gets whatever height is left, but at least 40 pixels.
    const int viewHeight = std::max(scaleTop - viewTop, 40);

    auto placeView = [&](TKTR32WaveDisplay* view) { view->SetBounds(kMargin, viewTop, inner, viewHeight); };
    auto placeOverview = [&](TKTR32Overview* overview) {
        overview->SetBounds(kMargin + kScrollButtonWidth + 2, overviewTop, inner - 2 * (kScrollButtonWidth + 2),
                            kOverviewHeight);
    };
    placeView(WaveformBase);
    placeOverview(OverviewBase);
    // Documents in the background are placed too, so one that becomes current later already has
    // the window's present size.
    for (TLoadedFilesInfoStruct* document : FDocuments) {
        if (document->View) placeView(document->View.get());
        if (document->Overview) placeOverview(document->Overview.get());
    }
    Scale->SetBounds(kMargin, scaleTop, inner, kScaleHeight);
    WaveformLeftScrollButton->SetBounds(kMargin, overviewTop, kScrollButtonWidth, kOverviewHeight);
    WaveformRightScrollButton->SetBounds(kMargin + inner - kScrollButtonWidth, overviewTop, kScrollButtonWidth,
                                         kOverviewHeight);
    // Three boxes of 96 pixels with gaps of 8 and a left edge of 4 make 316.
    const int groupWidth = 4 + 3 * (kBoxWidth + 8);
    PositionGroup->SetBounds(kMargin, boxesTop, groupWidth, kBoxRowHeight);
    // The zoom buttons share what the boxes leave of the view's width.
    int left = kMargin + groupWidth + 8;
    vcl::TControl* zoomButtons[] = {ZoomInButton, ZoomOutButton, ZoomToSelectionButton.Control(), ZoomToExtentsButton};
    // A quarter of the remaining width less the gap of 4, held between 40 and 80. With inner at
    // 616, left is 332 and the width (624 - 332) / 4 - 4 = 69.
    const int zoomWidth = std::clamp((kMargin + inner - left) / 4 - 4, 40, 80);
    for (vcl::TControl* button : zoomButtons) {
        // A hidden button takes no place, so those after it move up; the width still counts on
        // four.
        if (!button || !button->Visible()) continue;
        button->SetBounds(left, boxesTop + 5, zoomWidth, kBoxHeight);
        left += zoomWidth + 4;
    }
    if (vcl::TControl* songInfo = songInfoButton.Control())
        songInfo->SetBounds(width - kMargin - songInfo->Width(), 8, songInfo->Width(), songInfo->Height());
    // The logo between the tabs and the song-information button, above the document bar.
    if (auto* logo = dynamic_cast<TLogoImage*>(KTRImage.Control())) {
        vcl::TControl* songInfo = songInfoButton.Control();
        // The casts give null when a control is missing or of another class. Without a logo this
        // block is skipped, and without a song-information button the logo may reach to the right
        // margin.
        const cdwindow::TTabRow tabs{RipButton, EditButton, BurnButton,
                                     dynamic_cast<TEQBmpButton*>(PlusButton.Control())};
        cdwindow::PlaceLogoBesideTabs(*logo, tabs, songInfo ? songInfo->Left() : width - kMargin, 0, kDocumentBarTop);
    }
    if (ButtonBarPanel) ButtonBarPanel->SetBounds(kMargin, kDocumentBarTop, width - 2 * kMargin, kBarHeight);
    // The column runs from the top of the view to the bottom of the box row.
    LayoutTransportControls(width - kMargin - kTransportColumnWidth, viewTop, kTransportColumnWidth,
                            boxesTop + kBoxRowHeight - viewTop);
}

// The format that conversions between samples and time use. With no document open it comes from
// the settings for new documents, so the boxes can still convert.
WAVEFORMATEX TMainForm::PositionFormat() {
    if (FCurrentDocument) return FCurrentDocument->Format;
    return MakePcmFormat(FNewDocumentFormat.nSamplesPerSec, FNewDocumentFormat.wBitsPerSample,
                         FNewDocumentFormat.nChannels);
}

// --- Zoom and scrolling ---

static void ShowZoom(vcl::TStatusBar* bar, TKTR32WaveDisplay* view) {
    // Zoom is samples per pixel, so "1:64" means that one pixel covers 64 samples.
    bar->Panels()[4]->SetText("1:" + vcl::IntToStr(static_cast<int64_t>(view->ZoomLevel())));
}

// Halves the samples per pixel. The handlers of this group share one order: change the view, then
// bring the ruler, overview frame and status bar in line with it.
void TMainForm::ZoomInButtonClick(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    const uint32_t zoom = view->ZoomLevel();
    // Zoom must not reach 0, which halving 1 would give. From 4 it goes to 2, and from 3, 2 or 1
    // to 1.
    view->SetZoomLevel(zoom > 3 ? zoom / 2 : 1);
    // The values are read back from the view rather than reused, since the view may settle on
    // others than those asked for.
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    UpdateOverviewFrame();
    ShowZoom(StatusBar, view);
}

void TMainForm::ZoomOutButtonClick(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // Doubled in 64 bits, so a large zoom can't wrap around and pass as smaller than the maximum.
    const uint64_t doubled = uint64_t(view->ZoomLevel()) * 2;
    const uint32_t maximum = view->MaxZoomLevel();
    view->SetZoomLevel(doubled < maximum ? static_cast<uint32_t>(doubled) : maximum);
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    UpdateOverviewFrame();
    ShowZoom(StatusBar, view);
}

void TMainForm::ZoomToSelectionButtonClick(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // The view chooses zoom and left edge itself from its selection; the calls below pick up the
    // outcome.
    view->ZoomToSelection();
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    UpdateOverviewFrame();
    ShowZoom(StatusBar, view);
}

void TMainForm::ZoomToExtentsButtonClick(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // The maximum zoom is the one that shows the whole file.
    view->SetZoomLevel(view->MaxZoomLevel());
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    UpdateOverviewFrame();
    ShowZoom(StatusBar, view);
}

void TMainForm::LeftScrollTimerTimer(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // Half of the visible samples, computed in 64 bits: zoom 64 on a view 800 pixels wide gives 64
    // * 800 / 2 = 25600. The width is limited to 0 before the cast, because a negative one would
    // become a huge unsigned number.
    const uint64_t half = uint64_t(view->ZoomLevel()) * static_cast<uint32_t>(std::max(view->Width(), 0)) / 2;
    const uint32_t left = view->LeftSamplePos();
    // Compared before subtracting, as an unsigned difference below 0 would wrap to a position far
    // to the right.
    view->SetLeftSamplePos(left > half ? static_cast<uint32_t>(left - half) : 0);
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    UpdateOverviewFrame();
}

void TMainForm::RightScrollTimerTimer(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // With the end of the file already visible, a further step would add nothing, so held
    // scrolling stops here.
    if (view->RightSamplePos() >= view->TotalSamples()) return;
    const uint64_t half = uint64_t(view->ZoomLevel()) * static_cast<uint32_t>(std::max(view->Width(), 0)) / 2;
    // The sum is capped before it is narrowed to 32 bits; without the cap it could wrap back to
    // the start of the file.
    const uint64_t left = std::min<uint64_t>(uint64_t(view->LeftSamplePos()) + half, UINT32_MAX);
    view->SetLeftSamplePos(static_cast<uint32_t>(left));
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    UpdateOverviewFrame();
}

// --- Ruler, rendering and the overview ---

void TMainForm::UpdateRuler(uint32_t zoom, uint32_t leftSample, const WAVEFORMATEX& format) {
    // ShowEmptyViewInformation and FormResize pass 0 when there is no view to take a zoom from;
    // the ruler then gets 1.
    if (zoom == 0) zoom = 1;
    // Values are set only where they differ, which spares the ruler needless work, as this runs on
    // each caret move and scroll step.
    if (Scale->ZoomLevel() != zoom) Scale->SetZoomLevel(zoom);
    if (Scale->LeftSamplePos() != leftSample) Scale->SetLeftSamplePos(leftSample);
    const WAVEFORMATEX& now = Scale->WaveFormat();
    // Only these three fields are compared; a format that differs elsewhere doesn't reach the
    // ruler.
    if (now.nSamplesPerSec != format.nSamplesPerSec || now.wBitsPerSample != format.wBitsPerSample ||
        now.nChannels != format.nChannels)
        Scale->SetWaveFormat(format);
    // Taken from the current document and not from the arguments, so the ruler knows when there
    // are no samples to measure.
    const bool data = FCurrentDocument && FCurrentDocument->View && FCurrentDocument->View->TotalSamples() != 0;
    if (Scale->IsDataAvailable() != data) Scale->SetIsDataAvailable(data);
}

// Draws the view at the given zoom and position. The ruler follows only a successful drawing;
// after a failure it keeps its values and the caller gets the code.
TDisplayCode TMainForm::RenderView(TKTR32WaveDisplay* view, uint32_t zoom, uint32_t leftSample) {
    const TDisplayCode code = TDisplayCode(view->Render(zoom, leftSample));
    if (code == TDisplayCode::Ok) UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    return code;
}

// Places the frame in the overview over the part the view shows. Call it after the view's zoom or
// left edge has changed, since it reads both from the view.
void TMainForm::UpdateOverviewFrame() {
    if (!FCurrentDocument || !FCurrentDocument->View || !FCurrentDocument->Overview) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    TKTR32Overview* overview = FCurrentDocument->Overview.get();
    TKTR32OViewFrame* frame = overview->FViewFrame;
    // Samples per overview pixel, the divisor that turns sample positions into pixels.
    const uint32_t m = overview->MaxZoomLevel();
    // A cleared overview has no zoom to divide by.
    if (!frame || m == 0) return;
    // SetBounds raises the frame's change event, which would otherwise send a zoom request for the
    // view that has just been read.
    FIgnoreFrameChange = true;
    // Guards the unsigned subtraction when the right edge is not beyond the left.
    const uint32_t shown = view->RightSamplePos() > view->LeftSamplePos() ? view->RightSamplePos() - view->LeftSamplePos() : 0;
    // With m at 1000 and the view showing samples 50000 to 130000, the frame starts at pixel 50
    // and is 80 wide. The width is limited to that of the overview.
    const int width = static_cast<int>(std::min<uint32_t>(shown / m, static_cast<uint32_t>(std::max(overview->Width(), 0))));
    frame->SetBounds(static_cast<int>(view->LeftSamplePos() / m), frame->Top(), width, frame->Height());
    FIgnoreFrameChange = false;
}

void TMainForm::OverviewBaseFramePosSizeChange(vcl::TObject* sender) {
    // Returns for changes made by UpdateOverviewFrame or BuildOverview; what passes is a change by
    // the user.
    if (FIgnoreFrameChange || !FCurrentDocument || !FCurrentDocument->View || !FCurrentDocument->Overview) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    TKTR32Overview* overview = FCurrentDocument->Overview.get();
    if (view->WaveFileName().empty() || !overview->FViewFrame) return;
    const uint64_t b = overview->ZoomLevel();
    const int c = view->Width();
    // A view without width (a minimised window) has no zoom to offer.
    if (c <= 0) return;
    const uint64_t frameWidth = static_cast<uint32_t>(std::max(overview->FViewFrame->Width(), 0));
    // Samples under the frame divided by the view's width, rounded up so that the view covers at
    // least the whole frame. A frame of 80 pixels at 1000 samples each on a view 616 wide gives
    // 80615 / 616 = 130, and 130 * 616 = 80080 samples.
    const uint64_t zoom = (frameWidth * b + static_cast<uint64_t>(c) - 1) / static_cast<uint64_t>(c);
    const uint64_t left = uint64_t(static_cast<uint32_t>(std::max(overview->FViewFrame->Left(), 0))) * b;
    // Zoom 0 comes from a frame without width. The upper limits ensure that both values fit the 32
    // bits WMZoomRequest reads.
    if (zoom == 0 || zoom > UINT32_MAX || left > UINT32_MAX) return;
    // Nothing is posted when the view already shows this part, which also ends any echo between
    // view and frame.
    if (left == view->LeftSamplePos() && zoom == view->ZoomLevel()) return;
    // Posted rather than carried out here, so the overview finishes its own event before the view
    // is drawn.
    PostMessageA(Handle(), WM_ZOOM_REQUEST, static_cast<WPARAM>(zoom), static_cast<LPARAM>(left));
}

bool TMainForm::WMZoomRequest(vcl::TMessage& message) {
    message.Result = 0;
    // The document may have been closed between posting and arrival. True marks the message as
    // handled even then.
    if (!FCurrentDocument || !FCurrentDocument->View) return true;
    // The casts to 32 bits restore a left position above 2147483647, which a 32-bit LPARAM carries
    // as a negative number.
    RenderView(FCurrentDocument->View.get(), static_cast<uint32_t>(message.WParam), static_cast<uint32_t>(message.LParam));
    ShowZoom(StatusBar, FCurrentDocument->View.get());
    return true;
}

TResult TMainForm::BuildOverview(TKTR32Overview* overview, const std::string& file) {
    // Building, drawing and clearing can all move the frame while its numbers don't match the view
    // yet, so frame events are ignored until the end.
    FIgnoreFrameChange = true;
    TResult code = BuildPeaksWithProgress(overview, file, true, "Building Overview Peaks...", true);
    if (code.Ok()) {
        // Drawn at the maximum zoom from sample 0, so the overview shows the whole file.
        const TDisplayCode rendered = TDisplayCode(overview->Render(overview->MaxZoomLevel(), 0));
        if (rendered != TDisplayCode::Ok) ShowResourceMessage(DisplayErrorToStringId(rendered), MB_ICONERROR | MB_OK);
        code = rendered;
    }
    // Reached after a failed build as well as a failed drawing. UpdateOverviewFrame then finds a
    // maximum zoom of 0 and leaves the frame alone.
    if (code.Failed()) overview->Clear();
    // The single exit matters: a return further up would leave the flag set and the overview would
    // no longer steer the view.
    FIgnoreFrameChange = false;
    return code;
}

// --- Status bar and boxes ---

void TMainForm::ShowDocumentStatus(const std::string& name, uint32_t lengthMs, bool clear, uint16_t channels,
                                   uint16_t bits, uint32_t rate) {
    vcl::TStatusPanels& panels = StatusBar->Panels();
    // With clear set, the remaining arguments are ignored.
    if (clear) {
        for (int i = 0; i < panels.Count(); ++i) panels[i]->SetText("");
        return;
    }
    std::string shown = vcl::ExtractFileName(name);
    // Names over 16 characters are cut: 20 characters become the first 16 and four dots.
    if (shown.size() > 16) shown = shown.substr(0, 16) + "....";
    panels[0]->SetText(shown);
    panels[1]->SetText(vcl::IntToStr(static_cast<int64_t>(rate)) + " Hz");
    panels[2]->SetText(vcl::IntToStr(bits) + " Bit");
    panels[3]->SetText(channels == 1 ? "Mono" : "Stereo");
    // Zoom and sample count come from the current document's view and not from the arguments, so
    // the caller should describe that same document.
    TKTR32WaveDisplay* view = FCurrentDocument ? FCurrentDocument->View.get() : nullptr;
    panels[4]->SetText("1:" + vcl::IntToStr(static_cast<int64_t>(view ? view->ZoomLevel() : 1)));
    // The length follows the display mode: samples from the view, or lengthMs as time.
    if (FPositionInSamples) {
        panels[5]->SetText(vcl::IntToStr(static_cast<int64_t>(view ? view->TotalSamples() : 0)));
    } else {
        panels[5]->SetText(PositionText(lengthMs, false));
    }
}

// Takes a value in either unit and shows it in the display unit. At 44100 Hz in time mode, sample
// 66150 is 1500 ms.
void TMainForm::ShowPosition(uint32_t value, int unit) {
    const WAVEFORMATEX format = PositionFormat();
    const int shownUnit = FPositionInSamples ? kUnitSamples : kUnitTime;
    PositionBox->SetCaption(PositionText(ConvertPosition(value, unit, shownUnit, &format), FPositionInSamples));
}

// The caption is the source of the value, not the view's caret. In time mode it holds whole
// milliseconds, about 44 samples each at 44100 Hz, so the result can differ from the exact caret
// sample.
uint32_t TMainForm::GetPositionBoxValue(int unit) {
    const WAVEFORMATEX format = PositionFormat();
    const int shownUnit = FPositionInSamples ? kUnitSamples : kUnitTime;
    return ConvertPosition(ParsePositionText(PositionBox->Caption(), FPositionInSamples), shownUnit, unit, &format);
}

// The box and its hidden edit receive the same text; which is 1 for the start, and any other value
// means the end.
void TMainForm::ShowSelectionValue(uint32_t value, int unit, int which) {
    const WAVEFORMATEX format = PositionFormat();
    const int shownUnit = FPositionInSamples ? kUnitSamples : kUnitTime;
    const std::string text = PositionText(ConvertPosition(value, unit, shownUnit, &format), FPositionInSamples);
    (which == 1 ? StartSelectionBox : EndSelectionBox)->SetCaption(text);
    (which == 1 ? StartSelectionMaskEdit : EndSelectionMaskEdit)->SetEditText(text);
}

// Has the same millisecond limit as GetPositionBoxValue, as it too reads the caption.
uint32_t TMainForm::GetSelectionBoxValue(int unit, int which) {
    const WAVEFORMATEX format = PositionFormat();
    const int shownUnit = FPositionInSamples ? kUnitSamples : kUnitTime;
    const std::string text = (which == 1 ? StartSelectionBox : EndSelectionBox)->Caption();
    return ConvertPosition(ParsePositionText(text, FPositionInSamples), shownUnit, unit, &format);
}

// Moving the caret from the position box drops the selection, so both selection boxes are set to
// zero along with it.
void TMainForm::MoveCaretTo(uint32_t sample) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    view->SetSelection(0, 0);
    ShowSelectionValue(0, kUnitSamples, 1);
    ShowSelectionValue(0, kUnitSamples, 2);
    view->SetCaretPositionBySamples(sample);
    // Read after the caret is placed, because the view may have scrolled to show it.
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
}

void TMainForm::SetViewSelection(uint32_t a, uint32_t b) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // An unchanged selection is left alone, which avoids drawing it again and raising its events.
    if (view->SelectionStartPos() == a && view->SelectionEndPos() == b) return;
    // The user may type a start behind the end; the view gets the two in order.
    view->SetSelection(std::min(a, b), std::max(a, b));
}

// Fills the status bar, boxes, ruler and overview frame from a document. Part of this reads the
// current document, so the one passed in should already be current.
void TMainForm::ShowViewInformation(TLoadedFilesInfoStruct* document) {
    if (!document) return;
    ShowDocumentStatus(document->SourcePath, document->FileInfo.milliseconds, false, document->FileInfo.channels,
                       document->FileInfo.bits, document->FileInfo.rate);
    TKTR32WaveDisplay* view = document->View.get();
    // A document without a view still gets its status bar text.
    if (!view) return;
    ShowPosition(view->CaretPositionBySamples(), kUnitSamples);
    // Start and end are ordered here, since a view may hold its selection with the start behind
    // the end.
    ShowSelectionValue(std::min(view->SelectionStartPos(), view->SelectionEndPos()), kUnitSamples, 1);
    ShowSelectionValue(std::max(view->SelectionStartPos(), view->SelectionEndPos()), kUnitSamples, 2);
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), document->Format);
    UpdateOverviewFrame();
}

void TMainForm::ShowEmptyViewInformation() {
    // The zero text must suit the display mode, because the boxes are parsed in that mode.
    const std::string zero = FPositionInSamples ? kSamplesBoxText : kTimeBoxText;
    for (vcl::TPanel* box : {PositionBox, StartSelectionBox, EndSelectionBox}) box->SetCaption(zero);
    // UpdateRuler turns the zoom of 0 into 1.
    UpdateRuler(0, 0, PositionFormat());
}

void TMainForm::ShowNoDocumentStatus() {
    // Also brings the boxes and the ruler in line with the display mode read at start-up.
    ApplyPositionDisplay(FPositionInSamples);
    // Comes after ApplyPositionDisplay and empties all panels; the zeros passed here are not
    // shown.
    ShowDocumentStatus(std::string(), 0, true, 0, 0, 0);
}

void TMainForm::FocusView() {
    // Focus is moved only while this window is active, so that a document finishing in the
    // background doesn't pull it away.
    if (!Visible() || !Active() || !FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    if (!view->Visible()) return;
    // SetFocus throws when the control can't take the focus. That is no reason to break off the
    // caller's work, so the focus simply stays where it was.
    try {
        view->SetFocus();
        SetActiveControl(view);
    } catch (const std::exception&) {
    }
}

// --- Caret and selection events ---

void TMainForm::WaveformBaseCaretPositionChange(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // Resuming after a plain pause would go on from the old place; the flag records that the caret
    // has moved meanwhile.
    if (FPlaying && FPaused) FRestartOnResume = true;
    ShowPosition(view->CaretPositionBySamples(), kUnitSamples);
    // A caret move can scroll the view, so the ruler and the overview frame follow.
    UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    UpdateOverviewFrame();
}

void TMainForm::WaveformBaseSelection(vcl::TObject* sender, uint32_t start, uint32_t end) {
    ShowSelectionValue(start, kUnitSamples, 1);
    ShowSelectionValue(end, kUnitSamples, 2);
    // State 10 goes with a selection that has a length, 11 with an empty one. SelectionEditDone
    // uses the same pair.
    SetCommandState(start != end ? 10 : 11);
}

void TMainForm::EditSelectAllMenuClick(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    // The two menu items are kept opposite: selecting everything enables Select None and disables
    // itself.
    FCurrentDocument->View->SelectAll();
    EditSelectNoneMenu->SetEnabled(true);
    EditSelectAllMenu->SetEnabled(false);
}

void TMainForm::EditSelectNoneMenuClick(vcl::TObject* sender) {
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    // Besides removing the selection, this takes the caret back to the first sample.
    FCurrentDocument->View->SetCaretPositionBySamples(0);
    FCurrentDocument->View->ClearSelection();
    EditSelectNoneMenu->SetEnabled(false);
    EditSelectAllMenu->SetEnabled(true);
}

// --- Editing the boxes ---

void TMainForm::OpenPositionEdit(bool open) {
    // Opening puts the edit exactly over the box and swaps their visibility. The bounds are copied
    // again each time, so the edit follows any change of the box.
    if (open) {
        PositionMaskEdit->SetEditText(PositionBox->Caption());
        PositionMaskEdit->SetBounds(PositionBox->Left(), PositionBox->Top(), PositionBox->Width(), PositionBox->Height());
        PositionBox->SetVisible(false);
        PositionMaskEdit->SetVisible(true);
        // A window that isn't visible can't give the focus to a control, and trying would throw.
        if (Visible()) {
            PositionMaskEdit->SetFocus();
            SetActiveControl(PositionMaskEdit);
        }
        return;
    }
    // Hiding the focused edit raises OnExit, whose handler would accept the text, even after
    // Escape. The flag makes PositionEditDone return at once and is cleared before the focus goes
    // back to the view.
    closingEdit = true;
    PositionBox->SetVisible(true);
    PositionMaskEdit->SetVisible(false);
    closingEdit = false;
    FocusView();
}

// Works like OpenPositionEdit for the start (1) or end (2) box.
void TMainForm::OpenSelectionEdit(int which, bool open) {
    vcl::TPanel* box = which == 1 ? StartSelectionBox : EndSelectionBox;
    vcl::TMaskEdit* edit = which == 1 ? StartSelectionMaskEdit : EndSelectionMaskEdit;
    if (open) {
        edit->SetEditText(box->Caption());
        edit->SetBounds(box->Left(), box->Top(), box->Width(), box->Height());
        box->SetVisible(false);
        edit->SetVisible(true);
        if (Visible()) {
            edit->SetFocus();
            SetActiveControl(edit);
        }
        return;
    }
    // The same guard as for the position edit: SelectionEditDone tests it before it does anything.
    closingEdit = true;
    box->SetVisible(true);
    edit->SetVisible(false);
    closingEdit = false;
    FocusView();
}

void TMainForm::PositionBoxClick(vcl::TObject* sender) {
    // The box can't be edited during playback or recording, nor without a document.
    if (!FCurrentDocument || FPlaying || FRecording) return;
    // Remembered through the same conversion that PositionEditDone uses, so both values carry the
    // same rounding and an unchanged text compares equal.
    FEditStartValue = GetPositionBoxValue(kUnitSamples);
    OpenPositionEdit(true);
}

void TMainForm::StartSelectionBoxClick(vcl::TObject* sender) {
    if (!FCurrentDocument || FPlaying || FRecording) return;
    OpenSelectionEdit(1, true);
}

void TMainForm::EndSelectionBoxClick(vcl::TObject* sender) {
    if (!FCurrentDocument || FPlaying || FRecording) return;
    OpenSelectionEdit(2, true);
}

void TMainForm::PositionEditDone(vcl::TMaskEdit* edit, bool accept) {
    // Enter, Escape and leaving the field all end here. Once one of them has closed the edit, its
    // hidden state turns away any later notice.
    if (closingEdit || !edit->Visible()) return;
    if (accept && FCurrentDocument && FCurrentDocument->View) {
        // The typed text goes into the box first, because GetPositionBoxValue parses the box's
        // caption. On Escape this is skipped and the box keeps its old text.
        PositionBox->SetCaption(edit->EditText());
        uint32_t value = GetPositionBoxValue(kUnitSamples);
        const uint32_t total = FCurrentDocument->View->TotalSamples();
        // A position past the end becomes the total, and the box is corrected to match.
        if (value > total) {
            value = total;
            ShowPosition(value, kUnitSamples);
        }
        // Opening and closing the edit without a change must not move the caret: MoveCaretTo would
        // drop the selection, and the rounding to milliseconds would shift the caret slightly.
        if (value != FEditStartValue) MoveCaretTo(value);
    }
    OpenPositionEdit(false);
    UpdateOverviewFrame();
}

void TMainForm::SelectionEditDone(int which, bool accept) {
    vcl::TMaskEdit* edit = which == 1 ? StartSelectionMaskEdit : EndSelectionMaskEdit;
    // The same test as in PositionEditDone, for the edit that which selects.
    if (closingEdit || !edit->Visible()) return;
    if (accept && FCurrentDocument && FCurrentDocument->View) {
        (which == 1 ? StartSelectionBox : EndSelectionBox)->SetCaption(edit->EditText());
        const uint32_t total = FCurrentDocument->View->TotalSamples();
        // Both boxes are read although one was edited, since the view takes the selection as a
        // pair.
        uint32_t values[2] = {GetSelectionBoxValue(kUnitSamples, 1), GetSelectionBoxValue(kUnitSamples, 2)};
        for (int i = 0; i < 2; ++i) {
            // Each end is limited to the file on its own. With a total of 1000 and values 200 and
            // 5000, the end becomes 1000 and its box is rewritten.
            if (values[i] <= total) continue;
            values[i] = total;
            ShowSelectionValue(total, kUnitSamples, i + 1);
        }
        // SetViewSelection puts the two in order, so a start typed behind the end still gives a
        // valid range.
        SetViewSelection(values[0], values[1]);
        SetCommandState(values[0] == values[1] ? 11 : 10);
    }
    OpenSelectionEdit(which, false);
}

// --- Display mode and resize ---

static bool WritePositionDisplaySetting(bool samples) {
    // Owned by the smart pointer, so the registry object is freed on each return path.
    std::unique_ptr<vcl::TRegistry> registry;
    try {
        registry.reset(new vcl::TRegistry());
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgRegistryObject, MB_ICONERROR | MB_OK);
        return false;
    }
    // The second argument creates the key if it doesn't exist, as on a first run.
    if (!registry->OpenKey(kSettingsKey, true)) {
        ShowResourceMessage(kMsgRegistryKey, MB_ICONERROR | MB_OK);
        return false;
    }
    // WriteBool reports failure by an exception; it is turned into a message and false, so nothing
    // escapes into the menu handler.
    try {
        registry->WriteBool(kPositionFormatValue, samples);
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgRegistryWrite, MB_ICONERROR | MB_OK);
        return false;
    }
    return true;
}

void TMainForm::ViewPositionDisplayMinSecMenuClick(vcl::TObject* sender) {
    ViewPositionDisplayMinSecMenu->SetChecked(true);
    FPositionInSamples = false;
    if (!WritePositionDisplaySetting(false)) return;
    ApplyPositionDisplay(false);
}

void TMainForm::ViewPositionDisplaySamplesMenuClick(vcl::TObject* sender) {
    ViewPositionDisplaySamplesMenu->SetChecked(true);
    FPositionInSamples = true;
    if (!WritePositionDisplaySetting(true)) return;
    ApplyPositionDisplay(true);
}

// Switches the boxes, their edits, the ruler and the length panel to one unit. It works without a
// document too, and then leaves the zero texts in place.
void TMainForm::ApplyPositionDisplay(bool samples) {
    // Set first, because ShowPosition, ShowSelectionValue and ShowDocumentStatus below choose
    // their unit by this field.
    FPositionInSamples = samples;
    PositionEditMask = samples ? kSamplesEditMask : kTimeEditMask;
    PositionBoxMask = samples ? kSamplesBoxText : kTimeBoxText;
    // The masks change before new text is written to the edits, so that text in the new format
    // meets its own mask.
    for (vcl::TMaskEdit* edit : {PositionMaskEdit, StartSelectionMaskEdit, EndSelectionMaskEdit})
        edit->SetEditMask(PositionEditMask);
    // The old captions can't be parsed in the new mode, so they are reset to zero; the real values
    // follow from the view, not from the old text.
    for (vcl::TPanel* box : {PositionBox, StartSelectionBox, EndSelectionBox}) box->SetCaption(PositionBoxMask);
    Scale->SetFormat(samples ? Samples : Time);
    if (!FCurrentDocument || !FCurrentDocument->View) return;
    TKTR32WaveDisplay* view = FCurrentDocument->View.get();
    // Taken from the view in samples, so switching back and forth between the modes loses no
    // precision.
    ShowPosition(view->CaretPositionBySamples(), kUnitSamples);
    ShowSelectionValue(std::min(view->SelectionStartPos(), view->SelectionEndPos()), kUnitSamples, 1);
    ShowSelectionValue(std::max(view->SelectionStartPos(), view->SelectionEndPos()), kUnitSamples, 2);
    // The last status panel shows samples or time according to the mode, so it is written again.
    ShowDocumentStatus(FCurrentDocument->SourcePath, FCurrentDocument->FileInfo.milliseconds, false,
                       FCurrentDocument->FileInfo.channels, FCurrentDocument->FileInfo.bits,
                       FCurrentDocument->FileInfo.rate);
}

void TMainForm::FormResize(vcl::TObject* sender) {
    // Runs first, because the zoom and the overview frame read below depend on the new widths.
    LayoutViewControls();
    // The bar has its new width: the buttons share it again.
    ArrangeDocumentButtons();
    if (FCurrentDocument && FCurrentDocument->View) {
        TKTR32WaveDisplay* view = FCurrentDocument->View.get();
        ShowZoom(StatusBar, view);
        UpdateOverviewFrame();
        UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    } else {
        // With no document view, the format comes from the form's own display, and the zoom of 0
        // becomes 1.
        UpdateRuler(0, 0, WaveformBase->WaveFormat());
    }
    Invalidate();
}
