// Quendry.dll bound by full path as the program binds it: Ogg Vorbis files made in the test decode
// back to their exact length and signal, their comments read back line by line, damaged files are
// refused, a stop ends a decode, and the player moves through a file.
#include "Quendry.h"
#include "TellPosition.h"

#include "CodecTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace codectest;

namespace {

// One function pointer for each DLL export, generated from the export lists in Quendry.h, so an
// entry added to a list there gets its pointer, its binding and its check here without further
// edits. The pointers start null, so if the DLL does not load they stay null and SetUp names the
// export.
struct Library {
#define QUENDRY_TEST_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
// The calling convention is part of the pointer type: in a 32-bit build, calling a __cdecl
// function through a WINAPI pointer would unbalance the stack, hence the separate list and macro.
#define QUENDRY_TEST_CDECL_POINTER(ret, name, params) ret(__cdecl* name) params = nullptr;
    QUENDRY_EXPORTS(QUENDRY_TEST_POINTER)
    QUENDRY_CDECL_EXPORTS(QUENDRY_TEST_CDECL_POINTER)
#undef QUENDRY_TEST_POINTER
#undef QUENDRY_TEST_CDECL_POINTER
};

// Binds on the first call and hands out the same table afterwards. Initialisation of a
// function-local static is thread-safe, which matters because the stop test also calls this from a
// second thread.
const Library& Q() {
    static const Library lib = [] {
        Library l;
        HMODULE m = LoadFromBin("Quendry.dll");
        if (m) {
#define QUENDRY_TEST_BIND(ret, name, params) l.name = Bind<ret(WINAPI*) params>(m, #name);
#define QUENDRY_TEST_CDECL_BIND(ret, name, params) l.name = Bind<ret(__cdecl*) params>(m, #name);
            QUENDRY_EXPORTS(QUENDRY_TEST_BIND)
            QUENDRY_CDECL_EXPORTS(QUENDRY_TEST_CDECL_BIND)
#undef QUENDRY_TEST_BIND
#undef QUENDRY_TEST_CDECL_BIND
        }
        return l;
    }();
    return lib;
}

class QuendryTest : public FolderTest {
protected:
    void SetUp() override {
// A null pointer ends SetUp with the export's name, and gtest then skips the test body, so no test
// calls through a null pointer. The macro uses only the name, so it serves both lists.
#define QUENDRY_TEST_CHECK(ret, name, params) ASSERT_NE(Q().name, nullptr) << #name;
        QUENDRY_EXPORTS(QUENDRY_TEST_CHECK)
        QUENDRY_CDECL_EXPORTS(QUENDRY_TEST_CHECK)
#undef QUENDRY_TEST_CHECK
    }
};

TEST_F(QuendryTest, DecodesToTheExactLengthAndSignal) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
    };
    for (const Case& c : {Case{44100, 2}, Case{22050, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch");
        // The extra 77 frames make the length odd (88277 at 44100 Hz, 44177 at 22050 Hz), so it is
        // no multiple of a Vorbis block size. A decoder that wrote whole blocks without trimming
        // the last one would miss the exact count.
        const uint32_t frames = c.rate * 2 + 77;
        const Pcm source = Sine(c.rate, c.channels, frames, 1000.0, 0.5);
        EncodeOgg(Path("in.ogg"), source, {});
        ASSERT_EQ(Q().ConvertVorbisToWav(Path("in.ogg").c_str(), Path("out.wav").c_str(), QUENDRY_16_BIT), 0u);
        EXPECT_EQ(Q().GetProgress(), 100u);
        Pcm out;
        ASSERT_TRUE(ReadWave(Path("out.wav"), &out));
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_EQ(out.frames(), frames);
        for (uint16_t ch = 0; ch < c.channels; ++ch) {
            // Vorbis is lossy, so samples cannot be compared one by one. Pitch and level are
            // checked within tolerances instead, measured from frame 2000 on to stay clear of the
            // start of the signal.
            EXPECT_NEAR(Frequency(out, ch, 2000), 1000.0, 2.0);
            EXPECT_NEAR(LevelDb(out, ch, 2000, frames - 2000), LevelDb(source, ch, 2000, frames - 2000), 0.5);
        }
        double seconds = 0;
        EXPECT_EQ(Q().GetLengthOfVorbisFile(Path("in.ogg").c_str(), &seconds), 0);
        // One frame at 44100 Hz lasts about 0.0000227 s, so this tolerance catches a length that
        // is off by a single frame.
        EXPECT_NEAR(seconds, double(frames) / c.rate, 1e-6);
    }
}

TEST_F(QuendryTest, CommentsReadBackAsKeyValueLines) {
    const std::string picture = "COVERART=" + std::string(100000, 'p');  // far beyond the line buffer
    // The order matters, since comments are read back by index. The list holds keys differing only
    // in case, a line without an equals sign, one with an empty value and one too long for the
    // buffer; each must come back unchanged, except that the long one is cut.
    const std::vector<std::string> lines = {"TITLE=A", "title=B", "ENCODER=x", "ARTISTSORT=y", "NOEQUALS",
                                            "Artist=Someone", picture, "COMMENT="};
    EncodeOgg(Path("tagged.ogg"), Sine(44100, 2, 4410, 440.0, 0.3), lines);
    uint32_t count = 0;
    ASSERT_EQ(Q().GetNoOfVorbisComments(Path("tagged.ogg").c_str(), &count), 0);
    ASSERT_EQ(count, lines.size());
    for (uint32_t i = 0; i < count; ++i) {
        // The 16 spare bytes are filled with a marker, so a write just past the size the DLL may
        // use shows up instead of corrupting the stack.
        char line[QUENDRY_COMMENT_SIZE + 16];
        memset(line, '#', sizeof line);
        ASSERT_EQ(Q().GetComment(Path("tagged.ogg").c_str(), i, line), 0);
        // One byte of the buffer goes to the terminating zero, so a long comment keeps at most
        // QUENDRY_COMMENT_SIZE - 1 characters.
        EXPECT_EQ(std::string(line), lines[i].substr(0, QUENDRY_COMMENT_SIZE - 1));
        EXPECT_EQ(line[QUENDRY_COMMENT_SIZE], '#') << "wrote past the 255-byte buffer";
    }
    char line[QUENDRY_COMMENT_SIZE];
    // Indexes run from 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(Q().GetComment(Path("tagged.ogg").c_str(), count, line), QUENDRY_NO_SUCH_COMMENT);

    EncodeOgg(Path("plain.ogg"), Sine(44100, 1, 4410, 440.0, 0.3), {});
    // Preset to a wrong value, so a call that succeeds without writing the count cannot pass as
    // zero.
    count = 99;
    EXPECT_EQ(Q().GetNoOfVorbisComments(Path("plain.ogg").c_str(), &count), 0);
    EXPECT_EQ(count, 0u);

    WriteBytes(Path("text.ogg"), "not an ogg file");
    EXPECT_EQ(Q().GetNoOfVorbisComments(Path("text.ogg").c_str(), &count), QUENDRY_NOT_VORBIS);
    EXPECT_EQ(Q().GetNoOfVorbisComments(Path("missing.ogg").c_str(), &count), QUENDRY_NOT_VORBIS);
    EXPECT_EQ(Q().GetComment(Path("missing.ogg").c_str(), 0, line), QUENDRY_NOT_VORBIS);
}

TEST_F(QuendryTest, RefusesDamagedInputAndKeepsAnExistingTarget) {
    EncodeOgg(Path("good.ogg"), Sine(44100, 2, 44100 * 10, 440.0, 0.5), {"TITLE=t"});
    const std::string good = ReadBytes(Path("good.ogg"));
    struct Damaged {
        const char* name;
        std::string bytes;
    };
    const Damaged cases[] = {
        {"empty", ""},
        {"text", std::string(5000, 'x')},
        {"a wave file", testsupport::WaveBytes(44100, 16, 2, 4410)},
        {"the first page only", testsupport::OggBytes()},
        {"the headers cut short", good.substr(0, 200)},
    };
    const std::string kept = "an existing file the failed decode must not touch";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("bad.ogg"), c.bytes);
        // Written anew for each case, so a target damaged in one round does not fail the next.
        WriteBytes(Path("out.wav"), kept);
        EXPECT_NE(Q().ConvertVorbisToWav(Path("bad.ogg").c_str(), Path("out.wav").c_str(), QUENDRY_16_BIT), 0u);
        EXPECT_TRUE(ReadBytes(Path("out.wav")) == kept) << "the existing file was changed";
        double seconds = 0;
        EXPECT_NE(Q().GetLengthOfVorbisFile(Path("bad.ogg").c_str(), &seconds), 0);
    }
    // The input is good here, so the refusal can only come from the option; out.wav still holds
    // the text from the last round.
    EXPECT_EQ(Q().ConvertVorbisToWav(Path("good.ogg").c_str(), Path("out.wav").c_str(), 8), uint32_t(QUENDRY_BAD_OPTION));
    EXPECT_TRUE(ReadBytes(Path("out.wav")) == kept) << "the existing file was changed";

    // Cut in the middle of the audio: what is there decodes.
    WriteBytes(Path("cut.ogg"), good.substr(0, good.size() / 2));
    ASSERT_EQ(Q().ConvertVorbisToWav(Path("cut.ogg").c_str(), Path("out.wav").c_str(), QUENDRY_16_BIT), 0u);
    Pcm out;
    ASSERT_TRUE(ReadWave(Path("out.wav"), &out));
    // Half the bytes of a 10 second file should give roughly 5 seconds. The bounds of 2 and 8
    // seconds are wide because bytes and playing time do not match exactly.
    EXPECT_GT(out.frames(), 44100u * 2);
    EXPECT_LT(out.frames(), 44100u * 8);

    const auto decodeGood = [&](const char* target) {
        return Q().ConvertVorbisToWav(Path("good.ogg").c_str(), target, QUENDRY_16_BIT);
    };
    EXPECT_EQ(DecodeOntoReadOnlyTarget(dir_.Path(), decodeGood), uint32_t(QUENDRY_CREATE_OUTPUT));
}

