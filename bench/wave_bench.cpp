// Benchmark driver for the waveform view: generates long 16-bit stereo WAVE files, times the peak scan
// as the program runs it (the worker on a task, on its own thread), the reopening of a file with its
// ".kwp" peak file, and renders into the view's back bitmaps at several zooms. Times are taken inside
// the process, so Wine's start-up is not part of them.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "controls/ProgressBar.h"
#include "controls/Waveform.h"
#include "vcl/Forms.h"

namespace {

constexpr int ViewWidth = 1000;
constexpr int ViewHeight = 240;
// Below 32 frames per pixel the view draws from the samples, from 32 up from the peak cache; 400 still
// fits ten seconds into a view of 1,000 pixels.
constexpr uint32_t Zooms[] = {1, 8, 31, 32, 64, 100, 256, 400};

// The generated left channel repeats every 7 seconds.
constexpr uint32_t PatternFrames = 7 * 44100;

// A left channel of two tones with a slow swell and a right channel of noise: every 32-frame entry has
// its own extremes.
int Generate(const char* path, uint32_t seconds) {
    const uint32_t rate = 44100, frames = rate * seconds;
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    WriteCdWaveHeader(f, frames);
    std::vector<int16_t> block(rate * 2);
    uint32_t noise = 12345;
    const double pi = 3.14159265358979;
    for (uint32_t s = 0; s < seconds; ++s) {
        for (uint32_t i = 0; i < rate; ++i) {
            const double t = (static_cast<double>(s) * rate + i) / rate;
            const double swell = 0.55 + 0.45 * std::sin(2 * pi * t / 7.0);
            block[2 * i] = static_cast<int16_t>(swell * (14000 * std::sin(2 * pi * 440.0 * t) +
                                                         9000 * std::sin(2 * pi * 97.0 * t)));
            noise = noise * 1664525u + 1013904223u;
            block[2 * i + 1] = static_cast<int16_t>(static_cast<int32_t>(noise >> 16) - 32768);
        }
        if (fwrite(block.data(), 2, block.size(), f) != block.size()) {
            fclose(f);
            return 1;
        }
    }
    return fclose(f) == 0 ? 0 : 1;
}

// A hidden form with one view of ViewWidth x ViewHeight client pixels, with its window made.
struct Stage {
    std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(nullptr, "TWaveBenchForm");
    TKTR32WaveDisplay* view = nullptr;

