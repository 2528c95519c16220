/*
 * Turns the disc service's texts into structures and back, and converts their bytes to wide or
 * code page text. ParseToc fills the TToc that DiscId and QueryCommand read; both count on its
 * checks, above all on there being at least one track. ParseQueryAnswer and ParseDiscEntry read
 * the two kinds of answer through the same line splitter, and FormatDiscEntry writes an entry that
 * ParseDiscEntry can read again. The functions share no state, so apart from passing results along
 * they need no order of calls.
 */
#include "DiscInfo.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace cdinfo {
namespace {

uint32_t DigitSum(uint32_t n) {
    uint32_t sum = 0;
    for (; n > 0; n /= 10) sum += n % 10;
    return sum;
}

// Splits at "\n" and drops one "\r" before it, so both line endings work. Blank lines are kept,
// but a final line break adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Text after "\n", "\t" and "\\" escapes of the entry format.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept; an unknown escape
        // gives the bare character.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

bool ParseToc(const std::string& text, TToc& toc) {
    std::istringstream in(text);
    std::vector<uint32_t> numbers;
    for (std::string word; in >> word;) {
        // Nine digits at most, so the value (up to 999999999) always fits 32 bits. The digit check
        // also refuses signs, which strtoul would take.
        if (word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return false;
        numbers.push_back(uint32_t(std::strtoul(word.c_str(), nullptr, 10)));
    }
    // The last number is the lead-out, so one track needs two numbers.
    if (numbers.size() < 2 || numbers.size() - 1 > kMaxTracks) return false;
    // Set before the order checks below: toc is meaningful only after a true result.
    toc.leadOut = numbers.back();
    numbers.pop_back();
    for (size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] < numbers[i - 1]) return false;
    if (toc.leadOut < numbers.back()) return false;
    toc.offsets = numbers;
    return true;
}

// Needs at least one offset. For "150 450 600 1200" the tracks start at seconds 2, 6 and 8, so n
// is 16 (0x10); the length is 16 - 2 = 14 (0x0e) and the count 3, giving 10000e03. Each position
// is cut to whole seconds before the subtraction, which can differ from dividing the difference.
uint32_t DiscId(const TToc& toc) {
    uint32_t n = 0;
    for (uint32_t offset : toc.offsets) n += DigitSum(offset / 75);
    uint32_t seconds = toc.leadOut / 75 - toc.offsets.front() / 75;
    return (n % 0xFF) << 24 | (seconds & 0xFFFF) << 8 | uint32_t(toc.offsets.size() & 0xFF);
}

std::string DiscIdText(uint32_t id) {
    // Eight digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", id);
    return text;
}

std::string QueryCommand(const TToc& toc) {
    std::string cmd = "cddb query " + DiscIdText(DiscId(toc)) + " " + std::to_string(toc.offsets.size());
    for (uint32_t offset : toc.offsets) cmd += " " + std::to_string(offset);
    // The seconds here run to the lead-out without taking off the first track's start: 16 in the
    // example of DiscId, where the id holds 14.
    return cmd + " " + std::to_string(toc.leadOut / 75);
}

int ParseQueryAnswer(const std::string& text, std::vector<TMatch>& matches) {
    matches.clear();
    std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0].size() < 3) return -1;
    const std::string codeText = lines[0].substr(0, 3);
    if (codeText.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int code = std::atoi(codeText.c_str());
    // Category and id are single words and both required; the rest of the line is the title, which
    // may hold spaces or be empty.
    auto parseMatch = [&](const std::string& line) {
        std::istringstream in(line);
        TMatch m;
        if (!(in >> m.category >> m.discId)) return false;
        std::getline(in, m.title);
        size_t b = m.title.find_first_not_of(' ');
        m.title = b == std::string::npos ? std::string() : m.title.substr(b);
        matches.push_back(m);
        return true;
    };
    if (code == 200) {
        // A single match stands on the status line itself, after the three digits and one
        // separator.
        if (!parseMatch(lines[0].size() > 4 ? lines[0].substr(4) : std::string())) return -1;
    } else if (code == 210 || code == 211) {
        bool ended = false;
        for (size_t i = 1; i < lines.size() && !ended; ++i) {
            if (lines[i] == ".") ended = true;
            else if (!parseMatch(lines[i])) return -1;
        }
        // A list without its closing "." was cut short and is refused; matches may then already
        // hold the lines read so far.
        if (!ended) return -1;
    }
    return code;
}

