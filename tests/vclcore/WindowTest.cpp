// The window base on real hidden windows: binding, reflection, handlers, mouse, paint, layout, errors.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Pump.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

using namespace vcl;
using vclcore_test::Pump;

namespace {

// Records what reaches its WndProc.
class Recorder : public TCustomControl {
public:
    // The 50 by 40 size is what the mouse tests count on: a point such as (5, 5) is inside, while
    // (500, 5) and (-10, 5) are outside.
    explicit Recorder(TComponent* owner, std::vector<UINT>* log = nullptr) : TCustomControl(owner), log_(log) {
        SetBounds(0, 0, 50, 40);
    }
    std::vector<UINT> seen;
    std::function<void()> onPaint;
    // Notes the message before anything handles it, so it is on record even when a handler throws
    // or frees the control. Messages reflected by the parent stop here with a marker result, and
    // the rest go on to the normal handling.
    void WndProc(TMessage& m) override {
        seen.push_back(m.Msg);
        if (log_) log_->push_back(m.Msg);
        // Reflected messages are the parent's message number plus CN_BASE. WM_CTLCOLORSTATIC is
        // the highest number the Reflection cases use, so this range covers all of them.
        if (m.Msg >= CN_BASE && m.Msg <= CN_BASE + WM_CTLCOLORSTATIC) {
            // The struct is copied, but a pointer in LParam still refers to the sender's data.
            // Compare it after the call; do not follow it.
            lastReflected = m;
            m.Result = 0x1234;
            return;
        }
        // Keep this the last statement. OnClick may delete this object inside the call, so no
        // member may be touched once it returns.
        TCustomControl::WndProc(m);
    }
    // Searches from the last seen.clear() on, or from construction if the list was not cleared.
    bool Saw(UINT msg) const { return std::find(seen.begin(), seen.end(), msg) != seen.end(); }
    TMessage lastReflected;

protected:
    void Paint() override {
        if (onPaint) onPaint();
    }

private:
    std::vector<UINT>* log_;
};

// A windowless control that paints itself red.
class RedBox : public TGraphicControl {
public:
    // Covers x and y from 10 to 29 in the parent, so a press at (15, 17) there is (5, 7) here.
    explicit RedBox(TComponent* owner) : TGraphicControl(owner) { SetBounds(10, 10, 20, 20); }
    std::vector<POINT> downs;

protected:
    void Paint() override {
        Canvas()->Brush().SetColor(clRed);
        // The canvas has its origin at the control's own corner, hence a rectangle from 0, 0 and
        // not from Left and Top.
        Canvas()->FillRect(RECT{0, 0, Width(), Height()});
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        downs.push_back(POINT{x, y});
        TGraphicControl::MouseDown(button, shift, x, y);
    }
};

// Gives each test a fresh form that is never shown. Tests create controls with the form as owner
// and do not delete them, except where the deletion itself is being tested.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr, "TVclCoreWindowTest");
        form->SetBounds(0, 0, 300, 200);
    }
    // The form goes first and the queue is drained after it, so that messages left by one test are
    // not handled in the middle of the next.
    void TearDown() override {
        form.reset();
        Pump();
    }
    std::unique_ptr<TForm> form;
};

// Packs client coordinates as mouse messages carry them, x in the low word and y in the high word.
// A negative x survives as a signed 16-bit value: -10 becomes 0xFFF6.
LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