    Stage() {
        form->SetBounds(0, 0, ViewWidth + 40, ViewHeight + 60);
        view = new TKTR32WaveDisplay(form.get());
        view->SetParent(form.get());
        view->SetBounds(0, 0, ViewWidth + 2, ViewHeight + 2);
        view->Handle();
    }
};

// The scan as the program runs it: the peak-scan worker on a task, on a thread of its own.
bool TimedScan(TKTR32WaveDisplay& view, const std::string& path, double& seconds) {
    TPeakScanParams params{path, &view};
    TProgressTask task;
    task.Kind = tkPeakScan;
    task.State = tsRunning;
    task.Params = &params;
    const double t0 = Now();
    HANDLE thread = CreateThread(nullptr, 0, PeakScanThread, &task, 0, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    seconds = Now() - t0;
    CloseHandle(thread);
    if (task.State.load() != tsDone) {
        fprintf(stderr, "scan of %s failed: %d\n", path.c_str(), task.ExitReason.load());
        return false;
    }
    return true;
}

bool SamePeaks(const TPeakRows& a, const TPeakRows& b) {
    if (a.size() != b.size()) return false;
    std::vector<TPeak> x(65536), y(65536);
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return false;
        for (size_t at = 0; at < a[c].size(); at += x.size()) {
            const size_t n = std::min(x.size(), a[c].size() - at);
            a[c].Read(at, n, x.data());
            b[c].Read(at, n, y.data());
            if (std::memcmp(x.data(), y.data(), n * sizeof(TPeak)) != 0) return false;
        }
    }
    return true;
}

// Scans the wave and writes its peak file, then opens the wave again in the same view with the peak
// file, as the editor does with a document it has seen before.
int Scan(const std::string& wave, const std::string& peaks) {
    double scanSeconds = 0;
    Stage stage;
    TKTR32WaveDisplay& view = *stage.view;
    if (view.LoadWaveFile(wave) != 0) return 1;
    if (!TimedScan(view, wave, scanSeconds)) return 1;
    DeleteFileA(peaks.c_str());
    double t0 = Now();
    if (view.SavePeakFile(peaks) != 0) {
        fprintf(stderr, "cannot write %s\n", peaks.c_str());
        return 1;
    }
    const double saveSeconds = Now() - t0;
    const TPeakRows scanned = view.Peaks();

    t0 = Now();
    const int32_t load = view.LoadWaveFile(wave);
    const double waveSeconds = Now() - t0;
    const int32_t code = load != 0 ? load : view.LoadPeakFile(peaks);
    const double kwpSeconds = Now() - t0;
    if (code != 0) {
        fprintf(stderr, "reopening with %s failed: %d\n", peaks.c_str(), code);
        return 1;
    }
    if (!SamePeaks(scanned, view.Peaks())) {
        fprintf(stderr, "the peak file does not give back the scanned peaks\n");
        return 1;
    }
    printf("scan_seconds=%.4f kwp_seconds=%.5f wave_seconds=%.5f save_seconds=%.4f mapped=%d\n", scanSeconds,
           kwpSeconds, waveSeconds, saveSeconds, view.Peaks().Mapped() ? 1 : 0);
    return 0;
}

// The peaks of the scan against a direct min/max of the file read with plain stdio (16-bit stereo).
int Check(const std::string& wave) {
    Stage stage;
    double seconds = 0;
    if (stage.view->LoadWaveFile(wave) != 0 || !TimedScan(*stage.view, wave, seconds)) return 1;
    FILE* f = fopen(wave.c_str(), "rb");
    if (!f) return 1;
    fseek(f, 44, SEEK_SET);
    const auto& peaks = stage.view->Peaks();
    const uint32_t total = stage.view->TotalSamples();
    if (peaks.size() != 2 || peaks[0].size() != (total + 31) / 32) {
        fprintf(stderr, "check: the cache has the wrong shape\n");
        fclose(f);
        return 1;
    }
    std::vector<int16_t> frames(64);
    for (uint32_t e = 0; e < peaks[0].size(); ++e) {
        const uint32_t n = std::min<uint32_t>(32, total - e * 32);
        if (fread(frames.data(), 4, n, f) != n) {
            fclose(f);
            return 1;
        }
        for (int c = 0; c < 2; ++c) {
            int mn = 32767, mx = -32768;
            for (uint32_t i = 0; i < n; ++i) {
                mn = std::min<int>(mn, frames[2 * i + c]);
                mx = std::max<int>(mx, frames[2 * i + c]);
            }
            if (peaks[c][e].Min != mn || peaks[c][e].Max != mx) {
                fprintf(stderr, "check: entry %u of channel %d differs\n", e, c);
                fclose(f);
                return 1;
            }
        }
    }
    fclose(f);
    printf("check=ok entries=%zu\n", peaks[0].size());
    return 0;
}

// Renders both files at every zoom, alternating between them, and keeps each one's fastest render.
int Render(const std::string& hourWave, const std::string& hourPeaks, const std::string& tenWave, int repeats) {
    Stage hour, ten;
    if (hour.view->LoadWaveFile(hourWave) != 0 || hour.view->LoadPeakFile(hourPeaks) != 0) {
        fprintf(stderr, "cannot open %s with %s\n", hourWave.c_str(), hourPeaks.c_str());
        return 1;
    }
    double seconds = 0;
    if (ten.view->LoadWaveFile(tenWave) != 0 || !TimedScan(*ten.view, tenWave, seconds)) return 1;
    auto timed = [](TKTR32WaveDisplay& view, uint32_t zoom, uint32_t left) {
        const double t0 = Now();
        const int32_t code = view.Render(zoom, left);
        const double t = Now() - t0;
        if (code != 0) {
            fprintf(stderr, "render at zoom %u failed: %d\n", zoom, code);
            exit(1);
        }
        return t;
    };
    // Drawing costs more where the waveform is louder, so both views show the same picture: the short
    // file from its start, the long one from the middle, where the generated pattern begins again.
    const uint32_t hourLeft = hour.view->TotalSamples() / 2 / PatternFrames * PatternFrames;
    auto both = [&](uint32_t hourZoom, uint32_t tenZoom, const char* label) {
        double bestHour = 1e9, bestTen = 1e9;
        for (int r = 0; r < repeats; ++r) {
            bestHour = std::min(bestHour, timed(*hour.view, hourZoom, hourLeft));
            bestTen = std::min(bestTen, timed(*ten.view, tenZoom, 0));
        }
        if (hour.view->ZoomLevel() != hourZoom || ten.view->ZoomLevel() != tenZoom ||
            hour.view->WaveBitmap().Width() != ViewWidth || ten.view->WaveBitmap().Width() != ViewWidth) {
            fprintf(stderr, "the render did not cover the view at zoom %u\n", hourZoom);
            exit(1);
        }
        printf("%s=%u hour_ms=%.4f ten_ms=%.4f\n", label, hourZoom, bestHour * 1000, bestTen * 1000);
    };
    for (uint32_t zoom : Zooms) {
        if (zoom >= ten.view->MaxZoomLevel()) break;
        both(zoom, zoom, "zoom");
    }
    // Each whole file in the view: not the same zoom, so only for information.
    both(hour.view->MaxZoomLevel(), ten.view->MaxZoomLevel(), "whole");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 4 && command == "generate") return Generate(argv[2], static_cast<uint32_t>(atoi(argv[3])));
    if (argc == 4 && command == "scan") return Scan(argv[2], argv[3]);
    if (argc == 3 && command == "check") return Check(argv[2]);
    if (argc == 6 && command == "render") return Render(argv[2], argv[3], argv[4], atoi(argv[5]));
    fprintf(stderr,
            "usage: wave_bench generate FILE SECONDS | scan WAVE KWP | check WAVE | "
            "render HOUR_WAVE HOUR_KWP TEN_WAVE REPEATS\n");
    return 2;
}
