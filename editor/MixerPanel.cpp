// The main window's mixer panel: record and playback volume and balance sliders and the record
// source, driven through the mixer helper Ospalin, which reports changes made elsewhere by posting
// messages to the window.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>

#include "controls/ButtonPictures.h"
#include "controls/CoolSliderH.h"
#include "controls/CoolSliderV.h"
#include "controls/EQGroupBox.h"
#include "controls/EQMeter.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "editor/MixerHelper.h"
#include "editor/Preferences.h"
#include "editor/RecSettings.h"
#include "editor/MixerMath.h"
#include "services/ErrorMessages.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Registry.h"
#include "vcl/StdCtrls.h"

// Builds and lays out the mixer groups and keeps their sliders in step with the mixer. InitMixer
// selects the devices and reads the volumes; from then on a scroll handler writes to the mixer,
// the mixer posts a notice, and the notice handler reads the volume back into the sliders. The
// scroll handlers write only when the values differ, so a notice does not lead to the same write
// again. FRecordSources and FRecordSourceIndex are shared by start-up, the source button and the
// preferences command. CreateMixerGroups must run before LayoutMixerPanel can place anything.
std::string TMainForm::MixerSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";

namespace {

constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr TStringId kMsgNoRecordSource{193};
constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryKey{185};
// InitMixer hands this to its caller without showing a message itself.
constexpr int kNoOutputDevice = 194;
constexpr const char* kLastSourceValue = "Last Record Source Selected";

// The groups' inner spacing, the sliders' thickness and lengths, and the meters' width.
constexpr int kGroupPadding = 6;
constexpr int kGroupGap = 4;
constexpr int kSliderThickness = 20;
constexpr int kRecordSliderLength = 90;
constexpr int kPlaybackSliderLength = 100;
constexpr int kMeterWidth = 16;
constexpr int kLightHeight = 8;
constexpr int kSourceLabelHeight = 16;

void ShowMixerError(uint32_t code) { ShowResourceMessage(OspalinErrorToStringId(int(code)), kErrorBox); }

// The maximum is asked for on each call and not cached, so nothing has to be refreshed after
// another device is selected. MixerVolumeBound covers a failed query, which makes the result
// usable as a divisor in every case.
uint32_t OutputBound() {
    uint32_t maximum = 0;
    const uint32_t code = MixerHelper.GetOutputVolumeBounds(nullptr, &maximum);
    return MixerVolumeBound(code, maximum);
}

uint32_t InputBound() {
    uint32_t maximum = 0;
    const uint32_t code = MixerHelper.GetInputVolumeBounds(nullptr, &maximum);
    return MixerVolumeBound(code, maximum);
}

// Selects the wanted device, else the first index below count that works; 0 or the last failure.
uint32_t SelectWithFallback(uint32_t(WINAPI* select)(int32_t), int32_t count, int32_t wanted) {
    // With three devices and 2 wanted, a failure at 2 leads to 0 and then 1, stopping at the first
    // that answers 0. The wanted index is tried even when count is 0, and is not tried twice.
    uint32_t code = select(wanted);
    // Bounded by the device count: a machine where no device works ends the search.
    for (int32_t index = 0; code != 0 && index < count; ++index)
        if (index != wanted) code = select(index);
    return code;
}

// How far a group's children's area lies inside each of its edges.
struct TInsets {
    int left, top, right, bottom;
};

// ClientRect gives the area for children while ClientWidth and ClientHeight give the whole group,
// so the right and bottom insets are differences. LayoutMixerPanel uses them to work out a group's
// size from its contents.
TInsets GroupInsets(TEQGroupBox* group) {
    const RECT inner = group->ClientRect();
    return TInsets{int(inner.left), int(inner.top), group->ClientWidth() - int(inner.right),
                   group->ClientHeight() - int(inner.bottom)};
}

// The louder channel sets the slider, and the scale is inverted. On a slider with Max 100 and
// bound 65535, volumes 49151 and 24575 give 75 on the upright scale and so position 25; silence
// lands on Max.
void SetVolumeSlider(TCoolSlider* slider, uint32_t left, uint32_t right, uint32_t bound) {
    const int position = MixerSliderFromVolume(std::max(left, right), slider->Max(), bound);
    slider->SetPosition(std::abs(slider->Max() - position));
}

}  // namespace

// --- The panel's groups ---