// Follows one control through two windows and a second control through deletion. At every stage
// FromHandle must agree with whether the window and the object both still exist.
TEST_F(WindowTest, ObjectIsBoundFromCreationAndUnboundAtNcDestroy) {
    auto* c = new Recorder(form.get());
    c->SetParent(form.get());
    HWND h = c->Handle();
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(TWinControl::FromHandle(h), c);
    // WM_NCCREATE binds before WM_CREATE, so both reach the object.
    std::vector<UINT> windowMessages;
    // The recorder also sees the layer's own CM_ notices, which are not messages from Windows.
    // Dropping them leaves WM_NCCREATE in first place.
    for (UINT m : c->seen)
        if (m < CM_BASE) windowMessages.push_back(m);
    ASSERT_GE(windowMessages.size(), 2u);
    EXPECT_EQ(windowMessages[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_TRUE(c->Saw(WM_CREATE));

    // The window goes while the object stays: WM_NCDESTROY is the last message it gets, then it is unbound.
    c->seen.clear();
    // The handle value is kept in h because the checks below ask about a window that no longer
    // exists.
    c->DestroyHandle();
    EXPECT_FALSE(IsWindow(h));
    ASSERT_FALSE(c->seen.empty());
    EXPECT_TRUE(c->Saw(WM_DESTROY));
    EXPECT_EQ(c->seen.back(), static_cast<UINT>(WM_NCDESTROY));
    EXPECT_FALSE(c->HandleAllocated());
    EXPECT_EQ(TWinControl::FromHandle(h), nullptr);
    // Made again on need, bound again.
    HWND again = c->Handle();
    EXPECT_TRUE(IsWindow(again));
    EXPECT_EQ(TWinControl::FromHandle(again), c);

    // Destroyed from outside: unbound too.
    DestroyWindow(again);
    // DestroyWindow was called directly here, not through DestroyHandle, so the unbinding has to
    // follow from the destroy messages themselves.
    EXPECT_FALSE(c->HandleAllocated());
    EXPECT_EQ(TWinControl::FromHandle(again), nullptr);

    // The object freed: its window goes with it and a late message reaches nothing.
    auto* d = new Recorder(form.get());
    d->SetParent(form.get());
    HWND dh = d->Handle();
    delete d;
    EXPECT_FALSE(IsWindow(dh));
    EXPECT_EQ(TWinControl::FromHandle(dh), nullptr);
    // Sending to a handle that is no longer a window fails and returns 0.
    EXPECT_EQ(SendMessageA(dh, WM_USER, 0, 0), 0);
    // Only c is left. Losing its window twice did not take it off the form, while deleting d did.
    EXPECT_EQ(form->ControlCount(), 1);
}

// The release raises OnClick, which deletes the control while its own WndProc is still on the
// stack. Everything that runs after the handler returns must do without the object.
TEST_F(WindowTest, HandlerMayFreeItsControlWhileTheMessageRuns) {
    auto* c = new Recorder(form.get());
    c->SetParent(form.get());
    HWND h = c->Handle();
    // Made while the object lives, since afterwards c dangles and only the reference can tell that
    // it is gone.
    TObjectRef ref(c);
    // OnClick is a field of the object being freed, so the body does nothing after the delete.
    c->OnClick = [&](TObject* sender) { delete static_cast<Recorder*>(sender); };
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(5, 5));
    EXPECT_FALSE(ref.Alive());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(form->ControlCount(), 0);
}

// The name becomes the end of the generated test name, so it must be unique and made of letters,
// digits or underscores.
struct ReflectCase {
    const char* name;
    UINT msg;
};

class Reflection : public WindowTest, public ::testing::WithParamInterface<ReflectCase> {};

// Sends the form a notification as a child's window would cause it, then checks that the child got
// the same parameters under the CN_ number. How the form can find the child differs by message:
// from the handle in LParam, or from the structure LParam points to.
TEST_P(Reflection, NotificationReachesTheChildObjectAsCnMessage) {
    auto* child = new Recorder(form.get());
    child->SetParent(form.get());
    HWND ch = child->Handle();
    UINT msg = GetParam().msg;
    NMHDR nm = {ch, static_cast<UINT_PTR>(GetDlgCtrlID(ch)), 7};
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(ch));
    dis.hwndItem = ch;
    // MEASUREITEMSTRUCT has no window handle, so the control id is the only link to the child.
    MEASUREITEMSTRUCT mis = {};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(ch));
    WPARAM wp = 0;
    LPARAM lp = reinterpret_cast<LPARAM>(ch);
    if (msg == WM_COMMAND) wp = MAKEWPARAM(GetDlgCtrlID(ch), BN_CLICKED);
    if (msg == WM_NOTIFY) lp = reinterpret_cast<LPARAM>(&nm);
    if (msg == WM_DRAWITEM) lp = reinterpret_cast<LPARAM>(&dis);
    if (msg == WM_MEASUREITEM) lp = reinterpret_cast<LPARAM>(&mis);
    // The colour messages carry a device context in WParam. A real one is passed because a handler
    // may set colours on it, and it is given back after the send.
    if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) wp = reinterpret_cast<WPARAM>(GetDC(ch));
    LRESULT r = SendMessageA(form->Handle(), msg, wp, lp);
    if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ReleaseDC(ch, reinterpret_cast<HDC>(wp));
    EXPECT_EQ(child->lastReflected.Msg, CN_BASE + msg);
    EXPECT_EQ(child->lastReflected.WParam, wp);
    EXPECT_EQ(child->lastReflected.LParam, lp);
    // 0x1234 is set only by Recorder, so seeing it here shows that the form returned the child's
    // result instead of one of its own.
    EXPECT_EQ(r, 0x1234) << "the child's answer is the parent's answer";
}

