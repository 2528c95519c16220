// The analog rip hosted in the test process: the rip window over simulated drives, the analog window,
// the calibration and the record-source choice over the test build of Halvex, whose simulated sound
// card delivers a known signal whose level follows the record volume. The rip's clock is the audio the
// card delivered, so a track "ends" after its length of captured audio however fast the card runs.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HalvexTest.h"
#include "MessageBoxAnswers.h"
#include "SimDisc.h"
#include "cd/AnalogRippingProgress.h"
#include "cd/Audition.h"
#include "cd/CDRipunit.h"
#include "cd/Calibrate.h"
#include "cd/ClippingDetected.h"
#include "cd/HalvexLink.h"
#include "cd/SelectRecSource.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Forms.h"
#include "vcl/Registry.h"

namespace {

using riptest::FilesIn;
using riptest::WaveData;

constexpr uint32_t kBytesPerSecond = 44100 * 4;

const halvex_test::Library& Card() { return halvex_test::Fake(); }

uint64_t Delivered() {
    HalvexFakeWaveIn s{};
    Card().HalvexFakeState(&s);
    return s.bytesDelivered;
}

std::string DeliveredBytes() {
    std::string bytes(Card().HalvexFakeDelivered(nullptr, 0), '\0');
    Card().HalvexFakeDelivered(reinterpret_cast<uint8_t*>(&bytes[0]), uint32_t(bytes.size()));
    return bytes;
}

int64_t CardClock() { return int64_t(Delivered() / kBytesPerSecond); }

// Stand-ins for Halvex calls that fail the way a faulting library call fails inside the window's tick.
int32_t WINAPI ThrowingLevelRead(int32_t*, int32_t*) { throw std::runtime_error("level read"); }
int32_t WINAPI ThrowingVolumeRead(int32_t, int32_t*) { throw std::runtime_error("volume read"); }
int32_t WINAPI ThrowingVolumeWrite(int32_t, int32_t*) { throw std::runtime_error("volume write"); }

// The analog window's audition player as MCI reports it: its mode, empty when it is not open.
std::string AuditionMode() {
    char mode[64] = {};
    if (mciSendStringA("status kestruneanalogaudition mode", mode, sizeof mode, nullptr) != 0) return "";
    return mode;
}

// The visible form of that class, if any.
template <class T>
T* Shown() {
    for (int i = 0; i < vcl::Screen->FormCount(); ++i)
        if (auto* f = dynamic_cast<T*>(vcl::Screen->Forms(i)))
            if (f->Visible()) return f;
    return nullptr;
}

// Runs the steps in order, each until it says done, every few milliseconds inside whatever modal loop
// the program is in. A step that opens a modal window posts its click, so that it ends first.
class Script {
public:
    explicit Script(std::vector<std::function<bool()>> steps) {
        steps_ = std::move(steps);
        next_ = 0;
        timer_ = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
            if (next_ < steps_.size() && steps_[next_]()) ++next_;
        });
    }
    ~Script() {
        KillTimer(nullptr, timer_);
        steps_.clear();
    }
    size_t Done() const { return next_; }

private:
    static inline std::vector<std::function<bool()>> steps_;
    static inline size_t next_ = 0;
    UINT_PTR timer_;
};

using riptest::OpenedDocument;

class AnalogRipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record sources are the lines of one device's mixer unless a test says otherwise.
        savedClass_ = WindowsVersionClass;
        WindowsVersionClass = 5;
        ASSERT_EQ(BindHalvex(testsupport::BinFolder() + "halvex-fake\\"), "");
        ASSERT_TRUE(Card().HalvexFakeSetup);
        configuration.SetString("Autolookup CDDB", "0");
        configuration.SetString("CD Ripping Method", "0");
        // Calibrations and choices of earlier runs are out of the way (the snapshots put them back).
        for (const char* key : {"CD Info", "Calibration"}) {
            vcl::TRegistry reg;
            reg.SetRootKey(HKEY_CURRENT_USER);
            if (reg.OpenKey(std::string("\\Software\\Arvane Audio\\Kestrune\\") + key, false))
                for (const std::string& name : reg.GetValueNames()) reg.DeleteValue(name);
        }
        {
            vcl::TRegistry reg;
            reg.SetRootKey(HKEY_CURRENT_USER);
            if (reg.OpenKey("\\Software\\Arvane Audio\\Kestrune\\Configuration", false)) {
                reg.DeleteValue("CD Source");
                reg.DeleteValue("Volume Saved");
            }
        }
        TSettings s = Settings();
        s.TempFilesPath = work.Path();
        SetSettings(s);
        RipBusy = ListingTracks = AnalogMethod = RecordSourcePrepared = false;
        NewDiscPending = true;
        DriveCount = 0;
        CurrentRecordSource = 0;
        AnalogRip = TAnalogRipState();
        AnalogClockSeconds = CardClock;
        RipEditorLink = TRipEditorLink();
        RipEditorLink.MainWindow = [this] { return &mainWindow; };
        riptest::LinkRipToFolder(RipEditorLink, work, opened);
        AnalogRippingProgressFrm = new TAnalogRippingProgressFrm(vcl::Application);
        CalibrateFrm = new TCalibrateFrm(vcl::Application);
        clippingDetectedForm = new TclippingDetectedForm(vcl::Application);
        AuditionForm = new TAuditionForm(vcl::Application);
    }
    void TearDown() override {
        delete CDRipForm;
        CDRipForm = nullptr;
        for (vcl::TForm* f : std::initializer_list<vcl::TForm*>{selectRecSourceFrm, AuditionForm, clippingDetectedForm,
                                                                 CalibrateFrm, AnalogRippingProgressFrm})
            delete f;
        selectRecSourceFrm = nullptr;
        AuditionForm = nullptr;
        clippingDetectedForm = nullptr;
        CalibrateFrm = nullptr;
        AnalogRippingProgressFrm = nullptr;
        RecordSourceNames.clear();
        RipEditorLink = TRipEditorLink();
        UnbindHalvex();
        WindowsVersionClass = savedClass_;
    }

    // The card, the disc, the rip window (which takes the mixer's notices), then the record sources
    // read as at start-up, and the analog method chosen.
    void Open(const std::string& card, const std::string& tracks) {
        ASSERT_EQ(Card().HalvexFakeSetup(card.c_str()), 0) << card;
        sim.drives[0].tracks = tracks;
        sim.Apply();
        CDRipForm = new TCDRipForm(vcl::Application);
        CDRipForm->DoCreate();
        CDRipForm->Show();
        ASSERT_TRUE(testsupport::PumpUntil([] { return CDRipForm->TrackListView->Items().Count() > 0; }));
        selectRecSourceFrm = new TselectRecSourceFrm(vcl::Application);
        selectRecSourceFrm->DoCreate();
    }
    void ChooseAnalog() {
        WORD key = 'N';
        CDRipForm->FormKeyUp(key, vcl::ssAlt);
        ASSERT_TRUE(AnalogMethod);
    }
    // A calibration stored for the disc: the slider's position (0 is the loudest).
    void StoreCalibration(int position) {
        cdInfo.SetString("CD ID1", DiscKey);
        calibration.SetDword("CD ID1", DWORD(position));
    }
    std::string Value(const char* key, const char* name) {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(std::string("\\Software\\Arvane Audio\\Kestrune\\") + key) || !reg.ValueExists(name))
            return "(none)";
        return reg.GetDataType(name) == REG_DWORD ? std::to_string(reg.ReadInteger(name)) : reg.ReadString(name);
    }
    static bool WindowReady() {
        TAnalogRippingProgressFrm* w = AnalogRippingProgressFrm;
        return w->Visible() && w->startBtn->Enabled() && !AnalogRip.Capturing;
    }
    static bool Start() {
        if (!WindowReady()) return false;
        AnalogRippingProgressFrm->startBtn->Click();
        return true;
    }
    static bool Exit() {
        if (!WindowReady()) return false;
        AnalogRippingProgressFrm->CancelButton->Click();
        return true;
    }
    bool WavFilesLeft() {
        for (const std::string& f : FilesIn(work.Path()))
            if (f.size() > 4 && vcl::SameText(f.substr(f.size() - 4), ".wav")) return true;
        return false;
    }

    testsupport::RegistryKeySnapshot configuration{"Software\\Arvane Audio\\Kestrune\\Configuration"};
    testsupport::RegistryKeySnapshot cdInfo{"Software\\Arvane Audio\\Kestrune\\CD Info"};
    testsupport::RegistryKeySnapshot calibration{"Software\\Arvane Audio\\Kestrune\\Calibration"};
    testsupport::TempFolder work;
    riptest::SimMachine sim;
    vcl::TForm mainWindow{nullptr, "TAnalogTestMain"};
    std::vector<OpenedDocument> opened;
    int savedClass_ = 0;
};

TEST(AnalogRipTables, RecorderCodesVolumesAndCalibrationSteps) {
    const std::pair<int, int> codes[] = {{0, 0},     {201, 115}, {202, 104}, {203, 116}, {204, 117},
                                         {205, 118}, {206, 119}, {207, 120}, {208, 319}, {-1, 319}};
    for (const auto& c : codes) EXPECT_EQ(HalvexErrorToMessageId(c.first), c.second) << c.first;

    for (int value : {0, 1, 128, 200, 255}) EXPECT_EQ(VolumeToSliderValue(SliderValueToVolume(value)), value);
    EXPECT_EQ(SliderValueToVolume(255), 65535);
    // One clipping tick from slider value 200 gives 190, the volume 48,830; below 20 a tick changes nothing.
    const std::pair<int, int> steps[] = {{200, 190}, {255, 243}, {20, 19}, {19, 19}, {0, 0}};
    for (const auto& s : steps) EXPECT_EQ(CalibrationStep(s.first), s.second) << s.first;
    EXPECT_EQ(SliderValueToVolume(CalibrationStep(200)), 48830);
}

