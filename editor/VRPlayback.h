// The windows of the vocal reducer that play a result: the preview window and the three result
// windows share the play button, the playback text and the stopping.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Forms.h"

namespace vcl {
class TButton;
class TLabel;
}  // namespace vcl

class TVRPlaybackWindow : public vcl::TForm {
public:
    TVRPlaybackWindow(vcl::TComponent* owner, const char* className);

    // What the window plays and says while playing, and the idle caption of its play button.
    void Prepare(const std::string& file, const std::string& text, uint32_t rangeStart, uint32_t rangeEnd);
    // The play button: stops a running playback, else starts one. Stores the last playback result.
    void PlayButtonClick();
    // Stops the engine; after a playback that ran, waits before the flow goes on.
    void StopPlayback();
    // The end of playback as the editor reports it: the window shows it is stopped.
    void PlaybackEnded();
    bool Playing() const { return FPlaying; }
    int32_t LastPlaybackResult() const { return FLastResult; }
    // Shows the window modally with playback started; the modal result.
    vcl::TModalResult ShowPlaying();

    vcl::TLabel* PlaybackLabel = nullptr;
    vcl::TButton* PlayButton = nullptr;

protected:
    std::string FIdleCaption;
    // How long closing waits after stopping a playback that ran, in milliseconds (tests shorten it).
    static DWORD StopPause;

private:
    void ShowStopped();
    std::string FPlaybackText;
    std::string FFile;
    uint32_t FRangeStart = 0;
    uint32_t FRangeEnd = 0;
    bool FPlaying = false;
    int32_t FLastResult = 0;
};

// A result window: keep (OK), try again (Retry), an optional third choice (Ignore), Cancel and Help.
struct TVRResultTexts {
    const char* caption;
    const char* keep;
    const char* retry;
    const char* third;  // null: none
    const char* idle;
    const char* playback;
    const char* helpPage;
};

class TVRResultForm : public TVRPlaybackWindow {
public:
    TVRResultForm(vcl::TComponent* owner, const char* className, const TVRResultTexts& texts);
    const TVRResultTexts& Texts() const { return texts_; }
    vcl::TButton* KeepButton = nullptr;
    vcl::TButton* RetryButton = nullptr;
    vcl::TButton* ThirdButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;

private:
    TVRResultTexts texts_;
};
