// Benchmark driver for ripping.dll: rips every track of a simulated 74-minute disc to WAVE files
// through the exports, as the rip window does, and times reading the same amount of audio from a
// WAVE file with ReadFile, copying it to another file, and writing it from memory into one file a
// track. Prints the four times.
#include "Ripping.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

constexpr uint32_t kTracks = 20;
constexpr uint32_t kDiscBlocks = 74 * 60 * 75;
constexpr uint32_t kBlockBytes = 2352;

bool WriteSim(const std::string& folder) {
    std::string tracks;
    const uint32_t length = kDiscBlocks / kTracks;
    for (uint32_t i = 0; i < kTracks; ++i)
        tracks += (i ? ", audio " : "audio ") + std::to_string(i * length) + " " + std::to_string(length);
    const std::string ini = folder + "sim.ini";
    FILE* f = fopen(ini.c_str(), "w");
    if (!f) return false;
    fprintf(f, "[Sim]\nReadPace=0\n[Drive E]\nDescription=Bench CD\nMedia=1\nTracks=%s\n", tracks.c_str());
    fclose(f);
    return SetEnvironmentVariableA("KESTRUNE_CD_SIM", ini.c_str()) != 0;
}

double RipDisc(const std::string& folder) {
    if (InitializeRippingEngine(nullptr) != 0 || ASPIGetNumTracks(0) != int32_t(kTracks)) {
        fprintf(stderr, "the simulated disc is not there\n");
        return -1;
    }
    const double t0 = Now();
    for (uint32_t t = 1; t <= kTracks; ++t) {
        const std::string file = folder + "track" + std::to_string(t) + ".wav";
        if (int32_t r = ASPISaveTrackToFile(0, int32_t(t), file.c_str())) {
            fprintf(stderr, "track %u did not start: %d\n", unsigned(t), int(r));
            return -1;
        }
        int32_t s;
        while ((s = ASPIGetCDRippingStatus()) == RIPPING_STATUS_RUNNING) Sleep(1);
        if (s != RIPPING_STATUS_DONE) {
            fprintf(stderr, "track %u ended with status %d\n", unsigned(t), int(s));
            return -1;
        }
    }
    const double t1 = Now();
    CleanupRippingEngine();
    for (uint32_t t = 1; t <= kTracks; ++t) DeleteFileA((folder + "track" + std::to_string(t) + ".wav").c_str());
    return t1 - t0;
}

// Reads a WAVE file of the disc's size in blocks of the ripping library's reads (and, with copy,
// writes what it read to another file, as a rip writes its tracks).
double ReadFromFile(const std::string& folder, bool copy) {
    const std::string path = folder + "disc.wav";
    const uint64_t bytes = uint64_t(kDiscBlocks) * kBlockBytes;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return -1;
    WriteCdWaveHeader(f, uint32_t(bytes / 4));
    std::vector<char> chunk(25 * kBlockBytes, 7);
    for (uint64_t done = 0; done < bytes; done += chunk.size())
        fwrite(chunk.data(), 1, size_t(std::min<uint64_t>(chunk.size(), bytes - done)), f);
    fclose(f);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    HANDLE out = INVALID_HANDLE_VALUE;
    if (copy) {
        out = CreateFileA((path + ".copy").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) return -1;
    }
    const double t0 = Now();
    DWORD got, written;
    while (ReadFile(h, chunk.data(), DWORD(chunk.size()), &got, nullptr) && got)
        if (copy) WriteFile(out, chunk.data(), got, &written, nullptr);
    if (copy) CloseHandle(out);
    const double t1 = Now();
    CloseHandle(h);
    DeleteFileA(path.c_str());
    DeleteFileA((path + ".copy").c_str());
    return t1 - t0;
}

// Writes the disc's amount of audio into one file a track, in megabyte pieces from memory: what
// any rip must spend on its files, whatever the drive.
double WriteTracks(const std::string& folder) {
    std::vector<char> piece(450 * kBlockBytes, 5);
    const uint64_t trackBytes = uint64_t(kDiscBlocks / kTracks) * kBlockBytes;
    const double t0 = Now();
    for (uint32_t t = 1; t <= kTracks; ++t) {
        const std::string file = folder + "written" + std::to_string(t) + ".wav";
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return -1;
        DWORD written;
        for (uint64_t done = 0; done < trackBytes; done += piece.size())
            WriteFile(h, piece.data(), DWORD(std::min<uint64_t>(piece.size(), trackBytes - done)), &written, nullptr);
        CloseHandle(h);
    }
    const double t1 = Now();
    for (uint32_t t = 1; t <= kTracks; ++t) DeleteFileA((folder + "written" + std::to_string(t) + ".wav").c_str());
    return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".\\";
    if (folder.back() != '\\') folder += '\\';
    if (!WriteSim(folder)) return 1;
    const double rip = RipDisc(folder);
    const double read = ReadFromFile(folder, false);
    const double copy = ReadFromFile(folder, true);
    const double write = WriteTracks(folder);
    if (rip < 0 || read < 0 || copy < 0 || write < 0) {
        fprintf(stderr, "the benchmark could not run\n");
        return 1;
    }
    printf("rip_seconds=%.3f read_seconds=%.3f copy_seconds=%.3f write_seconds=%.3f\n", rip, read, copy, write);
    return 0;
}
