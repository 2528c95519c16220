// Session, drives, tracks, playback, tray and extraction against the simulated drives.
#include "CdDrive.h"
#include "CdEngine.h"
#include "DovrikTest.h"

#include <functional>
#include <thread>

using namespace dovrik_test;

namespace {

// These tests call the library's exports against simulated drives and compare return codes, output
// values and the drive layer's call log. A Sim writes the machine down and a Session then opens
// the engine, which reads it at that moment, so faults and drive changes must be applied before
// the Session exists. Declaring the Sim first also makes the Session end before its simulated
// machine goes away. Two tests differ: one calls the engine's COM interfaces directly, and one
// removes the simulation to reach the real backend. The globals here only receive outputs that the
// table of exports has no use for.
uint8_t g_byte;
int32_t g_length;
char g_letter;
char g_name[DOVRIK_DESCRIPTION_SIZE];

struct Export {
    const char* name;
    std::function<int32_t()> call;
};

// Every drive and track export, called on drive E and (for the track ones) the track given.
std::vector<Export> DriveExports(uint32_t track, const std::string& wavePath) {
    // The lambdas that need the track or path hold copies, because they run after this function
    // has returned; c_str() is taken from the captured string at call time, so the pointer stays
    // valid during the export.
    return {
        {"GetDriveDetails", [] { return GetDriveDetails(0, &g_letter, g_name); }},
        {"GetNumTracks", [] { return GetNumTracks(0); }},
        {"GetTrackDetails", [=] { return GetTrackDetails(0, track, &g_byte, &g_length); }},
        {"PlayAudioTrack", [=] { return PlayAudioTrack(0, track); }},
        {"StopAudioPlayback", [] { return StopAudioPlayback(0); }},
        {"PauseAudioPlayback", [] { return PauseAudioPlayback(0); }},
        {"ResumeAudioPlayback", [] { return ResumeAudioPlayback(0); }},
        {"LockTheTray", [] { return LockTheTray(0); }},
        {"UnLockTheTray", [] { return UnLockTheTray(0); }},
        {"SaveTrackToFile", [=] { return SaveTrackToFile(0, track, wavePath.c_str()); }},
    };
}

// The drive count has no error code of its own here and answers 0, while the other drive, track
// and burn calls answer -1. Ending a session that was never opened counts as success.
TEST(DovrikSession, WithoutASessionEveryExportAnswersNoEngine) {
    Sim sim;
    EXPECT_EQ(GetNumCDDrives(), 0);
    for (const Export& e : DriveExports(0, sim.Folder() + "t.wav")) EXPECT_EQ(e.call(), -1) << e.name;
    // The burn exports take non-const char pointers, hence the cast. No a.wav is created, yet -1
    // is expected: the missing session decides the answer, not the missing file.
    char* files[] = {const_cast<char*>("a.wav")};
    EXPECT_EQ(ISCDBurningPossible(1, files, 0, 0), -1);
    EXPECT_EQ(StartCDBurning(1, files, 0, 0), -1);
    EXPECT_EQ(CleanupECDEngine(), 0);
}

TEST(DovrikSession, ListsDrivesAndTracks) {
    Sim sim;
    Session session;
    ASSERT_EQ(session.hr, S_OK);
    ASSERT_EQ(GetNumCDDrives(), 2);
    char name[DOVRIK_DESCRIPTION_SIZE] = {};
    char letter = 0;
    EXPECT_EQ(GetDriveDetails(1, &letter, name), 0);
    EXPECT_EQ(letter, 'F');
    EXPECT_STREQ(name, "Sim CD-RW");

    EXPECT_EQ(GetNumTracks(0), 3);
    // Track indexes start at 0 and lengths are in blocks, 75 to a second, so 300 blocks are four
    // seconds. The last row asks for index 3 on a disc with three tracks: -9 comes back and both
    // outputs must keep their preset 0xEE and -7, which shows that a refused call writes nothing.
    struct Row {
        uint32_t track;
        int32_t code;
        uint8_t audio;
        int32_t length;
    } rows[] = {{0, 0, 1, 300}, {1, 0, 1, 150}, {2, 0, 0, 600}, {3, -9, 0xEE, -7}};
    for (const Row& r : rows) {
        uint8_t audio = 0xEE;
        int32_t length = -7;
        EXPECT_EQ(GetTrackDetails(0, r.track, &audio, &length), r.code) << r.track;
        EXPECT_EQ(audio, r.audio) << r.track;
        EXPECT_EQ(length, r.length) << r.track;
    }
    // The session line appears in the log once the engine has been opened, which is why the exact
    // log comparisons further down start with it.
    EXPECT_TRUE(sim.Log().find("session Arvane Audio") != std::string::npos);
}

// A description longer than the caller's buffer is cut so the zeroed buffer stays terminated, and
// nothing past the buffer is touched.
TEST(DovrikSession, LongDescriptionStaysInsideTheBuffer) {
    Sim sim;
    sim.Drive('E').description = std::string(400, 'd');
    sim.Apply();
    Session session;
    // The sixteen 0x5A bytes behind the usable part are a guard: a write past the described size
    // would change them.
    std::string buffer(DOVRIK_DESCRIPTION_SIZE + 16, '\x5A');
    std::fill(buffer.begin(), buffer.begin() + DOVRIK_DESCRIPTION_SIZE, '\0');
    char letter = 0;
    ASSERT_EQ(GetDriveDetails(0, &letter, &buffer[0]), 0);
    // One byte less than the buffer size shows that the copy leaves the last zero in place as the
    // terminator.
    EXPECT_EQ(strlen(buffer.c_str()), DOVRIK_DESCRIPTION_SIZE - 1);
    EXPECT_EQ(buffer.substr(DOVRIK_DESCRIPTION_SIZE), std::string(16, '\x5A'));
}

// The code ladder: each row sets up one failing step of the simulated drive and expects every
// export that reaches that step to stop there.
TEST(DovrikSession, CodeLadder) {
    // One expected code can stand for several exports: stop also covers pause and resume, and tray
    // covers both lock and unlock. The tracks column holds the track count when the call succeeds,
    // so 3 there is a result and not an error.
    struct Row {
        const char* what;
        std::function<void(Sim&)> setup;
        uint32_t drive;
        uint32_t track;
        int32_t details, tracks, trackDetails, play, stop, tray, save;
    };
    // A failing step affects only the exports that need it. With no disc, the track calls, play
    // and save give -5, while the drive details, the stop group and the tray still give 0. A code
    // depends on the export too: -4 is failed capabilities in the details column but a refused
    // lock in the tray column. Play gives -14 for both a failed call and a bad status, whereas
    // extraction keeps them apart as -12 and -13.
    const Row rows[] = {
        {"drive index = count", [](Sim&) {}, 2, 0, -2, -2, -2, -2, -2, -2, -2},
        {"no drive object", [](Sim& s) { s.faults = {"engine.drive=fail"}; }, 0, 0, -3, -3, -3, -3, -3, -3, -3},
        {"capabilities fail", [](Sim& s) { s.faults = {"drive.caps=fail"}; }, 0, 0, -4, 3, 0, 0, 0, 0, 0},
        {"no disc", [](Sim& s) { s.Drive('E').media = 0; }, 0, 0, 0, -5, -5, -5, 0, 0, -5},
        {"not ready", [](Sim& s) { s.Drive('E').ready = 0; }, 0, 0, 0, -6, -6, -6, 0, 0, -6},
        {"no disc object", [](Sim& s) { s.faults = {"drive.disc=fail"}; }, 0, 0, 0, -7, -7, -7, 0, 0, -7},
        {"no table of contents", [](Sim& s) { s.faults = {"disc.toc=fail"}; }, 0, 0, 0, -8, -8, -8, 0, 0, -8},
        {"track index = count", [](Sim&) {}, 0, 3, 0, 3, -9, -9, 0, 0, -9},
        {"no track information", [](Sim& s) { s.faults = {"disc.track=fail"}; }, 0, 0, 0, 3, -10, -10, 0, 0, -10},
        {"data track", [](Sim&) {}, 0, 2, 0, 3, 0, -11, 0, 0, -11},
        {"play refused", [](Sim& s) { s.faults = {"drive.play=status:3"}; }, 0, 0, 0, 3, 0, -14, 0, 0, 0},
        {"play fails", [](Sim& s) { s.faults = {"drive.play=fail"}; }, 0, 0, 0, 3, 0, -14, 0, 0, 0},
        {"stop, pause, resume refused", [](Sim& s) { s.faults = {"drive.stop=status", "drive.pause=status", "drive.resume=fail"}; },
         0, 0, 0, 3, 0, 0, -15, 0, 0},
        {"tray refused", [](Sim& s) { s.faults = {"drive.tray=status"}; }, 0, 0, 0, 3, 0, 0, 0, -4, 0},
        {"extraction fails", [](Sim& s) { s.faults = {"engine.extract=fail"}; }, 0, 0, 0, 3, 0, 0, 0, 0, -12},
        {"extraction reports an error", [](Sim& s) { s.faults = {"engine.extract=status:2"}; }, 0, 0, 0, 3, 0, 0, 0, 0, -13},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh machine and session for the row keep one row's faults out of the next, since the
        // simulation is read when the session opens.
        Sim sim(r.setup);
        Session session;
        char letter = 0;
        char name[DOVRIK_DESCRIPTION_SIZE] = {};
        uint8_t audio = 0;
        int32_t length = 0;
        std::string wave = sim.Folder() + "track.wav";
        EXPECT_EQ(GetDriveDetails(r.drive, &letter, name), r.details);
        EXPECT_EQ(GetNumTracks(r.drive), r.tracks);
        EXPECT_EQ(GetTrackDetails(r.drive, r.track, &audio, &length), r.trackDetails);
        EXPECT_EQ(PlayAudioTrack(r.drive, r.track), r.play);
        EXPECT_EQ(StopAudioPlayback(r.drive), r.stop);
        EXPECT_EQ(PauseAudioPlayback(r.drive), r.stop);
        EXPECT_EQ(ResumeAudioPlayback(r.drive), r.stop);
        EXPECT_EQ(LockTheTray(r.drive), r.tray);
        EXPECT_EQ(UnLockTheTray(r.drive), r.tray);
        EXPECT_EQ(SaveTrackToFile(r.drive, r.track, wave.c_str()), r.save);
    }
}

TEST(DovrikSession, PlaysAudioTracksThroughTheDriveAndNeverADataTrack) {
    Sim sim;
    // The disc's numbering now starts at 4, but the export still takes a zero-based index and the
    // block positions do not move.
    sim.Drive('E').firstTrack = 4;
    sim.Apply();
    Session session;
    EXPECT_EQ(PlayAudioTrack(0, 1), 0);
    EXPECT_EQ(PauseAudioPlayback(0), 0);
    EXPECT_EQ(ResumeAudioPlayback(0), 0);
    EXPECT_EQ(StopAudioPlayback(0), 0);
    EXPECT_EQ(PlayAudioTrack(0, 2), -11);
    // Index 1 starts after the first track's 300 blocks and runs for 150, so the drive is told
    // start 300 and end 450. Comparing the whole log also proves that the refused data track sent
    // no play call to the drive.
    EXPECT_EQ(sim.Log(), "session Arvane Audio\r\nE play 300 450\r\nE pause\r\nE resume\r\nE stop\r\n");
}

TEST(DovrikSession, TrayCallsLockAndUnlockTheDriveAsked) {
    Sim sim;
    Session session;
    // Index 1 is recorder F, so a call that always went to the first drive would show up in the
    // log as E.
    EXPECT_EQ(LockTheTray(1), 0);
    EXPECT_EQ(UnLockTheTray(1), 0);
    EXPECT_EQ(sim.Log(), "session Arvane Audio\r\nF tray lock\r\nF tray unlock\r\n");
}

// A text exception of the engine comes back as a code with the text and its location; the
// text is cut to the caller's 264-byte buffer.
TEST(DovrikSession, TrayExceptionIsRecordedAndPassedOn) {
    // The short text fits the buffer whole; the 400-character one forces the cut.
    const std::string longText(400, 'x');
    for (const std::string& text : {std::string("Tray jammed"), longText}) {
        Sim sim;
        sim.faults = {"drive.tray=exception:" + text};
        sim.Apply();
        Session session;
        EXPECT_EQ(LockTheTray(0), DOVRIK_ENGINE_EXCEPTION);
        std::string buffer(DOVRIK_EXCEPTION_TEXT_SIZE + 16, '\x5A');
        int32_t length = GetExceptionString(&buffer[0]);
        // "Exception Tray jammed At location 62" has 36 characters, so the returned length is 37
        // with the terminator. The long text comes to 425 characters and is cut to 263, which
        // loses the location at its end; the status still reports 62 as the error code.
        std::string expected = ("Exception " + text + " At location 62").substr(0, DOVRIK_EXCEPTION_TEXT_SIZE - 1);
        EXPECT_EQ(std::string(buffer.c_str()), expected);
        EXPECT_EQ(length, int32_t(expected.size() + 1));
        EXPECT_EQ(buffer.substr(DOVRIK_EXCEPTION_TEXT_SIZE), std::string(16, '\x5A'));
        EXPECT_EQ(Status().errorCode, 62);
    }
}

// The saved file is the disc's audio byte for byte, behind a plain 16-bit stereo header.
TEST(DovrikSession, SavedTrackEqualsTheDiscAudio) {
    Sim sim;
    // With numbering from 3, index 1 is disc track 4, the number the extraction log and the
    // generated audio below both use.
    sim.Drive('E').firstTrack = 3;
    sim.Apply();
    Session session;
    std::string path = sim.Folder() + "track.wav";
    ASSERT_EQ(SaveTrackToFile(0, 1, path.c_str()), 0);
    EXPECT_NE(sim.Log().find("E extract 4 " + path), std::string::npos);
    std::vector<Chunk> chunks = ReadChunks(testsupport::ReadAll(path));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, "fmt ");
    // The format body starts at byte 20, after the 12-byte RIFF header and the 8-byte chunk
    // header.
    EXPECT_EQ(chunks[0].body, WaveFile(2, 44100, 16, "").substr(20, 16));
    std::string expected;
    uint8_t block[cddrive::BLOCK_BYTES];
    // The second track covers blocks 300 to 449; its audio is generated again block by block to
    // compare with the saved data.
    for (uint32_t b = 300; b < 450; ++b) {
        cddrive::SimAudio(4, b, block);
        expected.append(reinterpret_cast<const char*>(block), sizeof block);
    }
    EXPECT_EQ(chunks[1].id, "data");
    EXPECT_TRUE(chunks[1].body == expected) << "the saved audio differs from the disc";
}

