// The audio-CD burn: the recorder checks, the start, the worker thread and the status record.
#include "Internal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace dovrik {

BurnState g_burn;
std::atomic<bool> g_burnCancelRequested{false};
std::atomic<uint8_t> g_silenceOption{0};

namespace {

enum : int32_t {
    NO_ENGINE = -1,
    NO_BURN_OBJECTS = -2,
    NO_RECORDER = -3,
    NO_DISC = -4,
    NOT_READY = -5,
    NO_CAPABILITIES = -6,
    CANNOT_WRITE = -7,
    NO_DISC_OBJECT = -8,
    NO_TOC = -9,
    NO_ROOM = -10,
    SPEED_REFUSED = -11,
    COUNT_REFUSED = -12,
    TRAY_REFUSED = -16,
    PREPARE_REFUSED = -17,
    NO_WORKER = -18,
    NO_MEMORY = -19,
};

// Burn error codes of the status record.
enum : int32_t { WRITE_FAILED = -2, TOC_FAILED = -3, DEFINE_FAILED = -13, SOURCE_FAILED = -14, CLOSE_FAILED = -15 };

// Where an engine exception happened, as reported in the status record's error code.
enum Location : int {
    AT_WORKER_OBJECTS = 41, AT_CONVERSION = 43, AT_DEFINE = 44, AT_SOURCE = 45, AT_CLOSE = 46, AT_SIZE = 47,
    AT_WRITE = 48, AT_TOC = 49, AT_UNLOCK = 50,
    AT_BURN_OBJECTS = 52, AT_RECORDERS = 53, AT_SELECT = 54, AT_MEDIA = 55, AT_READY = 56, AT_CAPABILITIES = 57,
    AT_DISC = 58, AT_DISC_TOC = 59, AT_SPEED = 60, AT_COUNT = 61, AT_TRAY = 62, AT_PREPARE = 63,
};

// The outside MP3 decoder, bound by name when a burn holds MP3 files.
struct Mp3Converter {
    HMODULE module = nullptr;
    int16_t(WINAPI* convert)(const char*, const char*) = nullptr;
    int16_t(WINAPI* status)() = nullptr;
    void(WINAPI* stop)() = nullptr;
    int32_t(WINAPI* possible)(const char*) = nullptr;
    int32_t(WINAPI* length)(const char*) = nullptr;
};
// The decoder of the running burn. The window thread calls into it (status, stop) while the worker
// may be letting it go: every such call holds the lock shared, and the worker takes it exclusively
// to withdraw the decoder before freeing it, so no call can reach a freed decoder or library.
Mp3Converter* g_converter = nullptr;
SRWLOCK g_converterLock = SRWLOCK_INIT;

template <class F>
void WithConverter(F call) {
    AcquireSRWLockShared(&g_converterLock);
    if (g_converter) call(*g_converter);
    ReleaseSRWLockShared(&g_converterLock);
}

void PublishConverter(Mp3Converter* c) {
    AcquireSRWLockExclusive(&g_converterLock);
    g_converter = c;
    ReleaseSRWLockExclusive(&g_converterLock);
}
// The last burn's worker; touched only by StartCDBurning.
HANDLE g_worker = nullptr;

// True while a burn's worker runs. A worker that has published its end only has its last steps
// left: it is waited for.
bool WorkerBusy() {
    if (!g_worker) return false;
    int32_t state = g_burn.state;
    DWORD wait = state == DOVRIK_BURN_ENDED || state == DOVRIK_BURN_CANCELLED ? 5000 : 0;
    if (WaitForSingleObject(g_worker, wait) != WAIT_OBJECT_0) return true;
    CloseHandle(g_worker);
    g_worker = nullptr;
    return false;
}

template <class F>
void Bind(HMODULE module, F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void StopConverter();

Mp3Converter* LoadMp3Converter() {
    auto c = std::make_unique<Mp3Converter>();
    // A decoder the process already holds is the one to use; else ours, by full path from this
    // library's folder, never whatever the search path offers.
    c->module = GetModuleHandleA("Nestovar.DLL");
    if (c->module) {
        char held[MAX_PATH] = {};
        GetModuleFileNameA(c->module, held, MAX_PATH);
        c->module = LoadLibraryA(held);  // our own reference, released with the converter
    } else {
        HMODULE library = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&StopConverter), &library);
        char self[MAX_PATH] = {};
        DWORD n = GetModuleFileNameA(library, self, MAX_PATH);
        std::string path(self, n);
        path = path.substr(0, path.find_last_of("\\/") + 1) + "Nestovar.DLL";
        c->module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!c->module) return nullptr;
    Bind(c->module, c->convert, "ConvertMP3FileIntoWave");
    Bind(c->module, c->status, "GetStatus");
    Bind(c->module, c->stop, "StopConversion");
    Bind(c->module, c->possible, "IsConversionPossible");
    Bind(c->module, c->length, "GetLengthOfMp3File");
    if (!c->convert || !c->status || !c->stop || !c->possible || !c->length) {
        FreeLibrary(c->module);
        return nullptr;
    }
    return c.release();
}

