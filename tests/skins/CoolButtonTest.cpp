// Skin resources, the disabled-look helpers and the skinned button: loading, layout, painting, mouse and keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Host.h"
#include "TestSupport.h"
#include "controls/CoolButton.h"

using namespace vcl;
using skins_test::Host;
using skins_test::Pixel;
using skins_test::Render;

namespace {

// A whole 24-bit BMP file image, w x h, every pixel `color`.
std::vector<uint8_t> MakeBmp(int w, int h, COLORREF color) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 6 takes 18 bytes and is rounded up
    // to 20, while a width of 4 fits exactly in 12.
    int stride = (w * 3 + 3) & ~3;
    uint32_t pixels = static_cast<uint32_t>(stride * h);
    // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay 0,
    // which for the compression field means plain pixels.
    std::vector<uint8_t> b(54 + pixels, 0);
    // Copying bytes avoids unaligned writes, since fields such as the one at offset 2 do not sit
    // on a 4-byte boundary.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    b[0] = 'B';
    b[1] = 'M';
    // The file size field, bytes 2 to 5. Tests overwrite it to make a file lie about its length.
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height means the rows are stored bottom up. With a single colour the order makes
    // no difference.
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + y * stride + x * 3];
            // BMP stores blue first, the reverse of the order in RGB().
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
        }
    return b;
}

// The caller owns the bitmap and has to delete it. A name without a resource gives an empty
// bitmap, not null.
TBitmap* SkinOf(const char* name) {
    auto* b = new TBitmap;
    LoadSkinBitmap(name, *b);
    return b;
}

}  // namespace

// Pins the size and pixel format of each skin piece. The button tests rely on these numbers: caps
// 6 wide, a centre 3 wide, all 21 high.
TEST(SkinResources, EveryBitmapLoadsWithItsSize) {
    struct Case {
        const char* name;
        int w, h;
        TPixelFormat format;
    } cases[] = {
        {"Btnleft", 6, 21, pf24bit},          {"Btnright", 6, 21, pf24bit},          {"Btncenter", 3, 21, pf24bit},
        {"BtnleftDown", 6, 21, pf24bit},      {"BtnrightDown", 6, 21, pf24bit},      {"BtncenterDown", 3, 21, pf24bit},
        {"BtnleftDisabled", 6, 21, pf24bit},  {"BtnrightDisabled", 6, 21, pf24bit},  {"BtncenterDisabled", 3, 21, pf24bit},
        {"thumbvert", 14, 10, pf24bit},       {"thumbhorz", 10, 14, pf24bit},        {"channelvert", 5, 9, pf24bit},
        {"channelhorz", 9, 5, pf24bit},       {"channelverttop", 5, 5, pf24bit},     {"channelvertBottom", 5, 5, pf24bit},
        {"channelhorzLeft", 5, 5, pf24bit},   {"channelhorzRight", 5, 5, pf24bit},   {"backgroundvert", 6, 7, pf24bit},
        {"backgroundhorz", 6, 7, pf24bit},    {"channelsel", 5, 5, pf24bit},         {"topleft", 12, 12, pf8bit},
        {"topright", 12, 12, pf8bit},         {"botLeft", 12, 12, pf8bit},           {"botRight", 12, 12, pf8bit},
        {"top", 10, 12, pf8bit},              {"bot", 20, 12, pf8bit},               {"left", 12, 20, pf8bit},
        {"right", 12, 20, pf8bit},            {"center", 10, 10, pf8bit},
    };
    // Catches a row dropped from the table, which would otherwise just go untested.
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), 29u);
    for (const Case& c : cases) {
        TBitmap b;
        LoadSkinBitmap(c.name, b);
        EXPECT_EQ(b.Width(), c.w) << c.name;
        EXPECT_EQ(b.Height(), c.h) << c.name;
        EXPECT_EQ(b.PixelFormat(), c.format) << c.name;
    }
}

