// The picture buttons and the power button: caption shortening, mouse, key and accelerator sequences
// with their events, and the painted looks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "controls/CoolButton.h"
#include "controls/EQBmpBtn.h"
#include "controls/RectBtnEx.h"
#include "controls/SimplePowerButton.h"

using namespace vcl;
using skins_test::Host;
using skins_test::Pixel;
using skins_test::Render;

namespace {

// A picture of one colour, with an optional other colour at the bottom-left corner.
void Solid(TPicture& p, int w, int h, TColor color, TColor corner = clNone) {
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    b->Canvas().Brush().SetColor(color);
    b->Canvas().FillRect(RECT{0, 0, w, h});
    // VCL takes a bitmap's transparent colour from its bottom-left pixel. Giving that pixel its
    // own colour keeps the rest of a glyph visible; otherwise the whole glyph would vanish.
    if (corner != clNone) b->Canvas().SetPixels(0, h - 1, corner);
    p.SetGraphic(std::move(b));
}

// Bit 29 of a key message's LPARAM is set while Alt is held down.
constexpr LPARAM kAlt = 1 << 29;

// Each test hooks up only the handlers it needs; the other counts stay 0.
struct Counter {
    int clicks = 0, downs = 0, mouseDowns = 0, mouseUps = 0, shortcuts = 0, buttonDowns = 0, buttonUps = 0;
};

}  // namespace

TEST(RectBtnEx, CaptionShortening) {
    // A fixed width per character stands in for font measuring, so the expected results don't
    // depend on installed fonts.
    auto fivePerChar = [](const std::string& s) { return static_cast<int>(s.size()) * 5; };
    struct Case {
        std::string text;
        int limit;
        std::string shown;
    } cases[] = {
        {"Hello", 0, ""},
        {"Hello", -3, ""},
        {"Hi", 73, "Hi"},
        {"abcdefghijklmnopqrst", 73, "abcdefghijkl..."},  // 14 characters fit, two more go
        {"abcdefghijklmno", 75, "abcdefghijkl..."},       // exactly the limit is too wide
        {"ab", 10, "..."},
        {"a", 5, "..."},
        {"", 5, ""},
    };
    // The dots aren't measured again: with limit 73 the result has 15 characters, 75 pixels wide.
    // For "ab" at limit 10 only one character fits, and dropping two more leaves nothing but the
    // dots.
    for (const Case& c : cases) EXPECT_EQ(ShortenRectBtnCaption(c.text, c.limit, fivePerChar), c.shown) << c.text << " " << c.limit;
}

TEST(RectBtnEx, ShortensAgainstTheFreeWidth) {
    Host host;
    auto* b = host.Add(new TKTR32RectBtnEx(&host.Form()));
    b->SetBounds(10, 10, 100, 30);
    b->SetImageLeftPos(3);
    b->SetCaptionLeftPos(24);
    b->SetCaption("A long document name.wav that cannot fit");
    // A black face with a white caption makes every pixel that isn't black count as caption ink.
    b->SetColor(clBlack);
    b->SetButtonUpCaptionColor(clWhite);
    auto face = Render(*b);
    // Nothing is written past 24 + 73 (+ the "..." that is not measured again, a few pixels).
    int inkRight = 0;
    // Columns are scanned from left to right, so the last hit is the rightmost ink.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 30; ++y)
            if (Pixel(*face, x, y) != clBlack) inkRight = x;
    // The lower bound catches a caption cut far too short, the upper one a caption running to the
    // button's edge.
    EXPECT_GT(inkRight, 60);
    EXPECT_LT(inkRight, 99);
}