bool ParseDiscEntry(const std::string& text, TDiscEntry& entry) {
    entry = TDiscEntry();
    std::string discTitle;
    bool titled = false;
    for (const std::string& line : Lines(text)) {
        if (line == ".") break;
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // the status line
        // Cut at the first "=", so a value may itself contain "=".
        const std::string key = line.substr(0, eq), value = Unescape(line.substr(eq + 1));
        if (key == "DTITLE") {
            discTitle += value;
            titled = true;
        } else if (key == "DYEAR") {
            entry.year += value;
        } else if (key == "DGENRE") {
            // One or two digits must follow: TTITLE0 is track 1, and TTITLE99 is dropped below
            // because kMaxTracks is 99.
            entry.genre += value;
        } else if (key.compare(0, 6, "TTITLE") == 0 && key.size() > 6 && key.size() <= 8 &&
                   key.find_first_not_of("0123456789", 6) == std::string::npos) {
            size_t n = size_t(std::atoi(key.c_str() + 6));
            if (n >= kMaxTracks) continue;
            // Titles may come in any order; skipped numbers stay as empty titles.
            if (entry.titles.size() <= n) entry.titles.resize(n + 1);
            entry.titles[n] += value;  // a long title goes on over several lines
        }
    }
    if (!titled) return false;
    // Split only after all DTITLE lines are joined, and at the first " / ", so later ones stay in
    // the album.
    size_t slash = discTitle.find(" / ");
    if (slash == std::string::npos) {
        entry.artist = entry.album = discTitle;
    } else {
        entry.artist = discTitle.substr(0, slash);
        entry.album = discTitle.substr(slash + 3);
    }
    return true;
}

std::string FormatDiscEntry(const TDiscEntry& entry, const std::string& discId) {
    auto escape = [](const std::string& s) {
        std::string out;
        // A raw line break would end the value early, and a single backslash would be read as an
        // escape by Unescape.
        for (char c : s) out += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    };
    std::string text = "# xmcd\r\nDISCID=" + discId + "\r\nDTITLE=" + escape(entry.artist) + " / " +
                       escape(entry.album) + "\r\nDYEAR=" + escape(entry.year) + "\r\nDGENRE=" + escape(entry.genre) + "\r\n";
    for (size_t i = 0; i < entry.titles.size(); ++i)
        text += "TTITLE" + std::to_string(i) + "=" + escape(entry.titles[i]) + "\r\n";
    return text + ".\r\n";
}

std::wstring ServiceText(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return std::wstring();
    const int size = int(bytes.size());
    // The strict flag makes invalid UTF-8 fail with 0, which leads to the ISO-8859-1 path below;
    // without it bad bytes would be replaced silently. This first call only measures.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n > 0) {
        std::wstring text(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, &text[0], n);
        return text;
    }
    std::wstring latin(bytes.size(), L'\0');
    // Through unsigned char, as a signed 0xE9 would widen to 0xFFE9 instead of 0x00E9.
    for (size_t i = 0; i < bytes.size(); ++i) latin[i] = wchar_t(static_cast<unsigned char>(bytes[i]));
    return latin;
}

std::string CodePageText(const std::wstring& text) {
    if (text.empty() || text.size() > 0x7FFFFFFF) return std::string();
    const int size = int(text.size());
    // The length is passed explicitly, so n counts no terminating zero and out gets exactly the
    // text.
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace cdinfo
