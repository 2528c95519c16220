// The burn run through the outside burning program, the status table of the progress dialog and the
// tables that turn the engines' codes into messages.
#include "BurnEngines.h"
#include "BurnWindowFixture.h"

#include "services/ErrorMessages.h"

namespace {

using namespace burn_test;
using testsupport::ReadAll;

TEST_F(BurnWindowTest, WithoutAnEngineLibraryTheOutsideProgramGetsAnEscapedPlaylist) {
    WindowsVersionClass = 6;
    // Its constructor takes the registration away, so it stands before the check below; its
    // destructor puts it back when the test leaves the scope, also through a failed ASSERT.
    NoCdEngine noEngine;
    ASSERT_FALSE(IsCDEngineRegistered());
    Machine machine({{'F', "Sim CD-RW", "8"}});
    LobbarnInstall lobbarn(temp);
    testsupport::TempFolder music;
    CreateDirectoryA((music.Path() + "Rock & Roll").c_str(), nullptr);
    // The ampersands and the apostrophe must be escaped in the playlist and come back plain in the
    // program's log. The 8 bytes past two blocks leave a part block, which is padded before the
    // second track starts.
    const std::string a = music.WriteFile("Rock & Roll\\Side A & B.wav", CdWave(Pattern(BLOCK * 2 + 8, 1)));
    const std::string b = music.WriteFile("it's here & there.wav", CdWave(Pattern(BLOCK, 2)));
    const std::string log = music.Path() + "lobbarn.log";
    // A started process inherits the environment, so the variable is set before the burn and
    // cleared right after it, before any later check can leave the test.
    SetEnvironmentVariableA("KESTRUNE_LOBBARN_LOG", log.c_str());

    ASSERT_TRUE(IsBurnEngineAvailable());
    EXPECT_TRUE(UseLobbarn);
    Open();
    AddFileToBurnList(a, false);
    AddFileToBurnList(b, false);
    boxes.Clear();
    form->BurnCDButtonClick();  // no speed dialog for the outside program
    SetEnvironmentVariableA("KESTRUNE_LOBBARN_LOG", nullptr);

    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
    const std::string received = ReadAll(log + ".asx");
    EXPECT_EQ(received, "<Ref href = \"" + music.Path() + "Rock &amp; Roll\\Side A &amp; B.wav\"/>\r\n" +
                            "<Ref href = \"" + music.Path() + "it&apos;s here &amp; there.wav\"/>\r\n");
    const std::string text = ReadAll(log);
    // Searching backwards from position 0 matches only at the start of the text. The closing quote
    // right after the path shows that the blank in the folder name did not cut it.
    EXPECT_EQ(text.rfind("command \"" + lobbarn.program + "\" \"", 0), 0u) << text;
    EXPECT_NE(text.find("track " + a + "\r\ntrack " + b + "\r\nresult 0"), std::string::npos) << text;
    EXPECT_TRUE(Same(ReadAll(machine.Image('F') + "\\image.bin"), Padded(Pattern(BLOCK * 2 + 8, 1)) + Padded(Pattern(BLOCK, 2))));
    // The playlist goes when the program has ended, and the empty file that reserved its name with it.
    EXPECT_EQ(FilesIn(temp.Path(), "PNI*"), std::vector<std::string>{}) << "left in the temp-files folder";
}

TEST_F(BurnWindowTest, AnOutsideProgramThatCannotStartIsToldAndLeavesNoPlaylist) {
    WindowsVersionClass = 6;
    NoCdEngine noEngine;
    Machine machine({{'F', "Sim CD-RW", "8"}});
    testsupport::TempFolder tools;
    // The registered file exists but holds plain text, so the failure comes from starting it and
    // not from a missing program.
    const std::string program = tools.WriteFile("Lobbarn.exe", "not a program");
    RegSetValueA(HKEY_LOCAL_MACHINE, kAppPaths, REG_SZ, program.c_str(), DWORD(program.size()));
    Open();
    AddFileToBurnList(Wave("a.wav", 100, 1), false);
    UseLobbarn = true;
    boxes.Clear();
    form->BurnCDButtonClick();
    // The key goes before the first ASSERT below, which could leave the test and let later tests
    // find this broken program.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPaths);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("Error : Internal error while CD-Audio Burning. Error code 424.", 0), 0u)
        << boxes.Boxes()[0].text;
    EXPECT_FALSE(commandBusy);
    EXPECT_EQ(FilesIn(temp.Path(), "PNI*"), std::vector<std::string>{}) << "left in the temp-files folder";
}

TEST_F(BurnWindowTest, AMissingOutsideProgramIsOfferedThenTold) {
    WindowsVersionClass = 6;
    NoCdEngine noEngine;
    ASSERT_FALSE(IsCDEngineRegistered());
    Machine machine({{'F', "Sim CD-RW", "8"}});
    Open();
    AddFileToBurnList(Wave("a.wav", 100, 1), false);
    UseLobbarn = true;
    boxes.Clear();
    // The No leads to a second box with the same text but no question. MB_YESNO is the single bit
    // 4, so a plain OK box gives 0 under the mask below.
    boxes.Queue(IDNO);
    form->BurnCDButtonClick();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].flags & MB_YESNO, unsigned(MB_YESNO));
    EXPECT_EQ(boxes.Boxes()[1].flags & MB_YESNO, 0u);
    EXPECT_EQ(boxes.Boxes()[0].text, boxes.Boxes()[1].text);
    EXPECT_EQ(boxes.Boxes()[1].text.rfind("Warning: This machine does not have the component", 0), 0u);
    EXPECT_FALSE(commandBusy);
}