TEST(RectBtnEx, MouseSequences) {
    // The expected state after the action. The fields down and drawnUp differ on purpose: a press
    // that switches a toggle off clears down at once, yet the button looks pressed until the
    // release.
    struct Step {
        char action;  // 'p' press, 'r' release inside, 'o' release outside
        bool down, drawnUp;
        int clicks;
    };
    // A toggle flips on the press, not on the click. A release outside flips it back and gives no
    // click, so a button that was down before returns to being down.
    struct Case {
        const char* what;
        bool toggle, canChange;
        std::vector<Step> steps;
    } cases[] = {
        {"push", false, true, {{'p', false, false, 0}, {'r', false, true, 1}}},
        {"push released outside", false, true, {{'p', false, false, 0}, {'o', false, true, 0}}},
        {"toggle down and up", true, true, {{'p', true, false, 0}, {'r', true, false, 1}, {'p', false, false, 1}, {'r', false, true, 2}}},
        {"toggle released outside is undone", true, true, {{'p', true, false, 0}, {'o', false, true, 0}}},
        {"toggle down, then undone release", true, true, {{'p', true, false, 0}, {'r', true, false, 1}, {'p', false, false, 1}, {'o', true, false, 1}}},
        {"cannot change state", true, false, {{'p', false, true, 0}, {'r', false, true, 0}}},
    };
    for (const Case& c : cases) {
        // A new form and button for each case, so no toggle state carries over to the next.
        Host host;
        auto* b = host.Add(new TKTR32RectBtnEx(&host.Form()));
        b->ToggleButton = c.toggle;
        b->CanChangeState = c.canChange;
        int clicks = 0, mouseDowns = 0;
        b->OnClick = [&](TObject*) { ++clicks; };
        b->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++mouseDowns; };
        for (const Step& s : c.steps) {
            if (s.action == 'p') skins_test::Press(*b, 5, 5);
            if (s.action == 'r') skins_test::Release(*b, 5, 5);
            // The button is 90 wide by default, so x = 95 is just outside it.
            if (s.action == 'o') skins_test::Release(*b, 95, 5);
            EXPECT_EQ(b->Down(), s.down) << c.what;
            EXPECT_EQ(b->DrawnUp(), s.drawnUp) << c.what;
            EXPECT_EQ(clicks, s.clicks) << c.what;
        }
        // A button that can't change state doesn't even raise OnMouseDown.
        EXPECT_EQ(mouseDowns > 0, c.canChange) << c.what;
    }
}

TEST(RectBtnEx, DownEnabledAndPaint) {
    Host host;
    auto* b = host.Add(new TKTR32RectBtnEx(&host.Form()));
    EXPECT_EQ(b->Width(), 90);
    EXPECT_EQ(b->Height(), 30);
    b->SetColor(clRed);
    b->SetDownColor(clBlue);
    b->SetDrawBorder(true);
    TPicture up, down, dis;
    Solid(up, 10, 10, clLime);
    Solid(down, 10, 10, clYellow);
    Solid(dis, 10, 10, clFuchsia);
    b->SetUpImage(up);
    b->SetDownImage(down);
    b->SetDisabledImage(dis);
    b->SetImageLeftPos(3);

    auto face = Render(*b);
    // Column 45 is clear of both the image, which covers columns 3 to 12, and the border, so this
    // is the plain face colour.
    EXPECT_EQ(Pixel(*face, 45, 5), clRed);
    // White at the top left and black at the bottom right make the raised border; once the button
    // is down, the top left turns black.
    EXPECT_EQ(Pixel(*face, 0, 0), clWhite);
    EXPECT_EQ(Pixel(*face, 89, 29), clBlack);
    EXPECT_EQ(Pixel(*face, 45, 28), RGB(128, 128, 128));
    EXPECT_EQ(Pixel(*face, 5, 12), clLime);  // y = round((30 - 10) / 2)
    // Checks that painting recorded no error.
    EXPECT_EQ(b->LastError().Code, 0);

    b->SetDown(true);
    EXPECT_FALSE(b->DrawnUp());
    face = Render(*b);
    EXPECT_EQ(Pixel(*face, 45, 5), clBlue);
    EXPECT_EQ(Pixel(*face, 0, 0), clBlack);
    EXPECT_EQ(Pixel(*face, 5, 12), clYellow);

    // Disabling wins over Down: the button is drawn up with the disabled image although Down is
    // still set. Unlike TEQBmpButton below, it also disables its window.
    b->SetEnabled(false);
    EXPECT_TRUE(b->DrawnUp());
    EXPECT_FALSE(IsWindowEnabled(b->Handle()));
    face = Render(*b);
    EXPECT_EQ(Pixel(*face, 5, 12), clFuchsia);
    b->SetDown(false);
    EXPECT_TRUE(b->DrawnUp());
}

