// Ospalin over the simulated sound card (MUX, MIXER and mute-only input mixers), its notices, and the
// mixer panel of a hosted main window driven by it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DocsFixture.h"
#include "FakeSoundCard.h"
#include "TestSupport.h"
#include "controls/CoolSliderH.h"
#include "controls/CoolSliderV.h"
#include "editor/Main.h"
#include "editor/MixerHelper.h"
#include "editor/MixerMath.h"
#include "editor/Preferences.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/Registry.h"

// Set, the next allocation on this thread that is allowed to fail (new (std::nothrow)) fails, as in a
// process out of memory.
thread_local bool failNextNothrowNew = false;

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failNextNothrowNew) {
        failNextNothrowNew = false;
        return nullptr;
    }
    return std::malloc(size ? size : 1);
}

namespace {

struct Fake {
#define OSPALIN_TEST_FAKE(ret, name, params) ret(*name) params = nullptr;
    HALVEX_FAKE_EXPORTS(OSPALIN_TEST_FAKE)
#undef OSPALIN_TEST_FAKE
} fake;

// Binds the test build of Ospalin and its card controls once.
bool BindFake() {
    static bool bound = false;
    if (bound) return true;
    if (!BindMixerHelper(testsupport::BinFolder() + "ospalin-fake").empty()) return false;
    HMODULE module = GetModuleHandleA((testsupport::BinFolder() + "ospalin-fake\\Ospalin.dll").c_str());
    if (!module) return false;
#define OSPALIN_TEST_BIND(ret, name, params) \
    fake.name = reinterpret_cast<decltype(fake.name)>(reinterpret_cast<void*>(GetProcAddress(module, #name)));
    HALVEX_FAKE_EXPORTS(OSPALIN_TEST_BIND)
#undef OSPALIN_TEST_BIND
    bound = fake.HalvexFakeSetup != nullptr;
    return bound;
}

// A window of the test that counts the mixer notices posted to it.
struct NoticeWindow {
    HWND window = nullptr;
    static int counts[3];
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m >= WM_MIXER_OUTPUT_VOLUME_CHANGED && m <= WM_MIXER_INPUT_SOURCE_CHANGED) {
            ++counts[m - WM_MIXER_OUTPUT_VOLUME_CHANGED];
            if (m == WM_MIXER_INPUT_SOURCE_CHANGED) lastSource = int(lp);
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    static int lastSource;
    NoticeWindow() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "OspalinTestNotices";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        counts[0] = counts[1] = counts[2] = 0;
    }
    ~NoticeWindow() { DestroyWindow(window); }
};
int NoticeWindow::counts[3];
int NoticeWindow::lastSource = -1;

void Settle() { testsupport::PumpUntil([] { return false; }, 150); }

std::string SourceName(int32_t index) {
    char name[OSPALIN_SOURCE_NAME_SIZE] = {};
    if (MixerHelper.GetInputSourceDescription(index, name) != 0) return "<failed>";
    return name;
}

class OspalinTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BindFake()) GTEST_SKIP() << "the test build of Ospalin.dll is not built";
    }
    // Resets the card and selects device 0 of each kind.
    void Card(const char* description) {
        ASSERT_EQ(fake.HalvexFakeSetup(description), 0) << description;
        ASSERT_EQ(MixerHelper.SelectInputDevice(0), 0u);
        ASSERT_EQ(MixerHelper.SelectOutputDevice(0), 0u);
    }
};

