// KWMTSUI.DLL: the user-interface library of the "Mono to Stereo" effect: the delay of the right
// channel and an equalizer of ten bands for each channel, with presets.
#include "Blocks.h"
#include "SettingsDialog.h"

namespace {

const char* const kBandNames[mts::kBands] = {"31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
constexpr int kMaxDb = 12;
constexpr size_t kFirstBand = 1;  // the sliders after the delay: ten left bands, then ten right ones

// Band gains in dB, the left channel's then the right one's.
using Gains = int[2][mts::kBands];

plugin::Preset MakePreset(const char* caption, const Gains& gains) {
    plugin::Preset preset{caption, {}};
    for (int side = 0; side < 2; ++side)
        for (int b = 0; b < mts::kBands; ++b)
            preset.values.emplace_back(kFirstBand + side * mts::kBands + b, gains[side][b]);
    return preset;
}

}  // namespace

const plugin::EffectInfo& plugin::Info() {
    static const EffectInfo info = {"Mono to Stereo", "Mono to Stereo Effect",
                                     "MTS.ICO", "KWMTS32.DLL", static_cast<int32_t>(mts::kBytes)};
    return info;
}

const std::vector<plugin::Slider>& plugin::Sliders() {
    static const std::vector<Slider> sliders = [] {
        std::vector<Slider> all = {{"Delay of the right channel", mts::kDelayMs, true, 1, 100, 10, "ms"}};
        for (int side = 0; side < 2; ++side)
            for (int b = 0; b < mts::kBands; ++b) {
                Slider band{kBandNames[b], mts::kGains + 2 * (side * mts::kBands + b), false, -kMaxDb, kMaxDb, 0, "dB"};
                band.upright = true;
                band.scale = 10;  // the block keeps tenths of a dB
                if (b == 0) band.heading = side == 0 ? "Left channel equalizer (dB)" : "Right channel equalizer (dB)";
                all.push_back(band);
            }
        return all;
    }();
    return sliders;
}

// Channels that sound alike apart from the delay, or differently coloured for more width.
const std::vector<plugin::Preset>& plugin::Presets() {
    static const std::vector<Preset> presets = {
        MakePreset("F&lat", {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
        MakePreset("&Wide", {{3, 3, 2, 1, 0, 0, -1, -2, -2, -2}, {-2, -2, -2, -1, 0, 0, 1, 2, 3, 3}}),
        MakePreset("W&arm", {{3, 3, 2, 1, 0, 0, 0, -1, -2, -3}, {3, 3, 2, 1, 0, 0, 0, -1, -2, -3}}),
        MakePreset("&Bright", {{-2, -1, 0, 0, 0, 1, 2, 3, 3, 2}, {-2, -1, 0, 0, 0, 1, 2, 3, 3, 2}}),
    };
    return presets;
}

void plugin::PrepareBlock(void*, const WAVEFORMATEX&) {
    // The vocal reducer writes the fixed words itself.
}
