// Mutated input for the WMA libraries, each loaded as the program loads it: the decoder's file
// information and decoding of ASF files, and the encoder's reading of the WAVE file it exports.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CodecTest.h"
#include "Mutation.h"
#include "TestSupport.h"
#include "outside/gorrimel/Gorrimel.h"
#include "outside/gusperra/Gusperra.h"

using namespace mutation;

namespace {

// At 8 kbit/s a byte holds at most one millisecond of sound; more decoded sound (with a second to
// spare) is not in the bytes.
bool LengthFits(const codectest::Pcm& pcm, size_t bytes) {
    return pcm.rate > 0 && pcm.frames() * 1000.0 / pcm.rate <= double(bytes) + 1000.0;
}

struct Libraries {
    decltype(&ConvertWmaFileIntoWave) decode;
    decltype(&GetFileInfo) info;
    decltype(&ConvertFileToWMA) encode;
};

Libraries Bind(HMODULE gorrimel, HMODULE gusperra) {
    return {codectest::Bind<decltype(&ConvertWmaFileIntoWave)>(gorrimel, "ConvertWmaFileIntoWave"),
            codectest::Bind<decltype(&GetFileInfo)>(gorrimel, "GetFileInfo"),
            codectest::Bind<decltype(&ConvertFileToWMA)>(gusperra, "ConvertFileToWMA")};
}

// Decodes into out; true when the decoder reports done.
bool Decode(const Libraries& lib, const std::string& wma, const std::string& out) {
    int32_t cancel = 0, percent = 0, status = GORRIMEL_STATUS_RUNNING;
    DeleteFileA(out.c_str());
    lib.decode(wma.c_str(), out.c_str(), &cancel, &percent, &status);
    return status == GORRIMEL_STATUS_DONE;
}

class WmaMutation : public ::testing::Test {
protected:
    void SetUp() override {
        gorrimel = codectest::LoadFromBin("Gorrimel.dll");
        gusperra = codectest::LoadFromBin("Gusperra.dll");
        ASSERT_NE(gorrimel, nullptr);
        ASSERT_NE(gusperra, nullptr);
        lib = Bind(gorrimel, gusperra);
    }
    void TearDown() override {
        if (gorrimel) FreeLibrary(gorrimel);
        if (gusperra) FreeLibrary(gusperra);
    }
    // A WAVE file of the signal encoded to WMA in the folder; its bytes.
    Bytes Encoded(const codectest::Pcm& pcm) {
        const std::string wave = folder.Path() + "seed.wav", wma = folder.Path() + "seed.wma";
        codectest::WriteWave(wave, pcm);
        int32_t progress = 0, status = 0, cancel = 0, error = 0;
        lib.encode(wave.c_str(), wma.c_str(), 0, "Windows Media Audio V2", &progress, &status, &cancel, &error);
        EXPECT_EQ(status, GUSPERRA_STATUS_DONE);
        return ReadFileBytes(wma);
    }
    HMODULE gorrimel = nullptr, gusperra = nullptr;
    Libraries lib{};
    testsupport::TempFolder folder;
};

TEST_F(WmaMutation, DecoderInformationAndDecoding) {
    const Seed seed{"stereo 22 kHz", Encoded(codectest::Sine(22050, 2, 8820, 440, 0.5)), {}};
    const Libraries l = lib;
    const std::string out = folder.Path() + "decoded.wav";
    const Parser parser{"WMA information and decoding", [=](const Bytes& in, const std::string& path) {
        TWmaFileInfo info{};
        lstrcpynA(info.FilePath, path.c_str(), sizeof info.FilePath);
        const bool described = l.info(&info) == 0;
        if (described && (info.CodecName[sizeof info.CodecName - 1] != '\0' ||
                          info.FormatDescription[sizeof info.FormatDescription - 1] != '\0'))
            return Verdict::Wrong("an unterminated text");
        if (!Decode(l, path, out)) return described ? Verdict::Accepted() : Verdict::Refused();
        codectest::Pcm pcm;
        if (!codectest::ReadWave(out, &pcm)) return Verdict::Wrong("the decoded file is no WAVE file");
        if (!LengthFits(pcm, in.size())) return Verdict::Wrong("decoded " + std::to_string(pcm.frames()) + " frames");
        return Verdict::Accepted();
    }};
    ExpectNothingWrong(RunParsers({seed}, InputsPerParser(), folder.Path(), {parser}));
}

TEST_F(WmaMutation, EncoderReadingItsWave) {
    const std::string wave = folder.Path() + "seed.wav";
    codectest::WriteWave(wave, codectest::Sine(8000, 1, 800, 440, 0.5));
    const Seed seed{"mono16", ReadFileBytes(wave), {{4, SizeField::Le32}, {16, SizeField::Le32}, {40, SizeField::Le32}}};
    const Libraries l = lib;
    const std::string wma = folder.Path() + "encoded.wma", back = folder.Path() + "back.wav";
    const Parser parser{"WMA export of a wave", [=](const Bytes& in, const std::string& path) {
        int32_t progress = 0, status = 0, cancel = 0, error = 0;
        DeleteFileA(wma.c_str());
        l.encode(path.c_str(), wma.c_str(), 0, "Windows Media Audio V2", &progress, &status, &cancel, &error);
        if (status != GUSPERRA_STATUS_DONE) return Verdict::Refused();
        if (!Decode(l, wma, back)) return Verdict::Wrong("the written file does not decode");
        codectest::Pcm pcm;
        // A wave frame is at least one byte; the encoder adds at most a frame of its own.
        if (!codectest::ReadWave(back, &pcm) || pcm.frames() > in.size() + 2048)
            return Verdict::Wrong("the written file holds more sound than the wave");
        return Verdict::Accepted();
    }};
    ExpectNothingWrong(RunParsers({seed, Claiming(seed, 40, 0xFFFFFFE1u)}, InputsPerParser(), folder.Path(), {parser}));
}

}  // namespace
