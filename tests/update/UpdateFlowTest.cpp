// The update check against a loopback server, in process: the list, the question, the download, its
// tests, expansion, signature and swap, the run of the component, and every way a server or the files
// in the program folder can let it down.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "MessageBoxAnswers.h"
#include "TestSupport.h"
#include "UpdateFixtures.h"
#include "outside/tressik/Tressik.h"
#include "update/AutoUpdate.h"

namespace {

using updatetest::LoopbackServer;
using updatetest::Serve;

// Drives whole update checks in one process, with a temporary folder as the program folder and a
// loopback server as the update site. A test publishes a list and perhaps a component, starts a
// check and pumps messages until UpdateCheckBusy falls. It then judges the outcome by the message
// boxes, the requests the server saw, the files left in the folder and the version the component
// wrote to the registry when it ran. The check's settings and flags are globals, so SetUp points
// them at the fixture and TearDown puts them back.
constexpr const char* kListPath = "/AUC/AUC.txt";
constexpr const char* kComponentUrl = "/AUC/TRESSIKKTRTR.DL_";
constexpr const char* kNoUpdate = "There is no update available";
constexpr const char* kOffline = "Make sure you are connected to internet, before exercising File/Check for update";
constexpr const char* kQuestion =
    "A new version of the dremvist component is available. Would you like to download and install this component "
    "now?";

std::string Built(const std::string& name) { return testsupport::ReadAll(testsupport::BinFolder() + name); }

// Gives one list line: key, protocol, file version, size, byte sum. Size and sum are those of the
// compressed file as it is served, not of the DLL inside it.
std::string ListLine(const std::string& protocol, const std::string& fileVersion, size_t size, uint32_t sum) {
    return "Tressikktrtr=" + protocol + "," + fileVersion + "," + std::to_string(size) + "," + std::to_string(sum) +
           "\r\n";
}

class UpdateFlowTest : public ::testing::Test {
protected:
    // Stops early when a built DLL or the server is absent, because the later expectations would
    // then fail for reasons that have nothing to do with the update.
    void SetUp() override {
        ASSERT_FALSE(Built("Tressikktrtr.dll").empty()) << "the component is built beside the test";
        ASSERT_FALSE(Built("TressikNext.dll").empty());
        ASSERT_FALSE(server.Base().empty());
        component = folder.WriteFile("Tressikktrtr.dll", Built("Tressikktrtr.dll"));
        TUpdateEnvironment& environment = UpdateEnvironment();
        environment.ProgramFolder = folder.Path();
        environment.ServerBase = server.Base();
        environment.StallTimeoutMs = 20000;
        environment.SignatureKey = signer.PublicKey();
        // Counts the request to end the program instead of ending the test process.
        environment.EndProgram = [this] { ++programEnds; };
        ASSERT_FALSE(environment.SignatureKey.empty());
        // A version recorded by an earlier run would otherwise pass for one that ran in this test.
        RegDeleteKeyA(HKEY_CURRENT_USER, kTressikStateKey);
    }

    // A failed assertion can leave a check running, so it is cancelled and pumped out first. Only
    // then is the environment reset, which also drops the EndProgram callback holding a pointer to
    // this fixture.
    void TearDown() override {
        UpdateCheckCancel = true;
        testsupport::PumpUntil([] { return !UpdateCheckBusy; }, 5000);
        UpdateCheckCancel = false;
        UpdateEnvironment() = TUpdateEnvironment();
    }

    // Runs a check as the menu (or the program's start) does and waits for its end.
    bool Check(bool byUser) {
        UpdateCheckByUser = byUser;
        RunComponentAfterCheck = true;
        LaunchUpdateCheck("ktrtr", "Kestrune", nullptr, byUser ? 1 : 0);
        // False means that the check was still busy after 15 seconds; callers assert on the result
        // before they look at anything else.
        return testsupport::PumpUntil([] { return !UpdateCheckBusy; }, 15000);
    }

    // The version of the component that ran last; empty when none ran.
    std::string LastTask() {
        char value[64] = {};
        DWORD size = sizeof(value);
        if (RegGetValueA(HKEY_CURRENT_USER, kTressikStateKey, kTressikLastTaskValue, RRF_RT_REG_SZ, nullptr, value,
                         &size) != ERROR_SUCCESS)
            return "";
        return value;
    }

