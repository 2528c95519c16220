// Owner of a Win32 file handle: closed on every way out, and Close reports whether it succeeded.
#pragma once

#include <windows.h>

#include <cstdint>

class FileHandle {
  public:
    explicit FileHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    // Closes the handle held (its result is lost) and takes the new one.
    void Reset(HANDLE h) {
        Close();
        h_ = h;
    }
    // Whole transfers only: a short read or write is a failure.
    bool Read(void* data, DWORD size) {
        DWORD got = 0;
        return ReadFile(h_, data, size, &got, nullptr) && got == size;
    }
    bool Write(const void* data, DWORD size) {
        DWORD put = 0;
        return WriteFile(h_, data, size, &put, nullptr) && put == size;
    }
    bool ReadAt(uint64_t offset, void* data, uint32_t size) const {
        DWORD got = 0;
        return Seek(offset) && ReadFile(h_, data, size, &got, nullptr) && got == size;
    }
    bool WriteAt(uint64_t offset, const void* data, uint32_t size) const {
        DWORD put = 0;
        return Seek(offset) && (size == 0 || (WriteFile(h_, data, size, &put, nullptr) && put == size));
    }
    bool Size(uint64_t& size) const {
        LARGE_INTEGER li;
        if (!GetFileSizeEx(h_, &li)) return false;
        size = static_cast<uint64_t>(li.QuadPart);
        return true;
    }
    // Gives the handle up without closing it.
    HANDLE Release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    bool Close() {
        if (!Valid())
            return true;
        const BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }

  private:
    bool Seek(uint64_t offset) const {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(offset);
        return SetFilePointerEx(h_, li, nullptr, FILE_BEGIN) != 0;
    }
    HANDLE h_;
};
