// The audio-CD burn through the engine onto the simulated recorder F, observed through the status
// record, the recorder's image and the call log.
#include "DovrikTest.h"
#include "WaveAudio.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

using namespace dovrik_test;

namespace {

constexpr size_t BLOCK = 2352;
constexpr size_t SILENCE_BYTES = 44100 * 4 * 5;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// WAVE tracks in a folder, and the list the burn takes.
struct Tracks {
    testsupport::TempFolder folder;
    std::vector<std::string> data, paths;
    std::vector<char*> list;
    explicit Tracks(std::vector<size_t> sizes) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            data.push_back(WavePattern(sizes[i], uint32_t(i + 7)));
            paths.push_back(folder.WriteFile("track" + std::to_string(i) + ".wav", WaveFile(2, 44100, 16, data[i])));
        }
        for (std::string& p : paths) list.push_back(&p[0]);
    }
    int32_t Start(uint32_t speed = 0, uint32_t flags = 0) {
        return StartCDBurning(int32_t(list.size()), list.data(), speed, flags);
    }
};

// The tracks of the recorder's image, cut at the cue sheet's indexes.
std::vector<std::string> ImageTracks(const Sim& sim) {
    std::string cue = testsupport::ReadAll(sim.ImageFolder('F') + "\\image.cue");
    std::string bin = testsupport::ReadAll(sim.ImageFolder('F') + "\\image.bin");
    std::vector<size_t> starts;
    std::istringstream lines(cue);
    for (std::string line; std::getline(lines, line);) {
        unsigned m, s, f;
        if (sscanf(line.c_str(), " INDEX 01 %u:%u:%u", &m, &s, &f) == 3) starts.push_back(((m * 60 + s) * 75 + f) * BLOCK);
    }
    std::vector<std::string> tracks;
    for (size_t i = 0; i < starts.size(); ++i)
        tracks.push_back(bin.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : bin.size()) - starts[i]));
    return tracks;
}

std::string Padded(std::string audio) {
    audio.resize((audio.size() + BLOCK - 1) / BLOCK * BLOCK, '\0');
    return audio;
}