TEST(SkinResources, NamesIgnoreCaseAndAMissingOneStaysEmpty) {
    TBitmap upper, missing;
    LoadSkinBitmap("CHANNELVERTBOTTOM", upper);
    EXPECT_EQ(upper.Width(), 5);
    // A missing name is not an error: the load returns normally and the bitmap stays empty.
    LoadSkinBitmap("NoSuchSkin", missing);
    EXPECT_TRUE(missing.Empty());
    TBitmap elsewhere;
    // The name exists in this program but not in that module, so the load must look only in the
    // module it is given.
    LoadSkinBitmapFrom(GetModuleHandleA("kernel32.dll"), "Btnleft", elsewhere);
    EXPECT_TRUE(elsewhere.Empty());
}

// These two load through the bitmap's own resource loader, not through LoadSkinBitmap as the skin
// pieces do.
TEST(SkinResources, MeterGradientsAreOrdinaryBitmaps) {
    for (const char* name : {"BG", "FG"}) {
        TBitmap b;
        b.LoadFromResourceName(GetModuleHandleA(nullptr), name);
        EXPECT_EQ(b.Width(), 1) << name;
        EXPECT_EQ(b.Height(), 100) << name;
    }
}

// The loader gets the real byte count beside the file's own size field. A field that is too large
// is overruled by the real count, while one too small to cover the pixels makes the load fail.
TEST(SkinResources, DecodingIsBoundedByTheRealSize) {
    // 4 x 3 pixels take 3 rows of 12 bytes, so the whole file is 54 + 36 = 90 bytes.
    std::vector<uint8_t> good = MakeBmp(4, 3, RGB(10, 20, 30));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<Case> cases;
    cases.push_back({"whole file", good, true});
    std::vector<uint8_t> lyingLarge = good;
    // Together with the next byte the field reads 0x7FFFFFFF.
    lyingLarge[2] = lyingLarge[3] = lyingLarge[4] = 0xFF;
    lyingLarge[5] = 0x7F;
    cases.push_back({"size field far past the data", lyingLarge, true});
    std::vector<uint8_t> lyingSmall = good;
    // A size of 60 leaves room for 6 of the 36 pixel bytes.
    lyingSmall[2] = 60;
    lyingSmall[3] = lyingSmall[4] = lyingSmall[5] = 0;
    cases.push_back({"size field cutting the pixels", lyingSmall, false});
    cases.push_back({"pixels cut off", std::vector<uint8_t>(good.begin(), good.end() - 10), false});
    std::vector<uint8_t> notBmp = good;
    notBmp[0] = 'X';
    cases.push_back({"no signature", notBmp, false});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), false});
    for (const Case& c : cases) {
        // Starting with a 7 x 7 bitmap shows that a failed load empties the target instead of
        // leaving the old picture in it.
        TBitmap b(7, 7);
        bool ok = LoadSkinBitmapFromMemory(c.bytes.data(), c.bytes.size(), b);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(b.Width(), 4) << c.what;
            // Last column of the bottom row, so the whole width and height were decoded.
            EXPECT_EQ(b.Canvas().Pixels(3, 2), RGB(10, 20, 30)) << c.what;
        } else {
            EXPECT_TRUE(b.Empty()) << c.what;
        }
    }
    TBitmap none;
    EXPECT_FALSE(LoadSkinBitmapFromMemory(nullptr, 0, none));
}

// Checks by page fault that decoding stops at the real size. The field claims 0x0FFFFFFF bytes,
// while the file has 54 + 8 * 24 = 246.
TEST(SkinResources, LyingSizeAtTheEndOfMemoryDoesNotOverread) {
    std::vector<uint8_t> bytes = MakeBmp(8, 8, RGB(1, 2, 3));
    bytes[2] = bytes[3] = bytes[4] = 0xFF;
    bytes[5] = 0x0F;
    // Place the file so that its last byte is the last byte of a readable page.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    DWORD old;
    // The second page becomes inaccessible, so reading a single byte past the file crashes the
    // test instead of passing unseen.
    VirtualProtect(base + page, page, PAGE_NOACCESS, &old);
    uint8_t* at = base + page - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    TBitmap b;
    EXPECT_TRUE(LoadSkinBitmapFromMemory(at, bytes.size(), b));
    EXPECT_EQ(b.Width(), 8);
    // MEM_RELEASE needs a size of 0 and frees both pages at once.
    VirtualFree(base, 0, MEM_RELEASE);
}