TEST_F(OspalinTest, SourcesOfEachInputLayout) {
    for (const char* layout : {"input=mux", "input=mixer", "input=mute"}) {
        const std::string description = std::string(layout) + ";sources=Line In,Microphone@mic,CD Audio@cd,Aux";
        Card(description.c_str());
        int32_t count = 0;
        ASSERT_EQ(MixerHelper.GetNumberOfInputSources(&count), 0u) << layout;
        ASSERT_EQ(count, 4) << layout;
        EXPECT_EQ(SourceName(1), "Microphone") << layout;
        EXPECT_EQ(SourceName(4), "<failed>") << layout;
        int32_t mic = -1;
        EXPECT_EQ(MixerHelper.GetMicrophoneSourceIndex(&mic), 0u);
        EXPECT_EQ(mic, 1) << layout;
        EXPECT_EQ(MixerHelper.IsCurrentInputSourceSelected(0), 1u) << layout;

        ASSERT_EQ(MixerHelper.SelectInputSource(2), 0u) << layout;
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(MixerHelper.IsCurrentInputSourceSelected(i), i == 2 ? 1u : 0u) << layout;
        if (std::string(layout) == "input=mute") {
            // Selecting by muting: every other source line is muted.
            const char* names[] = {"Line In", "Microphone", "CD Audio", "Aux"};
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(fake.HalvexFakeValue(fake.HalvexFakeControl(1, names[i], "mute"), 0), i == 2 ? 0u : 1u) << names[i];
        }
        // The record volume is the selected source's own.
        const uint32_t pair[2] = {1000, 2000};
        ASSERT_EQ(MixerHelper.SetCurrentInputVolSetting(2, pair), 0u);
        EXPECT_EQ(fake.HalvexFakeValue(fake.HalvexFakeControl(1, "CD Audio", "volume"), 1), 2000u) << layout;
        uint32_t back[2] = {0, 0};
        ASSERT_EQ(MixerHelper.GetCurrentInputVolSetting(2, back), 0u);
        EXPECT_EQ(back[1], 2000u);
    }
}

TEST_F(OspalinTest, CallsBeforeADeviceAndBadIndexesAnswerTheirCodes) {
    ASSERT_EQ(fake.HalvexFakeSetup("input=mux;sources=A,B"), 0);
    MixerHelper.DeselectInputDevice();
    MixerHelper.DeselectOutputDevice();
    int32_t count = 5;
    EXPECT_EQ(MixerHelper.GetNumberOfInputSources(&count), uint32_t(OSPALIN_NO_INPUT_DEVICE));
    uint32_t pair[2];
    EXPECT_EQ(MixerHelper.GetCurrentOutputVolSetting(2, pair), uint32_t(OSPALIN_NO_OUTPUT_DEVICE));
    EXPECT_EQ(MixerHelper.SelectInputDevice(1), uint32_t(OSPALIN_BAD_INPUT_INDEX));
    EXPECT_EQ(MixerHelper.SelectOutputDevice(-1), uint32_t(OSPALIN_BAD_OUTPUT_INDEX));
}

TEST_F(OspalinTest, NoticesArePostedOnlyForRealChanges) {
    NoticeWindow notices;
    MixerHelper.SetKWMixCallbackWindow(notices.window);
    ASSERT_EQ(MixerHelper.CreateKWMixCallbackThread(), 0u);
    Card("input=mux;sources=Line,Microphone@mic");
    Settle();
    NoticeWindow::counts[0] = NoticeWindow::counts[1] = NoticeWindow::counts[2] = 0;

    const int32_t wave = fake.HalvexFakeControl(0, "", "volume");
    fake.HalvexFakeSetValue(wave, 30000);
    Settle();
    EXPECT_EQ(NoticeWindow::counts[0], 1);
    fake.HalvexFakeSetValue(wave, 30000);  // the same value again: the mixer notifies, nothing changed
    Settle();
    EXPECT_EQ(NoticeWindow::counts[0], 1);

    fake.HalvexFakeSetValue(fake.HalvexFakeControl(1, "Line", "volume"), 123);
    Settle();
    EXPECT_EQ(NoticeWindow::counts[1], 1);

    ASSERT_EQ(MixerHelper.SelectInputSource(1), 0u);
    Settle();
    EXPECT_EQ(NoticeWindow::counts[2], 1);
    EXPECT_EQ(NoticeWindow::lastSource, 1);
    MixerHelper.SetKWMixCallbackWindow(nullptr);
}

