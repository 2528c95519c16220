/*
 * Scans the text for ref tags instead of building an XML tree, and collects their decoded href
 * values in order. ReadAsxPlaylist jumps from one "<" to the next, passes comments and other
 * elements over, and gives each ref to ReadAttributes. The raw value then goes through Unescape
 * and is checked for emptiness and control characters. The first fault ends the scan with a reason
 * in why.
 */
#include "AsxPlaylist.h"

#include <cctype>

namespace {

// The word must be in lower case, as only the text is folded. Text that ends early gives false, so
// any position may be passed.
bool StartsWithNoCase(const std::string& s, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipSpace(const std::string& s, size_t at) {
    while (at < s.size() && IsSpace(s[at])) ++at;
    // Gives the text's size when only blanks are left, so callers compare with the size before
    // they read a character.
    return at;
}

// "#65" or "#x41" as one byte; digits only, no sign or blank, 1 to 255.
bool NumericReference(const std::string& name, char& c) {
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const size_t first = hex ? 2 : 1;
    // Six digits at most keep the sum far below the range of unsigned long, whatever the text
    // holds.
    if (first == name.size() || name.size() - first > 6) return false;
    unsigned long code = 0;
    for (size_t i = first; i < name.size(); ++i) {
        const unsigned char d = static_cast<unsigned char>(name[i]);
        if (hex ? !std::isxdigit(d) : !std::isdigit(d)) return false;
        // For "#x41" this gives 4, then 4 * 16 + 1 = 65, the letter A.
        code = code * (hex ? 16 : 10) + (std::isdigit(d) ? d - '0' : std::tolower(d) - 'a' + 10);
    }
    // The paths are ANSI: references beyond one byte cannot name a file here.
    if (code == 0 || code > 255) return false;
    c = static_cast<char>(code);
    return true;
}

// Replaces the character references of an attribute value; false on a malformed one (a bare "&").
bool Unescape(const std::string& in, std::string& out) {
    static const struct {
        const char* name;
        char c;
    } named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '&') {
            out += in[i];
            continue;
        }
        const size_t end = in.find(';', i);
        if (end == std::string::npos) return false;
        // The name is what stands between "&" and ";". An empty one, as in "&;", matches nothing
        // and is refused.
        const std::string name = in.substr(i + 1, end - i - 1);
        char c = 0;
        bool known = NumericReference(name, c);
        for (const auto& n : named)
            if (name == n.name) c = n.c, known = true;
        if (!known) return false;
        out += c;
        // Continues behind the ";", so decoded text is not decoded again: "&amp;lt;" becomes
        // "&lt;" and not "<".
        i = end;
    }
    return true;
}

// Reads the attributes of the element whose name ends at `at` up to its ">"; the href's value goes to
// `href` (empty when there is none). Returns the position after the ">", or npos with why.
size_t ReadAttributes(const std::string& text, size_t at, std::string& href, std::string& why) {
    href.clear();
    bool found = false;
    for (;;) {
        const size_t start = SkipSpace(text, at);
        if (start >= text.size()) return why = "unclosed element", std::string::npos;
        if (text[start] == '>') return start + 1;
        if (text[start] == '/') {
            if (start + 1 < text.size() && text[start + 1] == '>') return start + 2;
            return why = "unclosed element", std::string::npos;
        }
        // Attributes are parted by blanks, also from the element's name.
        if (start == at) return why = "malformed element", std::string::npos;
        size_t nameEnd = start;
        while (nameEnd < text.size() && !IsSpace(text[nameEnd]) && text[nameEnd] != '=' && text[nameEnd] != '>' &&
               text[nameEnd] != '/')
            ++nameEnd;
        // The length is compared too, since the prefix test alone would also accept a name such as
        // "hrefs".
        const bool isHref = nameEnd - start == 4 && StartsWithNoCase(text, start, "href");
        const std::string what = isHref ? "href" : "attribute";
        size_t p = SkipSpace(text, nameEnd);
        if (nameEnd == start || p >= text.size() || text[p] != '=') return why = what + " without value", std::string::npos;
        p = SkipSpace(text, p + 1);
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return why = "unquoted " + what, std::string::npos;
        // The value runs to the next quote of the same kind, so it may hold ">", "/" or the other
        // quote.
        const size_t end = text.find(text[p], p + 1);
        if (end == std::string::npos) return why = "unterminated " + what, std::string::npos;
        if (isHref) {
            // A flag of its own is needed because an empty href, which is still a first one,
            // leaves the string empty.
            if (found) return why = "two hrefs", std::string::npos;
            found = true;
            href = text.substr(p + 1, end - p - 1);
        }
        at = end + 1;
    }
}

bool ControlCharacterIn(const std::string& path) {
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

}  // namespace

// On false, tracks may already hold the paths found before the fault, so callers must go by the
// result.
bool ReadAsxPlaylist(const std::string& text, std::vector<std::string>& tracks, std::string& why) {
    tracks.clear();
    size_t at = text.find('<');
    while (at != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            const size_t end = text.find("-->", at + 4);
            if (end == std::string::npos) return why = "unclosed comment", false;
            at = text.find('<', end + 3);
            continue;
        }
        // The character after "ref" must end the name, or "<refs" and "<ref-x" would count.
        // Reading it is within bounds even if the text stops there, as a string's end position
        // yields a zero character.
        if (!StartsWithNoCase(text, at + 1, "ref") || std::isalnum(static_cast<unsigned char>(text[at + 4])) ||
            text[at + 4] == '_' || text[at + 4] == '-' || text[at + 4] == ':' || text[at + 4] == '.') {
            at = text.find('<', at + 1);
            continue;
        }
        std::string href;
        const size_t next = ReadAttributes(text, at + 4, href, why);
        if (next == std::string::npos) return false;
        std::string path;
        if (!Unescape(href, path)) return why = "bad character reference", false;
        if (path.empty()) return why = "ref without href", false;
        // Tested after decoding, so that a line break written as "&#10;" is caught as well.
        if (ControlCharacterIn(path)) return why = "control character in a path", false;
        tracks.push_back(path);
        // Resumes behind the whole element, so a "<" inside a quoted value is not taken for a tag.
        at = text.find('<', next);
    }
    if (tracks.empty()) return why = "no tracks", false;
    return true;
}
