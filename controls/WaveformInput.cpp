// The waveform view's caret and selection, and its keyboard and mouse input.
#include "controls/Waveform.h"

#include <algorithm>

using namespace vcl;

namespace {

// Turns keyboard and mouse messages into caret moves and selection changes, and reports both
// through the view's events. Keys arrive through WndProc and mouse input through the three mouse
// overrides; both paths place the caret with MoveCaret. FSelectionStartPos is the anchor and
// FSelectionEndPos the moving end, so the start may be greater than the end. FKeySelecting and
// FMouseSelecting mark a selection being made, and FSelectionDone one that is finished and can be
// extended with Shift.
bool IsNavigationKey(WORD key) { return key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Caret and selection

void TKTR32WaveDisplay::RefreshCaret() {
    if (FCaretPanel->HandleAllocated()) FCaretPanel->Repaint();
}

void TKTR32WaveDisplay::RaiseSelection(uint32_t a, uint32_t b) {
    // Calling an empty std::function throws, so a view without a handler skips the call.
    if (OnSelection) OnSelection(this, a, b);
}

void TKTR32WaveDisplay::RaiseCaretChange() {
    if (OnCaretPositionChange) OnCaretPositionChange(this);
}

// Clamps and stores the position first, then either scrolls to it, hides the caret or places the
// panel. The stored position is valid even when the caret cannot be seen.
void TKTR32WaveDisplay::MoveCaret(uint32_t s, bool notify, bool scroll) {
    if (!HasSamples()) {
        FCaretPanel->SetLeft(0);
        // An empty view raises the event whatever notify says.
        RaiseCaretChange();
        return;
    }
    // The total itself is allowed: it is the position just after the last frame.
    s = std::min(s, FTotalSamples);
    FCaretPositionBySamples = s;
    if (FShowCaret && !FCaretPanel->Visible()) FCaretPanel->Show();
    bool place = true;
    if (s < FLeftSamplePos || s > FRightSamplePos) {
        if (scroll) {
            // The scroll has to come before SampleToPixel below, which measures from the view's
            // left frame.
            ScrollTo(LeftForCaret(FCaretPositionBySamples));
        } else {
            // Only the panel goes away; a later call that finds the position in view shows it
            // again.
            FCaretPanel->Hide();
            place = false;
        }
    }
    if (place) {
        const uint32_t cw = static_cast<uint32_t>(std::max(0, ClientWidth()));
        FCaretPanel->SetLeft(static_cast<int>(std::min(SampleToPixel(s), cw)));
        RefreshCaret();
    }
    if (notify) RaiseCaretChange();
}

// Start and end are clamped to the wave but not sorted. The caret goes to the end without
// scrolling, so it is hidden when the end is out of view. Only the caret event is raised, not
// OnSelection.
void TKTR32WaveDisplay::SetSelection(uint32_t StartPos, uint32_t EndPos) {
    if (StartPos == FSelectionStartPos && EndPos == FSelectionEndPos) return;
    if (!HasSamples()) return;
    FSelectionStartPos = std::min(StartPos, FTotalSamples);
    FSelectionEndPos = std::min(EndPos, FTotalSamples);
    DrawSelection();
    if (FSelectionStartPos != FSelectionEndPos) FSelectionDone = true;
    MoveCaret(FSelectionEndPos, true, false);
}

void TKTR32WaveDisplay::SelectAll() {
    if (!HasFile()) return;
    if (!HasSamples()) {
        FSelectionStartPos = 0;
        FSelectionEndPos = 0;
        RaiseSelection(0, 0);
        return;
    }
    // The done flag is checked too, because a drag still in progress may already cover the whole
    // wave.
    if (FSelectionStartPos == 0 && FSelectionEndPos == FTotalSamples && FSelectionDone) return;
    FSelectionStartPos = 0;
    FSelectionEndPos = FTotalSamples;
    DrawSelection();
    FSelectionDone = true;
    MoveCaret(FTotalSamples, true, false);
    RaiseSelection(0, FTotalSamples);
}

void TKTR32WaveDisplay::ClearSelection() {
    if (!HasFile()) return;
    FKeySelecting = false;
    FSelectionDone = false;
    FSelectionStartPos = 0;
    FSelectionEndPos = 0;
    if (HasSamples()) {
        DrawSelection();
        MoveCaret(FCaretPositionBySamples, true, false);
    }
    // The pair 0, 0 tells the handler that nothing is selected. It is sent even when the file has
    // no samples loaded.
    RaiseSelection(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Input

void TKTR32WaveDisplay::WndProc(TMessage& message) {
    switch (message.Msg) {
    case CN_KEYDOWN: {
        TCustomControl::WndProc(message);
        if (FEnableKeyboardSupport && HasFile()) HandleKeyDown(static_cast<WORD>(message.WParam));
        return;
    }
    case WM_KEYUP:
        // The layer sends no CN_KEYUP; the plain key-up message stands in for it.
        TCustomControl::WndProc(message);
        if (FEnableKeyboardSupport && HasFile()) HandleKeyUp(static_cast<WORD>(message.WParam));
        return;
    case WM_GETDLGCODE:
        // Arrows, Home and End belong to the view rather than to focus movement.
        TCustomControl::WndProc(message);
        // The flag is added to the answer the base class has just given, so the base call has to
        // come first.
        if (FEnableKeyboardSupport) message.Result |= DLGC_WANTARROWS;
        return;
    case WM_SIZE:
        TCustomControl::WndProc(message);
        Repaint();
        return;
    default:
        TCustomControl::WndProc(message);
        return;
    }
}

void TKTR32WaveDisplay::HandleKeyDown(WORD key) {
    if (!IsNavigationKey(key)) return;
    const TShiftState shift = KeyboardShiftState();
    // With no selection in progress or finished, the caret becomes the anchor. Otherwise the old
    // anchor stays: at zoom 4 from caret 1000, Shift+Right twice selects 1000 to 1004 and then
    // 1000 to 1008, even with a key release in between.
    if (!FKeySelecting && !FSelectionDone) {
        FSelectionStartPos = FCaretPositionBySamples;
        FSelectionEndPos = FCaretPositionBySamples;
    }
    if (shift & ssShift)
        FKeySelecting = true;
    else if (!FMouseSelecting)
        FKeySelecting = false;
    const uint32_t from = FKeySelecting ? FSelectionEndPos : FCaretPositionBySamples;
    // A press moves by one pixel column, or ten with Ctrl. The step is 64 bits wide so that
    // neither the multiplication nor the addition below can wrap.
    const uint64_t step = (shift & ssCtrl) ? 10ull * FZoomLevel : FZoomLevel;
    uint32_t target = 0;
    switch (key) {
    case VK_END: target = FTotalSamples; break;
    case VK_HOME: target = 0; break;
    // A step that reaches or passes the start stops at 0: from frame 3 at zoom 4 the target is 0.
    case VK_LEFT: target = from > step ? static_cast<uint32_t>(from - step) : 0; break;
    default: target = static_cast<uint32_t>(std::min<uint64_t>(FTotalSamples, from + step)); break;
    }
    if (FKeySelecting) {
        // The move may scroll the view, so it comes before the selection is drawn.
        MoveCaret(target, true, true);
        FSelectionEndPos = target;
        DrawSelection();
        // The anchor is passed first and not sorted: Shift+Left from 1000 at zoom 4 reports 1000
        // and 996.
        RaiseSelection(FSelectionStartPos, FSelectionEndPos);
    } else {
        MoveCaret(target, true, true);
        // Both ends may also be nonzero without a selection, as the anchor set above, so a plain
        // move from a nonzero caret reports 0, 0 as well.
        if (FSelectionStartPos != 0 || FSelectionEndPos != 0) {
            FSelectionStartPos = 0;
            FSelectionEndPos = 0;
            StretchWaveBitmap();
            RaiseSelection(0, 0);
            FSelectionDone = false;
        }
    }
    RefreshCaret();
    StoreError(0);
}

void TKTR32WaveDisplay::HandleKeyUp(WORD key) {
    if (!IsNavigationKey(key)) return;
    if (!FMouseSelecting && FKeySelecting) {
        // FKeySelecting stays set; the next key press decides by Shift whether to extend this
        // selection or drop it.
        FSelectionDone = true;
        MoveCaret(FSelectionEndPos, true, true);
    }
    RefreshCaret();
    StoreError(0);
}

void TKTR32WaveDisplay::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (!HasFile() || !HasSamples() || !FEnableMouseSupport) return;
    if (HandleAllocated() && CanFocus()) SetFocus();
    FCaretPanel->Hide();
    if (FSelectionStartPos != FSelectionEndPos) StretchWaveBitmap();
    const uint64_t s = PixelToSample(x);
    // A press past the last frame starts no drag, since without FMouseSelecting the move and
    // release handlers return early. With 1000 frames, left 0 and zoom 4, pixel 250 gives frame
    // 1000 and still starts one, while pixel 251 gives 1004 and does not.
    if (s > FTotalSamples) {
        FSelectionStartPos = FTotalSamples;
    } else {
        FSelectionStartPos = static_cast<uint32_t>(s);
        FKeySelecting = true;
        FMouseSelecting = true;
    }
    StoreError(0);
}

void TKTR32WaveDisplay::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (!FMouseSelecting || !HasFile() || !FEnableMouseSupport || !FEnableSelection) return;
    const int cw = ClientWidth();
    uint64_t at;
    if (x < 0) {
        if (FLeftSamplePos > 0) {
            ScrollTo(ViewDragScroll(FLeftSamplePos, ViewFrames(cw, FZoomLevel), FTotalSamples, false));
            // Read after the scroll, so the selection reaches the new left edge.
            at = FLeftSamplePos;
        } else {
            at = 0;
        }
    } else if (x > cw) {
        if (FRightSamplePos < FTotalSamples)
            ScrollTo(ViewDragScroll(FLeftSamplePos, ViewFrames(cw, FZoomLevel), FTotalSamples, true));
        at = FRightSamplePos;
    } else {
        at = PixelToSample(x);
    }
    const uint32_t s = static_cast<uint32_t>(std::min<uint64_t>(at, FTotalSamples));
    FSelectionEndPos = s;
    // Back at the anchor the range is empty, which is reported as 0, 0 rather than as two equal
    // positions.
    if (s == FSelectionStartPos) {
        RaiseSelection(0, 0);
    } else {
        DrawSelection();
        // A drag may run either way, so the ends are sorted for the handler while the fields keep
        // anchor and moving end.
        RaiseSelection(std::min(FSelectionStartPos, s), std::max(FSelectionStartPos, s));
        if ((x < 0 || x > cw) && HandleAllocated()) {
            // Holding the button outside keeps scrolling: one self-posted move per step, so the loop runs.
            HWND h = Handle();
            MSG pending;
            const bool waiting = PeekMessageA(&pending, h, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ||
                                 PeekMessageA(&pending, h, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE);
            // A queued release has to be handled before more scrolling, and a queued move
            // continues the scroll by itself, so posting here would only pile up messages. The
            // posted move repeats the same point, with each coordinate packed as a signed 16-bit
            // value: x = -5 travels as 0xFFFB.
            if (!waiting)
                PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON,
                             MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y))));
        }
    }
    StoreError(0);
}

void TKTR32WaveDisplay::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (!FMouseSelecting) return;
    // The flags are dropped before the checks below, so a drag ends even if the wave was cleared
    // or mouse support switched off while the button was down.
    FKeySelecting = false;
    FMouseSelecting = false;
    if (!HasFile() || !HasSamples() || !FEnableMouseSupport) return;
    // A release left of the client area counts as pixel 0, the view's left frame, and one past the
    // wave as its end.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(PixelToSample(std::max(x, 0)), FTotalSamples));
    FSelectionEndPos = end;
    MoveCaret(end, true, false);
    if (FShowCaret) FCaretPanel->Show();
    FSelectionDone = true;
    // A click without a drag ends where it began: the caret has moved there and no selection
    // remains.
    if (end == FSelectionStartPos) {
        FSelectionStartPos = 0;
        FSelectionEndPos = 0;
        RaiseSelection(0, 0);
        FSelectionDone = false;
    } else {
        RaiseSelection(std::min(FSelectionStartPos, end), std::max(FSelectionStartPos, end));
    }
    StoreError(0);
}
