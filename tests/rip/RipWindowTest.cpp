// The rip window hosted in the test process over the real ripping library and simulated drives: the
// listing, rips to edit and to burn compared with the disc's audio, cancel, failures and keys. The
// editor is stood in for by the hand-over functions the window calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "DovrikOnly.h"
#include "MessageBoxAnswers.h"
#include "SimDisc.h"
#include "WindowLook.h"
#include "cd/CDBurnUnit.h"
#include "cd/CDRipunit.h"
#include "cd/RipEngines.h"
#include "services/Settings.h"
#include "vcl/Forms.h"
#include "vcl/Registry.h"

namespace {

using riptest::FilesIn;
using riptest::SimMachine;
using riptest::TrackAudio;
using riptest::WaveData;

using riptest::OpenedDocument;

class RipWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        configuration.SetString("Autolookup CDDB", "0");
        configuration.SetString("CD Ripping Method", "0");
        TSettings s = Settings();
        s.TempFilesPath = work.Path();
        SetSettings(s);
        RipBusy = ListingTracks = AnalogMethod = false;
        NewDiscPending = true;
        DriveCount = 0;
        RipEditorLink = TRipEditorLink();
        RipEditorLink.CommandBusy = &commandBusy;
        RipEditorLink.MainWindow = [this] { return &mainWindow; };
        riptest::LinkRipToFolder(RipEditorLink, work, opened);
    }
    void TearDown() override {
        delete form;
        form = nullptr;
        RipEditorLink = TRipEditorLink();
    }

    // Makes and shows the window; the disc is listed 100 ms after the show.
    void Open() {
        sim.Apply();
        form = new TCDRipForm(vcl::Application);
        form->DoCreate();
        form->Show();
        ASSERT_TRUE(testsupport::PumpUntil([this] { return form->TrackListView->Items().Count() > 0; }))
            << "the disc was not listed";
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < form->TrackListView->Items().Count(); ++i)
            rows.push_back(form->TrackListView->Items()[i]->Caption());
        return rows;
    }
    void Tick(std::initializer_list<int> rows) {
        for (int r : rows) form->TrackListView->Items()[r]->SetChecked(true);
    }
    // A rip to edit of two tracks while the temp-files folder gives a temp file for the first only:
    // the job is refused with the temp-file message before any track is ripped, and nothing is left,
    // in the folder or under an empty name in the current folder.
    void ExpectRipToEditRefusedWithoutTempFile() {
        Open();
        Tick({0, 1});
        int names = 0;
        auto made = RipEditorLink.GetTempWaveFileName;
        RipEditorLink.GetTempWaveFileName = [&] { return ++names == 1 ? made() : std::string(); };
        const std::string logBefore = sim.Log();
        testsupport::MessageBoxAnswers boxes;
        form->RipToEditButtonClick();
        const bool strayWave = GetFileAttributesA(".wav") != INVALID_FILE_ATTRIBUTES;
        DeleteFileA(".wav");
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        for (const testsupport::ShownBox& box : boxes.Boxes())
            EXPECT_NE(box.text.find("Error code 123"), std::string::npos) << box.text;
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(sim.Log(), logBefore) << "no track was read";
        EXPECT_EQ(FilesIn(work.Path()), std::vector<std::string>()) << "the temp file made for the first track went";
        EXPECT_FALSE(strayWave) << "a track was written as \".wav\" in the current folder";
        EXPECT_FALSE(RipBusy);
        EXPECT_TRUE(form->Visible());
    }

    testsupport::RegistryKeySnapshot configuration{"Software\\Arvane Audio\\Kestrune\\Configuration"};
    testsupport::TempFolder work;
    SimMachine sim;
    vcl::TForm mainWindow{nullptr, "TRipTestMain"};
    bool commandBusy = false;
    std::vector<OpenedDocument> opened;
    TCDRipForm* form = nullptr;
};

