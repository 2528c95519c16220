// What the vertical and horizontal skinned sliders share: range rules, thumb geometry, mouse and paint.
#include "CoolSlider.h"

#include <windowsx.h>

#include <algorithm>

#include "vcl/SysUtils.h"

using namespace vcl;

// Maps a position to the thumb's leading edge in pixels. A track of 150 with a thumb of 20 leaves
// 130 to travel, so 50 in a range of 0 to 100 gives 65. An empty range or a track no longer than
// the thumb gives 0, which also avoids dividing by zero.
int CoolSliderThumbEdge(int length, int thumb, int min, int max, int p) {
    if (max == min || length <= thumb) return 0;
    return static_cast<int>(Round((length - thumb) * 1.0 * (p - min) / (max - min)));
}

// The inverse of CoolSliderThumbEdge: offset 65 with the same figures gives 6500 / 130 = 50. The
// result is not clamped, as the pointer can leave the track; SetPosition does that.
int CoolSliderDragPosition(int offset, int length, int thumb, int min, int max) {
    if (length <= thumb) return min;
    int product = offset * (max - min);
    return static_cast<int>(Round(static_cast<double>(product) / (length - thumb) + min));
}

// The skin is held by reference and must outlive the slider. The thumb's size across the track
// sets the control's thickness.
TCoolSlider::TCoolSlider(TComponent* owner, bool vertical, TCoolSliderSkin& skin)
    : TCustomControl(owner), skin_(skin), vertical_(vertical) {
    TabStop = true;
    if (vertical)
        SetBounds(Left(), Top(), skin.thumb.Width(), 150);
    else
        SetBounds(Left(), Top(), 150, skin.thumb.Height());
}

void TCoolSlider::SetMin(int v) {
    // The first write only stores, so that Min can be set before Max without clamping.
    if (!minWritten_) {
        minWritten_ = true;
        min_ = v;
        Invalidate();
        return;
    }
    if (v == min_) return;
    // Later writes push the other values up: with Max 10 and Position 3, a Min of 20 moves both to
    // 20.
    min_ = v;
    if (max_ < v) max_ = v;
    if (position_ < min_) position_ = min_;
    Invalidate();
}

// The mirror of SetMin: a Max below Min pulls Min down with it, and Position follows if it lies
// above.
void TCoolSlider::SetMax(int v) {
    if (v == max_) return;
    max_ = v;
    if (min_ > v) min_ = v;
    if (position_ > max_) position_ = max_;
    Invalidate();
}

// Clamps first, so callers may pass values outside the range. It raises neither OnScroll nor
// OnChange; callers do that themselves.
void TCoolSlider::SetPosition(int v) {
    v = std::max(min_, std::min(v, max_));
    if (v == position_) return;
    position_ = v;
    Repaint();
}

int TCoolSlider::ThumbEdge() const {
    return CoolSliderThumbEdge(TrackLength(), ThumbLength(), min_, max_, position_);
}

// These macros keep the sign, which matters while the mouse is captured and the pointer is left of
// or above the control.
int TCoolSlider::PointerCoordinate(LPARAM lParam) const {
    return vertical_ ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
}

// On the thumb this starts a drag; elsewhere it moves the thumb just far enough to reach the
// pointer. With a track of 150, a thumb of 20, a range of 0 to 100 and Position 0, a press at 85
// stops at 50, where the edge is 65 and the far end 85.
void TCoolSlider::PressAt(int p) {
    int length = TrackLength(), t = ThumbLength();
    auto edge = [&](int pos) { return CoolSliderThumbEdge(length, t, min_, max_, pos); };
    int e = edge(position_);
    if (p >= e && p <= e + t) {
        SetMouseCapture(true);
        // Remembers where in the thumb it was gripped, so that DragTo can keep that point under
        // the pointer instead of making the thumb jump.
        grab_ = p - e;
        dragging_ = true;
    } else if (p > e + t) {
        // Bounded by Max: with an empty range the edge never moves.
        int pos = position_;
        while (pos < max_ && edge(pos) + t < p) ++pos;
        SetPosition(pos);
    } else {
        int pos = position_;
        while (pos > min_ && edge(pos) > p) --pos;
        SetPosition(pos);
    }
}

// OnScroll is raised for each mouse move of a drag, even when the position stays the same.
void TCoolSlider::DragTo(int p) {
    SetPosition(CoolSliderDragPosition(p - grab_, TrackLength(), ThumbLength(), min_, max_));
    DoScroll();
}

void TCoolSlider::ReleaseMouse() {
    // Cleared before the capture is let go, because that sends WM_CAPTURECHANGED, which WndProc
    // would otherwise treat as a drag cut short.
    dragging_ = false;
    SetMouseCapture(false);
}

