// JPEG decoding of pictures made here with libjpeg's compressor, and refusal of damaged data.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include <jpeglib.h>

#include "vcl/Jpeg.h"

using namespace vcl;

namespace {

// A JPEG made with libjpeg's compressor; pixel(x, y) gives the colour.
std::vector<uint8_t> EncodeJpeg(int w, int h, bool grey, const std::function<TColor(int, int)>& pixel) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be set before jpeg_create_compress, which may already report errors
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With out null and outSize 0, libjpeg allocates the buffer itself and enlarges it as needed.
    // The final address and length are stored by jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults chooses the JPEG colour space from in_color_space, so the input fields
    // come first. It also resets the quality, so jpeg_set_quality must follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The row is sized for three samples a pixel. A grey picture uses just the first w bytes.
    std::vector<uint8_t> row(w * 3);
    // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own and y
    // must be read before the row is written.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = cinfo.next_scanline;
        for (int x = 0; x < w; ++x) {
            TColor c = pixel(x, y);
            if (grey) {
                row[x] = GetRValue(c);
            } else {
                row[3 * x] = GetRValue(c), row[3 * x + 1] = GetGValue(c), row[3 * x + 2] = GetBValue(c);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The copy comes after jpeg_finish_compress, when out and outSize are final, and before the
    // buffer is freed. jpeg_destroy_compress does not release a memory destination, hence the
    // separate free.
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

std::vector<uint8_t> RedBlue(int w = 16, int h = 8) {
    // The split is at w / 2: 17 columns give red in 0 to 7 and blue in 8 to 16. With w = 1 the
    // half is 0, so the single pixel is blue.
    return EncodeJpeg(w, h, false, [w](int x, int) { return x < w / 2 ? clRed : clBlue; });
}

// Bytes ending exactly at an inaccessible page.
class Guarded {
public:
    explicit Guarded(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
        // span is the size rounded up to whole pages: 600 bytes give 4096, and 0 bytes give 0.
        size_t page = 4096, span = (bytes.size() + page - 1) / page * page;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        // The page after span becomes inaccessible, so reading even one byte past the data faults
        // at once instead of passing unnoticed.
        VirtualProtect(base_ + span, page, PAGE_NOACCESS, &old);
        // The data is pushed to the end of the span: 600 bytes start at offset 3496. Empty input
        // leaves data_ on the guard page itself, so any read through it faults.
        data_ = base_ + span - bytes.size();
        if (size_) std::memcpy(data_, bytes.data(), size_);
    }
    // MEM_RELEASE takes size 0 and the very address VirtualAlloc returned, which is why base_ is
    // kept beside data_.
    ~Guarded() { VirtualFree(base_, 0, MEM_RELEASE); }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t size_;
};

// A 24-bit bitmap stores each pixel as blue, green, red, so p[2] is compared with the red part.
// The wide default tolerance allows for the loss in JPEG coding.
void ExpectNear(const TBitmap& b, int x, int y, TColor want, int tolerance = 40) {
    const uint8_t* p = static_cast<const uint8_t*>(b.ScanLine(y)) + 3 * x;
    EXPECT_NEAR(p[2], GetRValue(want), tolerance) << x << "," << y;
    EXPECT_NEAR(p[1], GetGValue(want), tolerance) << x << "," << y;
    EXPECT_NEAR(p[0], GetBValue(want), tolerance) << x << "," << y;
}

std::string TempFile(const char* name) {
    char dir[MAX_PATH];
    // GetTempPathA returns the folder with a trailing backslash, so the name can be appended
    // directly.
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

}  // namespace

TEST(Jpeg, DecodesColourAndGreyPictures) {
    // Besides one full block of 8 by 8 pixels doubled in width, the sizes cover a single pixel and
    // pictures whose edges leave blocks partly filled, such as 17 by 3.
    const struct { int w, h; } sizes[] = {{16, 8}, {1, 1}, {17, 3}, {64, 33}};
    for (auto s : sizes) {
        std::vector<uint8_t> bytes = RedBlue(s.w, s.h);
        Guarded g(bytes);
        TJPEGImage j;
        j.LoadFromBytes(g.data(), g.size());
        ASSERT_EQ(j.Width(), s.w);
        ASSERT_EQ(j.Height(), s.h);
        EXPECT_EQ(j.Bitmap().PixelFormat(), pf24bit);
        // A single pixel has no red half, so colours are checked from 16 columns up. The samples
        // lie near the outer edges, away from the middle where compression blends red and blue.
        if (s.w >= 16) {
            ExpectNear(j.Bitmap(), 1, 0, clRed);
            ExpectNear(j.Bitmap(), s.w - 2, s.h - 1, clBlue);
        }
    }
    std::vector<uint8_t> grey = EncodeJpeg(9, 9, true, [](int, int) { return RGB(128, 128, 128); });
    TJPEGImage j;
    j.LoadFromBytes(grey.data(), grey.size());
    // A flat grey has no edges or colour to lose, so a tolerance of 4 is enough.
    ExpectNear(j.Bitmap(), 4, 4, RGB(128, 128, 128), 4);

    // Drawn like any picture.
    TJPEGImage rb;
    std::vector<uint8_t> bytes = RedBlue();
    rb.LoadFromBytes(bytes.data(), bytes.size());
    TBitmap canvas(16, 8, pf24bit);
    canvas.Canvas().Draw(0, 0, rb);
    ExpectNear(canvas, 2, 4, clRed);
    ExpectNear(canvas, 13, 4, clBlue);
}

TEST(Jpeg, TruncatedOrDamagedDataRaises) {
    const std::vector<uint8_t> good = RedBlue(32, 16);
    using Bytes = std::vector<uint8_t>;
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
    // SOF0 with its height and width fields replaced.
    auto sof = [&](uint16_t height, uint16_t width) {
        Bytes b = good;
        // The height follows the two marker bytes, two length bytes and one precision byte, so it
        // starts at i + 5 and the width at i + 7. Both are stored high byte first: 8000 is written
        // as 1F 40.
        for (size_t i = 0; i + 1 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = height >> 8, b[i + 6] = height & 0xFF;
                b[i + 7] = width >> 8, b[i + 8] = width & 0xFF;
                break;
            }
        }
        return b;
    };
    const struct { const char* what; Bytes bytes; } bad[] = {
        {"empty", Bytes()},
        {"two bytes", cut(2)},
        {"headers only", cut(good.size() / 4)},
        {"half", cut(good.size() / 2)},
        {"all but the end marker", cut(good.size() - 2)},
        {"not a JPEG", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}},
        {"SOI then noise", [] {
             Bytes b{0xFF, 0xD8};
             // Cutting i * 37 to a byte gives a fixed pattern, 0, 37, 74 and so on, with i = 7
             // wrapping from 259 to 3. The case is therefore the same in each run.
             for (int i = 0; i < 300; ++i) b.push_back(static_cast<uint8_t>(i * 37));
             return b;
         }()},
        {"zero height", sof(0, 32)},
        {"zero width", sof(16, 0)},
        {"huge picture, little data", sof(65535, 65535)},
        {"large picture, little data", sof(8000, 8000)},
    };
    for (const auto& c : bad) {
        Guarded g(c.bytes);
        TJPEGImage j;
        // A good picture is loaded first. Its width of 4 differs from the widths in the damaged
        // headers, so finding 4 afterwards shows that the failed load replaced nothing.
        std::vector<uint8_t> before = RedBlue(4, 4);
        j.LoadFromBytes(before.data(), before.size());
        EXPECT_THROW(j.LoadFromBytes(g.data(), g.size()), EJPEG) << c.what;
        EXPECT_EQ(j.Width(), 4) << c.what << ": a failed load keeps the picture";
    }
    TJPEGImage j;
    // A null pointer with a nonzero length must end in EJPEG, not in a read through the pointer.
    EXPECT_THROW(j.LoadFromBytes(nullptr, 10), EJPEG);
}

TEST(Jpeg, DamagedBytesNeverCrash) {
    const std::vector<uint8_t> good = RedBlue(24, 24);
    // The fixed seed makes the damage repeatable, so a failing round can be reproduced. The shift
    // drops the lowest bits, which repeat with a very short period in this kind of generator.
    uint32_t seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245 + 12345; return seed >> 8; };
    int failures = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> b = good;
        // One to four bytes are overwritten. A position may be hit twice or receive its old value,
        // so some rounds may still hold a valid picture.
        int flips = 1 + next() % 4;
        for (int i = 0; i < flips; ++i) b[next() % b.size()] = static_cast<uint8_t>(next());
        // About a third of the rounds are also cut, to a length from 0 to one less than the full
        // size.
        if (next() % 3 == 0) b.resize(next() % b.size());
        Guarded g(b);
        TJPEGImage j;
        // Both outcomes are accepted: a picture with a positive width, or EJPEG. Another exception
        // type would escape the catch and fail the test.
        try {
            j.LoadFromBytes(g.data(), g.size());
            EXPECT_GT(j.Width(), 0);
        } catch (const EJPEG&) {
            ++failures;
        }
    }
    // Without one refusal in 300 rounds, the damage would not have exercised the error path at
    // all.
    EXPECT_GT(failures, 0);
}