// The level moves from the colour's grey towards white by the percentage. For grey 100 at 50 that
// is 100 + 155 / 2 = 177.5, rounded to 178. White stays at 255 whatever the percentage.
TEST(DisabledLook, GreyLevels) {
    struct Case {
        TColor color;
        int percent;
        int level;
    } cases[] = {
        {clBlack, 50, 128}, {clBlack, 0, 0}, {clBlack, 100, 255}, {clWhite, 50, 255},
        {clWhite, 0, 255},  {RGB(100, 100, 100), 50, 178}, {clBlack, 60, 153}, {clBlack, 80, 204},
    };
    for (const Case& c : cases) EXPECT_EQ(DisabledGreyLevel(c.color, c.percent), c.level) << c.color << " " << c.percent;
}

// The left half is red and the right half black. Each pixel must land on the level
// DisabledGreyLevel gives for its colour, so the two functions have to agree.
TEST(DisabledLook, GreyOutBitmapTurnsEveryColourGrey) {
    TBitmap b(4, 2, pf24bit);
    b.Canvas().Brush().SetColor(clRed);
    b.Canvas().FillRect(RECT{0, 0, 2, 2});
    b.Canvas().Brush().SetColor(clBlack);
    b.Canvas().FillRect(RECT{2, 0, 4, 2});
    GreyOutBitmap(b, 50);
    int red = DisabledGreyLevel(clRed, 50);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGB(red, red, red));
    EXPECT_EQ(b.Canvas().Pixels(3, 1), RGB(128, 128, 128));
}

// A doubled ampersand is a literal one and marks nothing. In "R&&&D" the first two make the
// literal and the third marks D. An ampersand at the end has no letter to mark.
TEST(DisabledLook, Accelerators) {
    struct Case {
        const char* caption;
        char ch;
        bool accel;
    } cases[] = {
        {"&Record", 'r', true}, {"&Record", 'R', true}, {"&Record", 'e', false}, {"Re&cord", 'c', true},
        {"R&&D", 'd', false},   {"R&&&D", 'd', true},   {"Record", 'r', false},  {"End&", 'd', false},
    };
    // The cast keeps a character above 127 from turning negative when it is widened.
    for (const Case& c : cases) EXPECT_EQ(IsCaptionAccel(static_cast<unsigned char>(c.ch), c.caption), c.accel) << c.caption;
}

// Below 12 pixels the two 6-pixel caps no longer fit, and each gets round(width / 2). Halves go to
// the even number: 5 gives 2 and a right start of 5 - 2 = 3, while 7 gives 4 and a start of 7 - 4
// = 3.
TEST(CoolButtonLayout, CapsSqueezeIntoHalvesAndBandsSplitTheHeight) {
    struct Case {
        int cw, leftEnd, rightStart;
    } cases[] = {
        {50, 6, 44}, {12, 6, 6}, {10, 5, 5}, {5, 2, 3}, {7, 4, 3}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        TSliceLayout l = CoolButtonSliceLayout(c.cw, 6, 6);
        EXPECT_EQ(l.leftEnd, c.leftEnd) << c.cw;
        EXPECT_EQ(l.rightStart, c.rightStart) << c.cw;
    }
    // The outer bands keep 9 rows each and the middle takes the rest: 21 - 18 = 3 and 20 - 18 = 2.
    TSliceBands b21 = CoolButtonSliceBands(21);
    EXPECT_EQ(b21.top, 9);
    EXPECT_EQ(b21.middle, 3);
    EXPECT_EQ(b21.bottom, 9);
    TSliceBands b20 = CoolButtonSliceBands(20);
    EXPECT_EQ(b20.top, 9);
    EXPECT_EQ(b20.middle, 2);
    EXPECT_EQ(b20.bottom, 9);
}