INSTANTIATE_TEST_SUITE_P(Messages, Reflection,
                         ::testing::Values(ReflectCase{"Command", WM_COMMAND}, ReflectCase{"Notify", WM_NOTIFY},
                                           ReflectCase{"DrawItem", WM_DRAWITEM},
                                           ReflectCase{"MeasureItem", WM_MEASUREITEM},
                                           ReflectCase{"HScroll", WM_HSCROLL}, ReflectCase{"VScroll", WM_VSCROLL},
                                           ReflectCase{"CtlColorStatic", WM_CTLCOLORSTATIC},
                                           ReflectCase{"CtlColorEdit", WM_CTLCOLOREDIT},
                                           ReflectCase{"CtlColorBtn", WM_CTLCOLORBTN}),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses a real STATIC window and no Recorder, so the reflected message gets the layer's own answer:
// a background colour set on the device context and a brush of the same colour.
TEST_F(WindowTest, ReflectedColourOfASystemControlUsesItsFontAndColour) {
    class Static : public TWinControl {
    public:
        using TWinControl::TWinControl;

    protected:
        void CreateParams(TCreateParams& p) override {
            // The base fills in the parameters first, and only then is the class replaced.
            TWinControl::CreateParams(p);
            p.SystemClassName = "STATIC";
        }
    };
    auto* s = new Static(form.get());
    s->SetBounds(0, 0, 40, 20);
    s->SetColor(RGB(0, 0, 255));
    s->SetParent(form.get());
    HWND sh = s->Handle();
    EXPECT_EQ(TWinControl::FromHandle(sh), s);
    HDC dc = GetDC(sh);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(form->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(sh)));
    // Read before ReleaseDC, because a common device context loses its settings when it is
    // released.
    EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 255));
    ReleaseDC(sh, dc);
    LOGBRUSH lb = {};
    // GetObject copies the brush's description, so the test can check the colour without owning
    // the brush.
    ASSERT_TRUE(GetObjectA(brush, sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, RGB(0, 0, 255));
    // The subclassed control is unbound when its window goes.
    delete s;
    EXPECT_EQ(TWinControl::FromHandle(sh), nullptr);
}

