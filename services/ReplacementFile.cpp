// The replacement of a file by a complete new version in one rename.
#include "services/ReplacementFile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool SetPendingDelete(HANDLE file, bool pending) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = pending ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

// The rename takes the target as a full device path: \??\C:\... or \??\UNC\server\...
std::wstring DevicePath(const std::string& path) {
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return std::wstring();
    full.resize(got);
    if (full.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + full.substr(4);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

std::atomic<unsigned> namesTaken{0};

}  // namespace

TReplacementFile::TReplacementFile(const std::string& target) : target_(target) {
    const size_t cut = target.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    for (int attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "KTR%04lX%04X.tmp", GetCurrentProcessId() & 0xFFFFul,
                      (namesTaken.fetch_add(1) + GetTickCount()) & 0xFFFFu);
        path_ = folder + name;
        handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (Valid() && !SetPendingDelete(handle_, true)) {
        // Without the mark a crash would leave the file behind; better not to write at all.
        CloseHandle(handle_);
        DeleteFileA(path_.c_str());
        handle_ = INVALID_HANDLE_VALUE;
    }
}

TReplacementFile::~TReplacementFile() {
    if (Valid()) CloseHandle(handle_);
}

bool TReplacementFile::Commit(bool flushFirst) {
    if (!Valid()) return false;
    const std::wstring name = DevicePath(target_);
    if (name.empty() || (flushFirst && !FlushFileBuffers(handle_)) || !SetPendingDelete(handle_, false)) return false;
    std::vector<unsigned char> block(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
    if (!SetFileInformationByHandle(handle_, FileRenameInfo, rename, static_cast<DWORD>(block.size()))) {
        SetPendingDelete(handle_, true);
        return false;
    }
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return true;
}
