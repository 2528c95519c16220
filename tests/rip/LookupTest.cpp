// The rip window's lookup through the CD information control, against a loopback service: one match,
// several, none, and a service that is not there; the titles (UTF-8 from the service) and tags the rip
// then uses; the rows and results of each drive; no lookup where the disc key cannot name the disc.
#include <gtest/gtest.h>

#include "DiscInfo.h"
#include "DovrikOnly.h"
#include "LoopbackCddb.h"
#include "MessageBoxAnswers.h"
#include "SimDisc.h"
#include "cd/CDRipunit.h"
#include "controls/ID3v2.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Forms.h"

namespace {

using riptest::LoopbackCddb;

constexpr const char* kQuery = "cddb query 10000e03 3 150 450 600 16";
const char kEntry[] =
    "210 rock 10000e03 CD database entry follows\r\nDTITLE=The Band / First Record\r\nDGENRE=Rock\r\n"
    "TTITLE0=Opening\r\nTTITLE1=AC/DC: Live?\r\nTTITLE2=Data\r\n.\r\n";

// Answers a message box the control shows itself (not through the program's boxes): keeps its text
// and presses OK.
class AnswerSystemBox {
public:
    AnswerSystemBox(const std::string& caption, std::string& text) {
        caption_ = caption;
        text_ = &text;
        timer_ = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
            for (HWND box : testsupport::FindTopWindows("#32770", caption_, GetCurrentProcessId())) {
                *text_ = testsupport::MessageBoxText(box);
                testsupport::PressMessageBoxButton(box, IDOK);
            }
        });
    }
    ~AnswerSystemBox() { KillTimer(nullptr, timer_); }

private:
    static inline std::string caption_;
    static inline std::string* text_ = nullptr;
    UINT_PTR timer_;
};

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::RegisterServerBeside("CdInfo.dll"));
        options.SetString("Server", "127.0.0.1:" + std::to_string(service.Port()));
        options.SetString("Cache", cache.Path());
        options.SetString("Editor", "0");
        configuration.SetString("Autolookup CDDB", "0");
        configuration.SetString("CD Ripping Method", "0");
        TSettings s = Settings();
        s.TempFilesPath = work.Path();
        SetSettings(s);
        RipBusy = ListingTracks = AnalogMethod = LowCddbVersion = false;
        NewDiscPending = true;
        RipEditorLink = TRipEditorLink();
        RipEditorLink.WriteId3ChunkToWave = [this](const std::string& path, const uint8_t* tag, uint32_t length) {
            tags.push_back({vcl::ExtractFileName(path), std::string(reinterpret_cast<const char*>(tag), length)});
        };
        sim.Apply();
        form = new TCDRipForm(vcl::Application);
        form->DoCreate();
        form->Show();
        ASSERT_TRUE(testsupport::PumpUntil([this] { return form->TrackListView->Items().Count() == 2; }));
    }
    void TearDown() override {
        delete form;
        RipEditorLink = TRipEditorLink();
    }
    std::string Row(int i) { return form->TrackListView->Items()[i]->Caption(); }
    // The user chooses the drive in the drive box.
    void Choose(int drive) {
        form->DriveListComboBox->SetItemIndex(drive);
        form->DriveListComboBox->OnChange(nullptr);
    }

    testsupport::RegistryKeySnapshot options{"Software\\Kestrune CD Information"};
    testsupport::RegistryKeySnapshot configuration{"Software\\Arvane Audio\\Kestrune\\Configuration"};
    testsupport::TempFolder cache, work;
    riptest::SimMachine sim;
    LoopbackCddb service;
    std::vector<std::pair<std::string, std::string>> tags;
    TCDRipForm* form = nullptr;
};

