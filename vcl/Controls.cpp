// The window base: binding objects to windows, message dispatch, reflection, mouse, keys, focus, layout.
#include "vcl/Controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace vcl {

namespace {

// Windows bound to objects of this layer. Filled at WM_NCCREATE (or after subclassing), emptied at
// WM_NCDESTROY, so a message for a window whose object is gone is never dispatched to it.
// Never freed: forms still alive at process exit unbind through it during static destruction.
std::unordered_map<HWND, TWinControl*>& Bound() {
    static auto* map = new std::unordered_map<HWND, TWinControl*>();
    return *map;
}

// Names that CreateWnd has already registered as window classes, so later windows of the same
// class skip registration.
std::set<std::string>& RegisteredClasses() {
    static auto* classes = new std::set<std::string>();
    return *classes;
}

// Ids run from 1001 to 65535 and then start again: when id is 65535, ++id gives 65536, which
// exceeds 0xFFFF, so 1001 is returned. They must fit in 16 bits because WM_COMMAND carries the
// control id in one word. Uniqueness after a wrap is not checked.
UINT_PTR NextControlId() {
    static UINT_PTR id = 1000;
    if (++id > 0xFFFF) id = 1001;
    return id;
}

// SetWindowSubclass identifies a subclass by the pair of procedure and id, so the removals in
// Unbind and Dispatch must pass this same value.
const UINT_PTR kSubclassId = 0x4B56434C;  // 'KVCL'

// The range ends before WM_MOUSEWHEEL, which carries screen coordinates and has its own case in
// TWinControl::WndProc. WM_MOUSELEAVE lies outside the range and is tested separately.
bool IsMouseMessage(UINT msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) || msg == WM_MOUSELEAVE;
}

// The coordinates must be read as signed: while the mouse is captured it can be left of or above
// the window. At x = -5 the low word is 0xFFFB, which a plain LOWORD would turn into 65531.
POINT MessagePoint(const TMessage& m) { return POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}; }

// The inverse of MessagePoint: -5 is packed as 0xFFFB and is read back as -5. Each coordinate has
// only 16 bits.
LPARAM PointParam(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)), static_cast<WORD>(static_cast<SHORT>(p.y)));
}

}  // namespace

// A system control captures the mouse and reports its clicks itself (through its notifications).
bool IsSubclassedSystemControl(const TControl* c) {
    // True only while the window exists, since CreateWnd sets subclassed_ and Unbind clears it.
    auto* w = dynamic_cast<const TWinControl*>(c);
    return w && w->subclassed_;
}

HCURSOR CursorHandle(TCursor cursor) {
    // crDefault and values not listed below end up as the arrow. With a null instance LoadCursorA
    // returns shared system cursors, which must not be destroyed.
    LPCSTR id = IDC_ARROW;
    switch (cursor) {
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass: id = IDC_WAIT; break;
    case crNo: id = IDC_NO; break;
    case crHandPoint: id = IDC_HAND; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    default: break;
    }
    return LoadCursorA(nullptr, id);
}

