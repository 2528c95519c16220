// The editor's waveform view: reads one PCM wave file through mmio, keeps a min/max peak cache (with
// its ".kwp" file), renders the waveform at any zoom into two back bitmaps, and handles the caret, the
// selection and keyboard and mouse input.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/PeakCache.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"

namespace wavedisplay {
class PeakRowsBuilder;
}

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

struct TErrorDetails {
    int32_t ErrorCode = 0;
    std::string ErrorText;
    int32_t ErrorNumber = 0;
    std::string ErrorDetail;
};

using TSelectionEvent = std::function<void(vcl::TObject* sender, uint32_t startSelectionPos, uint32_t endSelectionPos)>;

// Result codes of the view.
constexpr int32_t wdeCannotOpen = 101;
constexpr int32_t wdeNoRiffWave = 102;
constexpr int32_t wdeNoFmt = 103;
constexpr int32_t wdeFmtUnreadable = 104;
constexpr int32_t wdeNoData = 105;
constexpr int32_t wdeOutOfMemory = 106;
constexpr int32_t wdeReadNothing = 107;
constexpr int32_t wdeDrawingFailed = 109;
constexpr int32_t wdeScanAborted = 110;
constexpr int32_t wdeNoPeaks = 112;
constexpr int32_t wdeUnsupportedFormat = 113;
constexpr int32_t wdeNoWaveLoaded = 114;
constexpr int32_t wdeEmptyPeakName = 115;
constexpr int32_t wdePeakCreateFailed = 116;
constexpr int32_t wdePeakWriteFailed = 117;
constexpr int32_t wdeTimeUnreadable = 118;
constexpr int32_t wdePeakOpenFailed = 119;
constexpr int32_t wdePeakReadFailed = 120;
constexpr int32_t wdePeakStale = 121;

// Scan states (FScanState).
constexpr int32_t scsLoaded = 1;
constexpr int32_t scsScanning = 2;
constexpr int32_t scsScanned = 3;
constexpr int32_t scsAbortRequested = 4;
constexpr int32_t scsCleared = 5;

constexpr uint32_t PeakFramesPerEntry = 32;
constexpr uint32_t WaveReadBlockSize = 65520;

// Entries of one channel's row for a number of frames: ceil(frames / 32), in 64 bits, since frames + 31
// wraps a 32-bit count from 4,294,967,265 frames on.
constexpr uint64_t PeakEntryCount(uint64_t frames) {
    return frames / PeakFramesPerEntry + (frames % PeakFramesPerEntry != 0 ? 1 : 0);
}

// The drawing zoom for an effective zoom: from 33 up, the nearest multiple of 32 (a remainder of 16
// rounds up), so that every column covers whole peak entries.
uint32_t WaveDrawingZoom(uint32_t zoom);
// The lowest minimum and the highest maximum of n >= 1 cache entries: a column drawn from the cache.
void PeakSpanExtremes(const TPeak* entries, size_t n, int& minimum, int& maximum);
// Widens both extremes of a column by scale pixels; a negative scale shrinks them but never past the
// centre line. Columns with a zero extreme are left alone.
void ScaleColumnExtremes(int& yMin, int& yMax, int32_t scale);
// The last-write time of a file without opening it; false when it cannot be read.
bool ReadLastWriteTime(const std::string& fileName, FILETIME& time);

// The view's geometry. A client width times a zoom passes 2^32 frames on the largest files, so these
// count in 64 bits.
// Frames that a client width shows at a zoom.
constexpr uint64_t ViewFrames(int clientWidth, uint32_t zoom) {
    return static_cast<uint64_t>(clientWidth > 0 ? clientWidth : 0) * zoom;
}
// The frame under pixel x (0 and up) of a view starting at frame left; it may lie past the file's end.
constexpr uint64_t ViewFrameAt(int x, uint32_t zoom, uint32_t left) { return ViewFrames(x, zoom) + left; }
// The left frame of a view of viewFrames frames over total frames that shows a caret: 0 when the caret
// lies in the first view, the last view's left frame when it lies in that one, else the caret.
uint32_t ViewLeftForCaret(uint32_t caret, uint64_t viewFrames, uint32_t total);
// The left frame after a drag past an edge scrolls a tenth of the view: towards the start, or towards the
// end but not past the last view.
uint32_t ViewDragScroll(uint32_t left, uint64_t viewFrames, uint32_t total, bool towardsEnd);

