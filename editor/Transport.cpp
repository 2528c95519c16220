// The transport of the main window: playing the current document through the engine, pausing,
// seeking and stopping, the end-of-playback message, the record-level test, and the 50 ms tick that
// moves the caret and feeds the level meters and clipping lights.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "controls/ButtonPictures.h"
#include "controls/CoolButton.h"
#include "controls/CoolSliderH.h"
#include "controls/CoolSliderV.h"
#include "controls/EQMeter.h"
#include "controls/SimplePowerButton.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/MixerHelper.h"
#include "editor/RecSettings.h"
#include "editor/TransportMath.h"
#include "editor/VocalReducer.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

// Clicks and keys lead to StartPlayback, which picks the file and starts the engine; from then on
// PlayRecTimer polls the engine and passes position and levels to the view, the meters and the
// clipping lights. The engine reports the end with WM_PLAYBACK_DONE, and WMPlaybackDone either
// restarts at the caret or goes on to StopPlayBack, which brings flags, buttons and caret back to
// rest. FPlaying, FPaused, FRecording and FLevelMonitoring decide what a click or tick does.
// Playback, recording and the level test share one timer and one pair of meters, so StartPlayback
// ends a running level test first. CreateTransportControls has to run before playback, because the
// timers and meters are used there without a null check.
vcl::TColor ClippingLightOnColor = 0x0080FF;
vcl::TColor ClippingLightOffColor = 0x808080;

namespace {

constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
// On the meters' scale of 0 to 100. The comparison is strict, so a level of 95 leaves the light
// off and 96 turns it on.
constexpr int kClipLevel = 95;
// Counted in ticks of PlayRecTimer: at 50 ms a tick the record button changes its light every 250
// ms.
constexpr int kBlinkTicks = 5;
constexpr int kButtonWidth = 36;
constexpr int kButtonHeight = 24;

void ShowEngineError(uint16_t code) { ShowResourceMessage(CorvashErrorToStringId(TEngineCode(code)), kErrorBox); }

// Null when there is no document or the document has no view, so callers need a single check. The
// document keeps ownership of the view.
TKTR32WaveDisplay* CurrentView(TLoadedFilesInfoStruct* document) {
    return document && document->View ? document->View.get() : nullptr;
}

}  // namespace

// --- Stand-ins bound to their controls ---

void TControlStandIn::SetEnabled(bool enabled) {
    // The value is kept even while no control is bound, so that state set before the window has
    // its buttons is not lost; Bind hands it over later.
    enabled_ = enabled;
    if (control_) control_->SetEnabled(enabled);
}

void TControlStandIn::SetVisible(bool visible) {
    visible_ = visible;
    if (control_) control_->SetVisible(visible);
}

void TControlStandIn::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (control_) control_->SetCaption(caption);
}

// Passes the state collected so far to the control. A null control only unbinds: the kept state
// stays, and later setters change nothing else until the next Bind.
void TControlStandIn::Bind(vcl::TControl* control) {
    control_ = control;
    if (!control_) return;
    control_->SetEnabled(enabled_);
    control_->SetVisible(visible_);
    // An empty kept caption means none was set, so the control keeps the one it has.
    if (!caption_.empty()) control_->SetCaption(caption_);
}

// --- Controls ---

