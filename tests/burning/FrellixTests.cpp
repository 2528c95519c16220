// Frellix against simulated recorders: what reaches the disc image, the status a burn reports and
// how a stop or a refusal leaves the disc.
#include "Frellix.h"
#include "BurnSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace burn_test;
using testsupport::ReadAll;

// The struct is filled with 0xCD before the call, so a field the call leaves unwritten shows up as
// garbage instead of passing for a plausible zero.
TBurnStatusXP Status() {
    TBurnStatusXP s;
    std::memset(&s, 0xCD, sizeof s);
    EXPECT_EQ(GetCDBurningStatusXP(&s), 0);
    return s;
}

// Takes the paths by value because the call wants mutable char pointers: p points into these
// copies, which live until StartCDBurningXP returns. The call blocks for the whole burn and its
// return value is the burn's result, so a test that wants to look at or stop a running burn needs
// a second thread. The dataDisc flag is passed twice, as the fourth and as the last argument.
int32_t Burn(std::vector<std::string> paths, int32_t dataDisc = 0, int32_t multisession = 0, const char* label = "") {
    std::vector<char*> p;
    for (std::string& s : paths) p.push_back(s.data());
    return StartCDBurningXP(int32_t(p.size()), p.data(), 0, dataDisc, multisession, label, dataDisc);
}

TEST(FrellixRecorders, EnumerationListsRecordersOnlyAndActivationPicksOne) {
    // E has no write speeds and so is a reader. G already holds a track of 1500 sectors, which
    // lets the free space tell it apart from F below.
    Machine m({{'E', "Sim CD-ROM", ""}, {'F', "Sim CD-RW", "8,4"}, {'G', "Sim DVD-RW", "16", 1, 1, 1, "audio 0 1500"}});
    uint32_t h = 0;
    ASSERT_EQ(StartDeviceEnumerationXP(&h), 0);
    char name[FRELLIX_TEXT_SIZE], desc[FRELLIX_TEXT_SIZE], id[FRELLIX_TEXT_SIZE];
    std::vector<std::string> seen;
    while (GetNextDeviceInfoXP(h, name, desc, id) == 0) seen.push_back(std::string(name) + "|" + desc + "|" + id);
    EXPECT_EQ(seen, (std::vector<std::string>{"F:|Sim CD-RW|\\\\.\\F:", "G:|Sim DVD-RW|\\\\.\\G:"}));
    EXPECT_EQ(EndDeviceEnumerationXP(h), 0);
    EXPECT_NE(GetNextDeviceInfoXP(h, name, desc, id), 0) << "a finished enumeration is gone";

    // The id chooses; an unknown id falls back to the description; neither known is refused.
    int64_t free = 0;
    ASSERT_EQ(SetActiveDiskRecorderXP("Sim CD-RW", "\\\\.\\G:"), 0);
    ASSERT_EQ(GetCDInfo(&free, nullptr, nullptr), 0);
    // 331500 sectors of 2048 bytes, 678912000 in all, can only be G's answer: the id won although
    // the description names F.
    EXPECT_EQ(free, int64_t(333000 - 1500) * 2048);
    ASSERT_EQ(SetActiveDiskRecorderXP("Sim CD-RW", "gone"), 0);
    ASSERT_EQ(GetCDInfo(&free, nullptr, nullptr), 0);
    // The empty disc in F has all 333000 sectors free, so the description decided once the id
    // matched nothing.
    EXPECT_EQ(free, int64_t(333000) * 2048);
    EXPECT_EQ(SetActiveDiskRecorderXP("Sim CD-ROM", "\\\\.\\E:"), FRELLIX_NO_RECORDER_LISTED) << "a reader cannot be active";
}

TEST(FrellixRecorders, NoRecorderIsReportedByEveryCall) {
    Machine m({{'E', "Sim CD-ROM", ""}});
    // The handle and the free space start out non-zero, so the zero expected in free below must
    // have been written by the failing call.
    uint32_t h = 7;
    EXPECT_EQ(StartDeviceEnumerationXP(&h), FRELLIX_NO_RECORDER_LISTED);
    int64_t free = 5;
    EXPECT_EQ(GetCDInfo(&free, nullptr, nullptr), FRELLIX_INFO_NO_RECORDER);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(IsCDBurningXPPossible(1, nullptr, 0), FRELLIX_NO_RECORDER);
}

