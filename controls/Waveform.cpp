// The waveform view: construction, properties, geometry and clearing. Reading the wave is in WaveFile.cpp,
// the peak cache and its files in PeakCache.cpp, the scan that fills it in PeakScan.cpp, rendering and
// painting in WaveformPaint.cpp, the caret, the selection and input in WaveformInput.cpp.
#include "controls/Waveform.h"

#include <algorithm>
#include <memory>

#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Colour and text setters store a changed value and invalidate, leaving the drawing to the next
// paint, while zoom and left position also move the caret at once. The geometry functions convert
// between client pixels and sample frames from two shared values, the zoom in frames per pixel and
// the left frame. Most operations here depend on a nonzero total sample count. Clear returns the
// wave, caret and selection state to that of an empty view and leaves colours and input options as
// they are.
constexpr const char* InsufficientResources =
    "Error : Insufficient resources, Your system might be running at low resources , please close some programs "
    "and try again !";

}  // namespace

// The caret is a child panel two pixels wide rather than something drawn into the bitmaps, so
// moving it means setting the panel's left edge.
TKTR32WaveDisplay::TKTR32WaveDisplay(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = csCaptureMouse | csClickEvents;
    SetColor(clBlack);
    try {
        FWaveBitmap = std::make_unique<TBitmap>();
        FSelectionBitmap = std::make_unique<TBitmap>();
        FCaretPanel = new TPanel(this);
    } catch (...) {
        // Whatever failed, the caller gets this one message. Bitmaps already made are released by
        // their unique_ptr members when the constructor throws.
        throw Exception(InsufficientResources);
    }
    FCaretPanel->SetVisible(false);
    FCaretPanel->SetParent(this);
    FCaretPanel->SetBounds(0, 0, 2, std::max(0, ClientHeight()));
    // The initial colour goes straight to the panel, since SetCaretColor would find the value
    // unchanged and return before passing it on.
    FCaretPanel->SetColor(FCaretColor);
    FCaretPanel->SetBevelInner(bvRaised);
    SendToBack();
    FCaretPanel->BringToFront();
}

TKTR32WaveDisplay::~TKTR32WaveDisplay() {
    // Clear hides the caret panel, so it has to run while the panel still exists.
    Clear();
    FWaveBitmap.reset();
    FSelectionBitmap.reset();
    delete FCaretPanel;
    FCaretPanel = nullptr;
}