void TMainForm::CreateTransportControls() {
    // The buttons show their pictures (the window turns its buttons to picture mode when it is created);
    // the captions stay for the keyboard and for the skin look.
    auto button = [this](TControlStandIn& standIn, const char* caption, const char* hint, const char* pictures,
                         std::function<void(vcl::TObject*)> click) {
        auto* b = new TCoolButton(this);
        b->Name = standIn.Name();
        b->SetParent(this);
        b->Hint = hint;
        b->ShowHint = true;
        b->SetBounds(0, 0, kButtonWidth, kButtonHeight);
        SetCoolButtonPictures(*b, pictures);
        b->OnClick = std::move(click);
        standIn.SetCaption(caption);
        standIn.Bind(b);
    };
    button(SkipToStartButton, "|<", "Go to beginning", "TransportSkipToStart",
           [this](vcl::TObject* s) { SkipToStartButtonClick(s); });
    button(RewindButton, "<<", "Rewind", "TransportRewind", [this](vcl::TObject* s) { RewindButtonClick(s); });
    button(PlayButton, ">", "Start playback from cursor position", "TransportPlay",
           [this](vcl::TObject* s) { PlayButtonClick(s); });
    button(PlayFromStartButton, "|>", "Start playback from starting", "TransportPlayFromStart",
           [this](vcl::TObject* s) { PlayFromStartButtonClick(s); });
    button(StopButton, "[]", "Stop playback", "TransportStop", [this](vcl::TObject* s) { StopButtonClick(s); });
    button(FastForwardButton, ">>", "Forward", "TransportFastForward",
           [this](vcl::TObject* s) { FastForwardButtonClick(s); });
    button(SkipToEndButton, ">|", "Go to end", "TransportSkipToEnd", [this](vcl::TObject* s) { SkipToEndButtonClick(s); });
    button(PauseButton, "||", "Pause", "TransportPause", [this](vcl::TObject* s) { PauseButtonClick(s); });
    // As a toggle the button can stay down, which is how PauseButtonClick shows that playback is
    // paused.
    if (auto* pause = static_cast<TCoolButton*>(PauseButton.Control())) pause->SetIsToggleButton(true);
    // Pause has no place of its own in the rows: it stays hidden until PlacePauseOver lays it over
    // the button that started playback.
    PauseButton.SetVisible(false);

    auto* record = new TSimplePowerButton(this);
    record->Name = RecordSimplePowerButton.Name();
    record->SetParent(this);
    record->Hint = "Record";
    record->SetBounds(0, 0, 80, kButtonHeight);
    // Recording is hooked to the mouse-down event of this control, not to OnClick like the buttons
    // made above.
    record->OnButtonMouseDown = [this](vcl::TObject* s) { RecordingButtonClick(s); };
    RecordSimplePowerButton.SetCaption("&Record");
    RecordSimplePowerButton.Bind(record);

    button(RecSourceButton, RecSourceButton.Caption().empty() ? "Rec Source" : RecSourceButton.Caption().c_str(),
           "Change Record Source", RecSourceButton.Caption() == "Rec Device" ? "RecDevice" : "RecSource",
           [this](vcl::TObject* s) { RecSourceButtonClick(s); });
    auto* label = new vcl::TLabel(this);
    label->Name = RecordingSourceLabel.Name();
    label->SetParent(this);
    label->Hint = "Current recording source";
    label->SetAutoSize(false);
    RecordingSourceLabel.Bind(label);

    auto meter = [this](const char* name) {
        auto* m = new TEQMeter(this);
        m->Name = name;
        m->SetParent(this);
        m->SetBounds(0, 0, 16, 100);
        // The range 0 to 100 is the scale on which PlayRecTimerTimer compares levels with
        // kClipLevel; change them together.
        m->SetMin(0);
        m->SetMax(100);
        m->SetBarCount(1);
        m->SetBarWidth(16);
        m->SetSeparation(0);
        m->SetShowHistory(true);
        m->Loaded();
        m->SetMax(100);  // lays the bar out again after the load
        return m;
    };
    EQMeter1 = meter("EQMeter1");
    EQMeter2 = meter("EQMeter2");
    auto light = [this](const char* name, const char* hint) {
        auto* shape = new vcl::TShape(this);
        shape->Name = name;
        shape->SetParent(this);
        shape->Hint = hint;
        shape->ShowHint = true;
        shape->Pen().SetColor(vcl::clBlack);
        shape->Brush().SetColor(ClippingLightOffColor);
        shape->SetBounds(0, 0, 16, 8);
        return shape;
    };
    LeftChannelClipping = light("LeftChannelClipping", "Left Channel Clipping");
    RightChannelClipping = light("RightChannelClipping", "Right Channel Clipping");

    // Created switched off. Playback and the level test each turn it on once the engine has
    // accepted their start.
    PlayRecTimer = new vcl::TTimer(this);
    PlayRecTimer->Name = "PlayRecTimer";
    PlayRecTimer->SetEnabled(false);
    PlayRecTimer->SetInterval(50);
    PlayRecTimer->OnTimer = [this](vcl::TObject* s) { PlayRecTimerTimer(s); };
    // Used as a one-shot: its handler switches it off, and each tick with clipping starts the 3
    // seconds anew.
    ClippingTimer = new vcl::TTimer(this);
    ClippingTimer->Name = "ClippingTimer";
    ClippingTimer->SetEnabled(false);
    ClippingTimer->SetInterval(3000);
    ClippingTimer->OnTimer = [this](vcl::TObject* s) { ClippingTimerTimer(s); };

    auto slider = [this](TCoolSlider* s, const char* name, const char* hint) {
        s->Name = name;
        s->SetParent(this);
        s->Hint = hint;
        s->SetMin(0);
        s->SetMax(100);
        s->SetPosition(50);
    };
    RecordVolumeTrackBar = new TCoolSliderV(this);
    slider(RecordVolumeTrackBar, "RecordVolumeTrackBar", "Record Volume");
    RecordBalanceTrackBar = new TCoolSliderH(this);
    slider(RecordBalanceTrackBar, "RecordBalanceTrackBar", "Record Balance");
    PlaybackVolumeTrackBar = new TCoolSliderV(this);
    slider(PlaybackVolumeTrackBar, "PlaybackVolumeTrackBar", "Playback Volume");
    PlaybackBalanceTrackBar = new TCoolSliderH(this);
    slider(PlaybackBalanceTrackBar, "PlaybackBalanceTrackBar", "Playback Balance");
    RecordVolumeTrackBar->OnScroll = [this](vcl::TObject*, TScrollCode, int&) { RecordVolumeTrackBarScroll(); };
    RecordBalanceTrackBar->OnScroll = [this](vcl::TObject*, TScrollCode, int&) { RecordBalanceTrackBarScroll(); };
    PlaybackVolumeTrackBar->OnScroll = [this](vcl::TObject*, TScrollCode, int&) { PlaybackVolumeTrackBarScroll(); };
    PlaybackBalanceTrackBar->OnScroll = [this](vcl::TObject*, TScrollCode, int&) {
        PlaybackBalanceTrackBarScroll();
    };
    CreateMixerGroups();

    // With KeyPreview the form sees key events before the focused control does, so the keys in
    // FormKeyUp work wherever the focus is in the window.
    KeyPreview = true;
    OnKeyUp = [this](vcl::TObject* s, WORD& key, vcl::TShiftState shift) { FormKeyUp(s, key, shift); };
    SetMessageHandler(WM_PLAYBACK_DONE, [this](vcl::TMessage& m) { return WMPlaybackDone(m); });
    SetMessageHandler(WM_MIXER_OUTPUT_VOLUME_CHANGED, [this](vcl::TMessage& m) { return WMMixerOutputVolumeChanged(m); });
    SetMessageHandler(WM_MIXER_INPUT_VOLUME_CHANGED, [this](vcl::TMessage& m) { return WMMixerInputVolumeChanged(m); });
    SetMessageHandler(WM_MIXER_INPUT_SOURCE_CHANGED, [this](vcl::TMessage& m) { return WMMixerInputSourceChanged(m); });
}

