// Colours, canvas drawing, bitmap formats and layout, BMP reading from memory and resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

using namespace vcl;

namespace {

// RGB of the pixel at (x, y) read straight from the bits.
TColor ScanPixel(TBitmap& b, int x, int y) {
    const uint8_t* row = static_cast<const uint8_t*>(b.ScanLine(y));
    if (b.PixelFormat() == pf8bit) {
        RGBQUAD q = b.Palette().at(row[x]);
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    int bpp = b.PixelFormat() == pf24bit ? 3 : 4;
    return RGB(row[x * bpp + 2], row[x * bpp + 1], row[x * bpp]);
}

// Writes one pixel straight into the bits. On an 8-bit bitmap the colour must already be in the
// palette; no entry is added. FAIL() also returns, so the byte writes below never run on an 8-bit
// row.
void PutPixel(TBitmap& b, int x, int y, TColor c) {
    uint8_t* row = static_cast<uint8_t*>(b.ScanLine(y));
    if (b.PixelFormat() == pf8bit) {
        std::vector<RGBQUAD> pal = b.Palette();
        for (size_t i = 0; i < pal.size(); ++i) {
            if (RGB(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue) == c) {
                row[x] = static_cast<uint8_t>(i);
                return;
            }
        }
        FAIL() << "colour not in palette";
    }
    int bpp = b.PixelFormat() == pf24bit ? 3 : 4;
    row[x * bpp] = GetBValue(c);
    row[x * bpp + 1] = GetGValue(c);
    row[x * bpp + 2] = GetRValue(c);
}

const TPixelFormat kFormats[] = {pf8bit, pf24bit, pf32bit, pfDevice};

int BitsOf(TPixelFormat f) { return f == pf8bit ? 8 : f == pf24bit ? 24 : 32; }

// Bytes placed so that they end exactly at an inaccessible page: reading past them crashes.
class GuardedBytes {
public:
    // Commits the pages the bytes need plus one more, makes that last page inaccessible and copies
    // the bytes right up against it. With 4096-byte pages, 102 bytes give a span of 4096 and data_
    // at base_ + 3994, so data_[102] is the first byte of the blocked page.
    explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        size_t page = si.dwPageSize;
        // Rounds up to whole pages. No bytes give a span of 0, so data_ then points at the blocked
        // page itself and even a single read crashes.
        size_t span = (bytes.size() + page - 1) / page * page;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + span, page, PAGE_NOACCESS, &old);
        data_ = base_ + span - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        size_ = bytes.size();
    }
    // MEM_RELEASE needs a size of 0 and the address VirtualAlloc returned, which is base_ and not
    // data_.
    ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t size_;
};

// The Put helpers append a value low byte first, as BMP files store numbers: 0x1234 becomes 0x34,
// 0x12.
void Put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(x & 0xFF); v.push_back(x >> 8); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF); }
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) { for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF; }

struct Picture {
    int w, h;
    std::vector<TColor> px;  // row-major from the top
    TColor at(int x, int y) const { return px[y * w + x]; }
};

