/*
 * Plays a stretch of a wave file through the shared player engine and keeps a dialog's label and
 * play button in step with it. Prepare sets the file, text and range, ShowPlaying starts playback
 * and runs the dialog, and closing it stops the engine. FPlaying is the state the methods share:
 * it decides whether a click starts or stops, whether closing waits, and whether an end notice
 * counts. A derived form has to create PlaybackLabel and PlayButton before these methods run, as
 * TVRResultForm does in its constructor.
 */
#include "editor/VRPlayback.h"

#include "editor/Main.h"
#include "editor/VOCReducerHelp.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

DWORD TVRPlaybackWindow::StopPause = 1000;

namespace {

constexpr int32_t kMsgFileMissing = 103;

// The form owns the control and frees it. An empty caption is skipped, leaving the control's text
// untouched.
template <typename T>
T* Place(vcl::TForm* form, const char* name, const std::string& caption, int left, int top, int width, int height) {
    auto* control = new T(form);
    control->Name = name;
    control->SetParent(form);
    if (!caption.empty()) control->SetCaption(caption);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

TVRPlaybackWindow::TVRPlaybackWindow(vcl::TComponent* owner, const char* className) : vcl::TForm(owner, className) {
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poMainFormCenter;
    // Covers closing by a button, Escape or the title bar alike.
    OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { StopPlayback(); };
}

// Resets the window for another result but doesn't stop the engine, so a playback still running
// must be stopped first.
void TVRPlaybackWindow::Prepare(const std::string& file, const std::string& text, uint32_t rangeStart,
                                uint32_t rangeEnd) {
    FFile = file;
    FPlaybackText = text;
    FRangeStart = rangeStart;
    FRangeEnd = rangeEnd;
    FPlaying = false;
    FLastResult = 0;
    ShowStopped();
}

void TVRPlaybackWindow::ShowStopped() {
    PlaybackLabel->SetCaption("Playback stopped.");
    PlayButton->SetCaption(FIdleCaption);
    FPlaying = false;
}

// A failed start shows no message: the reason goes to FLastResult and the window stays in its
// stopped state.
void TVRPlaybackWindow::PlayButtonClick() {
    if (FPlaying) {
        PlayerEngine.AudioStop();
        ShowStopped();
        return;
    }
    if (!vcl::FileExists(FFile)) {
        FLastResult = kMsgFileMissing;
        return;
    }
    const int header = ReadWaveHeader(FFile, nullptr, nullptr);
    if (header != 0) {
        FLastResult = header;
        return;
    }
    // Engine notices go to the main window, which outlasts this dialog.
    if (MainForm) PlayerEngine.SetCallbackWindow(MainForm->Handle());
    const TEngineCode code = TEngineCode(PlayerEngine.AudioPlayWave(FFile.c_str(), FRangeStart, 1, 0, 0, FRangeEnd));
    if (code != TEngineCode::Ok) {
        FLastResult = Value(CorvashErrorToStringId(code));
        return;
    }
    FLastResult = 0;
    PlaybackLabel->SetCaption(FPlaybackText);
    PlayButton->SetCaption("S&top Playback");
    FPlaying = true;
}

// The engine is stopped even when FPlaying is false. The wait blocks this thread and must come
// before ShowStopped, which clears the flag it tests.
void TVRPlaybackWindow::StopPlayback() {
    PlayerEngine.AudioStop();
    if (FPlaying) Sleep(StopPause);
    ShowStopped();
}

void TVRPlaybackWindow::PlaybackEnded() {
    if (FPlaying) ShowStopped();
}

// Playback starts first because ShowModal blocks. PlayButtonClick toggles, so calling this during
// a playback would stop it.
vcl::TModalResult TVRPlaybackWindow::ShowPlaying() {
    PlayButtonClick();
    return ShowModal();
}

// The struct is copied but its strings are not, so they must outlive the form.
TVRResultForm::TVRResultForm(vcl::TComponent* owner, const char* className, const TVRResultTexts& texts)
    : TVRPlaybackWindow(owner, className), texts_(texts) {
    SetCaption(texts.caption);
    SetClientSize(460, 250);
    FIdleCaption = texts.idle;
    auto* heading = Place<vcl::TLabel>(this, "HeadingLabel", "Arvane Audio Vocal Reducer", 16, 12, 420, 20);
    (void)heading;
    PlaybackLabel = Place<vcl::TLabel>(this, "PlaybackLabel", "Playback stopped.", 16, 40, 420, 32);
    PlaybackLabel->SetWordWrap(true);
    PlayButton = Place<vcl::TButton>(this, "PlayButton", texts.idle, 16, 80, 200, 25);
    PlayButton->OnClick = [this](vcl::TObject*) { PlayButtonClick(); };
    KeepButton = Place<vcl::TButton>(this, "KeepButton", texts.keep, 16, 116, 428, 25);
    KeepButton->ModalResult = vcl::mrOk;
    RetryButton = Place<vcl::TButton>(this, "RetryButton", texts.retry, 16, 148, 428, 25);
    RetryButton->ModalResult = vcl::mrRetry;
    if (texts.third) {
        ThirdButton = Place<vcl::TButton>(this, "ThirdButton", texts.third, 16, 180, 200, 25);
        ThirdButton->ModalResult = vcl::mrIgnore;
    }
    CancelButton = Place<vcl::TButton>(this, "CancelButton", "&Cancel", 284, 212, 75, 25);
    CancelButton->ModalResult = vcl::mrCancel;
    CancelButton->Cancel = true;
    HelpButton = Place<vcl::TButton>(this, "HelpButton", "&Help", 369, 212, 75, 25);
    HelpButton->OnClick = [this](vcl::TObject*) {
        if (VOCReducerHelpForm) VOCReducerHelpForm->ShowPage(texts_.helpPage);
    };
    // ThirdButton is null when the texts have no third choice.
    for (vcl::TButton* b : {PlayButton, KeepButton, RetryButton, ThirdButton, CancelButton, HelpButton})
        if (b) b->TabStop = true;
}