void StopConverter() {
    WithConverter([](Mp3Converter& c) { c.stop(); });
}

void ShowBox(const char* text) {
    MessageBoxA(GetForegroundWindow(), text, "Arvane Audio Kestrune", MB_OK);
}

// Dovrik carries no string table: its converter messages are these texts.
const char* ConverterMessage(int code) {
    if (code == 400) return "Error : The MP3 decoder could not start.";
    if (code >= 401 && code <= 431) return "Error : The MP3 file could not be converted to a wave file.";
    if (code >= 432 && code <= 435) return "Error : The MP3 file could not be read.";
    return "Error : Unknown Error";
}

bool ConvertTrackToWave(Mp3Converter* c, const char* mp3, const char* wave) {
    if (c->possible(mp3) == 0) {
        ShowBox("Warning: This machine does not have the suitable component required to use MP3 functionality. Do "
                "you want to download this component now?  \nPlease make sure you are connected to the Internet "
                "before pressing the Yes button.");
        return false;
    }
    int16_t code = c->convert(mp3, wave);
    // A conversion stopped by the cancel is no error to show.
    if (code != 0 && g_burnCancelRequested) return false;
    if (code != 0) {
        ShowBox(ConverterMessage(code));
        return false;
    }
    if (GetFileAttributesA(wave) == INVALID_FILE_ATTRIBUTES) {
        ShowBox("Error : Unable to found prepared track file");
        return false;
    }
    return true;
}

std::string NewTempFile() {
    char folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "PNI", 0, path)) return std::string();
    return path;
}

// What the checks found: the recorder, the burn objects and the recorder's top speed.
struct Recorder {
    Ref<ICdSettings> settings;
    Ref<ICdLayout> layout;
    Ref<ICdDrive> drive;
    int32_t maxWriteSpeed = 0;
};

// An engine call's result inside the checks: a text exception is recorded with its location,
// becomes the burn's error code and is passed on as DOVRIK_ENGINE_EXCEPTION.
bool Passed(HRESULT hr, int location, int32_t& code) {
    if (!Threw(hr, location)) return false;
    g_burn.errorCode = location;
    code = DOVRIK_ENGINE_EXCEPTION;
    return true;
}

