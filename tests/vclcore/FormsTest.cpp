// Forms and the application: class names, creation order, the loop, closing, modal forms, hooks, keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Pump.h"
#include "TestSupport.h"
#include "vcl/Forms.h"

using namespace vcl;
using vclcore_test::Pump;
using vclcore_test::PumpUntil;

namespace {

// Collects class names as NamedForm instances die. It stays null except in the test that checks
// destruction order, so other tests record nothing. That test points it at a local vector and must
// reset it to null before the vector goes out of scope, or a later form's destructor would write
// to freed memory.
std::vector<std::string>* g_destroyed = nullptr;

// Gives a plain TForm a window class name chosen by the test, and notes its own death in
// g_destroyed. Forms in these tests differ by that name, so the recorded names also tell which
// form went.
class NamedForm : public TForm {
public:
    NamedForm(TComponent* owner, const std::string& cls) : TForm(owner, cls) {}
    ~NamedForm() override {
        // FormClassName() can still be called here because the TForm base is destroyed after this
        // body has run.
        if (g_destroyed) g_destroyed->push_back(FormClassName());
    }
};

// CreateForm takes a type and passes the constructor just an owner, so the class name has to come
// from the type itself. Each N gives a distinct type and a distinct name, for example OrderForm<2>
// becomes "TOrderForm2".
template <int N>
class OrderForm : public NamedForm {
public:
    explicit OrderForm(TComponent* owner) : NamedForm(owner, "TOrderForm" + std::to_string(N)) {}
};

// A windowed control to click (stands for a button).
class Clickable : public TCustomControl {
public:
    explicit Clickable(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 30, 20); }
};

// Posts the click instead of sending it, so it waits in the queue until a message loop runs.
// ShowModalDisablesTheOtherWindows relies on this: it clicks from OnShow and the modal loop picks
// the click up. The point (2, 2) lies inside the 30 by 20 control.
void ClickOn(TWinControl& c) {
    PostMessageA(c.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageA(c.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// Ends a Run that a broken test would leave waiting.
class RunGuard {
public:
    // With a null window the system picks the timer id, so it has to be kept for KillTimer. The
    // callback runs from the message loop on this thread after 10 seconds, which is why it can
    // wake a loop that is waiting for messages. The lambda captures nothing, as it must convert to
    // a plain function pointer.
    RunGuard() { timer_ = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { Application->Terminate(); }); }
    ~RunGuard() { KillTimer(nullptr, timer_); }

private:
    UINT_PTR timer_;
};

}  // namespace

TEST(Forms, WindowClassIsTheFormClassNameAndTheOwnerIsTheApplicationWindow) {
    NamedForm a(nullptr, "TMainForm");
    NamedForm b(nullptr, "TCDRipForm");
    EXPECT_EQ(testsupport::ClassNameOf(a.Handle()), "TMainForm");
    EXPECT_EQ(testsupport::ClassNameOf(b.Handle()), "TCDRipForm");
    a.SetCaption("Arvane Audio Kestrune");
    // FindWindowA searches top-level windows by class and caption, so a hit proves both reached
    // the real window and were not just stored in the form.
    EXPECT_EQ(FindWindowA("TMainForm", "Arvane Audio Kestrune"), a.Handle());
    EXPECT_EQ(GetWindow(a.Handle(), GW_OWNER), Application->Handle());
    // A second form of the same class shares the registration.
    NamedForm c(nullptr, "TMainForm");
    EXPECT_EQ(testsupport::ClassNameOf(c.Handle()), "TMainForm");
}

// Three forms are owned by Application, one of them made directly. The main form is the first one
// made through CreateForm, not the first one made, and a later CreateForm doesn't replace it.
// Destruction runs backwards over creation: TOrderForm2, TOrderForm1, then TAboutBoxTest.
TEST(Forms, CreateFormOrderMakesTheMainFormAndRunDestroysInReverseOrder) {
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    std::vector<std::string> created;
    new NamedForm(Application, "TAboutBoxTest");  // made first, but not through CreateForm
    auto* main = Application->CreateForm<OrderForm<1>>();
    EXPECT_EQ(Application->MainForm(), main);
    auto* second = Application->CreateForm<OrderForm<2>>();
    EXPECT_EQ(Application->MainForm(), main);
    second->OnCreate = [&](TObject*) { created.push_back("late"); };  // set after creation: not fired
    EXPECT_TRUE(created.empty());

    // Queued before Run starts, so the loop finds it at once, closes the main form and ends.
    PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
    {
        RunGuard guard;
        Application->Run();
    }
    // All three forms are gone by now, and the vector is about to go too.
    g_destroyed = nullptr;
    EXPECT_EQ(destroyed, (std::vector<std::string>{"TOrderForm2", "TOrderForm1", "TAboutBoxTest"}));
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->FormCount(), 0);
}

