// The replacement of a file by a complete new version in one rename.
#include "services/ReplacementFile.h"

#include <atomic>
#include <cctype>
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

bool IsReplacementName(const char* name) {
    if (std::strlen(name) != 15 || std::strncmp(name, "KTR", 3) != 0 || std::strcmp(name + 11, ".tmp") != 0) return false;
    for (int i = 3; i < 11; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A process can die in the instant between clearing the mark and the rename, or between creating the
// file and marking it; what it leaves is swept by the next replacement in the folder. A file that is
// still being written is open without delete sharing, so it cannot be deleted here.
void SweepLeftovers(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "KTR*.tmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsReplacementName(found.cFileName))
            DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

}  // namespace

TReplacementFile::TReplacementFile(const std::string& target) : target_(target) {
    const size_t cut = target.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    SweepLeftovers(folder);
    for (int attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "KTR%04lX%04X.tmp", GetCurrentProcessId() & 0xFFFFul,
                      static_cast<unsigned>((namesTaken.fetch_add(1) + GetTickCount()) & 0xFFFFu));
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