void TMainForm::CreateMixerGroups() {
    vcl::TPicture back;
    LoadButtonPicture("groupback", back);
    // Shared set-up for the three groups. The lambda holds the picture by reference, so it may
    // only be used inside this function.
    auto group = [this, &back](const char* name, const char* caption) {
        auto* box = new TEQGroupBox(this);
        box->Name = name;
        box->SetParent(this);
        box->SetCaption(caption);
        box->SetbackPicture(back);
        box->Font()->SetColor(vcl::clBlack);
        box->Font()->SetStyle(vcl::fsBold);
        return box;
    };
    LevelGroupBox = group("LevelGroupBox", "Levels");
    RecordGroupBox = group("RecordGroupBox", "Record From");
    PlaybackGroupBox = group("PlaybackGroupBox", "Playback");
    using Controls = std::initializer_list<vcl::TControl*>;
    // Once a control has a group as parent, its bounds count from that group's corner, which is
    // what LayoutMixerPanel's coordinates assume. These controls must already exist here, as the
    // loop does not test them.
    for (vcl::TControl* c : Controls{LeftChannelClipping, RightChannelClipping, EQMeter1, EQMeter2})
        c->SetParent(LevelGroupBox);
    // The power button, label and source button come from holders whose Control() may be null,
    // hence the test in this loop.
    for (vcl::TControl* c : Controls{RecordSimplePowerButton.Control(), RecordVolumeTrackBar, RecordingSourceLabel.Control(),
                                     RecSourceButton.Control(), RecordBalanceTrackBar})
        if (c) c->SetParent(RecordGroupBox);
    for (vcl::TControl* c : Controls{PlaybackVolumeTrackBar, PlaybackBalanceTrackBar}) c->SetParent(PlaybackGroupBox);
    // The source's name stands on the group's picture in black.
    if (auto* label = dynamic_cast<vcl::TLabel*>(RecordingSourceLabel.Control())) {
        label->SetTransparent(true);
        label->SetParentFont(false);
        label->Font()->SetColor(vcl::clBlack);
    }
}

// The record group across the column; below it the level group and, beside it, the playback group.
int TMainForm::LayoutMixerPanel(int left, int top, int width) {
    // Without groups nothing is placed and the caller gets its own top back, so whatever follows
    // below takes up the room.
    if (!RecordGroupBox) return top;

    // The insets are read at the group's present size and used for its new one, here and for the
    // two lower groups. The layout therefore relies on a frame whose thickness does not change
    // with the size.
    const TInsets record = GroupInsets(RecordGroupBox);
    vcl::TControl* power = RecordSimplePowerButton.Control();
    const int powerHeight = power ? power->Height() : 0;
    // The record button's middle lies at half the volume slider's top, above the slider.
    const int sliderTop = 2 * (record.top + kGroupGap) + powerHeight;
    // With a top inset of 16 and a button 24 high, sliderTop is 2 x 20 + 24 = 64. The button then
    // starts at 32 - 12 = 20 and ends at 44, with 20 pixels free above and below it.
    RecordGroupBox->SetBounds(left, top, width, sliderTop + kRecordSliderLength + kGroupPadding + record.bottom);
    if (power) power->SetBounds((width - power->Width()) / 2, sliderTop / 2 - powerHeight / 2, power->Width(), powerHeight);
    const int sliderLeft = record.left + kGroupPadding;
    RecordVolumeTrackBar->SetBounds(sliderLeft, sliderTop, kSliderThickness, kRecordSliderLength);
    const int right = sliderLeft + kSliderThickness + 2 * kGroupGap;
    const int rightWidth = std::max(RecordGroupBox->ClientWidth() - record.right - kGroupPadding - right, 0);
    // Puts the balance slider's lower edge level with the volume slider's: it starts 70 below
    // sliderTop and is 20 thick, against a length of 90.
    const int balanceTop = sliderTop + kRecordSliderLength - kSliderThickness;
    RecordBalanceTrackBar->SetBounds(right, balanceTop, rightWidth, kSliderThickness);
    const int labelBottom = sliderTop + kSourceLabelHeight;
    if (vcl::TControl* label = RecordingSourceLabel.Control()) label->SetBounds(right, sliderTop, rightWidth, kSourceLabelHeight);
    // The source button in the middle of the room between the label and the balance slider.
    if (vcl::TControl* source = RecSourceButton.Control())
        source->SetBounds(right, labelBottom + (balanceTop - labelBottom - source->Height()) / 2, source->Width(),
                          source->Height());

    // Taken from the record group's bounds as just set, so the lower row has to be laid out after
    // it.
    const int rowTop = RecordGroupBox->Top() + RecordGroupBox->Height() + kGroupGap;
    const TInsets level = GroupInsets(LevelGroupBox);
    const TInsets playback = GroupInsets(PlaybackGroupBox);
    // The playback slider decides the height of the whole row; the level group takes the same
    // height and its meters fill what is left.
    const int rowHeight = playback.top + kGroupGap + kPlaybackSliderLength + kGroupPadding + playback.bottom;
    // Two meters of 16, a gap of 4 and padding of 6 on both sides make 48 pixels plus the insets.
    // The playback group gets the remaining width, held at 0 when the column is too narrow.
    const int levelWidth = level.left + 2 * kGroupPadding + 2 * kMeterWidth + kGroupGap + level.right;
    LevelGroupBox->SetBounds(left, rowTop, levelWidth, rowHeight);
    PlaybackGroupBox->SetBounds(left + levelWidth + kGroupGap, rowTop, std::max(width - levelWidth - kGroupGap, 0),
                                rowHeight);

    const int lightTop = level.top + kGroupGap;
    const int meterTop = lightTop + kLightHeight + 2;
    // Reads the client height after SetBounds above, so it already reflects the new row height.
    const int meterHeight = std::max(LevelGroupBox->ClientHeight() - level.bottom - kGroupPadding - meterTop, 0);
    const int meterLeft[2] = {level.left + kGroupPadding, level.left + kGroupPadding + kMeterWidth + kGroupGap};
    LeftChannelClipping->SetBounds(meterLeft[0], lightTop, kMeterWidth, kLightHeight);
    RightChannelClipping->SetBounds(meterLeft[1], lightTop, kMeterWidth, kLightHeight);
    EQMeter1->SetBounds(meterLeft[0], meterTop, kMeterWidth, meterHeight);
    EQMeter2->SetBounds(meterLeft[1], meterTop, kMeterWidth, meterHeight);

    const int playLeft = playback.left + kGroupPadding;
    const int playTop = playback.top + kGroupGap;
    PlaybackVolumeTrackBar->SetBounds(playLeft, playTop, kSliderThickness, kPlaybackSliderLength);
    const int playRight = playLeft + kSliderThickness + 2 * kGroupGap;
    PlaybackBalanceTrackBar->SetBounds(
        playRight, playTop + kPlaybackSliderLength - kSliderThickness,
        std::max(PlaybackGroupBox->ClientWidth() - playback.right - kGroupPadding - playRight, 0), kSliderThickness);
    return rowTop + rowHeight;
}

