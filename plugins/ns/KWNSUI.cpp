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

void plugin::PrepareBlock(void*, const WAVEFORMATEX&) {
    // The vocal reducer writes the fixed words itself.
}