bool ImageExists(const Sim& sim) {
    for (const char* name : {"\\image.bin", "\\image.cue", "\\image.bin.part"})
        if (GetFileAttributesA((sim.ImageFolder('F') + name).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return false;
}

TEST(DovrikBurn, BurnsWaveFilesIntoTheImage) {
    for (uint32_t silence : {0u, 1u}) {
        SCOPED_TRACE(silence ? "with silence" : "without silence");
        Sim sim;
        Session session;
        Tracks tracks({BLOCK * 20, BLOCK * 7 + 1000, BLOCK * 33});
        std::vector<std::string> pni = PniFiles();
        ASSERT_EQ(tracks.Start(0, silence), 0);
        std::vector<TBurnStatus> seen = WatchBurn();
        const TBurnStatus& last = seen.back();
        EXPECT_EQ(last.state, DOVRIK_BURN_ENDED);
        EXPECT_EQ(last.errorCode, 0);
        EXPECT_EQ(last.trackCount, 3);

        // The record moves forward only: tracks in order, each through its steps.
        auto rank = [](int32_t state) {
            switch (state) {
                case DOVRIK_BURN_STARTED: return 0;
                case DOVRIK_BURN_SILENCE: return 1;
                case DOVRIK_BURN_LAYOUT: return 2;
                case DOVRIK_BURN_WRITING: return 3;
                case DOVRIK_BURN_TABLE_OF_CONTENTS: return 4;
                case DOVRIK_BURN_ENDED: return 5;
                default: return -1;
            }
        };
        bool sawSilence = false;
        for (size_t i = 0; i < seen.size(); ++i) {
            const TBurnStatus& s = seen[i];
            ASSERT_GE(rank(s.state), 0) << "state " << s.state;
            sawSilence |= s.state == DOVRIK_BURN_SILENCE;
            if (s.state == DOVRIK_BURN_WRITING) {
                EXPECT_LE(s.blocksWritten, s.trackBlocks);
            }
            if (i == 0) continue;
            const TBurnStatus& p = seen[i - 1];
            ASSERT_LE(p.currentTrack, s.currentTrack);
            if (p.currentTrack == s.currentTrack && rank(s.state) != 0 && rank(p.state) != 0) {
                ASSERT_LE(rank(p.state), rank(s.state));
                if (s.state == DOVRIK_BURN_WRITING && p.state == s.state) {
                    ASSERT_LE(p.blocksWritten, s.blocksWritten);
                }
            }
        }
        // The padding is too quick to be sure to catch in its state; its percent stays behind.
        if (silence) {
            EXPECT_EQ(last.silencePercent, 100);
        } else {
            EXPECT_FALSE(sawSilence);
        }

        std::vector<std::string> image = ImageTracks(sim);
        ASSERT_EQ(image.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            std::string expected = tracks.data[i] + std::string(silence ? SILENCE_BYTES : 0, '\0');
            EXPECT_TRUE(image[i] == Padded(expected)) << "track " << i;
        }
        std::string log = sim.Log();
        size_t lock = log.find("F tray lock"), open = log.find("F write open 8"), finish = log.find("F write finish"),
               unlock = log.find("F tray unlock");
        EXPECT_TRUE(lock < open && open < finish && finish < unlock && unlock != std::string::npos) << log;
        EXPECT_EQ(PniFiles(), pni);
    }
}

TEST(DovrikBurn, SpeedOneAndTwoAsGivenOthersAtTheRecordersMaximum) {
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 8}, {1, 1}, {2, 2}, {3, 8}, {4, 8}};
    for (auto [asked, used] : rows) {
        Sim sim;
        Session session;
        Tracks tracks({BLOCK * 2});
        ASSERT_EQ(tracks.Start(asked), 0);
        EXPECT_EQ(WatchBurn().back().errorCode, 0);
        EXPECT_NE(sim.Log().find("F write open " + std::to_string(used) + "\r\n"), std::string::npos) << asked;
    }
}

TEST(DovrikBurn, CancelDuringTheWriteLeavesNoImage) {
    Sim sim;
    sim.pace = 75;  // real time: a few seconds for the track
    sim.Apply();
    Session session;
    Tracks tracks({BLOCK * 300, BLOCK * 10});
    std::vector<std::string> pni = PniFiles();
    ASSERT_EQ(tracks.Start(1, 1), 0);
    ASSERT_TRUE(testsupport::PumpUntil([] {
        TBurnStatus s = Status();
        return s.state == DOVRIK_BURN_WRITING && s.blocksWritten > 0;
    }));
    StopCDBurning();
    const TBurnStatus last = WatchBurn().back();
    EXPECT_EQ(last.state, DOVRIK_BURN_CANCELLED);
    EXPECT_EQ(last.currentTrack, 0);
    EXPECT_FALSE(ImageExists(sim));
    std::string log = sim.Log();
    EXPECT_NE(log.find("F write discard"), std::string::npos);
    EXPECT_EQ(Count(log, "F tray lock"), 1u);
    EXPECT_EQ(Count(log, "F tray unlock"), 1u);
    EXPECT_EQ(PniFiles(), pni);
}

