/*
 * Builds the simulated CD machine and the helpers that check what was ripped from it. SimMachine
 * writes its drives, faults and read pace to an ini file and publishes the path in an environment
 * variable. TrackAudio computes the samples a track should hold, and WaveData extracts those a
 * file really holds, so tests can compare the two.
 */
#include "SimDisc.h"

#include <cstring>
#include <sstream>

namespace riptest {

SimMachine::SimMachine() {
    drives.push_back(SimDrive{'E', "Sim CD-ROM", 1, "audio 0 300, audio 300 150, data 450 600"});
    Apply();
}

SimMachine::~SimMachine() { SetEnvironmentVariableA("KESTRUNE_CD_SIM", nullptr); }

// Changes to the public fields take effect only through this call, which rewrites the whole file.
void SimMachine::Apply() {
    std::ostringstream ini;
    ini << "[Sim]\nLog=" << folder_.Path() << "cd.log\nReadPace=" << readPace << "\n[Faults]\n";
    for (const std::string& f : faults) ini << f << "\n";
    for (const SimDrive& d : drives)
        ini << "[Drive " << d.letter << "]\nDescription=" << d.description << "\nMedia=" << d.media
            << "\nTracks=" << d.tracks << "\n";
    std::string path = folder_.WriteFile("sim.ini", ini.str());
    SetEnvironmentVariableA("KESTRUNE_CD_SIM", path.c_str());
}

std::string SimMachine::Log() const { return testsupport::ReadAll(folder_.Path() + "cd.log"); }

std::string TrackAudio(uint8_t track, uint32_t start, uint32_t length) {
    std::string audio(size_t(length) * cddrive::BLOCK_BYTES, '\0');
    for (uint32_t i = 0; i < length; ++i)
        cddrive::SimAudio(track, start + i, reinterpret_cast<uint8_t*>(&audio[size_t(i) * cddrive::BLOCK_BYTES]));
    return audio;
}

std::string WaveData(const std::string& file) {
    std::string bytes = testsupport::ReadAll(file);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
    // Walks the RIFF chunks, whose odd sizes are padded: a 5-byte chunk advances 8 + 5 + 1 = 14.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

// The callbacks capture by reference, so folder and opened must outlive link.
void LinkRipToFolder(TRipEditorLink& link, const testsupport::TempFolder& folder, std::vector<OpenedDocument>& opened) {
    link.GetTempWaveFileName = [&folder] {
        char name[MAX_PATH];
        GetTempFileNameA(folder.Path().c_str(), "KTR", 0, name);
        return std::string(name);
    };
    link.OpenWaveAsNewDocument = [&opened](const std::string& path, const std::string& title) {
        opened.push_back({path, title, WaveData(path)});
    };
}

}  // namespace riptest