TEST_F(LookupTest, AMatchNamesTheRowsAndTagsTheRippedFiles) {
    service.Answer("cddb query", "200 rock 10000e03 The Band / First Record\r\n");
    service.Answer("cddb read rock 10000e03", kEntry);
    form->LookupDiscClick();
    EXPECT_EQ(service.Commands(), (std::vector<std::string>{kQuery, "cddb read rock 10000e03"}));
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), "The Band");
    EXPECT_EQ(form->AlbumNameEditBox->GetText(), "First Record");
    // The service's third track is the data track: there is no row for it, nor a tag.
    EXPECT_EQ(Row(0), "Opening");
    EXPECT_EQ(Row(1), "AC/DC: Live?");
    ASSERT_TRUE(DiscInfoList[0]->Tags[1]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(DiscInfoList[0]->Tags[1].get()), 4), std::string("ID3\x03", 4));
    EXPECT_FALSE(DiscInfoList[0]->Tags[3]);
    EXPECT_TRUE(form->ExtendedInfoItem->Enabled());

    // A rip to burn writes the files under the titles, each with its tag.
    form->SelectAllButtonClick();
    form->RipToBurnButtonClick();
    EXPECT_TRUE(vcl::FileExists(work.Path() + "Opening.wav"));
    EXPECT_TRUE(vcl::FileExists(work.Path() + "ACDC Live.wav"));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1].first, "ACDC Live.wav");
    EXPECT_NE(tags[1].second.find("AC/DC: Live?"), std::string::npos);
    EXPECT_NE(tags[1].second.find("The Band"), std::string::npos);

    // The cache answers the next lookup of the same disc without the service.
    service.Answer("cddb", "");
    form->RefreshButtonClick();
    form->LookupDiscClick();
    EXPECT_EQ(service.Commands().size(), 2u);
    EXPECT_EQ(Row(0), "Opening");
}

TEST_F(LookupTest, SeveralMatchesAreChosenFrom) {
    service.Answer("cddb query", "211 close matches\r\nrock 10000e03 The Band / First Record\r\njazz 10000e04 Other / Disc\r\n.\r\n");
    service.Answer("cddb read jazz 10000e04",
                   "210 jazz 10000e04 entry\r\nDTITLE=Other / Disc\r\nTTITLE0=Blue\r\nTTITLE1=Green\r\n.\r\n");
    options.SetString("Choice", "2");
    form->LookupDiscClick();
    EXPECT_EQ(Row(0), "Blue");
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), "Other");

    testsupport::MessageBoxAnswers boxes;
    options.SetString("Choice", "0");
    form->RefreshButtonClick();
    form->LookupDiscClick();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "No matched disc selected.");
    EXPECT_EQ(Row(0), "Disk0Track1.wav");
}

// A disc the service does not know keeps the rows' names and the disc the control made for it, whose
// information the control's editor shows later through Display/Edit Extended CD Information.
TEST_F(LookupTest, AnUnknownDiscKeepsItsRowsAndItsInformationCanBeEdited) {
    service.Answer("cddb query", "202 No match found\r\n");
    testsupport::MessageBoxAnswers boxes;
    form->LookupDiscClick();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Row(0), "Disk0Track1.wav") << "a disc without titles keeps the rows' names";
    EXPECT_EQ(Row(1), "Disk0Track2.wav");
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), "Not Available");
    ASSERT_TRUE(DiscInfoList[0]->Disc) << "the new disc stays with the drive";
    EXPECT_TRUE(form->ExtendedInfoItem->Enabled());

    options.DeleteValue("Editor");
    std::string editorText;
    AnswerSystemBox editor("CD Information", editorText);
    form->ExtendedInfoClick();
    EXPECT_NE(editorText.find("not known to the CD information service"), std::string::npos) << editorText;
    EXPECT_TRUE(boxes.Boxes().empty()) << "the editor was shown without a failure";
}