// Runs action every few milliseconds inside whatever modal loop the window is in, until it says done.
class DuringRip {
public:
    explicit DuringRip(std::function<bool()> action) {
        current = std::move(action);
        timer_ = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
            if (current && current()) current = nullptr;
        });
    }
    ~DuringRip() {
        KillTimer(nullptr, timer_);
        current = nullptr;
    }
    bool Done() const { return !current; }

private:
    static inline std::function<bool()> current;
    UINT_PTR timer_;
};

TEST_F(RipWindowTest, ListsTheAudioTracksAndBuildsTheDiscKey) {
    Open();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Disk0Track1.wav", "Disk0Track2.wav"}));
    EXPECT_EQ(form->TrackListView->Items()[0]->SubItems()[0], "  00:00:04");
    EXPECT_EQ(form->TrackListView->Items()[1]->SubItems()[0], "  00:00:02");
    // Every track's start + 150, the data track's too, then the end of the last track + 150.
    EXPECT_EQ(DiscKey, "150 450 600 1200");
    EXPECT_EQ(TrackIndexOfRow(1), 1);
    EXPECT_FALSE(ListingTracks);
    EXPECT_FALSE(commandBusy);
    EXPECT_EQ(form->DriveListComboBox->Items()[0], "( E: )  -  Sim CD-ROM");

    // A name already taken in the work folder moves the new rows to the next disk number.
    work.WriteFile("Disk0Track1.wav", "x");
    form->RefreshButtonClick();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Disk1Track1.wav", "Disk1Track2.wav"}));
}

TEST_F(RipWindowTest, AFailedListingLeavesNoFlagSet) {
    sim.faults = {"ripping.tracks=exception:Drive fell over"};
    testsupport::MessageBoxAnswers boxes;
    sim.Apply();
    form = new TCDRipForm(vcl::Application);
    form->DoCreate();
    form->Show();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !boxes.Boxes().empty(); }));
    EXPECT_NE(boxes.Boxes()[0].text.find("A006"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_EQ(form->TrackListView->Items().Count(), 0);
    EXPECT_FALSE(form->RipToEditButton->Enabled());
    // Left set, they would block every later refresh and the closing of the program.
    EXPECT_FALSE(ListingTracks);
    EXPECT_FALSE(commandBusy);
}

TEST_F(RipWindowTest, ManyTracksAreListedUpToNinetyNine) {
    std::string tracks;
    for (int i = 0; i < 120; ++i) tracks += (i ? ", audio " : "audio ") + std::to_string(i * 10) + " 10";
    sim.drives[0].tracks = tracks;
    Open();
    EXPECT_EQ(form->TrackListView->Items().Count(), kMaxTrackRows);
    EXPECT_EQ(Rows().back(), "Disk0Track99.wav");
}

TEST_F(RipWindowTest, RipToEditOpensEveryTickedTrackBitExact) {
    sim.drives[0].tracks = "audio 0 300, data 300 100, audio 400 150, audio 550 75";
    Open();
    Tick({0, 2});
    size_t rowsDuringRip = 0;
    // A device change between tracks must not clear the list the rip walks.
    DuringRip deviceChange([&] {
        if (!NotFirstTrack || !form->RippingProgress()) return false;
        SendMessageA(form->Handle(), WM_DEVICECHANGE, 0x8000, 0);
        rowsDuringRip = size_t(form->TrackListView->Items().Count());
        return true;
    });
    form->RipToEditButtonClick();
    EXPECT_TRUE(deviceChange.Done());
    EXPECT_EQ(rowsDuringRip, 3u);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].title, "Disk0Track1.wav");
    EXPECT_TRUE(opened[0].audio == TrackAudio(1, 0, 300));
    EXPECT_EQ(opened[1].title, "Disk0Track3.wav");
    EXPECT_TRUE(opened[1].audio == TrackAudio(4, 550, 75));
    EXPECT_FALSE(RipBusy);
    EXPECT_FALSE(mainWindow.Visible() == false) << "the editor is shown";
    // Only the two documents' files remain: no empty temp file, no ".wav" beside them.
    std::vector<std::string> files = FilesIn(work.Path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {vcl::ExtractFileName(opened[0].path), vcl::ExtractFileName(opened[1].path)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

TEST_F(RipWindowTest, NoTickRipsTheSelectedRowAndAnUnreadableTrackIsSkipped) {
    sim.drives[0].tracks = "audio 0 75, audio 75 75, audio 150 75";
    sim.faults = {"ripping.read.2=fail"};
    Open();
    testsupport::MessageBoxAnswers boxes;
    form->SelectAllButtonClick();
    form->RipToEditButtonClick();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("Unable to rip track"), std::string::npos);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[1].audio == TrackAudio(3, 150, 75));
    EXPECT_EQ(FilesIn(work.Path()).size(), 2u) << "the unreadable track left no file";

    opened.clear();
    form->ClearAllButtonClick();
    form->TrackListView->SetItemIndex(-1);
    form->RipToEditButtonClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, "Disk0Track1.wav") << "row 0 is ripped when nothing is ticked or selected";
}