// The checks, and the start's own steps after them. A start that fails after locking the tray
// unlocks it again.
TEST(DovrikBurn, CheckAndStartCodes) {
    struct Row {
        const char* what;
        std::function<void(Sim&)> setup;
        int32_t possible, start, errorCode;
    } rows[] = {
        {"no burn objects", [](Sim& s) { s.faults = {"engine.burnobjects=fail"}; }, -2, -2, 0},
        {"no recorder", [](Sim& s) { s.Drive('F').writeSpeeds = ""; }, -3, -3, 0},
        {"no disc", [](Sim& s) { s.Drive('F').media = 0; }, -4, -4, 0},
        {"not ready", [](Sim& s) { s.Drive('F').ready = 0; }, -5, -5, 0},
        {"no capabilities", [](Sim& s) { s.faults = {"drive.caps=fail"}; }, -6, -6, 0},
        {"no disc object", [](Sim& s) { s.faults = {"drive.disc=fail"}; }, -8, -8, 0},
        {"no table of contents", [](Sim& s) { s.faults = {"disc.toc=fail"}; }, -9, -9, 0},
        {"no room", [](Sim& s) { s.Drive('F').room = 0; }, -10, -10, 0},
        {"speed refused", [](Sim& s) { s.faults = {"settings.write=fail"}; }, 0, -11, 0},
        {"track count refused", [](Sim& s) { s.faults = {"layout.count=fail"}; }, 0, -12, 0},
        {"tray refused", [](Sim& s) { s.faults = {"drive.tray=status"}; }, 0, -16, 0},
        {"prepare refused", [](Sim& s) { s.faults = {"engine.prepare=status"}; }, 0, -17, 0},
        {"prepare throws", [](Sim& s) { s.faults = {"engine.prepare=exception:No blank"}; }, 0, DOVRIK_ENGINE_EXCEPTION, 63},
        {"recorder count throws", [](Sim& s) { s.faults = {"settings.recorders=exception:Busy"}; },
         DOVRIK_ENGINE_EXCEPTION, DOVRIK_ENGINE_EXCEPTION, 53},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Sim sim(r.setup);
        Session session;
        Tracks tracks({BLOCK});
        EXPECT_EQ(ISCDBurningPossible(1, tracks.list.data(), 0, 0), r.possible);
        EXPECT_EQ(tracks.Start(), r.start);
        if (r.start == 0) WatchBurn();
        if (r.errorCode) {
            EXPECT_EQ(Status().errorCode, r.errorCode);
            EXPECT_NE(ExceptionText().find(" At location " + std::to_string(r.errorCode)), std::string::npos);
        }
        std::string log = sim.Log();
        EXPECT_EQ(Count(log, "F tray lock"), Count(log, "F tray unlock")) << log;
        EXPECT_FALSE(ImageExists(sim));
    }
}

// A failing step of a track ends the burn with its code; the tray is unlocked and the track's
// temporary files are gone.
TEST(DovrikBurn, FailingTrackStepsEndTheBurnCleanly) {
    const std::pair<const char*, int32_t> rows[] = {
        {"layout.define=fail", -13}, {"layout.source=fail", -14}, {"layout.close=fail", -15},
        {"engine.write=fail", -2},   {"engine.toc=status", -3},   {"drive.afterunlock=exception:Stuck", 50},
        {"engine.write=exception:Disc jammed", 48},
    };
    for (auto [fault, code] : rows) {
        SCOPED_TRACE(fault);
        Sim sim;
        sim.faults = {fault};
        sim.Apply();
        Session session;
        Tracks tracks({BLOCK * 3, BLOCK * 3});
        std::vector<std::string> pni = PniFiles();
        ASSERT_EQ(tracks.Start(0, 1), 0);
        const TBurnStatus last = WatchBurn().back();
        EXPECT_EQ(last.state, DOVRIK_BURN_ENDED);
        EXPECT_EQ(last.errorCode, code);
        std::string log = sim.Log();
        EXPECT_EQ(Count(log, "F tray lock"), 1u);
        EXPECT_EQ(Count(log, "F tray unlock"), 1u);
        EXPECT_EQ(PniFiles(), pni);
    }
    EXPECT_EQ(ExceptionText(), "Exception Disc jammed At location 48");
}

// When the recorder came from the settings because the first writer could not be fetched, the
// tray unlocked at the end is still the one that was locked.
TEST(DovrikBurn, UnlocksTheRecorderItLocked) {
    Sim sim;
    sim.faults = {"engine.drive=fail"};
    sim.Apply();
    Session session;
    Tracks tracks({BLOCK});
    ASSERT_EQ(tracks.Start(), 0);
    EXPECT_EQ(WatchBurn().back().errorCode, 0);
    std::string log = sim.Log();
    EXPECT_EQ(Count(log, "F tray lock"), 1u);
    EXPECT_EQ(Count(log, "F tray unlock"), 1u);
    EXPECT_EQ(ImageTracks(sim).size(), 1u);
}

