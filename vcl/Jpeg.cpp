// JPEG decoding over libjpeg with a memory source. libjpeg reports errors through longjmp back
// into DecodeRaw, whose frame holds nothing with a destructor between setjmp and the jump.
#include "vcl/Jpeg.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace vcl {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    e->pub.format_message(cinfo, e->message);
    longjmp(e->jump, 1);
}

// libjpeg repairs damaged data with a warning and goes on (a cut file ends in grey); a picture
// so repaired is not the picture, so a warning fails the decode too.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {}

struct RawImage {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;  // top-down rows of width * 3 bytes
};

const unsigned kMaxDimension = 32768;
const uint64_t kMaxPixels = 64u * 1024 * 1024;

// Returns false with `error` set when libjpeg gives up.
bool DecodeRaw(const uint8_t* data, size_t size, RawImage& out, char (&error)[JMSG_LENGTH_MAX]) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    err.message[0] = 0;
    if (setjmp(err.jump)) {
        std::memcpy(error, err.message, sizeof error);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // A few bytes of header can ask for gigabytes; pictures of this program are far smaller.
    if (cinfo.output_width > kMaxDimension || cinfo.output_height > kMaxDimension ||
        uint64_t{cinfo.output_width} * cinfo.output_height > kMaxPixels || cinfo.output_components != 3) {
        std::snprintf(error, sizeof error, "Unsupported JPEG image");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    try {
        out.bgr.resize(static_cast<size_t>(out.width) * 3 * out.height);
    } catch (const std::bad_alloc&) {
        std::snprintf(error, sizeof error, "Out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.bgr.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

void TJPEGImage::LoadFromBytes(const void* data, size_t size) {
    if (!data || size == 0 || size > ULONG_MAX) throw EJPEG("JPEG error: no image data");
    RawImage raw;
    char error[JMSG_LENGTH_MAX] = {};
    if (!DecodeRaw(static_cast<const uint8_t*>(data), size, raw, error)) {
        throw EJPEG(std::string("JPEG error: ") + error);
    }
    TBitmap decoded(raw.width, raw.height, pf24bit);
    for (int y = 0; y < raw.height; ++y) {
        std::memcpy(decoded.ScanLine(y), raw.bgr.data() + static_cast<size_t>(y) * raw.width * 3,
                    static_cast<size_t>(raw.width) * 3);
    }
    bitmap_.Assign(decoded);
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EJPEG("Cannot open file \"" + fileName + "\"");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadFromBytes(bytes.data(), bytes.size());
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    auto copy = std::make_unique<TJPEGImage>();
    copy->bitmap_.Assign(bitmap_);
    return copy;
}

}  // namespace vcl
