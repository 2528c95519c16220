// Keys beyond shortcuts: accelerator characters, dialog keys, focus notices, the form's own paint.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Pump.h"
#include "vcl/Forms.h"

using namespace vcl;
using vclcore_test::Pump;
using vclcore_test::PumpUntil;

namespace {

// Takes its accelerator character ("&R") as dialog character and Enter as dialog key.
class AccelButton : public TCustomControl {
public:
    // The character must be given in upper case, because WndProc compares it with the result of
    // toupper.
    AccelButton(TComponent* owner, char accel) : TCustomControl(owner), accel_(accel) {
        SetBounds(0, 0, 40, 20);
        TabStop = true;
    }
    int accelHits = 0, enterHits = 0;
    // Controls named by CM_FOCUSCHANGED, in order of arrival; the last entry is the newest focus.
    std::vector<TWinControl*> focusNotices;
    void WndProc(TMessage& m) override {
        // Returning with Result 1 and without calling the base claims the character. When it
        // doesn't match, the message falls through to TCustomControl.
        if (m.Msg == CM_DIALOGCHAR && toupper(static_cast<int>(m.WParam)) == accel_) {
            ++accelHits;
            m.Result = 1;
            return;
        }
        // Just the 'D' instance takes Enter and so plays the default button. The 'R' instance lets
        // it pass, which lets a test press Enter on one control and see it arrive at the other.
        if (m.Msg == CM_DIALOGKEY && m.WParam == VK_RETURN && accel_ == 'D') {
            ++enterHits;
            m.Result = 1;
            return;
        }
        // Recorded but not claimed: the base class still gets the message.
        if (m.Msg == CM_FOCUSCHANGED) focusNotices.push_back(reinterpret_cast<TWinControl*>(m.LParam));
        TCustomControl::WndProc(m);
    }

private:
    int accel_;
};

// Builds one form with two controls side by side, rec with accelerator R and def with accelerator
// D. The form owns both, so the raw pointers are valid just as long as the form is.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr, "TVclCoreKeysForm");
        form->SetBounds(0, 0, 300, 200);
        rec = new AccelButton(form.get(), 'R');
        rec->SetParent(form.get());
        def = new AccelButton(form.get(), 'D');
        def->SetLeft(50);
        def->SetParent(form.get());
    }
    void TearDown() override {
        form.reset();
        // Drains what is left in this thread's queue, so that nothing posted by one test runs
        // during the next.
        Pump();
    }
    std::unique_ptr<TForm> form;
    AccelButton* rec = nullptr;
    AccelButton* def = nullptr;
};

}  // namespace

TEST_F(KeysTest, AcceleratorCharactersAreOfferedToTheControlsOfTheForm) {
    // Alt+R typed anywhere on the form reaches the control whose accelerator it is.
    SendMessageA(def->Handle(), WM_SYSCHAR, 'r', 1 << 29);
    EXPECT_EQ(rec->accelHits, 1);
    // A plain character on a control that takes no characters is a dialog character too.
    SendMessageA(def->Handle(), WM_CHAR, 'R', 0);
    EXPECT_EQ(rec->accelHits, 2);
    // A character handled by OnKeyPress is not.
    def->OnKeyPress = [](TObject*, char& key) { key = 0; };
    SendMessageA(def->Handle(), WM_CHAR, 'R', 0);
    EXPECT_EQ(rec->accelHits, 2);
}

TEST_F(KeysTest, EnterNobodyWantsIsADialogKeyForTheForm) {
    // Posted so that it passes through the message loop. The key is aimed at rec, which doesn't
    // claim Enter, and ends up at def.
    PostMessageA(rec->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(def->enterHits, 1);
    // A control that wants every key keeps Enter for itself.
    rec->SetMessageHandler(WM_GETDLGCODE, [](TMessage& m) {
        m.Result = DLGC_WANTALLKEYS;
        return true;
    });
    PostMessageA(rec->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(def->enterHits, 1);
}

TEST_F(KeysTest, FocusMakesTheActiveControlAndEveryControlHearsOfIt) {
    form->Show();
    Pump();
    std::vector<std::string> events;
    rec->OnEnter = [&](TObject*) { events.push_back("rec enter"); };
    rec->OnExit = [&](TObject*) { events.push_back("rec exit"); };
    def->OnEnter = [&](TObject*) { events.push_back("def enter"); };
    rec->SetFocus();
    EXPECT_EQ(GetFocus(), rec->Handle());
    EXPECT_EQ(form->ActiveControl(), rec);
    def->SetFocus();
    EXPECT_EQ(form->ActiveControl(), def);
    // The old control's exit comes before the new control's enter.
    EXPECT_EQ(events, (std::vector<std::string>{"rec enter", "rec exit", "def enter"}));
    ASSERT_FALSE(rec->focusNotices.empty());
    EXPECT_EQ(rec->focusNotices.back(), def);
    // Tab moves on in tab order and comes round again.
    PostMessageA(def->Handle(), WM_KEYDOWN, VK_TAB, 0);
    Pump();
    EXPECT_EQ(GetFocus(), rec->Handle());
}

// Has the form paint into a memory bitmap through WM_PRINTCLIENT, so that the result doesn't
// depend on what is visible on the screen. The fill covers pixels 0 to 4 each way, and (2, 2) lies
// inside it.
TEST_F(KeysTest, FormPaintsThroughItsCanvas) {
    form->OnPaint = [&](TObject*) {
        form->Canvas()->Brush().SetColor(clBlue);
        form->Canvas()->FillRect(RECT{0, 0, 5, 5});
    };
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with it would have no blue.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 300, 200);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    SendMessageA(form->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
    EXPECT_EQ(GetPixel(mem, 2, 2), RGB(0, 0, 255));
    EXPECT_EQ(form->Canvas()->HandleAllocated(), false) << "the canvas holds the DC only while painting";
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// The system button turns the mouse messages into a BN_CLICKED notification to its parent, which
// comes back to the control as CN_COMMAND. If the mouse-up also raised a click of its own, the
// count would be 2 and not 1.
TEST_F(KeysTest, SystemControlClicksComeOnlyFromItsNotification) {
    class SysButton : public TWinControl {
    public:
        using TWinControl::TWinControl;
        int clicks = 0;
        void WndProc(TMessage& m) override {
            if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == BN_CLICKED) {
                Click();
                return;
            }
            TWinControl::WndProc(m);
        }

    protected:
        // The base fills the parameters first; the changes then turn the window into a system push
        // button.
        void CreateParams(TCreateParams& p) override {
            TWinControl::CreateParams(p);
            p.SystemClassName = "BUTTON";
            p.Style |= BS_PUSHBUTTON;
        }
    };
    auto* b = new SysButton(form.get());
    b->SetBounds(100, 100, 60, 24);
    b->SetParent(form.get());
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    SendMessageA(b->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(b->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(clicks, 1);
}

// A state set before the form is shown is remembered and applied by Show. After that a change acts
// on the window at once.
TEST_F(KeysTest, WindowStateFollowsTheWindow) {
    form->SetWindowState(wsMaximized);
    EXPECT_EQ(form->WindowState(), wsMaximized);  // kept until shown
    form->Show();
    EXPECT_TRUE(IsZoomed(form->Handle()));
    form->SetWindowState(wsNormal);
    EXPECT_FALSE(IsZoomed(form->Handle()));
    EXPECT_EQ(form->WindowState(), wsNormal);
}