// The key flags of a mouse message cover Shift, Ctrl and the buttons but not Alt, so Alt is read
// from the keyboard state instead.
TShiftState KeysToShiftState(WPARAM keys) {
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= ssShift;
    if (keys & MK_CONTROL) s |= ssCtrl;
    if (keys & MK_LBUTTON) s |= ssLeft;
    if (keys & MK_RBUTTON) s |= ssRight;
    if (keys & MK_MBUTTON) s |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

// Keyboard messages carry no modifier flags, so the state is queried. GetKeyState returns a
// negative value while a key is down, and it reflects the moment of the message being handled
// rather than the present instant.
TShiftState KeyboardShiftState() {
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

// Call this only from inside a catch block: the bare throw rethrows the exception being handled,
// and with none active it would end the program. When Application is null the exception is dropped
// silently.
void HandleEventException() {
    try {
        throw;
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(nullptr, e);
    } catch (...) {
        if (Application) Application->HandleUnknownException(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// By now any derived part is gone, so RemoveControl's dynamic_cast to TWinControl fails and the
// object is treated as a windowless control. A window must therefore already have been destroyed,
// which ~TWinControl does.
TControl::~TControl() {
    BeginDestroy();
    if (parent_) parent_->RemoveControl(this);
}

// Leaves the old parent before joining the new one, because InsertControl does not detach the
// control from a previous parent. A null parent just detaches it.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) return;
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

// Stores the numbers without notifying anyone. The WM_SIZE and WM_MOVE handling uses it when the
// window has already moved and only the fields need to catch up.
void TControl::SetBoundsNoMove(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    bool sized = width != width_ || height != height_;
    bool moved = left != left_ || top != top_;
    // Unchanged bounds end here, which also stops a layout pass from setting off further work for
    // controls already in place.
    if (!sized && !moved) return;
    SetBoundsNoMove(left, top, width, height);
    BoundsChanged();
    // Bounds set explicitly become the new baseline for the anchors, so the edge distances are
    // measured again.
    UpdateAnchorRules();
    if (parent_ && align_ != alNone) parent_->Realign();
    // Windowed controls are left out because their Resize comes from WM_SIZE, or from
    // TWinControl::SetBounds while there is no window.
    if (sized && !dynamic_cast<TWinControl*>(this)) Resize();
}

// The fields already hold the new bounds here and the old rectangle is lost, so the parent's whole
// client area is invalidated rather than two rectangles.
void TControl::BoundsChanged() {
    // A windowless control repaints its old and new place through the parent.
    if (parent_ && parent_->HandleAllocated()) InvalidateRect(parent_->Handle(), nullptr, TRUE);
}

void TControl::SetClientSize(int width, int height) { SetBounds(left_, top_, width, height); }

// Climbs the parents, adding each offset, until one has a window that Windows can convert from.
// For a windowless control at (10, 20) in a panel with a window, (3, 4) becomes (13, 24) in the
// panel and is then mapped to the screen. If no ancestor has a window, the plain sum of offsets is
// returned.
POINT TControl::ClientToScreen(POINT p) const {
    const TControl* c = this;
    while (c) {
        if (auto* w = dynamic_cast<const TWinControl*>(c); w && w->HandleAllocated()) {
            ::ClientToScreen(w->hwnd_, &p);
            return p;
        }
        p.x += c->left_;
        p.y += c->top_;
        c = c->parent_;
    }
    return p;
}

// Treats the mapping as a pure shift: it finds where the client origin lies on the screen and
// subtracts that. With the origin at (100, 50), screen point (110, 70) gives (10, 20).
POINT TControl::ScreenToClient(POINT p) const {
    POINT origin = ClientToScreen(POINT{0, 0});
    return POINT{p.x - origin.x, p.y - origin.y};
}

// Requires the visible flag on the control and on each ancestor, and at the top a TWinControl
// whose window is really visible. A control with no windowed root is therefore not showing.
bool TControl::Showing() const {
    const TControl* c = this;
    while (c) {
        if (!c->visible_) return false;
        if (!c->parent_) {
            auto* w = dynamic_cast<const TWinControl*>(c);
            return w && w->HandleAllocated() && IsWindowVisible(w->hwnd_);
        }
        c = c->parent_;
    }
    return false;
}

// The field is set before the notice because VisibleChanged reads it. An aligned control takes up
// space only while visible, so the parent lays out again afterwards.
void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
    UpdateAnchorRules();
}

// Records the distances from the control's right and bottom edges to those of the parent's client
// area. With a client width of 300, left 200 and width 80, anchorRight_ is 300 - 280 = 20.
// AlignControls uses these to keep the gaps when the parent changes size.
void TControl::UpdateAnchorRules() {
    if (!parent_) return;
    anchorRight_ = parent_->ClientWidth() - (left_ + width_);
    anchorBottom_ = parent_->ClientHeight() - (top_ + height_);
    anchorsKnown_ = true;
}

void TControl::SetColor(TColor color) {
    // An explicit colour ends the link to the parent even when it equals the current colour, so
    // this comes before the early return.
    parentColor_ = false;
    if (color == color_) return;
    color_ = color;
    Perform(CM_COLORCHANGED);
    // Children that follow their parent's colour take the new one.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : std::vector<TControl*>(w->controls_)) c->Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentColor(bool v) {
    parentColor_ = v;
    // The colour spreads down only from a control whose own colour really changed, so the
    // recursion through CM_PARENTCOLORCHANGED stops at the first one that already matches.
    if (v && parent_ && color_ != parent_->Color()) {
        color_ = parent_->Color();
        Perform(CM_COLORCHANGED);
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (TControl* c : std::vector<TControl*>(w->controls_)) c->Perform(CM_PARENTCOLORCHANGED);
    }
}

// The font is made on first use. The parent's font is copied before OnChange is attached,
// otherwise the copy itself would run FontOnChange and clear parentFont_.
TFont* TControl::Font() {
    if (!font_) {
        font_ = std::make_unique<TFont>();
        if (parentFont_ && parent_) font_->Assign(*parent_->Font());
        font_->OnChange = [this] { FontOnChange(); };
    }
    return font_.get();
}

void TControl::FontOnChange() {
    // A font set on the control itself is no longer the parent's.
    parentFont_ = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool v) {
    parentFont_ = v;
    if (v && parent_) {
        TFont* f = Font();
        // OnChange is set aside during the copy, because FontOnChange would clear the parentFont_
        // flag set just above. The change notice it would have sent is then sent by hand.
        auto keep = std::move(f->OnChange);
        f->OnChange = nullptr;
        f->Assign(*parent_->Font());
        f->OnChange = std::move(keep);
        Perform(CM_FONTCHANGED);
    }
}

std::string TControl::GetText() const { return text_; }

void TControl::SetText(const std::string& s) {
    if (s == text_) return;
    text_ = s;
    Perform(CM_TEXTCHANGED);
}

void TControl::Invalidate() {
    if (parent_ && parent_->HandleAllocated() && visible_) {
        RECT r = BoundsRect();
        InvalidateRect(parent_->hwnd_, &r, TRUE);
    }
}

// UpdateWindow paints the pending area at once instead of waiting for the message queue. It acts
// on the whole parent window, not only on this control's rectangle.
void TControl::Update() {
    if (parent_ && parent_->HandleAllocated()) UpdateWindow(parent_->hwnd_);
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

// The order of controls_ is the stacking order of windowless controls: PaintControls draws from
// first to last and ControlAtPos searches from the end, so the last entry is on top.
void TControl::BringToFront() {
    if (!parent_) return;
    auto& v = parent_->controls_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    v.push_back(this);
    Invalidate();
}

// The first entry is painted first and found last by the mouse, which places the control beneath
// its windowless siblings.
void TControl::SendToBack() {
    if (!parent_) return;
    auto& v = parent_->controls_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    v.insert(v.begin(), this);
    Invalidate();
}

// Runs the message straight through WndProc and returns its result, with no window or queue
// involved, so it also works for windowless controls. Exceptions reach the caller here; only
// Dispatch catches them.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    WndProc(m);
    return m.Result;
}

// One handler is kept per message: a new one replaces the old, and an empty one removes it.
void TControl::SetMessageHandler(UINT msg, TMessageHandler handler) {
    if (handler)
        handlers_[msg] = std::move(handler);
    else
        handlers_.erase(msg);
}

// A handler that returns true ends the processing; false lets the normal handling go on with the
// same message, including any changes the handler made to it.
bool TControl::DispatchMessageHandler(TMessage& message) {
    if (handlers_.empty()) return false;
    auto it = handlers_.find(message.Msg);
    if (it == handlers_.end()) return false;
    TMessageHandler h = it->second;  // the handler may replace itself
    return h(message);
}

void TControl::WndProc(TMessage& message) {
    if (DispatchMessageHandler(message)) return;
    ControlMessage(message);
}

// A windowless control cannot own the system capture. It holds it when its parent's window has the
// capture and the parent's captureControl_ names this control.
bool TControl::MouseCapture() const {
    if (auto* w = dynamic_cast<const TWinControl*>(this)) return w->HandleAllocated() && GetCapture() == w->hwnd_;
    return parent_ && parent_->captureControl_ == this && parent_->HandleAllocated() &&
           GetCapture() == parent_->hwnd_;
}

void TControl::SetMouseCapture(bool capture) {
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        if (capture)
            SetCapture(w->Handle());
        else if (w->HandleAllocated() && GetCapture() == w->hwnd_)
            ReleaseCapture();
        return;
    }
    if (!parent_) return;
    if (capture) {
        parent_->SetCaptureControl(this);
    } else if (parent_->captureControl_ == this) {
        parent_->SetCaptureControl(nullptr);
    }
}

void TControl::ControlMessage(TMessage& m) {
    // Event handlers may delete this control. self turns false when that happens, so it has to be
    // tested after each call that can run outside code and before any member is touched again.
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        // The default handling comes first, so a system control has already reacted to the press
        // when the events run.
        DefaultHandler(m);
        if (!self) return;
        TMouseButton button = (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK)   ? mbLeft
                              : (m.Msg == WM_RBUTTONDOWN || m.Msg == WM_RBUTTONDBLCLK) ? mbRight
                                                                                       : mbMiddle;
        bool dbl = m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK;
        POINT p = MessagePoint(m);
        TShiftState shift = KeysToShiftState(m.WParam);
        if (button == mbLeft && !IsSubclassedSystemControl(this)) {
            if (ControlStyle & csCaptureMouse) SetMouseCapture(true);
            // A double-click press arms clicked_ as well. Windows sends down, up, double-click,
            // up, so the events are Click on the first release, DblClick on the second press, and
            // Click again on the second release.
            if (ControlStyle & csClickEvents) clicked_ = true;
        }
        if (dbl && (ControlStyle & csDoubleClicks)) {
            shift |= ssDouble;
            if (button == mbLeft) {
                // DblClick runs before MouseDown for the same press, and MouseDown then sees
                // ssDouble in its shift state.
                DblClick();
                if (!self) return;
            }
        }
        MouseDown(button, shift, p.x, p.y);
        return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        DefaultHandler(m);
        if (!self) return;
        TMouseButton button = m.Msg == WM_LBUTTONUP ? mbLeft : m.Msg == WM_RBUTTONUP ? mbRight : mbMiddle;
        POINT p = MessagePoint(m);
        if (button == mbLeft && !IsSubclassedSystemControl(this)) {
            bool wasClicked = clicked_;
            // The press is closed before any event runs, so a Click handler that processes further
            // messages does not find it still armed.
            clicked_ = false;
            if (ControlStyle & csCaptureMouse) SetMouseCapture(false);
            if (!self) return;
            if (wasClicked) {
                // The capture delivers the release here even when the pointer has left the
                // control, so the position decides whether it counts. With a client width of 75, x
                // = 74 is a click and x = 75 is not.
                if (p.x >= 0 && p.y >= 0 && p.x < ClientWidth() && p.y < ClientHeight()) {
                    Click();
                    if (!self) return;
                }
            }
        }
        MouseUp(button, KeysToShiftState(m.WParam), p.x, p.y);
        return;
    }
    case WM_MOUSEMOVE: {
        DefaultHandler(m);
        if (!self) return;
        POINT p = MessagePoint(m);
        MouseMove(KeysToShiftState(m.WParam), p.x, p.y);
        return;
    }
    case CM_MOUSEENTER:
        mouseInside_ = true;
        MouseEnter();
        return;
    case CM_MOUSELEAVE:
        mouseInside_ = false;
        MouseLeave();
        return;
    case CM_ENABLEDCHANGED:
        EnabledChanged();
        return;
    case CM_FONTCHANGED:
        FontChanged();
        return;
    case CM_COLORCHANGED:
        ColorChanged();
        return;
    case CM_TEXTCHANGED:
        TextChanged();
        return;
    case CM_VISIBLECHANGED:
        VisibleChanged();
        return;
    case CM_PARENTFONTCHANGED:
        // Calling SetParentFont(true) again copies the parent's current font. A control with a
        // font of its own has parentFont_ off and skips this.
        if (parentFont_ && parent_) SetParentFont(true);
        return;
    case CM_PARENTCOLORCHANGED:
        if (parentColor_ && parent_) SetParentColor(true);
        return;
    default:
        DefaultHandler(m);
    }
}

// A windowless control has no system procedure to fall back on, so unhandled messages end here
// with their result untouched.
void TControl::DefaultHandler(TMessage& message) {}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::EnabledChanged() { Invalidate(); }

void TControl::FontChanged() { Invalidate(); }

void TControl::ColorChanged() { Invalidate(); }

void TControl::TextChanged() { Invalidate(); }

// Invalidates the parent directly because TControl::Invalidate does nothing once visible_ is
// false, which is just when the old picture must be erased.
void TControl::VisibleChanged() {
    if (parent_ && parent_->HandleAllocated()) {
        RECT r = BoundsRect();
        InvalidateRect(parent_->hwnd_, &r, TRUE);
    }
}

TCustomForm* TControl::GetParentForm() const { return vcl::GetParentForm(this); }

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    BeginDestroy();
    // The form is looked up while the parent chain is still intact. Without this, activeControl_
    // would point at a destroyed control.
    if (TCustomForm* form = GetParentForm(); form && form != this && form->activeControl_ == this)
        form->activeControl_ = nullptr;
    // Owned components go while this object is still a whole TWinControl.
    DestroyComponents();
    // Owned children removed themselves from controls_ as they were destroyed. Those still listed
    // have another owner and are detached rather than deleted, so their destructors will not reach
    // back into this object.
    for (TControl* c : controls_) c->parent_ = nullptr;
    controls_.clear();
    captureControl_ = nullptr;
    hoverControl_ = nullptr;
    DestroyHandle();
    // The brush goes after the window, since messages sent while the window is being destroyed may
    // still ask for it.
    if (bgBrush_) DeleteObject(bgBrush_);
}