// A .bmp file of the picture written the way other programs write them.
std::vector<uint8_t> EncodeBmp(const Picture& p, int bits, bool topDown, bool coreHeader, bool bitfields) {
    // Colours enter in the order they first appear. More than 2^bits different ones would give
    // indexes too large for their pixels.
    std::vector<TColor> palette;
    if (bits <= 8) {
        for (TColor c : p.px) {
            if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
        }
    }
    std::vector<uint8_t> pixels;
    // Rows are padded to a multiple of four bytes: 13 pixels of 24 bits are 312 bits, (312 + 31) /
    // 32 = 10, so 40 bytes, one of them padding.
    int stride = ((p.w * bits + 31) / 32) * 4;
    for (int r = 0; r < p.h; ++r) {
        // r counts rows as the file stores them, y counts them from the top of the picture.
        // Bottom-up with five rows, file row 0 holds picture row 4.
        int y = topDown ? r : p.h - 1 - r;
        // The row must start as zeros, because packed indexes are ORed into it and the padding is
        // never written.
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < p.w; ++x) {
            TColor c = p.at(x, y);
            BYTE R = GetRValue(c), G = GetGValue(c), B = GetBValue(c);
            switch (bits) {
                case 1: case 4: case 8: {
                    int index = static_cast<int>(std::find(palette.begin(), palette.end(), c) - palette.begin());
                    int perByte = 8 / bits;
                    // The leftmost pixel takes the highest bits. With 4 bits, x = 0 shifts its
                    // index by 4 and x = 1 by 0; with 1 bit, x = 10 lands in byte 1, shifted by 5.
                    row[x / perByte] |= index << (8 - bits * (1 + x % perByte));
                    break;
                }
                case 16: {
                    // Five bits a part with red on top; the low three bits of each part are lost,
                    // so a colour such as 0x123456 would not come back exact.
                    uint16_t v = static_cast<uint16_t>((R >> 3) << 10 | (G >> 3) << 5 | (B >> 3));
                    row[2 * x] = v & 0xFF;
                    row[2 * x + 1] = v >> 8;
                    break;
                }
                case 24:
                    row[3 * x] = B, row[3 * x + 1] = G, row[3 * x + 2] = R;
                    break;
                case 32:
                    if (bitfields) {  // R in the low byte: masks 0xFF, 0xFF00, 0xFF0000
                        row[4 * x] = R, row[4 * x + 1] = G, row[4 * x + 2] = B;
                    } else {
                        row[4 * x] = B, row[4 * x + 1] = G, row[4 * x + 2] = R;
                    }
                    break;
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> info;
    if (coreHeader) {
        // The core header is 12 bytes with 16-bit sizes. It has no negative height to mark
        // top-down rows, so the cases that ask for it are bottom-up.
        Put32(info, 12);
        Put16(info, static_cast<uint16_t>(p.w));
        Put16(info, static_cast<uint16_t>(p.h));
        Put16(info, 1);
        Put16(info, static_cast<uint16_t>(bits));
        for (TColor c : palette) info.insert(info.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
        // This header has no colour count, so the table is filled up to 2^bits entries. Three
        // colours at 8 bits are followed by 253 black ones; at 24 bits the loop ends at once.
        for (size_t i = palette.size(); bits <= 8 && i < (1u << bits); ++i) info.insert(info.end(), {0, 0, 0});
    } else {
        Put32(info, 40);
        Put32(info, static_cast<uint32_t>(p.w));
        Put32(info, static_cast<uint32_t>(topDown ? -p.h : p.h));
        Put16(info, 1);
        Put16(info, static_cast<uint16_t>(bits));
        Put32(info, bitfields ? BI_BITFIELDS : BI_RGB);
        Put32(info, static_cast<uint32_t>(pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, static_cast<uint32_t>(palette.size()));
        Put32(info, 0);
        if (bitfields) {
            Put32(info, 0x000000FF);
            Put32(info, 0x0000FF00);
            Put32(info, 0x00FF0000);
        }
        for (TColor c : palette) info.insert(info.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
    std::vector<uint8_t> file = {'B', 'M'};
    // The file header is 14 bytes, with the file size at offset 2 and the pixel offset at 10; the
    // info header follows at 14. The tests that damage a file rely on these positions.
    Put32(file, static_cast<uint32_t>(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Spreads the colours by a fixed formula. With five colours and width 3, row 0 takes indexes 0, 2,
// 4 and row 1 takes 3, 1, 4, so mixed-up rows show. With three colours, a picture one pixel wide
// gets only the first.
Picture TestPicture(int w, int h, std::vector<TColor> colours) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.px.push_back(colours[(x * 7 + y * 3 + x * y) % colours.size()]);
    return p;
}

// Checks the size first, since ScanLine throws for a row outside the bitmap. A failed ASSERT
// leaves only this helper; the calling test goes on.
void ExpectPicture(TBitmap& b, const Picture& p, const std::string& what) {
    ASSERT_EQ(b.Width(), p.w) << what;
    ASSERT_EQ(b.Height(), p.h) << what;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) ASSERT_EQ(ScanPixel(b, x, y), p.at(x, y)) << what << " at " << x << "," << y;
}

}  // namespace

TEST(Colors, SystemColoursAndNames) {
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(clWindowText), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(ColorToRGB(clNone), clNone);
    // A system colour is the high bit plus its GetSysColor index: COLOR_BTNFACE is 15, which gives
    // 0x8000000F.
    EXPECT_EQ(clBtnFace, 0x8000000Fu);
    EXPECT_EQ(clInfoBk, 0x80000018u);

    const struct { TColor color; const char* text; } cases[] = {
        {clBlack, "clBlack"}, {clGray, "clGray"}, {clLime, "clLime"}, {clWhite, "clWhite"}, {clAqua, "clAqua"},
        {clBtnFace, "clBtnFace"}, {clScrollBar, "clScrollBar"}, {clInfoBk, "clInfoBk"}, {clNone, "clNone"},
        {0x123456, "$00123456"}, {0x000001, "$00000001"}, {0x20000000, "$20000000"},
    };
    for (auto c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    }
    EXPECT_EQ(StringToColor("CLRED"), clRed);
    EXPECT_EQ(StringToColor("clbtnface"), clBtnFace);
    EXPECT_EQ(StringToColor("255"), 0xFFu);
    EXPECT_EQ(StringToColor("$8000000F"), clBtnFace);
    EXPECT_THROW(StringToColor("clNothing"), EConvertError);
    EXPECT_THROW(StringToColor(""), EConvertError);
}

TEST(Bitmap, DrawAndReadBackInEveryFormat) {
    for (TPixelFormat f : kFormats) {
        SCOPED_TRACE(BitsOf(f));
        TBitmap b(7, 5, f);
        ASSERT_EQ(b.PixelFormat(), f);
        // Seven pixels take 7, 21 or 28 bytes, which the padding makes 8, 24 and 28.
        EXPECT_EQ(b.BytesPerScanLine(), ((7 * BitsOf(f) + 31) / 32) * 4);
        // Rows follow each other from the top.
        EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(1)) - static_cast<uint8_t*>(b.ScanLine(0)), b.BytesPerScanLine());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(ScanPixel(b, x, y), clWhite);

        b.Canvas().Brush().SetColor(clRed);
        // The right and bottom edges are exclusive: the rectangle covers x 1 to 3 and y 1 to 2,
        // and the four checks below probe just inside and just outside it.
        b.Canvas().FillRect(RECT{1, 1, 4, 3});
        EXPECT_EQ(ScanPixel(b, 1, 1), clRed);
        EXPECT_EQ(ScanPixel(b, 3, 2), clRed);
        EXPECT_EQ(ScanPixel(b, 4, 2), clWhite);
        EXPECT_EQ(ScanPixel(b, 1, 3), clWhite);
        EXPECT_EQ(b.Canvas().Pixels(2, 2), clRed);

        // Written through ScanLine at the bottom row, seen by GDI at the bottom row.
        PutPixel(b, 0, 4, clBlue);
        EXPECT_EQ(b.Canvas().Pixels(0, 4), clBlue);
        EXPECT_EQ(b.Canvas().Pixels(0, 0), clWhite);
        b.Canvas().SetPixels(6, 0, clLime);
        EXPECT_EQ(ScanPixel(b, 6, 0), clLime);

        EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
        EXPECT_THROW(b.ScanLine(5), EInvalidGraphic);
    }
    // This format is refused at construction; a 16-bit file still loads, but as pf24bit.
    EXPECT_THROW(TBitmap(2, 2, pf16bit), EInvalidGraphic);
    TBitmap empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_THROW(empty.ScanLine(0), EInvalidGraphic);
}

TEST(Bitmap, ResizeKeepsTheTopLeftAndAddsWhite) {
    for (TPixelFormat f : kFormats) {
        SCOPED_TRACE(BitsOf(f));
        TBitmap b(3, 3, f);
        b.Canvas().Brush().SetColor(clBlue);
        b.Canvas().FillRect(RECT{0, 0, 3, 3});
        int changes = 0;
        b.OnChange = [&] { ++changes; };
        b.SetSize(5, 4);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(ScanPixel(b, 2, 2), clBlue);
        EXPECT_EQ(ScanPixel(b, 3, 0), clWhite);
        EXPECT_EQ(ScanPixel(b, 0, 3), clWhite);
        b.SetHeight(2);
        EXPECT_EQ(b.Height(), 2);
        EXPECT_EQ(ScanPixel(b, 0, 1), clBlue);
        // Drawing still reaches the new bitmap through the same canvas.
        b.Canvas().SetPixels(4, 1, clRed);
        EXPECT_EQ(ScanPixel(b, 4, 1), clRed);
        b.SetSize(0, 0);
        EXPECT_TRUE(b.Empty());
    }
}

TEST(Bitmap, PixelFormatChangesKeepTheColours) {
    const TColor colours[] = {clRed, clLime, clBlue, clWhite, clBlack, clGray, clYellow};
    TBitmap b(7, 1, pf24bit);
    for (int x = 0; x < 7; ++x) PutPixel(b, x, 0, colours[x]);
    // The order enters pf8bit once from 32 bits and once from 24. Each time the palette has to
    // hold all seven colours exactly; a nearest match would fail.
    for (TPixelFormat f : {pf32bit, pf8bit, pf24bit, pf8bit, pf32bit}) {
        b.SetPixelFormat(f);
        ASSERT_EQ(b.PixelFormat(), f);
        for (int x = 0; x < 7; ++x) EXPECT_EQ(ScanPixel(b, x, 0), colours[x]) << BitsOf(f) << " " << x;
    }
}

TEST(Bitmap, SavedBitmapsLoadBackIdentical) {
    for (TPixelFormat f : {pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(BitsOf(f));
        TBitmap b(5, 3, f);
        if (f == pf8bit) {
            std::vector<RGBQUAD> pal(256);
            // RGBQUAD lists blue, green, red, reserved. Blue and green change with i, so no two
            // entries are equal and a misplaced one is noticed.
            for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0};
            b.SetPalette(pal);
        }
        for (int y = 0; y < 3; ++y) {
            uint8_t* row = static_cast<uint8_t*>(b.ScanLine(y));
            for (int i = 0; i < b.BytesPerScanLine(); ++i) row[i] = static_cast<uint8_t>(y * 50 + i * 3);
        }
        std::vector<uint8_t> bytes = b.SaveToBytes();
        TBitmap c;
        // The copy ends at a blocked page, so a loader that reads past what SaveToBytes produced
        // crashes here.
        GuardedBytes g(bytes);
        c.LoadFromBmpBytes(g.data(), g.size());
        ASSERT_EQ(c.PixelFormat(), f);
        ASSERT_EQ(c.Width(), 5);
        ASSERT_EQ(c.Height(), 3);
        for (int y = 0; y < 3; ++y) {
            // Compares the 5, 15 or 20 bytes of pixels in a row and leaves out the padding, which
            // need not come back.
            EXPECT_EQ(std::memcmp(b.ScanLine(y), c.ScanLine(y), (5 * BitsOf(f)) / 8), 0) << y;
        }
        if (f == pf8bit) {
            EXPECT_EQ(std::memcmp(b.Palette().data(), c.Palette().data(), 256 * sizeof(RGBQUAD)), 0);
        }

        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        std::string file = std::string(dir) + "vclgfx-save-test.bmp";
        b.SaveToFile(file);
        TBitmap d;
        d.LoadFromFile(file);
        DeleteFileA(file.c_str());
        EXPECT_EQ(std::memcmp(b.ScanLine(2), d.ScanLine(2), (5 * BitsOf(f)) / 8), 0);
    }
}

TEST(Bitmap, AssignCopiesPixelsAndTransparency) {
    TBitmap a(4, 2, pf24bit);
    PutPixel(a, 3, 1, clRed);
    a.SetTransparent(true);
    // Setting a colour also switches the mode to tmFixed, which the copy below must carry over.
    a.SetTransparentColor(clLime);
    TBitmap b;
    b.Assign(a);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(ScanPixel(b, 3, 1), clRed);
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clLime);
    PutPixel(a, 3, 1, clBlue);
    EXPECT_EQ(ScanPixel(b, 3, 1), clRed);  // a copy, not shared
}

TEST(BmpLoading, ReadsTheLayoutsOtherProgramsWrite) {
    // The 16-bit case uses only parts of 0 or 255, which survive five bits. One bit appears with
    // two different colour pairs, so the file's own palette has to be used.
    const struct { int bits; bool topDown, core, bitfields; std::vector<TColor> colours; } cases[] = {
        {24, false, false, false, {clRed, clLime, clBlue, clWhite, 0x123456}},
        {24, true, false, false, {clRed, clLime, clBlue, clWhite, 0x123456}},
        {32, false, false, false, {clRed, 0x654321, clBlue}},
        {32, true, false, true, {clRed, 0x654321, clBlue}},
        {16, false, false, false, {clRed, clLime, clBlue, clWhite, clBlack}},
        {8, false, false, false, {clRed, 0x808080, clBlue, 0x102030}},
        {8, true, false, false, {clRed, 0x808080, clBlue, 0x102030}},
        {4, false, false, false, {clRed, clLime, clBlue, clWhite, clBlack, 0x112233}},
        {1, false, false, false, {clBlack, clWhite}},
        {1, false, false, false, {clRed, clYellow}},
        {24, false, true, false, {clRed, clLime, 0x345678}},
        {8, false, true, false, {clRed, clLime, 0x345678}},
    };
    for (const auto& c : cases) {
        std::string what = std::to_string(c.bits) + (c.topDown ? " top-down" : "") + (c.core ? " core" : "") +
                           (c.bitfields ? " bitfields" : "");
        // All three widths need padding at 24 bits: 3, 9 and 39 bytes become 4, 12 and 40. At 1
        // bit, 13 pixels also run into a second byte.
        for (int w : {1, 3, 13}) {
            Picture p = TestPicture(w, 5, c.colours);
            GuardedBytes g(EncodeBmp(p, c.bits, c.topDown, c.core, c.bitfields));
            TBitmap b;
            ASSERT_NO_THROW(b.LoadFromBmpBytes(g.data(), g.size())) << what;
            // Palette files of 1, 4 and 8 bits all load as pf8bit, and 16 bits widen to pf24bit.
            EXPECT_EQ(b.PixelFormat(), c.bits <= 8 ? pf8bit : c.bits == 32 ? pf32bit : pf24bit) << what;
            ExpectPicture(b, p, what + " width " + std::to_string(w));
        }
    }
}

TEST(BmpLoading, NeverReadsBeyondTheGivenSize) {
    // With 4x4 pixels the 24-bit file is 54 + 48 = 102 bytes and the 8-bit one 54 + 12 + 16 = 82,
    // the 12 being three palette entries. The cases below count from these sizes.
    Picture p = TestPicture(4, 4, {clRed, clBlue, clWhite});
    const std::vector<uint8_t> good24 = EncodeBmp(p, 24, false, false, false);
    const std::vector<uint8_t> good8 = EncodeBmp(p, 8, false, false, false);
    using Bytes = std::vector<uint8_t>;
    auto with = [](Bytes b, size_t at, uint32_t v) { Set32(b, at, v); return b; };
    auto cut = [](Bytes b, size_t n) { b.resize(b.size() - n); return b; };

    // A lying file-size field alone does not matter: the size given is what counts.
    for (uint32_t lie : {0u, 1u, 0xFFFFFFFFu}) {
        GuardedBytes g(with(good24, 2, lie));
        TBitmap b;
        ASSERT_NO_THROW(b.LoadFromBmpBytes(g.data(), g.size())) << lie;
        ExpectPicture(b, p, "lying bfSize");
    }

    // Offset 10 holds the pixel offset, 14 the header size, 18 the width, 22 the height, 30 the
    // compression and 46 the palette count. Some values overflow: 0xFFFFFFF0 plus the 48 pixel
    // bytes is 32 in 32-bit arithmetic, which would seem to fit, and 30000 x 30000 at 24 bits
    // needs 2,700,000,000 bytes, more than a signed 32-bit number holds. The height 0x80000000 has
    // no positive counterpart.
    const struct { const char* what; Bytes bytes; } bad[] = {
        {"one byte of pixels short", cut(good24, 1)},
        {"short and a large bfSize", with(cut(good24, 5), 2, 0xFFFFFFFF)},
        {"only the file header", Bytes(good24.begin(), good24.begin() + 14)},
        {"ten bytes", Bytes(good24.begin(), good24.begin() + 10)},
        {"nothing", Bytes()},
        {"not BM", with(good24, 0, 0x12345678)},
        {"pixel offset past the end", with(good24, 10, static_cast<uint32_t>(good24.size() + 100))},
        {"pixel offset wraps", with(good24, 10, 0xFFFFFFF0)},
        {"pixel offset inside the file header", with(good24, 10, 4)},
        {"header size huge", with(good24, 14, 0x7FFFFFFF)},
        {"header size unknown", with(good24, 14, 20)},
        {"width huge", with(good24, 18, 0x7FFFFFFF)},
        {"width zero", with(good24, 18, 0)},
        {"width negative", with(good24, 18, 0xFFFFFFFC)},
        {"height most negative", with(good24, 22, 0x80000000)},
        {"large picture, little data", with(with(good24, 18, 30000), 22, 30000)},
        {"bit count 7", with(good24, 28, 0x00070001)},
        {"run-length compression", with(good8, 30, BI_RLE8)},
        {"palette count huge", with(good8, 46, 0x10000000)},
        {"palette count 257", with(good8, 46, 257)},
        {"palette past the end", with(cut(good8, static_cast<size_t>(good8.size() - 60)), 10, 54)},
        {"bitfields without masks", with(cut(good24, good24.size() - 54), 30, BI_BITFIELDS)},
    };
    for (const auto& c : bad) {
        GuardedBytes g(c.bytes);
        // Starts with a picture of its own, so the width check after the failure can tell a kept
        // bitmap from a cleared or half-loaded one.
        TBitmap b(2, 2, pf24bit);
        EXPECT_THROW(b.LoadFromBmpBytes(g.data(), g.size()), EInvalidGraphic) << c.what;
        EXPECT_EQ(b.Width(), 2) << c.what << ": a failed load keeps the picture";
    }
    TBitmap b;
    EXPECT_THROW(b.LoadFromBmpBytes(nullptr, 100), EInvalidGraphic);
}

TEST(BitmapResource, LoadsNumericTypeAndRtBitmapResources) {
    Picture p = TestPicture(6, 3, {clRed, clBlue, 0x00FF00, 0x202020});
    std::vector<uint8_t> file = EncodeBmp(p, 24, false, false, false);
    // An RT_BITMAP resource is stored without the 14-byte file header, so it starts at the info
    // header.
    std::vector<uint8_t> packed(file.begin() + 14, file.end());

    char exe[MAX_PATH], dir[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    GetTempPathA(MAX_PATH, dir);
    // Windows does not let the resources of a running program be updated, so a copy of the test
    // program gets them.
    std::string copy = std::string(dir) + "vclgfx-resources.exe";
    ASSERT_TRUE(CopyFileA(exe, copy.c_str(), FALSE));
    HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    const WORD lang = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(256), MAKEINTRESOURCEA(103), lang, file.data(),
                                static_cast<DWORD>(file.size())));
    ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(256), "SKIN", lang, file.data(), static_cast<DWORD>(file.size())));
    ASSERT_TRUE(UpdateResourceA(update, RT_BITMAP, MAKEINTRESOURCEA(104), lang, packed.data(),
                                static_cast<DWORD>(packed.size())));
    // FALSE means the changes are kept. They reach the file only here, so this has to come before
    // loading the copy.
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));

    HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    {
        // The bitmaps live in a block of their own, so they are gone before the module is freed.
        TBitmap a, b, c;
        a.LoadFromResourceID(module, 103, MAKEINTRESOURCEA(256));
        ExpectPicture(a, p, "type 256 by id");
        b.LoadFromResourceName(module, "SKIN", MAKEINTRESOURCEA(256));
        ExpectPicture(b, p, "type 256 by name");
        c.LoadFromResourceID(module, 104);
        ExpectPicture(c, p, "RT_BITMAP");
        EXPECT_THROW(c.LoadFromResourceID(module, 105, MAKEINTRESOURCEA(256)), EInvalidGraphic);
        EXPECT_THROW(c.LoadFromResourceID(module, 103), EInvalidGraphic);  // not of type RT_BITMAP
    }
    // A loaded module keeps its file in use, so it must be freed before the file can be deleted.
    FreeLibrary(module);
    DeleteFileA(copy.c_str());
}

