// Benchmark driver for Corvash.dll: generates a long 16-bit stereo WAVE file and times an engine
// cut through the exports, reporting the elapsed time and the process's peak memory.
#include "Corvash.h"

#include <psapi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

// Fills and writes one reused block per second of sound. The left channel is a 440 Hz sine with a
// peak of 8000, the right a ramp that climbs 7 a frame and wraps at 16 bits: frame 4682 gives
// 32774, stored as -32762.
int Generate(const char* path, uint32_t seconds) {
    const uint32_t rate = 44100, frames = rate * seconds;
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    WriteCdWaveHeader(f, frames);
    std::vector<int16_t> block(rate * 2);
    for (uint32_t s = 0; s < seconds; ++s) {
        for (uint32_t i = 0; i < rate; ++i) {
            // Counted from the start of the file, not of the block, so the sine's phase and the
            // ramp run on across block borders: second 2 begins at n = 88200.
            const uint64_t n = uint64_t(s) * rate + i;
            block[2 * i] = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440.0 * double(n) / rate));
            block[2 * i + 1] = int16_t(n * 7);
        }
        if (fwrite(block.data(), 2, block.size(), f) != block.size()) return 1;
    }
    // fclose flushes what stdio still buffers, so a write error can first show here and its result
    // decides the exit code.
    return fclose(f) == 0 ? 0 : 1;
}

// cancelAfterMs < 0: the cut runs to its end; otherwise it is cancelled after that long and the
// time from the cancel to the job's end is reported.
int Cut(const char* src, double startSeconds, double endSeconds, const char* dst, int cancelAfterMs = -1) {
    HMODULE engine = LoadLibraryA("Corvash.dll");
    if (!engine) {
        fprintf(stderr, "Corvash.dll not found\n");
        return 1;
    }
// Makes each listed export a local function pointer of the same name, so the calls below read like
// plain calls but go through GetProcAddress.
#define BENCH_BIND(ret, name, params) \
    [[maybe_unused]] auto name = reinterpret_cast<ret(WINAPI*) params>(reinterpret_cast<void*>(GetProcAddress(engine, #name)));
    CORVASH_EXPORTS(BENCH_BIND)
#undef BENCH_BIND
    std::string folder(dst);
    // Keeps the output's folder without its last separator: C:\out\cut.wav gives C:\out.
    folder = folder.substr(0, folder.find_last_of("\\/"));
    SetTempPath(folder.c_str());
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    uint32_t job = 0;
    // The times go in as whole milliseconds, fractions dropped: 1.5 s becomes 1500. The job number
    // used by every later call comes back through &job.
    const uint16_t code = AudioCut(src, uint32_t(startSeconds * 1000), uint32_t(endSeconds * 1000), 0, &job, 0, dst);
    if (code != 0) {
        fprintf(stderr, "AudioCut refused: %u\n", code);
        return 1;
    }
    if (cancelAfterMs >= 0) {
        Sleep(DWORD(cancelAfterMs));
        // Read before the cancel, so it tells how far the cut had come.
        const uint32_t progress = AudioEditGetProcessProgress(job);
        // Restarts the clock, so that the delay and the work before the cancel are not counted.
        QueryPerformanceCounter(&t0);
        AudioEditCancelPressed(job);
        while (AudioEditProcessIsOver(job) != 1) Sleep(1);
        QueryPerformanceCounter(&t1);
        // The reason is fetched while the job is still open, since the next call closes it.
        const uint32_t reason = AudioEditGetReasonForProcessExit(job);
        AudioEditCloseHandle(&job);
        const bool left = GetFileAttributesA(dst) != INVALID_FILE_ATTRIBUTES;
        printf("cancel_ms=%.1f progress=%u reason=%u output_left=%d\n",
               1000.0 * double(t1.QuadPart - t0.QuadPart) / freq.QuadPart, progress, reason, left ? 1 : 0);
        // Passes only if the job ended as cancelled and no output file remains; a cut that
        // finishes before the cancel therefore counts as a failure.
        return reason == CORVASH_CANCELLED && !left ? 0 : 1;
    }
    while (AudioEditProcessIsOver(job) != 1) Sleep(1);
    // The wait polls with 1 ms sleeps, so the measured time can run over by about one sleep.
    QueryPerformanceCounter(&t1);
    const uint32_t reason = AudioEditGetReasonForProcessExit(job);
    AudioEditCloseHandle(&job);
    PROCESS_MEMORY_COUNTERS mem{};
    GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem);
    printf("engine_seconds=%.3f peak_mb=%.1f reason=%u\n", double(t1.QuadPart - t0.QuadPart) / freq.QuadPart,
           mem.PeakWorkingSetSize / 1048576.0, reason);
    return reason == 0 ? 0 : 1;
}

}  // namespace

// The floor under Wine: the same bytes copied with plain ReadFile/WriteFile in 4 MiB blocks.
int RawCopy(const char* src, const char* dst) {
    HANDLE in = CreateFileA(src, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileA(dst, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 1;
    std::vector<char> buffer(4u << 20);
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    // Opening the files and allocating the buffer stay outside the timing.
    QueryPerformanceCounter(&t0);
    DWORD got = 0, put = 0;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop.
    while (ReadFile(in, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0)
        if (!WriteFile(out, buffer.data(), got, &put, nullptr)) return 1;
    QueryPerformanceCounter(&t1);
    CloseHandle(in);
    CloseHandle(out);
    printf("raw_seconds=%.3f\n", double(t1.QuadPart - t0.QuadPart) / freq.QuadPart);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "rawcopy") == 0) return RawCopy(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "generate") == 0) return Generate(argv[2], uint32_t(atoi(argv[3])));
    if (argc == 6 && strcmp(argv[1], "cut") == 0) return Cut(argv[2], atof(argv[3]), atof(argv[4]), argv[5]);
    // An AFTER_MS of 0 cancels right after the start, while a negative one makes this a plain cut.
    if (argc == 7 && strcmp(argv[1], "cancel") == 0)
        return Cut(argv[2], atof(argv[3]), atof(argv[4]), argv[5], atoi(argv[6]));
    fprintf(stderr, "usage: corvash_bench generate FILE SECONDS | cut SRC START_S END_S DST | "
                    "cancel SRC START_S END_S DST AFTER_MS\n");
    return 2;
}
