// Lobbarn.exe "playlist.asx": burns the tracks of an ASX playlist as an audio CD on the first
// recorder, at its fastest speed. A playlist that is not well formed is refused whole rather than
// burned in part.
//
// When KESTRUNE_LOBBARN_LOG names a file, the run is recorded there (appended), one line each:
//   command <the command line>
//   playlist <the playlist's path>
//   track <path>            one per track, as decoded
//   result <Frellix code> | refused <why>
// and the playlist's text is kept beside it as <log>.asx, since the caller deletes the playlist.
#include "AsxPlaylist.h"
#include "Frellix.h"

#include <windows.h>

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
    if (!ReadAsxPlaylist(text.str(), tracks, why)) {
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