TEST(Forms, OnCreateFiresThroughCreateForm) {
    struct F : TForm {
        explicit F(TComponent* o) : TForm(o, "TCreateFiresForm") {
            // Set in the constructor body, so the handler exists by the time CreateForm fires it.
            // In the test above the handler is set after CreateForm has returned, and there it
            // stays silent.
            OnCreate = [this](TObject*) { fired = true; };
        }
        bool fired = false;
    };
    auto* f = Application->CreateForm<F>();
    EXPECT_TRUE(f->fired);
    delete f;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// Drives three close attempts from inside one Run. Attempt 1 stops at OnCloseQuery, so OnClose
// isn't reached; attempt 2 passes the query but gets caNone; attempt 3 passes both and ends the
// loop. That gives 3 queries and 2 closes.
TEST(Forms, MainFormCloseCanBeRefusedByCloseQueryOrCaNoneThenEndsTheRun) {
    auto* main = Application->CreateForm<OrderForm<3>>();
    int queries = 0, closes = 0;
    bool allowQuery = false, allowClose = false;
    main->OnCloseQuery = [&](TObject*, bool& can) {
        ++queries;
        can = allowQuery;
    };
    main->OnClose = [&](TObject*, TCloseAction& action) {
        ++closes;
        if (!allowClose) action = caNone;
    };
    const UINT step = WM_USER + 77;
    int steps = 0;
    // Each step runs after the close posted before it, opens one more gate and queues the next
    // close and step. Posting keeps this order: close, step 1, close, step 2, close. The step
    // queued behind the third close is not handled, because the loop has ended, so steps stays at
    // 2.
    main->SetMessageHandler(step, [&](TMessage&) {
        ++steps;
        if (steps == 1) allowQuery = true;
        if (steps == 2) allowClose = true;
        PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
        PostMessageA(main->Handle(), step, 0, 0);
        return true;
    });
    PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
    PostMessageA(main->Handle(), step, 0, 0);
    {
        RunGuard guard;
        Application->Run();
    }
    EXPECT_EQ(queries, 3);  // refused by the query, refused by caNone, accepted
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(steps, 2);
}

TEST(Forms, ShowModalDisablesTheOtherWindowsAndReturnsTheModalResult) {
    NamedForm other(nullptr, "TModalOtherForm");
    other.Show();
    NamedForm dialog(nullptr, "TModalDialogForm");
    auto* ok = new Clickable(&dialog);
    ok->SetParent(&dialog);
    bool otherEnabledMeanwhile = true;
    // Runs inside the modal loop, which is the one moment when the other window's disabled state
    // can be observed. Setting the modal result is what makes ShowModal return.
    ok->OnClick = [&](TObject*) {
        otherEnabledMeanwhile = IsWindowEnabled(other.Handle()) != FALSE;
        dialog.SetModalResult(mrOk);
    };
    // ShowModal blocks, so the click has to be arranged from a handler that runs once the dialog
    // is up.
    dialog.OnShow = [&](TObject*) { ClickOn(*ok); };
    RunGuard guard;
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(otherEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(other.Handle()));
    EXPECT_FALSE(dialog.Visible());
    EXPECT_FALSE(IsWindowVisible(dialog.Handle()));

    // Closing a modal form gives mrCancel; a refusing OnCloseQuery keeps it open.
    int queries = 0;
    // The first close request gives 1 > 1, which refuses; the second gives 2 > 1, which allows.
    // Two WM_CLOSE messages are therefore needed to leave the loop, and queries ends at 2.
    dialog.OnCloseQuery = [&](TObject*, bool& can) { can = ++queries > 1; };
    dialog.OnShow = [&](TObject*) {
        PostMessageA(dialog.Handle(), WM_CLOSE, 0, 0);
        PostMessageA(dialog.Handle(), WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_EQ(queries, 2);
}

TEST(Forms, ConstraintsLimitTheSizeAndReachTheSystemThroughMinMaxInfo) {
    NamedForm f(nullptr, "TConstraintForm");
    f.Constraints.MinWidth = 400;
    f.Constraints.MinHeight = 300;
    // Asks for 100 by 100 and gets 400 by 300, since both limits lie above the request.
    f.SetBounds(10, 10, 100, 100);
    EXPECT_EQ(f.Width(), 400);
    EXPECT_EQ(f.Height(), 300);
    RECT r;
    GetWindowRect(f.Handle(), &r);
    EXPECT_EQ(r.right - r.left, 400);
    MINMAXINFO info = {};
    // The system sends this message to learn how far the user may drag the border, so the limits
    // must be written into the structure as well as applied in SetBounds.
    SendMessageA(f.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 400);
    EXPECT_EQ(info.ptMinTrackSize.y, 300);
}

// The hook added last runs first. Returning true stops the message there, and its Result becomes
// the return value of SendMessageA. Returning false passes the message on to the next hook.
TEST(Forms, HooksSeeTheApplicationWindowsMessagesFirstAndCanSwallowThem) {
    const UINT msg = WM_USER + 300;
    std::vector<int> order;
    // Only the addresses matter: each one identifies its hook when it is taken off again. Two
    // variables are needed so that the hooks can be removed separately.
    int key1 = 0, key2 = 0;
    Application->HookMainWindow(
        [&](TMessage& m) {
            if (m.Msg != msg) return false;
            order.push_back(1);
            return false;
        },
        &key1);
    Application->HookMainWindow(
        [&](TMessage& m) {
            if (m.Msg != msg) return false;
            order.push_back(2);
            m.Result = 99;
            // A hook may take itself off while it runs.
            Application->UnhookMainWindow(&key2);
            return true;
        },
        &key2);
    EXPECT_EQ(SendMessageA(Application->Handle(), msg, 0, 0), 99);
    // Hook 1 saw nothing because hook 2 swallowed the message. Hook 2 then removed itself, so the
    // next send reaches hook 1.
    EXPECT_EQ(order, (std::vector<int>{2}));
    order.clear();
    SendMessageA(Application->Handle(), msg, 0, 0);
    EXPECT_EQ(order, (std::vector<int>{1}));
    Application->UnhookMainWindow(&key1);
    order.clear();
    SendMessageA(Application->Handle(), msg, 0, 0);
    EXPECT_TRUE(order.empty());
}

TEST(Forms, KeyPreviewLetsTheFormSeeKeysFirstAndStopThem) {
    NamedForm f(nullptr, "TKeyPreviewForm");
    auto* c = new Clickable(&f);
    c->SetParent(&f);
    std::vector<std::string> order;
    f.OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        order.push_back("form");
        // Setting the key to 0 marks it as used, so it doesn't go on to the control.
        if (key == VK_F9) key = 0;
    };
    c->OnKeyDown = [&](TObject*, WORD&, TShiftState) { order.push_back("control"); };
    PostMessageA(c->Handle(), WM_KEYDOWN, VK_F8, 0);
    Pump();
    EXPECT_EQ(order, (std::vector<std::string>{"control"}));
    f.KeyPreview = true;
    order.clear();
    PostMessageA(c->Handle(), WM_KEYDOWN, VK_F8, 0);
    PostMessageA(c->Handle(), WM_KEYDOWN, VK_F9, 0);
    Pump();
    // F8 passes the form and reaches the control; F9 ends at the form.
    EXPECT_EQ(order, (std::vector<std::string>{"form", "control", "form"}));
}

// Minimizing the main form turns the application window into the icon and hides the form's own
// window. Visible() still says true meanwhile: it holds the wanted state, which Restore uses to
// bring the window back, and can differ from IsWindowVisible.
TEST(Forms, MinimizingTheMainFormMinimizesTheApplicationAndRestoreBringsItBack) {
    auto* main = Application->CreateForm<OrderForm<4>>();
    main->Show();
    ASSERT_TRUE(IsWindowVisible(main->Handle()));
    EXPECT_TRUE(IsWindowVisible(Application->Handle())) << "the task-bar button shows with a form";
    SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(Application->Minimized());
    EXPECT_TRUE(IsIconic(Application->Handle()));
    EXPECT_FALSE(IsWindowVisible(main->Handle()));
    EXPECT_TRUE(main->Visible());
    Application->Restore();
    EXPECT_FALSE(Application->Minimized());
    EXPECT_TRUE(IsWindowVisible(main->Handle()));
    delete main;
    EXPECT_FALSE(IsWindowVisible(Application->Handle()));
}

TEST(Forms, ReleaseFreesTheFormAfterTheQueuedMessages) {
    auto* f = new NamedForm(nullptr, "TReleaseForm");
    // Tells whether the form still exists without touching the freed pointer.
    TObjectRef ref(f);
    bool handledBefore = false;
    f->SetMessageHandler(WM_USER + 1, [&](TMessage&) {
        handledBefore = true;
        return true;
    });
    PostMessageA(f->Handle(), WM_USER + 1, 0, 0);
    // The object must outlive this call, because a message posted earlier is still waiting for it.
    // Pump then handles that message first and frees the form afterwards.
    f->Release();
    EXPECT_TRUE(ref.Alive());
    Pump();
    EXPECT_TRUE(handledBefore);
    EXPECT_FALSE(ref.Alive());
}

TEST(Forms, CloseActionsOfASecondaryForm) {
    struct Case {
        TCloseAction action;
        bool visibleAfter;
        bool aliveAfter;
    };
    // caHide keeps the object but hides it, caNone changes nothing, and caFree destroys it. The
    // visibility value of the caFree case isn't checked, since no form is left to ask.
    for (Case c : {Case{caHide, false, true}, Case{caNone, true, true}, Case{caFree, false, false}}) {
        auto* f = new NamedForm(nullptr, "TCloseActionForm");
        TObjectRef ref(f);
        f->Show();
        f->OnClose = [&](TObject*, TCloseAction& a) { a = c.action; };
        f->Close();
        // Lets a deferred free happen before Alive() is read.
        Pump();
        EXPECT_EQ(ref.Alive(), c.aliveAfter) << c.action;
        if (ref.Alive()) {
            EXPECT_EQ(f->Visible(), c.visibleAfter) << c.action;
            delete f;
        }
    }
}
