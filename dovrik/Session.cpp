// The engine session, drives, tracks, playback, tray and extraction.
#include "Internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dovrik {
namespace {

HMODULE g_module = nullptr;
// The session's engine. Set and cleared on the window thread; the burn worker takes its own
// reference when it starts.
std::atomic<ICdEngine*> g_engine{nullptr};
// True only while a successful CoInitializeEx is still waiting for its CoUninitialize. S_FALSE,
// which COM returns when the thread had already joined, counts as success and needs the balancing
// call too.
bool g_comInitialised = false;

// Guards g_exceptionText. Writers take it exclusively and GetExceptionString takes it shared, so a
// reader never copies a half-written text.
SRWLOCK g_exceptionLock = SRWLOCK_INIT;
char g_exceptionText[DOVRIK_EXCEPTION_TEXT_SIZE] = {};

// These values leave the library as export results, so renumbering one changes what callers see.
// The meaning depends on the function: -5 is a missing disc here, but FindFirstWriterDrive returns
// -5 when no drive can record.
enum : int32_t {
    NO_ENGINE = -1,
    BAD_DRIVE = -2,
    NO_DRIVE_OBJECT = -3,
    DRIVE_CALL_FAILED = -4,
    NO_DISC = -5,
    NOT_READY = -6,
    NO_DISC_OBJECT = -7,
    NO_TOC = -8,
    BAD_TRACK = -9,
    NO_TRACK_INFO = -10,
    NOT_AUDIO = -11,
    EXTRACT_FAILED = -12,
    EXTRACT_STATUS = -13,
    PLAY_FAILED = -14,
    PLAYBACK_CALL_FAILED = -15,
};

constexpr int TRAY_LOCATION = 62;

// The steps every drive export starts with.
int32_t OpenDrive(uint32_t index, Ref<ICdDrive>& drive, Ref<ICdEngine>& engine) {
    engine.Reset(TakeEngine());
    if (!engine) return NO_ENGINE;
    int16_t count = 0;
    // A negative count is clamped to 0 before the unsigned comparison, otherwise it would turn
    // into a huge limit. With two drives, index 2 and index 0xFFFFFFFF are both refused, so the
    // later cast to int32_t cannot go negative.
    if (FAILED(engine->GetDriveCount(&count)) || index >= uint32_t(std::max<int16_t>(count, 0))) return BAD_DRIVE;
    if (FAILED(engine->GetDrive(int32_t(index), drive.Out())) || !drive) return NO_DRIVE_OBJECT;
    return 0;
}

// What ReadDisc learned. flags, start and length stay 0 unless a track was asked for; firstTrack
// is the disc's own number for the track that callers call 0.
struct TrackFacts {
    int16_t count = 0;
    int32_t firstTrack = 1;
    int32_t flags = 0, start = 0, length = 0;
};

// The disc-reading steps after the drive object; track < 0 stops after the table of contents.
int32_t ReadDisc(ICdDrive* drive, int64_t track, TrackFacts& facts) {
    // The results of the two queries below are not checked. The zeros matter instead: a call that
    // fails without writing its answer counts as no disc or not ready.
    int32_t present = 0, ready = 0, status = 0;
    drive->IsMediaPresent(&present);
    if (!present) return NO_DISC;
    drive->IsReady(&ready);
    if (!ready) return NOT_READY;
    Ref<ICdDisc> disc;
    if (FAILED(drive->GetDisc(disc.Out(), 1, &status)) || !disc) return NO_DISC_OBJECT;
    int32_t sessions, lastTrack, leadOut, room, kind;
    if (FAILED(disc->GetTableOfContents(&sessions, &lastTrack, &facts.count, &facts.firstTrack, &leadOut, &room, &kind)))
        return NO_TOC;
    // track is 64 bits wide so that any uint32_t from a caller stays positive. In 32 bits,
    // 0xFFFFFFFF would become -1 and be taken for the request to stop here.
    if (track < 0) return 0;
    if (track >= std::max<int16_t>(facts.count, 0)) return BAD_TRACK;
    int32_t session, mode, emphasis, copy;
    // Callers count tracks from 0 and the engine from the disc's first number: on a disc starting
    // at track 1, index 0 asks for 1 and index 4 for 5.
    if (FAILED(disc->GetTrackInfo(int16_t(track + facts.firstTrack), &session, &facts.flags, &facts.start,
                                  &facts.length, &mode, &emphasis, &copy)))
        return NO_TRACK_INFO;
    return 0;
}

// The references belong to the caller, so the drive and engine stay usable after this returns 0.
int32_t OpenTrack(uint32_t driveIndex, uint32_t track, Ref<ICdDrive>& drive, Ref<ICdEngine>& engine, TrackFacts& facts) {
    if (int32_t r = OpenDrive(driveIndex, drive, engine)) return r;
    return ReadDisc(drive.Get(), track, facts);
}

// Shared body of stop, pause and resume. The engine can refuse through the HRESULT or through a
// nonzero status, and both become the same code.
template <class F>
int32_t PlaybackCall(uint32_t index, F call) {
    // Declared before the drive, so it is destroyed after it: the drive object is released while
    // the engine is still held.
    Ref<ICdEngine> engine;
    Ref<ICdDrive> drive;
    if (int32_t r = OpenDrive(index, drive, engine)) return r;
    int32_t status = 0;
    return FAILED(call(drive.Get(), &status)) || status != 0 ? PLAYBACK_CALL_FAILED : 0;
}

// A text exception gives DOVRIK_ENGINE_EXCEPTION and also puts the location into the burn record's
// errorCode, where a polling caller sees it. Other failures only give DRIVE_CALL_FAILED.
int32_t Tray(uint32_t index, int32_t lock) {
    Ref<ICdEngine> engine;
    Ref<ICdDrive> drive;
    if (int32_t r = OpenDrive(index, drive, engine)) return r;
    int32_t status = 0;
    HRESULT hr = drive->LockTray(lock, &status);
    if (Threw(hr, TRAY_LOCATION)) {
        g_burn.errorCode = TRAY_LOCATION;
        return DOVRIK_ENGINE_EXCEPTION;
    }
    return FAILED(hr) || status != 0 ? DRIVE_CALL_FAILED : 0;
}

std::string ToAnsi(const wchar_t* text) {
    if (!text || !*text) return std::string();
    // The length -1 makes the measured size include the NUL: "ab" gives 3. The resize at the end
    // cuts the string back to 2.
    int n = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(strlen(out.c_str()));
    return out;
}

}  // namespace