// --- Reading the mixer into the sliders ---

void TMainForm::ShowOutputVolume() {
    uint32_t pair[2] = {0, 0};
    // On a failed read the sliders stay where they are; going on with the zeros would show
    // silence.
    if (MixerHelper.GetCurrentOutputVolSetting(2, pair) != 0) return;
    SetVolumeSlider(PlaybackVolumeTrackBar, pair[0], pair[1], OutputBound());
    PlaybackBalanceTrackBar->SetPosition(BalanceFromVolumes(int(pair[0]), int(pair[1]), PlaybackBalanceTrackBar->Max(),
                                                            PlaybackBalanceTrackBar->Min()));
}

void TMainForm::ShowInputVolume() {
    uint32_t values[2] = {0, 0};
    const uint32_t bound = InputBound();
    // A device that refuses the two-channel read is asked for one channel instead. In that case
    // the single value moves the volume slider and the balance slider is left alone, and if both
    // reads fail neither moves.
    if (MixerHelper.GetCurrentInputVolSetting(2, values) == 0) {
        SetVolumeSlider(RecordVolumeTrackBar, values[0], values[1], bound);
        RecordBalanceTrackBar->SetPosition(BalanceFromVolumes(int(values[0]), int(values[1]),
                                                              RecordBalanceTrackBar->Max(), RecordBalanceTrackBar->Min()));
    } else if (MixerHelper.GetCurrentInputVolSetting(1, values) == 0) {
        SetVolumeSlider(RecordVolumeTrackBar, values[0], values[0], bound);
    }
}

// --- Start and end ---