// Compares single pixels of the painted 50 x 25 face with the 21-row slices they should come from.
// The fixed points depend on the default size, hence the two asserts on it.
TEST(CoolButton, PaintsTheSlicesOfItsState) {
    Host host;
    auto* button = host.Add(new TCoolButton(&host.Form()));
    ASSERT_EQ(button->Width(), 50);
    ASSERT_EQ(button->Height(), 25);
    struct Look {
        const char* what;
        bool down, enabled;
        const char *left, *centre, *right;
    } looks[] = {
        {"normal", false, true, "Btnleft", "Btncenter", "Btnright"},
        {"down", true, true, "BtnleftDown", "BtncenterDown", "BtnrightDown"},
        {"disabled", false, false, "BtnleftDisabled", "BtncenterDisabled", "BtnrightDisabled"},
    };
    // One button goes through all the looks, so a state change has to show in the next painting.
    for (const Look& l : looks) {
        button->SetDown(l.down);
        button->SetEnabled(l.enabled);
        std::unique_ptr<TBitmap> left(SkinOf(l.left)), centre(SkinOf(l.centre)), right(SkinOf(l.right));
        auto face = Render(*button);
        // Top band unstretched, bottom band from the slice's last rows, middle from its middle rows.
        EXPECT_EQ(Pixel(*face, 25, 1), Pixel(*centre, 1, 1)) << l.what;
        // The bottom band is aligned to the lower edge: face row 24 is slice row 24 - (25 - 21) =
        // 20.
        EXPECT_EQ(Pixel(*face, 25, 24), Pixel(*centre, 1, 20)) << l.what;
        // Face rows 9 to 15 are stretched from slice rows 9 to 11, so the middle row 12 shows
        // slice row 10.
        EXPECT_EQ(Pixel(*face, 25, 12), Pixel(*centre, 1, 10)) << l.what;
        EXPECT_EQ(Pixel(*face, 0, 12), Pixel(*left, 0, 10)) << l.what;
        // The right cap starts at 50 - 6 = 44, which puts face column 49 on slice column 5.
        EXPECT_EQ(Pixel(*face, 49, 12), Pixel(*right, 5, 10)) << l.what;
        EXPECT_EQ(Pixel(*face, 5, 3), Pixel(*left, 5, 3)) << l.what;
        EXPECT_EQ(Pixel(*face, 44, 3), Pixel(*right, 0, 3)) << l.what;
    }
}

TEST(CoolButton, CaptionWinsOverGlyphAndDisabledGreysIt) {
    Host host;
    auto* button = host.Add(new TCoolButton(&host.Form()));
    button->SetBounds(0, 0, 80, 25);
    TBitmap glyph(8, 8, pf24bit);
    glyph.Canvas().Brush().SetColor(clRed);
    glyph.Canvas().FillRect(RECT{0, 0, 8, 8});
    // The colour of the bottom left pixel is the one left out when the glyph is drawn. Without
    // this white pixel that colour would be red and the whole glyph would vanish.
    glyph.Canvas().SetPixels(0, 7, clWhite);  // the transparent corner
    button->SetGlyph(glyph);

    auto count = [](TBitmap& b, TColor color) {
        int n = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) n += b.Canvas().Pixels(x, y) == color;
        return n;
    };
    auto glyphOnly = Render(*button);
    EXPECT_EQ(count(*glyphOnly, clRed), 63);  // 64 pixels less the transparent corner
    // 17 / 2 is 8.5 and rounds to the even 8, so the glyph's top row is 9.
    EXPECT_EQ(Pixel(*glyphOnly, 36, 9), clRed);  // x = round(72 / 2), y = round(17 / 2) + 1

    button->SetEnabled(false);
    auto greyGlyph = Render(*button);
    int g = DisabledGreyLevel(clRed, 50);
    EXPECT_EQ(count(*greyGlyph, clRed), 0);
    // This is glyph pixel (2, 2), well away from the transparent corner.
    EXPECT_EQ(Pixel(*greyGlyph, 38, 11), RGB(g, g, g));

    button->SetEnabled(true);
    button->SetCaption("MMMM");
    button->Font()->SetColor(clBlue);
    auto captioned = Render(*button);
    // With a caption set the glyph is not drawn at all, although it is still assigned.
    EXPECT_EQ(count(*captioned, clRed), 0);
    // A low bound is enough here, since the number of pure blue pixels depends on the font and its
    // smoothing.
    EXPECT_GT(count(*captioned, clBlue), 5);

    button->SetEnabled(false);
    auto greyCaption = Render(*button);
    EXPECT_EQ(count(*greyCaption, clBlue), 0);
    // The disabled caption is drawn in mid grey and the font's blue disappears.
    EXPECT_GT(count(*greyCaption, RGB(128, 128, 128)), 5);
}