// The CD line is found by name, else by the mixer's CD line (the line itself, also when it comes
// first), else the user chooses; on every input layout of the card.
TEST_F(AnalogRipTest, SelectsTheRecordSourceOfTheCdDriveOnEveryMixerLayout) {
    struct Case {
        const char* sources;
        int expected;  // -1: the user is asked
    };
    const Case cases[] = {
        {"Line In,CD Audio@cd,Microphone@mic", 1},
        {"Compact Disc@cd,Line In,Microphone@mic", 0},
        {"Line In,Microphone@mic,Aux", -1},
    };
    bool opened = false;
    for (const char* layout : {"mux", "mixer", "mute"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout) + " " + c.sources);
            const std::string card = std::string("input=") + layout + ";sources=" + c.sources +
                                     ";outputs=Wave@wave,CD Audio@cd";
            if (!opened) {
                Open(card, "audio 0 300");
                opened = true;
            } else {
                ASSERT_EQ(Card().HalvexFakeSetup(card.c_str()), 0);
                selectRecSourceFrm->FormCreate();
            }
            vcl::TRegistry reg;
            reg.SetRootKey(HKEY_CURRENT_USER);
            if (reg.OpenKey("\\Software\\Arvane Audio\\Kestrune\\Configuration", false)) {
                reg.DeleteValue("CD Source");
                reg.DeleteValue("Volume Saved");
            }
            // The CD line of the speakers is muted: the first analog rip unmutes it.
            const int cdMute = Card().HalvexFakeControl(0, "CD Audio", "mute");
            ASSERT_GE(cdMute, 0);
            Card().HalvexFakeSetValue(cdMute, 1);
            RecordSourcePrepared = false;
            CurrentRecordSource = -5;

            Script choose({[] {
                TselectRecSourceFrm* f = Shown<TselectRecSourceFrm>();
                if (!f) return false;
                f->recSourceComboBox->SetItemIndex(2);
                f->RecSourceComboBoxChange();
                f->CloseButton->Click();
                return true;
            }});
            ChooseAnalog();
            const int expected = c.expected < 0 ? 2 : c.expected;
            EXPECT_EQ(choose.Done(), c.expected < 0 ? 1u : 0u) << "the record-source window is shown only when asked";
            EXPECT_EQ(CurrentRecordSource, expected);
            EXPECT_EQ(CDRipForm->RecSourceComboBox->ItemIndex(), expected);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(Halvex.KWIsCurrentInputSourceSelected(i), i == expected ? 1 : 0) << i;
            if (c.expected >= 0) {
                EXPECT_EQ(Card().HalvexFakeValue(cdMute, 0), 0u) << "the CD line is unmuted";
                EXPECT_TRUE(CDLineWasMuted);
            } else {
                EXPECT_EQ(Value("Configuration", "CD Source"), "2");
                // From now on the stored choice is used without asking.
                Halvex.KWSelectInputSource(0);
                RecordSourcePrepared = false;
                CDRipForm->SelectCDRecordSource();
                EXPECT_EQ(CurrentRecordSource, 2);
                EXPECT_EQ(Halvex.KWIsCurrentInputSourceSelected(2), 1);
            }
        }
    }
}

// The player engine's input devices as the simulated card shows them (each input a device of its own, as
// the newest systems show them), with the engine's selections kept.
namespace engine_devices {
std::vector<int> selected;
int32_t WINAPI Count() { return Halvex.KWGetNumberOfInputDevices(); }
uint16_t WINAPI Describe(int32_t index, char* text) {
    char name[HALVEX_NAME_SIZE + 1] = {};
    if (Halvex.KWGetInputDeviceDescription(index, name) != HALVEX_OK) return CORVASH_INPUT_DESCRIPTION;
    lstrcpynA(text, name, int(CORVASH_DESCRIPTION_SIZE));
    return 0;
}
uint16_t WINAPI Select(int32_t index) {
    if (index < 0 || index >= Count()) return CORVASH_BAD_INPUT_INDEX;
    selected.push_back(index);
    return 0;
}
}  // namespace engine_devices