// The interfaces' calls sit at the slots the engine's callers use: a call by slot number reaches
// the same function as the named one.
TEST(DovrikSession, EngineCallsSitAtTheirSlots) {
    Sim sim;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ICdEngine* engine = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CdEngine, nullptr, CLSCTX_INPROC_SERVER, IID_ICdEngine,
                               reinterpret_cast<void**>(&engine)),
              S_OK);
    // A COM object begins with a pointer to its function table, so slot n is the nth entry counted
    // from 0, with QueryInterface, AddRef and Release at 0 to 2. Inserting or reordering interface
    // methods moves these slots and breaks callers that use numbers.
    auto slot = [](void* object, int n) { return (*reinterpret_cast<void***>(object))[n]; };
    int16_t count = 0;
    ASSERT_EQ(reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, int16_t*)>(slot(engine, 17))(engine, &count), S_OK);
    EXPECT_EQ(count, 2);
    ICdDrive* drive = nullptr;
    ASSERT_EQ(reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, int32_t, ICdDrive**)>(slot(engine, 19))(engine, 1, &drive), S_OK);
    char letter = 0;
    EXPECT_EQ(reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, char*)>(slot(drive, 8))(drive, &letter), S_OK);
    EXPECT_EQ(letter, 'F');
    int32_t flag = 0;
    EXPECT_EQ(reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, int32_t*)>(slot(drive, 26))(drive, &flag), S_OK);
    EXPECT_EQ(flag, 1);
    ICdSettings* settings = nullptr;
    ICdLayout* layout = nullptr;
    ASSERT_EQ(reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, ICdSettings**, ICdLayout**)>(slot(engine, 12))(
                  engine, &settings, &layout),
              S_OK);
    int16_t recorders = 0;
    EXPECT_EQ(reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, int16_t*)>(slot(settings, 10))(settings, &recorders), S_OK);
    // Only drive F has write speeds, so one of the two drives counts as a recorder.
    EXPECT_EQ(recorders, 1);
    EXPECT_EQ(reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, int16_t, int32_t)>(slot(layout, 12))(layout, 1, 0),
              E_INVALIDARG);  // CloseTrack before any layout
    // The interfaces are released before CoUninitialize, which may unload the library that holds
    // their code.
    layout->Release();
    settings->Release();
    drive->Release();
    engine->Release();
    CoUninitialize();
}