TEST_F(RipWindowTest, CancelMidTrackKeepsTheTracksBefore) {
    sim.readPace = 300;
    Open();
    Tick({0, 1});
    DuringRip cancel([&] {
        TRippingProgressFrm* p = form->RippingProgress();
        if (!NotFirstTrack || !p || RippingLibrary.ASPIGetRippingProgress() == 0) return false;
        p->CancelButtonClick();
        return true;
    });
    form->RipToEditButtonClick();
    EXPECT_TRUE(cancel.Done());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].audio == TrackAudio(1, 0, 300));
    EXPECT_EQ(FilesIn(work.Path()).size(), 1u) << "the cancelled track left no file";
}

TEST_F(RipWindowTest, AStartRefusedByTheLibraryHandsNothingOver) {
    sim.faults = {"ripping.save=status:9"};
    Open();
    testsupport::MessageBoxAnswers boxes;
    RipStatus = kRipOk;  // what the track before left
    form->RipToEditButtonClick();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("00000009"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_TRUE(FilesIn(work.Path()).empty());
}

TEST_F(RipWindowTest, ATempFolderThatGivesNoFileRefusesTheRipToEdit) { ExpectRipToEditRefusedWithoutTempFile(); }

TEST_F(RipWindowTest, RipToBurnWritesTheCleanedCaptionIntoTheWorkFolder) {
    Open();
    form->TrackListView->Items()[1]->SetCaption("AC/DC: Live?");
    Tick({1});
    form->RipToBurnButtonClick();
    EXPECT_EQ(form->TrackListView->Items()[1]->Caption(), "ACDC Live");
    const std::string file = work.Path() + "ACDC Live.wav";
    EXPECT_TRUE(WaveData(file) == TrackAudio(2, 300, 150));
    EXPECT_EQ(TrackList[1]->State, 1);
    EXPECT_EQ(TrackList[1]->Path, file);

    // Overwrite refused: nothing is ripped.
    testsupport::MessageBoxAnswers boxes(IDNO);
    DeleteFileA(file.c_str());
    work.WriteFile("ACDC Live.wav", "keep");
    form->RipToBurnButtonClick();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("Track 2 already exists"), std::string::npos);
    EXPECT_EQ(testsupport::ReadAll(file), "keep");
}