TEST(FrellixDisc, InfoAndPreCheckFollowTheDisc) {
    struct Case {
        int media, ready, room;
        const char* tracks;
        // The codes expected from GetCDInfo and from IsCDBurningXPPossible. The two sort discs
        // differently: a disc that is not ready has its own code in the first but counts as no
        // media in the second.
        int32_t info, possible;
    } cases[] = {
        {1, 1, 1, "", FRELLIX_OK, FRELLIX_OK},
        {0, 1, 1, "", FRELLIX_INFO_NO_MEDIA, FRELLIX_NO_MEDIA},
        {1, 0, 1, "", FRELLIX_INFO_NOT_READY, FRELLIX_NO_MEDIA},
        {1, 1, 0, "audio 0 300", FRELLIX_INFO_NO_ROOM, FRELLIX_WRONG_DISC},
    };
    for (const Case& c : cases) {
        Machine m({{'F', "Sim CD-RW", "4", c.media, c.ready, c.room, c.tracks}});
        int64_t free = -1;
        EXPECT_EQ(GetCDInfo(&free, nullptr, nullptr), c.info) << c.media << c.ready << c.room;
        // Free space is set on every outcome: the full 333000 sectors on success, and 0 rather
        // than the initial -1 on a refusal.
        EXPECT_EQ(free, c.info == 0 ? int64_t(333000) * 2048 : 0);
        // The list holds only null paths, yet the expected result follows the disc alone, so the
        // pre-check must not read the files.
        std::vector<char*> nulls(3, nullptr);
        EXPECT_EQ(IsCDBurningXPPossible(3, nulls.data(), 99), c.possible) << c.media << c.ready << c.room;
    }
}

// Polls the status on another thread while a burn runs, keeping every snapshot.
class Watcher {
public:
    // The callback runs on the polling thread, while the test's own thread sits in Burn. The
    // thread is started in the body, after every other member is initialised, since its loop uses
    // them at once. Stop() has to be called before the object goes: destroying a std::thread that
    // is still joinable ends the process.
    explicit Watcher(std::function<bool(const TBurnStatusXP&)> onSnapshot = nullptr) : on_(std::move(onSnapshot)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                TBurnStatusXP s = Status();
                // What an earlier burn left behind is not this burn's.
                if (s.State != 0 && (started_ || s.State != FRELLIX_STATE_END)) {
                    // From here on an END state is kept too, because it now belongs to the burn
                    // being watched.
                    started_ = true;
                    seen_.push_back(s);
                }
                // The callback sees every snapshot, also the ones not kept above, so it must check
                // the state itself. Once it returns true it is dropped and not called again.
                if (on_ && on_(s)) on_ = nullptr;
                Sleep(1);
            }
        });
    }
    std::vector<TBurnStatusXP> Stop() {
        // The flag is atomic because both threads use it. seen_ needs no lock: only the polling
        // thread touches it until the join, and only the caller after it.
        stop_ = true;
        thread_.join();
        // One last reading after the join makes back() the final status even when the burn ended
        // between two polls.
        seen_.push_back(Status());
        return seen_;
    }

private:
    std::function<bool(const TBurnStatusXP&)> on_;
    std::atomic<bool> stop_{false};
    bool started_ = false;
    std::vector<TBurnStatusXP> seen_;
    std::thread thread_;
};

// States only move forward, the track never goes back and, within a track, nor does the count done.
void ExpectMonotonic(const std::vector<TBurnStatusXP>& seen, int32_t work) {
    // The position in this list is the state's rank. The work state is the caller's: RECORDING for
    // an audio burn, FILE for a data burn.
    const std::vector<int32_t> order = {FRELLIX_STATE_STARTING, work, FRELLIX_STATE_CLOSING, FRELLIX_STATE_END};
    size_t rank = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const TBurnStatusXP& s = seen[i];
        auto at = std::find(order.begin(), order.end(), s.State);
        ASSERT_NE(at, order.end()) << "state " << s.State;
        // An equal rank or a skipped one passes, since polling can miss a short state. A work
        // snapshot (rank 1) after CLOSING (rank 2) fails.
        ASSERT_GE(size_t(at - order.begin()), rank) << "state went back at snapshot " << i;
        rank = size_t(at - order.begin());
        if (s.State == work) {
            EXPECT_LE(s.Done, s.Total);
        }
        if (i == 0) continue;
        const TBurnStatusXP& p = seen[i - 1];
        EXPECT_GE(s.CurrentTrack, p.CurrentTrack);
        // Done counts within one track, so it is compared only between two work snapshots of the
        // same track; at a track change it may drop.
        if (s.State == work && p.State == work && s.CurrentTrack == p.CurrentTrack) {
            EXPECT_GE(s.Done, p.Done);
        }
    }
}

