#include "cd/BurnListFile.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "services/ProgressTask.h"
#include "services/Util.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace {

const char* const kSection = "List";

// An empty file of its own in the system's temp folder, deleted with the object.
struct TScratchFile {
    TScratchFile() {
        char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
        const DWORD n = GetTempPathA(MAX_PATH, folder);
        if (n > 0 && n < MAX_PATH && GetTempFileNameA(folder, "KBL", 0, name)) path = name;
    }
    ~TScratchFile() {
        if (!path.empty()) DeleteFileA(path.c_str());
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    std::string path;
};

}  // namespace

bool WriteBurnListFile(const std::string& file, const std::vector<std::string>& paths) {
    // A list the user made read-only stays as it is.
    const DWORD attributes = GetFileAttributesA(file.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return false;
    // The new list is put together through the INI class in a scratch copy of the old file (so its
    // other sections stay), then written beside the file and put in its place whole: a write that
    // fails on the way (a protected folder, a full disk) leaves the old list as it was.
    TScratchFile scratch;
    if (scratch.path.empty() || (exists && !CopyFileA(file.c_str(), scratch.path.c_str(), FALSE))) return false;
    try {
        vcl::TIniFile ini(scratch.path);
        if (ini.SectionExists(kSection)) ini.EraseSection(kSection);
        // Keys are numbered without gaps: a reader stops at the first missing number.
        size_t key = 0;
        for (const std::string& path : paths)
            if (!path.empty()) ini.WriteString(kSection, std::to_string(key++), path);
        ini.UpdateFile();
    } catch (const vcl::EIniFileException&) {
        return false;
    }
    const TTaskWord running{tsRunning};
    return CopyFileWithProgress(scratch.path, file, nullptr, running) == 0;
}

std::vector<std::string> ReadBurnListFile(const std::string& file) {
    vcl::TIniFile ini(file);
    const size_t count = ini.ReadSection(kSection).size();
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) {
        std::string path = ini.ReadString(kSection, std::to_string(i), "");
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

bool IsBurnableAudioFile(const std::string& path) {
    size_t dot = path.find_last_of(".\\/");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".wav" || ext == ".mp3" || ext == ".wma" || ext == ".ogg";
}

BurnListSelection SelectBurnListFiles(const std::vector<std::string>& paths, bool dataMode) {
    BurnListSelection out;
    for (const std::string& path : paths) {
        if (vcl::FileExists(path) && (dataMode || IsBurnableAudioFile(path)))
            out.paths.push_back(path);
        else
            out.skipped = true;
    }
    return out;
}