TEST(Canvas, TransparentDrawingLeavesTheKeyColourOut) {
    // 4x4 green with a red 2x2 centre; the bottom-left pixel is green.
    TBitmap sprite(4, 4, pf24bit);
    sprite.Canvas().Brush().SetColor(clLime);
    sprite.Canvas().FillRect(RECT{0, 0, 4, 4});
    sprite.Canvas().Brush().SetColor(clRed);
    sprite.Canvas().FillRect(RECT{1, 1, 3, 3});
    // A bitmap starts in tmAuto, where the key colour is that of the bottom-left pixel, here (0,
    // 3). This has to be checked before the loop fixes the colour.
    EXPECT_EQ(sprite.TransparentMode(), tmAuto);
    EXPECT_EQ(sprite.TransparentColor(), clLime);

    // The order matters: the second pass repaints the corner and fixes the key colour, and the
    // sprite keeps both, so automatic mode has to go first.
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        if (!automatic) {
            sprite.Canvas().SetPixels(0, 3, clRed);  // the auto colour would now be red
            sprite.SetTransparentColor(clLime);
            EXPECT_EQ(sprite.TransparentMode(), tmFixed);
        }
        sprite.SetTransparent(true);
        TBitmap dest(8, 8, pf32bit);
        dest.Canvas().Brush().SetColor(clBlue);
        dest.Canvas().FillRect(RECT{0, 0, 8, 8});
        // Moved by two, the red centre lands on 3 to 4 in both directions; (2, 2) and (5, 5) are
        // green corners of the sprite.
        dest.Canvas().Draw(2, 2, sprite);
        EXPECT_EQ(ScanPixel(dest, 2, 2), clBlue);
        EXPECT_EQ(ScanPixel(dest, 3, 3), clRed);
        EXPECT_EQ(ScanPixel(dest, 4, 4), clRed);
        EXPECT_EQ(ScanPixel(dest, 5, 5), clBlue);

        dest.Canvas().FillRect(RECT{0, 0, 8, 8});
        // Each sprite pixel becomes a 2x2 block, so red covers 2 to 5, and (1, 1) and (6, 6) just
        // outside it stay blue. A blended edge would miss the exact colours.
        dest.Canvas().StretchDraw(RECT{0, 0, 8, 8}, sprite);
        EXPECT_EQ(ScanPixel(dest, 0, 0), clBlue);
        EXPECT_EQ(ScanPixel(dest, 1, 1), clBlue);
        EXPECT_EQ(ScanPixel(dest, 2, 2), clRed);
        EXPECT_EQ(ScanPixel(dest, 5, 5), clRed);
        EXPECT_EQ(ScanPixel(dest, 6, 6), clBlue);

        sprite.SetTransparent(false);
        dest.Canvas().Draw(0, 0, sprite);
        EXPECT_EQ(ScanPixel(dest, 1, 0), clLime);
    }
}