int TMainForm::FillRecordSources() {
    if (!FRecordSources) {
        try {
            FRecordSources.reset(new std::vector<std::string>());
        } catch (const std::exception&) {
            ShowResourceMessage(kMsgOutOfMemory, kErrorBox);
            return Value(kMsgOutOfMemory);
        }
    }
    // The list is refilled from the start, so after a device change no names of the former device
    // remain. A return of 0 means that at least one name was read and that all of them were.
    FRecordSources->clear();
    int32_t count = 0;
    uint32_t code = MixerHelper.GetNumberOfInputSources(&count);
    if (code != 0 || count <= 0) {
        ShowResourceMessage(kMsgNoRecordSource, kErrorBox);
        return Value(kMsgNoRecordSource);
    }
    for (int32_t i = 0; i < count; ++i) {
        // The extra byte and the zero fill keep the name terminated, and strnlen limits the length
        // even if the helper fills the whole field.
        char name[OSPALIN_SOURCE_NAME_SIZE + 1] = {};
        code = MixerHelper.GetInputSourceDescription(i, name);
        if (code != 0) {
            ShowMixerError(code);
            break;
        }
        FRecordSources->push_back(std::string(name, strnlen(name, OSPALIN_SOURCE_NAME_SIZE)));
    }
    // After a break this is the failing code, although the names read before it stay in the list.
    // Callers must test the result and not just whether the list is empty.
    return int(code);
}

int TMainForm::InitMixer(int recordingDevice, int playbackDevice) {
    if (!MixerHelper.Bound()) return 0;
    // Allocated even when no input device is found, so the list then exists but is empty, a state
    // RecSourceButtonClick tests for. On Windows class 7 no list is made here.
    if (WindowsVersionClass != 7 && !FRecordSources) {
        try {
            FRecordSources.reset(new std::vector<std::string>());
        } catch (const std::exception&) {
            ShowResourceMessage(kMsgOutOfMemory, kErrorBox);
            return Value(kMsgOutOfMemory);
        }
    }
    // The window is named before the callback thread is created, so the thread has a target for
    // its notices from its start.
    MixerHelper.SetKWMixCallbackWindow(Handle());
    MixerHelper.CreateKWMixCallbackThread();

    const int32_t inputs = MixerHelper.GetNumberOfInputDevices();
    if (inputs > 0) {
        // Trouble on the input side blanks the label or skips the volume, but does not end the
        // function: playback is still set up below. The result reports the output side only, apart
        // from the allocation failure above.
        if (SelectWithFallback(MixerHelper.SelectInputDevice, inputs, recordingDevice) != 0) {
            RecordingSourceLabel.SetCaption("");
        } else {
            bool sourcesOk = true;
            if (WindowsVersionClass != 7) {
                if (FillRecordSources() != 0) {
                    sourcesOk = false;
                } else {
                    // Index 0 stands if the mixer reports no source as selected. It is valid here
                    // because FillRecordSources returned 0, which requires at least one name.
                    FRecordSourceIndex = 0;
                    for (int32_t i = 0; i < int32_t(FRecordSources->size()); ++i)
                        if (MixerHelper.IsCurrentInputSourceSelected(i)) {
                            FRecordSourceIndex = i;
                            break;
                        }
                    MixerHelper.SelectInputSource(FRecordSourceIndex);
                    RecordingSourceLabel.SetCaption((*FRecordSources)[size_t(FRecordSourceIndex)]);
                }
            }
            if (sourcesOk) ShowInputVolume();
        }
    }

    const int32_t outputs = MixerHelper.GetNumberOfOutputDevices();
    if (outputs <= 0) return kNoOutputDevice;
    const uint32_t code = SelectWithFallback(MixerHelper.SelectOutputDevice, outputs, playbackDevice);
    if (code != 0) return int(code);
    ShowOutputVolume();
    return 0;
}

void TMainForm::ShutdownMixer() {
    // Each failure below shows a box at most; the devices are deselected and the list is freed all
    // the same.
    if (!MixerHelper.Bound()) return;
    std::unique_ptr<vcl::TRegistry> registry(new (std::nothrow) vcl::TRegistry);
    if (!registry) {
        ShowResourceMessage(kMsgRegistryObject, kErrorBox);
    } else if (!registry->OpenKey(MixerSettingsKey, true)) {
        ShowResourceMessage(kMsgRegistryKey, kErrorBox);
    } else {
        try {
            registry->WriteInteger(kLastSourceValue, FRecordSourceIndex);
        } catch (const std::exception&) {
            // Nothing reads the value back: a failed write is not worth a box at program end.
        }
    }
    MixerHelper.DeselectInputDevice();
    MixerHelper.DeselectOutputDevice();
    // With the list gone, a source notice that still arrives is ignored by the null test in
    // WMMixerInputSourceChanged.
    FRecordSources.reset();
}

// --- Sliders ---

