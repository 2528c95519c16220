// KWNSUI.DLL: the user-interface library of the "Note Scrubber" effect.
#include "Blocks.h"
#include "SettingsDialog.h"

const plugin::EffectInfo& plugin::Info() {
    static const EffectInfo info = {"Note Scrubber", "Note Scrubber Effect",
                                     "NS.ICO", "KWNS32.DLL", static_cast<int32_t>(ns::kBytes)};
    return info;
}

const std::vector<plugin::Slider>& plugin::Sliders() {
    static const std::vector<Slider> sliders = {
        {"Lowest note", ns::kLowHz, true, 50, 4000, 200, "Hz"},
        {"Highest note", ns::kHighHz, true, 100, 8000, 1000, "Hz"},
        {"Scrub depth", ns::kDepth, true, 1, 100, 100, "%"},
    };
    return sliders;
}

// The sung notes of a voice: a man's from E2 to C5, a woman's from F3 to C6.
const std::vector<plugin::Preset>& plugin::Presets() {
    static const std::vector<Preset> presets = {
        {"&Male", {{0, 82}, {1, 523}}},
        {"&Female", {{0, 175}, {1, 1047}}},
    };
    return presets;
}

void plugin::PrepareBlock(void*, const WAVEFORMATEX&) {
    // The vocal reducer writes the fixed words itself.
}
