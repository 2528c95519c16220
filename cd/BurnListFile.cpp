#include "cd/BurnListFile.h"

#include <algorithm>
#include <cctype>

#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace {
const char* const kSection = "List";
}

bool WriteBurnListFile(const std::string& file, const std::vector<std::string>& paths) {
    try {
        vcl::TIniFile ini(file);
        if (ini.SectionExists(kSection)) ini.EraseSection(kSection);
        // Keys are numbered without gaps: a reader stops at the first missing number.
        size_t key = 0;
        for (const std::string& path : paths)
            if (!path.empty()) ini.WriteString(kSection, std::to_string(key++), path);
        ini.UpdateFile();
        return true;
    } catch (const vcl::EIniFileException&) {
        return false;
    }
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
