// The vocal reducer: its parameter record, the dispatch to its three engines, its runs, and the
// wizard and result windows that lead the user through them.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>

#include "editor/EffectHost.h"
#include "plugins/sdk/Blocks.h"
#include "services/ResultCodes.h"

class TMainForm;

// Effect selectors.
constexpr int32_t kVRCenterChannel = 16;
constexpr int32_t kVRNoteScrubber = 256;
constexpr int32_t kVRMonoToStereo = 4096;
constexpr int32_t kVRQuickTest = 65536;

// The one parameter record of the program.
struct TVOCREDUCER_PARAMS_STRUCT {
    int32_t Selector = 0;
    WAVEFORMATEX Format{};
    std::string ResultPath;
    std::string InputPath;
    uint8_t CenterChannelBlock[ccr::kBytes] = {};
    uint8_t MonoToStereoBlock[mts::kBytes] = {};
    uint8_t NoteScrubberBlock[ns::kBytes] = {};
};
extern TVOCREDUCER_PARAMS_STRUCT VRParams;

// The libraries of one selector's effect, bound from the program folder on first use.
struct TVREffectLibraries {
    TEffectPlugin Plugin;  // entries and names; its block is the record's
    bool Bound = false;
};

// The selector's block, or null for a selector of no effect.
uint8_t* VRBlock(TVOCREDUCER_PARAMS_STRUCT& params, int32_t selector);
// Writes the fixed words of the selector's block.
void PrepareVRBlock(TVOCREDUCER_PARAMS_STRUCT& params, int32_t selector);
// The selector's libraries, or null when they cannot be bound (a message has then been shown).
TEffectPlugin* VREffect(int32_t selector);
// The engine calls of the selector; a selector of no effect does nothing and returns 0.
TEffectEngineCalls VREngineCalls(TVOCREDUCER_PARAMS_STRUCT& params, int32_t selector);

// The Effects-menu entries of the three effects (selector 16, 256 or 4096).
TStringId RunVREffectFromMenu(TMainForm& form, int32_t selector);
// Tools > Vocal Reducer.
void VocalReducerMenuClick(TMainForm& form);
// The editor's end of playback while the vocal reducer is active.
void StopVRPlayback(int32_t selector);
// The wizard's parts: the quick test with its preview (true when the preview played), the preview
// again, the maker's page, and the removal of the last result file.
bool RunVocalReducerQuickTest(TMainForm& form);
void ShowVRPreviewAgain();
void OpenVocalReducerPage(TMainForm& form);
void DeleteVRResult();

// Set while a vocal-reducer command runs.
extern bool VocalReducerActive;