// Returns null for windows that do not belong to this layer and for those whose object is gone, so
// callers must check.
TWinControl* TWinControl::FromHandle(HWND hwnd) {
    auto& map = Bound();
    auto it = map.find(hwnd);
    return it == map.end() ? nullptr : it->second;
}

TControl* TWinControl::FindControl(HWND hwnd) { return FromHandle(hwnd); }

// Creates the window on first demand. While CreateWnd is running, creating_ stops a second
// creation, and a nested call returns whatever hwnd_ holds at that moment, possibly null.
HWND TWinControl::Handle() {
    if (!hwnd_ && !creating_) CreateHandle();
    return hwnd_;
}

void TWinControl::CreateHandle() {
    if (hwnd_) return;
    // A child needs its parent's window first.
    if (Parent()) Parent()->Handle();
    if (hwnd_) return;  // the parent made ours while making its children
    creating_ = true;
    try {
        CreateWnd();
    } catch (...) {
        creating_ = false;
        throw;
    }
    creating_ = false;
    if (!hwnd_) return;
    // The order matters: the font is set first, then the child windows are made inside the new
    // one, then the layout runs with the real client size. HandleCreated comes last and finds all
    // that in place.
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    CreateChildHandles();
    Realign();
    HandleCreated();
}

// Fills in the defaults for a plain child window. WS_CLIPCHILDREN and WS_CLIPSIBLINGS keep
// controls from painting over each other's windows.
void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = text_;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (Visible()) params.Style |= WS_VISIBLE;
    if (!Enabled()) params.Style |= WS_DISABLED;
    if (TabStop) params.Style |= WS_TABSTOP;
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    // The parent's window exists by now when creation goes through CreateHandle, which asks for
    // the parent's handle first.
    params.WndParent = Parent() ? Parent()->hwnd_ : nullptr;
    // For a child window the menu argument carries the control id. ReflectToChild needs it to find
    // the sender of WM_MEASUREITEM.
    params.Menu = reinterpret_cast<HMENU>(NextControlId());
    params.WinClassName = "TKestruneControl";
}