// Ticked rows whose captions clean to one file name: each track gets a file of its own, the later one
// numbered past the names of the other rows and the files in the folder, and reaches the burn list
// with its own audio; nothing is asked and nothing is said to be there already.
TEST_F(RipWindowTest, RowsThatCleanToOneNameEachGetAFileOfTheirOwn) {
    sim.drives[0].tracks = "audio 0 75, audio 75 75, audio 150 75";
    Open();
    struct Case {
        const char* what;
        std::vector<std::string> captions, existing, files;
    };
    const Case cases[] = {
        {"two titles alike", {"Interlude", "Interlude"}, {}, {"Interlude.wav", "Interlude (2).wav"}},
        {"alike once cleaned", {"Intro/Outro", "IntroOutro"}, {}, {"IntroOutro.wav", "IntroOutro (2).wav"}},
        {"a case difference and a \".wav\"", {"Song", "SONG.wav"}, {}, {"Song.wav", "SONG (2).wav"}},
        {"past other rows and files", {"A", "A", "A (2)"}, {"A (3).wav"}, {"A.wav", "A (4).wav", "A (2).wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : FilesIn(work.Path())) DeleteFileA((work.Path() + f).c_str());
        for (const std::string& f : c.existing) work.WriteFile(f, "kept");
        std::unique_ptr<TCDBurnForm> burn(new TCDBurnForm(vcl::Application));
        CDBurnForm = burn.get();
        struct Forget {
            ~Forget() { CDBurnForm = nullptr; }
        } forget;
        form->ClearAllButtonClick();
        for (size_t row = 0; row < c.captions.size(); ++row) {
            form->TrackListView->Items()[int(row)]->SetCaption(c.captions[row]);
            Tick({int(row)});
        }
        testsupport::MessageBoxAnswers boxes(IDNO);
        form->RipToBurnButtonClick();
        // The burn window, shown at the end, may say it finds no recorder.
        for (const testsupport::ShownBox& box : boxes.Boxes())
            EXPECT_EQ(box.text.find("already"), std::string::npos) << box.text;
        ASSERT_EQ(burn->FileListView->Items().Count(), int(c.files.size()));
        for (size_t row = 0; row < c.files.size(); ++row) {
            const std::string file = work.Path() + c.files[row];
            EXPECT_TRUE(WaveData(file) == TrackAudio(uint8_t(row + 1), uint32_t(row * 75), 75)) << file;
            EXPECT_EQ(TrackList[row]->Path, file);
            EXPECT_EQ(burn->FileListView->Items()[int(row)]->SubItems()[4], file);
        }
        for (const std::string& f : c.existing) EXPECT_EQ(testsupport::ReadAll(work.Path() + f), "kept");
        EXPECT_EQ(FilesIn(work.Path()).size(), c.files.size() + c.existing.size()) << "nothing else is left";
    }
}

// Files of the rows' names in the work folder, the user agreeing to replace them: an old file stays as
// it was unless its track is ripped whole, whatever ends the job, and nothing is left beside it. A file
// that another program holds open by the end of its track's rip is named by its error and kept.
TEST_F(RipWindowTest, AnExistingFileIsReplacedOnlyByItsCompleteRip) {
    enum During { kNothing, kCancel, kHoldOpen };
    struct Case {
        const char* what;
        int secondAnswer;
        const char* fault;
        bool noRoom;
        During during;
        bool firstReplaced, secondReplaced;
        const char* lastMessage;
    };
    const Case cases[] = {
        {"No to the second question", IDNO, "", false, kNothing, false, false, "Track 2 already exists"},
        {"no room for the tracks", IDYES, "", true, kNothing, false, false, "not enough free space"},
        {"the first track cancelled", IDYES, "", false, kCancel, false, false, "Track 2 already exists"},
        {"the first track unreadable", IDYES, "ripping.read.1=fail", false, kNothing, false, true, "Unable to rip"},
        {"the first file held open", IDYES, "", false, kHoldOpen, false, false, "Error Code : "},
        {"both ripped whole", IDYES, "", false, kNothing, true, true, "Track 2 already exists"},
    };
    auto freeBytes = RipFreeBytes;
    struct Restore {
        decltype(RipFreeBytes) saved;
        ~Restore() { RipFreeBytes = saved; }
    } restore{freeBytes};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete form;
        form = nullptr;
        sim.drives[0].tracks = "audio 0 75, audio 75 75";
        sim.faults = {};
        if (*c.fault) sim.faults.push_back(c.fault);
        sim.readPace = c.during == kNothing ? 0 : 150;
        for (const std::string& f : FilesIn(work.Path())) DeleteFileA((work.Path() + f).c_str());
        Open();
        const std::string first = work.WriteFile("Disk0Track1.wav", "old one");
        const std::string second = work.WriteFile("Disk0Track2.wav", "old two");
        RipFreeBytes = c.noRoom ? +[](const std::string&, uint64_t& bytes) {
            bytes = 0;
            return true;
        } : freeBytes;
        Tick({0, 1});
        testsupport::MessageBoxAnswers boxes;
        boxes.Queue(IDYES);
        boxes.Queue(c.secondAnswer);
        std::unique_ptr<testsupport::FileHeldOpen> held;
        DuringRip during([&] {
            TRippingProgressFrm* p = form->RippingProgress();
            if (c.during == kNothing || !p || RippingLibrary.ASPIGetRippingProgress() == 0) return false;
            if (c.during == kCancel) p->CancelButtonClick();
            else held.reset(new testsupport::FileHeldOpen(first));
            return true;
        });
        form->RipToBurnButtonClick();
        held.reset();
        EXPECT_EQ(during.Done(), c.during != kNothing);
        ASSERT_GE(boxes.Boxes().size(), 2u);
        EXPECT_NE(boxes.Boxes()[1].text.find("Track 2 already exists"), std::string::npos) << boxes.Boxes()[1].text;
        EXPECT_NE(boxes.Boxes().back().text.find(c.lastMessage), std::string::npos) << boxes.Boxes().back().text;
        EXPECT_TRUE(c.firstReplaced ? WaveData(first) == TrackAudio(1, 0, 75)
                                    : testsupport::ReadAll(first) == "old one");
        EXPECT_TRUE(c.secondReplaced ? WaveData(second) == TrackAudio(2, 75, 75)
                                     : testsupport::ReadAll(second) == "old two");
        std::vector<std::string> files = FilesIn(work.Path());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"Disk0Track1.wav", "Disk0Track2.wav"}))
            << "nothing is left beside them";
        EXPECT_FALSE(RipBusy);
    }
}