TEST(MixerMath, SliderAndVolumeArithmetic) {
    // A failed bounds query and a zero bound both give 65535, never a division by zero.
    EXPECT_EQ(MixerVolumeBound(0, 0), 65535u);
    EXPECT_EQ(MixerVolumeBound(115, 1000), 65535u);
    EXPECT_EQ(MixerVolumeBound(0, 1000), 1000u);
    EXPECT_EQ(MixerSliderFromVolume(65535, 100, 65535), 100);
    EXPECT_EQ(MixerSliderFromVolume(32767, 100, 65535), 50);
    EXPECT_EQ(MixerSliderFromVolume(500, 100, 0), 1);

    struct Pair {
        int position, balance;
        uint32_t left, right;
    };
    const Pair pairs[] = {
        {0, 50, 65535, 65535},    // top of the inverted slider, centred
        {50, 50, 32767, 32767},   // half way
        {0, 25, 65535, 32767},    // balance left: the right channel half as loud
        {0, 75, 32767, 65535},    // balance right
        {100, 0, 0, 0},           // silence
    };
    for (const Pair& p : pairs) {
        uint32_t pair[2] = {9, 9};
        MixerVolumePair(p.position, p.balance, 0, 100, 65535, pair);
        EXPECT_EQ(pair[0], p.left) << p.position << " " << p.balance;
        EXPECT_EQ(pair[1], p.right) << p.position << " " << p.balance;
    }
    EXPECT_EQ(MixerVolumeOne(25, 0, 100, 65535), 49151u);
    uint32_t pair[2];
    MixerVolumePair(10, 10, 5, 5, 65535, pair);  // an empty range divides by nothing
    EXPECT_EQ(pair[0], 0u);
}

// --- The panel ---

class MixerPanelTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        if (!BindFake()) GTEST_SKIP() << "the test build of Ospalin.dll is not built";
        docstest::DocsTest::SetUp();
        // The source list is a panel of the versions before class 7 (which a default Wine reports).
        savedClass = WindowsVersionClass;
        WindowsVersionClass = 5;
    }
    void TearDown() override {
        WindowsVersionClass = savedClass;
        docstest::DocsTest::TearDown();
    }
    int savedClass = 0;
    const TMainTransportControls& C() { return form->TransportControls(); }
    std::string Label() { return form->StandIns().RecordingSourceLabel.Caption(); }
    bool NoticeQueued() {
        MSG m;
        return PeekMessageA(&m, form->Handle(), WM_MIXER_OUTPUT_VOLUME_CHANGED, WM_MIXER_INPUT_SOURCE_CHANGED,
                            PM_NOREMOVE) != 0;
    }
};

TEST_F(MixerPanelTest, StartsFromTheMixerAndFollowsItsChanges) {
    ASSERT_EQ(fake.HalvexFakeSetup("input=mux;sources=Line,Microphone@mic,CD@cd"), 0);
    // The mixer's second source is the selected one before the program starts.
    fake.HalvexFakeSetValue(fake.HalvexFakeControl(1, "", "mux"), 0);
    MixerHelper.SetKWMixCallbackWindow(nullptr);
    MixerHelper.SelectInputDevice(0);
    MixerHelper.SelectInputSource(1);
    fake.HalvexFakeSetValue(fake.HalvexFakeControl(1, "Microphone", "volume"), 16384);

    // A recording device the mixer does not know: its first working device is taken.
    EXPECT_EQ(form->InitMixer(7, 0), 0);
    EXPECT_EQ(Label(), "Microphone");
    EXPECT_EQ(form->TransportState().FRecordSourceIndex, 1);
    EXPECT_EQ(C().RecordVolumeTrackBar->Position(), 75);  // inverted: a quarter volume is low
    EXPECT_EQ(C().PlaybackVolumeTrackBar->Position(), 0);

    // A change made elsewhere moves the slider.
    fake.HalvexFakeSetValue(fake.HalvexFakeControl(0, "", "volume"), 32767);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return C().PlaybackVolumeTrackBar->Position() == 50; }));
    const uint32_t leftLouder[2] = {100, 50};
    MixerHelper.SetCurrentOutputVolSetting(2, leftLouder);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return C().PlaybackBalanceTrackBar->Position() == 25; }));

    // A source change of an index beyond the list changes nothing.
    SendMessageA(form->Handle(), WM_MIXER_INPUT_SOURCE_CHANGED, 0, 9);
    EXPECT_EQ(Label(), "Microphone");
    SendMessageA(form->Handle(), WM_MIXER_INPUT_SOURCE_CHANGED, 0, 2);
    EXPECT_EQ(Label(), "CD");
    EXPECT_EQ(form->TransportState().FRecordSourceIndex, 1);

    // The button steps through the sources and wraps.
    form->RecSourceButtonClick(nullptr);
    EXPECT_EQ(Label(), "CD");
    form->RecSourceButtonClick(nullptr);
    EXPECT_EQ(Label(), "Line");
    EXPECT_EQ(MixerHelper.IsCurrentInputSourceSelected(0), 1u);
    form->ShutdownMixer();
}