// The caption and glyph are set on purpose: if either were still drawn in this mode, some pixels
// would differ from the state's plain colour.
TEST(CoolButton, PictureModeShowsOnlyTheStatePicture) {
    Host host;
    auto* button = host.Add(new TCoolButton(&host.Form()));
    button->SetCaption("Caption");
    TBitmap glyph(8, 8, pf24bit);
    button->SetGlyph(glyph);
    TPicture up, down, dis;
    for (auto pair : {std::make_pair(&up, clBlue), std::make_pair(&down, clLime), std::make_pair(&dis, clRed)}) {
        // The size equals the button's default, so the picture covers the face completely.
        // SetGraphic takes the bitmap over, which is why each picture gets a new one.
        auto b = std::make_unique<TBitmap>(50, 25, pf24bit);
        b->Canvas().Brush().SetColor(pair.second);
        b->Canvas().FillRect(RECT{0, 0, 50, 25});
        pair.first->SetGraphic(std::move(b));
    }
    button->SetUpImage(up);
    button->SetDownImage(down);
    button->SetDisImage(dis);
    button->SetNewStyleButton(false);

    struct Case {
        bool down, enabled;
        // The last row sets both flags: disabled wins over down.
        TColor color;
    } cases[] = {{false, true, clBlue}, {true, true, clLime}, {false, false, clRed}, {true, false, clRed}};
    for (const Case& c : cases) {
        button->SetDown(c.down);
        button->SetEnabled(c.enabled);
        auto face = Render(*button);
        int other = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 50; ++x) other += face->Canvas().Pixels(x, y) != c.color;
        EXPECT_EQ(other, 0) << c.down << c.enabled;
    }
}

TEST(CoolButton, MouseSequences) {
    struct Step {
        char action;  // 'p' press inside, 'r' release inside, 'o' release outside
        bool down;
        // Running totals since the start of the case, not the number added by this step.
        int changes, clicks;
    };
    // A push button reports a change on the press only, not when it comes up again. A toggle flips
    // on each press and keeps its state through the release. In both, the click comes with the
    // release, and only after a press.
    struct Case {
        const char* what;
        bool toggle, enabled;
        std::vector<Step> steps;
    } cases[] = {
        {"push", false, true, {{'p', true, 1, 0}, {'r', false, 1, 1}}},
        {"push released outside still clicks", false, true, {{'p', true, 1, 0}, {'o', false, 1, 1}}},
        {"toggle flips on the press", true, true, {{'p', true, 1, 0}, {'r', true, 1, 1}, {'p', false, 2, 1}, {'o', false, 2, 2}}},
        {"disabled ignores the mouse", false, false, {{'p', false, 0, 0}, {'r', false, 0, 0}}},
        {"release without press does not click", false, true, {{'r', false, 0, 0}}},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps a press or toggle state from leaking into the next.
        Host host;
        auto* button = host.Add(new TCoolButton(&host.Form()));
        button->SetIsToggleButton(c.toggle);
        button->SetEnabled(c.enabled);
        int changes = 0, clicks = 0;
        button->OnChange = [&](TObject*) { ++changes; };
        button->OnClick = [&](TObject*) { ++clicks; };
        for (const Step& s : c.steps) {
            if (s.action == 'p') skins_test::Press(*button, 10, 10);
            if (s.action == 'r') skins_test::Release(*button, 10, 10);
            if (s.action == 'o') skins_test::Release(*button, 200, 200);
            EXPECT_EQ(button->Down(), s.down) << c.what;
            EXPECT_EQ(changes, s.changes) << c.what;
            EXPECT_EQ(clicks, s.clicks) << c.what;
        }
        // Whatever the sequence, the button must not be left holding the mouse capture, or it
        // would go on receiving the other windows' mouse input.
        EXPECT_NE(GetCapture(), button->Handle()) << c.what;
    }
}

