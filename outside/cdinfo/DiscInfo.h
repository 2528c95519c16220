// The CD information protocol's texts: the table of contents and its disc id, the query command, and
// the service's answers (the match list of a query and a disc's entry). No I/O here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cdinfo {

// The most tracks a disc has.
constexpr size_t kMaxTracks = 99;

struct TToc {
    std::vector<uint32_t> offsets;  // start frame + 150 of every track
    uint32_t leadOut = 0;           // end of the last track + 150
};

// "150 450 600 1200" into offsets and lead-out; false when it is not a table of contents.
bool ParseToc(const std::string& text, TToc& toc);
// The protocol's disc id: digit sums of the tracks' start seconds mod 255, the disc's length in
// seconds and the track count, in one 32-bit number.
uint32_t DiscId(const TToc& toc);
std::string DiscIdText(uint32_t id);  // eight lower-case hexadecimal digits
// "cddb query <id> <count> <offsets...> <seconds>"
std::string QueryCommand(const TToc& toc);

struct TMatch {
    std::string category, discId, title;
};

// The answer to a query: its status code (200 one match, 210 or 211 a list, 202 none, others errors)
// and the matches it names; -1 when the text is no answer.
int ParseQueryAnswer(const std::string& text, std::vector<TMatch>& matches);

struct TDiscEntry {
    std::string artist, album, genre, year;
    std::vector<std::string> titles;  // track 1 first
};

// A disc's entry: the lines "KEY=value" up to a line holding "."; a status line and comment lines are
// skipped. False when it names no disc title.
bool ParseDiscEntry(const std::string& text, TDiscEntry& entry);
// The entry as the service writes it (for the cache).
std::string FormatDiscEntry(const TDiscEntry& entry, const std::string& discId);

// A text of the service as it means it: UTF-8 at the protocol level the control asks for (6); a text
// that is no UTF-8 (a service or cache of a lower level) is read as ISO-8859-1.
std::wstring ServiceText(const std::string& bytes);
// The text in the system's code page: a character it lacks becomes its best fit or "?".
std::string CodePageText(const std::wstring& text);

}  // namespace cdinfo