// The right-hand column: the mixer panel's groups (levels, record, playback) at the top, the effect
// buttons and the transport buttons at the bottom.
void TMainForm::LayoutTransportControls(int left, int top, int width, int height) {
    // A layout can be asked for before CreateTransportControls has run; without meters there is
    // nothing to place.
    if (!EQMeter1) return;
    const int panelBottom = LayoutMixerPanel(left, top, width);
    // Below the panel: three rows of effect buttons, then the two transport rows.
    const int effectRows = 3 * (kButtonHeight + 4);
    // The transport rows sit at the bottom of the column unless the panel reaches too far down.
    // With top 0, height 600 and panelBottom 300 the choice is between 300 + 4 + 84 + 8 = 396 and
    // 600 - 56 = 544, so 544 wins; with panelBottom 500 it is 596, and the rows start below the
    // panel instead of covering it.
    const int rowTop = std::max(panelBottom + 4 + effectRows + 8, top + height - 2 * (kButtonHeight + 4));
    LayoutEffectButtons(left, rowTop - 8, width);
    TControlStandIn* rows[2][4] = {{&SkipToStartButton, &RewindButton, &PlayButton, &PlayFromStartButton},
                                   {&StopButton, &FastForwardButton, &SkipToEndButton, nullptr}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            if (rows[r][c] && rows[r][c]->Control())
                rows[r][c]->Control()->SetBounds(left + c * (kButtonWidth + 4), rowTop + r * (kButtonHeight + 4),
                                                 kButtonWidth, kButtonHeight);
    // Only a hidden pause button is moved to PlayButton. A visible one may be covering
    // PlayFromStartButton and must stay there.
    if (vcl::TControl* pause = PauseButton.Control(); pause && PlayButton.Control() && !pause->Visible()) {
        vcl::TControl* play = PlayButton.Control();
        pause->SetBounds(play->Left(), play->Top(), play->Width(), play->Height());
    }
}

// --- Playback ---

void TMainForm::StartPlayback(uint32_t from, uint32_t to) {
    // Plays the samples between from and to. Called while playback is already running it ignores
    // both: it resumes a paused engine and otherwise does nothing.
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || FRecording) return;
    // Set before the engine starts, since the WM_PLAYBACK_DONE that ends this playback is handled
    // by this window.
    PlayerEngine.SetCallbackWindow(Handle());
    // The level test uses the same timer and meters. StopLevelTest switches the timer off, so it
    // has to come before the timer is enabled for playback below.
    if (FLevelMonitoring) StopLevelTest();
    if (FPlaying) {
        if (FPaused) {
            PlayerEngine.AudioResume();
            FPaused = false;
            PlayRecTimer->SetEnabled(true);
        }
        return;
    }
    // Holds CommandBusy until this method returns, not for as long as the sound plays.
    TCommandBusyScope busy;
    OpenPositionEdit(false);
    OpenSelectionEdit(1, false);
    OpenSelectionEdit(2, false);
    // A WAV whose background copy has not finished plays from its source.
    const std::string& file = EnsureEditable(false) ? document->WorkingPath : document->SourcePath;
    PlayRecTimer->SetInterval(50);
    const uint16_t code = PlayerEngine.AudioPlayWave(file.c_str(), from, 1, 0, 0, to);
    if (code != 0) {
        ShowEngineError(code);
        // The click handlers show the pause button before calling here, so a failed start has to
        // hide and release it again.
        PauseButton.SetVisible(false);
        if (auto* pause = static_cast<TCoolButton*>(PauseButton.Control())) pause->SetDown(false);
        return;
    }
    // Set only after the engine has accepted the file; a failed start leaves FPlaying false.
    FPlaying = true;
    PlayRecTimer->SetEnabled(true);
    FStoppedByUser = false;
    SetCommandState(4);
}