// The service answers in UTF-8: the titles come out in the code page in the rows, the file names of a
// rip to burn and the tags.
TEST_F(LookupTest, AccentedTitlesComeOutRightInRowsFilesAndTags) {
    const std::string title = "Caf\xC3\xA9 \xC3\x91" "and\xC3\xBA";
    service.Answer("cddb query", "200 rock 10000e03 Los M\xC3\xBAsicos / Tres\r\n");
    service.Answer("cddb read rock 10000e03", "210 rock 10000e03 entry\r\nDTITLE=Los M\xC3\xBAsicos / Tres\r\nTTITLE0=" +
                                                  title + "\r\nTTITLE1=Dos\r\n.\r\n");
    form->LookupDiscClick();
    const std::string local = cdinfo::CodePageText(L"Caf\u00e9 \u00d1and\u00fa");
    const std::string artist = cdinfo::CodePageText(L"Los M\u00fasicos");
    EXPECT_EQ(Row(0), local);
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), artist);

    form->TrackListView->Items()[0]->SetChecked(true);
    form->RipToBurnButtonClick();
    const std::wstring file = cdinfo::ServiceText(work.Path()) + L"Caf\u00e9 \u00d1and\u00fa.wav";
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "the file is named by the title";
    ASSERT_EQ(tags.size(), 1u);
    TID3v2 tag;
    const std::string tagFile = work.WriteFile("tag.id3", tags[0].second);
    ASSERT_TRUE(tag.ReadTag(tagFile));
    EXPECT_EQ(tag.Title(), local);
    EXPECT_EQ(tag.Artist(), artist);
}

// A second drive with another disc: choosing a drive lists it (with automatic lookup off too), and a
// drive looked up before shows what was found for it again without asking the service.
class TwoDrivesTest : public LookupTest {
protected:
    void SetUp() override {
        sim.drives.push_back({'F', "Second", 1, "audio 0 75, audio 75 75, audio 150 75"});
        LookupTest::SetUp();
    }
};

TEST_F(TwoDrivesTest, TheRowsAlwaysBelongToTheSelectedDrive) {
    service.Answer("cddb query", "200 rock 10000e03 The Band / First Record\r\n");
    service.Answer("cddb read rock 10000e03", kEntry);
    form->LookupDiscClick();
    ASSERT_EQ(Row(0), "Opening");

    Choose(1);
    ASSERT_EQ(form->TrackListView->Items().Count(), 3) << "the second drive's disc is listed";
    EXPECT_EQ(Row(2), "Disk0Track3.wav");
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), "Not Available");
    EXPECT_FALSE(form->ExtendedInfoItem->Enabled());
    form->TrackListView->Items()[2]->SetChecked(true);
    form->RipToBurnButtonClick();
    EXPECT_TRUE(riptest::WaveData(work.Path() + "Disk0Track3.wav") == riptest::TrackAudio(3, 150, 75))
        << "the rip reads the drive the rows name";
    EXPECT_TRUE(tags.empty()) << "no tag of the first drive's disc";

    Choose(0);
    EXPECT_EQ(service.Commands().size(), 2u) << "the first drive is not looked up again";
    ASSERT_EQ(form->TrackListView->Items().Count(), 2);
    EXPECT_EQ(Row(0), "Opening");
    EXPECT_EQ(Row(1), "AC/DC: Live?");
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), "The Band");
    EXPECT_TRUE(DiscInfoList[0]->Tags[1]) << "its tags are kept for the next rip";
    EXPECT_TRUE(form->ExtendedInfoItem->Enabled());
}

// A drive without a disc beside the looked-up one: choosing it lists no row, and its boxes say that
// nothing is known of a disc there rather than keep the other disc's names; choosing the first drive
// again shows what was found for it.
class EmptyDriveTest : public LookupTest {
protected:
    void SetUp() override {
        sim.drives.push_back({'F', "Empty", 0, ""});
        LookupTest::SetUp();
    }
};

TEST_F(EmptyDriveTest, ShowsNothingOfTheOtherDisc) {
    service.Answer("cddb query", "200 rock 10000e03 The Band / First Record\r\n");
    service.Answer("cddb read rock 10000e03", kEntry);
    form->LookupDiscClick();
    ASSERT_EQ(form->ArtistNameEditBox->GetText(), "The Band");

    testsupport::MessageBoxAnswers boxes;
    Choose(1);
    EXPECT_EQ(form->TrackListView->Items().Count(), 0);
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), "Not Available");
    EXPECT_EQ(form->AlbumNameEditBox->GetText(), "Not Available");
    EXPECT_FALSE(form->ExtendedInfoItem->Enabled());
    EXPECT_TRUE(boxes.Boxes().empty());

    Choose(0);
    EXPECT_EQ(service.Commands().size(), 2u) << "the first drive is not looked up again";
    EXPECT_EQ(Row(0), "Opening");
    EXPECT_EQ(form->ArtistNameEditBox->GetText(), "The Band");
    EXPECT_EQ(form->AlbumNameEditBox->GetText(), "First Record");
}