TEST(FrellixAudio, TracksInTheImageEqualTheListedAudioSectorAligned) {
    // The pace is far below the default of 30000, which gives a watcher polling about once a
    // millisecond time to catch the second track.
    Machine m({{'F', "Sim CD-RW", "8,4"}}, 75);
    // The lengths cover a track 4 bytes over a sector boundary, one that ends exactly on it and
    // one 8 bytes short of it. They take 31, 12 and 2 sectors.
    const std::vector<std::string> audio = {Pattern(BLOCK * 30 + 4, 1), Pattern(BLOCK * 12, 2), Pattern(2 * BLOCK - 8, 3)};
    std::vector<std::string> paths = {
        m.folder.WriteFile("one.wav", CdWave(audio[0])),
        // A chunk of odd size before the data, as some editors write.
        m.folder.WriteFile("two & a half.wav", CdWave(audio[1], std::string("LIST\x05\0\0\0abcde\0", 14))),
        m.folder.WriteFile("three.wav", CdWave(audio[2]))};
    const std::string before = ReadAll(paths[1]);

    Watcher watch;
    ASSERT_EQ(Burn(paths), 0);
    std::vector<TBurnStatusXP> seen = watch.Stop();
    ExpectMonotonic(seen, FRELLIX_STATE_RECORDING);
    const TBurnStatusXP& end = seen.back();
    EXPECT_EQ(end.State, FRELLIX_STATE_END);
    EXPECT_EQ(end.ErrorCode, 0);
    EXPECT_EQ(end.TrackCount, 3);
    // Tracks are counted from 0, so the last of three is 2.
    EXPECT_EQ(end.CurrentTrack, 2);
    bool sawSecond = false;
    for (const TBurnStatusXP& s : seen)
        if (s.State == FRELLIX_STATE_RECORDING && s.CurrentTrack == 1) {
            sawSecond = true;
            EXPECT_STREQ(s.Name, "two & a half.wav");
            // Total is the current track's length in sectors, not the whole disc's: 12 for the
            // second file.
            EXPECT_EQ(s.Total, 12u);
        }
    EXPECT_TRUE(sawSecond);

    // Each track is filled with zeros to a whole sector, the first by 2348 bytes. The second
    // matches only if the reader also steps over the pad byte of the odd chunk: 8 header bytes, 5
    // of content and 1 of padding. The cue indexes below follow from the lengths: the second track
    // starts at 31, the third at 31 + 12 = 43.
    EXPECT_EQ(ReadAll(m.Image('F') + "\\image.bin"), Padded(audio[0]) + Padded(audio[1]) + Padded(audio[2]));
    EXPECT_EQ(ReadAll(m.Image('F') + "\\image.cue"),
              "FILE \"image.bin\" BINARY\r\n"
              "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO\r\n    INDEX 01 00:00:31\r\n"
              "  TRACK 03 AUDIO\r\n    INDEX 01 00:00:43\r\n");
    EXPECT_EQ(ReadAll(paths[1]), before);
}