// Shows the pause button over the button that starts playback.
static void PlacePauseOver(TControlStandIn& pause, TControlStandIn& over) {
    // The bounds are copied at each start because the same button serves both PlayButton and
    // PlayFromStartButton. Bringing it to the front makes it cover the one below, which is not
    // hidden.
    vcl::TControl* p = pause.Control();
    vcl::TControl* o = over.Control();
    if (p && o) p->SetBounds(o->Left(), o->Top(), o->Width(), o->Height());
    pause.SetVisible(true);
    if (p) p->BringToFront();
}

void TMainForm::PlayButtonClick(vcl::TObject* sender) {
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    if (!view || view->TotalSamples() == 0 || FRecording) return;
    PlacePauseOver(PauseButton, PlayButton);
    // Gives the window the chance to paint the pause button before the engine is started.
    vcl::Application->ProcessMessages();
    const uint32_t a = view->SelectionStartPos(), b = view->SelectionEndPos();
    // Equal ends mean that nothing is selected. Playback then runs from the caret to the end, or
    // from 0 when the caret already stands at the end and nothing would be left to play.
    if (a == b) {
        const uint32_t caret = view->CaretPositionBySamples();
        StartPlayback(caret >= view->TotalSamples() ? 0 : caret, view->TotalSamples());
    } else {
        // The start can lie after the end: a selection running from 5000 to 2000 is played as 2000
        // to 5000.
        StartPlayback(std::min(a, b), std::max(a, b));
    }
}

void TMainForm::PlayFromStartButtonClick(vcl::TObject* sender) {
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    if (!view || view->TotalSamples() == 0 || FRecording) return;
    PlacePauseOver(PauseButton, PlayFromStartButton);
    vcl::Application->ProcessMessages();
    // Plays the whole file whatever the caret or the selection; the selection itself is left as it
    // is.
    StartPlayback(0, view->TotalSamples());
}

void TMainForm::PauseButtonClick(vcl::TObject* sender) {
    if (!FCurrentDocument || !FPlaying) return;
    auto* pause = static_cast<TCoolButton*>(PauseButton.Control());
    // The second click on the same button resumes. FPaused, not the look of the button, decides
    // which way it goes.
    if (FPaused) {
        if (FRestartOnResume) {
            // The end message restarts playback at the caret.
            PlayerEngine.AudioStop();
        } else {
            PlayerEngine.AudioResume();
            PlayRecTimer->SetEnabled(true);
        }
        FPaused = false;
        if (pause) pause->SetDown(false);
    } else {
        PlayerEngine.AudioPause();
        FPaused = true;
        // While paused there is nothing to poll, so caret, position box and meters stand still
        // until the timer is enabled again.
        PlayRecTimer->SetEnabled(false);
        if (pause) pause->SetDown(true);
    }
}