// Without the ripping library the disc key is a single number, which no service can look up: the
// lookup commands are off.
class DovrikLookupTest : public LookupTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dovrik.Registered());
        LookupTest::SetUp();
    }
    riptest::DovrikOnly dovrik{sim};
};

TEST_F(DovrikLookupTest, TheLookupCommandsAreOff) {
    ASSERT_FALSE(UseRippingLibrary);
    EXPECT_EQ(DiscKey, "1200");
    EXPECT_FALSE(form->LookupDiscItem->Enabled());
    EXPECT_FALSE(form->AutoLookupItem->Enabled());
    EXPECT_FALSE(form->downloadTracksBtn->Enabled());
    testsupport::MessageBoxAnswers boxes;
    form->LookupDiscClick();
    form->downloadTracksBtnClick();
    EXPECT_TRUE(service.Commands().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LookupTest, AServiceThatIsNotThereIsToldAndTheRipStillWorks) {
    options.SetString("Server", "127.0.0.1:1");
    options.SetString("Timeout", "2000");
    testsupport::MessageBoxAnswers boxes;
    form->LookupDiscClick();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("error was encountered while looking up this CD"), std::string::npos);
    EXPECT_EQ(Row(0), "Disk0Track1.wav");

    form->RipToBurnButtonClick();
    EXPECT_TRUE(riptest::WaveData(work.Path() + "Disk0Track1.wav") == riptest::TrackAudio(1, 0, 300));
}

}  // namespace

namespace {

// With automatic lookup on, a disc once found is not looked up again by leaving its drive and
// coming back; Refresh CD looks it up again.
TEST(AutoLookup, ADriveChangeDoesNotLookTheDiscUpAgain) {
    testsupport::RegistryKeySnapshot options{"Software\\Kestrune CD Information"};
    testsupport::RegistryKeySnapshot configuration{"Software\\Arvane Audio\\Kestrune\\Configuration"};
    testsupport::TempFolder cache, work;
    riptest::SimMachine sim;
    sim.drives.push_back({'F', "Second", 1, "audio 0 300, audio 300 150, data 450 600"});
    sim.Apply();
    riptest::LoopbackCddb service;
    service.Answer("cddb query", "200 rock 10000e03 The Band / First Record\r\n");
    service.Answer("cddb read rock 10000e03", kEntry);
    options.SetString("Server", "127.0.0.1:" + std::to_string(service.Port()));
    options.SetString("Cache", cache.Path());
    options.SetString("Editor", "0");
    configuration.SetString("Autolookup CDDB", "1");
    configuration.SetString("CD Ripping Method", "0");
    testsupport::MessageBoxAnswers boxes;
    TSettings s = Settings();
    s.TempFilesPath = work.Path();
    SetSettings(s);
    RipBusy = ListingTracks = false;
    NewDiscPending = true;
    RipEditorLink = TRipEditorLink();
    std::unique_ptr<TCDRipForm> form(new TCDRipForm(vcl::Application));
    form->DoCreate();
    form->Show();
    auto row0 = [&] { return form->TrackListView->Items().Count() ? form->TrackListView->Items()[0]->Caption() : ""; };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return row0() == "Opening"; })) << "the first listing looks the disc up";
    EXPECT_EQ(service.Commands().size(), 2u);

    form->DriveListComboBox->SetItemIndex(1);
    form->DriveListComboBox->OnChange(nullptr);
    form->DriveListComboBox->SetItemIndex(0);
    form->DriveListComboBox->OnChange(nullptr);
    EXPECT_EQ(service.Commands().size(), 2u);
    EXPECT_EQ(row0(), "Opening") << "the list stays as it was";

    service.Answer("cddb query", "202 No match found\r\n");
    DeleteFileA((cache.Path() + "rock-10000e03.txt").c_str());
    form->RefreshButtonClick();
    EXPECT_EQ(service.Commands().size(), 3u) << "Refresh CD lists and looks up again";
    EXPECT_EQ(row0(), "Disk0Track1.wav");
}

}  // namespace