// A chunk before the audio can put it past 4 GiB: the track is the audio where it lies, not the bytes a
// 32-bit offset would point at.
TEST(FrellixAudio, AudioPast4GiBIsBurnedFromWhereItLies) {
    Machine m({{'F', "Sim CD-RW", "8,4"}});
    const std::string audio = Pattern(BLOCK * 3 + 100, 11);
    const std::string wave = CdWave(audio);
    // An even size just below 4 GiB, so no pad byte follows the chunk.
    const uint32_t junk = 0xFFFFFFF0u;
    // The first 36 bytes are the 12-byte RIFF header and the 24-byte fmt chunk. The RIFF size in
    // them stays that of the small wave, so the data chunk lies far beyond the end it gives.
    std::string head = wave.substr(0, 36) + "JUNK";
    Put(head, junk, 4);
    const std::string tail = wave.substr(36);  // the data chunk
    // 44 + 4294967280 is 28 past 4 GiB, and the audio starts 8 bytes later. Cut to 32 bits, its
    // offset would be 36, which is inside the header. The 64-bit cast keeps the sum from wrapping.
    const uint64_t tailAt = head.size() + uint64_t(junk);
    const std::string path = m.folder.Path() + "far.wav";
    ASSERT_TRUE(testsupport::WriteSparse(path, tailAt + tail.size(), {{0, head}, {tailAt, tail}}));

    ASSERT_EQ(Burn({path}), 0);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the binary data.
    EXPECT_TRUE(ReadAll(m.Image('F') + "\\image.bin") == Padded(audio));
}

TEST(FrellixAudio, StopMidBurnLeavesNoImageAndTheFilesUntouched) {
    Machine m({{'F', "Sim CD-RW", "1"}}, 75);  // real time: a burn of seconds
    std::vector<std::string> paths = {m.folder.WriteFile("a.wav", CdWave(Pattern(BLOCK * 75 * 4, 5))),
                                      m.folder.WriteFile("b.wav", CdWave(Pattern(BLOCK * 75, 6)))};
    const std::string a = ReadAll(paths[0]);
    // An earlier disc in the folder: a new burn starts a new disc.
    CreateDirectoryA(m.Image('F').c_str(), nullptr);
    // The folder name is spelled out here and has to match what Image('F') returns.
    m.folder.WriteFile("imageF\\image.bin", "old");

    std::atomic<bool> stopped{false};
    Watcher watch([&](const TBurnStatusXP& s) {
        // Waiting for 16 of the first track's 300 sectors puts the stop well inside the recording.
        if (s.State != FRELLIX_STATE_RECORDING || s.Done < 16) return false;
        EXPECT_EQ(IsCDBurningXPPossible(1, nullptr, 0), FRELLIX_CANNOT_RECORD) << "one burn at a time";
        // This second burn is tried from the watcher's thread while the first is still running.
        // Its refusal must not disturb the first, which still ends with its own status.
        EXPECT_EQ(Burn({paths[1]}), FRELLIX_CANNOT_RECORD);
        StopCDBurningXP();
        stopped = true;
        return true;
    });
    EXPECT_EQ(Burn(paths), FRELLIX_ABORTED);
    std::vector<TBurnStatusXP> seen = watch.Stop();
    // Shows that the abort came from the callback, and that the checks inside it were reached.
    ASSERT_TRUE(stopped);
    EXPECT_EQ(seen.back().State, FRELLIX_STATE_END);
    EXPECT_EQ(seen.back().ErrorCode, FRELLIX_ABORTED);
    EXPECT_EQ(seen.back().CurrentTrack, 0);
    // The earlier image.bin must be gone as well: an aborted audio burn does not bring back the
    // old image, whereas a failed data burn keeps the earlier disc.
    for (const char* name : {"image.bin", "image.cue", "image.bin.part"})
        EXPECT_FALSE(Exists(m.Image('F') + "\\" + name)) << name;
    EXPECT_EQ(ReadAll(paths[0]), a);

    // A stop after the end does not reach the next burn.
    StopCDBurningXP();
    // The newer machine takes over KESTRUNE_CD_SIM while the first still exists, so the first is
    // of no use from here on.
    Machine fast({{'F', "Sim CD-RW", "8"}});
    EXPECT_EQ(Burn({fast.folder.WriteFile("c.wav", CdWave(Pattern(BLOCK, 7)))}), 0);
}