TEST_F(QuendryTest, StopEndsTheDecodeWithoutOutput) {
    EncodeOgg(Path("long.ogg"), Sine(44100, 2, 44100 * 60, 440.0, 0.5), {});
    Q().StopConversion();  // nothing runs: the next conversion must not see it
    // On a busy machine the whole decode can pass before the stopping thread runs; such a try shows
    // nothing and is made again.
    uint32_t result = 0;
    for (int attempt = 0; attempt < 5 && result != uint32_t(QUENDRY_STOPPED); ++attempt) {
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done) {
                const uint32_t p = Q().GetProgress();
                // Progress stays at 100 after a finished decode, so a 100 seen here may be left
                // from an earlier one. Only a value from 1 to 99 is taken as a decode under way.
                if (p >= 1 && p < 100) {
                    Q().StopConversion();
                    return;
                }
                std::this_thread::yield();
            }
        });
        result = Q().ConvertVorbisToWav(Path("long.ogg").c_str(), Path("out.wav").c_str(), QUENDRY_16_BIT);
        // Must be set before the join: if the decode ended without the thread seeing a value in
        // range, the thread would otherwise loop forever and the join would hang.
        done = true;
        stopper.join();
        if (result == 0u) {
            EXPECT_EQ(Q().GetProgress(), 100u);
            // Removes the output of a try that ran to its end, or the check below that a stopped
            // decode leaves no file would find it.
            DeleteFileA(Path("out.wav").c_str());
        }
    }
    ASSERT_EQ(result, uint32_t(QUENDRY_STOPPED));
    EXPECT_LT(Q().GetProgress(), 100u);
    EXPECT_FALSE(Exists(Path("out.wav")));
    EXPECT_TRUE(Exists(Path("long.ogg")));
    // A stop must not carry over: the same file then decodes to the end.
    EXPECT_EQ(Q().ConvertVorbisToWav(Path("long.ogg").c_str(), Path("out.wav").c_str(), QUENDRY_16_BIT), 0u);
}