void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    // For a window that is not a child the same argument is a real menu handle, so a control id
    // must not be passed there. This also clears a menu that CreateParams may have set.
    if (!(p.Style & WS_CHILD)) p.Menu = nullptr;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!p.SystemClassName.empty()) {
        HWND h = CreateWindowExA(p.ExStyle, p.SystemClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                                 p.Height, p.WndParent, p.Menu, instance, nullptr);
        if (!h) throw Exception("Error creating window of class " + p.SystemClassName);
        // A system class has its own window procedure, so the object is bound only after creation
        // and does not see the messages sent during it. The flag must be set first, since
        // DefaultHandler uses it to choose DefSubclassProc.
        subclassed_ = true;
        Bind(h);
        SetWindowSubclass(h, &TWinControl::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
        return;
    }
    if (!RegisteredClasses().count(p.WinClassName)) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = p.ClassStyle;
        wc.lpfnWndProc = &TWinControl::StaticWndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = p.Background;
        wc.lpszClassName = p.WinClassName.c_str();
        // A class that already exists under this name is accepted and used as it is; other
        // failures are reported as an exception.
        if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw Exception("Error registering window class " + p.WinClassName);
        RegisteredClasses().insert(p.WinClassName);
    }
    // The last argument hands this to StaticWndProc, which picks it up in WM_NCCREATE. The object
    // thus handles its messages while CreateWindowExA is still running, and hwnd_ is already set
    // by then.
    HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                             p.Height, p.WndParent, p.Menu, instance, this);
    if (!h) throw Exception("Error creating window of class " + p.WinClassName);
    hwnd_ = h;
}

// Windowless children are skipped. Hidden windowed ones do get a window, created without
// WS_VISIBLE.
void TWinControl::CreateChildHandles() {
    for (TControl* c : std::vector<TControl*>(controls_))
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->Handle();
}

// HandleDestroying runs while the window still exists. DestroyWindow then sends WM_NCDESTROY
// before it returns, and Dispatch clears hwnd_; the copy in h is what shows whether that happened.
void TWinControl::DestroyHandle() {
    if (!hwnd_) return;
    HandleDestroying();
    HWND h = hwnd_;
    DestroyWindow(h);
    // Normally WM_NCDESTROY has unbound us already.
    if (hwnd_ == h) Unbind();
}

// The map entry is what message dispatch relies on. The pointer in GWLP_USERDATA is stored
// alongside and cleared again by Unbind.
void TWinControl::Bind(HWND hwnd) {
    hwnd_ = hwnd;
    Bound()[hwnd] = this;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TWinControl::Unbind() {
    if (!hwnd_) return;
    HWND h = hwnd_;
    if (subclassed_) {
        RemoveWindowSubclass(h, &TWinControl::SubclassProc, kSubclassId);
        subclassed_ = false;
    }
    if (IsWindow(h)) SetWindowLongPtrA(h, GWLP_USERDATA, 0);
    auto& map = Bound();
    auto it = map.find(h);
    // The entry is erased only if it still belongs to this object, because Windows can reuse a
    // handle value for a later window.
    if (it != map.end() && it->second == this) map.erase(it);
    hwnd_ = nullptr;
    // The mouse state belonged to the old window. Left set, it would keep a window created later
    // from sending its first CM_MOUSEENTER.
    trackingMouse_ = false;
    mouseInside_ = false;
}

LRESULT CALLBACK TWinControl::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Binding comes before the lookup, so the object handles WM_NCCREATE itself. A message
    // arriving earlier, such as WM_GETMINMAXINFO for a top-level window, finds no object and goes
    // to the system's default.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (auto* self = static_cast<TWinControl*>(cs->lpCreateParams)) self->Bind(hwnd);
    }
    TWinControl* self = FromHandle(hwnd);
    if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return self->Dispatch(hwnd, msg, wParam, lParam);
}

// The object is looked up in the map rather than taken from the reference data, so a message
// arriving after the object is gone goes on to the control's own procedure.
LRESULT CALLBACK TWinControl::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR) {
    TWinControl* self = FromHandle(hwnd);
    if (!self) return DefSubclassProc(hwnd, msg, wParam, lParam);
    return self->Dispatch(hwnd, msg, wParam, lParam);
}

LRESULT TWinControl::Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    TObjectRef self(this);
    // Saved beforehand because the object may no longer exist when the value is needed at the end.
    bool wasSubclassed = subclassed_;
    // No exception may unwind through the system's frames: it goes to the application's handler here.
    try {
        WndProc(m);
    } catch (...) {
        HandleEventException();
    }
    // WM_NCDESTROY is the last message a window receives, so the binding has to end here. self is
    // tested before hwnd_ because a destroyed object's members must not be read.
    if (msg == WM_NCDESTROY) {
        if (self && hwnd_ == hwnd) {
            Unbind();
        } else {
            // The object went while handling the message; the window's binding goes with it.
            auto& map = Bound();
            auto it = map.find(hwnd);
            if (it != map.end() && !self) map.erase(it);
            if (wasSubclassed && !self) RemoveWindowSubclass(hwnd, &TWinControl::SubclassProc, kSubclassId);
        }
    }
    return m.Result;
}

// The end of the chain: messages not handled elsewhere go to the system, through DefSubclassProc
// for a system control and DefWindowProcA for a window class of our own. Without a window nothing
// happens.
void TWinControl::DefaultHandler(TMessage& m) {
    if (!hwnd_) return;
    if (m.Msg >= CM_BASE) {
        // Our own notices never reach the system's procedures; CN_CTLCOLOR* get the colours.
        if (m.Msg >= CN_CTLCOLORMSGBOX && m.Msg <= CN_CTLCOLORSTATIC) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            SetTextColor(dc, ColorToRGB(Font()->Color()));
            SetBkColor(dc, ColorToRGB(Color()));
            // The system paints the control's background with the returned brush but does not take
            // ownership; it stays cached here.
            m.Result = reinterpret_cast<LRESULT>(BackgroundBrush());
        }
        return;
    }
    if (subclassed_)
        m.Result = DefSubclassProc(hwnd_, m.Msg, m.WParam, m.LParam);
    else
        m.Result = DefWindowProcA(hwnd_, m.Msg, m.WParam, m.LParam);
}

// One brush is kept and replaced only when the colour differs from the one it was made for.
// Callers must not delete it, and the next colour change makes an old handle invalid.
HBRUSH TWinControl::BackgroundBrush() {
    if (!bgBrush_ || bgBrushColor_ != Color()) {
        if (bgBrush_) DeleteObject(bgBrush_);
        bgBrush_ = CreateSolidBrush(ColorToRGB(Color()));
        bgBrushColor_ = Color();
    }
    return bgBrush_;
}

// Windows sends a control's notifications to its parent window. This sends them back to the
// control as CN_BASE plus the message number, so WM_COMMAND reaches it as CN_BASE + WM_COMMAND.
// False means there was nobody to reflect to and the caller should use the default handling.
bool TWinControl::ReflectToChild(TMessage& m) {
    HWND child = nullptr;
    switch (m.Msg) {
    case WM_COMMAND:
        // Commands from menus and accelerators have no control handle, so child stays null and the
        // message is not reflected.
        child = reinterpret_cast<HWND>(m.LParam);
        break;
    case WM_NOTIFY:
        if (m.LParam) child = reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom;
        break;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        if (dis && dis->CtlType != ODT_MENU) child = dis->hwndItem;
        break;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        // WM_MEASUREITEM names its control only by id, so the window is looked up among the
        // children.
        if (mis && mis->CtlType != ODT_MENU && hwnd_) child = GetDlgItem(hwnd_, static_cast<int>(mis->CtlID));
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        child = reinterpret_cast<HWND>(m.LParam);
        break;
    default:
        return false;
    }
    if (!child || child == hwnd_) return false;
    TWinControl* target = FromHandle(child);
    if (!target) return false;
    // The child's answer becomes the parent's result, as the colour messages need to return a
    // brush. The message then counts as handled even if the child ignored it.
    m.Result = target->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
    return true;
}