TEST(FrellixAudio, RefusedBurnsWriteNoImage) {
    struct Case {
        const char* what;
        SimRecorder recorder;
        std::string file;  // empty: a missing file
        std::string faults;
        int32_t code;
    } cases[] = {
        {"mono", {'F', "w"}, CdWave(Pattern(BLOCK, 1), "", 1), "", FRELLIX_BAD_FORMAT},
        {"22 kHz", {'F', "w"}, CdWave(Pattern(BLOCK, 1), "", 2, 22050), "", FRELLIX_BAD_FORMAT},
        {"not a wave", {'F', "w"}, "ID3\3\0\0\0\0\0\0garbage", "", FRELLIX_INVALID_FILE},
        {"no data chunk", {'F', "w"}, CdWave("").substr(0, 36), "", FRELLIX_INVALID_FILE},
        {"missing file", {'F', "w"}, "", "", FRELLIX_INVALID_FILE},
        {"no disc", {'F', "w", "8", 0}, CdWave(Pattern(BLOCK, 1)), "", FRELLIX_NO_MEDIA},
        {"closed disc", {'F', "w", "8", 1, 1, 0, "audio 0 300"}, CdWave(Pattern(BLOCK, 1)), "", FRELLIX_WRONG_DISC},
        {"reader only", {'F', "w", ""}, CdWave(Pattern(BLOCK, 1)), "", FRELLIX_NO_RECORDER},
        {"write refused", {'F', "w"}, CdWave(Pattern(BLOCK * 20, 1)), "frellix.write=fail", FRELLIX_CANNOT_RECORD},
    };
    for (const Case& c : cases) {
        Machine m({c.recorder}, 75 * 400, c.faults);
        std::string path = c.file.empty() ? m.folder.Path() + "gone.wav" : m.folder.WriteFile("x.wav", c.file);
        // A good first track: a refusal of the second must not leave the first on a disc.
        std::string good = m.folder.WriteFile("good.wav", CdWave(Pattern(BLOCK * 3, 9)));
        EXPECT_EQ(Burn({good, path}), c.code) << c.what;
        // The status must carry the same code that the call returned, also for a burn refused
        // before any recording.
        TBurnStatusXP s = Status();
        EXPECT_EQ(s.State, FRELLIX_STATE_END) << c.what;
        EXPECT_EQ(s.ErrorCode, c.code) << c.what;
        for (const char* name : {"image.bin", "image.cue", "image.bin.part"})
            EXPECT_FALSE(Exists(m.Image('F') + "\\" + name)) << c.what << " " << name;
    }
    Machine m({{'F', "w"}});
    EXPECT_EQ(StartCDBurningXP(0, nullptr, 0, 0, 0, "", 0), FRELLIX_INVALID_FILE);
    // A disc holds 99 tracks and 74 minutes.
    std::vector<std::string> many(100, m.folder.WriteFile("short.wav", CdWave(Pattern(BLOCK, 4))));
    // The tracks are one sector each, so it is their number that is refused, not their length.
    EXPECT_EQ(Burn(many), FRELLIX_DISC_FULL);
    many.resize(99);
    EXPECT_EQ(Burn(many), 0);
    // 75 minutes, in a file whose data size says so but holds less: what counts is what the file holds.
    std::string big = CdWave(Pattern(BLOCK, 5));
    // 337500 sectors, 793800000 bytes, which is more than the 333000 a disc holds but still fits
    // in 32 bits.
    const uint32_t claimed = 75u * 60 * 75 * BLOCK;
    // Offset 40 is the data chunk's size field: 12 bytes of RIFF header, 24 of fmt chunk and the 4
    // of the id come before it. The value is written low byte first.
    for (int i = 0; i < 4; ++i) big[40 + i] = char(claimed >> (8 * i));
    EXPECT_EQ(Burn({m.folder.WriteFile("claims.wav", big)}), 0);
    EXPECT_EQ(ReadAll(m.Image('F') + "\\image.bin"), Pattern(BLOCK, 5));
    // 332991 sectors are taken, which leaves 9. The 4 bytes extra in ten.wav cost a whole tenth
    // sector, so it is refused while nine.wav fits exactly.
    Machine nearlyFull({{'F', "w", "8", 1, 1, 1, "audio 0 332991"}});
    std::string nine = nearlyFull.folder.WriteFile("nine.wav", CdWave(Pattern(BLOCK * 9, 6)));
    std::string ten = nearlyFull.folder.WriteFile("ten.wav", CdWave(Pattern(BLOCK * 9 + 4, 6)));
    EXPECT_EQ(Burn({ten}), FRELLIX_DISC_FULL);
    EXPECT_EQ(Burn({nine}), 0);
}