// A key clicks at once, with no separate press and release. A push button is up again afterwards,
// while a toggle stays down with State set. Other characters do nothing.
TEST(CoolButton, EnterAndSpaceClick) {
    struct Case {
        bool toggle;
        char key;
        bool down, state;
    } cases[] = {{false, '\r', false, false}, {false, ' ', false, false}, {true, '\r', true, true}, {true, ' ', true, true}};
    for (const Case& c : cases) {
        Host host;
        auto* button = host.Add(new TCoolButton(&host.Form()));
        button->SetIsToggleButton(c.toggle);
        int clicks = 0;
        button->OnClick = [&](TObject*) { ++clicks; };
        skins_test::Char(*button, c.key);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(button->Down(), c.down);
        EXPECT_EQ(button->State(), c.state);
        skins_test::Char(*button, 'x');
        EXPECT_EQ(clicks, 1);
    }
}

// A result of 1 means that the button took the character. This needs a form that is showing, a
// matching letter in either case and an enabled button.
TEST(CoolButton, AcceleratorClicksWhenShownAndEnabled) {
    Host host;
    auto* button = host.Add(new TCoolButton(&host.Form()));
    button->SetCaption("&Go");
    button->SetIsToggleButton(true);
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        ++clicks;
        // The exception must stop inside the button: Perform still returns 1, and the toggle keeps
        // its new state.
        throw Exception("swallowed");
    };
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'g', 0), 0);  // the form is not showing
    host.Form().Show();
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'x', 0), 0);
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'G', 0), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button->Down());
    EXPECT_TRUE(button->State());
    button->SetEnabled(false);
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'g', 0), 0);
    EXPECT_EQ(clicks, 1);
    host.Form().Hide();
}