// On the newest systems the record sources are the recording devices: the preferred one is taken at
// start, the CD device is found by name and becomes the engine's and Halvex's, and the rip records it,
// not the device the system prefers (here a microphone turned down to silence).
TEST_F(AnalogRipTest, OnTheNewestSystemsTheCdDeviceIsChosenAndRecorded) {
    WindowsVersionClass = 7;
    engine_devices::selected.clear();
    TPlayerEngine fake;
    fake.GetNumberOfInputDevices = engine_devices::Count;
    fake.GetInputDeviceDescription = engine_devices::Describe;
    fake.SelectInputDevice = engine_devices::Select;
    TPlayerEngineOverride engine(fake);
    TSettings s = Settings();
    s.RecordingDevice = 2;
    SetSettings(s);
    std::vector<int> asked;
    RipEditorLink.IsCurrentInputSourceSelected = [&asked](int index) {
        asked.push_back(index);
        return index == 2;
    };

    Open("devices=Line In,CD Audio@cd,Microphone@mic;default=2;outputs=Wave@wave,CD Audio@cd", "audio 0 150");
    EXPECT_EQ(RecordSourceNames, (std::vector<std::string>{"Line In", "CD Audio", "Microphone"}));
    EXPECT_EQ(engine_devices::selected, std::vector<int>{2}) << "the preferred recording device at start";
    Card().HalvexFakeSetValue(Card().HalvexFakeControl(3, "Microphone", "volume"), 0);
    Card().HalvexFakeSetValue(Card().HalvexFakeControl(2, "CD Audio", "volume"), 90 * 257);

    ChooseAnalog();
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2})) << "the mixer helper tells the current device";
    EXPECT_EQ(engine_devices::selected, (std::vector<int>{2, 1}));
    EXPECT_EQ(CurrentRecordSource, 1);
    EXPECT_EQ(CDRipForm->RecSourceComboBox->ItemIndex(), 1);
    EXPECT_EQ(CDRipForm->RecSourceComboBox->Items()[1], "CD Audio");
    EXPECT_EQ(ReadRecordVolume(), 90 * 257) << "the record volume is the CD device's";

    StoreCalibration(55);
    CDRipForm->SelectAllButtonClick();
    Script script({Start});
    CDRipForm->RipToEditButtonClick();
    EXPECT_EQ(script.Done(), 1u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].audio.find_first_not_of('\0'), std::string::npos) << "the CD device was recorded";

    // Another device chosen in the box is the engine's too.
    CDRipForm->RecSourceComboBox->SetItemIndex(0);
    CDRipForm->RecSourceComboBoxChange();
    EXPECT_EQ(engine_devices::selected.back(), 0);
    EXPECT_EQ(CurrentRecordSource, 0);

    // A preferred device the engine refuses is told, and leaves the record-source window's box empty.
    s.RecordingDevice = 9;
    SetSettings(s);
    testsupport::MessageBoxAnswers boxes;
    selectRecSourceFrm->FormCreate();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, LoadResourceString(CorvashErrorToStringId(TEngineCode(CORVASH_BAD_INPUT_INDEX))));
    EXPECT_EQ(selectRecSourceFrm->recSourceComboBox->Items().Count(), 0);
}

// Another program changing the record source or its volume: the box and the slider follow. When the
// rip window goes, the record volume and the CD line's mute are as they were before.
TEST_F(AnalogRipTest, TheBoxAndTheSliderFollowTheMixer) {
    Open("sources=Line In,CD Audio@cd,Microphone@mic;outputs=Wave@wave,CD Audio@cd", "audio 0 300");
    const int cdMute = Card().HalvexFakeControl(0, "CD Audio", "mute");
    const int cdVolume = Card().HalvexFakeControl(1, "CD Audio", "volume");
    Card().HalvexFakeSetValue(cdMute, 1);
    Card().HalvexFakeSetValue(cdVolume, 50 * 257);  // above the floor a selection raises the level to
    configuration.SetString("Volume Saved", "100");
    ChooseAnalog();
    EXPECT_EQ(Card().HalvexFakeValue(cdMute, 0), 0u);
    // The saved volume is written to the mixer; the slider shows it through the mixer's notice.
    EXPECT_TRUE(testsupport::PumpUntil([] { return AnalogRippingProgressFrm->SliderValue() == 100; }, 3000));
    EXPECT_EQ(ReadRecordVolume(), 100 * 257);

    Card().HalvexFakeSetValue(cdVolume, 60 * 257);
    EXPECT_TRUE(testsupport::PumpUntil([] { return AnalogRippingProgressFrm->SliderValue() == 60; }, 3000));

    // Line In chosen in the system's mixer.
    ASSERT_EQ(CurrentRecordSource, 1);
    Halvex.KWSelectInputSource(0);
    EXPECT_TRUE(testsupport::PumpUntil([] { return CDRipForm->RecSourceComboBox->ItemIndex() == 0; }, 3000));
    EXPECT_EQ(CurrentRecordSource, 0);

    Halvex.KWSelectInputSource(1);
    testsupport::PumpUntil([] { return CurrentRecordSource == 1; }, 3000);
    AnalogRippingProgressFrm->SetSliderValue(70);
    delete CDRipForm;
    CDRipForm = nullptr;
    EXPECT_EQ(Card().HalvexFakeValue(cdMute, 0), 1u) << "the CD line is muted again";
    EXPECT_EQ(Card().HalvexFakeValue(cdVolume, 0), 50u * 257) << "the record volume found at the selection is back";
    EXPECT_EQ(Value("Configuration", "Volume Saved"), "70");
}

