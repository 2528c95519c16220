// KWNORMUI.DLL: the user-interface library of the "Normalize" effect.
#include "Blocks.h"
#include "SettingsDialog.h"

// Describes the normalizing effect to the shared settings dialog: one peak slider, no presets, and
// a block prepared for both channels.
const plugin::EffectInfo& plugin::Info() {
    static const EffectInfo info = {"Normalize", "Normalize Effect",
                                     "NORMAL.ICO", "KWNORM32.DLL", static_cast<int32_t>(norm::kBytes)};
    return info;
}

// The slider starts at 1 because the engine takes a level of 0 as 100.
const std::vector<plugin::Slider>& plugin::Sliders() {
    static const std::vector<Slider> sliders = {
        {"Peak level", norm::kLevel, false, 1, 100, 100, "%"},
    };
    return sliders;
}

const std::vector<plugin::Preset>& plugin::Presets() {
    static const std::vector<Preset> none;
    return none;
}

void plugin::PrepareBlock(void* block, const WAVEFORMATEX& format) {
    BlockSet<WAVEFORMATEX>(block, norm::kFormat, format);
    // Both channels, as the burn window also asks for.
    BlockSet<int32_t>(block, norm::kMode, kChannelBoth);
    // The engine's Setup reads the mode, not these flags; they are kept in step with it.
    BlockSet<int16_t>(block, norm::kLeftFlag, 0);
    BlockSet<int16_t>(block, norm::kRightFlag, 0);
    BlockSet<int16_t>(block, norm::kBothFlag, 1);
}
