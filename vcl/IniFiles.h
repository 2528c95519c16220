// INI files through the system's private-profile functions.
#pragma once

#include <string>
#include <vector>

#include "vcl/SysUtils.h"

namespace vcl {

// A value or section that could not be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const std::string& fileName) : fileName_(fileName) {}

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue);
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    // Decimal or "$"/"0x" hex; anything else gives the default.
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    // Stored as "1" or "0"; any non-zero number reads as true.
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    std::vector<std::string> ReadSection(const std::string& section);  // the key names
    std::vector<std::string> ReadSections();
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& ident);
    // A section counts as present when it holds at least one key.
    bool SectionExists(const std::string& section);
    bool ValueExists(const std::string& section, const std::string& ident);
    // Writes out what the system may still hold in its cache.
    void UpdateFile();

private:
    std::vector<std::string> ReadList(const char* section);
    std::string fileName_;
};

}  // namespace vcl