int32_t CheckRecorder(ICdEngine* engine, Recorder& r) {
    int32_t code = 0;
    HRESULT hr = engine->GetBurnObjects(r.settings.Out(), r.layout.Out());
    if (Passed(hr, AT_BURN_OBJECTS, code)) return code;
    if (FAILED(hr) || !r.settings || !r.layout) return NO_BURN_OBJECTS;
    int16_t recorders = 0;
    if (Passed(r.settings->GetRecorderCount(&recorders), AT_RECORDERS, code)) return code;
    if (recorders == 0) return NO_RECORDER;
    int32_t first = FindFirstWriterDrive(engine);
    if (first >= 0) {
        hr = engine->GetDrive(first, r.drive.Out());
        if (Passed(hr, AT_SELECT, code)) return code;
        if (SUCCEEDED(hr) && r.drive) {
            hr = engine->SelectDrive(r.drive.Get());
            if (Passed(hr, AT_SELECT, code)) return code;
            if (FAILED(hr)) r.drive.Reset();
        }
    }
    if (!r.drive) {
        hr = r.settings->GetRecorder(0, r.drive.Out());
        if (Passed(hr, AT_SELECT, code)) return code;
        if (FAILED(hr)) r.drive.Reset();
    }
    if (!r.drive) return NO_RECORDER;

    int32_t present = 0, ready = 0, status = 0;
    if (Passed(r.drive->IsMediaPresent(&present), AT_MEDIA, code)) return code;
    if (!present) return NO_DISC;
    if (Passed(r.drive->IsReady(&ready), AT_READY, code)) return code;
    if (!ready) return NOT_READY;
    bool threw = false;
    bool read = ReadCapabilities(r.drive.Get(), &r.maxWriteSpeed, nullptr, AT_CAPABILITIES, &threw);
    if (threw) {
        g_burn.errorCode = AT_CAPABILITIES;
        return DOVRIK_ENGINE_EXCEPTION;
    }
    if (!read) return NO_CAPABILITIES;
    if (r.maxWriteSpeed == 0) return CANNOT_WRITE;
    Ref<ICdDisc> disc;
    hr = r.drive->GetDisc(disc.Out(), 1, &status);
    if (Passed(hr, AT_DISC, code)) return code;
    if (FAILED(hr) || !disc || status != 0) return NO_DISC_OBJECT;
    int32_t sessions, lastTrack, firstTrack, leadOut, room = 0, kind;
    int16_t tracks;
    hr = disc->GetTableOfContents(&sessions, &lastTrack, &tracks, &firstTrack, &leadOut, &room, &kind);
    if (Passed(hr, AT_DISC_TOC, code)) return code;
    if (FAILED(hr)) return NO_TOC;
    return room ? 0 : NO_ROOM;
}

struct Job {
    ICdEngine* engine = nullptr;  // a reference of the job's own
    ICdDrive* locked = nullptr;   // the recorder whose tray the start locked
    std::vector<std::string> files;
    ~Job() {
        if (locked) locked->Release();
        if (engine) engine->Release();
    }
};

// True when the engine threw (the text is then recorded at location).
bool Unlock(ICdDrive* drive, int location) {
    int32_t status = 0;
    bool threw = Threw(drive->LockTray(0, &status), location);
    return Threw(drive->AfterUnlock(&status), location) || threw;
}

// One track: convert, pad, lay out and write. Returns false when the burn ends here (the state
// and error code to end with are then set in the out values).
bool BurnTrack(Job& job, ICdLayout* layout, Mp3Converter* converter, int32_t index, int32_t& endState,
               int32_t& endError) {
    std::vector<std::string> temps;
    auto dropTemps = [&] {
        for (const std::string& t : temps) DeleteFileA(t.c_str());
    };
    auto end = [&](int32_t state, int32_t error) {
        endState = state;
        endError = error;
        dropTemps();
        return false;
    };
    const std::string& file = job.files[size_t(index)];
    std::string path = file;
    bool ready = false;
    if (file.find(".WAV") != std::string::npos || file.find(".wav") != std::string::npos) {
        ready = true;
    } else {
        path = NewTempFile();
        if (!path.empty()) temps.push_back(path);
        if (converter && !path.empty()) {
            g_burn.conversionPercent = 0;
            g_burn.state = DOVRIK_BURN_CONVERTING;
            if (ConvertTrackToWave(converter, file.c_str(), path.c_str())) {
                g_burn.conversionPercent = 0;
                ready = true;
            }
        }
    }
    // A track that could not be made is skipped: there is nothing to pad or lay out.
    if (!ready) {
        dropTemps();
        return true;
    }
    if (g_silenceOption) {
        g_burn.state = DOVRIK_BURN_SILENCE;
        std::string source = path;
        path = NewTempFile();
        if (!path.empty()) temps.push_back(path);
        if (AddSilenceToFile(source.c_str(), path.c_str()) == SILENCE_CANCELLED) {
            StopConverter();
            return end(DOVRIK_BURN_CANCELLED, g_burn.errorCode);
        }
    }

    g_burn.state = DOVRIK_BURN_LAYOUT;
    const int16_t number = int16_t(index + 1);
    HRESULT hr = layout->DefineTrack(number, 1, 2352, 150, 0, 0, 0);
    if (Threw(hr, AT_DEFINE)) return end(DOVRIK_BURN_ENDED, AT_DEFINE);
    if (FAILED(hr)) return end(DOVRIK_BURN_ENDED, DEFINE_FAILED);
    BSTR wide = WidePath(path);
    hr = layout->SetTrackSource(number, wide, 0, -1, -1, 64, 2352, 8, 0, 0, 0, 0);
    SysFreeString(wide);
    if (Threw(hr, AT_SOURCE)) return end(DOVRIK_BURN_ENDED, AT_SOURCE);
    if (FAILED(hr)) return end(DOVRIK_BURN_ENDED, SOURCE_FAILED);
    hr = layout->CloseTrack(number, 0);
    if (Threw(hr, AT_CLOSE)) return end(DOVRIK_BURN_ENDED, AT_CLOSE);
    if (FAILED(hr)) return end(DOVRIK_BURN_ENDED, CLOSE_FAILED);
    int16_t blockSize = 0;
    int32_t size = 0;
    hr = layout->GetTrackSize(number, &blockSize, &size);
    if (Threw(hr, AT_SIZE)) return end(DOVRIK_BURN_ENDED, AT_SIZE);
    if (SUCCEEDED(hr) && blockSize != 0) g_burn.trackBlocks = size / blockSize;

    g_burn.blocksWritten = 0;
    g_burn.state = DOVRIK_BURN_WRITING;
    int32_t status = 0;
    hr = job.engine->WriteTrack(number, 1, &status);
    if (Threw(hr, AT_WRITE)) return end(DOVRIK_BURN_ENDED, AT_WRITE);
    if (g_burnCancelRequested) {
        StopConverter();
        return end(DOVRIK_BURN_CANCELLED, g_burn.errorCode);
    }
    if (FAILED(hr) || status != 0) {
        StopConverter();
        return end(DOVRIK_BURN_ENDED, WRITE_FAILED);
    }
    dropTemps();
    return true;
}

