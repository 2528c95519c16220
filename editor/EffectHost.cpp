// The effect plug-in host: discovery and binding of the plug-ins, the host operations, and the run of
// an engine over a wave file. The engine's counts are checked against what it was offered, so a
// faulty engine ends its run instead of overrunning a buffer.
#include "editor/EffectHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "services/Util.h"
#include "services/WaveRead.h"
#include "services/WaveWrite.h"
#include "vcl/SysUtils.h"

// Plug-ins are loaded into a shared list, and an engine is run over a wave file block by block.
// Loading binds a user-interface library and then the engine library it names, and the plug-in
// joins EffectPlugins once both are complete. The dialog, SetParams, Apply and Free calls share
// the plug-in's ParamBlock, so settings made in the dialog reach the engine. A run goes from
// EffectTaskThread through StreamEffect to TEffectRun, which queries the engine, sets its
// parameters, and then copies, processes and copies again. The engine is reached through
// TEffectEngineCalls, so the run does not depend on a TEffectPlugin.
std::vector<TEffectPlugin*> EffectPlugins;

namespace {

constexpr TStringId kMsgWriteFailed{369};
constexpr TStringId kMsgCannotRead{398};
constexpr TStringId kMsgBadParameter{418};
constexpr int32_t kVocalQueryOk = 4;

// Releases a plug-in at any stage of loading, since a module or block not yet obtained is still
// null. LoadEffectPlugin uses it as the deleter of its holder, and FreeEffectPlugins uses it for
// the loaded ones.
void FreePlugin(TEffectPlugin* plugin) {
    if (!plugin) return;
    // A library that faulted is left loaded: unloading it would run its code again.
    if (plugin->UiModule && !plugin->UiFault.Faulted()) FreeLibrary(plugin->UiModule);
    if (plugin->EngineModule) FreeLibrary(plugin->EngineModule);
    // The block comes from std::calloc, so it goes back through std::free and not delete.
    std::free(plugin->ParamBlock);
    delete plugin;
}

// Looks an export up by name and stores it with the type of the field it fills. A missing export
// leaves the field null and gives false, which lets callers chain several bindings with && and
// stop at the first gap.
template <typename T>
bool Bind(HMODULE module, const char* name, T& entry) {
    entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return entry != nullptr;
}

// The progress share of a part of D bytes, in whole percent.
int32_t Share(uint64_t part, uint64_t total) {
    // The zero test keeps an empty file from dividing by zero. A part of 250 bytes in 1000 gives
    // 25.
    return total == 0 ? 0 : static_cast<int32_t>(std::lround(static_cast<double>(part) / total * 100.0));
}
// Progress within a phase: start + share scaled by done / length (a phase of no bytes adds nothing).
int32_t PhaseProgress(int32_t start, int32_t share, uint64_t done, uint64_t length) {
    // With start 20, share 50 and 30 of 60 bytes done, the result is 20 + 25 = 45.
    if (length == 0) return start;
    return start + static_cast<int32_t>(std::lround(static_cast<double>(share) * done / length));
}

}  // namespace

