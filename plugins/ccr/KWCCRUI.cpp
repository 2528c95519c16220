// KWCCRUI.DLL: the user-interface library of the "Center Channel Removal" effect.
#include "Blocks.h"
#include "SettingsDialog.h"

const plugin::EffectInfo& plugin::Info() {
    static const EffectInfo info = {"Center Channel Removal", "Center Channel Removal Effect",
                                     "CCR.ICO", "KWCCR32.DLL", static_cast<int32_t>(ccr::kBytes)};
    return info;
}

const std::vector<plugin::Slider>& plugin::Sliders() {
    static const std::vector<Slider> sliders = {
        {"Lowest removed frequency (0: no limit)", ccr::kLowHz, true, 0, 2000, 0, "Hz"},
        {"Highest removed frequency (0: no limit)", ccr::kHighHz, true, 0, 16000, 0, "Hz"},
    };
    return sliders;
}

// The span of a voice with the overtones that carry it: a man's from about 80 Hz, a woman's about an
// octave higher.
const std::vector<plugin::Preset>& plugin::Presets() {
    static const std::vector<Preset> presets = {
        {"&Male", {{0, 80}, {1, 4000}}},
        {"&Female", {{0, 160}, {1, 8000}}},
    };
    return presets;
}

void plugin::PrepareBlock(void*, const WAVEFORMATEX&) {
    // The vocal reducer writes the fixed words itself.
}