// Sends, posts and then removes a handler. The value 43 staying in place after 44 is sent shows
// that the removal worked.
TEST_F(WindowTest, CustomMessageHandlersRunBeforeTheVirtualHandling) {
    const UINT kOpenFiles = WM_USER + 0xCB;
    WPARAM got = 0;
    form->SetMessageHandler(kOpenFiles, [&](TMessage& m) {
        got = m.WParam;
        // This result is what SendMessage returns to the caller.
        m.Result = 1;
        return true;
    });
    EXPECT_EQ(SendMessageA(form->Handle(), kOpenFiles, 42, 0), 1);
    EXPECT_EQ(got, 42u);
    PostMessageA(form->Handle(), kOpenFiles, 43, 0);
    // A posted message waits in the queue, unlike the sent one above, so it needs a pump before
    // got changes.
    Pump();
    EXPECT_EQ(got, 43u);
    form->SetMessageHandler(kOpenFiles, nullptr);
    SendMessageA(form->Handle(), kOpenFiles, 44, 0);
    EXPECT_EQ(got, 43u);
}

// Runs three press and release pairs, of which only the first may raise OnClick, so clicks stays
// at 1 from then on.
TEST_F(WindowTest, ClickNeedsPressAndReleaseInsideAndTheMouseIsCapturedMeanwhile) {
    auto* c = new Recorder(form.get());
    c->SetParent(form.get());
    HWND h = c->Handle();
    int clicks = 0;
    c->OnClick = [&](TObject*) { ++clicks; };
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    // With the capture held, the window is told of the release wherever the pointer is by then.
    EXPECT_EQ(GetCapture(), h);
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(GetCapture(), h);
    // Released outside: no click.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(500, 5));
    EXPECT_EQ(clicks, 1);
    // A control without click events gets no click from the mouse.
    c->ControlStyle &= ~csClickEvents;
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(5, 5));
    EXPECT_EQ(clicks, 1);
}

// Counts transitions, not moves: the second move at (4, 4) is still inside and adds no enter.
TEST_F(WindowTest, MouseEnterAndLeaveNotices) {
    auto* c = new Recorder(form.get());
    c->SetParent(form.get());
    HWND h = c->Handle();
    int enters = 0, leaves = 0;
    c->OnMouseEnter = [&](TObject*) { ++enters; };
    c->OnMouseLeave = [&](TObject*) { ++leaves; };
    SendMessageA(h, WM_MOUSEMOVE, 0, Pt(3, 3));
    SendMessageA(h, WM_MOUSEMOVE, 0, Pt(4, 4));
    EXPECT_EQ(enters, 1);
    EXPECT_TRUE(c->MouseInside());
    // Windows sends this only after tracking a real pointer, so the test supplies it by hand.
    SendMessageA(h, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(c->MouseInside());
    // While captured, moving out is a leave and moving back an enter.
    SendMessageA(h, WM_MOUSEMOVE, 0, Pt(5, 5));
    EXPECT_EQ(enters, 2);
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, Pt(-10, 5));
    EXPECT_EQ(leaves, 2);
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, Pt(6, 5));
    EXPECT_EQ(enters, 3);
    // Ends the capture so that it does not reach into the next test.
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(6, 5));
}

