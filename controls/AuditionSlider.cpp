// The audition slider: plays a media file through the player of its extension and follows it with
// the thumb; dragging or clicking the thumb seeks.
#include "controls/AuditionSlider.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "services/PlayerEngine.h"
#include "services/Util.h"

// One state for the whole process, not one per slider. Play takes it from stopped to playing and
// from paused to resumed, Pause takes either running state to paused, and Stop ends any of them.
// Playing and resumed are treated alike wherever the state is tested.
uint8_t AuditionPlayState = kAuditionStopped;

namespace {

// The players, bound once by name from the program's folder; a missing entry stays null.
struct Players {
    // Corvash.dll
    uint16_t(WINAPI* AudioPlayWave)(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;
    uint16_t(WINAPI* AudioPlayMP3FilesSet)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                           uint32_t) = nullptr;
    uint16_t(WINAPI* AudioGetPlaybackSetInfo)(uint8_t*, uint32_t) = nullptr;
    uint16_t(WINAPI* AudioMoveIntoPlaybackSet)(uint32_t, uint32_t) = nullptr;
    uint16_t(WINAPI* AudioStop)() = nullptr;
    uint32_t(WINAPI* AudioGetPosition)(uint32_t) = nullptr;
    uint16_t(WINAPI* AudioPause)() = nullptr;
    uint16_t(WINAPI* AudioResume)() = nullptr;
    uint16_t(WINAPI* AudioGetFileInfo)(TCorvashFileInfo*, const char*, uint32_t, uint32_t) = nullptr;
    uint16_t(WINAPI* AudioMoveTo)(uint32_t, uint32_t) = nullptr;
    uint16_t(WINAPI* SetCallbackWindow)(HWND) = nullptr;
    uint16_t(WINAPI* GetPreferredOutputDeviceIndex)(int32_t*) = nullptr;
    // Nestovar.dll
    int32_t(WINAPI* GetLengthOfMp3File)(const char*) = nullptr;
    // Quendry.dll (the length entry uses the C convention)
    int32_t(WINAPI* PlayVorbisFile)(const char*, uint32_t) = nullptr;
    void(WINAPI* StopPlay)() = nullptr;
    void(WINAPI* PausePlay)() = nullptr;
    void(WINAPI* TimeSeek)(double) = nullptr;
    void(WINAPI* GetCurrentPosition)(double*) = nullptr;
    int32_t (*GetLengthOfVorbisFile)(const char*, double*) = nullptr;
    // Gorrimel.dll
    int32_t(WINAPI* GetFileInfo)(uint8_t*) = nullptr;
    int32_t(WINAPI* StartPlayBack)(uint32_t*, uint32_t, const char*, uint64_t, uint64_t) = nullptr;
    int32_t(WINAPI* GetPlayBackPosition)(uint32_t, uint32_t*, uint32_t*) = nullptr;
    int32_t(WINAPI* StopPlayBack)(uint32_t) = nullptr;
    int32_t(WINAPI* PausePlayBack)(uint32_t) = nullptr;
};

// A module that did not load gives a null entry, just as a missing name does, so callers need to
// test only the entry and not the library.
template <class T>
void Bind(HMODULE module, const char* name, T& entry) {
    entry = module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The full path together with the altered search path makes Windows look for the library's own
// dependencies in the library's folder first.
HMODULE Load(const char* name) {
    return LoadLibraryExA((ProgramFolder() + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The static is filled on the first call, so no player library is loaded before a slider needs
// one. Later calls return the same table.
Players& P() {
    static Players p = [] {
        Players b;
        HMODULE quendry = Load("Quendry.dll");
        Bind(quendry, "PlayVorbisFile", b.PlayVorbisFile);
        Bind(quendry, "StopPlay", b.StopPlay);
        Bind(quendry, "PausePlay", b.PausePlay);
        Bind(quendry, "TimeSeek", b.TimeSeek);
        Bind(quendry, "GetLengthOfVorbisFile", b.GetLengthOfVorbisFile);
        Bind(quendry, "GetCurrentPosition", b.GetCurrentPosition);
        HMODULE nestovar = Load("Nestovar.dll");
        Bind(nestovar, "GetLengthOfMp3File", b.GetLengthOfMp3File);
        // Keeps Windows from showing its error box if this library or one it depends on is
        // missing. The old mode is put back straight after, since it holds for the whole process.
        const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
        HMODULE gorrimel = Load("Gorrimel.dll");
        SetErrorMode(mode);
        Bind(gorrimel, "GetFileInfo", b.GetFileInfo);
        Bind(gorrimel, "StartPlayBack", b.StartPlayBack);
        Bind(gorrimel, "GetPlayBackPosition", b.GetPlayBackPosition);
        Bind(gorrimel, "StopPlayBack", b.StopPlayBack);
        Bind(gorrimel, "PausePlayBack", b.PausePlayBack);
        HMODULE corvash = Load("Corvash.dll");
        Bind(corvash, "AudioPlayWave", b.AudioPlayWave);
        Bind(corvash, "AudioPlayMP3FilesSet", b.AudioPlayMP3FilesSet);
        Bind(corvash, "AudioGetPlaybackSetInfo", b.AudioGetPlaybackSetInfo);
        Bind(corvash, "AudioMoveIntoPlaybackSet", b.AudioMoveIntoPlaybackSet);
        Bind(corvash, "AudioStop", b.AudioStop);
        Bind(corvash, "AudioGetPosition", b.AudioGetPosition);
        Bind(corvash, "AudioPause", b.AudioPause);
        Bind(corvash, "AudioResume", b.AudioResume);
        Bind(corvash, "AudioGetFileInfo", b.AudioGetFileInfo);
        Bind(corvash, "AudioMoveTo", b.AudioMoveTo);
        Bind(corvash, "SetCallbackWindow", b.SetCallbackWindow);
        Bind(corvash, "GetPreferredOutputDeviceIndex", b.GetPreferredOutputDeviceIndex);
        // The libraries stay loaded until the process ends.
        return b;
    }();
    return p;
}

// Written by StartPlayBack and passed to each later position, pause and stop call. A new start
// overwrites it, so a playback still open has to be stopped first.
uint32_t g_wmaHandle = 0;
// The block that names the MP3 being played. It is kept from a successful start until Stop, or
// until the next MP3 start replaces it.
HGLOBAL g_mp3Set = nullptr;
// Set around a TimeSeek call so that a second seek is not begun from inside the first.
bool g_seeking = false;

constexpr size_t kWmaInfoSize = 2328;
// The path field of the info block: 1040 + 260 = 1300, well inside the 2328 bytes.
constexpr size_t kWmaPathAt = 1040;
constexpr size_t kPathField = 260;

// Clears the pointer too, so a second call does nothing and AuditionMp3SetHeld turns false.
void FreeMp3Set() {
    if (g_mp3Set) GlobalFree(g_mp3Set);
    g_mp3Set = nullptr;
}

// Rounds up for a non-negative a: 10 over 3 gives 12 / 3 = 4. A divisor of zero or less gives 0,
// which covers a control that has no length yet.
int CeilDiv(int64_t a, int64_t b) { return b <= 0 ? 0 : int((a + b - 1) / b); }

}  // namespace

bool AuditionMp3SetHeld() { return g_mp3Set != nullptr; }

// Maps a click to a value in proportion to the width, rounding up: in a range of 0 to 1000 and a
// width of 300, x = 100 gives 100299 / 300 = 334. The arithmetic is 64-bit because span times x
// can exceed an int. An x outside the control, even a negative one, ends at the nearer limit.
int AuditionClickPosition(int minimum, int maximum, int x, int width) {
    if (width <= 0) return minimum;
    const int64_t span = int64_t(maximum) - minimum;
    const int64_t offset = (span * x + width - 1) / width;
    return int(std::max<int64_t>(minimum, std::min<int64_t>(int64_t(minimum) + offset, maximum)));
}

// The time the thumb needs to move one pixel, as the range is in milliseconds: 180000 over 300
// pixels gives a tick every 600 ms. It is at least 1, so a short file or a length of zero still
// gives a usable interval.
unsigned AuditionTimerInterval(int minimum, int maximum, int length) {
    return unsigned(std::max(CeilDiv(int64_t(maximum) - minimum, length), 1));
}

// The slider starts disabled and without a running timer; SetFileName enables it once a file is
// accepted, and Play starts the timer.
TAuditionSlider::TAuditionSlider(vcl::TComponent* owner) : vcl::TTrackBar(owner) {
    SetTickStyle(vcl::tsNone);
    SetThumbLength(12);
    timer_ = new vcl::TTimer(this);
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](vcl::TObject*) { TimerTick(); };
    SetEnabled(false);
}

TAuditionSlider::~TAuditionSlider() = default;

// Drops the style for a selection range, which the slider does not use.
void TAuditionSlider::CreateParams(vcl::TCreateParams& params) {
    vcl::TTrackBar::CreateParams(params);
    params.Style &= ~DWORD(TBS_ENABLESELRANGE);
}

// Range and position may have been set before the window existed, so the new window gets the
// stored values here. The range goes first because a track bar cuts a position to its current
// range: 5000 sent to a fresh bar of 0 to 100 would become 100. Only the last message asks for a
// redraw.
void TAuditionSlider::HandleCreated() {
    vcl::TTrackBar::HandleCreated();
    SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min_);
    SendMessageA(Handle(), TBM_SETRANGEMAX, FALSE, max_);
    SendMessageA(Handle(), TBM_SETPOS, TRUE, position_);
    startPosition_ = 0;
    // The engine reports to a window handle, so it is told again whenever the handle is created
    // anew.
    if (P().SetCallbackWindow) P().SetCallbackWindow(Handle());
}

// Judged by the extension alone, in any case, so "Song.MP3" is an MP3. The contents are not looked
// at. A dot in a folder name with none in the file name yields a text that matches nothing, and so
// None.
TAuditionSlider::Kind TAuditionSlider::FileKind() const {
    const size_t dot = fileName_.find_last_of('.');
    if (dot == std::string::npos) return Kind::None;
    std::string ext = fileName_.substr(dot);
    // The unsigned char matters: tolower is undefined for the negative values that a plain char
    // can have beyond ASCII.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".wav") return Kind::Wav;
    if (ext == ".mp3") return Kind::Mp3;
    if (ext == ".wma") return Kind::Wma;
    if (ext == ".ogg") return Kind::Ogg;
    return Kind::None;
}

// The common path of the four setters. The position is pulled into the new range: with position 10
// and maximum 100, a minimum of 50 moves it to 50. Messages go out for changed values only, and
// just the stored values change while there is no window.
void TAuditionSlider::Apply(int position, int minimum, int maximum, int maxPlayTime) {
    if (maximum < minimum) throw EInvalidOperation("TAuditionSlider property out of range");
    position = std::max(minimum, std::min(position, maximum));
    maxPlayTime_ = maxPlayTime;
    const bool window = HandleAllocated();
    if (minimum != min_) {
        min_ = minimum;
        if (window) SendMessageA(Handle(), TBM_SETRANGEMIN, TRUE, min_);
    }
    if (maximum != max_) {
        max_ = maximum;
        if (window) SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max_);
    }
    if (position != position_) {
        position_ = position;
        if (window) SendMessageA(Handle(), TBM_SETPOS, TRUE, position_);
        // Fired last and for a changed position only, so a handler finds the range and play time
        // already updated.
        if (OnChange) OnChange(this);
    }
}

// A value that is negative or above the maximum is ignored without an error.
void TAuditionSlider::SetMin(int v) {
    if (v >= 0 && v <= max_) Apply(position_, v, max_, maxPlayTime_);
}

// A maximum must lie above the minimum; one equal to it or below is ignored.
void TAuditionSlider::SetMax(int v) {
    if (v > min_) Apply(position_, min_, v, maxPlayTime_);
}

// A negative value is ignored, while one beyond the range is cut to the nearer limit by Apply.
void TAuditionSlider::SetPosition(int v) {
    if (v >= 0) Apply(v, min_, max_, maxPlayTime_);
}

// Changes the stored play time only; the range of the slider stays as it is.
void TAuditionSlider::SetMaxPlayTime(int v) {
    if (v >= 0) Apply(position_, min_, max_, v);
}

// Finds the play time with the library that belongs to the extension and makes it the range, so
// positions are milliseconds into the file. A missing file or an unknown extension clears the name
// and throws.
void TAuditionSlider::SetFileName(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fileName_.clear();
        throw EInvalidOperation(path + " File Not Exists");
    }
    fileName_ = path;
    Players& p = P();
    switch (FileKind()) {
        case Kind::Wav:
            if (p.AudioGetFileInfo) {
                TCorvashFileInfo info{};
                if (p.AudioGetFileInfo(&info, path.c_str(), 0, 1) != 0) throw EInvalidOperation("Invalid Media File " + path);
                maxPlayTime_ = int(std::min<uint32_t>(info.milliseconds, 0x7FFFFFFF));
            }
            break;
        case Kind::Mp3:
            if (p.GetLengthOfMp3File) maxPlayTime_ = p.GetLengthOfMp3File(path.c_str());
            break;
        case Kind::Wma:
            if (p.GetFileInfo) {
                std::vector<uint8_t> info(kWmaInfoSize, 0);
                // At most 259 characters are copied into the zeroed block, so the path always ends
                // in a zero.
                std::memcpy(info.data() + kWmaPathAt, path.c_str(), std::min(path.size(), kPathField - 1));
                p.GetFileInfo(info.data());
                int32_t ms = 0;
                // Copied out byte by byte, as the block is a plain byte array with no type of its
                // own.
                std::memcpy(&ms, info.data() + 8, sizeof ms);
                maxPlayTime_ = ms;
            }
            break;
        case Kind::Ogg:
            if (p.GetLengthOfVorbisFile) {
                double seconds = 0;
                p.GetLengthOfVorbisFile(path.c_str(), &seconds);
                maxPlayTime_ = WholeSecondsToMs(seconds);
                break;
            }
            // Without the length entry an Ogg file is refused like an unknown type.
            [[fallthrough]];
        case Kind::None:
            fileName_.clear();
            throw EInvalidOperation("Invalid Media File " + path);
    }
    // Stored only: the window gets them with the next range or position write.
    max_ = maxPlayTime_;
    min_ = 0;
    position_ = FileKind() == Kind::Mp3 ? 1 : 0;
    SetPageSize(CeilDiv(max_, 10));
    SetLineSize(CeilDiv(max_, 5));
    SetEnabled(true);
}