// The codes sit at the ends of the ranges and just outside them. The tested codes from -18 to -1
// give 242 minus the code, so -18 gives 260; those from 40 to 61 give the code plus 221, so 45
// gives 266. The others fall to 283.
TEST(BurnCodes, EngineCodesMapToTheirMessages) {
    for (auto [code, id] : std::initializer_list<std::pair<int32_t, int32_t>>{
             {-19, 283}, {-18, 260}, {-1, 243}, {0, 283}, {39, 283}, {40, 261}, {45, 266}, {61, 282}, {62, 283}})
        EXPECT_EQ(Value(DovrikErrorToMessageId(code)), id) << code;
    EXPECT_NE(LoadResourceString(DovrikErrorToMessageId(45)).find("C006"), std::string::npos);
    // The tested codes from -1 to -24 give 288 minus the code, so -8 gives 296; the exception is
    // -7, which shares 300 with -12. Code -25 stands alone with 104, -26 and -30 give 287 minus
    // the code, -31 and -34 give 498 minus the code, and -35 and 1 fall to 318.
    for (auto [code, id] : std::initializer_list<std::pair<int32_t, int32_t>>{
             {0, 287}, {-1, 289}, {-6, 294}, {-7, 300}, {-8, 296}, {-11, 299}, {-12, 300}, {-13, 301}, {-24, 312},
             {-25, 104}, {-26, 313}, {-30, 317}, {-31, 529}, {-34, 532}, {-35, 318}, {1, 318}})
        EXPECT_EQ(Value(FrellixErrorToMessageId(code)), id) << code;
    EXPECT_EQ(BurnResultText(0), "A CD was recorded successfully.");
    EXPECT_EQ(BurnResultText(-3), LoadResourceString(TStringId(285)));
    // The code is shown as the eight hex digits of its 32-bit two's complement, so -20 is
    // FFFFFFEC. The doubled backslash expects a backslash and an n in the text, not a line break.
    EXPECT_EQ(BurnResultText(-20), LoadResourceString(TStringId(286)) + "\\nError code: FFFFFFEC");
    EXPECT_EQ(BurnResultText(5), LoadResourceString(TStringId(286)) + "\\nError code: 00000005");
}

// The class counts as well as the text: Default is 99 in class 7 but 0 in class 6.
TEST(BurnSpeeds, StoredTextsGiveTheirSpeeds) {
    for (auto [text, cls, speed] : std::initializer_list<std::tuple<const char*, int, int32_t>>{
             {"1 X", 7, 1}, {"2 X", 6, 2}, {"Maximum", 7, 0}, {"Default", 7, 99}, {"Default", 6, 0}, {"", 7, 0}, {"9 X", 5, 0}})
        EXPECT_EQ(BurnSpeedOfText(text, cls), speed) << text << " " << cls;
}

TEST_F(BurnWindowTest, TheProgressDialogFollowsTheStatusTable) {
    Machine machine({{'F', "Sim CD-RW", "8"}});
    TBurnProgressDialog::TrackChangePauseMs = 0;
    BurnDataDisc = 0;
    std::unique_ptr<TBurnProgressDialog> d(new TBurnProgressDialog(vcl::Application));
    auto status = [](int32_t state, int32_t track, int32_t count, uint32_t done, uint32_t total) {
        TBurnStatusBuffer s{};
        s.State = state;
        s.CurrentTrack = track;
        s.TrackCount = count;
        s.Done = done;
        s.Total = total;
        return s;
    };
    // CurrentTrack counts from 0 and the label from 1; 50 of 200 is 25 percent.
    d->Apply(status(3, 0, 2, 50, 200));
    EXPECT_EQ(d->StatusLabel->Caption(), "Recording Track # 1 of 2");
    EXPECT_EQ(d->TrackProgressBar->Position(), 25);
    d->Apply(status(3, 0, 2, 200, 200));
    EXPECT_EQ(d->TrackProgressBar->Position(), 100);
    // States outside the table change nothing.
    for (int32_t state : {0, 13, 15}) {
        // A status of 1 out of 2 would put the bar at 50, so a bar still at 100 shows that the
        // progress was passed over as well as the state.
        d->Apply(status(state, 0, 2, 1, 2));
        EXPECT_EQ(d->StatusLabel->Caption(), "Recording Track # 1 of 2") << state;
        EXPECT_EQ(d->TrackProgressBar->Position(), 100) << state;
    }
    // A new track while the tracks are written neither clears the label nor counts as a change.
    d->Apply(status(9, 1, 2, 10, 20));
    EXPECT_EQ(d->StatusLabel->Caption(), "Writing Tracks to CD.... Please Wait..");
    EXPECT_EQ(d->FLastTrack, 0);
    BurnDataDisc = 1;
    d->Apply(status(10, 1, 3, 0, 20));
    EXPECT_EQ(d->StatusLabel->Caption(), "Preparing Image of File 2/3 : ");
    BurnDataDisc = 0;
    boxes.Clear();
    d->Apply(status(5, 1, 2, 0, 0));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "A CD was recorded successfully.");
    EXPECT_EQ(d->ModalResult(), vcl::mrOk);
}

}  // namespace