void TMainForm::PlaybackVolumeTrackBarScroll() {
    FocusView();
    if (!MixerHelper.Bound()) return;
    uint32_t pair[2] = {0, 0};
    // Both channels are computed anew from the two sliders, so the balance slider's position
    // counts here too, and the mixer's present values serve only for the comparison below.
    MixerVolumePair(PlaybackVolumeTrackBar->Position(), PlaybackBalanceTrackBar->Position(),
                    PlaybackVolumeTrackBar->Min(), PlaybackVolumeTrackBar->Max(), OutputBound(), pair);
    uint32_t current[2] = {0, 0};
    // Written only on a real change: each write comes back as a change notice.
    if (MixerHelper.GetCurrentOutputVolSetting(2, current) == 0 && current[0] == pair[0] && current[1] == pair[1]) return;
    MixerHelper.SetCurrentOutputVolSetting(2, pair);
}

void TMainForm::PlaybackBalanceTrackBarScroll() {
    FocusView();
    if (!MixerHelper.Bound()) return;
    uint32_t current[2] = {0, 0};
    // Unlike the volume handler, this one starts from the volumes the mixer reports, so a failed
    // read has to end it: shares worked out from zeros would say nothing about the real volume.
    if (MixerHelper.GetCurrentOutputVolSetting(2, current) != 0) return;
    int left = 0, right = 0;
    // Max comes before Min in this call, the opposite of MixerVolumePair.
    VolumesFromBalance(PlaybackBalanceTrackBar->Position(), PlaybackBalanceTrackBar->Max(),
                       PlaybackBalanceTrackBar->Min(), int(current[0]), int(current[1]), left, right);
    const uint32_t pair[2] = {uint32_t(left), uint32_t(right)};
    if (pair[0] == current[0] && pair[1] == current[1]) return;
    MixerHelper.SetCurrentOutputVolSetting(2, pair);
}

void TMainForm::RecordVolumeTrackBarScroll() {
    FocusView();
    if (!MixerHelper.Bound()) return;
    const uint32_t bound = InputBound();
    uint32_t current[2] = {0, 0};
    // This read also tells whether the device takes two channels. If it fails, a single volume is
    // computed without regard to the balance slider, and compared and written as one value.
    if (MixerHelper.GetCurrentInputVolSetting(2, current) == 0) {
        uint32_t pair[2] = {0, 0};
        MixerVolumePair(RecordVolumeTrackBar->Position(), RecordBalanceTrackBar->Position(),
                        RecordVolumeTrackBar->Min(), RecordVolumeTrackBar->Max(), bound, pair);
        if (pair[0] != current[0] || pair[1] != current[1]) MixerHelper.SetCurrentInputVolSetting(2, pair);
    } else {
        const uint32_t value = MixerVolumeOne(RecordVolumeTrackBar->Position(), RecordVolumeTrackBar->Min(),
                                              RecordVolumeTrackBar->Max(), bound);
        uint32_t one = 0;
        if (MixerHelper.GetCurrentInputVolSetting(1, &one) == 0 && one == value) return;
        MixerHelper.SetCurrentInputVolSetting(1, &value);
    }
}

void TMainForm::RecordBalanceTrackBarScroll() {
    FocusView();
    if (!MixerHelper.Bound()) return;
    uint32_t current[2] = {0, 0};
    // A device without a two-channel setting ends here, so moving the balance slider has no effect
    // on it.
    if (MixerHelper.GetCurrentInputVolSetting(2, current) != 0) return;
    int left = 0, right = 0;
    VolumesFromBalance(RecordBalanceTrackBar->Position(), RecordBalanceTrackBar->Max(), RecordBalanceTrackBar->Min(),
                       int(current[0]), int(current[1]), left, right);
    const uint32_t pair[2] = {uint32_t(left), uint32_t(right)};
    if (pair[0] == current[0] && pair[1] == current[1]) return;
    MixerHelper.SetCurrentInputVolSetting(2, pair);
}

// --- Record source ---

void TMainForm::RecSourceButtonClick(vcl::TObject* sender) {
    if (WindowsVersionClass == 7) {
        // One source per device there: the button chooses the recording device.
        if (PreferencesForm && PreferencesForm->DevicesSheet && PreferencesForm->PageControl)
            PreferencesForm->PageControl->SetActivePage(PreferencesForm->DevicesSheet);
        FilePreferencesMenuClick(sender);
        return;
    }
    if (!MixerHelper.Bound() || !FRecordSources || FRecordSources->empty()) return;
    // Steps to the next source and wraps round: with three sources, index 2 is followed by 0.
    FRecordSourceIndex = FRecordSourceIndex + 1 >= int32_t(FRecordSources->size()) ? 0 : FRecordSourceIndex + 1;
    const uint32_t code = MixerHelper.SelectInputSource(FRecordSourceIndex);
    // On failure the label keeps the former name, and the next click goes on to the source after
    // the one that failed.
    if (code != 0) {
        ShowMixerError(code);
        return;
    }
    RecordingSourceLabel.SetCaption((*FRecordSources)[size_t(FRecordSourceIndex)]);
    ShowInputVolume();
}

