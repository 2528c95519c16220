// Owner of a Win32 file handle: closed on every way out, and Close reports whether it succeeded.
#pragma once

#include <windows.h>

class FileHandle {
  public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    // Whole transfers only: a short read or write is a failure.
    bool Read(void* data, DWORD size) {
        DWORD got = 0;
        return ReadFile(h_, data, size, &got, nullptr) && got == size;
    }
    bool Write(const void* data, DWORD size) {
        DWORD put = 0;
        return WriteFile(h_, data, size, &put, nullptr) && put == size;
    }
    bool Close() {
        if (!Valid())
            return true;
        const BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }

  private:
    HANDLE h_;
};