DWORD WINAPI BurnWorker(void* param) {
    std::unique_ptr<Job> job(static_cast<Job*>(param));
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int32_t endState = DOVRIK_BURN_ENDED, endError = g_burn.errorCode;

    Ref<ICdSettings> settings;
    Ref<ICdLayout> layout;
    HRESULT hr = job->engine->GetBurnObjects(settings.Out(), layout.Out());
    if (Threw(hr, AT_WORKER_OBJECTS)) {
        endError = AT_WORKER_OBJECTS;
    } else if (FAILED(hr) || !layout) {
        endError = DEFINE_FAILED;  // nothing to lay the tracks out with
    } else {
        bool mp3 = std::any_of(job->files.begin(), job->files.end(),
                               [](const std::string& f) { return f.find(".mp3") != std::string::npos; });
        Mp3Converter* converter = mp3 ? LoadMp3Converter() : nullptr;
        PublishConverter(converter);
        bool going = true;
        for (int32_t i = 0; going && i < int32_t(job->files.size()); ++i) {
            g_burn.currentTrack = i;
            if (g_burnCancelRequested) {
                StopConverter();
                endState = DOVRIK_BURN_CANCELLED;
                going = false;
                break;
            }
            going = BurnTrack(*job, layout.Get(), converter, i, endState, endError);
        }
        // A cancel during the last track's conversion or padding ends the burn here too.
        if (going && g_burnCancelRequested) {
            endState = DOVRIK_BURN_CANCELLED;
            going = false;
        }
        if (going) {
            g_burn.state = DOVRIK_BURN_TABLE_OF_CONTENTS;
            int32_t status = 0;
            hr = job->engine->WriteTableOfContents(1, &status);
            if (Threw(hr, AT_TOC))
                endError = AT_TOC;
            else
                endError = SUCCEEDED(hr) && status == 0 ? 0 : TOC_FAILED;
            endState = DOVRIK_BURN_ENDED;
        }
        // Waits for a status or stop call inside the decoder to return.
        PublishConverter(nullptr);
        if (converter) {
            FreeLibrary(converter->module);
            delete converter;
        }
    }
    // The tray is freed before the end is published, so a caller that sees the end finds it unlocked.
    if (job->locked && Unlock(job->locked, AT_UNLOCK)) {
        endError = AT_UNLOCK;
        endState = DOVRIK_BURN_ENDED;
    }
    settings.Reset();
    layout.Reset();
    job.reset();
    if (SUCCEEDED(init)) CoUninitialize();
    g_burn.errorCode = endError;
    g_burn.state = endState;
    return 0;
}

}  // namespace

void ShutdownBurn() {
    // Leaves a running worker alone; it holds its own references.
    g_burnCancelRequested = true;
}

}  // namespace dovrik