// --- File > Preferences ---

void TMainForm::FilePreferencesMenuClick(vcl::TObject* sender) {
    if (FRecording || FPlaying || !PreferencesForm) return;
    TCommandBusyScope busy;
    // Both indexes are noted before the dialog opens, so that only a device that was really
    // changed is selected again below.
    const int recording = PreferencesForm->GetRecordingDeviceIndex();
    const int playback = PreferencesForm->GetPlaybackDeviceIndex();
    if (PreferencesForm->ShowModal() != vcl::mrOk) return;
    // Stopped before the devices are switched, and only after OK: cancelling the dialog leaves a
    // running test untouched.
    if (FLevelMonitoring) StopLevelTest();
    const int newRecording = PreferencesForm->GetRecordingDeviceIndex();
    if (newRecording != recording && MixerHelper.Bound()) {
        const uint32_t code =
            SelectWithFallback(MixerHelper.SelectInputDevice, MixerHelper.GetNumberOfInputDevices(), newRecording);
        // The format lists are rebuilt after the selection and before its result is tested, so
        // this happens even when no device could be selected.
        if (RecSettingsForm) {
            RecSettingsForm->ClearFormatLists();
            RecSettingsForm->FillFormatLists();
        }
        if (code != 0) {
            RecordingSourceLabel.SetCaption("");
            ShowMixerError(code);
        } else if (WindowsVersionClass == 7) {
            ShowInputVolume();
        } else if (FillRecordSources() == 0) {
            // Preset to -1, so the first source is taken unless the helper supplies an index. If
            // that source cannot be selected, source 0 is tried as well.
            int32_t microphone = -1;
            MixerHelper.GetMicrophoneSourceIndex(&microphone);
            FRecordSourceIndex = microphone < 0 ? 0 : microphone;
            if (MixerHelper.SelectInputSource(FRecordSourceIndex) != 0) {
                FRecordSourceIndex = 0;
                MixerHelper.SelectInputSource(0);
            }
            // The microphone index comes from the helper and not from the list, so it is checked
            // against the list's size before use.
            if (FRecordSourceIndex < int32_t(FRecordSources->size()))
                RecordingSourceLabel.SetCaption((*FRecordSources)[size_t(FRecordSourceIndex)]);
            ShowInputVolume();
        }
    }
    const int newPlayback = PreferencesForm->GetPlaybackDeviceIndex();
    if (newPlayback != playback && MixerHelper.Bound()) {
        const uint32_t code =
            SelectWithFallback(MixerHelper.SelectOutputDevice, MixerHelper.GetNumberOfOutputDevices(), newPlayback);
        if (code != 0) ShowMixerError(code);
        else ShowOutputVolume();
    }
    // A test stopped above starts again only if this setting is on; otherwise it stays off after
    // OK.
    if (Settings().AlwaysTestLevels && !FLevelMonitoring) StartLevelTest();
}

// --- Notices from the mixer ---

bool TMainForm::WMMixerOutputVolumeChanged(vcl::TMessage& message) {
    // The message's contents are not used. The volume is read afresh, so a notice that arrives
    // late still shows the present state.
    if (MixerHelper.Bound()) ShowOutputVolume();
    return true;
}

bool TMainForm::WMMixerInputVolumeChanged(vcl::TMessage& message) {
    if (MixerHelper.Bound()) ShowInputVolume();
    return true;
}

bool TMainForm::WMMixerInputSourceChanged(vcl::TMessage& message) {
    const int64_t index = int64_t(message.LParam);
    // A posted notice can arrive after the list was refilled or freed, so its index is checked
    // against the list as it is now. The comparison in 64 bits keeps a large value from being cut
    // down to a valid index.
    if (!MixerHelper.Bound() || !FRecordSources || index < 0 || index >= int64_t(FRecordSources->size())) return true;
    RecordingSourceLabel.SetCaption((*FRecordSources)[size_t(index)]);
    ShowInputVolume();
    return true;
}