// Without the entry both the index and the result are -1; otherwise the result is the engine's own
// code.
int TAuditionSlider::GetPreferredOutputDevice(int32_t& index) {
    if (!P().GetPreferredOutputDeviceIndex) {
        index = -1;
        return -1;
    }
    return P().GetPreferredOutputDeviceIndex(&index);
}

// Goes on from a pause, or starts the file when stopped. The result is 0 on success and otherwise
// the player's code, in which case the state is left as it was.
int TAuditionSlider::Play() {
    Players& p = P();
    const Kind kind = FileKind();
    if (AuditionPlayState == kAuditionPaused) {
        switch (kind) {
            case Kind::Ogg: {
                // The player goes on only through a seek: one to the first second too, or a file
                // paused there would stay paused.
                const double seconds = position_ / 1000.0;
                // The player takes seconds and the slider holds milliseconds: 2500 becomes 2.5.
                if (!g_seeking && p.TimeSeek) {
                    g_seeking = true;
                    p.TimeSeek(seconds);
                    g_seeking = false;
                }
                break;
            }
            case Kind::Wma:
                // A paused playback is not continued but replaced by a new one that starts at the
                // slider's position. The old one is stopped first, while its handle is still
                // known.
                if (p.StopPlayBack) p.StopPlayBack(g_wmaHandle);
                if (p.StartPlayBack) {
                    const int code = p.StartPlayBack(&g_wmaHandle, Device, fileName_.c_str(), uint64_t(position_), uint64_t(max_));
                    if (code != 0) return code;
                }
                break;
            case Kind::Wav:
                // Moved before resuming, so that sound starts at the place a drag during the pause
                // may have chosen.
                if (p.AudioMoveTo) p.AudioMoveTo(uint32_t(position_), 0);
                if (p.AudioResume) p.AudioResume();
                break;
            case Kind::Mp3:
                if (p.AudioMoveIntoPlaybackSet) p.AudioMoveIntoPlaybackSet(uint32_t(position_), 0);
                if (p.AudioResume) p.AudioResume();
                break;
            case Kind::None:
                break;
        }
        AuditionPlayState = kAuditionResumed;
        timer_->SetEnabled(true);
        return 0;
    }
    // Already running counts as success, and nothing is started a second time.
    if (AuditionPlayState == kAuditionPlaying || AuditionPlayState == kAuditionResumed) return 0;
    int code = 0;
    switch (kind) {
        case Kind::Wav:
            // Remembered so that the slider can go back to it when the playback is done.
            startPosition_ = position_;
            if (p.AudioPlayWave) code = p.AudioPlayWave(fileName_.c_str(), uint32_t(position_), 0, 0, 0, uint32_t(max_)) & 0xFFFF;
            break;
        case Kind::Mp3: {
            FreeMp3Set();
            g_mp3Set = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, CORVASH_MP3_SET_SIZE);
            if (!g_mp3Set) throw vcl::Exception("MP3 FileSet can not be created");
            auto* block = static_cast<uint8_t*>(GlobalLock(g_mp3Set));
            // The copy stops one byte short of the end of the zero-filled block, so even a path
            // that is too long stays terminated.
            std::memcpy(block + CORVASH_MP3_SET_PATH, fileName_.c_str(),
                        std::min<size_t>(fileName_.size(), CORVASH_MP3_SET_SIZE - CORVASH_MP3_SET_PATH - 1));
            startPosition_ = position_;
            if (p.AudioPlayMP3FilesSet)
                code = p.AudioPlayMP3FilesSet(block, 1, uint32_t(position_), 0, 0, 0, uint32_t(max_)) & 0xFFFF;
            GlobalUnlock(g_mp3Set);
            // A set that did not start is not stopped later: its block goes now.
            if (code != 0) FreeMp3Set();
            break;
        }
        case Kind::Wma:
            if (p.StartPlayBack) code = p.StartPlayBack(&g_wmaHandle, Device, fileName_.c_str(), 0, uint64_t(max_));
            break;
        case Kind::Ogg:
            startPosition_ = position_;
            if (p.PlayVorbisFile) code = p.PlayVorbisFile(fileName_.c_str(), 16);
            break;
        case Kind::None:
            return 0;
    }
    // The state is still stopped here, so a later Stop does nothing for a file that never started.
    if (code != 0) return code;
    g_seeking = false;
    AuditionPlayState = kAuditionPlaying;
    // The length along which the thumb travels, which sets how often a tick can show a change.
    const int length = Orientation() == vcl::trVertical ? Height() : Width();
    timer_->SetInterval(AuditionTimerInterval(min_, max_, length));
    timer_->SetEnabled(true);
    return 0;
}