// Starts at -1, so a call that leaves the value unset meets none of the waits or lower bounds
// below.
double Position() {
    double s = -1;
    Q().GetCurrentPosition(&s);
    return s;
}

TEST_F(QuendryTest, PlayerMovesThroughTheFilePausesAndSeeks) {
    EncodeOgg(Path("play.ogg"), Sine(44100, 2, 44100 * 3, 440.0, 0.3), {});
    EXPECT_EQ(Q().PlayVorbisFile(Path("missing.ogg").c_str(), QUENDRY_16_BIT), QUENDRY_NOT_VORBIS);
    ASSERT_EQ(Q().PlayVorbisFile(Path("play.ogg").c_str(), QUENDRY_16_BIT), 0);
    ASSERT_TRUE(testsupport::PumpUntil([] { return Position() > 0.2; })) << Position();

    Q().PausePlay();
    Sleep(50);  // what the device had in hand when paused
    const double paused = Position();
    Sleep(200);
    // A player still running would have moved on by about 0.2 seconds during the sleep.
    EXPECT_DOUBLE_EQ(Position(), paused);

    // A seek resumes a paused player from the new place.
    Q().TimeSeek(2.0);
    EXPECT_GE(Position(), 2.0);
    ASSERT_TRUE(testsupport::PumpUntil([] { return Position() >= 3.0 - 1e-6; })) << Position();
    EXPECT_LE(Position(), 3.0 + 1e-6);
    Q().StopPlay();
    Q().StopPlay();  // twice is harmless
}

}  // namespace

// The reader's position reaches it as a 32-bit long: past that it is a failure, never a position cut
// to 32 bits.
TEST(QuendrySource, PositionsPastALongAreFailures) {
    // Windows has a 32-bit long, so 0x7FFFFFFF is the last position that can be told. Cut to 32
    // bits, 2^32 + 5 would come out as 5, a believable but wrong place in the file; it must give
    // -1.
    const struct {
        int64_t at;
        long told;
    } cases[] = {{0, 0}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000000ll, -1}, {(1ll << 32) + 5, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(quendry::TellPosition(c.at), c.told) << c.at;
}