// Two tracks ripped to the editor: the second starts by itself. The first is paused; a resume the
// recorder refuses leaves it paused (nothing plays on unrecorded); the next resume continues. Each
// file holds exactly what the card delivered while it was recorded, so there is no gap and no loss,
// and is as long as its track within the second the end of a track may run over.
TEST_F(AnalogRipTest, RipsTracksInRealTimeWithPauseAndContinueLeavingNoGap) {
    Open("speed=2", "audio 0 300, audio 300 150");
    ChooseAnalog();
    StoreCalibration(55);  // slider value 200: loud, no clipping
    CDRipForm->SelectAllButtonClick();
    testsupport::MessageBoxAnswers boxes;
    uint64_t atPause = 0;
    int pausedTicks = 0;
    bool stoodStill = true;
    auto* w = AnalogRippingProgressFrm;
    Script script({
        Start,
        [&] {
            if (!AnalogRip.Capturing || Delivered() < kBytesPerSecond) return false;
            w->StopButton->Click();
            atPause = Delivered();
            return true;
        },
        [&] {
            if (++pausedTicks < 30) return false;
            stoodStill = Delivered() - atPause < 4 * 4410;  // at most a buffer in flight
            Card().HalvexFakeFail("start");
            w->StopButton->Click();
            return true;
        },
        [&] {
            EXPECT_EQ(w->StopButton->Caption(), "&Continue");
            EXPECT_EQ(sim.Log().find("E resume"), std::string::npos) << "a refused resume leaves the track paused";
            Card().HalvexFakeFail("");
            w->StopButton->Click();
            return true;
        },
    });
    CDRipForm->RipToEditButtonClick();
    EXPECT_EQ(script.Done(), 4u);
    EXPECT_TRUE(stoodStill) << "the card captured while paused";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("Error code 118"), std::string::npos) << boxes.Boxes()[0].text;

    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].title, "Disk0Track1.wav");
    EXPECT_EQ(opened[1].title, "Disk0Track2.wav");
    const double first = double(opened[0].audio.size()) / kBytesPerSecond;
    const double second = double(opened[1].audio.size()) / kBytesPerSecond;
    EXPECT_GE(first, 4.0);
    EXPECT_LE(first, 4.0 + 3);
    EXPECT_GE(second, 2.0);
    EXPECT_LE(second, 2.0 + 3);
    EXPECT_TRUE(opened[0].audio + opened[1].audio == DeliveredBytes()) << "the files are the captured audio, whole";

    const std::string log = sim.Log();
    for (const char* entry : {"E tray lock", "E play 0 300", "E pause", "E resume", "E play 300 450", "E stop",
                              "E tray unlock"})
        EXPECT_NE(log.find(entry), std::string::npos) << entry << " in " << log;
}

// A rip to burn of a disc without a calibration: the calibration is offered once, at the first track;
// declining it records at input level 99, and the next track starts by itself.
TEST_F(AnalogRipTest, ARipToBurnOffersTheCalibrationOnceAndRunsTrackAfterTrack) {
    Open("peak=20000;speed=4", "audio 0 150, audio 150 150");
    ChooseAnalog();
    CDRipForm->SelectAllButtonClick();
    int laterPrompts = 0;
    Script script({
        [] {
            TCalibrationNotFoundFrm* prompt = Shown<TCalibrationNotFoundFrm>();
            if (!prompt) return false;
            prompt->DontCalibrate->Click();
            return true;
        },
        Start,
        [&] {
            if (TCalibrationNotFoundFrm* prompt = Shown<TCalibrationNotFoundFrm>()) {
                ++laterPrompts;
                prompt->DontCalibrate->Click();
            }
            return false;
        },
    });
    CDRipForm->RipToBurnButtonClick();
    EXPECT_EQ(script.Done(), 2u);
    EXPECT_EQ(laterPrompts, 0);
    EXPECT_EQ(Halvex.KWGetCurrentInputLevel(), 99);
    for (int row : {0, 1}) {
        EXPECT_EQ(TrackList[size_t(row)]->State, 1) << row;
        EXPECT_GE(WaveData(TrackList[size_t(row)]->Path).size(), 2u * kBytesPerSecond) << row;
    }
}

// Exit while recording cancels the job and leaves no file; a recorder that cannot open the device
// says so and leaves the window ready for another start.
TEST_F(AnalogRipTest, ExitWhileRecordingLeavesNoFile) {
    Open("speed=2", "audio 0 300, audio 300 150");
    ChooseAnalog();
    StoreCalibration(55);
    CDRipForm->SelectAllButtonClick();
    testsupport::MessageBoxAnswers boxes;
    Card().HalvexFakeFail("open");
    auto* w = AnalogRippingProgressFrm;
    Script script({
        Start,
        [&] {
            if (boxes.Boxes().empty()) return false;
            EXPECT_TRUE(w->startBtn->Enabled());
            EXPECT_FALSE(w->StopButton->Enabled());
            Card().HalvexFakeFail("");
            return true;
        },
        Start,
        [&] {
            if (!AnalogRip.Capturing || Delivered() < kBytesPerSecond) return false;
            w->CancelButton->Click();
            return true;
        },
    });
    CDRipForm->RipToEditButtonClick();
    EXPECT_EQ(script.Done(), 4u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("Unable to use the Record device"), std::string::npos);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(WavFilesLeft());
    EXPECT_EQ(RipStatus, kRipCancelled);
    EXPECT_EQ(sim.Log().find("E play 300 450"), std::string::npos) << "the job ended with the cancelled track";
}

// A loud track lights the clipping lamp; in a rip to edit, Discard keeps the window open for another
// try (Exit then ends the job with nothing), and Edit hands the clipped track on.
TEST_F(AnalogRipTest, ClippingOffersDiscardOrEdit) {
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "discard");
        if (!CDRipForm) {
            Open("speed=4", "audio 0 150");
            ChooseAnalog();
            StoreCalibration(0);  // full volume: the card clips
        }
        opened.clear();
        bool lit = false;
        auto* w = AnalogRippingProgressFrm;
        std::vector<std::function<bool()>> steps = {
            Start,
            [&] {
                lit = lit || w->ClippingLightOn();
                TclippingDetectedForm* f = Shown<TclippingDetectedForm>();
                if (!f) return false;
                (edit ? f->EditButton : f->DiscardButton)->Click();
                return true;
            },
        };
        // After Discard the window stays for another try; Exit ends the job.
        if (!edit)
            steps.push_back(Exit);
        Script script(steps);
        CDRipForm->RipToEditButtonClick();
        EXPECT_EQ(script.Done(), steps.size());
        EXPECT_TRUE(lit);
        if (edit) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_GE(opened[0].audio.size(), 2u * kBytesPerSecond);
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_FALSE(WavFilesLeft());
        }
    }
}