// Takes the player's position over into the slider, because TimerTick moves the thumb without
// touching position_, and Play resumes from position_.
int TAuditionSlider::Pause() {
    if (AuditionPlayState != kAuditionPlaying && AuditionPlayState != kAuditionResumed) return 0;
    // The resume plays on from here (or from where a drag meanwhile lets the thumb go), not from
    // where the audition started.
    const int at = PlayerPosition();
    Players& p = P();
    switch (FileKind()) {
        case Kind::Ogg:
            if (p.PausePlay) p.PausePlay();
            break;
        case Kind::Wma:
            if (p.PausePlayBack) p.PausePlayBack(g_wmaHandle);
            break;
        default:
            if (p.AudioPause) p.AudioPause();
            break;
    }
    AuditionPlayState = kAuditionPaused;
    // Off before the position is set, so no tick moves the thumb again during the pause.
    timer_->SetEnabled(false);
    SetPosition(std::max(min_, std::min(at, max_)));
    return 0;
}

// Ends a running or a paused audition; in the stopped state it does nothing and posts no message.
// Disabling the slider and telling the notify window are left to the posted message, handled in
// WndProc.
int TAuditionSlider::Stop() {
    if (AuditionPlayState == kAuditionStopped) return 0;
    timer_->SetEnabled(false);
    Players& p = P();
    const Kind kind = FileKind();
    // Stopped before the end message is posted: the message is acted on only in the stopped state.
    AuditionPlayState = kAuditionStopped;
    switch (kind) {
        case Kind::Ogg:
            if (p.StopPlay) p.StopPlay();
            PostMessageA(Handle(), WM_AUDITION_PLAYBACK_DONE, 0, 0);
            break;
        case Kind::Wma:
            if (p.StopPlayBack) p.StopPlayBack(g_wmaHandle);
            PostMessageA(Handle(), WM_AUDITION_PLAYBACK_DONE, 0, 0);
            break;
        default:
            if (p.AudioStop) {
                p.AudioStop();
                PostMessageA(Handle(), WM_AUDITION_PLAYBACK_DONE, 0, 0);
            }
            // Freed only after AudioStop, as the engine was given this block to play from.
            if (kind == Kind::Mp3) FreeMp3Set();
            break;
    }
    return 0;
}

