// An Ogg Vorbis file opened through our own file handle (ANSI paths, shared reading).
#pragma once

#include <windows.h>

#include <cstdint>

#include <vorbis/vorbisfile.h>

namespace quendry {

class TVorbisSource {
public:
    TVorbisSource() = default;
    ~TVorbisSource() { Close(); }
    TVorbisSource(const TVorbisSource&) = delete;
    TVorbisSource& operator=(const TVorbisSource&) = delete;

    // False when the file cannot be read or holds no Vorbis stream. A stream that is read front to
    // back only (not seekable) decodes a cut file up to the cut and reports its progress in bytes.
    bool Open(const char* path, bool seekable = true);
    void Close();
    OggVorbis_File* file() { return &vf_; }
    // Rate and channels of the first logical stream.
    long rate() const { return rate_; }
    int channels() const { return channels_; }
    uint64_t size() const { return size_; }
    uint64_t bytesRead() const { return read_; }

private:
    // vorbisfile's reader callbacks, with this object as their source.
    static size_t Read(void* buffer, size_t size, size_t count, void* self);
    static int Seek(void* self, ogg_int64_t offset, int whence);
    static long Tell(void* self);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
    uint64_t read_ = 0;
    OggVorbis_File vf_{};
    bool open_ = false;
    long rate_ = 0;
    int channels_ = 0;
};

}  // namespace quendry
