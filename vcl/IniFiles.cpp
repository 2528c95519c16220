// TIniFile over GetPrivateProfileStringA and WritePrivateProfileStringA.
#include "vcl/IniFiles.h"

#include <windows.h>

namespace vcl {

// The call reports only the copied length, never the full one, so the text is fetched again into a
// larger buffer until it fits. The system strips a matching pair of quotes around a value, so text
// written with them reads back without them.
std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) {
    std::vector<char> buffer(2048);
    for (;;) {
        DWORD n = GetPrivateProfileStringA(section.c_str(), ident.c_str(), defaultValue.c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), fileName_.c_str());
        // n == size - 1 means the text was cut to fit.
        if (n + 1 < buffer.size() || buffer.size() >= (1u << 24)) return std::string(buffer.data(), n);
        // Sizes go 2048, 8192 and so on up to 32 MB, where the loop returns what it has even if
        // cut.
        buffer.resize(buffer.size() * 4);
    }
}

// An empty value still leaves the key in place, since only a null pointer would delete it.
void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    if (!WritePrivateProfileStringA(section.c_str(), ident.c_str(), value.c_str(), fileName_.c_str())) {
        throw EIniFileException("Unable to write to " + fileName_);
    }
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) {
    // With "" as the default, a missing key and an empty value look alike, and both give
    // defaultValue.
    std::string text = ReadString(section, ident, "");
    return text.empty() ? defaultValue : StrToIntDef(text, defaultValue);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) {
    // Text that is not a number, such as "yes", gives the default rather than false.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

// A null section makes the system list section names; otherwise the null key makes it list that
// section's keys.
std::vector<std::string> TIniFile::ReadList(const char* section) {
    std::vector<char> buffer(16384);
    DWORD n;
    for (;;) {
        n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                     fileName_.c_str());
        // n == size - 2 means the list was cut to fit.
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 24)) break;
        buffer.resize(buffer.size() * 4);
    }
    std::vector<std::string> names;
    // Names are null-terminated back to back, with one more null at the end that n leaves out.
    // Keys "A" and "BC" give n = 5, and p goes 0, 2, 5.
    for (size_t p = 0; p < n;) {
        std::string name(buffer.data() + p);
        if (name.empty()) break;
        p += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) { return ReadList(section.c_str()); }

std::vector<std::string> TIniFile::ReadSections() { return ReadList(nullptr); }

void TIniFile::EraseSection(const std::string& section) {
    // A null key removes the section together with its keys.
    if (!WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, fileName_.c_str())) {
        throw EIniFileException("Unable to write to " + fileName_);
    }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    // A null value removes the key itself.
    WritePrivateProfileStringA(section.c_str(), ident.c_str(), nullptr, fileName_.c_str());
}

bool TIniFile::SectionExists(const std::string& section) { return !ReadSection(section).empty(); }

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) {
    for (const std::string& name : ReadSection(section)) {
        // Key names in INI files ignore case, so the comparison must too. A key with an empty
        // value still counts as existing.
        if (SameText(name, ident)) return true;
    }
    return false;
}

void TIniFile::UpdateFile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str()); }

}  // namespace vcl
