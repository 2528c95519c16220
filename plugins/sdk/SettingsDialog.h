// The settings dialog of the plug-ins made here (other than the sound warmer, whose dialog is a
// resource of its own): a row of sliders over values of the parameter block, OK and Cancel.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace plugin {

struct Slider {
    const char* label;
    size_t offset;  // in the parameter block
    bool wide;      // int32 when set, else int16
    int minimum, maximum, fallback;  // a stored value outside the range shows as the fallback
    const char* unit;
    // Upright sliders stand side by side in a bank (an equalizer), the label under each, the value
    // above; a heading starts a new row with that text over it.
    bool upright = false;
    const char* heading = nullptr;
    // The block holds the slider's value times this.
    int scale = 1;
};

// A button that moves some sliders to set values (kept only when the user presses OK).
struct Preset {
    const char* caption;
    std::vector<std::pair<size_t, int>> values;  // slider index, value
};

// Shows the dialog modally over the owner; on OK writes the sliders into the block and returns 0,
// on Cancel or close returns 2 (kEffectCancelled); -1 when the dialog cannot be made.
int32_t ShowSliderDialog(HWND owner, const char* caption, void* block, const std::vector<Slider>& sliders,
                         const std::vector<Preset>& presets = {});

// Copies a text into a 256-byte buffer of the host, cut to fit and always terminated.
void CopyInfoText(char* buffer, const char* text);

}  // namespace plugin

namespace plugin {

// What a user-interface library made on sdk/UiEntries.cpp reports, written by each such library.
struct EffectInfo {
    const char* name;
    const char* description;
    const char* iconFile;
    const char* engineFile;
    int32_t blockBytes;
};
const EffectInfo& Info();
const std::vector<Slider>& Sliders();
const std::vector<Preset>& Presets();
// Fixed words the library writes into the block each time before its dialog shows.
void PrepareBlock(void* block, const WAVEFORMATEX& format);

}  // namespace plugin
