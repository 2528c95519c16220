// Audio an audio CD cannot take: what the burn window tells of a wave, and a run that names such
// listed or decoded files before anything is written.
#include "BurnRunFixture.h"

namespace {

using namespace burn_test;

// Builds the body first because the RIFF size counts everything after itself: 28 bytes up to the
// end of the format, plus 8 and the audio when there is a data chunk. Empty data still writes that
// chunk, with size 0, while withData false leaves it out; the two are judged differently below.
std::string WaveOf(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                   bool withData = true) {
    std::string body = "WAVEfmt ";
    Put(body, 16, 4);
    Put(body, tag, 2);
    Put(body, channels, 2);
    Put(body, rate, 4);
    // Bytes per second: 44100 Hz with 2 channels of 16 bits gives 176400. The field after it, the
    // bytes of one frame, is then 4.
    Put(body, rate * channels * bits / 8, 4);
    Put(body, channels * bits / 8u, 2);
    Put(body, bits, 2);
    if (withData) {
        body += "data";
        Put(body, uint32_t(data.size()), 4);
        body += data;
    }
    std::string s = "RIFF";
    Put(s, uint32_t(body.size()), 4);
    return s + body;
}

TEST(CdAudioFormats, WhatAnAudioCdCannotTakeIsToldInWords) {
    // Tag 1 is PCM and 3 is IEEE float. Only the 44,100 Hz 16-bit stereo PCM row has no problem.
    // The float row is told by its kind alone, without rate or bits, and 800 checks that a rate
    // below a thousand gets no comma.
    const struct {
        uint16_t tag, channels;
        uint32_t rate;
        uint16_t bits;
        const char* problem;
    } formats[] = {
        {1, 2, 44100, 16, ""},
        {1, 1, 22050, 8, "22,050 Hz 8-bit mono"},
        {1, 2, 48000, 16, "48,000 Hz 16-bit stereo"},
        {1, 2, 44100, 24, "44,100 Hz 24-bit stereo"},
        {1, 6, 44100, 16, "44,100 Hz 16-bit 6 channels"},
        {1, 2, 192000, 16, "192,000 Hz 16-bit stereo"},
        {1, 1, 800, 16, "800 Hz 16-bit mono"},
        {3, 2, 44100, 32, "not PCM audio"},
    };
    for (const auto& f : formats) {
        // The byte rate and the frame size stay 0, so the verdict has to rest on the four fields
        // set here.
        WAVEFORMATEX format{};
        format.wFormatTag = f.tag;
        format.nChannels = f.channels;
        format.nSamplesPerSec = f.rate;
        format.wBitsPerSample = f.bits;
        EXPECT_EQ(CdAudioFormatProblem(format), f.problem);
    }

    testsupport::TempFolder folder;
    const std::string audio = Pattern(BLOCK, 1);
    const struct {
        const char* name;
        std::string bytes;
        const char* listed;   // as a listed wave
        const char* decoded;  // as the wave a decoder made
    } files[] = {
        {"cd.wav", WaveOf(1, 2, 44100, 16, audio), "", ""},
        {"empty.wav", WaveOf(1, 2, 44100, 16, ""), "", ""},
        {"low.wav", WaveOf(1, 1, 22050, 8, audio), "is 22,050 Hz 8-bit mono", "decodes to 22,050 Hz 8-bit mono"},
        {"float.wav", WaveOf(3, 2, 44100, 32, audio), "is not PCM audio", "did not decode to PCM audio"},
        {"no data.wav", WaveOf(1, 2, 44100, 16, "", false), "holds no audio data that can be read",
         "holds no audio data that can be read"},
        {"text.wav", "just some words", "is not a wave file that can be read", "did not decode to a wave file"},
    };
    for (const auto& f : files) {
        const std::string path = folder.WriteFile(f.name, f.bytes);
        // Each file is asked about twice. The flag changes the wording at most, not the verdict: a
        // row is either accepted both ways or refused both ways.
        EXPECT_EQ(CdAudioRefusal(path), f.listed) << f.name;
        EXPECT_EQ(CdAudioRefusal(path, true), f.decoded) << f.name;
    }
    EXPECT_EQ(CdAudioRefusal(folder.Path() + "missing.wav"), "is not a wave file that can be read");

    // The box names every file with its reason; a long list is cut.
    std::vector<TRefusedTrack> many;
    // Twelve files, numbered 0 to 11: the first ten are named, up to 9.wav, and the other two are
    // only counted.
    for (int i = 0; i < 12; ++i) many.push_back({"C:\\m\\" + std::to_string(i) + ".wav", "is 8,000 Hz 8-bit mono"});
    const std::string text = CdAudioRefusalMessage(many);
    EXPECT_EQ(text.rfind("Error: These files cannot be burned on an Audio CD", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nC:\\m\\9.wav is 8,000 Hz 8-bit mono\r\n... and 2 more\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("10.wav"), std::string::npos);
}

TEST_F(BurnRunTest, AudioTheEngineCannotTakeIsNamedBeforeAnythingIsWritten) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    const std::string audio = Pattern(BLOCK * 5 + 8, 4);
    const std::string good = temp.WriteFile("good.wav", CdWave(audio));
    const std::string low = temp.WriteFile("low.wav", WaveOf(1, 1, 22050, 8, Pattern(22050, 5)));
    const std::string mp3 = temp.Path() + "narrow.mp3";
    codectest::EncodeMp3(mp3, codectest::Sine(22050, 1, 22050, 440.0, 0.3), 64);
    Open();
    for (const std::string& f : {good, low, mp3}) ASSERT_TRUE(AddFileToBurnList(f, false)) << f;
    // Looks through the boxes recorded at the time of the call and gives the first refusal, or an
    // empty text when there is none.
    auto refusal = [this] {
        for (const auto& b : boxes.Boxes())
            if (b.text.rfind("Error: These files cannot be burned on an Audio CD", 0) == 0) return b.text;
        return std::string();
    };

    // The listed wave is refused before the speed is asked or a track decoded.
    boxes.Clear();
    // Stands ready to accept the speed dialog, which would otherwise hold up the click; that it is
    // still not done afterwards shows the dialog never opened.
    WhileModal speed(AcceptSpeed());
    form->BurnCDButtonClick();
    EXPECT_FALSE(speed.Done()) << "no speed was asked";
    EXPECT_NE(refusal().find(low + " is 22,050 Hz 8-bit mono"), std::string::npos) << refusal();
    EXPECT_EQ(refusal().find(good), std::string::npos);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_FALSE(Exists(machine->Image('F')));

    // Without it, the MP3 is refused once decoded; its wave does not stay.
    Select(1);
    // The list holds good.wav, low.wav and the MP3 at 0, 1 and 2. Once low.wav is gone the MP3
    // moves up to 1, so the same index picks it for removal later.
    form->RemoveSongsButtonClick();
    boxes.Clear();
    Burn();
    EXPECT_NE(refusal().find(mp3 + " decodes to 22,050 Hz 16-bit mono"), std::string::npos) << refusal();
    EXPECT_FALSE(Exists(machine->Image('F')));
    EXPECT_TRUE(FilesIn(temp.Path(), "PNI*.wav").empty());
    EXPECT_TRUE(FilesIn(temp.Path(), "KTR*.wav").empty());

    // What is left burns.
    Select(1);
    form->RemoveSongsButtonClick();
    boxes.Clear();
    Burn();
    EXPECT_TRUE(refusal().empty());
    // The image must hold good.wav alone, with the 8 bytes past its fifth block padded out.
    EXPECT_TRUE(Same(Image(), Padded(audio)));
}

}  // namespace
