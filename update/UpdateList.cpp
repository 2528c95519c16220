// The update list "AUC.txt" and the checks made on what the update server sends.
#include "update/UpdateList.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// Decimal digits only; anything else reads 0. Values beyond 32 bits saturate.
uint32_t ReadVersionPart(const std::string& text) {
    // An empty part reads 0, so "2" and "2.0" give the same version.
    if (text.empty()) return 0;
    uint64_t value = 0;
    for (char c : text) {
        // One foreign character voids the whole part: "15b" reads 0, not 15, and so does a part
        // with a blank in it.
        if (c < '0' || c > '9') return 0;
        // The clamp is applied after each digit, so the 64-bit product cannot overflow however
        // long the text is; "4294967296" reads 4294967295.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
    }
    return static_cast<uint32_t>(value);
}

bool ReadDecimal64(const std::string& text, uint64_t& value) {
    std::string digits = text;
    // Text of blanks only makes the search return npos, which erases everything; the empty check
    // below then refuses it.
    digits.erase(0, digits.find_first_not_of(" \t"));
    digits.erase(digits.find_last_not_of(" \t\r") + 1);
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros count towards
    // this limit as well.
    if (digits.empty() || digits.size() > 20) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        const uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
        // If the multiplication or addition wrapped round, dividing by 10 no longer gives the
        // previous value. This catches the 20-digit numbers that are too large, such as
        // 18446744073709551616, which wraps to 0.
        if (next / 10 != value) return false;
        value = next;
    }
    return true;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal takes the length from the first range alone
    // and would read past a shorter second one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Empty fields are kept so that positions stay fixed: "2.1,,500" gives three fields with
        // the middle one empty. Empty text gives one empty field.
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

bool Unreadable(const std::string& value) { return value.empty() || value == kNoVersionInformation; }

}  // namespace

TDottedVersion ReadDottedVersion(const std::string& text) {
    TDottedVersion version;
    const size_t first = text.find('.');
    // Without a dot, first is npos and substr takes the whole text, so "7" reads as 7.0.
    version.Major = ReadVersionPart(text.substr(0, first));
    if (first == std::string::npos) return version;
    const size_t second = text.find('.', first + 1);
    version.Minor =
        ReadVersionPart(text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    return version;
}

int CompareDottedVersions(const std::string& a, const std::string& b) {
    const TDottedVersion x = ReadDottedVersion(a), y = ReadDottedVersion(b);
    if (x.Major != y.Major) return x.Major < y.Major ? -1 : 1;
    if (x.Minor != y.Minor) return x.Minor < y.Minor ? -1 : 1;
    return 0;
}

bool FindComponentLine(const std::string& listText, const std::string& key, TComponentLine& line) {
    const std::string text = listText.substr(0, kUpdateListMaxBytes);
    size_t start = 0;
    while (start < text.size()) {
        // Either line end character closes a row. A "\r\n" pair therefore yields an extra empty
        // row, which has no "=" and is skipped.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = row.find('=');
        if (equals == std::string::npos || !SameTextIgnoringCase(row.substr(0, equals), key)) continue;
        const std::vector<std::string> fields = SplitFields(row.substr(equals + 1));
        // Fields left by the caller are cleared once a row matches, so a short row leaves its
        // missing fields empty. Empty size and byte sum fields are refused later by
        // ReadComponentSize and ReadByteSum. Fields beyond the fourth are ignored.
        line = TComponentLine();
        if (fields.size() > 0) line.Protocol = fields[0];
        if (fields.size() > 1) line.FileVersion = fields[1];
        if (fields.size() > 2) line.Size = fields[2];
        if (fields.size() > 3) line.ByteSum = fields[3];
        return true;
    }
    return false;
}

bool ReadComponentSize(const std::string& field, uint32_t& size) {
    uint64_t value = 0;
    // The range is checked on the 64-bit value, before the cast, so that 4294967297 is refused
    // instead of passing as 1.
    if (!ReadDecimal64(field, value) || value == 0 || value > kComponentMaxBytes) return false;
    size = static_cast<uint32_t>(value);
    return true;
}

bool ReadByteSum(const std::string& field, uint32_t& sum) {
    uint64_t value = 0;
    if (!ReadDecimal64(field, value)) return false;
    sum = static_cast<uint32_t>(value);
    return true;
}

// Passing the previous result as start continues a sum over several blocks; ByteSumOfFile relies
// on this.
uint32_t ByteSum(const void* data, size_t size, uint32_t start) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t sum = start;
    for (size_t i = 0; i < size; ++i) sum += bytes[i];
    return sum;
}

bool ByteSumOfFile(const std::string& path, uint32_t& sum, uint64_t& size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    sum = 0;
    size = 0;
    std::vector<char> block(65536);
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            // On a read error sum and size hold only what was read so far, so callers must look at
            // the result first.
            ok = false;
            break;
        }
        if (got == 0) break;
        sum = ByteSum(block.data(), got, sum);
        size += got;
    }
    CloseHandle(file);
    return ok;
}

bool DownloadMatchesList(const std::string& path, const TComponentLine& line) {
    uint32_t expectedSize = 0, expectedSum = 0, sum = 0;
    uint64_t size = 0;
    if (!ReadComponentSize(line.Size, expectedSize) || !ReadByteSum(line.ByteSum, expectedSum)) return false;
    if (!ByteSumOfFile(path, sum, size)) return false;
    // The file size stays 64-bit, so a file of 4 GB or more cannot match through a truncated
    // length.
    return size == expectedSize && sum == expectedSum;
}

TUpdateDecision DecideUpdate(const TComponentLine& line, const std::string& installedProtocol,
                             const std::string& installedFileVersion) {
    if (Unreadable(installedProtocol)) return TUpdateDecision::DownloadWithoutAsking;
    const int protocol = CompareDottedVersions(line.Protocol, installedProtocol);
    if (Unreadable(installedFileVersion)) return protocol < 0 ? TUpdateDecision::None : TUpdateDecision::DownloadWithoutAsking;
    const int file = CompareDottedVersions(line.FileVersion, installedFileVersion);
    // Comparing each number alone would offer 1.9 over 2.0; a list behind the installed component in
    // either version is an older release and is never offered.
    if (protocol < 0 || file < 0) return TUpdateDecision::None;
    return protocol > 0 || file > 0 ? TUpdateDecision::Ask : TUpdateDecision::None;
}

bool VersionsMatchList(const TComponentLine& line, const std::string& protocol, const std::string& fileVersion) {
    // This check has to come first: the text for an unreadable version would parse as 0.0 and
    // could equal an empty or malformed field of the list.
    if (Unreadable(protocol) || Unreadable(fileVersion)) return false;
    return CompareDottedVersions(protocol, line.Protocol) == 0 && CompareDottedVersions(fileVersion, line.FileVersion) == 0;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The colon bars drive prefixes. Two dots in a row are refused anywhere, so "a..dll" fails
    // too.
    return name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}
