// Forms, the application object with its hidden window and message loop, modal forms, the screen.
#include "vcl/Forms.h"

#include <algorithm>

#include "vcl/Dialogs.h"
#include "vcl/Menus.h"

namespace vcl {

namespace {

TApplication& AppInstance() {
    static TApplication app;
    return app;
}

TScreen& ScreenInstance() {
    static TScreen screen;
    return screen;
}

const char kAppClassName[] = "TApplication";

}  // namespace

// Both pointers are null until this initialisation has run, which is one reason why much of the
// code tests Application before using it. The application object is built before the screen and so
// is destroyed after it.
TApplication* Application = &AppInstance();
TScreen* Screen = &ScreenInstance();

// Climbs to the topmost parent and returns it if it is a form. A form without a parent returns
// itself; a null control, or a control whose top parent is no form, gives null.
TCustomForm* GetParentForm(const TControl* control) {
    const TControl* c = control;
    while (c && c->Parent()) c = c->Parent();
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}

// ---------------------------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* owner, const std::string& className) : TWinControl(owner), className_(className) {
    // The window is created inside this constructor, when the object is still only a TCustomForm.
    // Overrides of CreateParams or HandleCreated in a derived class are therefore not reached by
    // that first creation. The form starts hidden and is shown later through SetVisible.
    InitVisible(false);
    SetBoundsNoMove(CW_USEDEFAULT, CW_USEDEFAULT, 320, 240);
    ControlStyle = 0;
    if (Application) Application->AddForm(this);
    // Made here so every control placed on the form gets its window at once.
    Handle();
}

// The order matters: OnDestroy runs while the components still exist, then the application forgets
// the form, and only then are the components freed. BeginDestroy comes first so that
// UpdateVisible, called from RemoveForm, no longer counts this form as visible.
TCustomForm::~TCustomForm() {
    BeginDestroy();
    TObjectRef self(this);
    if (OnDestroy) {
        // An exception leaving a destructor would end the program, so it is reported here.
        try {
            OnDestroy(this);
        } catch (...) {
            HandleEventException();
        }
    }
    if (Application) Application->RemoveForm(this);
    DestroyComponents();
    if (menu_) {
        menu_->form_ = nullptr;
        // Windows destroys a menu that is still attached when its window goes. Detaching it leaves
        // the handle to the TMainMenu, which may outlive the form.
        if (HandleAllocated()) ::SetMenu(Handle(), nullptr);
        menu_ = nullptr;
    }
    activeControl_ = nullptr;
}

void TCustomForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = className_;
    params.Menu = nullptr;
    params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    params.ExStyle = 0;
    // These are not child windows, so the application window becomes their owner, not their
    // parent: they stay above it and get no task-bar button by default.
    params.WndParent = Application ? Application->Handle() : nullptr;
    params.X = Left();
    params.Y = Top();
    switch (borderStyle_) {
    case bsNone: params.Style |= WS_POPUP; break;
    case bsSingle: params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
        params.Style |= WS_POPUP | WS_CAPTION;
        params.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    case bsToolWindow:
        params.Style |= WS_CAPTION;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    // The minimise and maximise boxes sit inside this test because Windows shows them only
    // together with WS_SYSMENU. Dialog and tool-window borders get the system menu but neither
    // box.
    if (borderStyle_ != bsNone && (borderIcons_ & biSystemMenu)) {
        params.Style |= WS_SYSMENU;
        if (borderStyle_ != bsDialog && borderStyle_ != bsToolWindow && borderStyle_ != bsSizeToolWin) {
            if (borderIcons_ & biMinimize) params.Style |= WS_MINIMIZEBOX;
            if (borderIcons_ & biMaximize) params.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (formStyle_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
    if (!Enabled()) params.Style |= WS_DISABLED;
}

void TCustomForm::HandleCreated() {
    // The bounds the window really got (CW_USEDEFAULT or the system's limits).
    RECT r;
    GetWindowRect(Handle(), &r);
    SetBoundsNoMove(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Brings an existing window into line with changed properties without creating it again. Without a
// window nothing is needed, as CreateParams reads the same properties at creation.
void TCustomForm::ApplyStyle() {
    if (!HandleAllocated()) return;
    TCreateParams p;
    CreateParams(p);
    HWND h = Handle();
    // These bits describe the window's present state, which CreateParams does not fully know. A
    // form disabled by a modal form still has Enabled() true, for example, and would take input
    // again if WS_DISABLED were lost here.
    DWORD keep = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
    SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(p.Style | keep));
    // The topmost state cannot be changed through the extended style; SetWindowPos does that
    // below. SWP_FRAMECHANGED makes Windows use the new border at once.
    SetWindowLongPtrA(h, GWL_EXSTYLE, static_cast<LONG_PTR>(p.ExStyle & ~WS_EX_TOPMOST));
    SetWindowPos(h, formStyle_ == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    ApplyStyle();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
    if (icons == borderIcons_) return;
    borderIcons_ = icons;
    ApplyStyle();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_) return;
    formStyle_ = style;
    ApplyStyle();
}

// A limit of 0 means no limit. The maximum is applied last and wins over a larger minimum: width
// 100 with a minimum of 300 and a maximum of 200 gives 200. Resizing with the mouse is limited
// separately in WM_GETMINMAXINFO.
void TCustomForm::SetBounds(int left, int top, int width, int height) {
    if (Constraints.MinWidth > 0) width = std::max(width, Constraints.MinWidth);
    if (Constraints.MinHeight > 0) height = std::max(height, Constraints.MinHeight);
    if (Constraints.MaxWidth > 0) width = std::min(width, Constraints.MaxWidth);
    if (Constraints.MaxHeight > 0) height = std::min(height, Constraints.MaxHeight);
    TWinControl::SetBounds(left, top, width, height);
}

void TCustomForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TCustomForm::Show() {
    SetVisible(true);
    BringToFrontAndActivate();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::SetVisible(bool visible) { TControl::SetVisible(visible); }

// Runs before the first showing only. If the form should be centred on a main form that is absent,
// hidden or this form itself, the work area is used instead; positions other than the centred ones
// leave the bounds alone.
void TCustomForm::ApplyPosition() {
    if (!HandleAllocated()) return;
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    RECT center = area;
    if (Position == poMainFormCenter || Position == poOwnerFormCenter) {
        TCustomForm* main = Application ? Application->MainForm() : nullptr;
        if (main && main != this && main->HandleAllocated() && IsWindowVisible(main->Handle()))
            GetWindowRect(main->Handle(), &center);
    } else if (Position != poScreenCenter) {
        return;
    }
    // In a work area of 1920 x 1040 at the origin, a form of 320 x 240 goes to left 800, top 400.
    // A form larger than the area would get a negative offset; the maximum below keeps its title
    // bar and left edge reachable.
    int l = center.left + ((center.right - center.left) - Width()) / 2;
    int t = center.top + ((center.bottom - center.top) - Height()) / 2;
    SetBounds(std::max<int>(l, area.left), std::max<int>(t, area.top), Width(), Height());
}

void TCustomForm::VisibleChanged() {
    HWND h = Handle();
    // OnShow and OnHide are user code and may free the form, so self is tested before any member
    // is used again.
    TObjectRef self(this);
    if (Visible()) {
        if (!shownOnce_) {
            shownOnce_ = true;
            ApplyPosition();
        }
        DoShow();
        // If OnShow hid the form, a nested call of this method has already done the work; going on
        // would show the window after all.
        if (!self || !Visible()) return;
        int cmd = SW_SHOWNORMAL;
        if (pendingState_ == wsMinimized) cmd = SW_SHOWMINIMIZED;
        if (pendingState_ == wsMaximized) cmd = SW_SHOWMAXIMIZED;
        // SW_SHOWNORMAL would restore a window that is already minimised or maximised, so such a
        // window is shown as it stands.
        if (IsIconic(h) || IsZoomed(h)) cmd = SW_SHOW;
        ShowWindow(h, cmd);
    } else {
        DoHide();
        if (!self) return;
        if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    }
    if (Application) Application->UpdateVisible();
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void TCustomForm::Activate() {
    if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
    if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Paint() {
    if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintWindow(HDC dc, const RECT& clip) {
    // The canvas is kept between paints, but the device context belongs to this one. Reset takes
    // it away again even when Paint throws, so the canvas does not hold on to a dead handle.
    if (!canvas_) canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(dc);
    canvas_->SetFont(*Font());
    canvas_->Brush().SetColor(Color());
    struct Reset {
        TCanvas* c;
        ~Reset() { c->SetHandle(nullptr); }
    } reset{canvas_.get()};
    Paint();
}

void TCustomForm::BringToFrontAndActivate() {
    if (!HandleAllocated() || !Visible()) return;
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(Handle());
    SetActiveWindow(Handle());
}

TWindowState TCustomForm::WindowState() const {
    // A hidden form answers with the state it was last given, which VisibleChanged applies on
    // showing. A visible form asks the window, since the user may have changed it.
    if (HandleAllocated() && Visible()) {
        HWND h = const_cast<TCustomForm*>(this)->Handle();
        if (IsIconic(h)) return wsMinimized;
        if (IsZoomed(h)) return wsMaximized;
        return wsNormal;
    }
    return pendingState_;
}

void TCustomForm::SetWindowState(TWindowState state) {
    pendingState_ = state;
    if (!HandleAllocated() || !Visible()) return;
    int cmd = state == wsMinimized ? SW_MINIMIZE : state == wsMaximized ? SW_MAXIMIZE : SW_RESTORE;
    ShowWindow(Handle(), cmd);
}

// On a form that is not active this only remembers the control; the focus follows when WM_ACTIVATE
// or WM_SETFOCUS arrives. Moving it at once would pull the focus out of another window.
void TCustomForm::SetActiveControl(TWinControl* control) {
    activeControl_ = control;
    if (control && HandleAllocated() && Visible() && GetActiveWindow() == Handle() && control->CanFocus())
        control->SetFocus();
}

// Builds the tab order afresh on each call, so changes to TabOrder, TabStop or the enabled state
// count at once. Each container comes directly before its own children.
void TCustomForm::SelectNext(TWinControl* current, bool forward) {
    std::vector<TWinControl*> list;
    std::function<void(TWinControl*)> collect = [&](TWinControl* parent) {
        std::vector<TWinControl*> kids;
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) kids.push_back(w);
        // TabOrder is compared among siblings only, which is why each level is sorted separately.
        // The stable sort keeps controls with equal values in their order within the parent.
        std::stable_sort(kids.begin(), kids.end(), [](TWinControl* a, TWinControl* b) { return a->TabOrder < b->TabOrder; });
        for (TWinControl* w : kids) {
            if (w->TabStop && w->CanFocus()) list.push_back(w);
            // Children are collected even when the container itself is no tab stop, as with a
            // plain panel.
            collect(w);
        }
    };
    collect(this);
    if (list.empty()) return;
    auto it = std::find(list.begin(), list.end(), current);
    // The ring wraps at both ends: with three entries, forward from 2 gives (2 + 1) % 3 = 0 and
    // back from 0 gives (0 + 3 - 1) % 3 = 2. Adding the size first keeps the unsigned value from
    // going below zero. A current control outside the list starts at the first or last entry.
    size_t index;
    if (it == list.end())
        index = forward ? 0 : list.size() - 1;
    else if (forward)
        index = (static_cast<size_t>(it - list.begin()) + 1) % list.size();
    else
        index = (static_cast<size_t>(it - list.begin()) + list.size() - 1) % list.size();
    list[index]->SetFocus();
}

void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu_ == menu) return;
    if (menu_) menu_->form_ = nullptr;
    menu_ = menu;
    if (menu_) {
        // A menu belongs to one form at a time. The former form's SetMenu(nullptr) also clears
        // form_, so form_ may be set to this form only afterwards.
        if (menu_->form_ && menu_->form_ != this) menu_->form_->SetMenu(nullptr);
        menu_->form_ = this;
    }
    UpdateMenu();
}

void TCustomForm::UpdateMenu() {
    if (!HandleAllocated()) return;
    ::SetMenu(Handle(), menu_ ? menu_->Handle() : nullptr);
    DrawMenuBar(Handle());
}

bool TCustomForm::IsShortCut(WORD key, TShiftState shift) { return menu_ && menu_->IsShortCut(key, shift); }

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

// For a form shown modally this only asks for mrCancel; the loop in ShowModal then calls
// DoCloseModal, which asks CloseQuery. Otherwise CloseQuery can refuse, and OnClose can choose
// what happens, starting from caHide.
void TCustomForm::Close() {
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    TObjectRef self(this);
    if (!CloseQuery() || !self) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (!self || action == caNone) return;
    // For the main form any action but caNone ends the application, so caHide, caMinimize and
    // caFree make no difference here.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
    }
}

// Called by the ShowModal loop once a result is set. If CloseQuery refuses or OnClose picks
// caNone, the result goes back to mrNone and the loop carries on with the form still open.
void TCustomForm::DoCloseModal() {
    TObjectRef self(this);
    TCloseAction action = caNone;
    if (CloseQuery()) {
        if (!self) return;
        action = caHide;
        DoClose(action);
        if (!self) return;
    }
    if (!self) return;
    if (action == caNone) modalResult_ = mrNone;
    // Release only posts a message, so the form still exists when ShowModal reads the result.
    if (action == caFree) Release();
}

// The deletion is posted instead of done here, so a handler of the form or its controls can finish
// its work first. The flag keeps a second call from posting a second deletion.
void TCustomForm::Release() {
    if (releasing_) return;
    releasing_ = true;
    PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::SetModalResult(TModalResult result) { modalResult_ = result; }

TModalResult TCustomForm::ShowModal() {
    // The loop depends on showing the form itself, and a disabled form could not be closed by the
    // user.
    if (Visible() || modal_ || !Enabled()) throw Exception("Cannot make a visible window modal");
    TObjectRef self(this);
    // A menu or a drag that holds the mouse is ended first; otherwise it would keep the mouse
    // input from the modal form.
    if (GetCapture()) SendMessageA(GetCapture(), WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    HWND activeBefore = GetActiveWindow();
    modal_ = true;
    modalResult_ = mrNone;
    std::vector<HWND> disabled = Application->DisableTaskWindows(Handle());
    ++Application->modalLevel_;
    // This value is returned if the form is freed while the loop runs, because its own
    // modalResult_ can no longer be read then.
    TModalResult result = mrCancel;
    try {
        Show();
        // Messages are handled one at a time, with self tested after each step that runs user
        // code. Terminate leaves the loop with mrCancel and without asking CloseQuery.
        while (self) {
            Application->HandleMessage();
            if (!self) break;
            if (Application->Terminated()) {
                modalResult_ = mrCancel;
            } else if (modalResult_ != mrNone) {
                DoCloseModal();
            }
            if (!self || modalResult_ != mrNone) break;
        }
        if (self) {
            result = modalResult_;
            // Cleared before Hide, so that the form's handlers already see an ordinary form and
            // Close works in the usual way again.
            modal_ = false;
            // The other windows come back before this one hides, so the activation goes to them.
            Application->EnableTaskWindows(disabled);
            // The shared clean-up below enables the list once more. Emptying it here makes that a
            // no-op on the normal path, while a form freed in the loop still gets its windows
            // enabled there.
            disabled.clear();
            Hide();
        }
    } catch (...) {
        --Application->modalLevel_;
        Application->EnableTaskWindows(disabled);
        if (self) modal_ = false;
        throw;
    }
    --Application->modalLevel_;
    Application->EnableTaskWindows(disabled);
    if (activeBefore && IsWindow(activeBefore)) SetActiveWindow(activeBefore);
    return result;
}

void TCustomForm::WndProc(TMessage& m) {
    if (DispatchMessageHandler(m)) return;
    // Many of the cases below run user code that may free the form. After such a call self is
    // tested, and no member is touched once it is empty.
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        // The object is gone after this line, so the method returns without reaching the base
        // class.
        delete this;
        return;
    case WM_COMMAND:
        // LParam is 0 for menus and accelerators. For a control it holds the window handle, and
        // that message goes on to the base class.
        if (m.LParam == 0) {
            // A menu command (or an accelerator): the form's own menu, then any pop-up menu.
            UINT id = LOWORD(m.WParam);
            if (menu_ && menu_->DispatchCommand(id)) return;
            if (!self) return;
            if (TMenuItem* item = FindMenuItemByCommand(id)) {
                TMenu* owner = item->GetParentMenu();
                if (owner && dynamic_cast<TPopupMenu*>(owner) && owner->DispatchCommand(id)) return;
            }
            DefaultHandler(m);
            return;
        }
        break;
    case WM_INITMENUPOPUP:
        if (menu_) {
            HMENU h = reinterpret_cast<HMENU>(m.WParam);
            // The item whose submenu is about to open gets its Click now, before the menu is
            // drawn, so a handler can still enable, check or rename the entries.
            if (TMenuItem* item = menu_->FindItemByHandle(h)) item->Click();
            if (!self) return;
        }
        DefaultHandler(m);
        return;
    case WM_GETMINMAXINFO: {
        // The system's values are filled in first; only the limits that are set then replace them.
        DefaultHandler(m);
        auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
        if (Constraints.MinWidth > 0) info->ptMinTrackSize.x = Constraints.MinWidth;
        if (Constraints.MinHeight > 0) info->ptMinTrackSize.y = Constraints.MinHeight;
        if (Constraints.MaxWidth > 0) info->ptMaxTrackSize.x = Constraints.MaxWidth;
        if (Constraints.MaxHeight > 0) info->ptMaxTrackSize.y = Constraints.MaxHeight;
        m.Result = 0;
        return;
    }
    case WM_ACTIVATE: {
        DefaultHandler(m);
        if (!self) return;
        bool nowActive = LOWORD(m.WParam) != WA_INACTIVE;
        // Windows can send WM_ACTIVATE again without a real change. Comparing with active_ gives
        // one Activate or Deactivate for each change.
        if (nowActive == active_) return;
        active_ = nowActive;
        if (active_) {
            // The high word is non-zero while the window is minimised, and a minimised form passes
            // no focus on.
            if (activeControl_ && activeControl_->CanFocus() && activeControl_->HandleAllocated() &&
                !HIWORD(m.WParam))
                ::SetFocus(activeControl_->Handle());
            Activate();
        } else {
            Deactivate();
        }
        return;
    }
    case WM_SYSCOMMAND:
        // The main form's minimise minimises the whole application (its task-bar button).
        if ((m.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
            Application->Minimize();
            m.Result = 0;
            return;
        }
        DefaultHandler(m);
        return;
    case CM_DIALOGKEY: {
        WORD key = static_cast<WORD>(m.WParam);
        // Tab and Shift+Tab move the focus; with Ctrl or Alt held the key is left to others. A
        // result of 1 tells the sender that the key has been used.
        if (key == VK_TAB && !(KeyboardShiftState() & (ssCtrl | ssAlt))) {
            SelectNext(activeControl_, !(KeyboardShiftState() & ssShift));
            m.Result = 1;
            return;
        }
        break;
    }
    case WM_SETFOCUS:
        // The form's focus goes on to its active control.
        if (activeControl_ && activeControl_ != this && activeControl_->CanFocus() && activeControl_->HandleAllocated()) {
            ::SetFocus(activeControl_->Handle());
            return;
        }
        break;
    default:
        break;
    }
    TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication() = default;

TApplication::~TApplication() {
    // Forms still alive go while the lists they leave still exist.
    DestroyComponents();
    forms_.clear();
    if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
}

void TApplication::Initialize() { Handle(); }

// The window is made on first use and then kept. AppWndProc stores the handle during creation
// already, so a call that comes back here from one of the first messages does not create a second
// window.
HWND TApplication::Handle() {
    if (handle_) return handle_;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TApplication::AppWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kAppClassName;
    wc.hIcon = LoadIconA(instance, "MAINICON");
    RegisterClassExA(&wc);
    // Zero size: it exists for the task-bar button and as the owner of every form.
    handle_ = CreateWindowExA(0, kAppClassName, title_.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                              nullptr, instance, nullptr);
    return handle_;
}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    if (handle_) SetWindowTextA(handle_, title.c_str());
}

LRESULT CALLBACK TApplication::AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages for a window that is not the one recorded get default handling, so they cannot mix
    // with the state of the application object.
    if (!Application || (Application->handle_ && Application->handle_ != hwnd))
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Messages come before CreateWindowEx returns.
    if (!Application->handle_) Application->handle_ = hwnd;
    LRESULT result = 0;
    try {
        result = Application->AppWindowMessage(msg, wParam, lParam);
    } catch (...) {
        HandleEventException();
    }
    return result;
}

LRESULT TApplication::AppWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    // Hooks first, the one added last first; a hook may remove itself (or others) while it runs.
    auto hooks = hooks_;
    // The loop walks a copy, because a hook may change hooks_ and so invalidate its iterators.
    // Each id is looked up in the live list first, so a hook removed by an earlier one is no
    // longer called. The first hook to return true ends the handling with its own result.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        const void* id = it->first;
        bool stillHooked = std::any_of(hooks_.begin(), hooks_.end(), [&](const auto& h) { return h.first == id; });
        if (!stillHooked) continue;
        if (it->second(m)) return m.Result;
    }
    switch (msg) {
    case CM_APPKEYDOWN: {
        TCustomForm* main = mainForm_;
        // While a modal form is open the main form's window is disabled, and its shortcuts then
        // stay quiet as well.
        if (main && main->HandleAllocated() && IsWindowEnabled(main->Handle()) &&
            main->IsShortCut(static_cast<WORD>(wParam), KeyboardShiftState()))
            return 1;
        return 0;
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: Minimize(); return 0;
        case SC_RESTORE: Restore(); return 0;
        default: break;
        }
        break;
    case WM_CLOSE:
        // Closing from the task bar goes through the main form, so its CloseQuery is asked.
        // Returning 0 keeps the default handling from destroying the application window.
        if (mainForm_) mainForm_->Close();
        return 0;
    case WM_ACTIVATEAPP:
        if (wParam) {
            if (OnActivate) OnActivate(this);
        } else {
            if (OnDeactivate) OnDeactivate(this);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(handle_, msg, wParam, lParam);
}

void TApplication::HookMainWindow(TWindowHook hook, const void* id) {
    if (!hook) return;
    hooks_.emplace_back(id, std::move(hook));
}

void TApplication::UnhookMainWindow(const void* id) {
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
        if (it->first == id) {
            // base() of a reverse iterator points one element further on, so the iterator is
            // advanced before it is converted. With the ids A, B, A, removing A erases the last
            // one. The erase invalidates it, hence the return.
            hooks_.erase(std::next(it).base());
            return;
        }
    }
}

void TApplication::AddForm(TCustomForm* form) {
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}

void TApplication::RemoveForm(TCustomForm* form) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    // Run watches this pointer and ends its loop once the main form is gone.
    if (mainForm_ == form) mainForm_ = nullptr;
    UpdateVisible();
}

// The first form to arrive here becomes the main form, and it does so before OnCreate runs. An
// exception from another form's OnCreate goes on to whoever is creating it.
void TApplication::FormCreated(TCustomForm* form) {
    if (!mainForm_) mainForm_ = form;
    TObjectRef ref(form);
    try {
        form->DoCreate();
    } catch (...) {
        if (ref && mainForm_ == form) {
            // A main form that fails to start ends the run.
            HandleEventException();
            Terminate();
            return;
        }
        throw;
    }
}

void TApplication::DestroyForms() {
    // Last made first, so forms made after the main form are gone before it. Forms of other owners
    // are theirs to free.
    std::vector<TCustomForm*> forms(forms_);
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        TCustomForm* form = *it;
        if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) continue;  // freed meanwhile
        if (form->Owner() == this) delete form;
    }
    mainForm_ = nullptr;
}

// Returns true when the key has been used, and ProcessMessage then neither translates nor
// dispatches it.
bool TApplication::IsKeyMsg(MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    // The focused window's object (or its nearest ancestor of ours) gets first go at shortcuts and dialog keys.
    HWND h = msg.hwnd;
    TWinControl* target = nullptr;
    while (h) {
        if ((target = TWinControl::FromHandle(h))) break;
        // For a window that is not a child, GetParent returns the owner. Climbing further would
        // offer the key to a different form.
        if (!(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) break;
        h = GetParent(h);
    }
    if (!target) return false;
    UINT cn = msg.message == WM_KEYDOWN ? CN_KEYDOWN : CN_SYSKEYDOWN;
    return target->Perform(cn, msg.wParam, msg.lParam) != 0;
}

// Takes at most one message and returns false only when the queue was empty. WM_QUIT counts as a
// message and sets terminated_ for the loops that watch it.
bool TApplication::ProcessMessage() {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    bool consumed = false;
    try {
        consumed = IsKeyMsg(msg);
    } catch (...) {
        HandleEventException();
        // A shortcut whose handler failed counts as used; otherwise the same key would also reach
        // the focused control.
        consumed = true;
    }
    if (!consumed) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// Handlers run from inside this call, so on return a form or control that the caller works with
// may have been closed or freed.
void TApplication::ProcessMessages() {
    while (ProcessMessage()) {
    }
}

// OnIdle runs once each time the queue is found empty, then the thread sleeps until something
// arrives. Without WaitMessage the loops in Run and ShowModal would spin at full load.
void TApplication::HandleMessage() {
    if (!ProcessMessage()) {
        if (OnIdle) {
            try {
                OnIdle(this);
            } catch (...) {
                HandleEventException();
            }
        }
        if (!terminated_) WaitMessage();
    }
}

void TApplication::Run() {
    if (mainForm_ && !terminated_ && ShowMainForm) {
        try {
            if (mainForm_->WindowState() == wsMinimized) {
                Minimize();
            } else {
                mainForm_->Show();
            }
        } catch (...) {
            HandleEventException();
        }
    }
    while (!terminated_) {
        try {
            // ProcessMessage guards only the shortcut step itself. What escapes from dispatching
            // ends up here, is reported, and the loop goes on.
            HandleMessage();
        } catch (...) {
            HandleEventException();
        }
        // The main form gone (freed) also ends the run.
        if (!mainForm_) terminated_ = true;
    }
    DestroyForms();
    // Left set, the flag would make a later Run or ShowModal stop at once.
    terminated_ = false;
}

// Only asks for the end: the modal loops and Run see the flag after the current message, and Run
// then frees the forms.
void TApplication::Terminate() {
    terminated_ = true;
    // Wakes a loop waiting in WaitMessage.
    PostMessageA(Handle(), WM_NULL, 0, 0);
}

void TApplication::Minimize() {
    HWND h = Handle();
    // A second call would find the forms hidden already and empty the list that Restore needs.
    if (IsIconic(h)) return;
    // The forms go with the application window; they come back with Restore.
    minimizedHidden_.clear();
    for (TCustomForm* f : forms_) {
        if (f->HandleAllocated() && IsWindowVisible(f->Handle())) {
            minimizedHidden_.push_back(f->Handle());
            // The window is hidden directly, so the form's Visible() stays true and OnHide does
            // not fire.
            ShowWindow(f->Handle(), SW_HIDE);
        }
    }
    ShowWindow(h, SW_MINIMIZE);
    if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
    HWND h = Handle();
    if (!IsIconic(h)) return;
    ShowWindow(h, SW_RESTORE);
    for (HWND w : minimizedHidden_)
        if (IsWindow(w)) {
            TWinControl* c = TWinControl::FromHandle(w);
            // A form hidden by the program in the meantime has Visible() false and stays hidden.
            if (!c || c->Visible()) ShowWindow(w, SW_SHOW);
        }
    minimizedHidden_.clear();
    if (mainForm_ && mainForm_->Visible()) mainForm_->BringToFrontAndActivate();
    if (OnRestore) OnRestore(this);
}

// Keeps the application window, and with it the task-bar button, visible exactly while some form
// is. It does nothing while minimised, when the forms are hidden but the button has to stay.
void TApplication::UpdateVisible() {
    if (!handle_ || IsIconic(handle_)) return;
    bool any = std::any_of(forms_.begin(), forms_.end(), [](TCustomForm* f) { return f->Visible() && !f->Destroying(); });
    if (any != (IsWindowVisible(handle_) != FALSE))
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (any ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

bool TApplication::Minimized() const { return handle_ && IsIconic(handle_); }

void TApplication::BringToFront() {
    if (TCustomForm* f = ActiveForm()) f->BringToFrontAndActivate();
}

namespace {

struct DisableContext {
    HWND except;
    std::vector<HWND>* list;
};

BOOL CALLBACK DisableOne(HWND h, LPARAM lp) {
    auto* c = reinterpret_cast<DisableContext*>(lp);
    // Only windows that were enabled are recorded. If form A opens modal B and B opens modal C,
    // C's list holds B but not A, so when C closes, A stays disabled until B is finished too.
    if (h != c->except && IsWindowVisible(h) && IsWindowEnabled(h)) {
        EnableWindow(h, FALSE);
        c->list->push_back(h);
    }
    return TRUE;
}

}  // namespace

std::vector<HWND> TApplication::DisableTaskWindows(HWND except) {
    std::vector<HWND> disabled;
    DisableContext ctx{except, &disabled};
    EnumThreadWindows(GetCurrentThreadId(), &DisableOne, reinterpret_cast<LPARAM>(&ctx));
    return disabled;
}

void TApplication::EnableTaskWindows(const std::vector<HWND>& windows) {
    // A window may have been destroyed while the modal form was open, so each handle is checked.
    for (HWND h : windows)
        if (IsWindow(h)) EnableWindow(h, TRUE);
}

TCustomForm* TApplication::ActiveForm() const {
    HWND active = GetActiveWindow();
    for (TCustomForm* f : forms_)
        if (f->HandleAllocated() && const_cast<TCustomForm*>(f)->Handle() == active) return f;
    return nullptr;
}

// Picks the owner for dialogs and error boxes: the active form, else a visible main form. Null
// means a box without an owner.
HWND TApplication::ActiveFormHandle() const {
    if (TCustomForm* f = ActiveForm()) return f->Handle();
    if (mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle())) return mainForm_->Handle();
    return nullptr;
}

void TApplication::ShowException(const std::exception& e) {
    // The test compares character codes: letters and digits lie above '.', so "Disk full" becomes
    // "Disk full.", while a text ending in '.', '!' or ')' stays as it is. The cast makes bytes
    // from 128 up count as above, too.
    std::string text = e.what();
    // As the user expects a sentence, a message gets its full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    ShowMessageBox(ActiveFormHandle(), text, title_, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
    if (OnException) {
        try {
            OnException(sender, e);
            return;
        } catch (const std::exception& inner) {
            // If the handler itself fails with a standard exception, that newer one is shown in
            // place of the original. Anything else it throws is dropped and the original is shown
            // below.
            ShowException(inner);
            return;
        } catch (...) {
        }
    }
    ShowException(e);
}

void TApplication::HandleUnknownException(TObject* sender) {
    std::runtime_error e("Unknown error");
    HandleException(sender, e);
}

// ---------------------------------------------------------------------------------------------
// TScreen

int TScreen::FormCount() const { return Application ? Application->FormCount() : 0; }

TCustomForm* TScreen::Forms(int index) const { return Application->Forms(index); }

TCustomForm* TScreen::ActiveForm() const { return Application ? Application->ActiveForm() : nullptr; }

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    // Shows the new cursor at once instead of on the next mouse move.
    ::SetCursor(CursorHandle(cursor == crDefault ? crArrow : cursor));
}

// The old cursor is read in the initialiser, before the body sets the new one. Guards can
// therefore be nested, each restoring the cursor it found, even when an exception leaves the
// block.
TCursorGuard::TCursorGuard(TCursor cursor) : old_(Screen->Cursor()) { Screen->SetCursor(cursor); }

TCursorGuard::~TCursorGuard() { Screen->SetCursor(old_); }

}  // namespace vcl
