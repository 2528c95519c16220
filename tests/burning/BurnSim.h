// Simulated recorders for the burning tests, and wave files whose audio shows where it went.
#pragma once

#include "TestSupport.h"

#include "Frellix.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace burn_test {

constexpr uint32_t BLOCK = 2352;

struct SimRecorder {
    char letter;
    std::string description;
    std::string speeds = "8,4";  // empty: a reader
    int media = 1, ready = 1, room = 1;
    std::string tracks = std::string();
};

// The simulated machine, written as the drive layer's INI file and named in KESTRUNE_CD_SIM.
class Machine {
public:
    explicit Machine(std::vector<SimRecorder> drives, uint32_t pace = 75 * 400, std::string faults = "") {
        std::ostringstream ini;
        ini << "[Sim]\nPace=" << pace << "\n[Faults]\n" << faults << "\n";
        for (const SimRecorder& d : drives)
            ini << "[Drive " << d.letter << "]\nDescription=" << d.description << "\nWriteSpeeds=" << d.speeds
                << "\nMedia=" << d.media << "\nReady=" << d.ready << "\nRoom=" << d.room << "\nTracks=" << d.tracks
                << "\nImage=" << Image(d.letter) << "\n";
        SetEnvironmentVariableA("KESTRUNE_CD_SIM", folder.WriteFile("sim.ini", ini.str()).c_str());
        // Each machine starts with its first recorder active.
        if (!drives.empty()) SetActiveDiskRecorderXP("", (std::string("\\\\.\\") + Writer(drives) + ":").c_str());
    }
    ~Machine() { SetEnvironmentVariableA("KESTRUNE_CD_SIM", nullptr); }
    std::string Image(char letter) const { return folder.Path() + "image" + letter; }
    testsupport::TempFolder folder;

private:
    static char Writer(const std::vector<SimRecorder>& drives) {
        for (const SimRecorder& d : drives)
            if (!d.speeds.empty()) return d.letter;
        return '?';
    }
};

inline void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char(v >> (8 * i)));
}

// A 44.1 kHz 16-bit stereo wave of the given data bytes, optionally with a chunk before the data.
inline std::string CdWave(const std::string& data, const std::string& chunkBefore = "", uint16_t channels = 2,
                   uint32_t rate = 44100) {
    std::string body = "WAVEfmt ";
    Put(body, 16, 4);
    Put(body, 1, 2);
    Put(body, channels, 2);
    Put(body, rate, 4);
    Put(body, rate * channels * 2, 4);
    Put(body, channels * 2u, 2);
    Put(body, 16, 2);
    body += chunkBefore + "data";
    Put(body, uint32_t(data.size()), 4);
    body += data;
    std::string s = "RIFF";
    Put(s, uint32_t(body.size()), 4);
    return s + body;
}

inline std::string Pattern(size_t bytes, uint32_t seed) {
    std::string s(bytes, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345;
        c = char(x >> 16);
    }
    return s;
}

inline std::string Padded(const std::string& data) {
    return data + std::string((BLOCK - data.size() % BLOCK) % BLOCK, '\0');
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The bytes of a wave file's first chunk of the id; none when it has no such chunk.
inline std::string ChunkOf(const std::string& path, const char* id, const std::string& none = std::string()) {
    const std::string s = testsupport::ReadAll(path);
    for (size_t at = 12; at + 8 <= s.size();) {
        uint32_t size = 0;
        std::memcpy(&size, s.data() + at + 4, 4);
        if (s.compare(at, 4, id) == 0) return s.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return none;
}

// The sample bytes of a wave file's data chunk.
inline std::string DataOf(const std::string& path) { return ChunkOf(path, "data"); }

}  // namespace burn_test
