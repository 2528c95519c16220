// The overview's view frame: position corrections, caption-like dragging and change notices.
#include "controls/OViewFrame.h"

#include <windowsx.h>

using namespace vcl;

TKTR32OViewFrame::TKTR32OViewFrame(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = csCaptureMouse | csClickEvents;
}

void TKTR32OViewFrame::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.WinClassName = "TKTR32OViewFrame";
    params.Style |= WS_THICKFRAME;
    // Together with the skipped erase and the empty paint, this leaves the parent's pixels
    // standing inside the border.
    params.ExStyle |= WS_EX_TRANSPARENT;
}

// Edits the proposal in place. With a parent 500 wide, a frame 100 wide proposed at x = 450 ends
// at 400.
void TKTR32OViewFrame::CorrectPosition(WINDOWPOS& pos) {
    // With SWP_NOMOVE or SWP_NOSIZE the proposal holds no place or size: take the present ones.
    RECT now{};
    if (HandleAllocated()) {
        GetWindowRect(Handle(), &now);
        if (HWND parent = GetParent(Handle())) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&now), 2);
    }
    int x = (pos.flags & SWP_NOMOVE) ? now.left : pos.x;
    const int cx = (pos.flags & SWP_NOSIZE) ? now.right - now.left : pos.cx;
    // The proposed y is ignored, so a drag can only go sideways.
    const int y = Top();
    if (x < 0) x = 0;
    const int parentWidth = Parent() ? Parent()->Width() : 0;
    if (Parent() && x + cx > parentWidth) x = parentWidth - cx;
    // A size-only change can still need a shift: clearing SWP_NOMOVE makes Windows apply the
    // corrected place.
    if (x != now.left || y != now.top || !(pos.flags & SWP_NOMOVE)) {
        pos.x = x;
        pos.y = y;
        pos.flags &= ~static_cast<UINT>(SWP_NOMOVE);
    }
}

// Keeps Left/Top/Width/Height equal to the window's place (WM_MOVE is swallowed).
void TKTR32OViewFrame::SyncBounds() {
    if (!HandleAllocated()) return;
    RECT r;
    GetWindowRect(Handle(), &r);
    if (HWND parent = GetParent(Handle())) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    SetBoundsNoMove(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TKTR32OViewFrame::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        message.Result = 1;
        return;
    case WM_MOVE:
        return;
    case WM_NCHITTEST: {
        // The inherited result stands for the border, so its edges still size the frame; only
        // client points become caption.
        TCustomControl::WndProc(message);
        // Screen coordinates can be negative on a second monitor, hence the sign-extending macros.
        POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
        ::ScreenToClient(Handle(), &p);
        RECT client;
        GetClientRect(Handle(), &client);
        if (PtInRect(&client, p)) message.Result = HTCAPTION;
        return;
    }
    case WM_WINDOWPOSCHANGING: {
        TCustomControl::WndProc(message);
        auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
        // Runs after the inherited handling so that the correction has the last word before
        // Windows applies the proposal.
        CorrectPosition(*pos);
        // The window has not moved yet, so this rectangle is the place being left, which the
        // parent must repaint.
        if (HWND parent = GetParent(Handle())) {
            RECT r;
            GetClientRect(Handle(), &r);
            MapWindowPoints(Handle(), parent, reinterpret_cast<POINT*>(&r), 2);
            InvalidateRect(parent, &r, FALSE);
        }
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        message.Result = 0;
        return;
    }
    case WM_WINDOWPOSCHANGED: {
        // The inherited handling may destroy the frame; the reference then tests false and no
        // member is touched.
        TObjectRef self(this);
        TCustomControl::WndProc(message);
        if (!self) return;
        // Must precede the notice, whose handler may read Left and Width.
        SyncBounds();
        if (OnPosSizeChange) OnPosSizeChange(this);
        message.Result = 0;
        return;
    }
    case WM_PAINT: {
        // The client is never painted: the strip shows through.
        PAINTSTRUCT ps;
        // This pair validates the update region; without it Windows would keep sending WM_PAINT.
        BeginPaint(Handle(), &ps);
        EndPaint(Handle(), &ps);
        return;
    }
    default:
        TCustomControl::WndProc(message);
        return;
    }
}