// Returns true for a key it handles, even if the position is already at the end. Steps past either
// end are clamped by SetPosition.
bool TCoolSlider::NavigateKey(WPARAM key) {
    switch (key) {
    case VK_PRIOR: SetPosition(position_ - pageSize_); return true;
    case VK_NEXT: SetPosition(position_ + pageSize_); return true;
    case VK_END: SetPosition(max_); return true;
    case VK_HOME: SetPosition(min_); return true;
    case VK_LEFT:
    case VK_UP: SetPosition(position_ - lineSize_); return true;
    case VK_RIGHT:
    case VK_DOWN: SetPosition(position_ + lineSize_); return true;
    default: return false;
    }
}

void TCoolSlider::DoScroll() {
    if (!OnScroll) return;
    // The handler gets a copy; position_ is not updated from it afterwards.
    int pos = position_;
    OnScroll(this, scPosition, pos);
}

void TCoolSlider::DoChange() {
    if (OnChange) OnChange(this);
}

void TCoolSlider::WndProc(TMessage& m) {
    // Handlers called below may destroy the slider, so self is tested before it is used again.
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        if (dragging_) {
            DragTo(PointerCoordinate(m.LParam));
            if (!self) return;
        }
        break;
    case WM_CAPTURECHANGED:
        // Without the capture no release reaches the slider; a drag left on would follow the
        // pointer with no button held.
        if (dragging_ && reinterpret_cast<HWND>(m.LParam) != Handle()) {
            CaptureLost();
            if (!self) return;
        }
        break;
    case WM_GETDLGCODE:
        // Without this, a dialog would take the arrow keys to move the focus and NavigateKey would
        // not see them.
        m.Result = DLGC_WANTARROWS;
        return;
    case WM_ERASEBKGND:
        // Reports the background as erased, since Paint covers the whole client area; erasing
        // first would flicker.
        m.Result = 1;
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomControl::WndProc(m);
        if (self) Invalidate();
        return;
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

// Builds the picture in a buffer from back to front: background, channel, end caps, selection,
// thumb, focus frame.
void TCoolSlider::Paint() {
    int w = ClientWidth(), h = ClientHeight();
    if (w <= 0 || h <= 0) return;
    TBitmap buffer(w, h, pf24bit);
    TCanvas& c = buffer.Canvas();
    c.SetCopyMode(cmSrcCopy);
    TCoolSliderSkin& s = skin_;

    TBitmap& bg = s.background;
    if (!bg.Empty()) {
        int nx = static_cast<int>(Round(static_cast<double>(w) / bg.Width()));
        int ny = static_cast<int>(Round(static_cast<double>(h) / bg.Height()));
        // The extra tile in each direction fills the gap when the count rounds down: 140 over 100
        // gives 1, so tiles 0 and 1 are drawn.
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j) c.Draw(bg.Width() * i, bg.Height() * j, bg);
    }

    TBitmap& ch = s.channel;
    if (vertical_) {
        int x = static_cast<int>(Round((w - ch.Width()) / 2.0));
        if (!ch.Empty()) {
            int n = static_cast<int>(Round(static_cast<double>(h) / ch.Height()));
            for (int i = 0; i <= n; ++i) c.Draw(x, ch.Height() * i, ch);
        }
        c.Draw(x, 0, s.capStart);
        c.Draw(x, h - s.capEnd.Height(), s.capEnd);
    } else {
        int y = static_cast<int>(Round((h - ch.Height()) / 2.0));
        if (!ch.Empty()) {
            int n = static_cast<int>(Round(static_cast<double>(w) / ch.Width()));
            for (int i = 0; i < n; ++i) c.Draw(ch.Width() * i, y, ch);
        }
        c.Draw(0, y, s.capStart);
        c.Draw(w - s.capEnd.Width(), y, s.capEnd);
    }

    // Comes after the channel and before the thumb, so the selection lies on the track and the
    // thumb stays on top.
    PaintSelection(buffer);

    TBitmap& thumb = s.thumb;
    if (!thumb.Empty()) {
        if (vertical_) {
            // Set on each paint because the bitmap belongs to the shared skin; a vertical thumb is
            // drawn opaque, a horizontal one with its transparent colour left out.
            thumb.SetTransparent(false);
            c.Draw(static_cast<int>(Round((w - thumb.Width()) / 2.0)), ThumbEdge(), thumb);
        } else {
            thumb.SetTransparentMode(tmAuto);
            thumb.SetTransparent(true);
            c.Draw(ThumbEdge(), static_cast<int>(Round((h - thumb.Height()) / 2.0)), thumb);
        }
    }
    if (Focused()) c.DrawFocusRect(RECT{0, 0, w, h});

    TCanvas* canvas = Canvas();
    canvas->SetCopyMode(cmSrcCopy);
    canvas->Draw(0, 0, buffer);
}