TEST(EQBmpButton, DisabledRaisesMouseEventsButNeverClicks) {
    Host host;
    auto* b = host.Add(new TEQBmpButton(&host.Form()));
    Counter n;
    b->OnClick = [&](TObject*) { ++n.clicks; };
    b->OnDown = [&](TObject*) { ++n.downs; };
    b->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++n.mouseDowns; };
    b->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++n.mouseUps; };
    // The disabled state lives in the control only. Mouse messages therefore keep arriving and
    // raise OnMouseDown and OnMouseUp, while OnDown and OnClick stay silent.
    b->SetEnabled(false);
    EXPECT_TRUE(IsWindowEnabled(b->Handle()));  // the window stays enabled
    skins_test::Press(*b, 5, 5);
    skins_test::Release(*b, 5, 5);
    skins_test::Char(*b, '\r');
    // The program can't press a disabled button either.
    b->SetPressed(true);
    EXPECT_FALSE(b->Pressed());
    EXPECT_EQ(n.mouseDowns, 1);
    EXPECT_EQ(n.mouseUps, 1);
    EXPECT_EQ(n.clicks, 0);
    EXPECT_EQ(n.downs, 0);
    // The message is sent directly, so the button is told about focus without depending on which
    // window really has it.
    SendMessageA(b->Handle(), WM_SETFOCUS, 0, 0);
    EXPECT_FALSE(b->HasFocusLook());
}

TEST(EQBmpButton, MouseSequences) {
    // The click here needs only a release that follows a press, wherever it happens: releasing
    // outside still clicks, and so does releasing after the pointer has left. A release with no
    // press before it does nothing.
    struct Case {
        const char* what;
        bool toggle;
        std::vector<char> actions;  // p press, r release inside, o release outside, l mouse leave, d double click
        bool pressed;
        int downs, clicks;
    } cases[] = {
        {"push", false, {'p', 'r'}, false, 1, 1},
        {"released outside still clicks", false, {'p', 'o'}, false, 1, 1},
        {"leave unpresses, the release still clicks", false, {'p', 'l'}, false, 1, 0},
        {"leave then release", false, {'p', 'l', 'r'}, false, 1, 1},
        {"toggle", true, {'p', 'r'}, true, 1, 1},
        {"toggle twice", true, {'p', 'r', 'p', 'r'}, false, 2, 2},
        {"toggle keeps through leave", true, {'p', 'l'}, true, 1, 0},
        {"release without capture", false, {'r'}, false, 0, 0},
        {"double click presses", true, {'d'}, true, 0, 0},
    };
    for (const Case& c : cases) {
        Host host;
        auto* b = host.Add(new TEQBmpButton(&host.Form()));
        b->ToggleButton = c.toggle;
        Counter n;
        b->OnClick = [&](TObject*) { ++n.clicks; };
        b->OnDown = [&](TObject*) { ++n.downs; };
        for (char a : c.actions) {
            if (a == 'p') skins_test::Press(*b, 5, 5);
            if (a == 'r') skins_test::Release(*b, 5, 5);
            if (a == 'o') skins_test::Release(*b, 300, 300);
            // Sent by hand, because no real pointer moves over the button during the test.
            if (a == 'l') b->Perform(CM_MOUSELEAVE);
            // A double click flips the toggle but raises neither OnDown nor OnClick.
            if (a == 'd') SendMessageA(b->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, skins_test::Point(5, 5));
        }
        EXPECT_EQ(b->Pressed(), c.pressed) << c.what;
        EXPECT_EQ(n.downs, c.downs) << c.what;
        EXPECT_EQ(n.clicks, c.clicks) << c.what;
        // A case without a release, such as a press followed by a leave, could still hold the
        // mouse when the next one starts.
        ReleaseCapture();
    }
}

TEST(EQBmpButton, KeysAndAccelerator) {
    Host host;
    auto* b = host.Add(new TEQBmpButton(&host.Form()));
    b->SetCaption("&Play");
    Counter n;
    // Counts before it throws, so the test can tell a click whose exception was caught from a
    // click that never came.
    b->OnClick = [&](TObject*) {
        ++n.clicks;
        throw Exception("swallowed by the accelerator");
    };
    host.Form().Show();
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'p', 0), 1);  // consumed without Alt
    EXPECT_EQ(n.clicks, 0);
    // With Alt the button clicks, and the call still returns 1 although the handler threw.
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'P', kAlt), 1);
    EXPECT_EQ(n.clicks, 1);
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'x', kAlt), 0);
    b->ToggleButton = true;
    host.Form().Perform(CM_DIALOGCHAR, 'p', kAlt);
    EXPECT_TRUE(b->Pressed());
    // The exception is caught on the accelerator path; the key press below reaches the button as a
    // window message, so it gets a handler that doesn't throw.
    b->OnClick = [&](TObject*) { ++n.clicks; };
    skins_test::Char(*b, ' ');
    EXPECT_FALSE(b->Pressed());
    // Two clicks came from the accelerator and one from the space bar, which also switched the
    // toggle off again.
    EXPECT_EQ(n.clicks, 3);
    b->SetEnabled(false);
    // A disabled button leaves its accelerator unconsumed, unlike an enabled one pressed without
    // Alt.
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'p', kAlt), 0);
    skins_test::Char(*b, '\r');
    EXPECT_EQ(n.clicks, 3);
    host.Form().Hide();
}

