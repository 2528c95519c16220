// Forms and the application object: top-level windows, the message loop, modal forms, exceptions.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Controls.h"

namespace vcl {

class TMainMenu;
class TMenuItem;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poMainFormCenter,
                 poOwnerFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };

using TBorderIcons = uint32_t;
constexpr TBorderIcons biSystemMenu = 1u << 0;
constexpr TBorderIcons biMinimize = 1u << 1;
constexpr TBorderIcons biMaximize = 1u << 2;
constexpr TBorderIcons biHelp = 1u << 3;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrAll = mrNo + 2;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;
// Gets the application window's messages first; returning true means handled (Result is used).
using TWindowHook = std::function<bool(TMessage& message)>;

// Limits of a form's size (0 = no limit), applied through WM_GETMINMAXINFO.
struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

class TCustomForm : public TWinControl {
public:
    // className names the Win32 window class ("TMainForm"); another instance finds the window by it.
    TCustomForm(TComponent* owner, const std::string& className);
    ~TCustomForm() override;

    const std::string& FormClassName() const { return className_; }

    void Show();
    void Hide();
    void SetVisible(bool visible) override;
    // Runs until ModalResult is set or the form is closed; the other windows are disabled meanwhile.
    virtual TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);
    bool Modal() const { return modal_; }
    // Asks OnCloseQuery, then OnClose; the action decides (hide, free, minimise, or nothing).
    void Close();
    // Frees the form once the messages now queued are handled.
    void Release();
    bool CloseQuery();

    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    // Runs the main menu's item whose shortcut matches; false when none (or disabled, invisible).
    bool IsShortCut(WORD key, TShiftState shift);

    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition Position = poDesigned;
    // Checked in SetBounds and in WM_GETMINMAXINFO.
    TSizeConstraints Constraints;
    bool KeyPreview = false;
    void SetBounds(int left, int top, int width, int height) override;

    // Valid only during Paint.
    TCanvas* Canvas() { return canvas_.get(); }
    // Gives Tab-order focus to the next (or previous) control that can take it.
    void SelectNext(TWinControl* current, bool forward);

    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    bool Active() const { return active_; }
    void BringToFrontAndActivate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

    // Fires OnCreate (Application.CreateForm does this after construction).
    void DoCreate();

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void VisibleChanged() override;
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activate();
    virtual void Deactivate();
    // Draws the form's client area through Canvas (after the background was filled); fires OnPaint.
    virtual void Paint();
    void PaintWindow(HDC dc, const RECT& clip) override;

private:
    friend class TApplication;
    friend class TWinControl;
    friend class TMainMenu;
    void ApplyStyle();
    void DoCloseModal();
    std::unique_ptr<TCanvas> canvas_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TFormStyle formStyle_ = fsNormal;
    void ApplyPosition();
    void UpdateMenu();

    std::string className_;
    TMainMenu* menu_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool active_ = false;
    bool shownOnce_ = false;
    bool releasing_ = false;
    TWindowState pendingState_ = wsNormal;
};

class TForm : public TCustomForm {
public:
    TForm(TComponent* owner, const std::string& className = "TForm") : TCustomForm(owner, className) {}
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    // The text of the task-bar button (the application window's caption).
    std::string Title() const { return title_; }
    void SetTitle(const std::string& title);
    // Run shows the main form unless this is cleared.
    bool ShowMainForm = true;
    HWND Handle();  // the hidden application window (owner of every form; the task-bar button)

    // Makes a form of class T (constructed with the application as owner), fires its OnCreate.
    // The first form made this way is the main form.
    template <class T, class... Args>
    T* CreateForm(Args&&... args) {
        T* form = new T(this, std::forward<Args>(args)...);
        FormCreated(form);
        return form;
    }
    TCustomForm* MainForm() const { return mainForm_; }
    void SetMainForm(TCustomForm* form) { mainForm_ = form; }

    // Shows the main form and pumps until Terminate or the main form is closed; then frees the
    // forms in reverse order of creation.
    void Run();
    void ProcessMessages();
    // Waits for one message and handles it (calls Idle when the queue is empty).
    void HandleMessage();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles one queued message; false when none was there.
    bool ProcessMessage();

    void Minimize();
    void Restore();
    bool Minimized() const;
    void BringToFront();

    TExceptionEvent OnException;
    // Shows an exception through OnException or the default box; never rethrows.
    void HandleException(TObject* sender, const std::exception& e);
    void HandleUnknownException(TObject* sender);
    // Shows text the way an exception is shown by default (through the message-box seam).
    void ShowException(const std::exception& e);

    void HookMainWindow(TWindowHook hook, const void* id = nullptr);
    void UnhookMainWindow(const void* id);

    TNotifyEvent OnIdle;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;

    // The form that is active now, or the main form; for owner windows of dialogs.
    HWND ActiveFormHandle() const;
    TCustomForm* ActiveForm() const;

    // Forms alive, in order of creation.
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }

private:
    friend class TCustomForm;
    void FormCreated(TCustomForm* form);
    // The application window (the task-bar button) is shown while any form is.
    void UpdateVisible();
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void DestroyForms();
    static LRESULT CALLBACK AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT AppWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool IsKeyMsg(MSG& msg);
    std::vector<HWND> DisableTaskWindows(HWND except);
    void EnableTaskWindows(const std::vector<HWND>& windows);
    std::vector<HWND> minimizedHidden_;

    HWND handle_ = nullptr;
    std::string title_;
    TCustomForm* mainForm_ = nullptr;
    std::vector<TCustomForm*> forms_;
    std::vector<std::pair<const void*, TWindowHook>> hooks_;
    bool terminated_ = false;
    int modalLevel_ = 0;
};

// The single application object, made on first use of the layer (before any form).
extern TApplication* Application;

class TScreen : public TComponent {
public:
    int FormCount() const;
    TCustomForm* Forms(int index) const;
    TCustomForm* ActiveForm() const;
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return GetSystemMetrics(SM_CYSCREEN); }

private:
    TCursor cursor_ = crDefault;
};
extern TScreen* Screen;

// Temporarily sets Screen.Cursor and puts the old one back.
class TCursorGuard {
public:
    explicit TCursorGuard(TCursor cursor);
    ~TCursorGuard();

private:
    TCursor old_;
};

TCustomForm* GetParentForm(const TControl* control);

}  // namespace vcl