class TKTR32WaveDisplay : public vcl::TCustomControl {
public:
    explicit TKTR32WaveDisplay(vcl::TComponent* owner = nullptr);
    ~TKTR32WaveDisplay() override;

    // The virtual operations, in the order the main window relies on.
    virtual int32_t LoadWaveFile(const std::string& FileName);
    // Runs on a worker thread; writes progress 0..99 while scanning and 100 at the end.
    virtual int32_t BuildPeakCache(std::atomic<int32_t>& Progress);
    virtual int32_t Render(uint32_t Zoom, uint32_t Left);
    virtual void AbortScan();
    virtual void Clear();
    virtual void SetSelection(uint32_t StartPos, uint32_t EndPos);
    virtual void ZoomToSelection();
    virtual void SelectAll();
    virtual void ClearSelection();
    virtual int32_t GetErrorDetails(std::string& ErrorText, int32_t& ErrorNumber, std::string& ErrorDetail);

    int32_t SavePeakFile(const std::string& FileName);
    int32_t LoadPeakFile(const std::string& FileName);
    int32_t RemoveSamplesFromPeaks(uint32_t A, uint32_t B);
    int32_t LoadSampleCount(const std::string& FileName, uint32_t& Total);
    int32_t CheckWaveFormat(const std::string& FileName);

    // Properties.
    vcl::TColor AxisColor() const { return FAxisColor; }
    void SetAxisColor(vcl::TColor v);
    vcl::TColor BackGroundColor() const { return FBackGroundColor; }
    void SetBackGroundColor(vcl::TColor v);
    vcl::TColor CaretColor() const { return FCaretColor; }
    void SetCaretColor(vcl::TColor v);
    vcl::TColor WaveFormColor() const { return FWaveFormColor; }
    void SetWaveFormColor(vcl::TColor v);
    vcl::TColor SelectionBackGroundColor() const { return FSelectionBackGroundColor; }
    void SetSelectionBackGroundColor(vcl::TColor v) { FSelectionBackGroundColor = v; }
    vcl::TColor SelectionWaveFormColor() const { return FSelectionWaveFormColor; }
    void SetSelectionWaveFormColor(vcl::TColor v) { FSelectionWaveFormColor = v; }

    uint32_t CaretPositionBySamples() const { return FCaretPositionBySamples; }
    void SetCaretPositionBySamples(uint32_t v);
    bool ShowCaret() const { return FShowCaret; }
    void SetShowCaret(bool v);
    bool EnableSelection() const { return FEnableSelection; }
    void SetEnableSelection(bool v) { FEnableSelection = v; }
    bool EnableKeyboardSupport() const { return FEnableKeyboardSupport; }
    void SetEnableKeyboardSupport(bool v) { FEnableKeyboardSupport = v; }
    bool EnableMouseSupport() const { return FEnableMouseSupport; }
    void SetEnableMouseSupport(bool v) { FEnableMouseSupport = v; }
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { FCtl3D = v; }

    uint32_t LeftSamplePos() const { return FLeftSamplePos; }
    void SetLeftSamplePos(uint32_t v);
    uint32_t RightSamplePos() const { return FRightSamplePos; }
    uint32_t ZoomLevel() const { return FZoomLevel; }
    void SetZoomLevel(uint32_t v);
    uint32_t MaxZoomLevel();
    uint32_t MaxPosition() const;
    uint32_t TotalSamples() const { return FTotalSamples; }
    uint32_t SelectionStartPos() const { return FSelectionStartPos; }
    uint32_t SelectionEndPos() const { return FSelectionEndPos; }

    const std::string& NoSamplePresentText() const { return FNoSamplePresentText; }
    void SetNoSamplePresentText(const std::string& v);
    const std::string& WaveFileName() const { return FWaveFileName; }
    void SetWaveFileName(const std::string& v) { FWaveFileName = v; }
    int32_t ScaleVertical() const { return FScaleVertical; }
    void SetScaleVertical(int32_t v) { FScaleVertical = v; }
    bool HideWaveForm() const { return FHideWaveForm; }
    void SetHideWaveForm(bool v) { FHideWaveForm = v; }

    vcl::TNotifyEvent OnCaretPositionChange;
    TSelectionEvent OnSelection;