BSTR WidePath(const std::string& path) {
    int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    // n counts the NUL, while SysAllocStringLen adds its own: "a.wav" gives n = 6 and a BSTR of 5
    // characters with room for all 6. An empty or unconvertible path yields an empty BSTR. The
    // caller frees the result.
    BSTR out = SysAllocStringLen(nullptr, UINT(n > 0 ? n - 1 : 0));
    if (out && n > 1) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, out, n);
    return out;
}

ICdEngine* TakeEngine() {
    ICdEngine* engine = g_engine.load();
    // This reference is the caller's to release. Ref adopts it without adding another.
    if (engine) engine->AddRef();
    return engine;
}

// Only the latest exception is kept; each call overwrites the one before.
void RecordException(const std::string& text, int location) {
    AcquireSRWLockExclusive(&g_exceptionLock);
    // Cut to the buffer: the caller's holds DOVRIK_EXCEPTION_TEXT_SIZE bytes.
    snprintf(g_exceptionText, sizeof g_exceptionText, "Exception %s At location %d", text.c_str(), location);
    ReleaseSRWLockExclusive(&g_exceptionLock);
}

// Must run on the thread of the failed call and before further COM calls, because GetErrorInfo
// takes that thread's current error object and clears it. Other failure codes return false and
// leave the recorded text as it was. Without an error object the text is empty, but the location
// is still recorded.
bool Threw(HRESULT hr, int location) {
    if (hr != DISP_E_EXCEPTION) return false;
    std::string text;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description))) text = ToAnsi(description);
        SysFreeString(description);
        info->Release();
    }
    RecordException(text, location);
    return true;
}

bool ReadCapabilities(ICdDrive* drive, int32_t* maxWriteSpeed, std::string* description, int location, bool* threw) {
    // Starts as null pointers so that the loop below can free all four even when the call failed;
    // SysFreeString ignores null.
    BSTR texts[4] = {};
    int32_t n[CD_CAP_COUNT] = {};
    HRESULT hr = drive->GetCapabilities(&texts[0], &texts[1], &texts[2], &texts[3], &n[0], &n[1], &n[2], &n[3], &n[4],
                                        &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11]);
    if (SUCCEEDED(hr)) {
        if (maxWriteSpeed) *maxWriteSpeed = n[CD_CAP_MAX_WRITE_SPEED];
        if (description) *description = ToAnsi(texts[3]);
    }
    for (BSTR t : texts) SysFreeString(t);
    // Location 0: the caller only needs to know that the call failed.
    if (location != 0 && Threw(hr, location) && threw) *threw = true;
    return SUCCEEDED(hr);
}

