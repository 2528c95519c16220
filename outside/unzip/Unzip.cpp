// unzip32.dll over minizip. Entries are found by their file name and always written straight into the
// extraction folder under that name, and an entry whose stored path is absolute, names a drive or
// climbs with ".." is refused: nothing in an archive can write outside the folder it is extracted to.
#include "Unzip.h"

#include <cstring>
#include <string>
#include <vector>

#include "minizip/unzip.h"

namespace {

// Nothing the program takes from a zip comes near this; larger entries are refused.
constexpr uint64_t kMaxEntryBytes = 64ull << 20;

std::string FileNameOf(const std::string& path) {
    // A drive prefix ("C:name") ends a folder part as a slash does.
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameName(const std::string& a, const std::string& b, bool ignoreCase) {
    return ignoreCase ? lstrcmpiA(a.c_str(), b.c_str()) == 0 : a == b;
}

// A stored path that stays below the folder: relative, no drive, no ".." or "." step, no stream name,
// no NUL that would end it early.
bool SafeStoredPath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find_first_of(std::string(":\0", 2)) != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == ".." || part == ".") return false;
        start = end + 1;
    }
    return true;
}

class Archive {
public:
    explicit Archive(const char* path) : zip_(path && *path ? unzOpen64(path) : nullptr) {}
    ~Archive() {
        if (zip_) unzClose(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    unzFile get() const { return zip_; }

private:
    unzFile zip_;
};

// The current entry's stored name, whole, and sizes; false when its header cannot be read.
bool CurrentEntry(unzFile zip, std::string& name, unz_file_info64& info) {
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::vector<char> buffer(info.size_filename + 1);
    if (unzGetCurrentFileInfo64(zip, &info, buffer.data(), static_cast<uLong>(buffer.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name.assign(buffer.data(), info.size_filename);
    return true;
}

// Writes the current entry to target through a sibling temp file that takes the name only when complete.
// An entry shorter than its header says is damaged: the checksum is only compared once all was read.
int32_t ExtractCurrent(unzFile zip, const std::string& target, uint64_t size) {
    if (size > kMaxEntryBytes) return UNZIP_TOO_LARGE;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return UNZIP_BAD_ARCHIVE;
    const std::string partial = target + ".part";
    HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        unzCloseCurrentFile(zip);
        return UNZIP_WRITE;
    }
    std::vector<char> block(1 << 16);
    int32_t result = UNZIP_OK;
    uint64_t written = 0;
    for (;;) {
        const int n = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
        if (n < 0) {
            result = UNZIP_BAD_ARCHIVE;
            break;
        }
        if (n == 0) break;
        written += static_cast<uint64_t>(n);
        DWORD done = 0;
        if (written > kMaxEntryBytes) {
            result = UNZIP_TOO_LARGE;
            break;
        }
        if (!WriteFile(file, block.data(), static_cast<DWORD>(n), &done, nullptr) || done != static_cast<DWORD>(n)) {
            result = UNZIP_WRITE;
            break;
        }
    }
    if (result == UNZIP_OK && written != size) result = UNZIP_BAD_ARCHIVE;
    // The closing check compares the entry's checksum with what was read.
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == UNZIP_OK) result = UNZIP_BAD_ARCHIVE;
    CloseHandle(file);
    if (result == UNZIP_OK && !MoveFileExA(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        result = UNZIP_WRITE;
    if (result != UNZIP_OK) DeleteFileA(partial.c_str());
    return result;
}

}  // namespace

extern "C" {

int32_t WINAPI Wiz_Validate(const char* archive, int32_t allCodes) {
    Archive zip(archive);
    if (!zip.get()) return UNZIP_NOT_ZIP;
    int status = unzGoToFirstFile(zip.get());
    if (status == UNZ_END_OF_LIST_OF_FILE) return UNZIP_OK;
    while (status == UNZ_OK) {
        std::string name;
        unz_file_info64 info;
        if (!CurrentEntry(zip.get(), name, info)) return UNZIP_BAD_ARCHIVE;
        status = unzGoToNextFile(zip.get());
    }
    return status == UNZ_END_OF_LIST_OF_FILE ? UNZIP_OK : UNZIP_BAD_ARCHIVE;
}

int32_t WINAPI Wiz_SingleEntryUnzip(int32_t count, char** names, int32_t excludeCount, char** excludeNames,
                                    TUnzipOptions* options, TUnzipCallbacks* callbacks) {
    if (!options || !options->lpszZipFN || !options->lpszExtractDir || count < 1 || !names) return UNZIP_BAD_PARAMETER;
    std::string folder = options->lpszExtractDir;
    if (folder.empty()) return UNZIP_BAD_PARAMETER;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    const bool ignoreCase = options->C_flag != 0;
    Archive zip(options->lpszZipFN);
    if (!zip.get()) return UNZIP_NOT_ZIP;

    for (int32_t i = 0; i < count; ++i) {
        if (!names[i] || !*names[i]) return UNZIP_BAD_PARAMETER;
        const std::string wanted = FileNameOf(names[i]);
        bool found = false;
        for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
            std::string stored;
            unz_file_info64 info;
            if (!CurrentEntry(zip.get(), stored, info)) return UNZIP_BAD_ARCHIVE;
            if (stored.empty() || stored.back() == '/' || !SameName(FileNameOf(stored), wanted, ignoreCase)) continue;
            if (!SafeStoredPath(stored)) return UNZIP_UNSAFE_NAME;
            const std::string target = folder + wanted;
            if (!options->noflag && GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
                found = true;  // kept as it is
                break;
            }
            if (callbacks && callbacks->ServCallBk && callbacks->ServCallBk(stored.c_str(), 0) != 0)
                return UNZIP_OK;  // the caller asked to stop
            if (const int32_t result = ExtractCurrent(zip.get(), target, info.uncompressed_size)) return result;
            found = true;
            break;
        }
        if (!found) return UNZIP_NOT_FOUND;
    }
    return UNZIP_OK;
}

}  // extern "C"