TEST(Canvas, StretchDrawAndCopyRect) {
    TBitmap quad(2, 2, pf24bit);
    PutPixel(quad, 0, 0, clRed);
    PutPixel(quad, 1, 0, clLime);
    PutPixel(quad, 0, 1, clBlue);
    PutPixel(quad, 1, 1, clBlack);
    TBitmap big(6, 4, pf24bit);
    // Scaled by 3 across and 2 down, each source pixel fills a 3x2 block: red covers x 0 to 2 and
    // y 0 to 1.
    big.Canvas().StretchDraw(RECT{0, 0, 6, 4}, quad);
    const struct { int x, y; TColor c; } expect[] = {
        {0, 0, clRed}, {2, 1, clRed}, {3, 0, clLime}, {5, 1, clLime}, {0, 2, clBlue}, {2, 3, clBlue}, {5, 3, clBlack},
    };
    for (auto e : expect) EXPECT_EQ(ScanPixel(big, e.x, e.y), e.c) << e.x << "," << e.y;

    TBitmap target(4, 4, pf32bit);
    // The source square is x 3 to 4, y 0 to 1 in big, all lime. Only (1, 1) to (2, 2) of the
    // target changes.
    target.Canvas().CopyRect(RECT{1, 1, 3, 3}, big.Canvas(), RECT{3, 0, 5, 2});
    EXPECT_EQ(ScanPixel(target, 0, 0), clWhite);
    EXPECT_EQ(ScanPixel(target, 1, 1), clLime);
    EXPECT_EQ(ScanPixel(target, 2, 2), clLime);
    EXPECT_EQ(ScanPixel(target, 3, 3), clWhite);
    // Copies the source inverted: red, 0x0000FF, becomes 0xFFFF00.
    target.Canvas().SetCopyMode(cmNotSrcCopy);
    target.Canvas().CopyRect(RECT{0, 0, 1, 1}, big.Canvas(), RECT{0, 0, 1, 1});
    EXPECT_EQ(ScanPixel(target, 0, 0), 0xFFFF00u);  // not red
}