// A file that is neither a wave nor a lower-case ".mp3" is skipped without loading a decoder.
TEST(DovrikBurn, SkipsTracksItCannotMake) {
    Sim sim;
    Session session;
    Tracks tracks({BLOCK * 2});
    std::string song = tracks.folder.WriteFile("Song.MP3", "ID3");
    tracks.list.push_back(&song[0]);
    ASSERT_EQ(tracks.Start(), 0);
    std::vector<TBurnStatus> seen = WatchBurn();
    EXPECT_EQ(seen.back().state, DOVRIK_BURN_ENDED);
    EXPECT_EQ(seen.back().errorCode, 0);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const TBurnStatus& s) { return s.state == DOVRIK_BURN_CONVERTING; }));
    EXPECT_EQ(GetModuleHandleA("Nestovar.DLL"), nullptr);
    std::vector<std::string> image = ImageTracks(sim);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_TRUE(image[0] == tracks.data[0]);
}

// The engine finds a wave's audio by 64-bit offsets: a chunk before it may put it past 4 GiB, where a
// 32-bit offset would start the track at some other byte of the file.
TEST(DovrikBurn, AudioPast4GiBIsBurnedFromWhereItLies) {
    const uint32_t junk = 0xFFFFFFF0u;
    const std::string audio = WavePattern(BLOCK * 3 + 100, 11);
    std::string head = WaveFile(2, 44100, 16, "").substr(0, 36) + "JUNK";
    for (int i = 0; i < 4; ++i) head += char(junk >> (8 * i));
    std::string tail = "data";
    for (int i = 0; i < 4; ++i) tail += char(uint32_t(audio.size()) >> (8 * i));
    tail += audio;
    testsupport::TempFolder folder;
    std::string path = folder.Path() + "far.wav";
    const uint64_t tailAt = head.size() + uint64_t(junk);
    ASSERT_TRUE(testsupport::WriteSparse(path, tailAt + tail.size(), {{0, head}, {tailAt, tail}}));
    uint64_t offset = 0;
    uint32_t size = 0;
    ASSERT_TRUE(cddrive::FindWaveAudio(path, offset, size));
    EXPECT_EQ(offset, head.size() + uint64_t(junk) + 8);
    EXPECT_EQ(size, audio.size());

    Sim sim;
    Session session;
    std::vector<char*> list{&path[0]};
    ASSERT_EQ(StartCDBurning(1, list.data(), 0, 0), 0);
    EXPECT_EQ(WatchBurn().back().errorCode, 0);
    std::vector<std::string> image = ImageTracks(sim);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_TRUE(image[0] == Padded(audio));
}

// What a track takes from a data chunk and the size it reports, at and past 2^31 and 2^32 bytes.
TEST(DovrikBurn, TrackSizesAreWorkedOutIn64Bits) {
    const struct {
        uint64_t dataAt;
        uint32_t declared;
        uint64_t fileSize;
        uint32_t bytes;
    } audio[] = {
        {44, 1000, 1044, 1000},
        {44, 1002, 1046, 1000},                                  // whole frames only
        {44, 5000, 1044, 1000},                                  // the bytes present
        {44, 0xFFFFFFFFu, 44 + (1ull << 32), 0xFFFFFFFCu},
        {(1ull << 32) + 36, 4000, (1ull << 32) + 36 + 4000, 4000},
        {(1ull << 32) + 36, 4000, (1ull << 32) + 46, 8},
        {(1ull << 32) + 36, 4000, 4000, 0},                      // a file cut before its audio
        {(1ull << 31), 0x80000000u, (1ull << 32), 0x80000000u},
    };
    for (const auto& a : audio)
        EXPECT_EQ(cddrive::WaveAudioBytes(a.dataAt, a.declared, a.fileSize), a.bytes) << a.dataAt << " " << a.declared;
    const std::pair<uint32_t, uint64_t> tracks[] = {
        {0, 0}, {1, 2352}, {2352, 2352}, {0x7FFFF6D0u, 2147481840ull}, {0x7FFFFFFFu, 2147484192ull},
        {0x80000000u, 2147484192ull}, {0xFFFFFFFCu, 4294968384ull}, {0xFFFFFFFFu, 4294968384ull},
    };
    for (const auto& [bytes, padded] : tracks) EXPECT_EQ(cddrive::TrackBytes(bytes, 2352), padded) << bytes;
}