TEST_F(RipWindowTest, KeysTickAndPressAsTheButtonsDo) {
    Open();
    WORD key = 'A';
    form->FormKeyUp(key, vcl::ssCtrl);
    EXPECT_EQ(form->CheckedRowCount(), 2);
    key = 'U';
    form->FormKeyUp(key, vcl::ssCtrl);
    EXPECT_EQ(form->CheckedRowCount(), 0);
    key = 'N';
    form->FormKeyUp(key, vcl::ssAlt);
    EXPECT_TRUE(AnalogMethod);
    EXPECT_TRUE(form->RecSourceComboBox->Visible());
    key = 'D';
    form->FormKeyUp(key, vcl::ssAlt);
    EXPECT_FALSE(AnalogMethod);
    // Ctrl+E belongs to Window > Edit alone.
    EXPECT_EQ(form->ExtendedInfoItem->ShortCut(), vcl::scNone);
    EXPECT_EQ(form->EditMenuItem->ShortCut(), vcl::ShortCut('E', vcl::ssCtrl));
}

// The method chosen with the mouse is the one the rip uses and the one kept; a kept Analog is applied
// when the window is shown, as a click.
TEST_F(RipWindowTest, TheRippingMethodFollowsTheMouseAndTheStoredChoice) {
    configuration.SetString("CD Ripping Method", "1");
    Open();
    EXPECT_EQ(form->RippingMethod->ItemIndex(), 1);
    EXPECT_TRUE(AnalogMethod) << "the stored Analog is applied, not only shown";
    EXPECT_TRUE(form->RecSourceComboBox->Visible());

    auto click = [this](int item) {
        SendMessageA(form->RippingMethod->Buttons(item)->Handle(), BM_CLICK, 0, 0);
        testsupport::PumpPending();
    };
    auto stored = [] {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        return reg.OpenKeyReadOnly("\\Software\\Arvane Audio\\Kestrune\\Configuration")
                   ? reg.ReadString("CD Ripping Method")
                   : std::string();
    };
    click(0);
    EXPECT_FALSE(AnalogMethod);
    EXPECT_FALSE(form->RecSourceComboBox->Visible());
    EXPECT_EQ(stored(), "0");
    click(1);
    EXPECT_TRUE(AnalogMethod);
    EXPECT_EQ(stored(), "1");
    delete form;
    form = nullptr;
    EXPECT_EQ(stored(), "1") << "closing keeps the method chosen with the mouse";
}