void TWinControl::WndProc(TMessage& m) {
    if (DispatchMessageHandler(m)) return;
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        if (ReflectToChild(m)) return;
        DefaultHandler(m);
        return;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        // A system control without windowless children can paint itself entirely. With such
        // children it has to take the longer path, so that they are drawn over it in the same
        // device context.
        bool hasGraphic = std::any_of(controls_.begin(), controls_.end(),
                                      [](TControl* c) { return !dynamic_cast<TWinControl*>(c); });
        if (IsSystemControl() && !hasGraphic) {
            DefaultHandler(m);
            return;
        }
        // WM_PAINT with a nonzero WParam brings its own device context, like WM_PRINTCLIENT.
        // BeginPaint is not used then, and the clip is the whole client area.
        if (m.Msg == WM_PRINTCLIENT || m.WParam) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            RECT clip;
            GetClientRect(hwnd_, &clip);
            // Printed as painted: BeginPaint would have erased the background first.
            if (m.Msg == WM_PRINTCLIENT && (m.LParam & PRF_ERASEBKGND)) Perform(WM_ERASEBKGND, m.WParam, 0);
            if (!self) return;
            PaintWindow(dc, clip);
            if (self) PaintControls(dc, clip);
            return;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        // The handle is copied because painting can destroy this object, while EndPaint must still
        // follow BeginPaint on both the normal and the exception path.
        HWND h = hwnd_;
        try {
            PaintWindow(dc, ps.rcPaint);
            if (self) PaintControls(dc, ps.rcPaint);
        } catch (...) {
            EndPaint(h, &ps);
            throw;
        }
        EndPaint(h, &ps);
        return;
    }
    case WM_ERASEBKGND:
        if (IsSystemControl()) {
            DefaultHandler(m);
            return;
        }
        {
            RECT r;
            GetClientRect(hwnd_, &r);
            FillRect(reinterpret_cast<HDC>(m.WParam), &r, BackgroundBrush());
            // A nonzero result tells the system that the background is done.
            m.Result = 1;
        }
        return;
    case WM_SIZE:
    case WM_MOVE: {
        DefaultHandler(m);
        if (!self || !hwnd_) return;
        RECT r;
        GetWindowRect(hwnd_, &r);
        POINT tl{r.left, r.top};
        // A child's bounds are relative to its parent's client area, so its screen position is
        // converted. For a top-level window GetParent could return the owner, hence the test for
        // WS_CHILD.
        HWND parentWnd = (GetWindowLongPtrA(hwnd_, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd_) : nullptr;
        if (parentWnd) ::ScreenToClient(parentWnd, &tl);
        if (IsIconic(hwnd_)) return;  // a minimised window keeps its normal bounds
        // The window is already in place, so only the fields are updated; SetBounds would move the
        // window again from inside its own notification.
        SetBoundsNoMove(tl.x, tl.y, r.right - r.left, r.bottom - r.top);
        if (m.Msg == WM_SIZE) {
            // Children are laid out before Resize, so an OnResize handler sees them at their new
            // places.
            Realign();
            if (self) Resize();
        }
        return;
    }
    case WM_SETFOCUS: {
        DefaultHandler(m);
        if (!self) return;
        TCustomForm* form = GetParentForm();
        // Recorded before DoEnter, so an OnEnter handler that looks at the form already finds this
        // control active.
        if (form && form != this) form->activeControl_ = this;
        DoEnter();
        if (!self) return;
        if (form) form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(this));
        return;
    }
    case CM_FOCUSCHANGED:
        // Every control of the form hears which control has the focus now.
        for (TControl* c : std::vector<TControl*>(controls_)) {
            TObjectRef child(c);
            if (child) c->Perform(m.Msg, m.WParam, m.LParam);
            if (!self) return;
        }
        return;
    case WM_KILLFOCUS:
        DefaultHandler(m);
        if (!self) return;
        DoExit();
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // The handlers work on a copy. Setting it to 0 swallows the key, but any other change does
        // not reach the default handling, which still uses the original WParam.
        WORD key = static_cast<WORD>(m.WParam);
        if (DoKeyDown(key, KeyboardShiftState())) return;
        if (self) DefaultHandler(m);
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD key = static_cast<WORD>(m.WParam);
        if (DoKeyUp(key, KeyboardShiftState())) return;
        if (self) DefaultHandler(m);
        return;
    }
    case WM_CHAR: {
        char ch = static_cast<char>(m.WParam);
        if (DoKeyPress(ch)) return;
        if (!self) return;
        // The character may have been replaced by the handlers, so it is written back. The cast
        // through unsigned char prevents sign extension: 0xE9 would otherwise become a huge value.
        m.WParam = static_cast<unsigned char>(ch);
        // A character the control does not take may be a dialog character (an accelerator).
        LRESULT code = hwnd_ ? SendMessageA(hwnd_, WM_GETDLGCODE, m.WParam, 0) : 0;
        if (!self) return;
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_HASSETSEL))) {
            if (TCustomForm* form = GetParentForm()) {
                if (form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) return;
                if (!self) return;
            }
        }
        DefaultHandler(m);
        return;
    }
    case WM_SYSCHAR:
        // The form gets the Alt character first, because the default handling would use it to look
        // for a menu.
        if (TCustomForm* form = GetParentForm()) {
            if (form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) return;
            if (!self) return;
        }
        DefaultHandler(m);
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
        WORD key = static_cast<WORD>(m.WParam);
        TShiftState shift = KeyboardShiftState();
        // The key counts as taken until shown otherwise, so the early returns below, including
        // those after the control was destroyed, report it as used. Only the end of the case sets
        // 0.
        m.Result = 1;
        // Menu shortcuts: the pop-up menus up the parent chain, the form's menu, then the application.
        for (TControl* c = this; c; c = c->Parent()) {
            if (c->PopupMenu && c->PopupMenu->IsShortCut(key, shift)) return;
            if (!self) return;
        }
        if (TCustomForm* form = GetParentForm()) {
            if (form->IsShortCut(key, shift)) return;
            if (!self) return;
        }
        if (Application && SendMessageA(Application->Handle(), CM_APPKEYDOWN, m.WParam, m.LParam) != 0) return;
        if (!self) return;
        // Dialog keys the control does not want go to the form (Tab, Enter, Esc, arrows).
        UINT want = 0;
        switch (key) {
        case VK_TAB: want = DLGC_WANTTAB; break;
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: want = DLGC_WANTARROWS; break;
        case VK_RETURN: case VK_ESCAPE: case VK_EXECUTE: case VK_CANCEL: want = DLGC_WANTALLKEYS; break;
        default: break;
        }
        if (want && m.Msg == CN_KEYDOWN) {
            // WM_GETDLGCODE passes the key message along, so the control can answer for this
            // particular key.
            MSG msg = {hwnd_, WM_KEYDOWN, m.WParam, m.LParam, 0, {0, 0}};
            LRESULT code = hwnd_ ? SendMessageA(hwnd_, WM_GETDLGCODE, m.WParam, reinterpret_cast<LPARAM>(&msg)) : 0;
            if (!self) return;
            // A control that answers DLGC_WANTARROWS | DLGC_WANTCHARS keeps the arrow keys, but
            // Tab needs DLGC_WANTTAB and so goes to the form. One that answers DLGC_WANTALLKEYS
            // keeps them all.
            if (!(code & (want | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
                if (TCustomForm* form = GetParentForm()) {
                    if (form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) return;
                    if (!self) return;
                }
            }
        }
        m.Result = 0;
        return;
    }
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR: {
        // Offered to every child until one takes it.
        for (TControl* c : std::vector<TControl*>(controls_)) {
            TObjectRef child(c);
            if (!child) continue;
            // A windowed child runs this same case for its own children, so the search goes depth
            // first through the tree in the order of controls_.
            if (c->Perform(m.Msg, m.WParam, m.LParam) != 0) {
                m.Result = 1;
                return;
            }
            if (!self) return;
        }
        m.Result = 0;
        return;
    }
    case WM_SETCURSOR:
        // WParam names the window under the pointer. When a child window passes the message up it
        // is not this window, and the default handling applies.
        if (LOWORD(m.LParam) == HTCLIENT && reinterpret_cast<HWND>(m.WParam) == hwnd_) {
            TCursor cur = Screen ? Screen->Cursor() : crDefault;
            if (cur == crDefault) {
                POINT p;
                GetCursorPos(&p);
                ::ScreenToClient(hwnd_, &p);
                // Disabled controls are included, so they still show their own cursor. While one
                // holds the capture, its cursor applies wherever the pointer is.
                TControl* c = captureControl_ ? captureControl_ : ControlAtPos(p, true);
                cur = c ? c->Cursor : Cursor;
            }
            if (cur != crDefault) {
                ::SetCursor(CursorHandle(cur));
                m.Result = TRUE;
                return;
            }
        }
        DefaultHandler(m);
        return;
    case WM_MOUSEWHEEL:
        if (OnMouseWheel) {
            bool handled = false;
            // Unlike the other mouse events, the wheel reports screen coordinates, and they are
            // passed on unconverted.
            POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            OnMouseWheel(this, KeysToShiftState(GET_KEYSTATE_WPARAM(m.WParam)), GET_WHEEL_DELTA_WPARAM(m.WParam), p,
                         handled);
            if (handled || !self) return;
        }
        DefaultHandler(m);
        return;
    case WM_CONTEXTMENU:
        if (PopupMenu && reinterpret_cast<HWND>(m.WParam) == hwnd_) {
            POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            // Position (-1, -1) means the menu was requested from the keyboard, so it opens at the
            // top left corner of the client area.
            if (p.x == -1 && p.y == -1) p = ClientToScreen(POINT{0, 0});
            PopupMenu->PopupComponent = this;
            PopupMenu->Popup(p.x, p.y);
            return;
        }
        DefaultHandler(m);
        return;
    case WM_CANCELMODE:
        // The system is cancelling the current mode, so the unfinished press is forgotten and a
        // later release does not count as a click.
        captureControl_ = nullptr;
        clicked_ = false;
        DefaultHandler(m);
        return;
    case WM_CAPTURECHANGED:
        // LParam is the window gaining the capture. If it is this one, the capture is only being
        // renewed, and the control SetCaptureControl has just stored must remain.
        if (reinterpret_cast<HWND>(m.LParam) != hwnd_) captureControl_ = nullptr;
        DefaultHandler(m);
        return;
    default:
        break;
    }
    if (IsMouseMessage(m.Msg) && HandleMouseMessage(m)) return;
    ControlMessage(m);
}