// Asks the player of the file's kind where it is, in milliseconds. For WAV and MP3 the stored
// position is the answer when the entry is missing or the MP3 query fails.
int TAuditionSlider::PlayerPosition() {
    Players& p = P();
    int position = position_;
    switch (FileKind()) {
        case Kind::Mp3: {
            uint8_t info[CORVASH_SET_INFO_SIZE] = {};
            if (p.AudioGetPlaybackSetInfo && (p.AudioGetPlaybackSetInfo(info, 0) & 0xFFFF) == 0) {
                uint32_t ms = 0;
                std::memcpy(&ms, info + CORVASH_SET_INFO_POSITION, sizeof ms);
                // The engine counts unsigned; values above the largest int are cut to it, as they
                // would otherwise turn negative.
                position = int(std::min<uint32_t>(ms, 0x7FFFFFFF));
            }
            break;
        }
        case Kind::Wav:
            if (p.AudioGetPosition) position = int(std::min<uint32_t>(p.AudioGetPosition(0), 0x7FFFFFFF));
            break;
        case Kind::Wma: {
            uint32_t ms = 0, seconds = 0;
            // A query that fails gives 1, which TimerTick takes as the end of the file.
            position = p.GetPlayBackPosition && p.GetPlayBackPosition(g_wmaHandle, &ms, &seconds) == 0 ? int(ms) : 1;
            break;
        }
        case Kind::Ogg: {
            double seconds = 0;
            if (p.GetCurrentPosition) p.GetCurrentPosition(&seconds);
            // The same conversion gave the length in SetFileName, so position and maximum are on
            // one scale and the end test in TimerTick can be met.
            position = std::min(int(WholeSecondsToMs(seconds)), max_);
            break;
        }
        case Kind::None:
            break;
    }
    return position;
}

