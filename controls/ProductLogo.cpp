// The product logo and the image that shows it on the program's windows.
#include "controls/ProductLogo.h"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace {

// The picture shrunk to width x height (24 bits), each pixel the average of the ones it covers.
void ShrinkPicture(const vcl::TBitmap& source, vcl::TBitmap& target, int width, int height) {
    // ScanLine rows are read and written as three bytes a pixel, so the source must be a 24-bit
    // bitmap too.
    target.SetPixelFormat(vcl::pf24bit);
    target.SetSize(width, height);
    const int sw = source.Width(), sh = source.Height();
    // Guards the divisions below; the target has already taken the requested size.
    if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return;
    for (int y = 0; y < height; ++y) {
        // Integer bounds split the source rows without gaps or overlaps: 100 rows shrunk to 30
        // give 0..3, 3..6, 6..10 and so on, the end excluded. The max keeps at least one row, so n
        // below is never zero.
        const int top = y * sh / height, bottom = std::max(top + 1, (y + 1) * sh / height);
        auto* out = static_cast<uint8_t*>(target.ScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int left = x * sw / width, right = std::max(left + 1, (x + 1) * sw / width);
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const auto* row = static_cast<const uint8_t*>(source.ScanLine(sy));
                for (int sx = left; sx < right; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += row[3 * sx + c];
            }
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
            const uint32_t n = uint32_t(bottom - top) * uint32_t(right - left);
            for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
}

}  // namespace

bool LoadProductLogo(vcl::TPicture& picture) {
    try {
        picture.Bitmap().LoadFromResourceName(GetModuleHandleA(nullptr), kLogoResource);
        return true;
    } catch (const std::exception&) {
        picture.Clear();
        return false;
    }
}

TLogoImage::TLogoImage(vcl::TComponent* owner) : vcl::TImage(owner) {
    vcl::TPicture loaded;
    if (LoadProductLogo(loaded)) {
        // Drawing the loaded picture into a 24-bit bitmap gives ShrinkPicture the layout it reads.
        logo_.SetPixelFormat(vcl::pf24bit);
        logo_.SetSize(loaded.Width(), loaded.Height());
        logo_.Canvas().Draw(0, 0, *loaded.Graphic());
    }
    Picture().Bitmap().Assign(logo_);
    SetBounds(0, 0, logo_.Width(), logo_.Height());
}

// Sizes are worked out from logo_, not from the picture on show, so repeated resizing doesn't add
// up losses.
void TLogoImage::PlaceIn(const RECT& space) {
    const int room = std::max<int>(0, space.right - space.left), high = std::max<int>(0, space.bottom - space.top);
    int width = logo_.Width(), height = logo_.Height();
    if (width > room || height > high) {
        // The larger of the two shrinks decides; rounding down keeps the logo inside the space.
        if (int64_t(room) * logo_.Height() <= int64_t(high) * logo_.Width()) {
            // A 200 x 100 logo in a 100 x 80 space: 100 * 100 <= 80 * 200, so the width becomes
            // 100 and the height 50.
            width = room;
            height = logo_.Width() > 0 ? int(int64_t(room) * logo_.Height() / logo_.Width()) : 0;
        } else {
            height = high;
            width = logo_.Height() > 0 ? int(int64_t(high) * logo_.Width() / logo_.Height()) : 0;
        }
    }
    // The picture is rebuilt only when its size changes; a mere move goes straight to SetBounds.
    if (width != Picture().Width() || height != Picture().Height()) {
        if (width == logo_.Width() && height == logo_.Height()) {
            Picture().Bitmap().Assign(logo_);
        } else {
            vcl::TBitmap shrunk;
            ShrinkPicture(logo_, shrunk, width, height);
            Picture().Bitmap().Assign(shrunk);
        }
    }
    SetBounds(space.left + (room - width) / 2, space.top + (high - height) / 2, width, height);
}
