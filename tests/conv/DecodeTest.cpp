// MP3 and Ogg Vorbis files decoded into waves under their progress windows, with the real decoders of
// the bin folder; stand-in decoders where a case needs a decoder to wait, fall back or fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "ConvTest.h"
#include "MessageBoxAnswers.h"
#include "conversion/CodecLibraries.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/VorbisToWav.h"
#include "services/ErrorMessages.h"

using namespace codectest;

namespace {

// Runs whole conversions through the global progress forms, which are made afresh for each test,
// and then inspects the returned code, the recorded message boxes and the wave left in the test's
// folder. Most tests encode a known sine and compare what comes back. Where timing or a special
// code matters, a table of fake functions replaces the codec library for one scope. The fakes keep
// their state in statics, because the table holds plain functions, so that state outlives a test
// and has to be set before a run.
class DecodeTest : public FolderTest {
protected:
    void SetUp() override {
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
        VorbisToWavForm = new TVorbisToWavForm(vcl::Application);
    }
    // The globals are cleared after the delete so that they do not point at dead forms between
    // tests.
    void TearDown() override {
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
        delete VorbisToWavForm;
        VorbisToWavForm = nullptr;
    }
    // Records the boxes that a conversion shows. The tests here queue no answers and only read
    // what was shown, so a test that converts twice clears the record in between.
    testsupport::MessageBoxAnswers boxes;
};

// A decoder that writes nothing and returns only when told to stop (or at once, by its script).
struct FakeDecoder {
    // These three are atomic because the decoder runs on a worker thread while Cancel and the
    // test's checks run on the form's thread.
    static std::atomic<int> calls;
    static std::atomic<bool> stop;
    static std::atomic<bool> returned;
    static uint16_t firstCode;  // of the first route; the second route waits for the stop
    // Call this before each conversion that uses the fake: a stop left true by an earlier run
    // would let Wait end without any Cancel. A first code of 0 makes the first route wait too.
    static void Reset(uint16_t first) {
        calls = 0;
        stop = false;
        returned = false;
        firstCode = first;
    }
    static uint16_t Wait() {
        while (!stop) Sleep(5);
        // This pause opens a gap between the stop request and the decoder's end. A caller that
        // returned right after asking for the stop would find returned still false.
        Sleep(50);  // a decoder that takes its time to wind down
        returned = true;
        // The decoder's own code for an abort, which the message map turns into the warning about
        // the user.
        return 431;
    }
    static uint16_t WINAPI UsingWma(const char*, const char*) {
        ++calls;
        // A nonzero script code ends this route at once, and the code then decides whether the
        // second route is tried.
        return firstCode ? firstCode : Wait();
    }
    static uint16_t WINAPI Codec(const char*, const char*) {
        ++calls;
        return Wait();
    }
    static uint16_t WINAPI Status() { return 37; }
    static void WINAPI Stop() { stop = true; }
    // Sets just the four functions that a conversion under test needs and leaves the other members
    // of the table at their defaults.
    static TNestovarLibrary Table() {
        TNestovarLibrary t;
        t.ConvertMP3FileIntoWaveUsingWMA = UsingWma;
        t.ConvertMP3FileIntoWave = Codec;
        t.GetStatus = Status;
        t.StopConversion = Stop;
        return t;
    }
};
std::atomic<int> FakeDecoder::calls{0};
std::atomic<bool> FakeDecoder::stop{false};
std::atomic<bool> FakeDecoder::returned{false};
uint16_t FakeDecoder::firstCode = 0;

TEST_F(DecodeTest, AnMp3DecodesToItsFramesAndSignalWithoutAMessage) {
    const Pcm sine = Sine(44100, 2, 44100 * 2, 1000.0, 0.5);
    EncodeMp3(Path("in.mp3"), sine, 128);
    EXPECT_TRUE(Mp3FileDecodable(Path("in.mp3")));
    EXPECT_EQ(Mp3FileBitRate(Path("in.mp3")), 128);
    // The Windows Media route is not there: the codec route takes over without a word.
    EXPECT_EQ(ConvertMp3ToWave(Path("in.mp3"), Path("out.wav"), "Decoding"), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(mp3towaveForm->Caption(), "Decoding");
    Pcm out;
    ASSERT_TRUE(ReadWave(Path("out.wav"), &out));
    EXPECT_EQ(out.rate, 44100u);
    EXPECT_EQ(out.channels, 2);
    // MP3 stores whole frames of 1152 samples, and 88,200 is not a multiple of that (77 frames
    // hold 88,704). An exact match therefore shows that the encoder's delay and padding were
    // trimmed.
    EXPECT_EQ(out.frames(), sine.frames());
    EXPECT_NEAR(Frequency(out, 1, 2000), 1000.0, 2.0);
    // The first and last 4000 frames are left out, since a lossy codec is least exact at the edges
    // of a sound. The pitch is measured on channel 1 and the level on channel 0, so both channels
    // are looked at.
    EXPECT_NEAR(LevelDb(out, 0, 4000, out.frames() - 4000), LevelDb(sine, 0, 4000, sine.frames() - 4000), 0.5);
}

TEST_F(DecodeTest, DamagedMp3FilesAreRefusedWithTheirMessage) {
    const Pcm sine = Sine(22050, 1, 22050, 440.0, 0.5);
    EncodeMp3(Path("good.mp3"), sine, 64);
    const std::string good = ReadBytes(Path("good.mp3"));
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty.mp3", ""},
        {"text.mp3", "this is not an mp3 file at all, only words"},
        {"zeros.mp3", std::string(8192, '\0')},
        {"header only.mp3", good.substr(0, 4)},
    };
    for (const auto& row : rows) {
        WriteBytes(Path(row.name), row.bytes);
        boxes.Clear();
        EXPECT_FALSE(Mp3FileDecodable(Path(row.name))) << row.name;
        const int32_t code = ConvertMp3ToWave(Path(row.name), Path("out.wav"), "Decoding");
        EXPECT_NE(code, 0) << row.name;
        // The record was cleared before the probe, so the single box covers both calls: the probe
        // stays silent and the conversion speaks once.
        ASSERT_EQ(boxes.Boxes().size(), 1u) << row.name;
        EXPECT_EQ(boxes.Boxes()[0].text, LoadResourceString(Mp3DecodeErrorToMessageId(code))) << row.name;
        // The rows share one target name, so a partial file left by any of them would be noticed.
        EXPECT_FALSE(Exists(Path("out.wav"))) << row.name;
    }
}

TEST_F(DecodeTest, CancelEndsTheDecodingBeforeTheCallReturns) {
    TCodecLibraryOverride<TNestovarLibrary> fake(NestovarLibrary(), FakeDecoder::Table());
    // With 440 the first route gives up at once and the codec route waits for the stop. The fake
    // never opens its paths, so in.mp3 need not exist.
    FakeDecoder::Reset(440);
    // This must be set up before the conversion, which blocks in the form's modal loop until the
    // decoder ends. The click then comes from a timer tick inside that loop.
    convtest::WhileModal cancel(mp3towaveForm, [] { mp3towaveForm->CancelBtn->Click(); });
    EXPECT_EQ(ConvertMp3ToWave(Path("in.mp3"), Path("out.wav"), "Decoding"), 431);
    EXPECT_TRUE(cancel.Done());
    // The worker has ended: nothing writes to the target once the caller has it back.
    EXPECT_TRUE(FakeDecoder::returned);
    EXPECT_EQ(FakeDecoder::calls, 2) << "the codec route ran after the Windows Media route's 440";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Warning: User has aborted the process.");
    EXPECT_FALSE(mp3towaveForm->Visible());
}

TEST_F(DecodeTest, AnUnknownDecoderCodeShowsTheGeneralMessage) {
    TCodecLibraryOverride<TNestovarLibrary> fake(NestovarLibrary(), FakeDecoder::Table());
    // Neither route waits in this test: 433 comes straight back from the first one, and it is not
    // a code that hands the job on.
    FakeDecoder::Reset(433);
    EXPECT_EQ(ConvertMp3ToWave(Path("in.mp3"), Path("out.wav"), "Decoding"), 433);
    EXPECT_EQ(FakeDecoder::calls, 1) << "only 440 and 441 send the job to the codec route";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, LoadResourceString(TStringId(364)));
}