TEST(FrellixData, FilesGoIntoTheDataFolderWithShortNamesAndTheLabel) {
    Machine m({{'F', "Sim CD-RW", "8"}});
    // On the disc the name is cut to 31 characters: the first 27 of its stem and the 4 of ".mp3".
    const std::string longName = "A rather long file name for a disc.mp3";  // 38 characters
    std::vector<std::string> paths = {m.folder.WriteFile("notes.txt", Pattern(100000, 1)),
                                      m.folder.WriteFile(longName, Pattern(5000, 2))};
    Watcher watch;
    ASSERT_EQ(Burn(paths, 1, 0, "My CD"), 0);
    std::vector<TBurnStatusXP> seen = watch.Stop();
    ExpectMonotonic(seen, FRELLIX_STATE_FILE);
    EXPECT_EQ(seen.back().ErrorCode, 0);
    const std::string data = m.Image('F') + "\\data\\";
    EXPECT_EQ(ReadAll(data + "notes.txt"), Pattern(100000, 1));
    EXPECT_EQ(ReadAll(data + "A rather long file name for.mp3"), Pattern(5000, 2));
    EXPECT_EQ(ReadAll(m.Image('F') + "\\data.label"), "My CD");

    // Another session adds to the disc; a single-session burn starts it anew.
    std::string extra = m.folder.WriteFile("extra.bin", "x");
    ASSERT_EQ(Burn({extra}, 1, 1, "My CD"), 0);
    EXPECT_TRUE(Exists(data + "notes.txt"));
    EXPECT_TRUE(Exists(data + "extra.bin"));
    // With multisession 0 the earlier files go and the label is replaced too.
    ASSERT_EQ(Burn({extra}, 1, 0, "New"), 0);
    EXPECT_FALSE(Exists(data + "notes.txt"));
    EXPECT_TRUE(Exists(data + "extra.bin"));
    EXPECT_EQ(ReadAll(m.Image('F') + "\\data.label"), "New");
}

TEST(FrellixData, AFailedOrStoppedDataBurnKeepsTheEarlierDisc) {
    // The recorder stalls after a file's first piece, so the stop always comes in the middle of a copy.
    Machine m({{'F', "Sim CD-RW", "8"}}, 75 * 400, "frellix.data.stall=fail");
    std::string first = m.folder.WriteFile("first.txt", "first");
    ASSERT_EQ(Burn({first}, 1), 0);
    const std::string data = m.Image('F') + "\\data\\";

    // Two names that shorten alike, then a file that is not there.
    CreateDirectoryA((m.folder.Path() + "b").c_str(), nullptr);
    // 44 characters, which shorten to 27 times n plus ".txt". The two sources can exist side by
    // side because their folders differ, but they would meet under one name on the disc.
    std::string name = std::string(40, 'n') + ".txt";
    std::vector<std::string> clash = {m.folder.WriteFile(name, "1"), m.folder.WriteFile("b\\" + name, "2")};
    EXPECT_EQ(Burn(clash, 1), FRELLIX_ADD_FILE_FAILED);
    // The good file comes first, so the failure comes with a valid file already in the list.
    EXPECT_EQ(Burn({first, m.folder.Path() + "gone.txt"}, 1), FRELLIX_INVALID_FILE);

    std::string big = m.folder.WriteFile("big.bin", Pattern(1 << 20, 3));
    Watcher watch([&](const TBurnStatusXP& s) {
        if (s.State != FRELLIX_STATE_FILE) return false;
        StopCDBurningXP();
        return true;
    });
    EXPECT_EQ(Burn({big}, 1), FRELLIX_ABORTED);
    watch.Stop();

    // All three burns were single-session, which would have replaced the disc had they succeeded.
    // The earlier content may therefore go only once the new one is complete, and no partial
    // folder may stay behind.
    EXPECT_EQ(ReadAll(data + "first.txt"), "first");
    EXPECT_FALSE(Exists(data + name.substr(0, 27) + ".txt"));
    EXPECT_FALSE(Exists(data + "big.bin"));
    EXPECT_FALSE(Exists(m.Image('F') + "\\data.part"));
}

}  // namespace