    // Reads the file on disk, so it tells what is installed, while LastTask tells what ran. The
    // two are tested apart because a swap and a run can each happen without the other.
    std::string InstalledVersion() { return ReadVersionValue(component, "FileVersion"); }
    bool Exists(const std::string& name) {
        return GetFileAttributesA((folder.Path() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Nothing of a check is left in the program folder.
    void ExpectNoLeftovers() {
        EXPECT_FALSE(Exists("AUC.txt"));
        EXPECT_FALSE(Exists("Tressikktrtr.dll.tmp"));
        EXPECT_FALSE(Exists("Yombard.dll"));
    }

    // Publishes a component file (signed by the test's key unless told otherwise) and a list naming it
    // with the versions given.
    void Publish(const std::string& dllBytes, const std::string& protocol, const std::string& fileVersion,
                 Serve how = Serve::Normal, int sizeChange = 0, int sumChange = 0) {
        // The sum and size are taken from the true compressed bytes and then shifted, so a change
        // of 1 makes the list wrong by exactly one while the served file stays intact.
        const std::string compressed = updatetest::SzddCompress(dllBytes);
        server.Route(kComponentUrl, compressed, how);
        // The line for another key comes first, so the component's line has to be searched for by
        // its key.
        server.Route(kListPath, "Other=1,1,1,1\r\n" + ListLine(protocol, fileVersion, compressed.size() + sizeChange,
                                                              ByteSum(compressed.data(), compressed.size()) + sumChange));
    }
    std::string NextRelease() { return signer.Sign(Built("TressikNext.dll")); }

    testsupport::TempFolder folder;
    LoopbackServer server;
    updatetest::TestSigner signer;
    // Questions are answered with Yes unless a test queues another answer.
    testsupport::MessageBoxAnswers boxes{IDYES};
    testsupport::RegistryKeySnapshot state{kTressikStateKey};
    // Full path of the installed component in the temporary folder.
    std::string component;
    int programEnds = 0;
};

TEST_F(UpdateFlowTest, NoUpdateRunsTheInstalledComponentAndTellsOnlyTheUser) {
    const std::string longList = "Other=" + std::string(2100, 'x') + "\r\nTressikktrtr=1.1,2.1.0.15,10,10\r\n";
    for (const std::string& list : {std::string("Tressikktrtr=1.0,1.0.0.0,10,10\r\n"), std::string("Other=2,2,2,2\r\n"),
                                    // An older release on the server is no update.
                                    std::string("TRESSIKKTRTR=0.9,0.9.0.0,10,10\r\n"),
                                    // Nothing past the first 2048 bytes of a list is read.
                                    longList}) {
        server.Route(kListPath, list);
        for (bool byUser : {true, false}) {
            boxes.Clear();
            RegDeleteKeyA(HKEY_CURRENT_USER, kTressikStateKey);
            ASSERT_TRUE(Check(byUser)) << list;
            if (byUser) {
                ASSERT_EQ(boxes.Boxes().size(), 1u) << list;
                EXPECT_EQ(boxes.Boxes()[0].text, kNoUpdate);
                EXPECT_EQ(boxes.Boxes()[0].caption, "Kestrune");
            } else {
                EXPECT_TRUE(boxes.Boxes().empty()) << list;
            }
            EXPECT_EQ(LastTask(), "1.0.0.0") << list;
            ExpectNoLeftovers();
        }
    }
    // All the rounds together asked for nothing but the list, so no component was fetched behind
    // the user's back.
    for (const std::string& path : server.Requests()) EXPECT_EQ(path, kListPath);
}

// A cancel that no check used up (a close the user took back) must not end the next check quietly.
TEST_F(UpdateFlowTest, ACancelLeftOverFromEarlierDoesNotEndTheNextCheck) {
    server.Route(kListPath, "Tressikktrtr=1.0,1.0.0.0,10,10\r\n");
    // Set while no check is running, so nothing is there to consume it; the next launch has to
    // drop it and still run to its normal end.
    UpdateCheckCancel = true;
    ASSERT_TRUE(Check(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kNoUpdate);
    EXPECT_EQ(LastTask(), "1.0.0.0");
    ExpectNoLeftovers();
}

// The full path with every test passed. The cases of the failing test below each depart from this
// one in a single respect, so this test shows that nothing else in the setup stops an update.
TEST_F(UpdateFlowTest, NewComponentIsDownloadedExpandedVerifiedAndInstalled) {
    Publish(NextRelease(), "1.1", "2.1.0.15");
    ASSERT_TRUE(Check(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kQuestion);
    // The mask keeps just the button bits, leaving the icon and other style flags free to vary.
    EXPECT_EQ(boxes.Boxes()[0].flags & MB_TYPEMASK, unsigned(MB_YESNO));
    EXPECT_EQ(InstalledVersion(), "2.1.0.15");
    EXPECT_EQ(ReadVersionValue(component, kProtocolValueName), "1.1");
    EXPECT_EQ(ReadVersionValue(component + ".Old", "FileVersion"), "1.0.0.0") << "the previous one is kept";
    EXPECT_EQ(LastTask(), "2.1.0.15") << "the new component runs";
    ExpectNoLeftovers();
    // The comparison covers order and number: one list, then one component, with no repeated
    // request.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{kListPath, kComponentUrl}));
}

TEST_F(UpdateFlowTest, ComponentWithoutVersionsIsReplacedWithoutAQuestion) {
    // Takes the place of the component SetUp wrote, with a DLL that has no readable versions.
    // There is nothing to compare with the list, so even a check the user did not ask for replaces
    // it silently.
    component = folder.WriteFile("Tressikktrtr.dll", Built("TressikBare.dll"));
    Publish(NextRelease(), "1.1", "2.1.0.15");
    ASSERT_TRUE(Check(false));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(InstalledVersion(), "2.1.0.15");
    EXPECT_EQ(LastTask(), "2.1.0.15");
    ExpectNoLeftovers();
}

TEST_F(UpdateFlowTest, AnsweringNoDownloadsNothingAndRunsTheInstalledComponent) {
    // Overrides the fixture's Yes for the one question this check asks.
    boxes.Queue(IDNO);
    Publish(NextRelease(), "1.1", "2.1.0.15");
    ASSERT_TRUE(Check(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "the question only: the user asked, and was answered";
    EXPECT_EQ(InstalledVersion(), "1.0.0.0");
    EXPECT_EQ(LastTask(), "1.0.0.0");
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{kListPath}));
    ExpectNoLeftovers();
}

TEST_F(UpdateFlowTest, ComponentThatFailsAnyTestIsDeletedAndNothingRuns) {
    // Its signature is well formed but made with another key than the one in SignatureKey, so only
    // verification against that key can tell it apart.
    updatetest::TestSigner stranger;
    struct Case {
        const char* what;
        std::string bytes;
        const char *protocol, *fileVersion;
        Serve how;
        int sizeChange, sumChange;
    } cases[] = {
        {"byte sum off by one", NextRelease(), "1.1", "2.1.0.15", Serve::Normal, 0, 1},
        {"size off by one", NextRelease(), "1.1", "2.1.0.15", Serve::Normal, 1, 0},
        {"cut short", NextRelease(), "1.1", "2.1.0.15", Serve::CutShort, 0, 0},
        {"missing on the server", NextRelease(), "1.1", "2.1.0.15", Serve::NotFound, 0, 0},
        {"signed by another key", stranger.Sign(Built("TressikNext.dll")), "1.1", "2.1.0.15", Serve::Normal, 0, 0},
        {"unsigned", Built("TressikNext.dll"), "1.1", "2.1.0.15", Serve::Normal, 0, 0},
        // A genuine but older component served for a newer list.
        {"older release", signer.Sign(Built("Tressikktrtr.dll")), "1.1", "2.1.0.15", Serve::Normal, 0, 0},
        {"other version than the list", NextRelease(), "1.1", "2.2.0.0", Serve::Normal, 0, 0},
    };
    for (const Case& c : cases) {
        RegDeleteKeyA(HKEY_CURRENT_USER, kTressikStateKey);
        boxes.Clear();
        Publish(c.bytes, c.protocol, c.fileVersion, c.how, c.sizeChange, c.sumChange);
        ASSERT_TRUE(Check(true)) << c.what;
        EXPECT_EQ(boxes.Boxes().size(), 1u) << c.what << ": the question and no other message";
        EXPECT_EQ(InstalledVersion(), "1.0.0.0") << c.what;
        // The previous component gets the .Old name when a new one is swapped in, so its absence
        // shows that the swap was never begun.
        EXPECT_FALSE(Exists("Tressikktrtr.dll.Old")) << c.what;
        // The installed component is still whole here, yet it is not started either. This differs
        // from answering No, where it runs as usual.
        EXPECT_EQ(LastTask(), "") << c.what << ": no component runs after a failed download";
        ExpectNoLeftovers();
    }
}

TEST_F(UpdateFlowTest, AnnouncedSizeBoundsWhatIsRead) {
    // The server sends far more than the list announces: only the announced bytes are read, and they
    // are no component.
    const std::string full = updatetest::SzddCompress(NextRelease());
    server.Route(kComponentUrl, full);
    // The sum is taken over the first 100 bytes alone, so both the size and the sum agree with
    // what is read. The refusal must therefore come from a later step, as 100 bytes are only the
    // start of the compressed file.
    server.Route(kListPath, ListLine("1.1", "2.1.0.15", 100, ByteSum(full.data(), 100)));
    ASSERT_TRUE(Check(true));
    EXPECT_EQ(InstalledVersion(), "1.0.0.0");
    EXPECT_EQ(LastTask(), "");
    ExpectNoLeftovers();
    // A size that is no size ends the check before any download.
    for (const char* size : {"0", "-1", "4294967296", "big"}) {
        server.Route(kListPath, "Tressikktrtr=1.1,2.1.0.15," + std::string(size) + ",0\r\n");
        ASSERT_TRUE(Check(true)) << size;
    }
    // The first check made two requests, list and component; the four with bad sizes made one
    // each, so 2 + 4 = 6.
    EXPECT_EQ(server.Requests().size(), 6u) << "one component request, then lists only";
    EXPECT_EQ(InstalledVersion(), "1.0.0.0");
    ExpectNoLeftovers();
}

TEST_F(UpdateFlowTest, UnreachableServerTellsOnlyTheUser) {
    LoopbackServer down;
    // The address is taken while the server is up and used after it has stopped, which gives a
    // well-formed address where nobody answers.
    const std::string base = down.Base();
    down.Stop();
    UpdateEnvironment().ServerBase = base;
    ASSERT_TRUE(Check(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kOffline);
    // This message carries the longer caption, unlike the "Kestrune" of the message that there is
    // no update.
    EXPECT_EQ(boxes.Boxes()[0].caption, "Arvane Audio Kestrune");
    boxes.Clear();
    ASSERT_TRUE(Check(false));
    EXPECT_TRUE(boxes.Boxes().empty());
    // A list the server does not have is a failed open as well.
    UpdateEnvironment().ServerBase = server.Base();
    // No list has been routed on the fixture's server in this test, so it answers but has nothing
    // at that path.
    ASSERT_TRUE(Check(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kOffline);
    EXPECT_EQ(LastTask(), "");
    ExpectNoLeftovers();
}

TEST_F(UpdateFlowTest, StalledServerIsLeftPromptlyOnCancelOrAfterTheTimeout) {
    // A list that never comes: the cancel of a closing program ends the check at once.
    server.Route(kListPath, "", Serve::StallBeforeHeaders);
    // Launched by hand because Check would pump until the end, and the test has to act while the
    // check is still waiting.
    UpdateCheckByUser = true;
    RunComponentAfterCheck = true;
    LaunchUpdateCheck("ktrtr", "Kestrune", nullptr, 1);
    // The condition never holds, so this simply pumps messages for 300 ms and gives the check time
    // to reach the stalled request.
    testsupport::PumpUntil([] { return false; }, 300);
    ASSERT_TRUE(UpdateCheckBusy);
    DWORD start = GetTickCount();
    UpdateCheckCancel = true;
    ASSERT_TRUE(testsupport::PumpUntil([] { return !UpdateCheckBusy; }, 10000));
    // The stall timeout is still the 20000 ms from SetUp, so an end within 2 seconds can only come
    // from the cancel.
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_FALSE(UpdateCheckCancel) << "the cancel is used up";
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectNoLeftovers();

    // A component that stops halfway: the download window's Cancel ends it.
    Publish(NextRelease(), "1.1", "2.1.0.15", Serve::StallAfterPart);
    UpdateCheckByUser = true;
    LaunchUpdateCheck("ktrtr", "Kestrune", nullptr, 1);
    // The form pointer is tested first because the window may not exist yet when pumping starts.
    ASSERT_TRUE(testsupport::PumpUntil([] { return AutoDownloadForm && AutoDownloadForm->Visible(); }));
    // Waiting for the label and a gauge above 0 makes sure that some bytes have arrived, so Cancel
    // hits a download under way and not one about to start.
    ASSERT_TRUE(testsupport::PumpUntil([] {
        return AutoDownloadForm->DownloadStatusStringLabel->Caption().find(" of ") != std::string::npos &&
               AutoDownloadForm->Gauge1->Position() > 0;
    })) << "the progress shows";
    start = GetTickCount();
    AutoDownloadForm->CancelButton->Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !UpdateCheckBusy; }, 10000));
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(InstalledVersion(), "1.0.0.0");
    EXPECT_EQ(LastTask(), "");
    ExpectNoLeftovers();

    // Nobody cancels: the stall times out.
    UpdateEnvironment().StallTimeoutMs = 700;
    server.Route(kListPath, "", Serve::StallBeforeHeaders);
    start = GetTickCount();
    ASSERT_TRUE(Check(false));
    EXPECT_LT(GetTickCount() - start, 5000u);
    ExpectNoLeftovers();
}

TEST_F(UpdateFlowTest, ComponentInUseWaitsAndGoesInAtProgramEnd) {
    Publish(NextRelease(), "1.1", "2.1.0.15");
    // Sharing is for reading only, so others can still read the version but cannot rename, delete
    // or overwrite the file, much as when a program has the DLL loaded.
    HANDLE held = CreateFileA(component.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Check(true));
    EXPECT_EQ(InstalledVersion(), "1.0.0.0") << "the component in use stays";
    EXPECT_TRUE(Exists("Yombard.dll")) << "the new one waits";
    EXPECT_EQ(LastTask(), "1.0.0.0") << "and the installed one runs as usual";
    // Must come before the install below, which would otherwise find the file held just as the
    // check did.
    CloseHandle(held);

    // Called directly as the program does at its end; no list is fetched, so the waiting file is
    // judged by its signature and versions alone.
    InstallWaitingComponent("ktrtr");
    EXPECT_EQ(InstalledVersion(), "2.1.0.15");
    EXPECT_FALSE(Exists("Yombard.dll"));
}

TEST_F(UpdateFlowTest, WaitingComponentGoesInOnlyWhenSignedAndNotOlder) {
    // A waiting component older than the list is left alone and the download is offered again.
    folder.WriteFile("Yombard.dll", signer.Sign(Built("Tressikktrtr.dll")));
    boxes.Queue(IDNO);
    Publish(NextRelease(), "1.1", "2.1.0.15");
    ASSERT_TRUE(Check(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kQuestion);
    EXPECT_TRUE(Exists("Yombard.dll"));
    EXPECT_EQ(InstalledVersion(), "1.0.0.0");

    // One that is the list's version goes in without a download.
    folder.WriteFile("Yombard.dll", NextRelease());
    boxes.Clear();
    ASSERT_TRUE(Check(true));
    EXPECT_EQ(InstalledVersion(), "2.1.0.15");
    EXPECT_FALSE(Exists("Yombard.dll"));
    EXPECT_EQ(LastTask(), "2.1.0.15");
    // Two checks and two list requests: the answer No stopped the first download, and the waiting
    // file made the second one needless.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{kListPath, kListPath}));

    // At program end, one without a valid signature, or older than the installed one, is deleted.
    for (const std::string& waiting :
         {Built("TressikNext.dll"), updatetest::TestSigner().Sign(Built("TressikNext.dll")),
          signer.Sign(Built("Tressikktrtr.dll"))}) {
        folder.WriteFile("Yombard.dll", waiting);
        InstallWaitingComponent("ktrtr");
        EXPECT_FALSE(Exists("Yombard.dll"));
        EXPECT_EQ(InstalledVersion(), "2.1.0.15");
    }
}

TEST_F(UpdateFlowTest, MissingComponentEndsTheProgramAndHostileIdsAreRefused) {
    for (const char* id : {"..\\..\\evil", "C:\\evil", "a/b"}) {
        LaunchUpdateCheck(id, "Kestrune", nullptr, 1);
        // Refused before anything starts: no busy flag, and as tested below no message, no request
        // and no end of the program.
        EXPECT_FALSE(UpdateCheckBusy) << id;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(programEnds, 0);
    EXPECT_TRUE(server.Requests().empty());

    DeleteFileA(component.c_str());
    LaunchUpdateCheck("ktrtr", "Kestrune", nullptr, 1);
    // No messages are pumped in between, so the box and the call to EndProgram both happen before
    // LaunchUpdateCheck returns.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Could not launch the Kestrune Tressikktrtr.dll has been deleted or missing, please reinstall the "
              "program.");
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(server.Requests().empty());
    // Cleared by hand so that TearDown, which pumps until this flag falls, has nothing to wait
    // for.
    UpdateCheckBusy = false;
}

}  // namespace