// Paints the button with and without focus and compares the two faces.
TEST(CoolButton, FocusFlagDrawsTheFocusRectangle) {
    Host host;
    host.Form().Show();
    auto* button = host.Add(new TCoolButton(&host.Form()));
    auto before = Render(*button);
    button->SetFocus();
    EXPECT_TRUE(button->HasFocusLook());
    auto focused = Render(*button);
    int changed = 0;
    // Row 2 crosses the top edge of the focus rectangle. Of the 46 pixels compared only more than
    // 10 must differ, which leaves room for a dotted line.
    for (int x = 2; x < 48; ++x) changed += Pixel(*before, x, 2) != Pixel(*focused, x, 2);
    EXPECT_GT(changed, 10);
    // The middle of the face is untouched, so only the outline is drawn.
    EXPECT_EQ(Pixel(*before, 25, 12), Pixel(*focused, 25, 12));
    SendMessageA(button->Handle(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(button->HasFocusLook());
    host.Form().Hide();
}

// The flag is shared by all buttons and read when a window is made. The first button's style is
// therefore checked before the flag is cleared. The opening assert needs a process in which
// nothing has cleared it yet.
TEST(CoolButton, TransparencyFlagAppliesToWindowsMadeAfterward) {
    Host host;
    ASSERT_TRUE(CoolButtonTransparency());
    auto* before = host.Add(new TCoolButton(&host.Form()));
    EXPECT_TRUE(GetWindowLongA(before->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    ClearCoolButtonTransparency();
    auto* after = host.Add(new TCoolButton(&host.Form()), 100, 10);
    EXPECT_FALSE(GetWindowLongA(after->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    // The result 0 tells Windows that the background was not erased.
    EXPECT_EQ(SendMessageA(after->Handle(), WM_ERASEBKGND, 0, 0), 0);
}

// Both buttons count their paint messages in one shared counter.
TEST(CoolButton, RepaintCoolButtonsWalksTheOwnedButtons) {
    Host host;
    auto* a = host.Add(new TCoolButton(&host.Form()));
    auto* b = host.Add(new TCoolButton(&host.Form()), 100, 10);
    int painted = 0;
    for (TCoolButton* button : {a, b}) {
        button->SetMessageHandler(WM_PAINT, [&](TMessage&) {
            ++painted;
            return false;
        });
    }
    host.Form().Show();
    // Showing the form causes paints of its own. They are drained first and the counter reset, so
    // that only the repaint under test is counted.
    skins_test::PumpAll();
    painted = 0;
    RepaintCoolButtons(&host.Form());
    // No messages are pumped after the call, so both paints must have happened before it returned.
    EXPECT_EQ(painted, 2);
    host.Form().Hide();
}

TEST(SkinResources, LyingSizeFieldInARealResource) {
    // A copy of this program gets three extra skin resources, then is loaded as a data file.
    testsupport::TempFolder folder;
    std::string copy = folder.Path() + "skinned.exe";
    // Windows cannot rewrite the resources of a running program, hence the copy.
    ASSERT_TRUE(CopyFileA(testsupport::BinFolder().append("skins_tests.exe").c_str(), copy.c_str(), FALSE));
    std::vector<uint8_t> good = MakeBmp(6, 5, RGB(40, 50, 60));
    std::vector<uint8_t> lying = good;
    // The size field now claims 0x7FFFFFFF bytes; the real file has 54 + 5 * 20 = 154.
    lying[2] = lying[3] = lying[4] = 0xFF;
    lying[5] = 0x7F;
    std::vector<uint8_t> cut(good.begin(), good.end() - 20);
    // FALSE keeps the resources that are already in the copy.
    HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    struct Res {
        const char* name;
        std::vector<uint8_t>* bytes;
    } resources[] = {{"TRUTHFUL", &good}, {"LYING", &lying}, {"CUT", &cut}};
    for (const Res& r : resources)
        ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(kSkinResourceType), r.name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                    r.bytes->data(), static_cast<DWORD>(r.bytes->size())));
    // FALSE here means do not discard: this call is what writes the three resources to the file.
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    // Loading as a data file maps the copy for resource lookup without running any of its code.
    HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    TBitmap truthful, lied, short_;
    // The names are looked up in a different letter case from the one they were stored under.
    LoadSkinBitmapFrom(module, "truthful", truthful);
    LoadSkinBitmapFrom(module, "Lying", lied);
    LoadSkinBitmapFrom(module, "cut", short_);
    EXPECT_EQ(truthful.Width(), 6);
    EXPECT_EQ(lied.Width(), 6);
    EXPECT_EQ(lied.Canvas().Pixels(5, 4), RGB(40, 50, 60));
    EXPECT_TRUE(short_.Empty());
    // A loaded file cannot be deleted, so the module has to go before the temporary folder is
    // cleaned up.
    FreeLibrary(module);
}

TEST(CoolButton, TransparentFaceLetsTheCornerColourThrough) {
    Host host;
    auto* button = host.Add(new TCoolButton(&host.Form()));
    std::unique_ptr<TBitmap> left(SkinOf("Btnleft"));
    // The slice's bottom left pixel, which lands on row 24 of the 25-row face.
    TColor corner = Pixel(*left, 0, 20);
    // While the button is opaque the corner shows the skin's own colour, even over fuchsia.
    EXPECT_EQ(Pixel(*Render(*button, clFuchsia), 0, 24), corner);
    button->SetTransparent(true);
    auto face = Render(*button, clFuchsia);
    EXPECT_EQ(Pixel(*face, 0, 24), clFuchsia);
    EXPECT_EQ(Pixel(*face, 0, 0), clFuchsia);  // the same colour anywhere on the face
    // The centre looks the same over fuchsia and over black, so only the corner's colour is let
    // through and not the whole face.
    EXPECT_EQ(Pixel(*face, 25, 12), Pixel(*Render(*button, clBlack), 25, 12));
}