// The window thread keeps using the library while the worker burns; a second burn is refused.
TEST(DovrikBurn, ExportsWorkFromAnotherThreadDuringABurn) {
    Sim sim;
    sim.pace = 75 * 4;
    sim.Apply();
    Session session;
    Tracks tracks({BLOCK * 150, BLOCK * 150});
    ASSERT_EQ(tracks.Start(1), 0);
    EXPECT_EQ(tracks.Start(1), -18);
    std::atomic<bool> done{false};
    std::atomic<int> calls{0}, wrong{0};
    std::thread other([&] {
        while (!done) {
            uint8_t audio = 0;
            int32_t length = 0;
            char name[DOVRIK_DESCRIPTION_SIZE] = {};
            char letter = 0;
            TBurnStatus s{};
            GetCDBurningStatus(&s);
            if (GetNumCDDrives() != 2 || GetTrackDetails(0, 1, &audio, &length) != 0 || length != 150 ||
                GetDriveDetails(1, &letter, name) != 0 || letter != 'F' || s.trackCount != 2)
                ++wrong;
            ++calls;
        }
    });
    const TBurnStatus last = WatchBurn().back();
    done = true;
    other.join();
    EXPECT_EQ(last.state, DOVRIK_BURN_ENDED);
    EXPECT_EQ(last.errorCode, 0);
    EXPECT_GT(calls.load(), 10);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ImageTracks(sim).size(), 2u);
}

}  // namespace

namespace {

// The stand-in decoder, loaded for the scope: a load by the same name then finds it rather than the
// real decoder beside the test program.
struct StandInDecoder {
    StandInDecoder() : module(LoadLibraryA((testsupport::BinFolder() + "dovrik-nestovar\\Nestovar.dll").c_str())) {}
    ~StandInDecoder() { Release(); }
    void Release() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    HMODULE module;
};

// A burn of one track of the stand-in decoder onto recorder F.
struct Mp3Burn {
    Mp3Burn() { tracks.list.push_back(&mp3[0]); }
    StandInDecoder decoder;
    Sim sim;
    Session session;
    Tracks tracks{std::vector<size_t>{}};
    std::string mp3 = tracks.folder.WriteFile("song.mp3", WavePattern(BLOCK * 6, 5));
};

TEST(DovrikBurn, ConvertsMp3TracksThroughTheDecoder) {
    StandInDecoder decoder;
    Sim sim;
    Session session;
    Tracks tracks({BLOCK * 4});
    std::string pcm = WavePattern(BLOCK * 6, 99);
    std::string mp3 = tracks.folder.WriteFile("song.mp3", pcm);
    tracks.list.insert(tracks.list.begin(), &mp3[0]);
    std::vector<std::string> pni = PniFiles();
    ASSERT_EQ(tracks.Start(), 0);
    std::vector<TBurnStatus> seen = WatchBurn();
    EXPECT_EQ(seen.back().state, DOVRIK_BURN_ENDED);
    EXPECT_EQ(seen.back().errorCode, 0);
    int32_t percent = 0;
    for (const TBurnStatus& s : seen) {
        if (s.state != DOVRIK_BURN_CONVERTING) continue;
        EXPECT_LE(percent, s.conversionPercent);
        percent = s.conversionPercent;
    }
    EXPECT_GT(percent, 0) << "no conversion progress seen";
    std::vector<std::string> image = ImageTracks(sim);
    ASSERT_EQ(image.size(), 2u);
    EXPECT_TRUE(image[0] == pcm);
    EXPECT_TRUE(image[1] == tracks.data[0]);
    EXPECT_EQ(PniFiles(), pni);
    decoder.Release();
    EXPECT_EQ(GetModuleHandleA("Nestovar.DLL"), nullptr) << "the burn let its decoder go";
}

// Cancelling while a track converts stops the decoder and ends the burn quietly: no error box.
TEST(DovrikBurn, CancelDuringAConversion) {
    Mp3Burn burn;
    const Sim& sim = burn.sim;
    std::vector<std::string> pni = PniFiles();
    ASSERT_EQ(burn.tracks.Start(), 0);
    ASSERT_TRUE(testsupport::PumpUntil([] {
        TBurnStatus s = Status();
        return s.state == DOVRIK_BURN_CONVERTING && s.conversionPercent > 0;
    }));
    StopCDBurning();
    EXPECT_EQ(WatchBurn().back().state, DOVRIK_BURN_CANCELLED);
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", GetCurrentProcessId()).empty());
    EXPECT_FALSE(ImageExists(sim));
    std::string log = sim.Log();
    EXPECT_EQ(Count(log, "F tray lock"), Count(log, "F tray unlock"));
    EXPECT_EQ(PniFiles(), pni);
}

}  // namespace

