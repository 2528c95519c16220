// Helpers for the Dovrik tests: the CD engine registered for this user, simulated drives written
// as the drive layer's INI file, a session, WAVE fixtures and burns observed through the status.
#pragma once

#include "Dovrik.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dovrik_test {

// The simulated machine: reader E (two audio tracks and a data track) and recorder F (a blank
// disc written into an image folder). Fields may be changed before Apply().
struct SimDrive {
    char letter;
    std::string description;
    std::string writeSpeeds;  // empty: a reader
    int media = 1, ready = 1, room = 0, firstTrack = 1;
    std::string tracks;
};

class Sim {
public:
    Sim();
    // The default machine changed by setup, then applied.
    explicit Sim(const std::function<void(Sim&)>& setup);
    ~Sim();
    // Writes the INI file and points the drive layer at it; read when a session opens.
    void Apply();
    std::string Log() const;           // the call log so far
    std::string Folder() const { return folder_.Path(); }
    std::string ImageFolder(char letter) const { return folder_.Path() + "image" + letter; }
    SimDrive& Drive(char letter);

    std::vector<SimDrive> drives;
    std::vector<std::string> faults;  // "call=kind[:arg]" lines
    uint32_t pace = 75 * 200;         // recorder blocks per second at 1x: fast by default

private:
    testsupport::TempFolder folder_;
};

// A session with the engine for the scope.
struct Session {
    HRESULT hr;
    Session() : hr(InitializeECDEngine(nullptr)) {}
    ~Session() { CleanupECDEngine(); }
};

// Clears a cancel request left by an earlier burn (the flag is the library's, shared by the
// silence padding). Only without a session.
void ClearCancelRequest();

std::string ExceptionText();
TBurnStatus Status();

// A PCM WAVE file: the format, then data bytes from a pattern seeded by seed (never all zero),
// optionally followed by extra chunk bytes. Returns the data bytes.
std::string WavePattern(size_t bytes, uint32_t seed);
std::string WaveFile(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                     const std::string& afterData = std::string(), uint32_t fmtSize = 16);

struct Chunk {
    std::string id;
    std::string body;
};
// The chunks inside a RIFF WAVE file's RIFF chunk (empty when it is not one).
std::vector<Chunk> ReadChunks(const std::string& file);

// Status snapshots of a burn, polled until it ends (state 5 or 6).
std::vector<TBurnStatus> WatchBurn(uint32_t boundMs = 30000);

// "PNI*.tmp" files in the system temp folder.
std::vector<std::string> PniFiles();

}  // namespace dovrik_test
