// The skinned form base: tile counts, the back buffer's corners after a resize, painting and WM_USER.
#include <gtest/gtest.h>

#include <memory>

#include "Host.h"
#include "controls/CoolButton.h"
#include "controls/CoolForm.h"

using namespace vcl;
using skins_test::Pixel;

namespace {

// Reference copies of the nine skin pieces, loaded apart from the form, so that expected pixels
// come from the bitmaps and not from colour constants.
struct FormSkin {
    TBitmap topLeft, topRight, botLeft, botRight, top, bot, left, right, center;
    FormSkin() {
        LoadSkinBitmap("topleft", topLeft);
        LoadSkinBitmap("topright", topRight);
        LoadSkinBitmap("botLeft", botLeft);
        LoadSkinBitmap("botRight", botRight);
        LoadSkinBitmap("top", top);
        LoadSkinBitmap("bot", bot);
        LoadSkinBitmap("left", left);
        LoadSkinBitmap("right", right);
        LoadSkinBitmap("center", center);
    }
};

}  // namespace

// A half goes to the even neighbour: 15/10 = 1.5 and 25/10 = 2.5 both give 2, and 5/10 gives 0. A
// tile of 0 has to give 0 instead of dividing.
TEST(CoolFormTiles, CountsRoundHalvesToEven) {
    struct Case {
        int length, tile, count;
    } cases[] = {{15, 10, 2}, {25, 10, 2}, {35, 10, 4}, {14, 10, 1}, {100, 10, 10}, {5, 10, 0}, {50, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(CoolFormTileCount(c.length, c.tile), c.count) << c.length << "/" << c.tile;
}

TEST(CoolForm, BackBufferFollowsTheClientSize) {
    FormSkin s;
    TCoolForm form(nullptr, "TSkinsCoolForm");
    form.Handle();
    // The sizes shrink and then grow, so a buffer kept from an earlier round fails the size
    // checks.
    struct Size {
        int w, h;
    } sizes[] = {{200, 100}, {137, 81}, {300, 240}};
    for (const Size& z : sizes) {
        form.SetClientSize(z.w, z.h);
        // The window may add a frame; the buffer matches the client area whatever it is.
        int cw = form.ClientWidth(), ch = form.ClientHeight();
        TBitmap* b = form.BackBuffer();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->Width(), cw);
        ASSERT_EQ(b->Height(), ch);
        EXPECT_EQ(Pixel(*b, 0, 0), Pixel(s.topLeft, 0, 0)) << cw;
        // The right and bottom pieces end at the client edge: their column or row 11 lands on cw -
        // 1 or ch - 1, so they start 12 pixels before it.
        EXPECT_EQ(Pixel(*b, cw - 1, 0), Pixel(s.topRight, 11, 0)) << cw;
        EXPECT_EQ(Pixel(*b, 0, ch - 1), Pixel(s.botLeft, 0, 11)) << cw;
        EXPECT_EQ(Pixel(*b, cw - 1, ch - 1), Pixel(s.botRight, 11, 11)) << cw;
        // Edge tiles count from the client's origin and not from the end of the corner. In a
        // client 137 wide, x = 68 shows column 8 of the 10-pixel tile; counting from 12 would give
        // column 6.
        EXPECT_EQ(Pixel(*b, cw / 2, 0), Pixel(s.top, (cw / 2) % 10, 0)) << cw;
        EXPECT_EQ(Pixel(*b, cw / 2, ch - 1), Pixel(s.bot, (cw / 2) % 20, 11)) << cw;
        EXPECT_EQ(Pixel(*b, 0, ch / 2), Pixel(s.left, 0, (ch / 2) % 20)) << cw;
        EXPECT_EQ(Pixel(*b, cw - 1, ch / 2), Pixel(s.right, 11, (ch / 2) % 20)) << cw;
        EXPECT_EQ(Pixel(*b, 40, 30), Pixel(s.center, 0, 0)) << cw;

        // The paint copies the buffer.
        TBitmap shot(cw, ch, pf24bit);
        // WM_PRINTCLIENT paints into the given device context at once, so the form needn't be
        // visible.
        SendMessageA(form.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shot.Canvas().Handle()), PRF_CLIENT);
        EXPECT_EQ(Pixel(shot, cw - 1, ch - 1), Pixel(*b, cw - 1, ch - 1));
        EXPECT_EQ(Pixel(shot, 0, 0), Pixel(*b, 0, 0));
        EXPECT_EQ(Pixel(shot, cw / 2, ch / 2), Pixel(*b, cw / 2, ch / 2));
    }
}

TEST(CoolForm, CornersOverlapOnATinyClientAndTheLastWins) {
    FormSkin s;
    TCoolForm form(nullptr, "TSkinsCoolForm");
    // A captioned window would be held at the system's minimum width, far above 10.
    form.SetBorderStyle(bsNone);
    form.Handle();
    form.SetClientSize(10, 10);
    ASSERT_EQ(form.ClientWidth(), 10);
    TBitmap* b = form.BackBuffer();
    // botRight sits at (-2, -2) and is drawn last.
    EXPECT_EQ(Pixel(*b, 0, 0), Pixel(s.botRight, 2, 2));
    EXPECT_EQ(Pixel(*b, 9, 9), Pixel(s.botRight, 11, 11));
}

TEST(CoolForm, WmUserIsSwallowed) {
    TCoolForm form(nullptr, "TSkinsCoolForm");
    int seen = 0;
    form.SetMessageHandler(WM_USER, [&](TMessage&) {
        ++seen;
        return true;
    });
    // This handler is the control: its count shows that handlers do run, so the zero for WM_USER
    // means the form took that message first.
    form.SetMessageHandler(WM_USER + 1, [&](TMessage&) {
        ++seen;
        return true;
    });
    SendMessageA(form.Handle(), WM_USER, 0, 0);
    EXPECT_EQ(seen, 0);
    SendMessageA(form.Handle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(seen, 1);
}