// COM is joined by the session on the calling thread (not when the library loads), and left as
// the caller had it when the session ends.
TEST(DovrikSession, SessionJoinsComOnTheCallingThread) {
    Sim sim;
    for (bool callerJoined : {false, true}) {
        SCOPED_TRACE(callerJoined ? "caller in the multi-threaded apartment" : "caller without COM");
        // COM membership belongs to a thread, so a new thread gives both passes a known starting
        // state.
        std::thread([&] {
            if (callerJoined) {
                EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            }
            EXPECT_EQ(InitializeECDEngine(nullptr), S_OK);
            EXPECT_EQ(GetNumCDDrives(), 2);
            CleanupECDEngine();
            // S_OK: not joined any more; S_FALSE: still joined as the caller left it.
            HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            EXPECT_EQ(again, callerJoined ? S_FALSE : S_OK);
            // A CoInitializeEx that returns S_FALSE must be balanced as well, so the probe is
            // undone first and then the caller's own join.
            CoUninitialize();
            if (callerJoined) CoUninitialize();
        }).join();
    }
}

// Without the simulation the real backend is used: under a machine without CD drives it lists
// none, and the exports fail cleanly.
TEST(DovrikSession, RealDrivesListOnlyTheMachinesDrives) {
    // A null value deletes the variable; this must happen before the drive layer or a session is
    // opened.
    SetEnvironmentVariableA("KESTRUNE_CD_SIM", nullptr);
    size_t machine = 0;
    // Windows' own drive types give the expected count, so the test holds on machines with or
    // without CD drives.
    for (char c = 'A'; c <= 'Z'; ++c) {
        char root[] = {c, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_CDROM) ++machine;
    }
    EXPECT_EQ(cddrive::Open()->Count(), machine);
    Session session;
    ASSERT_EQ(session.hr, S_OK);
    EXPECT_EQ(GetNumCDDrives(), int32_t(machine));
    // With no drives, index 0 already equals the count and gives -2. With real drives the results
    // would depend on their discs, so nothing more is checked.
    if (machine == 0) {
        EXPECT_EQ(GetNumTracks(0), -2);
        char* files[] = {const_cast<char*>("a.wav")};
        EXPECT_EQ(ISCDBurningPossible(1, files, 0, 0), -3);
    }
}

}  // namespace