// A drive that cannot be opened or queried ends the search: if drive 0 fails, drive 1 is not
// tried. A nonzero maximum write speed is what marks a recorder. A failed drive count is treated
// as no drives and ends in -5.
int32_t FindFirstWriterDrive(ICdEngine* engine) {
    if (!engine) return NO_ENGINE;
    int16_t count = 0;
    if (FAILED(engine->GetDriveCount(&count))) count = 0;
    for (int32_t i = 0; i < count; ++i) {
        Ref<ICdDrive> drive;
        if (FAILED(engine->GetDrive(i, drive.Out())) || !drive) return NO_DRIVE_OBJECT;
        int32_t speed = 0;
        if (!ReadCapabilities(drive.Get(), &speed, nullptr, 0)) return DRIVE_CALL_FAILED;
        if (speed != 0) return i;
    }
    return -5;  // no drive can record
}

}  // namespace dovrik

using namespace dovrik;

extern "C" {

// At process exit reserved is non-null and nothing is released, since other modules may already be
// gone. COM is not left here either; that is CleanupECDEngine's part.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded while the process goes on: the engine module is still there to release into.
        ShutdownBurn();
        if (ICdEngine* engine = g_engine.exchange(nullptr)) engine->Release();
    }
    return TRUE;
}

HRESULT WINAPI InitializeECDEngine(HWND owner) {
    // COM is joined here, on the caller's thread, not in DllMain under the loader lock.
    if (!g_comInitialised) {
        HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Failure is not fatal: a thread already in a multithreaded apartment gets
        // RPC_E_CHANGED_MODE, yet COM works there. The flag then stays false, so cleanup does not
        // undo someone else's initialisation.
        g_comInitialised = SUCCEEDED(init);
    }
    // A repeated call drops the previous session first. If creating the new engine fails, none is
    // left and the drive exports return NO_ENGINE.
    if (ICdEngine* old = g_engine.exchange(nullptr)) old->Release();
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CdEngine, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                  IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    ICdEngine* engine = nullptr;
    hr = unknown->QueryInterface(IID_ICdEngine, reinterpret_cast<void**>(&engine));
    unknown->Release();
    if (FAILED(hr)) return hr;
    // The reference from QueryInterface passes to g_engine, so no AddRef is needed.
    g_engine = engine;
    BSTR client = SysAllocString(L"Arvane Audio");
    int32_t session = 0;
    hr = engine->OpenSession(client, owner, 0, &session);
    SysFreeString(client);
    return hr;
}

// The engine goes before CoUninitialize, which may unload the server its code lives in. Call it on
// the thread that initialised, because COM counts initialisation per thread. A second call finds
// both cleared and does nothing.
int32_t WINAPI CleanupECDEngine() {
    if (ICdEngine* engine = g_engine.exchange(nullptr)) engine->Release();
    if (g_comInitialised) {
        g_comInitialised = false;
        CoUninitialize();
    }
    return 0;
}

// Returns 0 without an engine or on a failed query too, so 0 does not prove that the machine has
// no drive.
int32_t WINAPI GetNumCDDrives() {
    Ref<ICdEngine> engine(TakeEngine());
    int16_t count = 0;
    if (!engine || FAILED(engine->GetDriveCount(&count))) return 0;
    return count;
}

int32_t WINAPI GetDriveDetails(uint32_t index, char* letter, char* name) {
    Ref<ICdEngine> engine;
    Ref<ICdDrive> drive;
    if (int32_t r = OpenDrive(index, drive, engine)) return r;
    // Gives the engine somewhere to write when the caller passes no letter buffer. The letter is
    // fetched before the capabilities, so it may be filled even when DRIVE_CALL_FAILED comes back.
    char own = 0;
    drive->GetLetter(letter ? letter : &own);
    std::string description;
    if (!ReadCapabilities(drive.Get(), nullptr, &description, 0)) return DRIVE_CALL_FAILED;
    // No NUL is written: the caller zeroes its buffer, and one byte of it is left for the end.
    if (name) memcpy(name, description.data(), std::min<size_t>(description.size(), DOVRIK_DESCRIPTION_SIZE - 1));
    return 0;
}

