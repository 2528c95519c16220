// The update list "AUC.txt" and the checks made on what the update server sends: pure functions, so
// the rules can be tested without a server.
#pragma once

#include <cstdint>
#include <string>

// The list is read up to this size; a longer one is cut there.
constexpr size_t kUpdateListMaxBytes = 2048;
// A component announced larger than this is refused: the download buffer is made of that size.
constexpr uint32_t kComponentMaxBytes = 64u * 1024u * 1024u;

// Major and minor number of a dotted version ("2.1.0.15" reads 2 and 1); a part that is missing or not
// a number counts as 0.
struct TDottedVersion {
    uint32_t Major = 0;
    uint32_t Minor = 0;
};
TDottedVersion ReadDottedVersion(const std::string& text);
// -1, 0 or 1 as a is older than, equal to or newer than b (major first, then minor).
int CompareDottedVersions(const std::string& a, const std::string& b);

// The four fields after the "=" of the component's line.
struct TComponentLine {
    std::string Protocol;
    std::string FileVersion;
    std::string Size;
    std::string ByteSum;
};

// The component's line: the first line whose text before its first "=" is the key (any letter case).
// False when there is none.
bool FindComponentLine(const std::string& listText, const std::string& key, TComponentLine& line);

// The size field as a byte count: false when it is not a number, 0 or above kComponentMaxBytes.
bool ReadComponentSize(const std::string& field, uint32_t& size);
// The byte-sum field read as a 64-bit number and taken in its low 32 bits; false when not a number.
bool ReadByteSum(const std::string& field, uint32_t& sum);

// The unsigned sum of all bytes, modulo 2^32.
uint32_t ByteSum(const void* data, size_t size, uint32_t start = 0);
// The same over a file; false when it cannot be read.
bool ByteSumOfFile(const std::string& path, uint32_t& sum, uint64_t& size);

// True when the downloaded file has exactly the size and byte sum the list publishes.
bool DownloadMatchesList(const std::string& path, const TComponentLine& line);

// What the check does with the list's versions against the installed component's. An unreadable
// installed value ("No Version Information Found") means the component is broken: download without
// asking. A list older than what is installed in either version never updates.
enum class TUpdateDecision { None, Ask, DownloadWithoutAsking };
constexpr const char* kNoVersionInformation = "No Version Information Found";
TUpdateDecision DecideUpdate(const TComponentLine& line, const std::string& installedProtocol,
                             const std::string& installedFileVersion);

// True when a component downloaded for the list's line is the version the line announces.
bool VersionsMatchList(const TComponentLine& line, const std::string& protocol, const std::string& fileVersion);

// True for a plain file name: no folder separators, no drive, no "." or ".." and nothing empty.
bool IsPlainFileName(const std::string& name);