bool IsPlainEngineFileName(const char* name) {
    if (!name || !*name) return false;
    // Any separator, colon or wildcard refuses the name, so "fx.dll" passes while "..\fx.dll" and
    // "C:fx.dll" do not. The last line refuses just the exact names "." and "..", so "a..dll"
    // still passes.
    if (std::strpbrk(name, "\\/:*?\"<>|")) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

int32_t LoadEffectPlugin(const std::string& uiPath) {
    TEffectPlugin* plugin = new (std::nothrow) TEffectPlugin;
    if (!plugin) return 257;
    // From here on each early return frees the half-built plug-in through FreePlugin; release() at
    // the end hands it to the list instead.
    std::unique_ptr<TEffectPlugin, void (*)(TEffectPlugin*)> hold(plugin, FreePlugin);
    plugin->UiModule = LoadLibraryA(uiPath.c_str());
    if (!plugin->UiModule || !Bind(plugin->UiModule, "GetEffectInfo", plugin->GetEffectInfo) ||
        !Bind(plugin->UiModule, "ShowEffectDialog", plugin->ShowEffectDialog))
        return kEffectLoadFailed;
    const int32_t info = plugin->GetEffectInfo(plugin->Name, plugin->Description, plugin->IconFile,
                                                plugin->EngineFile, &plugin->ParamBlockSize);
    // The library is not told the buffers' size: whatever it wrote ends within them.
    for (char* text : {plugin->Name, plugin->Description, plugin->IconFile, plugin->EngineFile})
        text[kEffectTextBytes - 1] = '\0';
    // The library's own code is passed on before the texts are tested, so its reason is not hidden
    // behind a general parameter error.
    if (info != 0) return info;
    if (!plugin->Name[0] || !plugin->Description[0] || !plugin->IconFile[0] || !plugin->EngineFile[0] ||
        plugin->ParamBlockSize <= 0)
        return kEffectInvalidParameter;
    // The engine is loaded from the program folder by its full path, and only by a plain file name.
    if (!IsPlainEngineFileName(plugin->EngineFile)) return kEffectLoadFailed;
    const std::string engine = vcl::ExtractFilePath(uiPath) + plugin->EngineFile;
    if (!vcl::FileExists(engine)) return kEffectLoadFailed;
    // The size was checked to be above zero, so the cast cannot turn a negative number into a huge
    // one. The block starts zeroed and keeps its address for the plug-in's whole life.
    plugin->ParamBlock = std::calloc(static_cast<size_t>(plugin->ParamBlockSize), 1);
    if (!plugin->ParamBlock) return 257;
    plugin->EngineModule = LoadLibraryA(engine.c_str());
    if (!plugin->EngineModule) return kEffectLoadFailed;
// Expands to one "&& Bind(...)" for each engine export, following the leading true. The first
// missing export ends the chain and the load fails, so a listed plug-in has no null engine entry.
#define EFFECT_BIND_ENGINE(ret, name, params, bytes) &&Bind(plugin->EngineModule, #name, plugin->name)
    if (!(true EFFECT_ENGINE_EXPORTS(EFFECT_BIND_ENGINE))) return kEffectLoadFailed;
#undef EFFECT_BIND_ENGINE
    lstrcpynA(plugin->UiPath, uiPath.c_str(), kEffectTextBytes);
    // The Id is taken just before the plug-in is added, so libraries that failed leave no gap: the
    // first one loaded gets 1, the next 2.
    plugin->Id = static_cast<int32_t>(EffectPlugins.size()) + 1;
    EffectPlugins.push_back(hold.release());
    return 0;
}

void LoadEffectPlugins(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + kEffectPluginPattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The returned code is dropped so that one bad library does not stop the search. The order
        // in which Windows yields the files decides the order of the list and the Ids.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) LoadEffectPlugin(folder + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void FreeEffectPlugins() {
    // Pointers to plug-ins kept elsewhere, including those captured by PluginEngineCalls, are
    // invalid after this loop, so no run may still be using them.
    for (TEffectPlugin* plugin : EffectPlugins) FreePlugin(plugin);
    EffectPlugins.clear();
}

int32_t EffectQueryInterface(TEffectPlugin* plugin, int32_t* kind) {
    return plugin->QueryEffectInterface(plugin->ParamBlock, kind);
}

int32_t EffectShowDialog(TEffectPlugin* plugin, HWND owner, HWND second, const WAVEFORMATEX& format) {
    if (plugin->UiFault.Faulted()) return kEffectDialogException;
    // The thread's windows are noted before the call, because after a fault those the dialog left
    // behind must be told apart from those that were already there.
    const TThreadWindows before;
    int32_t code = 0;
    if (GuardedCall(plugin->UiFault, [&] {
            code = plugin->ShowEffectDialog(owner, second, plugin->EngineFile, format, plugin->ParamBlock);
        }))
        return code;
    before.RestoreAfterFault();
    return kEffectDialogException;
}

int32_t EffectSetParams(TEffectPlugin* plugin, const WAVEFORMATEX* format, int32_t kind, const std::string& source,
                        uint32_t caret, uint32_t selStart, uint32_t selEnd, uint32_t blockSize) {
    // The path is copied into the plug-in's own buffer, cut to fit if needed, and the engine gets
    // that buffer. For kind 0 or less the buffer keeps what it held: empty at first, or the path
    // from an earlier call.
    if (kind > 0) lstrcpynA(plugin->SourcePath, source.c_str(), kEffectTextBytes);
    return plugin->SetEffectParams(plugin->ParamBlock, format, plugin->SourcePath, caret, selStart, selEnd,
                                   blockSize);
}

int32_t EffectApply(TEffectPlugin* plugin, const void* input, void* output, int32_t* inputBytes,
                    int32_t* outputBytes) {
    return plugin->ApplyEffect(input, output, inputBytes, outputBytes, plugin->ParamBlock);
}

// PluginEngineCalls does not carry this call: a streamed run is cancelled through the task's state
// between blocks, not by telling the engine.
void EffectAbortProcessing(TEffectPlugin* plugin) { plugin->AbortEffectProcessing(plugin->ParamBlock); }

void EffectFreeBuffers(TEffectPlugin* plugin) { plugin->FreeEffectBuffers(plugin->ParamBlock); }

TStringId EffectErrorToMessageId(int32_t code) {
    static const struct {
        int32_t code, id;
    } table[] = {
        {0, 0},       {1, 0},       {2, 129},     {3, 418},     {4, 387},     {6, 419},     {257, 104},
        {258, 388},   {259, 389},   {260, 390},   {261, 391},   {262, 392},   {263, 393},   {264, 394},
        {265, 395},   {266, 396},   {267, 397},   {268, 398},   {269, 477},   {4096, 409},  {4097, 400},
        {4098, 401},  {4099, 402},  {4100, 403},  {4101, 404},  {4102, 405},  {4103, 406},  {4104, 407},
        {4105, 408},  {4106, 410},  {4107, 448},
    };
    // A code without a row gives the general message 399. For instance 257, which LoadEffectPlugin
    // returns when memory runs out, gives 104.
    for (const auto& row : table)
        if (row.code == code) return TStringId(row.id);
    return TStringId(399);
}

bool GetPredefinedEffectMenuItemName(const std::string& name, std::string& caption) {
    static const char* const rows[][2] = {
        {"EQualize", "E&Qualize..."},
        {"Normalize", "&Normalize..."},
        {"Amplify", "&Amplify..."},
        {"Reverse", "&Reverse..."},
        {"FadeIn", "Fade &In..."},
        {"FadeOut", "Fade &Out..."},
        {"Echo", "&Echo..."},
        {"Chorus", "&Chorus..."},
        {"Flange", "&Flange..."},
        {"Mix", "Mi&x..."},
        {"Bass Boost", "&Bass Boost..."},
        {"Center Channel Removal", "Center C&hannel Removal..."},
        {"Compression And Limiting", "Compression And &Limiting..."},
        {"Notch Filter", "No&tch Filter..."},
        {"Mono to Stereo", "&Mono to Stereo..."},
        {"Note Scrubber", "Note Scr&ubber..."},
        {"Trembask", "&Trembask..."},
        {"Tempo/Speed Changer", "Tempo/Spee&d Changer..."},
        {"Pitch / Frequency Changer", "&Pitch/Frequency Changer..."},
        {"Voice Changer", "Voice Chan&ger..."},
        {"Sound Warmer", "Sound &Warmer..."},
        {"Reverb", "Re&verb..."},
    };
    const std::string wanted = vcl::UpperCase(name);
    for (const auto& row : rows)
        if (vcl::UpperCase(row[0]).find(wanted) != std::string::npos) {
            caption = row[1];
            return true;
        }
    caption = name.find("...") == std::string::npos ? name + "..." : name;
    return false;
}

// The functions capture the bare pointer, so the plug-in must outlive the returned object.
TEffectEngineCalls PluginEngineCalls(TEffectPlugin* plugin) {
    TEffectEngineCalls calls;
    calls.Query = [plugin](int32_t* kind) { return EffectQueryInterface(plugin, kind); };
    calls.SetParams = [plugin](const WAVEFORMATEX* format, int32_t kind, const std::string& source, uint32_t caret,
                               uint32_t selStart, uint32_t selEnd) {
        // The block size told to the engine is the size of the two buffers TEffectRun allocates;
        // the two must stay equal.
        return EffectSetParams(plugin, format, kind, source, caret, selStart, selEnd, kEffectBlockBytes);
    };
    calls.Apply = [plugin](const void* input, void* output, int32_t* inputBytes, int32_t* outputBytes) {
        return EffectApply(plugin, input, output, inputBytes, outputBytes);
    };
    calls.Free = [plugin] { EffectFreeBuffers(plugin); };
    return calls;
}

namespace {

// The open files and buffers of one run; whatever it holds is released once, on every path.
class TEffectRun {
public:
    TEffectRun(const TEffectEngineCalls& engine, const TEffectStreamJob& job, TProgressTask& task)
        : engine_(engine), job_(job), task_(task) {}
    ~TEffectRun() {
        CloseWaveHandle(source_.Handle);
        if (output_) CloseWaveFile(output_);
        // Free is called only after SetParams succeeded, which is what engineSet_ records.
        if (engineSet_) engine_.Free();
    }

    TStringId Run() {
        int32_t kind = 0;
        const int32_t query = engine_.Query(&kind);
        if (query != 0 && !(job_.VocalReducer && query == kVocalQueryOk)) return EffectErrorToMessageId(query);
        // The vocal reducer's kind is replaced by 1 whatever Query reported, because a kind above
        // zero is what makes a source path go to the engine.
        if (job_.VocalReducer) kind = 1;
        const int32_t set =
            engine_.SetParams(&job_.Format, kind, job_.Source, job_.Caret, job_.SelStart, job_.SelEnd);
        if (set != 0) return EffectErrorToMessageId(set);
        engineSet_ = true;
        input_.reset(new (std::nothrow) uint8_t[kEffectBlockBytes]);
        output_buffer_.reset(new (std::nothrow) uint8_t[kEffectBlockBytes]);
        if (!input_ || !output_buffer_) return kMsgOutOfMemory;
        if (OpenWaveFile(job_.Source, source_, 0) != kWaveReadOk) return kMsgCannotRead;
        const WAVEFORMATEX& f = source_.Format;
        // The output takes its rate, sample width and channels from the source file itself, not
        // from job_.Format, as phases A and C copy its bytes unchanged.
        output_ = CreateWaveFile(job_.Output, f.nSamplesPerSec, f.wBitsPerSample, f.nChannels);
        if (!output_) return kMsgCannotRead;

        const uint32_t d = source_.DataSize;
        const bool selection = job_.SelStart != 0 || job_.SelEnd != 0;
        // A selection reaching past the data is cut to it.
        const uint32_t e = selection ? std::min(job_.SelEnd, d) : d;
        // Limiting the start to e keeps s <= e <= d, so the unsigned lengths below cannot wrap.
        // With 1000 bytes of data, a selection of 800 to 1500 becomes 800 to 1000, and one of 1200
        // to 1500 becomes an empty range at 1000.
        const uint32_t s = selection ? std::min(job_.SelStart, e) : 0;
        TStringId result = Copy(0, s, 0);
        if (result != TStringId::None) return result;
        result = Effect(s, e - s, d);
        if (result != TStringId::None) return result;
        result = Copy(e, d, task_.Progress);
        if (result != TStringId::None) return result;
        // The file is closed here and not left to the destructor because a failing close must
        // count as a failed write. Clearing output_ then keeps the destructor from closing it a
        // second time.
        const bool closed = CloseWaveFile(output_);
        output_ = nullptr;
        return closed ? TStringId::None : kMsgWriteFailed;
    }

private:
    bool Cancelled() const { return task_.State == tsCancelRequested; }

    // Phases A and C: [from, to) unchanged.
    TStringId Copy(uint32_t from, uint32_t to, int32_t start) {
        const uint32_t length = to - from;
        const int32_t share = Share(length, source_.DataSize);
        for (uint32_t done = 0; done < length;) {
            if (Cancelled()) return kMsgCancelled;
            uint32_t got = 0;
            const uint32_t want = std::min<uint32_t>(kEffectBlockBytes, length - done);
            // A short read counts as a failure too: the range was already cut to the data size, so
            // fewer bytes mean the file cannot be read as its header says.
            if (ReadWaveData(source_, from + done, want, got, input_.get()) != kWaveReadOk || got != want)
                return kMsgCannotRead;
            if (!WriteWaveData(output_, input_.get(), got)) return kMsgWriteFailed;
            done += got;
            task_.Progress = PhaseProgress(start, share, done, length);
        }
        return TStringId::None;
    }

    // Phase B: the range through the engine, carrying what it did not consume into the next call,
    // then calls with no further input until it writes nothing more.
    TStringId Effect(uint32_t from, uint32_t length, uint32_t total) {
        const int32_t start = task_.Progress, share = Share(length, total);
        uint32_t read = 0, carry = 0;
        for (;;) {
            if (Cancelled()) return kMsgCancelled;
            uint32_t got = 0;
            if (read < length) {
                // The new bytes go behind the carried ones and take at most the room left, so the
                // input never exceeds one block. If the engine consumed nothing of a full block,
                // want is 0 and the same bytes are offered again.
                const uint32_t want = std::min(kEffectBlockBytes - carry, length - read);
                if (ReadWaveData(source_, from + read, want, got, input_.get() + carry) != kWaveReadOk || got != want)
                    return kMsgCannotRead;
                read += got;
            }
            const int32_t offered = static_cast<int32_t>(carry + got);
            // Both counts go in as limits and come back as results: the bytes offered and the room
            // for output become the bytes consumed and written.
            int32_t consumed = offered, produced = static_cast<int32_t>(kEffectBlockBytes);
            const int32_t code = engine_.Apply(input_.get(), output_buffer_.get(), &consumed, &produced);
            if (code != 0) return EffectErrorToMessageId(code);
            // An engine that claims more than it was offered or given room for has broken the contract.
            if (consumed < 0 || consumed > offered || produced < 0 ||
                static_cast<uint32_t>(produced) > kEffectBlockBytes)
                return kMsgBadParameter;
            if (produced > 0 && !WriteWaveData(output_, output_buffer_.get(), static_cast<uint32_t>(produced)))
                return kMsgWriteFailed;
            // An ordinary engine may consume input and write nothing, as when it fills a delay, so
            // the run ends only when both counts are 0. This also ends the calls made after the
            // input has run out.
            if (job_.VocalReducer ? produced == 0 : consumed == 0 && produced == 0) return TStringId::None;
            carry = static_cast<uint32_t>(offered - consumed);
            // If 1000 bytes were offered and 600 consumed, the remaining 400 move to the front and
            // the next read lands at offset 400. The two areas can overlap, hence memmove; with
            // nothing consumed they are already in place.
            if (carry > 0 && consumed > 0) std::memmove(input_.get(), input_.get() + consumed, carry);
            task_.Progress = PhaseProgress(start, share, read, length);
        }
    }

    const TEffectEngineCalls& engine_;
    const TEffectStreamJob& job_;
    TProgressTask& task_;
    WAVE_FILE_RECORD source_;
    HMMIO output_ = nullptr;
    bool engineSet_ = false;
    std::unique_ptr<uint8_t[]> input_, output_buffer_;
};

}  // namespace

TStringId StreamEffect(const TEffectEngineCalls& engine, const TEffectStreamJob& job, TProgressTask& task) {
    task.Progress = 0;
    TStringId result;
    {
        // The inner scope ends the run before the deletion below, because Windows does not
        // normally delete a file that is still open.
        TEffectRun run(engine, job, task);
        result = run.Run();
    }
    if (result != TStringId::None) DeleteFileA(job.Output.c_str());
    task.Progress = 100;
    return result;
}

DWORD WINAPI EffectTaskThread(LPVOID parameter) {
    auto* task = static_cast<TProgressTask*>(parameter);
    auto* params = static_cast<TEffectTaskParams*>(task->Params);
    // Without parameters, or when the task cannot be marked as running, the engine is not touched
    // and the task ends as cancelled.
    if (!params || !MarkTaskRunning(*task)) {
        task->Result = Value(kMsgCancelled);
        task->State = tsCancelled;
        return 0;
    }
    const TStringId result = StreamEffect(params->Engine, params->Job, *task);
    // The result is stored ahead of the state, as the state is what announces that the task has
    // ended.
    task->Result = Value(result);
    task->State = result == TStringId::None ? tsDone : result == kMsgCancelled ? tsCancelled : tsFailed;
    return 0;
}