bool TMainForm::WMPlaybackDone(vcl::TMessage& message) {
    // A preview of the vocal reducer is its own playback: only its window learns that it ended.
    if (VocalReducerActive) {
        StopVRPlayback(VRParams.Selector);
        return true;
    }
    // Checked before FPlaying, because a restart is a stop in the middle of playback: FPlaying
    // stays set and the buttons do not change.
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    if (FRestartOnResume && view) {
        // Restarted from the file that was playing: the source while the working copy is not ready.
        const std::string& file = EnsureEditable(false) ? FCurrentDocument->WorkingPath : FCurrentDocument->SourcePath;
        PlayerEngine.AudioPlayWave(file.c_str(), view->CaretPositionBySamples(), 1, 0, 0, 0);
        FRestartOnResume = false;
        PlayRecTimer->SetEnabled(true);
        return true;
    }
    FRestartOnResume = false;
    // StopPlayBack may already have cleared the flag when the message arrives; then there is
    // nothing left to finish.
    if (!FPlaying) return true;
    // Only playback that ran out by itself, without a selection, sends the caret back to 0. With a
    // selection StopPlayBack puts it at the selection's end.
    if (view && !FStoppedByUser && view->SelectionStartPos() == view->SelectionEndPos()) {
        view->SetCaretPositionBySamples(0);
        UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
        UpdateOverviewFrame();
    }
    StopPlayBack();
    return true;
}

void TMainForm::StopPlayBack() {
    // With no document or no playback only the flags are cleared; the engine and the controls are
    // left alone, so a needless call costs nothing.
    if (!FCurrentDocument || !FPlaying) {
        FPlaying = FPaused = false;
        return;
    }
    PlayRecTimer->SetEnabled(false);
    const uint16_t code = PlayerEngine.AudioStop();
    if (code != 0) {
        ShowEngineError(code);
        return;
    }
    PauseButton.SetVisible(false);
    if (auto* pause = static_cast<TCoolButton*>(PauseButton.Control())) pause->SetDown(false);
    PlayButton.SetVisible(true);
    // Must be cleared before StartLevelTest at the end of this method, which refuses to run while
    // FPlaying is set.
    FPlaying = FPaused = false;
    FRestartOnResume = false;
    ResetMeters();
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    const bool selection = view && view->SelectionStartPos() != view->SelectionEndPos();
    if (view) {
        // After a selection from 2000 to 5000 the caret stands at 5000, whichever end was set
        // first. Without a selection it stays where it is.
        if (selection) view->SetCaretPositionBySamples(std::max(view->SelectionStartPos(), view->SelectionEndPos()));
        ShowPosition(view->CaretPositionBySamples(), kUnitSamples);
        UpdateOverviewFrame();
        UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
    }
    SetCommandState(5);
    if (selection) SetCommandState(10);
    // CommandBusy is not touched: playback holds it only while it starts, and a command that stops
    // playback on its way (closing, opening, a drop) keeps its own.
    if (Settings().AlwaysTestLevels) StartLevelTest();
}

void TMainForm::StopButtonClick(vcl::TObject* sender) {
    if (FPlaying) {
        // Tells WMPlaybackDone that this is not a natural end; StartPlayback clears it again.
        FStoppedByUser = true;
        StopPlayBack();
        if (TKTR32WaveDisplay* view = CurrentView(FCurrentDocument)) {
            // Replaces the caret that StopPlayBack has just set, so the Stop button goes to 0 even
            // when there is a selection.
            view->SetCaretPositionBySamples(0);
            UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
        }
        ShowPosition(0, kUnitSamples);
    } else if (FRecording) {
        // While recording, Stop does the same as the record button.
        RecordingButtonClick(sender);
    }
    FocusView();
}

// --- Seeking ---

// Moves the caret and the position box to p without touching the selection.
static void ShowSeek(TMainForm& form, TKTR32WaveDisplay* view, uint32_t p) {
    view->SetCaretPositionBySamples(p);
    form.ShowPosition(p, kUnitSamples);
}

