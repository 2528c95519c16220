// KWMTSUI.DLL: the user-interface library of the "Mono to Stereo" effect.
#include "Blocks.h"
#include "SettingsDialog.h"

const plugin::EffectInfo& plugin::Info() {
    static const EffectInfo info = {"Mono to Stereo", "Mono to Stereo Effect",
                                     "MTS.ICO", "KWMTS32.DLL", static_cast<int32_t>(mts::kBytes)};
    return info;
}

const std::vector<plugin::Slider>& plugin::Sliders() {
    static const std::vector<Slider> sliders = {
        {"Delay of the right channel", mts::kDelayMs, true, 1, 100, 10, "ms"},
    };
    return sliders;
}

void plugin::PrepareBlock(void*, const WAVEFORMATEX&) {
    // The vocal reducer writes the fixed words itself.
}