    // Geometry. A pixel's frame may lie past the file's end, even past 2^32.
    uint64_t PixelToSample(int x) const;
    uint32_t SampleToPixel(uint32_t s);
    uint32_t LeftForCaret(uint32_t caret) const;

    // What the view holds, for its owner and for checks.
    const WAVEFORMATEX& WaveFormat() const { return FWaveFormat; }
    const TPeakRows& Peaks() const { return FPeaks; }
    int32_t ScanState() const { return FScanState.load(); }
    vcl::TBitmap& WaveBitmap() { return *FWaveBitmap; }
    vcl::TBitmap& SelectionBitmap() { return *FSelectionBitmap; }
    vcl::TPanel& CaretPanel() { return *FCaretPanel; }
    // Paints the view into any DC as a paint message would.
    void PaintTo(HDC dc);

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void Paint() override;
    void WndProc(vcl::TMessage& message) override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;

    void MoveCaret(uint32_t s, bool notify, bool scroll);
    void ScrollTo(uint32_t left);
    void DrawSelection();
    int32_t DrawBackground();
    void StoreError(int32_t code) { FErrorDetails.ErrorCode = code; }

private:
    struct WaveInfo;
    int32_t ReadWaveHeader(const std::string& fileName, bool formatOnly, WaveInfo& info);
    // The data chunk's file for reading samples at any offset (mmio's offsets stop at 2 GiB).
    int32_t OpenWaveSamples(HANDLE& file, uint32_t& dataOffset);
    int32_t ScanFrames(HANDLE file, uint32_t dataOffset, wavedisplay::PeakRowsBuilder& sink,
                       std::atomic<int32_t>& progress);
    int32_t DrawFromPeaks(uint32_t c, uint32_t a, uint32_t left);
    int32_t DrawFromSamples(uint32_t c, uint32_t left);
    void PaintView(vcl::TCanvas& canvas);
    void StretchWaveBitmap();
    void DrawSelectionOn(vcl::TCanvas& canvas);
    void DrawCentreLines(vcl::TBitmap& bitmap);
    void ResizeBitmapsToClient();
    bool BitmapsMatchClient() const;
    void WithControlCanvas(const std::function<void(vcl::TCanvas&)>& draw);
    void RefreshCaret();
    bool HasFile() const { return !FWaveFileName.empty(); }
    bool HasSamples() const { return FTotalSamples != 0; }
    void HandleKeyDown(WORD key);
    void HandleKeyUp(WORD key);
    void RaiseSelection(uint32_t a, uint32_t b);
    void RaiseCaretChange();

    vcl::TColor FAxisColor = vcl::clRed;
    vcl::TColor FBackGroundColor = vcl::clBlack;
    vcl::TColor FCaretColor = vcl::clLime;
    uint32_t FCaretPositionBySamples = 0;
    bool FShowCaret = true;
    bool FEnableSelection = true;
    bool FEnableKeyboardSupport = true;
    uint32_t FLeftSamplePos = 0;
    bool FEnableMouseSupport = true;
    std::string FNoSamplePresentText = "No sample present";
    uint32_t FRightSamplePos = 0;
    vcl::TColor FSelectionBackGroundColor = vcl::clWhite;
    vcl::TColor FSelectionWaveFormColor = vcl::clBlack;
    uint32_t FTotalSamples = 0;
    vcl::TColor FWaveFormColor = vcl::clWhite;
    uint32_t FZoomLevel = 1;
    int32_t FScaleVertical = 0;
    bool FHideWaveForm = false;
    std::string FWaveFileName;
    bool FCtl3D = false;
    vcl::TPanel* FCaretPanel = nullptr;
    std::unique_ptr<vcl::TBitmap> FWaveBitmap;
    std::unique_ptr<vcl::TBitmap> FSelectionBitmap;
    std::unique_ptr<vcl::TBitmap> FWideBitmap;
    uint32_t FSelectionStartPos = 0;
    uint32_t FSelectionEndPos = 0;
    TPeakRows FPeaks;
    std::vector<std::vector<POINT>> FPoints;
    WAVEFORMATEX FWaveFormat{};
    bool FKeySelecting = false;
    bool FSelectionDone = false;
    bool FMouseSelecting = false;
    // Shared with the scan worker: the interface thread writes only the abort request.
    std::atomic<int32_t> FScanState{scsCleared};
    TErrorDetails FErrorDetails;
    int32_t FResizeCount = 0;
    vcl::TCanvas* FPaintCanvas = nullptr;
};