void TAuditionSlider::TimerTick() {
    if (AuditionPlayState != kAuditionPlaying && AuditionPlayState != kAuditionResumed) return;
    const Kind kind = FileKind();
    if (kind == Kind::None) return;
    const int position = PlayerPosition();
    // Goes straight to the window: position_ stays as it was and OnChange is not fired for the
    // movement of playing.
    if (HandleAllocated()) SendMessageA(Handle(), TBM_SETPOS, TRUE, position);
    // Each kind shows its end differently. WMA gives 1 when the query fails, Ogg reaches the
    // maximum, and WAV and MP3 either reach it or fall back to 0. With a maximum of 180000, an MP3
    // at 179500 goes on, while 180000 or 0 stops it.
    const bool end = kind == Kind::Wma ? position == 1
                     : kind == Kind::Ogg ? position >= max_
                                         : position == 0 || position >= max_;
    if (end) Stop();
}

// Takes the thumb's place from the window; without a window the stored value stays.
void TAuditionSlider::ReadPosition() {
    if (HandleAllocated()) position_ = int(SendMessageA(Handle(), TBM_GETPOS, 0, 0));
}

// Handles the track bar's notices. While the thumb is being moved the player is left alone, and it
// seeks once, when TB_ENDTRACK says the movement is over.
void TAuditionSlider::Scrolled(int code) {
    Players& p = P();
    const Kind kind = FileKind();
    // The timer rests during the movement, or a tick would pull the thumb back to the player's
    // position.
    if (code >= TB_LINEUP && code <= TB_THUMBPOSITION) timer_->SetEnabled(false);
    if (code == TB_ENDTRACK) {
        const bool running = AuditionPlayState == kAuditionPlaying || AuditionPlayState == kAuditionResumed;
        switch (kind) {
            case Kind::Wav:
                // position_ holds what the notice before this one read, or where a click put it.
                if (p.AudioMoveTo) p.AudioMoveTo(uint32_t(position_), 0);
                break;
            case Kind::Mp3:
                if (p.AudioMoveIntoPlaybackSet) p.AudioMoveIntoPlaybackSet(uint32_t(position_), 0);
                break;
            case Kind::Wma:
                if (running) {
                    if (p.StopPlayBack) p.StopPlayBack(g_wmaHandle);
                    if (p.StartPlayBack &&
                        p.StartPlayBack(&g_wmaHandle, Device, fileName_.c_str(), uint64_t(position_), uint64_t(max_)) != 0)
                        return;
                }
                break;
            case Kind::Ogg:
                // A target below one second is not sought: 900 gives 0.9 and is skipped, 1500
                // gives 1.5 and is taken.
                if (running && position_ / 1000.0 >= 1 && !g_seeking && p.TimeSeek) {
                    g_seeking = true;
                    p.TimeSeek(position_ / 1000.0);
                    g_seeking = false;
                }
                break;
            case Kind::None:
                break;
        }
        // Harmless when nothing plays, as TimerTick returns at once unless the state is running.
        timer_->SetEnabled(true);
    }
    ReadPosition();
    // A thumb dragged to the very end finishes the audition just as playing to the end does.
    if ((AuditionPlayState == kAuditionPlaying || AuditionPlayState == kAuditionResumed) && position_ >= max_) Stop();
    if (OnChange) OnChange(this);
}