// Returns true when the message is finished, either passed to a windowless child or because the
// object is gone. On false the window handles it as its own through ControlMessage.
bool TWinControl::HandleMouseMessage(TMessage& m) {
    TObjectRef self(this);
    if (m.Msg == WM_MOUSELEAVE) {
        trackingMouse_ = false;
        UpdateHover(nullptr);
        if (!self) return true;
        // During a capture the pointer position in WM_MOUSEMOVE decides about leaving, so this
        // message does not.
        if (mouseInside_ && !MouseCapture()) Perform(CM_MOUSELEAVE);
        DefaultHandler(m);
        return true;
    }
    POINT p = MessagePoint(m);
    bool inside = p.x >= 0 && p.y >= 0 && p.x < ClientWidth() && p.y < ClientHeight();
    if (m.Msg == WM_MOUSEMOVE) {
        // Enter and leave notices: leave when the pointer moves out while captured, or via WM_MOUSELEAVE.
        if (inside && !mouseInside_) {
            TrackMouse();
            Perform(CM_MOUSEENTER);
            if (!self) return true;
        } else if (!inside && mouseInside_) {
            UpdateHover(nullptr);
            if (!self) return true;
            Perform(CM_MOUSELEAVE);
            if (!self) return true;
        } else if (inside && !trackingMouse_) {
            TrackMouse();
        }
    }
    // Windowless children get the messages over them, or all of them while one holds the capture.
    TControl* target = captureControl_;
    if (!target && inside) target = ControlAtPos(p);
    if (m.Msg == WM_MOUSEMOVE) {
        UpdateHover(target);
        if (!self) return true;
    }
    if (!target) return false;
    TMessage cm = m;
    // The child gets the point relative to its own corner: (50, 60) with the child at (40, 55)
    // becomes (10, 5). The change is made in a copy, so the original message keeps its
    // coordinates.
    cm.LParam = PointParam(POINT{p.x - target->Left(), p.y - target->Top()});
    target->WndProc(cm);
    m.Result = cm.Result;
    return true;
}

void TWinControl::TrackMouse() {
    if (!hwnd_) return;
    TRACKMOUSEEVENT tme = {};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = hwnd_;
    trackingMouse_ = TrackMouseEvent(&tme) != FALSE;
}