// A loud track in a rip to burn offers the audition, which plays the recording; "Add in Burn List"
// keeps the recording for the burn list; "Edit Ripped Info" opens it in the editor, and the file stays
// for the document.
TEST_F(AnalogRipTest, ClippingInARipToBurnOffersTheAudition) {
    Open("speed=4", "audio 0 150");
    ChooseAnalog();
    StoreCalibration(0);
    CDRipForm->SelectAllButtonClick();
    const std::string file = work.Path() + "Disk0Track1.wav";
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "add");
        DeleteFileA(file.c_str());
        opened.clear();
        TrackList[0]->State = 0;
        bool played = false;
        Script script({
            Start,
            [&] {
                TAuditionForm* f = Shown<TAuditionForm>();
                if (!f) return false;
                f->AuditionButton->Click();
                played = AuditionMode() == "playing";
                (edit ? f->EditButton : f->AddButton)->Click();
                return true;
            },
        });
        CDRipForm->RipToBurnButtonClick();
        EXPECT_EQ(script.Done(), 2u);
        EXPECT_TRUE(played) << "Audition plays the recording";
        EXPECT_EQ(AuditionMode(), "") << "the player is closed with the window";
        EXPECT_GE(WaveData(file).size(), 2u * kBytesPerSecond);
        if (edit) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].path, file);
            EXPECT_EQ(opened[0].title, "Disk0Track1.wav");
            EXPECT_EQ(TrackList[0]->State, 0);
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(TrackList[0]->State, 1) << "the track is ripped for the burn list";
        }
    }
}

// A loud first track of a rip to burn whose audition prompt and analog window are both closed with
// their close boxes: the job ends there, in the rip window, and the next track is never played. (The
// track itself was recorded to its end and counts as ripped.)
TEST_F(AnalogRipTest, ClosingTheClippedTracksWindowsEndsTheRipToBurn) {
    Open("speed=4", "audio 0 150, audio 150 150");
    ChooseAnalog();
    StoreCalibration(0);
    CDRipForm->SelectAllButtonClick();
    auto closeBox = [](vcl::TForm* f) { PostMessageA(f->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); };
    bool nextTrackRecorded = false;
    Script script({
        Start,
        [&] {
            TAuditionForm* f = Shown<TAuditionForm>();
            if (!f) return false;
            closeBox(f);
            return true;
        },
        [&] {
            if (Shown<TAuditionForm>() || !WindowReady()) return false;
            closeBox(AnalogRippingProgressFrm);
            return true;
        },
        // Only when the job went on: the next track's prompt is discarded and its window left.
        [&] {
            TAuditionForm* f = Shown<TAuditionForm>();
            if (!f) return false;
            nextTrackRecorded = true;
            f->DiscardButton->Click();
            return true;
        },
        Exit,
    });
    CDRipForm->RipToBurnButtonClick();
    EXPECT_EQ(script.Done(), 3u);
    EXPECT_FALSE(nextTrackRecorded);
    EXPECT_EQ(sim.Log().find("E play 150 300"), std::string::npos) << sim.Log();
    EXPECT_TRUE(CDRipForm->Visible()) << "the job ends in the rip window";
    EXPECT_FALSE(RipBusy);
    EXPECT_EQ(TrackList[0]->State, 1);
    EXPECT_EQ(TrackList[1]->State, 0);
    EXPECT_FALSE(vcl::FileExists(work.Path() + "Disk0Track2.wav"));
}