TEST_F(MixerPanelTest, ASliderWritesOnceAndTheNoticeStartsNoLoop) {
    ASSERT_EQ(fake.HalvexFakeSetup("input=mute;sources=Line,Microphone@mic"), 0);
    ASSERT_EQ(form->InitMixer(0, 0), 0);
    Settle();
    const int32_t wave = fake.HalvexFakeControl(0, "", "volume");

    C().PlaybackVolumeTrackBar->SetPosition(20);
    C().PlaybackBalanceTrackBar->SetPosition(50);
    form->PlaybackVolumeTrackBarScroll();
    EXPECT_EQ(fake.HalvexFakeValue(wave, 0), 52428u);
    EXPECT_EQ(fake.HalvexFakeValue(wave, 1), 52428u);
    Settle();
    EXPECT_FALSE(NoticeQueued()) << "the notice of the write is handled once and writes nothing back";
    EXPECT_EQ(C().PlaybackVolumeTrackBar->Position(), 20);

    // Balance to 75 with both channels at v: the left channel becomes v - v x 50 div 100.
    C().PlaybackBalanceTrackBar->SetPosition(75);
    form->PlaybackBalanceTrackBarScroll();
    EXPECT_EQ(fake.HalvexFakeValue(wave, 0), 52428u - 52428u * 50 / 100);
    EXPECT_EQ(fake.HalvexFakeValue(wave, 1), 52428u);
    Settle();
    EXPECT_FALSE(NoticeQueued());

    // The record slider writes the selected source's volume.
    C().RecordVolumeTrackBar->SetPosition(0);
    C().RecordBalanceTrackBar->SetPosition(50);
    form->RecordVolumeTrackBarScroll();
    EXPECT_EQ(fake.HalvexFakeValue(fake.HalvexFakeControl(1, "Line", "volume"), 0), 65535u);
    Settle();
    EXPECT_FALSE(NoticeQueued());
    form->ShutdownMixer();
}

// At the end the last record source is written; when the registry object cannot be made or the key
// cannot be opened the user is told once, and the mixer is let go all the same.
TEST_F(MixerPanelTest, ShutdownWritesTheLastSourceOrSaysWhyItCannot) {
    const std::string settingsKey = TMainForm::MixerSettingsKey;
    testsupport::RegistryKeySnapshot keep{settingsKey.substr(1)};
    struct Case {
        const char* what;
        std::string key;
        bool noMemory;
        int message;  // 0: none
    };
    const Case cases[] = {
        {"written", settingsKey, false, 0},
        {"key not opened", settingsKey + "\\" + std::string(300, 'k'), false, 185},
        {"object not made", settingsKey, true, 183},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fake.HalvexFakeSetup("input=mux;sources=Line,Microphone@mic,CD@cd"), 0);
        ASSERT_EQ(form->InitMixer(0, 0), 0);
        form->RecSourceButtonClick(nullptr);
        const int32_t source = form->TransportState().FRecordSourceIndex;
        keep.DeleteValue("Last Record Source Selected");
        boxes->Clear();
        TMainForm::MixerSettingsKey = c.key;
        failNextNothrowNew = c.noMemory;
        form->ShutdownMixer();
        failNextNothrowNew = false;
        TMainForm::MixerSettingsKey = settingsKey;

        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(settingsKey, true));
        if (c.message == 0) {
            EXPECT_TRUE(boxes->Boxes().empty());
            EXPECT_EQ(registry.ReadInteger("Last Record Source Selected"), source);
        } else {
            ASSERT_EQ(boxes->Boxes().size(), 1u);
            EXPECT_EQ(boxes->Boxes()[0].text, LoadResourceString(TStringId(c.message)));
            EXPECT_EQ(boxes->Boxes()[0].flags & MB_ICONMASK, unsigned(MB_ICONERROR));
            EXPECT_FALSE(registry.ValueExists("Last Record Source Selected"));
        }
        EXPECT_EQ(form->TransportState().FRecordSources, nullptr) << "the sources are let go";
    }
}