void TWinControl::UpdateHover(TControl* now) {
    if (now == hoverControl_) return;
    TControl* old = hoverControl_;
    // The field changes before the notices go out, so a nested call caused by a handler compares
    // against the new value.
    hoverControl_ = now;
    TObjectRef self(this);
    if (old) {
        old->Perform(CM_MOUSELEAVE);
        if (!self) return;
    }
    // The leave handler may have removed the new control or moved the hover on, so enter is sent
    // only if it is still the current one.
    if (now && hoverControl_ == now) now->Perform(CM_MOUSEENTER);
}

void TWinControl::SetCaptureControl(TControl* control) {
    // Stored before SetCapture, whose WM_CAPTURECHANGED could otherwise be handled with the old
    // value still in place.
    captureControl_ = control;
    if (control) {
        SetCapture(Handle());
    } else if (hwnd_ && GetCapture() == hwnd_) {
        ReleaseCapture();
    }
}

// Searches from the topmost entry down. Windowed children are skipped because Windows delivers
// their mouse messages to them directly. PtInRect leaves out the right and bottom edges, so
// touching neighbours do not both match.
TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c)) continue;
        if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
        RECT r = c->BoundsRect();
        if (PtInRect(&r, p)) return c;
    }
    return nullptr;
}

void TWinControl::PaintWindow(HDC dc, const RECT& clip) {
    // A system control paints itself into the DC it is given.
    if (IsSystemControl()) DefSubclassProc(hwnd_, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
}

void TWinControl::PaintControls(HDC dc, const RECT& clip) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Visible()) continue;
        RECT r = g->BoundsRect(), x;
        if (!IntersectRect(&x, &r, &clip)) continue;
        int saved = SaveDC(dc);
        POINT org;
        GetViewportOrgEx(dc, &org);
        // The offset is added to the present origin because the context may already be shifted:
        // origin (5, 5) with the control at (20, 30) gives (25, 35). The control then draws from
        // (0, 0), and the clip set next is in those coordinates. RestoreDC undoes both.
        SetViewportOrgEx(dc, org.x + r.left, org.y + r.top, nullptr);
        IntersectClipRect(dc, 0, 0, g->Width(), g->Height());
        g->PaintTo(dc);
        RestoreDC(dc, saved);
    }
}

// Expects a control that has already left its old parent, as TControl::SetParent ensures. The new
// control goes to the end of controls_, on top of the other windowless ones.
void TWinControl::InsertControl(TControl* control) {
    if (!control || control->parent_ == this) return;
    controls_.push_back(control);
    control->parent_ = this;
    if (control->parentFont_) control->Perform(CM_PARENTFONTCHANGED);
    if (control->parentColor_) control->Perform(CM_PARENTCOLORCHANGED);
    control->UpdateAnchorRules();
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // If this window does not exist yet, the child's window is made later by
        // CreateChildHandles.
        if (hwnd_) {
            if (w->hwnd_) {
                ::SetParent(w->hwnd_, hwnd_);
            } else {
                w->Handle();
            }
        }
    } else {
        control->Invalidate();
    }
    if (control->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end()) return;
    // Capture and hover are cleared first so that no later mouse message is sent to a control that
    // has left.
    if (captureControl_ == control) SetCaptureControl(nullptr);
    if (hoverControl_ == control) hoverControl_ = nullptr;
    // This has to happen before parent_ is cleared, since the control can only invalidate its area
    // through the parent.
    if (!dynamic_cast<TWinControl*>(control)) control->Invalidate();
    controls_.erase(it);
    control->parent_ = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(control); w && w->hwnd_ && !w->Destroying()) {
        // A windowed child leaves its parent's window: it is made again when it gets a new parent.
        w->DestroyHandle();
    }
    // Closes the gap an aligned control leaves, unless this parent is itself being destroyed.
    if (control->Align() != alNone && !Destroying()) Realign();
}

void TWinControl::SetParent(TWinControl* parent) { TControl::SetParent(parent); }

void TWinControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (left == Left() && top == Top() && width == Width() && height == Height()) return;
    bool sized = width != Width() || height != Height();
    SetBoundsNoMove(left, top, width, height);
    BoundsChanged();
    UpdateAnchorRules();
    if (Parent() && Align() != alNone) Parent()->Realign();
    // With a window, SetWindowPos has already sent WM_SIZE, whose handling does the layout and
    // Resize. Only without one must they be done here, otherwise they would run twice.
    if (!hwnd_ && sized) {
        Realign();
        Resize();
    }
}

