/*
 * Feeds vorbisfile from a Windows file handle: Open hands it static callbacks that get this object
 * back as their source pointer. Open runs Close first, so one object can take file after file. The
 * decoder is cleared before the handle goes, and read_ counts the bytes delivered since the last
 * Open.
 */
#include "VorbisSource.h"

#include "TellPosition.h"

#include <cstdio>

namespace quendry {

int TVorbisSource::Seek(void* self, ogg_int64_t offset, int whence) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    auto* s = static_cast<TVorbisSource*>(self);
    return SetFilePointerEx(s->handle_, to, nullptr, method) ? 0 : -1;
}

long TVorbisSource::Tell(void* self) {
    auto* s = static_cast<TVorbisSource*>(self);
    LARGE_INTEGER zero{}, at;
    if (!SetFilePointerEx(s->handle_, zero, &at, FILE_CURRENT)) return -1;
    return TellPosition(at.QuadPart);
}

size_t TVorbisSource::Read(void* buffer, size_t size, size_t count, void* self) {
    auto* s = static_cast<TVorbisSource*>(self);
    DWORD got = 0;
    const size_t want = size * count;
    // The test for 0 also keeps a size of 0 out of the division below.
    if (want == 0 || !ReadFile(s->handle_, buffer, DWORD(want), &got, nullptr)) return 0;
    s->read_ += got;
    return got / size;
}

bool TVorbisSource::Open(const char* path, bool seekable) {
    Close();
    if (!path) return false;
    handle_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER n;
    size_ = GetFileSizeEx(handle_, &n) ? uint64_t(n.QuadPart) : 0;
    read_ = 0;
    // The handle is closed here, not by vorbisfile.
    const ov_callbacks callbacks = {Read, seekable ? Seek : nullptr, nullptr,
                                    seekable ? Tell : nullptr};
    // After a failed open vorbisfile has already cleared vf_, so only the handle is left to close
    // and open_ stays false.
    if (ov_open_callbacks(this, &vf_, nullptr, 0, callbacks) != 0) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return false;
    }
    open_ = true;
    const vorbis_info* info = ov_info(&vf_, -1);
    if (!info || info->rate <= 0 || info->channels <= 0) {
        // open_ is already set, so Close clears the decoder along with the handle.
        Close();
        return false;
    }
    rate_ = info->rate;
    channels_ = info->channels;
    return true;
}

void TVorbisSource::Close() {
    if (open_) ov_clear(&vf_);
    open_ = false;
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace quendry