TEST(Canvas, LinesShapesAndText) {
    TBitmap b(40, 30, pf24bit);
    TCanvas& c = b.Canvas();
    c.Pen().SetColor(clRed);
    c.MoveTo(0, 0);
    c.LineTo(5, 0);
    EXPECT_EQ(c.PenPos().x, 5);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(ScanPixel(b, x, 0), clRed) << x;
    EXPECT_EQ(ScanPixel(b, 5, 0), clWhite);  // the end point is not drawn

    c.Brush().SetStyle(bsClear);
    c.Pen().SetColor(clBlue);
    // As with FillRect, the far edges are exclusive, so the outline runs from 10 to 14.
    c.Rectangle(10, 10, 15, 15);
    EXPECT_EQ(ScanPixel(b, 10, 10), clBlue);
    EXPECT_EQ(ScanPixel(b, 14, 14), clBlue);
    EXPECT_EQ(ScanPixel(b, 12, 12), clWhite);  // a clear brush leaves the inside
    c.Brush().SetColor(clLime);  // a colour makes the brush solid again
    EXPECT_EQ(c.Brush().Style(), bsSolid);
    c.Rectangle(20, 10, 25, 15);
    EXPECT_EQ(ScanPixel(b, 22, 12), clLime);
    // Without a pen, only the fill of the polygon is left to show, in the lime of the brush.
    c.Pen().SetStyle(psClear);
    c.Polygon({{0, 20}, {8, 20}, {8, 28}, {0, 28}});
    EXPECT_EQ(ScanPixel(b, 4, 24), clLime);
    c.Brush().SetColor(clBlack);
    // The frame is drawn with the brush, not the pen, which is still psClear. It is one pixel wide
    // and leaves the inside alone.
    c.FrameRect(RECT{30, 0, 35, 5});
    EXPECT_EQ(ScanPixel(b, 30, 2), clBlack);
    EXPECT_EQ(ScanPixel(b, 32, 2), clWhite);
    c.DrawFocusRect(RECT{30, 20, 36, 26});

    EXPECT_GT(c.TextWidth("WWW"), c.TextWidth("i"));
    EXPECT_GT(c.TextHeight("Wg"), 0);
    EXPECT_EQ(c.TextHeight(""), c.TextHeight("Wg"));
    int normal = c.TextHeight("Wg");
    c.Font().SetSize(24);
    EXPECT_GT(c.TextHeight("Wg"), normal);
    c.Font().SetSize(8);

    TBitmap t(60, 20, pf24bit);
    t.Canvas().Font().SetColor(clBlack);
    t.Canvas().Brush().SetStyle(bsClear);
    t.Canvas().TextOut(2, 2, "Kestrune");
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) dark += ScanPixel(t, x, y) != clWhite;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(t.Canvas().PenPos().x, 2 + t.Canvas().TextWidth("Kestrune"));

    // TextRect clips to its rectangle and, with a solid brush, fills it.
    TBitmap r(60, 20, pf24bit);
    r.Canvas().Brush().SetColor(clYellow);
    // Ten W's are wider than 20 pixels, so the loop below fails if the text is not clipped.
    r.Canvas().TextRect(RECT{0, 0, 20, 20}, 0, 0, "WWWWWWWWWW");
    EXPECT_EQ(ScanPixel(r, 19, 19), clYellow);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 60; ++x) ASSERT_EQ(ScanPixel(r, x, y), clWhite);
    RECT box{0, 0, 60, 20};
    r.Canvas().Brush().SetStyle(bsClear);
    EXPECT_GT(r.Canvas().DrawText("Hi", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
}

// The observer learns where each text lands on the device: the ink of every output lies inside the
// rectangle told, which the output's clipping bounds, and whether the clipping cut the text; a measure
// draws nothing and tells nothing.
TEST(Canvas, TellsTheTextObserverWhereEachTextLands) {
    TBitmap b(200, 80, pf24bit);
    TCanvas& c = b.Canvas();
    struct Told {
        HDC dc;
        RECT bounds;
        std::string text;
        bool whole;
    };
    std::vector<Told> told;
    const TCanvasTextObserver before =
        SetCanvasTextObserver([&](HDC dc, const RECT& r, const std::string& text, bool whole) {
            told.push_back({dc, r, text, whole});
        });
    struct Case {
        const char* what;
        std::function<void()> draw;
        RECT limit;  // the told rectangle lies inside
        bool whole;  // the text fits its clipping
    };
    const Case cases[] = {
        {"at a point", [&] { c.TextOut(10, 10, "Kestrune"); }, {0, 0, 200, 80}, true},
        {"right-aligned, through a moved origin",
         [&] {
             // The moved origin puts the right edge of the text at 100 + 40 = 140 and its top at
             // 10 + 20 = 30. The told rectangle must be in device coordinates, as it is compared
             // with pixels.
             SetViewportOrgEx(c.Handle(), 40, 20, nullptr);
             const UINT align = SetTextAlign(c.Handle(), TA_RIGHT);
             c.TextOut(100, 10, "Kestrune");
             SetTextAlign(c.Handle(), align);
             SetViewportOrgEx(c.Handle(), 0, 0, nullptr);
         },
         {0, 0, 200, 80},
         true},
        {"clipped to a rectangle",
         [&] {
             // The box is 35 pixels wide, too narrow for ten W's, so the text is cut and whole
             // must be false.
             c.TextRect(RECT{5, 5, 40, 30}, 5, 5, "WWWWWWWWWW");
         },
         {5, 5, 40, 30},
         false},
        {"centred in a box",
         [&] {
             RECT box{20, 20, 180, 70};
             c.DrawText("Hi there", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
         },
         {20, 20, 180, 70},
         true},
        {"cut by its box",
         [&] {
             RECT box{20, 20, 60, 70};
             c.DrawText("Hi there, a long line", box, DT_SINGLELINE);
         },
         {20, 20, 60, 70},
         false},
    };
    c.Brush().SetStyle(bsClear);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A colour makes the brush solid, which wiping the bitmap needs. It is cleared again
        // before the text, so no background is painted behind the letters.
        c.Brush().SetColor(clWhite);
        c.FillRect(RECT{0, 0, 200, 80});
        c.Brush().SetStyle(bsClear);
        told.clear();
        k.draw();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].dc, c.Handle());
        EXPECT_EQ(told[0].whole, k.whole);
        const RECT r = told[0].bounds;
        EXPECT_TRUE(r.left >= k.limit.left && r.top >= k.limit.top && r.right <= k.limit.right &&
                    r.bottom <= k.limit.bottom)
            << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
        int ink = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x) {
                if (ScanPixel(b, x, y) == clWhite) continue;
                ++ink;
                // PtInRect leaves out the right and bottom edges, so the told rectangle must reach
                // one past the last ink pixel.
                POINT p{x, y};
                EXPECT_TRUE(PtInRect(&r, p)) << "ink at " << x << "," << y;
            }
        // Without this, a case that drew nothing would pass, as there would be no ink outside the
        // rectangle.
        EXPECT_GT(ink, 10);
    }
    told.clear();
    RECT measured{0, 0, 200, 80};
    c.DrawText("Hi", measured, DT_CALCRECT);
    EXPECT_TRUE(told.empty()) << "a measure draws nothing";
    // The observer refers to told, a local, so it has to be replaced before the test ends.
    SetCanvasTextObserver(before);
}

