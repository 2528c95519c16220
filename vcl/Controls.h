// Controls: the window base of the layer (binding, dispatch, reflection), windowless and custom-drawn controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace vcl {

class TPopupMenu;
class TWinControl;
class TCustomForm;
class TControl;
bool IsSubclassedSystemControl(const TControl* c);

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// Notices the layer sends to its own controls (never seen by other programs).
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 1;
constexpr UINT CM_FONTCHANGED = CM_BASE + 2;
constexpr UINT CM_COLORCHANGED = CM_BASE + 3;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 4;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 5;
constexpr UINT CM_MOUSEENTER = CM_BASE + 6;  // LParam: the TControl* entered (may be a windowless child)
constexpr UINT CM_MOUSELEAVE = CM_BASE + 7;
constexpr UINT CM_DIALOGKEY = CM_BASE + 8;   // WParam: virtual key; Result 1 = handled
constexpr UINT CM_RELEASE = CM_BASE + 9;     // posted by TCustomForm::Release
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 10;  // to every control of a form; LParam: the TWinControl* now focused
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 11;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 12;  // WParam: character; LParam: key data (bit 29 = Alt); Result 1 = handled
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 13;
// Sent to the application window with a key no focused control used (WParam: key, LParam: key data);
// Result 1 = the main form's menu took it as a shortcut.
constexpr UINT CM_APPKEYDOWN = CM_BASE + 0x16;

// Notifications reflected from the parent to the child that sent them: CN_BASE + the original number.
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;    // from the message loop before dispatch; Result 1 = consumed
constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
constexpr UINT CN_CTLCOLORMSGBOX = CN_BASE + WM_CTLCOLORMSGBOX;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
constexpr UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
constexpr UINT CN_CTLCOLORDLG = CN_BASE + WM_CTLCOLORDLG;
constexpr UINT CN_CTLCOLORSCROLLBAR = CN_BASE + WM_CTLCOLORSCROLLBAR;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TAnchors = uint32_t;
constexpr TAnchors akLeft = 1u << 0;
constexpr TAnchors akTop = 1u << 1;
constexpr TAnchors akRight = 1u << 2;
constexpr TAnchors akBottom = 1u << 3;

enum TCursor : int {
    crDefault = 0,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crNo = -18,
    crHandPoint = -21,
    crAppStart = -19,
    crSizeAll = -22,
};
HCURSOR CursorHandle(TCursor cursor);

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheelDelta, POINT mousePos, bool& handled)>;

// What the layer does for a control by default with mouse messages.
using TControlStyle = uint32_t;
constexpr TControlStyle csCaptureMouse = 1u << 0;  // left press captures the mouse until release
constexpr TControlStyle csClickEvents = 1u << 1;   // left press and release inside make Click
constexpr TControlStyle csDoubleClicks = 1u << 2;  // double clicks make DblClick

TShiftState KeysToShiftState(WPARAM keys);  // MK_xxx flags of mouse messages
TShiftState KeyboardShiftState();           // current Shift/Ctrl/Alt keys

// Anything placed on a form. Windowless (TGraphicControl) or windowed (TWinControl).
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner = nullptr);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    virtual RECT ClientRect() const { return RECT{0, 0, ClientWidth(), ClientHeight()}; }
    virtual void SetClientSize(int width, int height);
    POINT ClientToScreen(POINT p) const;
    POINT ScreenToClient(POINT p) const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible here and in every parent up to a shown window.
    bool Showing() const;

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);

    TFont* Font();
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);

    std::string Caption() const { return GetText(); }
    void SetCaption(const std::string& s) { SetText(s); }
    virtual std::string GetText() const;
    virtual void SetText(const std::string& s);

    std::string Hint;
    bool ShowHint = false;
    TControlStyle ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;
    TCursor Cursor = crDefault;
    TPopupMenu* PopupMenu = nullptr;

    // Paints again: Invalidate marks, Update paints what is marked now, Repaint both.
    virtual void Invalidate();
    virtual void Update();
    void Repaint();
    virtual void BringToFront();
    virtual void SendToBack();

    // Sends a message to the control's own WndProc (windowless controls too).
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual void WndProc(TMessage& message);

    // Runs the click as a user click would (OnClick, then what the control does on a click).
    virtual void Click();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

    // The form this control sits on, or nullptr.
    TCustomForm* GetParentForm() const;
    bool MouseInside() const { return mouseInside_; }
    // Captures (or releases) the mouse for this control; windowless controls through their parent.
    void SetMouseCapture(bool capture);
    bool MouseCapture() const;

    // Handlers for custom message numbers, checked before the virtual handling of WndProc.
    // A handler leaves TMessage::Result set; it returns false to let default handling run too.
    using TMessageHandler = std::function<bool(TMessage& message)>;
    void SetMessageHandler(UINT msg, TMessageHandler handler);

protected:
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void DblClick();
    virtual void Resize();
    virtual void EnabledChanged();
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void TextChanged();
    virtual void VisibleChanged();
    // Moves the window (windowed controls) after Left/Top/Width/Height changed.
    virtual void BoundsChanged();
    // Handles the message when no override did (for TControl: the notices and mouse messages).
    virtual void DefaultHandler(TMessage& message);
    bool DispatchMessageHandler(TMessage& message);
    // The message handling of TControl without the handler map (for derived WndProcs).
    void ControlMessage(TMessage& message);

    void SetBoundsNoMove(int left, int top, int width, int height);
    // Sets the starting visibility in a constructor, without notices.
    void InitVisible(bool visible) { visible_ = visible; }

    std::string text_;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    bool parentFont_ = true;
    bool mouseInside_ = false;
    bool clicked_ = false;
    // Anchor distances, taken when the control is placed.
    int anchorRight_ = 0;
    int anchorBottom_ = 0;
    bool anchorsKnown_ = false;
    void UpdateAnchorRules();

    friend class TWinControl;

