// A file written under a temporary name beside the file it is to replace. It is marked for deletion
// from the moment it exists, so a process that dies before Commit (killed, crashed, powered off
// mid-save) leaves the target as it was and no half-written file beside it.
#pragma once

#include <windows.h>

#include <string>

class TReplacementFile {
  public:
    explicit TReplacementFile(const std::string& target);
    ~TReplacementFile();  // an uncommitted file goes with its handle
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Open for reading and writing; the name cannot be opened again while the file is pending.
    HANDLE Handle() const { return handle_; }
    const std::string& Path() const { return path_; }
    // Makes the written file the target in one rename, after flushing it to disk unless the caller did;
    // false leaves the target untouched.
    bool Commit(bool flushFirst = true);

  private:
    std::string target_;
    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
