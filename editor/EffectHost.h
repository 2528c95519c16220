// The effect plug-in host: the plug-ins found in the program folder, the operations on one plug-in,
// and the block-by-block run of an effect engine over a wave file (shared by the Effects menu, the
// vocal reducer and the burn window's normalisation).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/sdk/EffectPlugin.h"
#include "services/FaultGuard.h"
#include "services/ProgressTask.h"
#include "services/ResultCodes.h"

namespace vcl {
class TMenuItem;
}

// One loaded plug-in.
struct TEffectPlugin {
    int32_t Id = 0;
    vcl::TMenuItem* MenuItem = nullptr;  // its Effects-menu item, through which a click finds it
    char UiPath[kEffectTextBytes] = {};
    char EngineFile[kEffectTextBytes] = {};
    HMODULE UiModule = nullptr;
    HMODULE EngineModule = nullptr;
#define EFFECT_PLUGIN_ENTRY(ret, name, params, bytes) P##name name = nullptr;
    EFFECT_UI_EXPORTS(EFFECT_PLUGIN_ENTRY)
    EFFECT_ENGINE_EXPORTS(EFFECT_PLUGIN_ENTRY)
#undef EFFECT_PLUGIN_ENTRY
    char Name[kEffectTextBytes] = {};
    char IconFile[kEffectTextBytes] = {};
    char Description[kEffectTextBytes] = {};
    char SourcePath[kEffectTextBytes] = {};
    void* ParamBlock = nullptr;
    int32_t ParamBlockSize = 0;
    TFaultMark UiFault;  // its settings dialog faulted: the user-interface library is not called again
};

// The plug-ins in the order they were loaded.
extern std::vector<TEffectPlugin*> EffectPlugins;

// The pattern of user-interface libraries in the program folder.
constexpr const char* kEffectPluginPattern = "KW*UI*.DLL";
// The code of a library that cannot be loaded or lacks an entry.
constexpr int32_t kEffectLoadFailed = 420;

// 0, or the code of the first failing step (257, 420, 3 or GetEffectInfo's own code).
int32_t LoadEffectPlugin(const std::string& uiPath);
// Loads every plug-in of the folder (with its trailing backslash); failures leave a plug-in out.
void LoadEffectPlugins(const std::string& folder);
void FreeEffectPlugins();
// False for an engine file name that could reach outside the folder: separators, ":", wildcards, "..".
bool IsPlainEngineFileName(const char* name);

int32_t EffectQueryInterface(TEffectPlugin* plugin, int32_t* kind);
// A fault in the dialog gives 4097, after the windows it left are taken down; so does every later call.
int32_t EffectShowDialog(TEffectPlugin* plugin, HWND owner, HWND second, const WAVEFORMATEX& format);
int32_t EffectSetParams(TEffectPlugin* plugin, const WAVEFORMATEX* format, int32_t kind, const std::string& source,
                        uint32_t caret, uint32_t selStart, uint32_t selEnd, uint32_t blockSize);
int32_t EffectApply(TEffectPlugin* plugin, const void* input, void* output, int32_t* inputBytes,
                    int32_t* outputBytes);
void EffectAbortProcessing(TEffectPlugin* plugin);
void EffectFreeBuffers(TEffectPlugin* plugin);

TStringId EffectErrorToMessageId(int32_t code);
// The caption of the first row of the predefined names that contains the name (both in upper case);
// false and the name itself (with "..." unless it has them) when no row does.
bool GetPredefinedEffectMenuItemName(const std::string& name, std::string& caption);

// An engine as the run sees it: the plug-in's, or the vocal reducer's dispatch.
struct TEffectEngineCalls {
    std::function<int32_t(int32_t* kind)> Query;
    std::function<int32_t(const WAVEFORMATEX* format, int32_t kind, const std::string& source, uint32_t caret,
                          uint32_t selStart, uint32_t selEnd)>
        SetParams;
    std::function<int32_t(const void* input, void* output, int32_t* inputBytes, int32_t* outputBytes)> Apply;
    std::function<void()> Free;
};
TEffectEngineCalls PluginEngineCalls(TEffectPlugin* plugin);

// One run: the source streamed through the engine into the output file.
struct TEffectStreamJob {
    std::string Source;
    std::string Output;
    WAVEFORMATEX Format{};  // handed to SetEffectParams (the document's)
    uint32_t Caret = 0;     // bytes
    uint32_t SelStart = 0;  // bytes; both 0: no selection
    uint32_t SelEnd = 0;
    // The vocal reducer's run: kind 4 counts as success, the source path always goes to the engine,
    // and the effect ends at the first call that writes nothing.
    bool VocalReducer = false;
};

// Phases A (copy before the selection), B (the effect) and C (copy after it). 0 or a message id; the
// output file is deleted on every failure. Reads the cancel request in the task's state before each
// block and writes the task's progress.
TStringId StreamEffect(const TEffectEngineCalls& engine, const TEffectStreamJob& job, TProgressTask& task);

// The worker's frame around StreamEffect: the task ends as 2 (done), 4 (cancelled) or 5 (failed).
struct TEffectTaskParams {
    TEffectEngineCalls Engine;
    TEffectStreamJob Job;
};
DWORD WINAPI EffectTaskThread(LPVOID task);