TEST_F(DecodeTest, AnOggVorbisFileDecodesToItsFrames) {
    const Pcm sine = Sine(44100, 2, 44100, 440.0, 0.5);
    EncodeOgg(Path("in.ogg"), sine, {"TITLE=x"});
    EXPECT_EQ(ConvertVorbisToWave(Path("in.ogg"), Path("out.wav"), 16), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    Pcm out;
    ASSERT_TRUE(ReadWave(Path("out.wav"), &out));
    EXPECT_EQ(out.frames(), sine.frames());
    EXPECT_NEAR(Frequency(out, 0, 2000), 440.0, 2.0);
    // Vorbis is lossy, so the level may differ by up to 1 dB, while the frame count above must
    // match exactly.
    EXPECT_NEAR(LevelDb(out, 1, 2000, out.frames() - 2000), LevelDb(sine, 1, 2000, sine.frames() - 2000), 1.0);
}

TEST_F(DecodeTest, DamagedOggFilesAreRefusedWithoutAFile) {
    const Pcm sine = Sine(22050, 1, 22050, 440.0, 0.5);
    EncodeOgg(Path("good.ogg"), sine, {});
    const std::string good = ReadBytes(Path("good.ogg"));
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty.ogg", ""},
        {"text.ogg", "OggS but then only words follow here"},
        {"cut.ogg", good.substr(0, 60)},
    };
    for (const auto& row : rows) {
        WriteBytes(Path(row.name), row.bytes);
        EXPECT_NE(ConvertVorbisToWave(Path(row.name), Path("out.wav"), 16), 0) << row.name;
        EXPECT_FALSE(Exists(Path("out.wav"))) << row.name;
        TVorbisFileComments comments;
        comments.Title = "kept";
        EXPECT_NE(ReadVorbisComments(Path(row.name), comments), 0) << row.name;
        EXPECT_EQ(comments.Title, "kept") << "a failed count leaves the record as it was";
    }
}