void TMainForm::FastForwardButtonClick(vcl::TObject* sender) {
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    if (!view) return;
    uint32_t p = 0;
    // The target is worked out from the engine's position, not from the caret. A false result ends
    // playback instead of moving it; the caret then goes to p, which is 0 unless ForwardSeekTarget
    // stored something else.
    if (ForwardSeekTarget(PlayerEngine.AudioGetPosition(1), view->TotalSamples(), &p)) {
        PlayerEngine.AudioMoveTo(p, 1);
    } else {
        StopPlayBack();
    }
    ShowSeek(*this, view, p);
}

void TMainForm::RewindButtonClick(vcl::TObject* sender) {
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    if (!view) return;
    const uint32_t p = RewindSeekTarget(PlayerEngine.AudioGetPosition(1), view->TotalSamples());
    PlayerEngine.AudioMoveTo(p, 1);
    ShowSeek(*this, view, p);
}

void TMainForm::SkipToStartButtonClick(vcl::TObject* sender) {
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    if (!view) return;
    const uint32_t a = view->SelectionStartPos(), b = view->SelectionEndPos();
    const uint32_t p = a == b ? 0 : std::min(a, b);
    // The engine has to move as well during playback, or the next timer tick would put the caret
    // back at the old playing position.
    if (FPlaying) PlayerEngine.AudioMoveTo(p, 1);
    ShowSeek(*this, view, p);
    UpdateOverviewFrame();
}

void TMainForm::SkipToEndButtonClick(vcl::TObject* sender) {
    TKTR32WaveDisplay* view = CurrentView(FCurrentDocument);
    if (!view) return;
    const uint32_t a = view->SelectionStartPos(), b = view->SelectionEndPos();
    // With 100000 samples and a selection from 2000 to 5000 the target is 5000; without a
    // selection it is 100000.
    const uint32_t p = a == b ? view->TotalSamples() : std::max(a, b);
    if (FPlaying) {
        // At the very end nothing remains to be played, so playback stops and the caret stays
        // where StopPlayBack leaves it. A selection that reaches the last sample ends here too.
        if (p == view->TotalSamples()) {
            StopPlayBack();
            return;
        }
        PlayerEngine.AudioMoveTo(p, 1);
    }
    ShowSeek(*this, view, p);
    UpdateOverviewFrame();
}

// --- Keys ---

void TMainForm::FormKeyUp(vcl::TObject* sender, WORD& key, vcl::TShiftState shift) {
    auto press = [](TControlStandIn& button) {
        if (auto* control = dynamic_cast<vcl::TWinControl*>(button.Control())) SimulateClick(control->Handle());
    };
    // Keeps just Shift, Alt and Ctrl, and the comparisons below want an exact match: Ctrl+Alt+P is
    // not Alt+P, and Shift+Space does nothing.
    const vcl::TShiftState modifiers = shift & (vcl::ssShift | vcl::ssAlt | vcl::ssCtrl);
    if (modifiers == vcl::ssAlt && (key == 'P' || key == 'p')) {
        // Alt+P during playback pauses or resumes, since PauseButtonClick toggles; Space below
        // stops instead.
        press(FPlaying ? PauseButton : PlayButton);
    } else if (modifiers == vcl::ssAlt && (key == 'R' || key == 'r')) {
        RecordingButtonClick(this);
    } else if (modifiers == 0 && key == VK_SPACE) {
        press(FPlaying ? StopButton : PlayButton);
    } else if (modifiers == 0 && key == VK_ESCAPE) {
        press(StopButton);
    }
}

// --- Timer, meters and lights ---

void TMainForm::ShowLevels(int32_t left, int32_t right) {
    EQMeter1->SetValue(0, left);
    EQMeter2->SetValue(0, right);
}