TEST(Canvas, OperationsLeaveTheDcAsTheyFoundIt) {
    TBitmap b(20, 20, pf24bit);
    TCanvas& c = b.Canvas();
    HDC dc = c.Handle();
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH),
            font = GetCurrentObject(dc, OBJ_FONT);
    COLORREF text = GetTextColor(dc), bk = GetBkColor(dc);
    int mode = GetBkMode(dc), rop = GetROP2(dc);

    c.Pen().SetColor(clRed);
    c.Pen().SetWidth(3);
    c.Pen().SetMode(pmXor);
    c.Brush().SetStyle(bsCross);
    c.Font().SetStyle(fsBold | fsItalic);
    c.Font().SetColor(clBlue);
    c.MoveTo(0, 0);
    c.LineTo(10, 10);
    c.Rectangle(1, 1, 9, 9);
    c.Ellipse(2, 2, 8, 8);
    c.Polyline({{0, 0}, {5, 5}, {0, 9}});
    c.TextOut(0, 0, "x");
    c.TextWidth("abc");
    c.Brush().SetStyle(bsClear);
    c.TextRect(RECT{0, 0, 5, 5}, 0, 0, "y");
    {
        // Selects the canvas's tools and modes into the DC for the life of s; the end of the block
        // must undo it for the checks that follow.
        TCanvasSelection s(c);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), c.Pen().Handle());
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), c.Font().Handle());
        EXPECT_EQ(GetTextColor(dc), clBlue);
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        EXPECT_EQ(GetROP2(dc), R2_XORPEN);
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    EXPECT_EQ(GetTextColor(dc), text);
    EXPECT_EQ(GetBkColor(dc), bk);
    EXPECT_EQ(GetBkMode(dc), mode);
    EXPECT_EQ(GetROP2(dc), rop);

    // A change frees the old handle at once.
    HPEN old = c.Pen().Handle();
    ASSERT_EQ(GetObjectType(old), static_cast<DWORD>(OBJ_PEN));
    c.Pen().SetColor(clLime);
    // GetObjectType returns 0 for a handle that no longer names an object. A handle taken from
    // Pen() must therefore not be kept over a change.
    EXPECT_EQ(GetObjectType(old), 0u);
    HFONT oldFont = c.Font().Handle();
    c.Font().SetName("Arial");
    EXPECT_EQ(GetObjectType(oldFont), 0u);
}