// A minimised window is left alone; the new bounds are then held only in the fields.
void TWinControl::BoundsChanged() {
    if (hwnd_ && !IsIconic(hwnd_))
        SetWindowPos(hwnd_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Before the window exists the full width stands in, with no allowance for a frame, so layouts
// made then are repeated once CreateHandle has the real size.
int TWinControl::ClientWidth() const {
    if (hwnd_) {
        RECT r;
        GetClientRect(hwnd_, &r);
        return r.right - r.left;
    }
    return Width();
}

int TWinControl::ClientHeight() const {
    if (hwnd_) {
        RECT r;
        GetClientRect(hwnd_, &r);
        return r.bottom - r.top;
    }
    return Height();
}

RECT TWinControl::ClientRect() const { return RECT{0, 0, ClientWidth(), ClientHeight()}; }

void TWinControl::SetClientSize(int width, int height) {
    if (!hwnd_) {
        SetBounds(Left(), Top(), width, height);
        return;
    }
    RECT r{0, 0, width, height};
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE));
    // For a child window GetMenu has no meaning because that slot holds the control id, so only
    // other windows are asked.
    bool menu = !(style & WS_CHILD) && GetMenu(hwnd_) != nullptr;
    AdjustWindowRectEx(&r, style, menu, ex);
    // AdjustWindowRectEx moves the left and top below zero, so the size is the difference of the
    // edges. If 300 x 200 grows to (-8, -31, 308, 208), the window becomes 316 x 239.
    SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

std::string TWinControl::GetText() const {
    if (!hwnd_) return text_;
    int n = GetWindowTextLengthA(hwnd_);
    // One extra place holds the terminating zero. The reported length may exceed the real one, so
    // the string is cut to what was actually copied.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowTextA(hwnd_, &s[0], n + 1);
    s.resize(static_cast<size_t>(std::max(got, 0)));
    return s;
}

void TWinControl::SetText(const std::string& s) {
    if (hwnd_) {
        // Compared with the window's live text, not text_, because the user may have edited it
        // since it was last set.
        if (GetText() == s) return;
        text_ = s;
        SetWindowTextA(hwnd_, s.c_str());
        Perform(CM_TEXTCHANGED);
        return;
    }
    TControl::SetText(s);
}

void TWinControl::Invalidate() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void TWinControl::Update() {
    if (hwnd_) UpdateWindow(hwnd_);
}

void TWinControl::BringToFront() {
    // Two orders are kept in step: controls_ for the list and the window order for the screen.
    TControl::BringToFront();
    if (hwnd_) SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::SendToBack() {
    TControl::SendToBack();
    if (hwnd_) SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::EnabledChanged() {
    if (hwnd_) EnableWindow(hwnd_, Enabled());
    Invalidate();
}

void TWinControl::FontChanged() {
    if (hwnd_) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
    // Children that follow the parent's font copy it again and pass the notice on to their own
    // children.
    for (TControl* c : std::vector<TControl*>(controls_)) c->Perform(CM_PARENTFONTCHANGED);
    Invalidate();
}

void TWinControl::VisibleChanged() {
    // The window may be missing when the control becomes visible, and is made then. SW_SHOWNA
    // shows it without activating it.
    if (Visible() && !hwnd_ && Parent() && Parent()->HandleAllocated()) Handle();
    if (hwnd_) ShowWindow(hwnd_, Visible() ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::TextChanged() { Invalidate(); }

bool TWinControl::Focused() const { return hwnd_ && GetFocus() == hwnd_; }

bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    if (TCustomForm* form = GetParentForm(); form && form != this) form->activeControl_ = this;
    ::SetFocus(Handle());
}

void TWinControl::Realign() {
    // The counter is above zero while layout is switched off or AlignControls is running, so
    // moving a child inside a layout pass does not start another.
    if (alignDisabled_ > 0) return;
    RECT r = ClientRect();
    AlignControls(r);
}

void TWinControl::EnableAlign() {
    // Calls may be nested: only the one that brings the count to zero lays out. A call at zero
    // does nothing.
    if (alignDisabled_ > 0 && --alignDisabled_ == 0) Realign();
}

// Each side takes its strip from rect and leaves the rest to the next. In 300 x 200, a top control
// 30 high gets 300 x 30, a left one 80 wide then gets 80 x 170 at (0, 30), and a client one gets
// 220 x 170 at (80, 30).
void TWinControl::AlignControls(RECT& rect) {
    if (controls_.empty()) return;
    ++alignDisabled_;
    // Each side in order; within one side, the order on screen (top for alTop, ...) decides.
    const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign a : order) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->Align() == a && c->Visible()) list.push_back(c);
        // The control nearest its edge goes first, so for alBottom the largest bottom edge leads.
        // Ties keep their order in controls_.
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
            case alTop: return x->Top() < y->Top();
            case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
            case alLeft: return x->Left() < y->Left();
            case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
            default: return false;
            }
        });
        for (TControl* c : list) {
            int w = rect.right - rect.left, h = rect.bottom - rect.top;
            switch (a) {
            case alTop:
                c->SetBounds(rect.left, rect.top, w, c->Height());
                // The height is read again after SetBounds, since the control may have settled on
                // a different one.
                rect.top += c->Height();
                break;
            case alBottom:
                c->SetBounds(rect.left, rect.bottom - c->Height(), w, c->Height());
                rect.bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(rect.left, rect.top, c->Width(), h);
                rect.left += c->Width();
                break;
            case alRight:
                c->SetBounds(rect.right - c->Width(), rect.top, c->Width(), h);
                rect.right -= c->Width();
                break;
            case alClient:
                // rect is not reduced here, so several alClient controls all get the same area.
                c->SetBounds(rect.left, rect.top, w, h);
                break;
            default:
                break;
            }
        }
    }
    // Anchored controls keep their distances to the right and bottom edges.
    int cw = ClientWidth(), ch = ClientHeight();
    for (TControl* c : std::vector<TControl*>(controls_)) {
        if (c->Align() != alNone || !c->anchorsKnown_) continue;
        TAnchors an = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        // With anchorRight_ 20 and the client grown from 300 to 400, a control at left 200 and 80
        // wide stretches to 400 - 20 - 200 = 180 if it also has akLeft; otherwise it keeps its
        // width and moves to 400 - 20 - 80 = 300.
        if (an & akRight) {
            if (an & akLeft)
                w = cw - c->anchorRight_ - l;
            else
                l = cw - c->anchorRight_ - w;
        }
        if (an & akBottom) {
            if (an & akTop)
                h = ch - c->anchorBottom_ - t;
            else
                t = ch - c->anchorBottom_ - h;
        }
        if (l != c->Left() || t != c->Top() || w != c->Width() || h != c->Height()) {
            // SetBounds measures the distances anew, which would lose them when a size is cut to
            // 0. At client width 210 the width above comes to -10 and is set to 0, so the new
            // distance would be 10 instead of 20. Putting the old values back lets the control
            // recover when the parent grows.
            int keepR = c->anchorRight_, keepB = c->anchorBottom_;
            c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
            c->anchorRight_ = keepR;
            c->anchorBottom_ = keepB;
        }
    }
    --alignDisabled_;
}

// Returns true when the key is used up, either set to 0 by a handler or because the control was
// destroyed. With KeyPreview the form sees the key first, and key is shared by reference, so the
// control gets any change it made. The form != this test keeps a form from calling itself without
// end.
bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
    TObjectRef self(this);
    TCustomForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview) {
        if (form->DoKeyDown(key, shift)) return true;
        if (!self) return true;
    }
    KeyDown(key, shift);
    return !self || key == 0;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
    TObjectRef self(this);
    TCustomForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview) {
        if (form->DoKeyUp(key, shift)) return true;
        if (!self) return true;
    }
    KeyUp(key, shift);
    return !self || key == 0;
}

// Same order as DoKeyDown. Here a replaced character also takes effect beyond the handlers, since
// WM_CHAR writes it back to the message.
bool TWinControl::DoKeyPress(char& key) {
    TObjectRef self(this);
    TCustomForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview) {
        if (form->DoKeyPress(key)) return true;
        if (!self) return true;
    }
    KeyPress(key);
    return !self || key == 0;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

TGraphicControl::~TGraphicControl() = default;

// Expects a context whose origin is already at the control's corner, as PaintControls arranges.
// The canvas is kept between paints, but the context is borrowed, so Reset detaches it even if
// Paint throws.
void TGraphicControl::PaintTo(HDC dc) {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(dc);
    canvas_->SetFont(*Font());
    struct Reset {
        TCanvas* c;
        ~Reset() { c->SetHandle(nullptr); }
    } reset{canvas_.get()};
    Paint();
}

// ---------------------------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc, const RECT& clip) {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(dc);
    canvas_->SetFont(*Font());
    // The brush starts with the control's colour on each paint, so Paint can fill its background
    // without setting it, whatever the previous paint left selected.
    canvas_->Brush().SetColor(Color());
    struct Reset {
        TCanvas* c;
        ~Reset() { c->SetHandle(nullptr); }
    } reset{canvas_.get()};
    Paint();
}

// Erasing is reported as done without filling anything, which avoids flicker but leaves the
// background to Paint: areas it does not cover keep their old pixels. The handler table is asked
// here because the base WndProc, which normally does so, is bypassed.
void TCustomControl::WndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND) {
        if (DispatchMessageHandler(message)) return;
        message.Result = 1;
        return;
    }
    TWinControl::WndProc(message);
}

}  // namespace vcl