TEST(Picture, HoldsBitmapsAndJpegs) {
    std::string jpgFile = TempFile("vclgfx-picture.jpg");
    std::string bmpFile = TempFile("vclgfx-picture.bmp");
    std::vector<uint8_t> jpg = RedBlue();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded below.
    std::ofstream(jpgFile, std::ios::binary).write(reinterpret_cast<const char*>(jpg.data()), jpg.size());
    TBitmap source(3, 2, pf24bit);
    // This one red pixel identifies the bitmap later: it must still be at (2, 1) after saving,
    // loading and resizing.
    source.Canvas().SetPixels(2, 1, clRed);
    source.SaveToFile(bmpFile);

    TPicture p;
    int changes = 0;
    p.OnChange = [&] { ++changes; };
    EXPECT_TRUE(p.Empty());
    p.LoadFromFile(jpgFile);
    EXPECT_NE(dynamic_cast<TJPEGImage*>(p.Graphic()), nullptr);
    EXPECT_EQ(p.Width(), 16);
    TPicture copy;
    copy.Assign(p);
    // Assign has to give the copy a graphic of its own. Two pictures sharing one object would
    // change and free it together.
    EXPECT_NE(copy.Graphic(), p.Graphic());
    EXPECT_EQ(copy.Height(), 8);

    TBitmap& converted = p.Bitmap();  // a JPEG becomes a bitmap of the same picture
    EXPECT_EQ(p.Graphic(), &converted);
    ExpectNear(converted, 1, 1, clRed);
    ExpectNear(converted, 14, 6, clBlue);

    p.LoadFromFile(bmpFile);
    EXPECT_NE(dynamic_cast<TBitmap*>(p.Graphic()), nullptr);
    // The count is taken here because the loads and the conversion above may have raised events
    // too. From this point each setter must add exactly one.
    int before = changes;
    p.Bitmap().SetSize(5, 5);  // a change of the held bitmap is a change of the picture
    EXPECT_EQ(changes, before + 1);
    p.Bitmap().SetTransparent(true);
    EXPECT_EQ(changes, before + 2);
    EXPECT_EQ(p.Bitmap().Canvas().Pixels(2, 1), clRed);
    p.Clear();
    EXPECT_TRUE(p.Empty());
    // This is a lower bound, since the test does not fix how many events loading, converting and
    // clearing raise.
    EXPECT_GE(changes, 4);
    EXPECT_THROW(p.LoadFromFile(TempFile("vclgfx-no-such-file.jpg")), EInvalidGraphic);

    DeleteFileA(jpgFile.c_str());
    DeleteFileA(bmpFile.c_str());
}