TEST(Canvas, WithoutADcDrawingRaises) {
    TCanvas c;
    EXPECT_FALSE(c.HandleAllocated());
    EXPECT_THROW(c.LineTo(1, 1), EInvalidGraphic);
    EXPECT_THROW(c.FillRect(RECT{0, 0, 1, 1}), EInvalidGraphic);
    EXPECT_THROW(c.TextWidth("x"), EInvalidGraphic);
}

TEST(Font, AttributesHandlesAndChangeNotices) {
    TFont f;
    EXPECT_EQ(f.Size(), 8);
    // A negative height means the letters without internal leading. At 96 pixels per inch, 8
    // points are 8 * 96 / 72 = 10.67, rounded to 11 and negated.
    EXPECT_EQ(f.Height(), -MulDiv(8, TFont::PixelsPerInch(), 72));
    int changes = 0;
    f.OnChange = [&] { ++changes; };
    f.SetSize(12);
    f.SetSize(12);  // no change, no notice
    f.SetColor(clRed);
    f.SetStyle(fsUnderline);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(f.Size(), 12);

    HFONT made = CreateFontA(-20, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    f.SetHandle(made);
    DeleteObject(made);  // the font keeps its own handle
    EXPECT_EQ(f.Name(), "Arial");
    EXPECT_EQ(f.Height(), -20);
    EXPECT_EQ(f.Style(), static_cast<TFontStyles>(fsBold | fsItalic));
    EXPECT_EQ(f.Color(), clRed);  // not part of a GDI font
    LOGFONTA lf{};
    ASSERT_NE(GetObjectA(f.Handle(), sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "Arial");

    TFont g;
    g.Assign(f);
    EXPECT_EQ(g.Name(), "Arial");
    EXPECT_EQ(g.Style(), f.Style());
    EXPECT_EQ(g.Color(), clRed);
    // The attributes are equal but each font has its own handle, so a change to one cannot free
    // the other's.
    EXPECT_NE(g.Handle(), f.Handle());
}