void TKTR32WaveDisplay::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.WinClassName = "TKTR32WaveDisplay";
    // A second click is another press, never a double click.
    params.ClassStyle &= ~static_cast<UINT>(CS_DBLCLKS);
    // The border style is read only while the window parameters are built; SetCtl3D just stores
    // the flag.
    if (FCtl3D)
        params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        params.Style |= WS_BORDER;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TKTR32WaveDisplay::SetAxisColor(TColor v) {
    if (v == FAxisColor) return;
    FAxisColor = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetBackGroundColor(TColor v) {
    if (v == FBackGroundColor) return;
    FBackGroundColor = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetCaretColor(TColor v) {
    if (v == FCaretColor) return;
    FCaretColor = v;
    // The panel keeps a colour of its own, so invalidating the view alone would not recolour the
    // caret.
    FCaretPanel->SetColor(v);
    Invalidate();
}

void TKTR32WaveDisplay::SetWaveFormColor(TColor v) {
    if (v == FWaveFormColor) return;
    FWaveFormColor = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetNoSamplePresentText(const std::string& v) {
    if (v == FNoSamplePresentText) return;
    FNoSamplePresentText = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetCaretPositionBySamples(uint32_t v) {
    // MoveCaret raises the change event in an empty view even when told not to notify, so that
    // case is stopped here.
    if (!HasSamples()) return;
    MoveCaret(v, false, true);
}

void TKTR32WaveDisplay::SetShowCaret(bool v) {
    // The panel is set even when the flag is unchanged, because MoveCaret and Clear hide the panel
    // without touching FShowCaret. Setting true again brings it back.
    FCaretPanel->SetVisible(v);
    if (v == FShowCaret) return;
    FShowCaret = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetZoomLevel(uint32_t v) {
    if (!HasSamples()) return;
    // SampleToPixel divides by the zoom, so 0 is raised to 1.
    if (v == 0) v = 1;
    FZoomLevel = v;
    // LeftForCaret measures the view with FZoomLevel, so the new zoom has to be stored before
    // this.
    FLeftSamplePos = LeftForCaret(FCaretPositionBySamples);
    MoveCaret(FCaretPositionBySamples, false, false);
    Render(v, FLeftSamplePos);
    if (FSelectionStartPos != FSelectionEndPos) DrawSelection();
    Invalidate();
}

void TKTR32WaveDisplay::SetLeftSamplePos(uint32_t v) {
    if (v == FLeftSamplePos || !HasSamples()) return;
    ScrollTo(v);
    // The caret keeps its frame and must not scroll the view back to itself; outside the new range
    // it is hidden.
    MoveCaret(FCaretPositionBySamples, false, false);
}

// Gives the zoom at which the whole wave fits the client width. 1,000,000 frames in 800 pixels
// give 1250 + 1 = 1251; the extra one covers the remainder that the division drops.
uint32_t TKTR32WaveDisplay::MaxZoomLevel() {
    // A file name can be set without loading the wave. The count is then read from the file and
    // kept, after which HasSamples is true.
    if (FTotalSamples == 0 && HasFile()) {
        uint32_t total = 0;
        if (LoadSampleCount(FWaveFileName, total) == 0) FTotalSamples = total;
    }
    if (FTotalSamples == 0) return 1;
    int cw = ClientWidth();
    if (cw <= 0) return 1;
    return FTotalSamples / static_cast<uint32_t>(cw) + 1;
}

uint32_t TKTR32WaveDisplay::MaxPosition() const {
    if (!HasSamples()) return 0;
    const uint64_t end = FLeftSamplePos + ViewFrames(ClientWidth(), FZoomLevel);
    return static_cast<uint32_t>(std::min<uint64_t>(FTotalSamples, end) - FTotalSamples);
}

uint64_t TKTR32WaveDisplay::PixelToSample(int x) const { return ViewFrameAt(x, FZoomLevel, FLeftSamplePos); }

// The sample must not lie before the left frame, since the subtraction is unsigned. With left 1000
// and zoom 4, frames 1008 to 1011 all give pixel 2.
uint32_t TKTR32WaveDisplay::SampleToPixel(uint32_t s) {
    if (FZoomLevel == 0) FZoomLevel = 1;
    return (s - FLeftSamplePos) / FZoomLevel;
}

uint32_t TKTR32WaveDisplay::LeftForCaret(uint32_t caret) const {
    return ViewLeftForCaret(caret, ViewFrames(ClientWidth(), FZoomLevel), FTotalSamples);
}

// The caret must not exceed total. With 10,000 frames and a view of 3,200, caret 3,000 gives 0,
// caret 5,000 gives 5,000, and caret 8,000 gives 6,800, because 8,000 + 3,200 passes the end.
uint32_t ViewLeftForCaret(uint32_t caret, uint64_t viewFrames, uint32_t total) {
    if (caret < viewFrames) return 0;
    // Here the view is no longer than the caret's frame, so no longer than the file.
    if (caret + viewFrames > total) return static_cast<uint32_t>(total - viewFrames);
    return caret;
}

uint32_t ViewDragScroll(uint32_t left, uint64_t viewFrames, uint32_t total, bool towardsEnd) {
    const uint64_t step = viewFrames / 10;
    // Comparing before subtracting keeps the unsigned result from wrapping: with a step of 320,
    // left 1000 becomes 680 and left 200 becomes 0.
    if (!towardsEnd) return step > left ? 0 : static_cast<uint32_t>(left - step);
    if (left + step <= total) return static_cast<uint32_t>(left + step);
    return static_cast<uint32_t>(total - std::min<uint64_t>(viewFrames, total));
}

int32_t TKTR32WaveDisplay::GetErrorDetails(std::string& ErrorText, int32_t& ErrorNumber, std::string& ErrorDetail) {
    ErrorText = FErrorDetails.ErrorText;
    ErrorNumber = FErrorDetails.ErrorNumber;
    ErrorDetail = FErrorDetails.ErrorDetail;
    return FErrorDetails.ErrorCode;
}

void TKTR32WaveDisplay::Clear() {
    FCaretPanel->Hide();
    FZoomLevel = 1;
    FLeftSamplePos = 0;
    FRightSamplePos = 0;
    FCaretPositionBySamples = 0;
    // A zero total and an empty file name make HasSamples and HasFile false, which is what turns
    // the key and mouse handlers away until another wave is named.
    FTotalSamples = 0;
    FSelectionStartPos = 0;
    FSelectionEndPos = 0;
    FWaveFileName.clear();
    FPeaks.clear();
    FWaveFormat = WAVEFORMATEX{};
    FKeySelecting = false;
    FSelectionDone = false;
    FMouseSelecting = false;
    FScanState = scsCleared;
    StoreError(0);
    ::SetFocus(nullptr);
    Invalidate();
}