// The calibration plays the track with only the level measured and lowers the record volume on each
// clipping tick until the loudest passage stays below clipping: from a volume too loud and from one
// too quiet (the calibration starts at input level 99). Accept stores the slider's position for the
// disc, which the next rip of the disc finds.
TEST_F(AnalogRipTest, CalibrationConvergesBelowClippingFromTooLoudAndTooQuiet) {
    Open("peak=40000;speed=2", "audio 0 4500");
    ChooseAnalog();
    for (int startValue : {255, 30}) {
        SCOPED_TRACE(startValue);
        AnalogRip = TAnalogRipState();
        AnalogRippingProgressFrm->SetSliderValue(startValue);  // the first run: no stored calibration to load
        int good = 0;
        int finalValue = -1;
        auto* w = AnalogRippingProgressFrm;
        Script script({
            [&] {
                // No calibration for this disc yet on the first run: the prompt offers one.
                if (startValue == 255) {
                    TCalibrationNotFoundFrm* prompt = Shown<TCalibrationNotFoundFrm>();
                    if (!prompt) return false;
                    prompt->CalibrateNow->Click();
                } else {
                    if (!WindowReady()) return false;
                    w->SetSliderValue(startValue);
                    // Posted: the calibration window runs modally, and this step must end first.
                    PostMessageA(w->CalibrateBtn->Handle(), BM_CLICK, 0, 0);
                }
                return true;
            },
            [&] {
                if (!CalibrateFrm->Visible() || !AnalogRip.Capturing) return false;
                const float l = w->ledRowLeft->Progress(), r = w->ledRowRight->Progress();
                good = (l > 0.5f && l <= 0.95f && r > 0.5f && r <= 0.95f) ? good + 1 : 0;
                if (good < 150) return false;  // steady over three ticks
                finalValue = VolumeToSliderValue(ReadRecordVolume());
                CalibrateFrm->exitBtn->Click();
                return true;
            },
            Exit,
        });
        CDRipForm->RipToEditButtonClick();
        ASSERT_EQ(script.Done(), 3u);
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(WavFilesLeft()) << "a calibration only measures";
        // Level at value v: at most 122 x v / 255 (the card's peak of 40,000 against full scale), clipping
        // above 95, so the volume ends within a step below about 200.
        EXPECT_LE(finalValue, 200);
        EXPECT_GE(finalValue, 185) << "stopped well below the point of clipping";
        EXPECT_EQ(w->SliderValue(), finalValue) << "the slider follows the mixer";
        EXPECT_TRUE(w->recomendedVolume->Checked());
        EXPECT_EQ(Value("CD Info", "CD ID1"), DiscKey);
        EXPECT_EQ(Value("Calibration", "CD ID1"), std::to_string(255 - finalValue));
        EXPECT_EQ(Value("CD Info", "CD ID2"), "(none)") << "the same disc keeps its entry";
    }
    AnalogRip = TAnalogRipState();
    LoadCalibrationForDisc();
    EXPECT_TRUE(AnalogRip.CalibrationFound);
}

TEST_F(AnalogRipTest, StoredCalibrationsAreFoundByDiscAndNewDiscsAppended) {
    Open("", "audio 0 300");
    cdInfo.SetString("CD ID1", "150 450");
    cdInfo.SetString("CD ID2", "999");
    cdInfo.SetString("CD ID3", "150 450");
    cdInfo.SetString("CD ID5", "150 450");  // after a gap: never read
    calibration.SetDword("CD ID1", 10);
    calibration.SetDword("CD ID2", 20);
    calibration.SetDword("CD ID3", 30);
    calibration.SetDword("CD ID5", 50);
    const std::string key = DiscKey;
    DiscKey = "150 450";
    LoadCalibrationForDisc();
    EXPECT_TRUE(AnalogRip.CalibrationFound);
    EXPECT_EQ(AnalogRippingProgressFrm->recVolumeControl->Position(), 30) << "the later of two entries wins";

    DiscKey = "777";
    LoadCalibrationForDisc();
    EXPECT_FALSE(AnalogRip.CalibrationFound);
    AnalogRippingProgressFrm->recVolumeControl->SetPosition(77);
    SaveCalibrationForDisc();
    EXPECT_EQ(Value("CD Info", "CD ID4"), "777");
    EXPECT_EQ(Value("Calibration", "CD ID4"), "77");
    AnalogRippingProgressFrm->recVolumeControl->SetPosition(78);
    SaveCalibrationForDisc();
    EXPECT_EQ(Value("Calibration", "CD ID4"), "78");
    EXPECT_EQ(Value("CD Info", "CD ID6"), "(none)");
    DiscKey = key;
}

