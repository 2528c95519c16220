// Lobbarn.exe "playlist.asx": burns the tracks of an ASX playlist as an audio CD on the first
// recorder, at its fastest speed. The playlist is XML: each <Ref href = "..."/> names one wave
// file, its path written with XML's character references. A playlist that is not well formed is
// refused whole rather than burned in part.
//
// When KESTRUNE_LOBBARN_LOG names a file, the run is recorded there (appended), one line each:
//   command <the command line>
//   playlist <the playlist's path>
//   track <path>            one per track, as decoded
//   result <Frellix code> | refused <why>
// and the playlist's text is kept beside it as <log>.asx, since the caller deletes the playlist.
#include "Frellix.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_log;

void Record(const std::string& line) {
    if (g_log.empty()) return;
    std::ofstream(g_log, std::ios::binary | std::ios::app) << line << "\r\n";
}

bool StartsWithNoCase(const std::string& s, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

// Replaces the character references of an attribute value; false on a malformed one (a bare "&").
bool Unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '&') {
            out += in[i];
            continue;
        }
        size_t end = in.find(';', i);
        if (end == std::string::npos) return false;
        std::string name = in.substr(i + 1, end - i - 1);
        static const struct {
            const char* name;
            char c;
        } named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& n : named)
            if (name == n.name) {
                out += n.c;
                known = true;
            }
        if (!known) {
            if (name.size() < 2 || name[0] != '#') return false;
            bool hex = name[1] == 'x';
            std::string digits = name.substr(hex ? 2 : 1);
            char* stop = nullptr;
            unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            // The paths are ANSI: references beyond one byte cannot name a file here.
            if (digits.empty() || *stop || code == 0 || code > 255) return false;
            out += char(code);
        }
        i = end;
    }
    return true;
}

// The href of every <Ref> element in order; false with why when the text is not a playlist.
bool ReadPlaylist(const std::string& text, std::vector<std::string>& tracks, std::string& why) {
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        if (!StartsWithNoCase(text, at + 1, "ref") || std::isalnum(static_cast<unsigned char>(text[at + 4]))) continue;
        size_t close = text.find('>', at);
        if (close == std::string::npos) return why = "unclosed element", false;
        std::string element = text.substr(at, close - at);
        size_t attr = 0;
        while ((attr = element.find_first_of("hH", attr + 1)) != std::string::npos && !StartsWithNoCase(element, attr, "href")) {}
        if (attr == std::string::npos) return why = "ref without href", false;
        size_t p = element.find_first_not_of(" \t\r\n", attr + 4);
        if (p == std::string::npos || element[p] != '=') return why = "href without value", false;
        p = element.find_first_not_of(" \t\r\n", p + 1);
        if (p == std::string::npos || (element[p] != '"' && element[p] != '\'')) return why = "unquoted href", false;
        size_t end = element.find(element[p], p + 1);
        if (end == std::string::npos) return why = "unterminated href", false;
        std::string path;
        if (!Unescape(element.substr(p + 1, end - p - 1), path)) return why = "bad character reference", false;
        tracks.push_back(path);
        at = close;
    }
    if (tracks.empty()) return why = "no tracks", false;
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char log[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("KESTRUNE_LOBBARN_LOG", log, sizeof log);
    if (n > 0 && n < sizeof log) g_log = log;
    Record(std::string("command ") + GetCommandLineA());
    if (__argc != 2) {
        Record("refused usage: Lobbarn playlist.asx");
        return 2;
    }
    const std::string playlist = __argv[1];
    Record("playlist " + playlist);
    std::ifstream in(playlist, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        Record("refused cannot read the playlist");
        return 2;
    }
    if (!g_log.empty()) std::ofstream(g_log + ".asx", std::ios::binary) << text.str();
    std::vector<std::string> tracks;
    std::string why;
    if (!ReadPlaylist(text.str(), tracks, why)) {
        Record("refused " + why);
        return 2;
    }
    std::vector<char*> paths;
    for (std::string& t : tracks) {
        Record("track " + t);
        paths.push_back(t.data());
    }
    int32_t code = StartCDBurningXP(int32_t(paths.size()), paths.data(), FRELLIX_SPEED_MAXIMUM, 0, 0, "", 0);
    Record("result " + std::to_string(code));
    return code == FRELLIX_OK ? 0 : 1;
}