// The player engine's devices, which the preferences list: three recording devices, as the simulated
// card below has them, and two playback devices.
const char* const kRecordingDevices[] = {"Line In", "Microphone", "CD Audio"};
const char* const kPlaybackDevices[] = {"Speakers", "Headphones"};
uint16_t Describe(const char* const* names, int32_t count, int32_t index, char* description) {
    if (index < 0 || index >= count) return CORVASH_BAD_INPUT_INDEX;
    lstrcpynA(description, names[index], CORVASH_DESCRIPTION_SIZE);
    return 0;
}
int32_t WINAPI RecordingDeviceCount() { return 3; }
int32_t WINAPI PlaybackDeviceCount() { return 2; }
uint16_t WINAPI RecordingDeviceName(int32_t index, char* description) {
    return Describe(kRecordingDevices, 3, index, description);
}
uint16_t WINAPI PlaybackDeviceName(int32_t index, char* description) {
    return Describe(kPlaybackDevices, 2, index, description);
}
std::vector<int32_t> engineInputs, engineOutputs;
uint16_t WINAPI EngineInputTaken(int32_t index) {
    engineInputs.push_back(index);
    return 0;
}
uint16_t WINAPI EngineOutputTaken(int32_t index) {
    engineOutputs.push_back(index);
    return 0;
}
uint16_t WINAPI FirstDevicePreferred(int32_t* index) {
    *index = 0;
    return 0;
}
uint16_t WINAPI FolderTaken(const char*) { return 0; }

TPlayerEngine EngineWithDevices() {
    TPlayerEngine engine = PlayerEngine;
    engine.SetTempPath = FolderTaken;
    engine.GetNumberOfInputDevices = RecordingDeviceCount;
    engine.GetNumberOfOutputDevices = PlaybackDeviceCount;
    engine.GetInputDeviceDescription = RecordingDeviceName;
    engine.GetOutputDeviceDescription = PlaybackDeviceName;
    engine.SelectInputDevice = EngineInputTaken;
    engine.SelectOutputDevice = EngineOutputTaken;
    engine.GetPreferredInputDeviceIndex = FirstDevicePreferred;
    engine.GetPreferredOutputDeviceIndex = FirstDevicePreferred;
    return engine;
}

// The devices the panel hands to the mixer helper, recorded on their way to it.
struct HandedDevices {
    static std::vector<int32_t> inputs, outputs;
    static uint32_t(WINAPI* selectInput)(int32_t);
    static uint32_t(WINAPI* selectOutput)(int32_t);
    static uint32_t WINAPI Input(int32_t index) {
        inputs.push_back(index);
        return selectInput(index);
    }
    static uint32_t WINAPI Output(int32_t index) {
        outputs.push_back(index);
        return selectOutput(index);
    }
    HandedDevices() {
        inputs.clear();
        outputs.clear();
        selectInput = MixerHelper.SelectInputDevice;
        selectOutput = MixerHelper.SelectOutputDevice;
        MixerHelper.SelectInputDevice = Input;
        MixerHelper.SelectOutputDevice = Output;
    }
    ~HandedDevices() {
        MixerHelper.SelectInputDevice = selectInput;
        MixerHelper.SelectOutputDevice = selectOutput;
    }
};
std::vector<int32_t> HandedDevices::inputs, HandedDevices::outputs;
uint32_t(WINAPI* HandedDevices::selectInput)(int32_t) = nullptr;
uint32_t(WINAPI* HandedDevices::selectOutput)(int32_t) = nullptr;

