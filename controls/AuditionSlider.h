// A track bar that plays a media file and shows and sets its play position (milliseconds). The
// players are outside libraries chosen by the file's extension: the engine Corvash for ".wav" and
// ".mp3", Quendry for ".ogg", Gorrimel for ".wma", and Nestovar for the length of an ".mp3". They are
// bound by name from the program's folder on first use; a missing one disables only its files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/SysUtils.h"

// Posted by the engine (and by the slider to itself) when playback ends.
constexpr UINT WM_AUDITION_PLAYBACK_DONE = 0x0465;
// Posted to the notify window when an audition has stopped.
constexpr UINT WM_AUDITION_STOPPED = 0x0466;

// The play state shared by every slider.
constexpr uint8_t kAuditionPlaying = 200;
constexpr uint8_t kAuditionPaused = 201;
constexpr uint8_t kAuditionResumed = 202;
constexpr uint8_t kAuditionStopped = 203;
extern uint8_t AuditionPlayState;

// A property write the slider refuses.
class EInvalidOperation : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

// The thumb's position for a click at x of a client width: Min + ceil((Max - Min) x x / width), in 64
// bits so that long files do not wrap.
int AuditionClickPosition(int minimum, int maximum, int x, int width);
// The timer interval that moves the thumb about one pixel a tick: ceil((Max - Min) / length).
unsigned AuditionTimerInterval(int minimum, int maximum, int length);

// True while an MP3 file-set block is held (between a start and its stop).
bool AuditionMp3SetHeld();

class TAuditionSlider : public vcl::TTrackBar {
public:
    explicit TAuditionSlider(vcl::TComponent* owner = nullptr);
    ~TAuditionSlider() override;

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& path);
    int MaxPlayTime() const { return maxPlayTime_; }
    void SetMaxPlayTime(int v);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    void SetPosition(int v);
    uint32_t Device = 0xFFFFFFFFu;
    vcl::TNotifyEvent OnChange;

    void SetNotifyWindow(HWND window) { notifyWindow_ = window; }
    int GetPreferredOutputDevice(int32_t& index);
    int Play();
    int Pause();
    int Stop();

    // The owned timer (its tick reads the play position).
    vcl::TTimer& Timer() { return *timer_; }
    void TimerTick();

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void HandleCreated() override;
    void WndProc(vcl::TMessage& message) override;

private:
    enum class Kind { None, Wav, Mp3, Wma, Ogg };
    Kind FileKind() const;
    // Applies a change of position, range and length through the range rule.
    void Apply(int position, int minimum, int maximum, int maxPlayTime);
    void Scrolled(int code);
    void ReadPosition();
    // Where the player plays, in milliseconds, read as the timer reads it.
    int PlayerPosition();

    std::string fileName_;
    int maxPlayTime_ = 0;
    int min_ = 0;
    int max_ = 0;
    int position_ = 0;
    int startPosition_ = 0;
    HWND notifyWindow_ = nullptr;
    vcl::TTimer* timer_ = nullptr;
};