// The box has no window, so its messages go to the panel's handle and the panel passes them on
// with the box's corner subtracted: (15, 17) less (10, 10) is (5, 7).
TEST_F(WindowTest, WindowlessChildGetsMouseInItsOwnCoordinatesAndIsPaintedByItsParent) {
    auto* panel = new Recorder(form.get());
    panel->SetBounds(0, 0, 100, 100);
    panel->SetParent(form.get());
    auto* box = new RedBox(form.get());
    // Owner and parent differ on purpose: the form owns the box, while the panel places it, routes
    // its mouse input and paints it.
    box->SetParent(panel);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    HWND h = panel->Handle();
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(15, 17));
    ASSERT_EQ(box->downs.size(), 1u);
    EXPECT_EQ(box->downs[0].x, 5);
    EXPECT_EQ(box->downs[0].y, 7);
    EXPECT_TRUE(box->MouseCapture());
    // Captured through the parent: the release outside the box still goes to it (and is no click).
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(80, 80));
    EXPECT_EQ(clicks, 0);
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(12, 12));
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(12, 12));
    EXPECT_EQ(clicks, 1);
    // Outside the box the panel itself gets the press.
    size_t before = box->downs.size();
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Pt(60, 60));
    SendMessageA(h, WM_LBUTTONUP, 0, Pt(60, 60));
    EXPECT_EQ(box->downs.size(), before);

    // Painting the panel into a memory DC paints the box at its place.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's device context. One made from the new memory context
    // would be monochrome and could not hold the red.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 100, 100);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 100, 100};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The form is hidden and would get no WM_PAINT, so the panel is asked to draw into the given
    // context instead. The panel draws nothing itself here, so (50, 50) stays white.
    SendMessageA(h, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
    EXPECT_EQ(GetPixel(mem, 15, 15), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 50, 50), RGB(255, 255, 255));
    box->SetVisible(false);
    // Filled again, or the red from the first pass would still be there and hide the result.
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SendMessageA(h, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
    EXPECT_EQ(GetPixel(mem, 15, 15), RGB(255, 255, 255));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TEST_F(WindowTest, CustomControlSwallowsEraseAndOtherWindowsFillTheirColour) {
    auto* c = new Recorder(form.get());
    c->SetParent(form.get());
    HDC dc = GetDC(c->Handle());
    // An answer of 1 tells Windows that the background is done, so it does not erase it.
    EXPECT_EQ(SendMessageA(c->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    ReleaseDC(c->Handle(), dc);

    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 10, 10);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    form->SetColor(RGB(0, 128, 0));
    // A memory context is passed so that the fill can be read back without showing the form.
    EXPECT_EQ(SendMessageA(form->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0), 1);
    EXPECT_EQ(GetPixel(mem, 2, 2), RGB(0, 128, 0));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// Each property is checked twice over: the child follows its parent until it gets a value of its
// own, and from then on it ignores the parent.
TEST_F(WindowTest, EnabledAndFontChangesReachTheControlAsNotices) {
    auto* c = new Recorder(form.get());
    c->SetParent(form.get());
    HWND h = c->Handle();
    c->SetEnabled(false);
    EXPECT_TRUE(c->Saw(CM_ENABLEDCHANGED));
    EXPECT_FALSE(IsWindowEnabled(h));
    c->SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(h));

    // A font change on the form reaches a child that follows its parent's font.
    form->Font()->SetSize(14);
    EXPECT_TRUE(c->Saw(CM_FONTCHANGED));
    EXPECT_EQ(c->Font()->Size(), 14);
    // Colour follows the parent only when asked to.
    c->SetParentColor(true);
    form->SetColor(RGB(1, 2, 3));
    EXPECT_EQ(c->Color(), RGB(1, 2, 3));
    // Setting a colour directly ends the following that SetParentColor(true) began, so the form's
    // next change does not reach the child.
    c->SetColor(clWhite);
    form->SetColor(RGB(4, 5, 6));
    EXPECT_EQ(c->Color(), clWhite);

    // A child with its own font keeps it.
    c->Font()->SetSize(9);
    form->Font()->SetSize(20);
    EXPECT_EQ(c->Font()->Size(), 9);
}

// Starts from a client area of 200 by 100 and grows it to 300 by 150. Aligned children are laid
// out again from the new size, while anchored ones keep their distance to the anchored edges.
TEST_F(WindowTest, AlignedAndAnchoredChildrenFollowTheParentsSize) {
    form->SetClientSize(200, 100);
    auto* top = new Recorder(form.get());
    top->SetBounds(0, 0, 10, 20);
    // Top alignment overrides the width of 10 but keeps the height of 20, which leaves 100 - 20 =
    // 80 for the client-aligned child.
    top->SetAlign(alTop);
    top->SetParent(form.get());
    auto* client = new Recorder(form.get());
    client->SetAlign(alClient);
    client->SetParent(form.get());
    auto* corner = new Recorder(form.get());
    corner->SetBounds(150, 70, 40, 20);  // 10 from the right, 10 from the bottom
    corner->SetParent(form.get());
    corner->SetAnchors(akRight | akBottom);
    auto* stretch = new Recorder(form.get());
    stretch->SetBounds(10, 30, 170, 10);  // 20 from the right
    stretch->SetParent(form.get());
    stretch->SetAnchors(akLeft | akTop | akRight);

    EXPECT_EQ(top->Width(), 200);
    EXPECT_EQ(client->Top(), 20);
    EXPECT_EQ(client->Height(), 80);

    form->SetClientSize(300, 150);
    Pump();
    EXPECT_EQ(top->Width(), 300);
    EXPECT_EQ(client->Width(), 300);
    EXPECT_EQ(client->Height(), 130);
    // The right and bottom gaps of 10 are kept: 300 - 10 - 40 = 250, and 150 - 10 - 20 = 120 for
    // the top.
    EXPECT_EQ(corner->Left(), 250);
    EXPECT_EQ(corner->Top(), 120);
    EXPECT_EQ(corner->Width(), 40);
    EXPECT_EQ(stretch->Left(), 10);
    // Held on both sides, so the width gives way: 300 - 10 - 20 = 270.
    EXPECT_EQ(stretch->Width(), 270);
    RECT r;
    // Asks Windows where the window is, to show that the real window moved and not just the stored
    // bounds.
    GetWindowRect(corner->Handle(), &r);
    POINT p{r.left, r.top};
    ScreenToClient(form->Handle(), &p);
    EXPECT_EQ(p.x, 250);
}

// The clicks are posted so that they run from the application's loop. The second pair is handled
// only if the first exception left the loop and the control working.
TEST_F(WindowTest, ExceptionInAHandlerGoesToOnExceptionAndTheLoopGoesOn) {
    std::vector<std::string> shown;
    Application->OnException = [&](TObject*, const std::exception& e) { shown.push_back(e.what()); };
    auto* c = new Recorder(form.get());
    c->SetParent(form.get());
    int clicks = 0;
    c->OnClick = [&](TObject*) {
        ++clicks;
        throw Exception("disk full");
    };
    PostMessageA(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    PostMessageA(c->Handle(), WM_LBUTTONUP, 0, Pt(5, 5));
    PostMessageA(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 5));
    PostMessageA(c->Handle(), WM_LBUTTONUP, 0, Pt(5, 5));
    Pump();
    // Application outlives this test and the handler refers to the local vector, so it must be
    // removed before the test returns.
    Application->OnException = nullptr;
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"disk full", "disk full"}));
}

// Replaces the message box with a function that records its arguments, so nothing waits for a
// user.
TEST_F(WindowTest, WithoutOnExceptionTheErrorIsShownThroughTheMessageBoxSeam) {
    std::string text, caption;
    unsigned flags = 0;
    SetMessageBoxHook([&](HWND, const std::string& t, const std::string& c, unsigned f) {
        text = t;
        caption = c;
        flags = f;
        return IDOK;
    });
    Application->SetTitle("Arvane Audio Kestrune");
    // Throws a standard exception, not the library's own type, to show that both kinds are
    // reported.
    form->SetMessageHandler(WM_USER + 5, [](TMessage&) -> bool { throw std::runtime_error("Cannot open file"); });
    // The message is sent, so the error has been caught and shown by the time this returns and no
    // pump is needed.
    SendMessageA(form->Handle(), WM_USER + 5, 0, 0);
    SetMessageBoxHook(nullptr);
    // The text gains a closing full stop that the exception did not have.
    EXPECT_EQ(text, "Cannot open file.");
    EXPECT_EQ(caption, "Arvane Audio Kestrune");
    EXPECT_TRUE(flags & MB_ICONSTOP);
}