// Preferences OK with other devices hands them to the mixer helper: the record slider then shows and sets
// the new recording device's volume, and before class 7 its microphone is the source. On a class 7 system
// the Rec Source button opens the preferences on their "Devices" page for this.
TEST_F(MixerPanelTest, PreferencesHandTheNewDevicesToTheMixer) {
    const std::string prefsKey = "\\Software\\Arvane Audio\\Kestrune Tests\\Mixer Preferences";
    // The preferences keep their settings under a key of the test, removed at the end.
    struct KeyOfTheTest {
        std::string saved = TPreferencesForm::SettingsKey;
        explicit KeyOfTheTest(const std::string& key) { TPreferencesForm::SettingsKey = key; }
        ~KeyOfTheTest() {
            vcl::TRegistry().DeleteKey(TPreferencesForm::SettingsKey);
            TPreferencesForm::SettingsKey = saved;
        }
    } keyOfTheTest(prefsKey);
    TPlayerEngineOverride engine{EngineWithDevices()};
    const struct {
        const char* name;
        int versionClass;
        bool bySourceButton;
        int32_t recording;
        const char* label;  // null: not shown on this class
    } cases[] = {
        {"File > Preferences", 5, false, 1, "Microphone"},
        {"Rec Source on class 7", 7, true, 2, nullptr},
    };
    vcl::TRegistry registry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.DeleteKey(prefsKey);  // the stored devices are -1, the engine's preferred first ones
        WindowsVersionClass = c.versionClass;
        ASSERT_EQ(fake.HalvexFakeSetup("devices=Line In,Microphone@mic,CD Audio@cd"), 0);
        // Every recording device at full volume but the one chosen below, at a quarter.
        for (int32_t d = 0; d < 3; ++d)
            fake.HalvexFakeSetValue(fake.HalvexFakeControl(1 + d, kRecordingDevices[d], "volume"),
                                    d == c.recording ? 16384 : 65535);
        ASSERT_EQ(form->InitMixer(0, 0), 0);
        EXPECT_EQ(C().RecordVolumeTrackBar->Position(), 0);
        std::unique_ptr<TPreferencesForm> owned(new TPreferencesForm(nullptr));
        TPreferencesForm* prefs = owned.get();
        prefs->DoCreate();
        PreferencesForm = prefs;
        boxes->Clear();

        HandedDevices handed;
        bool devicesPage = false;
        constexpr UINT kStep = WM_APP + 78;
        prefs->SetMessageHandler(kStep, [&](vcl::TMessage&) {
            devicesPage = prefs->PageControl->ActivePage() == prefs->DevicesSheet;
            prefs->InputDevicesComboBox->SetItemIndex(c.recording);
            prefs->OutputDevicesComboBox->SetItemIndex(1);
            prefs->AlwaysTestLevelsCheckBox->SetChecked(false);
            prefs->OkButton->Click();
            return true;
        });
        PostMessageA(prefs->Handle(), kStep, 0, 0);
        if (c.bySourceButton)
            form->StandIns().RecSourceButton.Control()->Click();
        else
            form->MenuItems().FilePreferencesMenu->Click();
        prefs->SetMessageHandler(kStep, nullptr);

        if (c.bySourceButton) {
            EXPECT_TRUE(devicesPage) << "the preferences open on \"Devices\"";
        }
        EXPECT_EQ(engineInputs.empty() ? -9 : engineInputs.back(), c.recording) << "the player engine has them too";
        EXPECT_EQ(engineOutputs.empty() ? -9 : engineOutputs.back(), 1);
        EXPECT_EQ(HandedDevices::inputs.empty() ? -9 : HandedDevices::inputs.front(), c.recording);
        EXPECT_EQ(HandedDevices::outputs.empty() ? -9 : HandedDevices::outputs.front(), 1);
        EXPECT_TRUE(boxes->Boxes().empty()) << boxes->Boxes().front().text;
        if (c.label) {
            EXPECT_EQ(Label(), c.label);
        }
        EXPECT_EQ(C().RecordVolumeTrackBar->Position(), 75) << "the new device's quarter volume";

        // The slider now sets the new device's volume and leaves the old one's.
        C().RecordVolumeTrackBar->SetPosition(50);
        C().RecordBalanceTrackBar->SetPosition(50);
        form->RecordVolumeTrackBarScroll();
        EXPECT_EQ(fake.HalvexFakeValue(fake.HalvexFakeControl(1 + c.recording, kRecordingDevices[c.recording], "volume"), 0),
                  32767u);
        EXPECT_EQ(fake.HalvexFakeValue(fake.HalvexFakeControl(1, kRecordingDevices[0], "volume"), 0), 65535u);

        form->ShutdownMixer();
    }
}

}  // namespace
