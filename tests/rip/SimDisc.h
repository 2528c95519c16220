// The simulated machine of the rip tests: drives written as the drive layer's INI file, and the
// audio a simulated track holds, to compare ripped files with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CdDrive.h"
#include "cd/CDRipunit.h"
#include "TestSupport.h"

namespace riptest {

struct SimDrive {
    char letter = 'E';
    std::string description = "Sim CD-ROM";
    int media = 1;
    std::string tracks;  // "audio 0 300, data 300 600"
};

class SimMachine {
public:
    SimMachine();
    ~SimMachine();
    // Writes the INI file and points the drive layer at it (read when an engine starts).
    void Apply();
    std::string Log() const;
    const std::string& Folder() const { return folder_.Path(); }

    std::vector<SimDrive> drives;
    std::vector<std::string> faults;  // "call=kind[:arg]"
    uint32_t readPace = 0;            // blocks read per second; 0 = unpaced

private:
    testsupport::TempFolder folder_;
};

// The audio bytes of blocks [start, start + length) of a simulated track.
std::string TrackAudio(uint8_t track, uint32_t start, uint32_t length);
// The bytes of a WAVE file's "data" chunk; empty when it has none.
std::string WaveData(const std::string& file);
using testsupport::FilesIn;

// A document the rip window handed to the editor: its file, title and audio at that moment.
struct OpenedDocument {
    std::string path, title, audio;
};
// Points the rip window's editor link at a test's folder: new temp waves there, and every document
// handed over recorded in `opened`.
void LinkRipToFolder(TRipEditorLink& link, const testsupport::TempFolder& folder, std::vector<OpenedDocument>& opened);

}  // namespace riptest
