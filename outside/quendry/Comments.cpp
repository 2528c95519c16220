// The comments of an Ogg Vorbis file, one "key=value" line at a time, and its length.
#include "Quendry.h"
#include "VorbisSource.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Comments are UTF-8; the program works in the ANSI code page. Bytes that are not UTF-8 pass as they are.
std::string ToAnsi(const char* text, int length) {
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (wide <= 0) return std::string(text, size_t(length));
    std::wstring w(size_t(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, &w[0], wide);
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), wide, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

extern "C" {

int32_t __cdecl GetNoOfVorbisComments(const char* path, uint32_t* count) {
    try {
        quendry::TVorbisSource source;
        if (!count || !source.Open(path)) return QUENDRY_NOT_VORBIS;
        const vorbis_comment* vc = ov_comment(source.file(), -1);
        *count = vc ? uint32_t(vc->comments) : 0;
        return QUENDRY_OK;
    } catch (...) {
        return QUENDRY_OUT_OF_MEMORY;
    }
}

int32_t __cdecl GetComment(const char* path, uint32_t index, char* line) {
    try {
        quendry::TVorbisSource source;
        if (!line || !source.Open(path)) return QUENDRY_NOT_VORBIS;
        const vorbis_comment* vc = ov_comment(source.file(), -1);
        if (!vc || index >= uint32_t(vc->comments)) return QUENDRY_NO_SUCH_COMMENT;
        // A comment may be megabytes long (pictures); the line takes what fits.
        const std::string text = ToAnsi(vc->user_comments[index], vc->comment_lengths[index]);
        const size_t n = std::min<size_t>(strnlen(text.c_str(), text.size()), QUENDRY_COMMENT_SIZE - 1);
        memcpy(line, text.data(), n);
        line[n] = '\0';
        return QUENDRY_OK;
    } catch (...) {
        return QUENDRY_OUT_OF_MEMORY;
    }
}

int32_t __cdecl GetLengthOfVorbisFile(const char* path, double* seconds) {
    try {
        quendry::TVorbisSource source;
        if (!seconds || !source.Open(path)) return QUENDRY_NOT_VORBIS;
        const double total = ov_time_total(source.file(), -1);
        if (total < 0) return QUENDRY_CORRUPT_INPUT;
        *seconds = total;
        return QUENDRY_OK;
    } catch (...) {
        return QUENDRY_OUT_OF_MEMORY;
    }
}

}  // extern "C"