// A failure inside the tick of a rip stops the capture and the drive, says where it happened, and
// leaves the window ready: the next Start rips the track whole.
TEST_F(AnalogRipTest, AFailingLevelReadStopsTheRipAndTheNextStartRipsTheTrack) {
    Open("speed=2", "audio 0 300");
    ChooseAnalog();
    StoreCalibration(55);
    CDRipForm->SelectAllButtonClick();
    testsupport::MessageBoxAnswers boxes;
    const auto levelRead = Halvex.AudioGetRecordLevel;
    auto* w = AnalogRippingProgressFrm;
    uint64_t atFailure = 0;
    Script script({
        Start,
        [&] {
            if (!AnalogRip.Capturing) return false;
            Halvex.AudioGetRecordLevel = ThrowingLevelRead;
            return true;
        },
        [&] {
            if (boxes.Boxes().empty()) return false;
            Halvex.AudioGetRecordLevel = levelRead;
            EXPECT_FALSE(AnalogRip.Capturing);
            EXPECT_EQ(RipStatus, kRipRunning);
            EXPECT_TRUE(WindowReady());
            EXPECT_TRUE(w->CalibrateBtn->Enabled());
            EXPECT_FALSE(w->StopButton->Enabled()) << "nothing left to pause";
            EXPECT_NE(sim.Log().find("E stop"), std::string::npos) << sim.Log();
            atFailure = Delivered();
            return true;
        },
        Start,
    });
    CDRipForm->RipToEditButtonClick();
    EXPECT_EQ(script.Done(), 4u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error : Exception at location 3. Please free some resources and try again.");
    EXPECT_NE(boxes.Boxes()[0].flags & MB_ICONERROR, 0u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_GE(opened[0].audio.size(), 4u * kBytesPerSecond) << "the second start recorded the whole track";
    EXPECT_TRUE(opened[0].audio == DeliveredBytes().substr(size_t(atFailure)))
        << "the file holds the second recording only";
}

// In a calibration the clipping tick reads and sets the record volume; a failure in either stops the
// calibration with the step's number, and the calibration window offers a restart.
TEST_F(AnalogRipTest, AFailingVolumeStepStopsTheCalibration) {
    Open("peak=40000;speed=2", "audio 0 4500");
    ChooseAnalog();
    struct Case {
        int step;
        halvex::P_KWGetCurrentInputVolSetting read;
        halvex::P_KWSetCurrentInputVolSetting write;
    };
    const Case cases[] = {{4, ThrowingVolumeRead, nullptr}, {5, nullptr, ThrowingVolumeWrite}};
    const auto read = Halvex.KWGetCurrentInputVolSetting;
    const auto write = Halvex.KWSetCurrentInputVolSetting;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        AnalogRip = TAnalogRipState();
        AnalogRippingProgressFrm->SetSliderValue(255);  // loud: the first tick clips
        testsupport::MessageBoxAnswers boxes;
        int polls = 0;
        Script script({
            [] {
                // Each job offers a calibration while none is stored for the disc.
                TCalibrationNotFoundFrm* prompt = Shown<TCalibrationNotFoundFrm>();
                if (!prompt) return false;
                prompt->CalibrateNow->Click();
                return true;
            },
            [&] {
                // After the notice of the calibration's input level, which reads the volume too; the
                // first tick comes later.
                if (!CalibrateFrm->Visible() || !AnalogRip.Capturing || ++polls < 5) return false;
                if (c.read) Halvex.KWGetCurrentInputVolSetting = c.read;
                if (c.write) Halvex.KWSetCurrentInputVolSetting = c.write;
                return true;
            },
            [&] {
                if (boxes.Boxes().empty()) return false;
                Halvex.KWGetCurrentInputVolSetting = read;
                Halvex.KWSetCurrentInputVolSetting = write;
                EXPECT_FALSE(AnalogRip.Capturing);
                EXPECT_EQ(RipStatus, kRipRunning);
                EXPECT_TRUE(CalibrateFrm->restartBtn->Enabled());
                EXPECT_FALSE(CalibrateFrm->StopBtn->Enabled());
                EXPECT_EQ(CalibrateFrm->Label1->Caption(), "Calibration Stop");
                CalibrateFrm->Close();
                return true;
            },
            Exit,
        });
        CDRipForm->RipToEditButtonClick();
        EXPECT_EQ(script.Done(), 4u);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Error : Exception at location " + std::to_string(c.step) +
                                              ". Please free some resources and try again.");
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(WavFilesLeft());
        EXPECT_EQ(Value("CD Info", "CD ID1"), "(none)") << "a failed calibration is not stored";
    }
}

// After a clipped rip to edit is discarded, Audition plays the recording over MCI and the button
// follows; a recording MCI refuses shows MCI's own text.
TEST_F(AnalogRipTest, AuditionPlaysTheRecordingAndStops) {
    Open("speed=4", "audio 0 150");
    ChooseAnalog();
    StoreCalibration(0);
    CDRipForm->SelectAllButtonClick();
    testsupport::MessageBoxAnswers boxes;
    auto* w = AnalogRippingProgressFrm;
    std::string refusedText;
    Script script({
        Start,
        [] {
            TclippingDetectedForm* f = Shown<TclippingDetectedForm>();
            if (!f) return false;
            f->DiscardButton->Click();
            return true;
        },
        [&] {
            if (!WindowReady() || !w->AuditionButton->Enabled()) return false;
            w->AuditionButton->Click();
            EXPECT_EQ(w->AuditionButton->Caption(), "&Audition Stop");
            EXPECT_EQ(AuditionMode(), "playing");
            char length[32] = {};
            mciSendStringA("set kestruneanalogaudition time format milliseconds", nullptr, 0, nullptr);
            mciSendStringA("status kestruneanalogaudition length", length, sizeof length, nullptr);
            EXPECT_GE(atoi(length), 2000) << "the player holds the recording";
            w->AuditionButton->Click();
            EXPECT_EQ(w->AuditionButton->Caption(), "&Audition");
            EXPECT_EQ(AuditionMode(), "") << "the player is closed";
            // A recording that is no wave file any more.
            HANDLE f = CreateFileA(AnalogRip.WaveFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(f, "not a wave", 10, &written, nullptr);
            CloseHandle(f);
            const MCIERROR e = mciSendStringA(("open \"" + AnalogRip.WaveFile + "\" type waveaudio alias probe").c_str(),
                                              nullptr, 0, nullptr);
            EXPECT_NE(e, 0u) << "MCI takes the broken file";
            char text[256] = {};
            mciGetErrorStringA(e, text, sizeof text);
            refusedText = text;
            w->AuditionButton->Click();
            EXPECT_EQ(AuditionMode(), "");
            w->CancelButton->Click();
            return true;
        },
    });
    CDRipForm->RipToEditButtonClick();
    EXPECT_EQ(script.Done(), 3u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_FALSE(refusedText.empty());
    EXPECT_EQ(boxes.Boxes()[0].text, refusedText);
    EXPECT_EQ(AuditionMode(), "");
    EXPECT_FALSE(WavFilesLeft());
}

}  // namespace