// The tab buttons hand the rip window's size and maximised state to the window they switch to; the
// Window menu keeps that window's own bounds.
TEST_F(RipWindowTest, SwitchingCarriesTheBoundsOverOnlyByTheButtons) {
    Open();
    testsupport::MessageBoxAnswers boxes;
    std::unique_ptr<TCDBurnForm> burn(new TCDBurnForm(vcl::Application));
    CDBurnForm = burn.get();
    struct Forget {
        ~Forget() { CDBurnForm = nullptr; }
    } forget;
    auto bounds = [](vcl::TCustomForm& f) {
        return std::vector<int>{f.Left(), f.Top(), f.Width(), f.Height()};
    };
    const std::vector<int> rip = {40, 30, 900, 650}, own = {200, 100, 700, 600};
    form->SetBounds(rip[0], rip[1], rip[2], rip[3]);
    for (vcl::TCustomForm* other : std::initializer_list<vcl::TCustomForm*>{&mainWindow, burn.get()}) {
        const bool toEditor = other == &mainWindow;
        SCOPED_TRACE(toEditor ? "editor" : "burn window");
        // Switches by the tab button or the Window menu, from the rip window shown in the given state.
        auto switchBy = [&](bool button, vcl::TWindowState state) {
            other->Hide();
            form->Show();
            form->SetWindowState(state);
            if (state == vcl::wsNormal) form->SetBounds(rip[0], rip[1], rip[2], rip[3]);
            if (toEditor) button ? form->EditButtonClick() : form->EditMenuItemClick();
            else button ? form->BurnButtonClick() : form->BurnMenuItemClick();
            EXPECT_TRUE(other->Visible());
            EXPECT_FALSE(form->Visible());
        };
        other->SetBounds(own[0], own[1], own[2], own[3]);
        switchBy(false, vcl::wsNormal);
        EXPECT_EQ(bounds(*other), own) << "the menu item keeps the window's own bounds";
        switchBy(true, vcl::wsNormal);
        EXPECT_EQ(bounds(*other), rip) << "the button carries the rip window's bounds over";
        switchBy(true, vcl::wsMaximized);
        EXPECT_EQ(other->WindowState(), vcl::wsMaximized);
        other->SetWindowState(vcl::wsNormal);
    }
    form->SetWindowState(vcl::wsNormal);
}

// Exit is refused while a rip runs; afterwards it closes the program through the main window.
TEST_F(RipWindowTest, ExitDuringARipDoesNothing) {
    sim.readPace = 300;
    Open();
    bool mainClosed = false;
    mainWindow.OnClose = [&](vcl::TObject*, vcl::TCloseAction&) { mainClosed = true; };
    bool shownAfterExit = false;
    DuringRip exitNow([&] {
        if (!form->RippingProgress() || RippingLibrary.ASPIGetRippingProgress() == 0) return false;
        form->RipExitClick();
        shownAfterExit = form->Visible();
        return true;
    });
    form->RipToEditButtonClick();
    EXPECT_TRUE(exitNow.Done());
    EXPECT_TRUE(shownAfterExit);
    EXPECT_FALSE(mainClosed);
    ASSERT_EQ(opened.size(), 1u) << "the rip went on to the end";
    EXPECT_TRUE(opened[0].audio == TrackAudio(1, 0, 300));

    form->Show();
    form->RipExitClick();
    EXPECT_TRUE(mainClosed);
}

// Without the ripping library the tracks are ripped through Dovrik and the CD engine.
class DovrikRipTest : public RipWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dovrik.Registered());
        RipWindowTest::SetUp();
    }
    riptest::DovrikOnly dovrik{sim};
};

TEST_F(DovrikRipTest, ATempFolderThatGivesNoFileRefusesTheRipToEdit) {
    ExpectRipToEditRefusedWithoutTempFile();
    EXPECT_FALSE(UseRippingLibrary);
}