void TMainForm::PlayRecTimerTimer(vcl::TObject* sender) {
    int32_t left = 0, right = 0;
    // One branch runs per tick, recording first. Only recording and playback move the position
    // box; the level test drives nothing but the meters and lights.
    if (FRecording) {
        ShowPosition(PlayerEngine.AudioGetRecordPosition(1), kUnitSamples);
        PlayerEngine.AudioGetRecordLevel(&left, &right);
        ShowLevels(left, right);
        if (++FBlinkTicks % kBlinkTicks == 0) {
            FBlinkTicks = 0;
            if (auto* record = static_cast<TSimplePowerButton*>(RecordSimplePowerButton.Control()))
                record->SetOnState(!record->OnState());
        }
    } else if (FLevelMonitoring) {
        PlayerEngine.AudioGetRecordLevel(&left, &right);
        ShowLevels(left, right);
    } else if (FPlaying) {
        if (TKTR32WaveDisplay* view = CurrentView(FCurrentDocument)) {
            // Read once per tick, so that the caret and the position box show the same sample.
            const uint32_t p = PlayerEngine.AudioGetPosition(1);
            view->SetCaretPositionBySamples(p);
            UpdateRuler(view->ZoomLevel(), view->LeftSamplePos(), view->WaveFormat());
            ShowPosition(p, kUnitSamples);
            UpdateOverviewFrame();
        }
        PlayerEngine.AudioGetPlaybackLevel(&left, &right);
        ShowLevels(left, right);
    }
    // Runs on every tick, after the new levels are set, so the bars go on falling even when no
    // branch above supplied a level.
    EQMeter1->Decay();
    EQMeter2->Decay();
    if (!(FRecording || FLevelMonitoring || FPlaying)) return;
    bool clipped = false;
    if (left > kClipLevel) {
        LeftChannelClipping->Brush().SetColor(ClippingLightOnColor);
        clipped = true;
    }
    if (right > kClipLevel) {
        RightChannelClipping->Brush().SetColor(ClippingLightOnColor);
        clipped = true;
    }
    if (clipped) {
        // Off and on again restarts the count. With clipping at 0 s and 2 s the lights go out at 5
        // s, not at 3 s. Both lights share the timer, so clipping on one side also prolongs the
        // other.
        ClippingTimer->SetEnabled(false);
        ClippingTimer->SetEnabled(true);
    }
}

void TMainForm::ClippingTimerTimer(vcl::TObject* sender) {
    // Switched off first to make it a one-shot; the next clipped tick starts it again.
    ClippingTimer->SetEnabled(false);
    for (vcl::TShape* light : {LeftChannelClipping, RightChannelClipping})
        if (light->Brush().Color() == ClippingLightOnColor) light->Brush().SetColor(ClippingLightOffColor);
}

void TMainForm::ResetMeters() {
    ShowLevels(0, 0);
    // The lights go dark at once here, so a pending timeout has no more work to do.
    ClippingTimer->SetEnabled(false);
    LeftChannelClipping->Brush().SetColor(ClippingLightOffColor);
    RightChannelClipping->Brush().SetColor(ClippingLightOffColor);
}

// --- Level test ---

void TMainForm::StartLevelTest() {
    // The test would compete with playback or recording for the timer and the meters, and a second
    // start while it runs is ignored.
    if (FPlaying || FRecording || FLevelMonitoring) return;
    PlayRecTimer->SetInterval(50);
    // Format used while the recording settings form does not exist; afterwards its values are
    // used, so the test listens in the format set for recording.
    uint32_t rate = 44100, bits = 16, channels = 2;
    if (RecSettingsForm) {
        rate = uint32_t(RecSettingsForm->FSampleRate);
        bits = RecSettingsForm->FBitsPerSample;
        channels = RecSettingsForm->FChannels;
    }
    // Without a recording device there is nothing to test: no box at every stop and start.
    if (PlayerEngine.GetNumberOfInputDevices && PlayerEngine.GetNumberOfInputDevices() <= 0) return;
    const uint16_t code = PlayerEngine.AudioStartRecordLevelTest(rate, bits, channels);
    if (code != 0) {
        ShowEngineError(code);
        return;
    }
    // Set only after the engine has started the test, since PlayRecTimerTimer reads record levels
    // whenever the flag is on.
    FLevelMonitoring = true;
    PlayRecTimer->SetEnabled(true);
}

void TMainForm::StopLevelTest() {
    // Cleared before anything can return early, so StartLevelTest is able to run again even if the
    // engine reports an error here.
    FLevelMonitoring = false;
    // The null checks on the timer and on EQMeter1 let this run before CreateTransportControls has
    // made them.
    if (PlayRecTimer) PlayRecTimer->SetEnabled(false);
    if (!PlayerEngine.AudioStopRecordLevelTest) return;
    const uint16_t code = PlayerEngine.AudioStopRecordLevelTest();
    if (code != 0) {
        ShowEngineError(code);
        return;
    }
    if (EQMeter1) ResetMeters();
}