using namespace dovrik;

extern "C" {

int32_t WINAPI ISCDBurningPossible(int32_t, char**, int32_t, int32_t flags) {
    g_silenceOption = uint8_t(flags & 255);
    Ref<ICdEngine> engine(TakeEngine());
    if (!engine) return NO_ENGINE;
    Recorder r;
    return CheckRecorder(engine.Get(), r);
}

int32_t WINAPI StartCDBurning(int32_t count, char** files, uint32_t speed, uint32_t flags) {
    g_silenceOption = uint8_t(flags & 255);
    std::unique_ptr<Job> job(new (std::nothrow) Job());
    if (!job) return NO_MEMORY;
    // One burn at a time: a second worker would share the status record and the recorder.
    if (WorkerBusy()) return NO_WORKER;
    g_burnCancelRequested = false;
    job->engine = TakeEngine();
    if (!job->engine) return NO_ENGINE;
    try {
        for (int32_t i = 0; i < count; ++i) job->files.emplace_back(files && files[i] ? files[i] : "");
    } catch (const std::bad_alloc&) {
        return NO_MEMORY;
    }

    Recorder r;
    if (int32_t code = CheckRecorder(job->engine, r)) return code;
    int32_t code = 0;
    if (speed == 0 || speed > 2) speed = uint32_t(r.maxWriteSpeed);
    HRESULT hr = r.settings->SetWriteParameters(int32_t(speed), 2, 2, 0, 1, 0);
    if (Passed(hr, AT_SPEED, code)) return code;
    if (FAILED(hr)) return SPEED_REFUSED;
    if (Passed(r.settings->SetVerify(0), AT_SPEED, code)) return code;
    hr = r.layout->SetTrackCount(count);
    if (Passed(hr, AT_COUNT, code)) return code;
    if (FAILED(hr)) return COUNT_REFUSED;
    int32_t status = 0;
    hr = r.drive->LockTray(1, &status);
    if (Passed(hr, AT_TRAY, code)) return code;
    if (FAILED(hr) || status != 0) return TRAY_REFUSED;

    // From here on the tray is locked: every way out unlocks it.
    status = 0;
    hr = job->engine->PrepareDisc(&status);
    if (Passed(hr, AT_PREPARE, code) || FAILED(hr) || status != 0) {
        Unlock(r.drive.Get(), AT_PREPARE);
        return code ? code : PREPARE_REFUSED;
    }
    job->locked = r.drive.Detach();
    HANDLE thread = CreateThread(nullptr, 0, BurnWorker, job.get(), CREATE_SUSPENDED, nullptr);
    if (!thread) {
        Unlock(job->locked, AT_PREPARE);
        return NO_WORKER;
    }
    // The record shows the start only once there is a worker to end it.
    job.release();
    g_burn.state = DOVRIK_BURN_STARTED;
    g_burn.errorCode = 0;
    g_burn.currentTrack = 0;
    g_burn.trackCount = count;
    g_worker = thread;
    ResumeThread(thread);
    return 0;
}

void WINAPI StopCDBurning() {
    g_burnCancelRequested = true;
    StopConverter();
    Ref<ICdEngine> engine(TakeEngine());
    if (engine) engine->Abort();
}

void WINAPI GetCDBurningStatus(void* record) {
    if (g_burn.state == DOVRIK_BURN_WRITING) {
        Ref<ICdEngine> engine(TakeEngine());
        int32_t blocks = 0;
        if (engine && SUCCEEDED(engine->GetBlocksWritten(&blocks))) g_burn.blocksWritten = blocks;
    }
    if (g_burn.state == DOVRIK_BURN_CONVERTING)
        WithConverter([](Mp3Converter& c) { g_burn.conversionPercent = c.status() & 65535; });
    if (!record) return;
    TBurnStatus s;
    s.state = g_burn.state;
    s.currentTrack = g_burn.currentTrack;
    s.trackCount = g_burn.trackCount;
    s.blocksWritten = g_burn.blocksWritten;
    s.trackBlocks = g_burn.trackBlocks;
    s.errorCode = g_burn.errorCode;
    s.conversionPercent = g_burn.conversionPercent;
    s.silencePercent = g_burn.silencePercent;
    memcpy(record, &s, sizeof s);
}

}  // extern "C"
