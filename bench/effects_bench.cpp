// Benchmark driver for the effect run: generates a long 16-bit stereo WAVE file and streams it through a
// plug-in's engine as the editor does (1 MiB blocks, worker-side loop), reporting the elapsed time.
// Usage: effects_bench generate FILE SECONDS
//        effects_bench run UI-LIBRARY FILE OUTPUT
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "editor/EffectHost.h"

namespace {

int Generate(const char* path, uint32_t seconds) {
    const uint32_t rate = 44100;
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    WriteCdWaveHeader(f, rate * seconds);
    std::vector<int16_t> block(rate * 2);
    for (uint32_t s = 0; s < seconds; ++s) {
        for (uint32_t i = 0; i < rate; ++i) {
            const double t = (double(s) * rate + i) / rate;
            block[2 * i] = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440.0 * t));
            block[2 * i + 1] = int16_t(6000 * std::sin(2 * 3.14159265358979 * 660.0 * t));
        }
        if (fwrite(block.data(), 2, block.size(), f) != block.size()) return 1;
    }
    return fclose(f) == 0 ? 0 : 1;
}

int Run(const char* ui, const char* source, const char* output) {
    const int32_t loaded = LoadEffectPlugin(ui);
    if (loaded != 0) {
        fprintf(stderr, "plug-in %s not loaded: %d\n", ui, loaded);
        return 1;
    }
    TEffectPlugin* plugin = EffectPlugins.back();
    TEffectStreamJob job;
    job.Source = source;
    job.Output = output;
    job.Format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    TProgressTask task;
    task.State = tsRunning;
    const double t0 = Now();
    const TStringId result = StreamEffect(PluginEngineCalls(plugin), job, task);
    const double seconds = Now() - t0;
    printf("effect=\"%s\" result=%d seconds=%.3f\n", plugin->Name, Value(result), seconds);
    FreeEffectPlugins();
    return result == TStringId::None ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "generate") == 0) return Generate(argv[2], uint32_t(atoi(argv[3])));
    if (argc == 5 && std::strcmp(argv[1], "run") == 0) return Run(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: effects_bench generate FILE SECONDS | run UI-LIBRARY FILE OUTPUT\n");
    return 2;
}
