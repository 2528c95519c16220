// JPEG pictures decoded with libjpeg into a 24-bit bitmap.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "vcl/Graphics.h"

namespace vcl {

// Raised for data libjpeg cannot decode, including truncated or damaged files.
class EJPEG : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Decodes the whole image; on failure raises EJPEG and keeps the previous picture.
    void LoadFromBytes(const void* data, size_t size);
    void LoadFromFile(const std::string& fileName);

    int Width() const override { return bitmap_.Width(); }
    int Height() const override { return bitmap_.Height(); }
    std::unique_ptr<TGraphic> Clone() const override;
    void Draw(TCanvas& canvas, const RECT& dest) const override { bitmap_.Draw(canvas, dest); }
    // The decoded picture (pf24bit).
    const TBitmap& Bitmap() const { return bitmap_; }

private:
    TBitmap bitmap_;
};

}  // namespace vcl