int32_t WINAPI GetNumTracks(uint32_t index) {
    Ref<ICdEngine> engine;
    Ref<ICdDrive> drive;
    TrackFacts facts;
    if (int32_t r = OpenDrive(index, drive, engine)) return r;
    // The -1 stops ReadDisc after the table of contents, where count is already known.
    if (int32_t r = ReadDisc(drive.Get(), -1, facts)) return r;
    return facts.count;
}

int32_t WINAPI GetTrackDetails(uint32_t index, uint32_t track, uint8_t* isAudio, int32_t* length) {
    Ref<ICdEngine> engine;
    Ref<ICdDrive> drive;
    TrackFacts facts;
    if (int32_t r = OpenTrack(index, track, drive, engine, facts)) return r;
    // Only bit 0 marks audio; other bits may be set as well, so flags 5 still gives 1. On an error
    // return neither output is written.
    if (isAudio) *isAudio = (facts.flags & 1) ? 1 : 0;
    if (length) *length = facts.length;
    return 0;
}

int32_t WINAPI PlayAudioTrack(uint32_t index, uint32_t track) {
    Ref<ICdEngine> engine;
    Ref<ICdDrive> drive;
    TrackFacts facts;
    if (int32_t r = OpenTrack(index, track, drive, engine, facts)) return r;
    if (!(facts.flags & 1)) return NOT_AUDIO;
    int32_t status = 0;
    // The engine takes a start and an end, not a length: start 1000 and length 500 play up to
    // 1500.
    if (FAILED(drive->PlayRange(facts.start, facts.start + facts.length, &status)) || status != 0) return PLAY_FAILED;
    return 0;
}

int32_t WINAPI StopAudioPlayback(uint32_t index) {
    return PlaybackCall(index, [](ICdDrive* d, int32_t* s) { return d->Stop(s); });
}
int32_t WINAPI PauseAudioPlayback(uint32_t index) {
    return PlaybackCall(index, [](ICdDrive* d, int32_t* s) { return d->Pause(s); });
}
int32_t WINAPI ResumeAudioPlayback(uint32_t index) {
    return PlaybackCall(index, [](ICdDrive* d, int32_t* s) { return d->Resume(s); });
}

int32_t WINAPI LockTheTray(uint32_t index) { return Tray(index, 1); }
int32_t WINAPI UnLockTheTray(uint32_t index) { return Tray(index, 0); }

int32_t WINAPI SaveTrackToFile(uint32_t index, uint32_t track, const char* path) {
    Ref<ICdEngine> engine;
    Ref<ICdDrive> drive;
    TrackFacts facts;
    if (int32_t r = OpenDrive(index, drive, engine)) return r;
    char letter = 0;
    // ExtractTracks picks the drive by letter, not by drive object, so the letter is read while
    // the drive is open.
    drive->GetLetter(&letter);
    if (int32_t r = ReadDisc(drive.Get(), track, facts)) return r;
    if (!(facts.flags & 1)) return NOT_AUDIO;

    // One element with lower bound 0: the engine expects a list of track numbers, and this list
    // holds a single one.
    SAFEARRAYBOUND bound = {1, 0};
    VARIANT tracks;
    VariantInit(&tracks);
    tracks.vt = VT_ARRAY | VT_I2;
    tracks.parray = SafeArrayCreate(VT_I2, 1, &bound);
    if (!tracks.parray) return EXTRACT_FAILED;
    LONG at = 0;
    int16_t number = int16_t(track + facts.firstTrack);
    SafeArrayPutElement(tracks.parray, &at, &number);
    BSTR widePath = WidePath(path ? path : "");
    int32_t status = 0;
    HRESULT hr = engine->ExtractTracks(letter, 1, &tracks, widePath, 0, 1, &status);
    // Both are freed before hr is examined, so each return below leaves nothing behind.
    // VariantClear also destroys the array.
    SysFreeString(widePath);
    VariantClear(&tracks);
    if (FAILED(hr)) return EXTRACT_FAILED;
    return status != 0 ? EXTRACT_STATUS : 0;
}

// Returns the size including the NUL, so 1 means that nothing has been recorded. A null text only
// asks for the size. Reading does not clear the text, and the buffer must hold
// DOVRIK_EXCEPTION_TEXT_SIZE bytes.
int32_t __cdecl GetExceptionString(char* text) {
    AcquireSRWLockShared(&g_exceptionLock);
    size_t length = strlen(g_exceptionText);
    if (text) memcpy(text, g_exceptionText, length + 1);
    ReleaseSRWLockShared(&g_exceptionLock);
    return int32_t(length + 1);
}

}  // extern "C"