void TAuditionSlider::WndProc(vcl::TMessage& message) {
    switch (message.Msg) {
        case WM_AUDITION_PLAYBACK_DONE:
            // The engine's own end notice and the slider's arrive both after a stop: the first one
            // disables the slider, so the notify window hears of the stop once.
            if (AuditionPlayState == kAuditionStopped && Enabled()) {
                SetPosition(startPosition_);
                SetEnabled(false);
                if (notifyWindow_) {
                    timer_->SetEnabled(false);
                    PostMessageA(notifyWindow_, WM_AUDITION_STOPPED, 0, 0);
                }
            }
            message.Result = 0;
            return;
        case vcl::CN_HSCROLL:
        case vcl::CN_VSCROLL:
            Scrolled(LOWORD(message.WParam));
            message.Result = 0;
            return;
        // The base class sees the click first, then the thumb is set to the place clicked. Only
        // the slider moves here; the player follows with the seek in Scrolled.
        case WM_LBUTTONDOWN: {
            vcl::TTrackBar::WndProc(message);
            timer_->SetEnabled(false);
            RECT client{};
            GetClientRect(Handle(), &client);
            // The coordinate is a signed 16-bit value; without the short, a small negative x would
            // read as about 65000 and jump to the end.
            const int x = int(short(LOWORD(message.LParam)));
            SetPosition(AuditionClickPosition(min_, max_, client.left + x, client.right - client.left));
            return;
        }
        case WM_LBUTTONUP:
            vcl::TTrackBar::WndProc(message);
            timer_->SetEnabled(true);
            return;
        default:
            vcl::TTrackBar::WndProc(message);
    }
}
