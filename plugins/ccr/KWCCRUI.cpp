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

void plugin::PrepareBlock(void*, const WAVEFORMATEX&) {
    // The vocal reducer writes the fixed words itself.
}