TEST(EQBmpButton, PaintedLooks) {
    Host host;
    auto* b = host.Add(new TEQBmpButton(&host.Form()));
    // The same size as the pictures, so they cover the whole button without stretching.
    b->SetBounds(10, 10, 40, 30);
    TPicture up, down, dis, glyph;
    Solid(up, 40, 30, clBlue);
    Solid(down, 40, 30, clNavy);
    Solid(dis, 40, 30, clGreen);
    // An 8 by 8 glyph placed at (4, 4) covers 4 to 11 both ways, so its white bottom-left pixel
    // falls on (4, 11), where the blue picture must show through.
    Solid(glyph, 8, 8, clRed, clWhite);
    b->SetUpImage(up);
    b->SetDownImage(down);
    b->SetDisImage(dis);
    b->SetGlyph(glyph);

    auto face = Render(*b);
    EXPECT_EQ(Pixel(*face, 30, 20), clBlue);
    EXPECT_EQ(Pixel(*face, 7, 7), clRed);      // glyph at (GlyphLeft, GlyphTop) = (4, 4)
    EXPECT_EQ(Pixel(*face, 4, 11), clBlue);    // its transparent corner

    b->SetPressed(true);  // no GlyphDown: no glyph while pressed
    face = Render(*b);
    EXPECT_EQ(Pixel(*face, 8, 8), clNavy);
    EXPECT_EQ(Pixel(*face, 30, 20), clNavy);

    b->SetPressed(false);
    b->SetEnabled(false);
    face = Render(*b);
    EXPECT_EQ(Pixel(*face, 30, 20), clGreen);
    // The expected grey comes from the control's own function, so this checks that the glyph is
    // greyed and in place, not the formula itself.
    int g = DisabledGreyLevel(clRed, 50);
    EXPECT_EQ(Pixel(*face, 7, 7), RGB(g, g, g));

    b->SetEnabled(true);
    // An empty picture removes the glyph, so the checks below see only the button image.
    b->SetGlyph(TPicture());
    TPicture keyed;
    // The picture is a single colour, so with transparency on all of it drops out and the
    // background colour shows.
    Solid(keyed, 40, 30, RGB(0, 255, 0));
    b->SetUpImage(keyed);
    b->SetUseTransparency(true);
    b->SetBgColor(clMaroon);
    face = Render(*b);
    EXPECT_EQ(Pixel(*face, 30, 20), clMaroon);

    b->SetUseTransparency(false);
    // The frame is drawn over the picture: the centre keeps the picture's colour and the corner
    // doesn't.
    b->SetDraw3dBorder(true);
    b->SetStretch(true);
    face = Render(*b);
    EXPECT_EQ(Pixel(*face, 20, 15), RGB(0, 255, 0));
    EXPECT_NE(Pixel(*face, 39, 29), RGB(0, 255, 0));  // the frame
}

// A null tint gives plain grey; otherwise the grey level scales each channel of the tint. Level
// 128 of 255 turns 200, 100, 50 into 100, 50, 25, and white leaves the tint as it is.
TEST(PowerButton, TintedGrey) {
    TColor tint = RGB(200, 100, 50);
    EXPECT_EQ(PowerButtonTintedGrey(clBlack, nullptr, 50), RGB(128, 128, 128));
    EXPECT_EQ(PowerButtonTintedGrey(clBlack, &tint, 50), RGB(100, 50, 25));
    EXPECT_EQ(PowerButtonTintedGrey(clWhite, &tint, 60), RGB(200, 100, 50));
}