// Any result of Dovrik but 0 fails the track with message 196 and its code, in a rip to edit and a rip
// to burn alike: "no engine" (-1) as much as a failed extraction. Nothing is handed over or left.
TEST_F(DovrikRipTest, EveryResultOfTheEngineButZeroIsReported) {
    struct Case {
        const char* what;
        const char* fault;
        bool endSession;
        int32_t code;
    };
    const Case cases[] = {{"engine gone", "", true, -1}, {"extraction fails", "engine.extract=fail", false, -12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.faults = {riptest::DovrikOnly::kNoRippingLibrary};
        if (*c.fault) sim.faults.push_back(c.fault);
        Open();
        ASSERT_FALSE(UseRippingLibrary);
        if (c.endSession) DovrikLibrary.CleanupECDEngine();
        for (bool toEdit : {true, false}) {
            SCOPED_TRACE(toEdit ? "rip to edit" : "rip to burn");
            testsupport::MessageBoxAnswers boxes;
            Tick({0});
            toEdit ? form->RipToEditButtonClick() : form->RipToBurnButtonClick();
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_NE(boxes.Boxes()[0].text.find("unexpected error occurred during CD Ripping"), std::string::npos)
                << boxes.Boxes()[0].text;
            EXPECT_NE(boxes.Boxes()[0].text.find("Error Code : " + std::to_string(c.code)), std::string::npos)
                << boxes.Boxes()[0].text;
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(TrackList[0]->State, 0);
            EXPECT_TRUE(form->Visible()) << "the job ends in the rip window";
            EXPECT_EQ(FilesIn(work.Path()), std::vector<std::string>());
        }
        delete form;
        form = nullptr;
    }
}

TEST(RipArithmetic, RoomTimesAndCaptions) {
    EXPECT_EQ(RipRoomNeededKb(3600), 620156u);
    EXPECT_EQ(TrackTimeText(4500 * 61 + 75 * 5), "  01:01:05");
    EXPECT_EQ(TrackTimeText(74), "  00:00:00");
    EXPECT_EQ(CleanTrackCaption("a*b;c<d>e\"f?g:h/i\\j|k"), "abcdefghijk");
}

// The window as a user sees it, with the disc listed and the analog method's record-source box and label
// beside the radio group: at its smallest size, its design size and maximised, every control lies inside
// the window, none covers another, every button shows its picture and every text can be read; the logo
// stands beside the tabs, at its own size where the window leaves room for it, else made smaller.
// The tabs show the rip window as the current one, its tab with its down picture, also once the mouse
// has passed over them.
TEST_F(RipWindowTest, TheRipTabStaysCurrentUnderTheMouse) {
    Open();
    EXPECT_EQ(testsupport::TabsProblem({{form->RipButton, "TabDown"},
                                        {form->EditButton, "TabUp"},
                                        {form->BurnButton, "TabUp"}}),
              "");
    form->Hide();
}

TEST_F(RipWindowTest, EveryControlLiesInsideIsDrawnAndReadable) {
    ClearCoolButtonTransparency();  // as the program start does before any window
    Open();
    form->RecSourceComboBox->SetVisible(true);
    form->RecordingSourceLabel->SetVisible(true);
    const struct {
        int width, height;  // 0: maximised
        bool fullLogo;
    } sizes[] = {{685, 548, false}, {1024, 738, true}, {0, 0, true}};
    for (const auto& size : sizes) {
        form->SetWindowState(size.width ? vcl::wsNormal : vcl::wsMaximized);
        if (size.width) form->SetBounds(0, 0, size.width, size.height);
        testsupport::PumpPending();
        testsupport::TWindowLook look(*form);
        EXPECT_TRUE(look.Problems().empty())
            << "at " << form->Width() << " x " << form->Height() << ":\n" << look.Report();
        EXPECT_EQ(testsupport::LogoProblem(*form, size.fullLogo), "") << "at " << form->Width();
    }
    form->Hide();
}

}  // namespace
