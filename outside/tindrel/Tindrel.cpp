// Tindrel.dll: a PCM-only format chooser over the audio compression manager's dialog, and format
// conversion through the player engine's band-limited resampler (Corvash.dll beside this library).
#include "Tindrel.h"

#include <mmreg.h>
#include <msacm.h>

#include <string>

#include "outside/corvash/Corvash.h"

namespace {

// The player engine's conversion exports, bound once from the folder of this library.
struct Engine {
    // Taking the types from the declarations in Corvash.h keeps signature and calling convention
    // in step with the engine. decltype does not evaluate its operand, so these lines create no
    // link-time import of Corvash.dll.
    decltype(&::AudioChangeFormat) ChangeFormat = nullptr;
    decltype(&::AudioEditProcessIsOver) IsOver = nullptr;
    decltype(&::AudioEditGetProcessProgress) Progress = nullptr;
    decltype(&::AudioEditGetReasonForProcessExit) Reason = nullptr;
    decltype(&::AudioEditCancelPressed) Cancel = nullptr;
    decltype(&::AudioEditCloseHandle) Close = nullptr;
};

// Returns the folder with its trailing separator, so a file name can be appended directly, or an
// empty string when the path can't be obtained.
std::string OwnFolder() {
    HMODULE self = nullptr;
    // The function's own address identifies the module containing this code, which need not be the
    // executable. The reference count stays unchanged, so no FreeLibrary is owed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnFolder), &self);
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    // A return equal to the buffer size means the path was cut off, so it is treated like a
    // failure.
    std::string folder(path, n < MAX_PATH ? n : 0);
    // For "C:\App\Tindrel.dll" the last separator is at index 6, so 7 characters, "C:\App\", are
    // kept. With no separator, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

template <class T>
void Bind(HMODULE module, const char* name, T& pointer) {
    // A missing export leaves the pointer null, which BoundEngine checks once all six are bound.
    pointer = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Null when the engine or one of its exports is missing.
const Engine* BoundEngine() {
    static Engine engine;
    static bool tried = false, complete = false;
    if (!tried) {
        // Set before loading, so a failed attempt is remembered and not repeated on every poll.
        // The module is never freed, which keeps the bound pointers valid.
        tried = true;
        const std::string path = OwnFolder() + "Corvash.dll";
        // With a full path, this flag makes Windows look for the engine's own dependencies beside
        // Corvash.dll instead of in the executable's folder.
        if (HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
            Bind(module, "AudioChangeFormat", engine.ChangeFormat);
            Bind(module, "AudioEditProcessIsOver", engine.IsOver);
            Bind(module, "AudioEditGetProcessProgress", engine.Progress);
            Bind(module, "AudioEditGetReasonForProcessExit", engine.Reason);
            Bind(module, "AudioEditCancelPressed", engine.Cancel);
            Bind(module, "AudioEditCloseHandle", engine.Close);
            complete = engine.ChangeFormat && engine.IsOver && engine.Progress && engine.Reason && engine.Cancel &&
                       engine.Close;
        }
    }
    return complete ? &engine : nullptr;
}

// The engine's codes in this library's code space.
uint32_t FromEngine(uint32_t code) {
    // Several engine codes share one result: a full disk and a failed replace both become
    // TINDREL_WRITE. Codes not listed fall back to TINDREL_CONVERT.
    switch (code) {
        case CORVASH_OK: return TINDREL_OK;
        case CORVASH_CANCELLED: return TINDREL_CANCELLED;
        case CORVASH_NO_FILE_NAME:
        case CORVASH_OPEN_FAILED:
        case CORVASH_CONVERT_OPEN:
        case CORVASH_FILE_IN_USE_BY_AUDIO: return TINDREL_OPEN_INPUT;
        case CORVASH_CONVERT_NOT_WAVE:
        case CORVASH_CONVERT_FORMAT:
        case CORVASH_BAD_FORMAT_CHUNK:
        case CORVASH_NOT_PCM:
        case CORVASH_UNSUPPORTED_FORMAT: return TINDREL_INPUT_FORMAT;
        case CORVASH_BAD_DATA_CHUNK:
        case CORVASH_NO_DATA: return TINDREL_INPUT_DATA;
        case CORVASH_CONVERT_CREATE:
        case CORVASH_BAD_TEMP_PATH: return TINDREL_CREATE_OUTPUT;
        case CORVASH_WRITE_FAILED:
        case CORVASH_DISK_FULL:
        case CORVASH_REPLACE_FAILED: return TINDREL_WRITE;
        case CORVASH_OUT_OF_MEMORY: return TINDREL_OUT_OF_MEMORY;
        case CORVASH_CONVERT_RATE: return TINDREL_NO_FORMAT;
        default: return TINDREL_CONVERT;
    }
}

// A format the conversion makes: PCM, 8 or 16 bits, one or two channels.
bool ConvertiblePcm(const WAVEFORMATEX& f) {
    // Block alignment and byte rate are not checked, because AudioConvert passes on only the rate,
    // bits and channels.
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec != 0;
}

}  // namespace

extern "C" {

uint32_t WINAPI AudioShowConvertDialog(HWND owner, const char* title, WAVEFORMATEX* format, uint32_t* size,
                                       uint32_t flags) {
    if (!size) return TINDREL_NO_DIALOG;
    // Doubles as a size query: the caller learns the needed size and can call again with a large
    // enough block.
    if (!format || *size < sizeof(WAVEFORMATEX)) {
        *size = sizeof(WAVEFORMATEX);
        return TINDREL_BLOCK_TOO_SMALL;
    }
    // Only PCM formats are listed: a compressed choice could not be shown or edited as PCM.
    WAVEFORMATEX pcm = {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    ACMFORMATCHOOSEA choose = {};
    choose.cbStruct = sizeof choose;
    choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_SHOWHELP;
    // The caller's block is used as the initial selection only if it already holds a usable
    // format; otherwise its contents are ignored as input.
    if (ConvertiblePcm(*format)) choose.fdwStyle |= ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    choose.hwndOwner = owner;
    choose.pwfx = format;
    choose.cbwfx = *size;
    choose.pszTitle = title;
    choose.fdwEnum = ACM_FORMATENUMF_WFORMATTAG;
    choose.pwfxEnum = &pcm;
    const MMRESULT result = acmFormatChooseA(&choose);
    if (result == ACMERR_CANCELED) return TINDREL_CANCELLED;
    if (result != MMSYSERR_NOERROR) return TINDREL_NO_DIALOG;
    // The PCM tag alone is not enough: 24-bit PCM passes the list's filter but is refused here. By
    // then the caller's block already holds the choice.
    if ((flags & TINDREL_PCM_ONLY) && !ConvertiblePcm(*format)) return TINDREL_NO_FORMAT;
    // PCM has no extra bytes after the structure.
    format->cbSize = 0;
    return TINDREL_OK;
}

uint32_t WINAPI AudioConvert(const char* source, const char* target, const WAVEFORMATEX* format, uint32_t* job,
                             uint32_t reserved) {
    if (!job) return TINDREL_CONVERT;
    *job = 0;
    if (!source || !*source) return TINDREL_OPEN_INPUT;
    if (!target || !*target) return TINDREL_CREATE_OUTPUT;
    if (!format || !ConvertiblePcm(*format)) return TINDREL_NO_FORMAT;
    const Engine* engine = BoundEngine();
    if (!engine) return TINDREL_CONVERT;
    uint32_t cell = 0;
    // Only starts the job; the caller then polls it and closes it through the exports below. The
    // job cell stays 0 unless this succeeds.
    const uint32_t code = engine->ChangeFormat(source, target, format->nSamplesPerSec, format->wBitsPerSample,
                                               format->nChannels, &cell, 0);
    if (code != CORVASH_OK) return FromEngine(code);
    *job = cell;
    return TINDREL_OK;
}

uint32_t WINAPI AudioConvertProcessIsOver(uint32_t job) {
    const Engine* engine = BoundEngine();
    // Without an engine the job counts as over, so a polling loop ends; the exit reason is then
    // TINDREL_CONVERT.
    return engine ? engine->IsOver(job) : 1;
}

uint32_t WINAPI AudioConvertGetProcessProgress(uint32_t job) {
    const Engine* engine = BoundEngine();
    return engine ? engine->Progress(job) : 0;
}

uint32_t WINAPI AudioConvertGetReasonForProcessExit(uint32_t job) {
    const Engine* engine = BoundEngine();
    return engine ? FromEngine(engine->Reason(job)) : TINDREL_CONVERT;
}

uint16_t WINAPI AudioConvertCancelPressed(uint32_t job) {
    const Engine* engine = BoundEngine();
    // The narrowing loses nothing, since the largest library code is 138.
    return uint16_t(engine ? FromEngine(engine->Cancel(job)) : TINDREL_CONVERT);
}

uint32_t WINAPI AudioConvertCloseHandle(uint32_t* job) {
    const Engine* engine = BoundEngine();
    if (!job) return TINDREL_CONVERT;
    // Without an engine no job can have started, so closing succeeds. The cell is cleared whatever
    // the engine returns, so the handle is not reused.
    const uint32_t code = engine ? FromEngine(engine->Close(job)) : TINDREL_OK;
    *job = 0;
    return code;
}

}  // extern "C"