TEST(PowerButton, DisabledNeverClicks) {
    Host host;
    host.Form().Show();
    auto* b = host.Add(new TSimplePowerButton(&host.Form()));
    // This button starts out disabled, so tests that need clicks have to enable it first.
    EXPECT_FALSE(b->Enabled());
    Counter n;
    b->OnClick = [&](TObject*) { ++n.clicks; };
    b->OnButtonMouseDown = [&](TObject*) { ++n.buttonDowns; };
    skins_test::Press(*b, 5, 5);
    skins_test::Release(*b, 5, 5);
    SendMessageA(b->Handle(), WM_SETFOCUS, 0, 0);
    EXPECT_FALSE(b->HasFocusLook());
    b->SetFocus();
    skins_test::Char(*b, '\r');
    // Imitates the notice that a standard Windows button sends to its parent. It takes another
    // route than the mouse messages, so it needs its own check against the disabled state.
    SendMessageA(host.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b->Handle()), BN_CLICKED),
                 reinterpret_cast<LPARAM>(b->Handle()));
    EXPECT_EQ(n.clicks, 0);
    EXPECT_EQ(n.buttonDowns, 0);
    host.Form().Hide();
}

TEST(PowerButton, ClicksByMouseKeysCommandAndAccelerator) {
    Host host;
    host.Form().Show();
    auto* b = host.Add(new TSimplePowerButton(&host.Form()));
    auto* other = host.Add(new TSimplePowerButton(&host.Form()), 100, 10);
    b->SetEnabled(true);
    other->SetEnabled(true);
    b->SetCaption("&Record");
    // A click copies this value to the form, which is how a button closes a modal dialog.
    b->ModalResult = mrOk;
    Counter n;
    b->OnClick = [&](TObject*) { ++n.clicks; };
    b->OnShortcutPress = [&](TObject*) { ++n.shortcuts; };
    b->OnButtonMouseDown = [&](TObject*) { ++n.buttonDowns; };
    b->OnButtonMouseUp = [&](TObject*) { ++n.buttonUps; };
    // Clears the thread's key state, so a key really held during the run can't change the results.
    // Setting the high bit, 0x80, marks a key as down.
    BYTE keys[256] = {};
    SetKeyboardState(keys);

    skins_test::Press(*b, 5, 5);
    EXPECT_EQ(b->Look(), 1);
    skins_test::Release(*b, 5, 5);
    EXPECT_EQ(b->Look(), 0);
    EXPECT_EQ(n.clicks, 1);
    EXPECT_EQ(n.buttonDowns, 1);
    EXPECT_EQ(n.buttonUps, 1);
    EXPECT_EQ(host.Form().ModalResult(), mrOk);
    // Reset so that the result of this click doesn't stay on the form for the later steps.
    host.Form().SetModalResult(mrNone);

    skins_test::Press(*b, 5, 5);
    skins_test::Release(*b, 300, 5);  // outside: no click
    EXPECT_EQ(n.clicks, 1);

    SendMessageA(host.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b->Handle()), BN_CLICKED),
                 reinterpret_cast<LPARAM>(b->Handle()));
    EXPECT_EQ(n.clicks, 2);
    // A click that comes through WM_COMMAND doesn't count as a shortcut; only the keyboard and
    // accelerator clicks below do.
    EXPECT_EQ(n.shortcuts, 0);

    // Moves the focus away first, because Enter works only on the focused button.
    other->SetFocus();
    skins_test::Char(*b, '\r');  // not focused: Enter does nothing
    EXPECT_EQ(n.clicks, 2);
    b->SetFocus();
    skins_test::Char(*b, '\r');
    skins_test::Char(*b, ' ');
    EXPECT_EQ(n.clicks, 4);
    EXPECT_EQ(n.shortcuts, 2);
    skins_test::Char(*b, 27);  // Esc without Cancel
    EXPECT_EQ(n.clicks, 4);
    // Cancel is what lets Esc click; the same key did nothing a moment ago.
    b->Cancel = true;
    skins_test::Char(*b, 27);
    EXPECT_EQ(n.clicks, 5);

    keys[VK_SHIFT] = 0x80;  // a shifted Enter is no keyboard click
    SetKeyboardState(keys);
    skins_test::Char(*b, '\r');
    EXPECT_EQ(n.clicks, 5);
    // Shift has to be released again before the accelerator steps, which expect no modifier but
    // Alt.
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);

    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'r', 0), 1);  // consumed, no click
    EXPECT_EQ(n.clicks, 5);
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'r', kAlt), 1);
    EXPECT_EQ(n.clicks, 6);
    // Enter, Space, Esc and Alt+R, one each; the shifted Enter and the plain letter add nothing.
    EXPECT_EQ(n.shortcuts, 4);
    EXPECT_EQ(b->Look(), 0);
    host.Form().Hide();
}