private:
    void FontOnChange();
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TAlign align_ = alNone;
    TAnchors anchors_ = akLeft | akTop;
    std::unique_ptr<TFont> font_;
    std::map<UINT, TMessageHandler> handlers_;
};

struct TCreateParams {
    std::string Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    HMENU Menu = nullptr;  // child id for children
    std::string WinClassName;  // our own class, registered on first use
    // A resize repaints the whole control, as a VCL control does: what it draws depends on its size.
    UINT ClassStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    HBRUSH Background = nullptr;
    // Set to subclass a system class ("BUTTON", "EDIT", ...) instead of registering WinClassName.
    std::string SystemClassName;
};

// A control with its own HWND. The HWND is made on first need (Handle(), a parent's handle being made,
// or showing) so that the most derived CreateParams is used.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner = nullptr);
    ~TWinControl() override;

    HWND Handle();
    bool HandleAllocated() const { return hwnd_ != nullptr; }
    void HandleNeeded() { Handle(); }
    // Destroys the window (the object stays; the window is made again on need).
    void DestroyHandle();

    // The object bound to a window of this layer, or nullptr for a foreign window.
    static TWinControl* FromHandle(HWND hwnd);
    // The control (windowless too) whose window is hwnd or nullptr.
    static TControl* FindControl(HWND hwnd);

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // Windowless child at a client point, or nullptr.
    TControl* ControlAtPos(POINT p, bool allowDisabled = false) const;

    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    RECT ClientRect() const override;
    void SetClientSize(int width, int height) override;
    std::string GetText() const override;
    void SetText(const std::string& s) override;

    void Invalidate() override;
    void Update() override;
    void BringToFront() override;
    void SendToBack() override;

    bool Focused() const;
    bool CanFocus() const;
    virtual void SetFocus();
    bool TabStop = false;
    int TabOrder = 0;

    // Re-lays out aligned and anchored children (called on resize).
    void Realign();
    void DisableAlign() { ++alignDisabled_; }
    void EnableAlign();

    void WndProc(TMessage& message) override;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TMouseWheelEvent OnMouseWheel;

    // Mouse capture: Windows capture for windowed controls; windowless controls ask their parent.
    TControl* CaptureControl() const { return captureControl_; }
    void SetCaptureControl(TControl* control);

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    virtual void CreateHandle();
    // Called after the HWND exists (the font is set, children are made).
    virtual void HandleCreated() {}
    // Called just before the HWND goes.
    virtual void HandleDestroying() {}
    // Default processing: the subclassed procedure or DefWindowProc.
    void DefaultHandler(TMessage& message) override;
    void BoundsChanged() override;
    void EnabledChanged() override;
    void FontChanged() override;
    void VisibleChanged() override;
    void TextChanged() override;
    virtual bool DoKeyDown(WORD& key, TShiftState shift);
    virtual bool DoKeyUp(WORD& key, TShiftState shift);
    virtual bool DoKeyPress(char& key);
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual void DoEnter();
    virtual void DoExit();
    // Paints the windowless children; called from WM_PAINT after the control painted itself.
    void PaintControls(HDC dc, const RECT& clip);
    virtual void PaintWindow(HDC dc, const RECT& clip);
    void AlignControls(RECT& rect);
    HBRUSH BackgroundBrush();
    // Whether the window is a subclassed system control.
    bool IsSystemControl() const { return subclassed_; }

    // Message-specific handling; each returns true when it consumed the message.
    virtual bool HandleMouseMessage(TMessage& message);

private:
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR refData);
    LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Bind(HWND hwnd);
    void Unbind();
    bool ReflectToChild(TMessage& message);
    void TrackMouse();
    void UpdateHover(TControl* now);
    void CreateChildHandles();

    HWND hwnd_ = nullptr;
    bool subclassed_ = false;
    bool creating_ = false;
    bool trackingMouse_ = false;
    int alignDisabled_ = 0;
    HBRUSH bgBrush_ = nullptr;
    TColor bgBrushColor_ = 0;
    std::vector<TControl*> controls_;
    TControl* captureControl_ = nullptr;
    TControl* hoverControl_ = nullptr;
    friend class TControl;
    friend bool IsSubclassedSystemControl(const TControl* c);
};

// A windowless control painted by its parent.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner = nullptr);
    ~TGraphicControl() override;
    // Valid only during Paint.
    TCanvas* Canvas() { return canvas_.get(); }
    // Called by the parent while it paints; dc is the parent's, moved so (0,0) is the control's corner.
    void PaintTo(HDC dc);

protected:
    virtual void Paint() {}

private:
    std::unique_ptr<TCanvas> canvas_;
};

// A windowed control that draws itself: WM_ERASEBKGND is swallowed, WM_PAINT calls Paint with Canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner = nullptr);
    ~TCustomControl() override;
    // Valid only during Paint.
    TCanvas* Canvas() { return canvas_.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC dc, const RECT& clip) override;
    void WndProc(TMessage& message) override;

private:
    std::unique_ptr<TCanvas> canvas_;
};

// Sends text of an exception escaping an event handler to Application.HandleException.
// Wraps every call from the window procedure into our code so no exception crosses a Win32 frame.
void HandleEventException();

}  // namespace vcl