namespace {

// A status poll that is inside the decoder when the burn ends: the burn lets its decoder (and the
// library) go only after that call has returned.
TEST(DovrikBurn, TheDecoderOutlivesAStatusCallInsideIt) {
    Mp3Burn burn;
    const Sim& sim = burn.sim;
    const std::string name = "DovrikTestHold" + std::to_string(GetCurrentProcessId());
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, (name + ".entered").c_str());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, (name + ".release").c_str());
    SetEnvironmentVariableA("DOVRIK_TEST_UNLOADED", nullptr);
    SetEnvironmentVariableA("DOVRIK_TEST_HOLD", name.c_str());
    struct Restore {
        HANDLE events[2];
        ~Restore() {
            SetEnvironmentVariableA("DOVRIK_TEST_HOLD", nullptr);
            for (HANDLE e : events) SetEvent(e), CloseHandle(e);
        }
    } restore{{entered, release}};

    ASSERT_EQ(burn.tracks.Start(), 0);
    std::thread poll([] {
        for (;;) {
            int32_t state = Status().state;
            if (state == DOVRIK_BURN_ENDED || state == DOVRIK_BURN_CANCELLED) break;
            Sleep(1);
        }
    });
    ASSERT_EQ(WaitForSingleObject(entered, 20000), WAIT_OBJECT_0) << "a poll reached the decoder";
    burn.decoder.Release();  // the burn's own reference is now the only one
    EXPECT_TRUE(testsupport::PumpUntil([&] { return sim.Log().find("F write finish") != std::string::npos; }));
    // Had the burn freed its decoder now, the library would have gone with the call still inside.
    testsupport::PumpUntil([] { return GetEnvironmentVariableA("DOVRIK_TEST_UNLOADED", nullptr, 0) != 0; }, 1000);
    SetEvent(release);
    poll.join();

    char unloaded[100] = {};
    EXPECT_EQ(GetEnvironmentVariableA("DOVRIK_TEST_UNLOADED", unloaded, sizeof unloaded), 0u) << unloaded;
    const TBurnStatus last = Status();
    EXPECT_EQ(last.state, DOVRIK_BURN_ENDED);
    EXPECT_EQ(last.errorCode, 0);
    EXPECT_EQ(ImageTracks(sim).size(), 1u);
    EXPECT_EQ(GetModuleHandleA("Nestovar.DLL"), nullptr) << "the burn let its decoder go";
}

}  // namespace