TEST(PowerButton, LooksInColourAndPictureMode) {
    Host host;
    host.Form().Show();
    // The form's colour is the tint for the disabled look, so it gets a value with three different
    // channels.
    host.Form().SetColor(RGB(200, 180, 160));
    auto* b = host.Add(new TSimplePowerButton(&host.Form()));
    b->UpColor = clRed;
    b->DownColor = clBlue;
    b->MouseOverColor = clYellow;
    b->SetEnabled(true);
    EXPECT_EQ(Pixel(*Render(*b), 40, 3), clRed);
    b->Perform(CM_MOUSEENTER);
    EXPECT_EQ(b->Look(), 2);
    EXPECT_EQ(Pixel(*Render(*b), 40, 3), clYellow);
    // Pressed wins over hovering: the pointer is still over the button, yet the down colour shows.
    skins_test::Press(*b, 5, 5);
    EXPECT_EQ(Pixel(*Render(*b), 40, 3), clBlue);
    // Leaving goes straight to the normal look, even though the button was never released.
    b->Perform(CM_MOUSELEAVE);
    EXPECT_EQ(b->Look(), 0);

    b->SetEnabled(false);
    TColor tint = host.Form().Color();
    // In colour mode the disabled face is the up colour turned grey and tinted with the form's
    // colour.
    EXPECT_EQ(Pixel(*Render(*b), 40, 3), ColorToRGB(PowerButtonTintedGrey(clRed, &tint, 60)));

    b->SetEnabled(true);
    TPicture up, down, on;
    Solid(up, 10, 10, clBlue);
    Solid(down, 10, 10, clLime);
    Solid(on, 10, 10, clMaroon);
    // Once there are pictures they decide the look, and the three colours set above no longer show
    // at the sampled point.
    b->SetButtonUpImage(up);
    b->SetButtonDownImage(down);
    b->SetOnStateImage(on);
    EXPECT_EQ(Pixel(*Render(*b), 40, 12), clBlue);
    b->SetOnState(true);
    EXPECT_EQ(Pixel(*Render(*b), 40, 12), clMaroon);
    // The down picture wins over the on state while the button is held; the release brings the on
    // picture back.
    skins_test::Press(*b, 5, 5);
    EXPECT_EQ(Pixel(*Render(*b), 40, 12), clLime);
    skins_test::Release(*b, 5, 5);
    EXPECT_EQ(Pixel(*Render(*b), 40, 12), clMaroon);

    b->SetEnabled(false);
    // The disabled look is made from the up picture, blue here, although the on state is still
    // set.
    EXPECT_EQ(Pixel(*Render(*b), 40, 12), ColorToRGB(PowerButtonTintedGrey(clBlue, &tint, 60)));
    host.Form().Hide();
}

TEST(PowerButton, FocusMovingElsewhereLiftsThePressedLook) {
    Host host;
    host.Form().Show();
    auto* b = host.Add(new TSimplePowerButton(&host.Form()));
    auto* other = host.Add(new TEQBmpButton(&host.Form()), 100, 10);
    b->SetEnabled(true);
    b->SetFocus();
    EXPECT_TRUE(b->HasFocusLook());
    skins_test::Press(*b, 5, 5);
    EXPECT_EQ(b->Look(), 1);
    // CM_FOCUSCHANGED carries the control that now has the focus. Naming the button itself must
    // keep the press, and naming another must lift it. The cast to TWinControl* comes first so
    // that the number holds a pointer of the type the receiver expects.
    b->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(static_cast<TWinControl*>(b)));
    EXPECT_EQ(b->Look(), 1);
    b->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(static_cast<TWinControl*>(other)));
    EXPECT_EQ(b->Look(), 0);
    // The same again with a real change of focus instead of a message sent by hand; this also
    // takes the focus look away.
    skins_test::Press(*b, 5, 5);
    other->SetFocus();
    EXPECT_EQ(b->Look(), 0);
    EXPECT_FALSE(b->HasFocusLook());
    b->SetDefault(true);
    EXPECT_TRUE(b->Default());
    host.Form().Hide();
}