// An Ogg decoder that runs until told to stop, then ends with its stop code.
struct FakeVorbis {
    // There is no reset here, so the flags serve a single run: once stopped, stop stays true.
    // Another test that uses this fake has to clear both flags first.
    static std::atomic<bool> stop;
    static std::atomic<bool> returned;
    static uint32_t WINAPI Convert(const char*, const char*, uint32_t) {
        while (!stop) Sleep(5);
        Sleep(50);
        returned = true;
        return QUENDRY_STOPPED;
    }
    static uint32_t WINAPI Progress() { return 100; }  // a stale value of an earlier run
    static void WINAPI Stop() { stop = true; }
};
std::atomic<bool> FakeVorbis::stop{false};
std::atomic<bool> FakeVorbis::returned{false};

TEST_F(DecodeTest, CancellingAnOggDecodeReturns300AndTellsOfTheStop) {
    TQuendryLibrary table;
    table.ConvertVorbisToWav = FakeVorbis::Convert;
    table.GetProgress = FakeVorbis::Progress;
    table.StopConversion = FakeVorbis::Stop;
    {
        TCodecLibraryOverride<TQuendryLibrary> fake(QuendryLibrary(), table);
        // A progress of 100 does not end the call while the decoder still runs; Cancel does.
        vcl::TTimer cancel;
        // The wait is long on purpose. It leaves the call time to see the progress of 100 and
        // return too early, in which case returned would still be false below.
        cancel.SetInterval(700);
        cancel.OnTimer = [&](vcl::TObject*) {
            // Switched off before the click, so that Cancel is pressed only once even if more
            // ticks arrive while the decoder winds down.
            cancel.SetEnabled(false);
            VorbisToWavForm->CancelBtn->Click();
        };
        cancel.SetEnabled(true);
        EXPECT_EQ(ConvertVorbisToWave("any.ogg", Path("out.wav"), 16), 300);
        EXPECT_TRUE(FakeVorbis::returned) << "the decoder ended before the call returned";
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Warning: User has aborted the process.");
    }
    // The next decode, with the real decoder, starts afresh.
    boxes.Clear();
    // A tenth of a second of sound, 800 frames at 8000 Hz, so this run can finish almost at once.
    // It must still succeed and not inherit the stop of the run before.
    EncodeOgg(Path("short.ogg"), Sine(8000, 1, 800, 440.0, 0.5), {});
    EXPECT_EQ(ConvertVorbisToWave(Path("short.ogg"), Path("out.wav"), 16), 0);
    EXPECT_TRUE(Exists(Path("out.wav")));
}

// Keys match in any case, and a repeated key keeps its last value, so title=B replaces TITLE=A.
// YEAR fills the year field, while DATE counts as an unknown key.
TEST_F(DecodeTest, OggCommentsOfEveryKeyReachTheirFields) {
    const Pcm sine = Sine(8000, 1, 800, 440.0, 0.5);
    EncodeOgg(Path("tags.ogg"), sine,
              {"TITLE=A", "title=B", "ARTIST=The Band", "Album=Live", "GENRE=Jazz", "LANGUAGE=fr", "TRACKNUMBER=7",
               "DATE=2001", "YEAR=1999", "LINK=http://x", "COMPOSER=Someone", "COPYRIGHT=(c) me", "COMMENT=fine",
               "ENCODER=x", "ARTISTSORT=y"});
    TVorbisFileComments c;
    // A successful read starts from an empty record, so this text must be gone afterwards.
    c.Other = "left over";
    ASSERT_EQ(ReadVorbisComments(Path("tags.ogg"), c), 0);
    EXPECT_EQ(c.Title, "B");
    EXPECT_EQ(c.Artist, "The Band");
    EXPECT_EQ(c.Album, "Live");
    EXPECT_EQ(c.Genre, "Jazz");
    EXPECT_EQ(c.Language, "fr");
    EXPECT_EQ(c.TrackNumber, "7");
    EXPECT_EQ(c.Year, "1999");
    EXPECT_EQ(c.Link, "http://x");
    EXPECT_EQ(c.Composer, "Someone");
    EXPECT_EQ(c.Copyright, "(c) me");
    EXPECT_EQ(c.Comment, "fine");
    // Unknown keys are gathered as whole lines in file order, each closed by a carriage return,
    // the last one included.
    EXPECT_EQ(c.Other, "DATE=2001\rENCODER=x\rARTISTSORT=y\r");

    EncodeOgg(Path("bare.ogg"), sine, {});
    // The record still holds the tags of the first file here. The joined fields equal an empty
    // string only if every one of them was cleared.
    ASSERT_EQ(ReadVorbisComments(Path("bare.ogg"), c), 0);
    EXPECT_EQ(c.Title + c.Artist + c.Album + c.Genre + c.Language + c.TrackNumber + c.Year + c.Link + c.Composer +
                  c.Copyright + c.Comment + c.Other,
              "");
}

// Lines as a comment reader may hand them over, also ones no encoder writes.
struct FakeComments {
    static std::vector<std::string> lines;
    static int32_t __cdecl Count(const char*, uint32_t* count) {
        *count = static_cast<uint32_t>(lines.size());
        return 0;
    }
    static int32_t __cdecl CountTooMany(const char*, uint32_t* count) {
        *count = static_cast<uint32_t>(lines.size()) + 2;  // more than the reader then gives
        return 0;
    }
    // Copies a line with its terminator when it fits. A longer line is cut at the buffer's size
    // and has no terminator at all, so the code that reads it must limit its own search.
    static int32_t __cdecl Line(const char*, uint32_t index, char* line) {
        if (index >= lines.size()) return QUENDRY_NO_SUCH_COMMENT;
        // A reader that fills the whole buffer without a terminator.
        std::memset(line, 'Z', QUENDRY_COMMENT_SIZE);
        std::memcpy(line, lines[index].c_str(), std::min<size_t>(lines[index].size() + 1, QUENDRY_COMMENT_SIZE));
        return 0;
    }
};
std::vector<std::string> FakeComments::lines;

TEST_F(DecodeTest, CommentLinesWithoutAKeyOrBeyondTheBufferAreHandledSafely) {
    TQuendryLibrary table;
    table.GetNoOfVorbisComments = FakeComments::Count;
    table.GetComment = FakeComments::Line;
    TCodecLibraryOverride<TQuendryLibrary> fake(QuendryLibrary(), table);
    const std::string longKey(60, 'K');
    // Each line tries one edge: no separator, an empty key, a 60-letter unknown key, a separator
    // at index 300 that lies beyond the buffer, and a value with an equals sign of its own.
    FakeComments::lines = {"no equals sign", "=empty key", longKey + "=v", std::string(300, 'x') + "=far", "ALBUM=a=b"};
    TVorbisFileComments c;
    ASSERT_EQ(ReadVorbisComments("any.ogg", c), 0);
    EXPECT_EQ(c.Album, "a=b");
    // The line without a separator and the one cut before its separator are dropped. An empty key
    // counts as unknown and its line is kept whole. ALBUM=a=b splits at the first equals sign.
    EXPECT_EQ(c.Other, "=empty key\r" + longKey + "=v\r");
    FakeComments::lines = {"TITLE=t", "ARTIST=a", "bad"};
    table.GetNoOfVorbisComments = FakeComments::CountTooMany;
    TCodecLibraryOverride<TQuendryLibrary> counting(QuendryLibrary(), table);
    // The count promises five lines and the reader has three. The line without a key is passed
    // over without an error, and the request for index 3 then fails and its code is returned.
    EXPECT_EQ(ReadVorbisComments("any.ogg", c), QUENDRY_NO_SUCH_COMMENT);
    EXPECT_EQ(c.Title, "t") << "the comments read before the failure stay";
    EXPECT_EQ(c.Artist, "a");
}

}  // namespace
