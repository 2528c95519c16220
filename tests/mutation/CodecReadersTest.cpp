// Mutated input for the readers of the codec and CD libraries: the MP3 decoder's probes and decoding, the
// Ogg Vorbis comment and length readers, and the silence padding of the burn, each loaded as the program
// loads it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "Mutation.h"
#include "TestSupport.h"

using namespace mutation;

namespace {

// At 8 kbit/s, the lowest rate either format has, a byte holds at most one millisecond of sound; a
// length or a decode beyond that (with a second to spare) is not in the bytes.
bool LengthFits(double milliseconds, size_t bytes) { return milliseconds <= double(bytes) + 1000.0; }

// The lambda copies the bound function pointers and the output path, so it outlives this call, but
// the library must stay loaded for as long as the parser may run.
std::vector<Parser> Mp3Parsers(HMODULE nestovar, const std::string& folder) {
    using ProbeFn = int32_t(WINAPI*)(const char*);
    using ConvertFn = uint16_t(WINAPI*)(const char*, const char*);
    auto length = codectest::Bind<ProbeFn>(nestovar, "GetLengthOfMp3File");
    auto possible = codectest::Bind<ProbeFn>(nestovar, "IsConversionPossible");
    auto convert = codectest::Bind<ConvertFn>(nestovar, "ConvertMP3FileIntoWave");
    const std::string out = folder + "decoded.wav";
    return {{"MP3 probes and decoding", [=](const Bytes& in, const std::string& path) {
        // The answer is dropped: this call can only fail by crashing or hanging.
        possible(path.c_str());
        const int32_t ms = length(path.c_str());
        // The output of the previous input has to go first, or ReadWave below could judge a stale
        // file.
        DeleteFileA(out.c_str());
        if (convert(path.c_str(), out.c_str()) != 0) return Verdict::Refused();
        // Zero and negative lengths claim nothing that could be checked. For an input of 1,000
        // bytes the bound is 1,000 + 1,000 = 2,000 ms.
        if (ms > 0 && !LengthFits(ms, in.size())) return Verdict::Wrong("a length of " + std::to_string(ms) + " ms");
        codectest::Pcm pcm;
        if (!codectest::ReadWave(out, &pcm)) return Verdict::Wrong("the decoded file is no WAVE file");
        // The rate is tested first because it is the divisor: 4,410 frames at 44,100 Hz make 100
        // ms.
        if (pcm.rate == 0 || !LengthFits(pcm.frames() * 1000.0 / pcm.rate, in.size()))
            return Verdict::Wrong("decoded " + std::to_string(pcm.frames()) + " frames");
        return Verdict::Accepted();
    }}};
}

std::vector<Parser> OggParsers(HMODULE quendry) {
    using CountFn = int32_t(__cdecl*)(const char*, uint32_t*);
    using CommentFn = int32_t(__cdecl*)(const char*, uint32_t, char*);
    using LengthFn = int32_t(__cdecl*)(const char*, double*);
    auto count = codectest::Bind<CountFn>(quendry, "GetNoOfVorbisComments");
    auto comment = codectest::Bind<CommentFn>(quendry, "GetComment");
    auto length = codectest::Bind<LengthFn>(quendry, "GetLengthOfVorbisFile");
    return {{"Ogg Vorbis comments and length", [=](const Bytes& in, const std::string& path) {
        double seconds = 0;
        const bool timed = length(path.c_str(), &seconds) == 0;
        if (timed && !LengthFits(seconds * 1000.0, in.size()))
            return Verdict::Wrong("a length of " + std::to_string(seconds) + " s");
        uint32_t n = 0;
        // Without a comment count, a length that was read is enough to count the input as
        // accepted; it is refused only when both readers fail.
        if (count(path.c_str(), &n) != 0) return timed ? Verdict::Accepted() : Verdict::Refused();
        // Each comment takes up bytes of the file, so there cannot be more of them than bytes. The
        // test also bounds the loop below when the count is damaged.
        if (n > in.size()) return Verdict::Wrong(std::to_string(n) + " comments");
        for (uint32_t i = 0; i < n; ++i) {
            // 256 bytes for the text and 16 guard bytes after it. The fill is not zero, so a
            // terminator found later was written by the call.
            char line[256 + 16];
            std::fill(line, line + sizeof line, '\x5A');
            if (comment(path.c_str(), i, line) != 0) continue;
            // The search covers indices 0 to 254, so the longest text that passes has 254
            // characters with its zero at index 254.
            if (std::find(line, line + 255, '\0') == line + 255) return Verdict::Wrong("a comment past its buffer");
            // A write that runs on from the end of the text's 256 bytes reaches this guard byte
            // first.
            if (line[256] != '\x5A') return Verdict::Wrong("a write past the comment buffer");
        }
        return Verdict::Accepted();
    }}};
}

std::vector<Parser> SilenceParsers(HMODULE dovrik, const std::string& folder) {
    using SilenceFn = uint16_t(__cdecl*)(const char*, const char*);
    auto silence = codectest::Bind<SilenceFn>(dovrik, "AddSilenceToFile");
    const std::string out = folder + "padded.wav";
    return {{"burn silence padding", [=](const Bytes&, const std::string& path) {
        DeleteFileA(out.c_str());
        if (silence(path.c_str(), out.c_str()) != 0) return Verdict::Refused();
        const Bytes padded = ReadFileBytes(out);
        // The size test must come first, as the iterators below reach 12 bytes in. It also catches
        // an output that is missing, because ReadFileBytes returns no bytes for it.
        if (padded.size() < 44 || std::string(padded.begin(), padded.begin() + 4) != "RIFF" ||
            std::string(padded.begin() + 8, padded.begin() + 12) != "WAVE")
            return Verdict::Wrong("the padded file is no RIFF WAVE file");
        return Verdict::Accepted();
    }}};
}

class CodecMutation : public ::testing::Test {
protected:
    void Check(const std::vector<Tally>& tallies) { ExpectNothingWrong(tallies); }
    // GoogleTest builds a new fixture for each test, so the tests do not share this folder or the
    // files in it.
    testsupport::TempFolder folder;
};

TEST_F(CodecMutation, Mp3Decoder) {
    HMODULE nestovar = codectest::LoadFromBin("Nestovar.dll");
    ASSERT_NE(nestovar, nullptr);
    const std::string seed = folder.Path() + "seed.mp3";
    codectest::EncodeMp3(seed, codectest::Sine(44100, 2, 4410, 440, 0.5), 128);
    Check(RunParsers({Seed{"stereo 128k", ReadFileBytes(seed), {}}}, InputsPerParser(), folder.Path(),
                     Mp3Parsers(nestovar, folder.Path())));
    // Only now may the library go: the parsers that hold its function pointers were temporaries of
    // the statement above.
    FreeLibrary(nestovar);
}

TEST_F(CodecMutation, OggVorbisReaders) {
    HMODULE quendry = codectest::LoadFromBin("Quendry.dll");
    ASSERT_NE(quendry, nullptr);
    const std::string seed = folder.Path() + "seed.ogg";
    codectest::EncodeOgg(seed, codectest::Sine(22050, 1, 4410, 440, 0.5), {"TITLE=Seed title", "ARTIST=Someone"});
    Check(RunParsers({Seed{"mono", ReadFileBytes(seed), {}}}, InputsPerParser(), folder.Path(), OggParsers(quendry)));
    FreeLibrary(quendry);
}

TEST_F(CodecMutation, BurnSilencePadding) {
    HMODULE dovrik = codectest::LoadFromBin("Dovrik.dll");
    ASSERT_NE(dovrik, nullptr);
    const std::string seed = folder.Path() + "seed.wav";
    codectest::WriteWave(seed, codectest::Sine(8000, 2, 400, 440, 0.5));
    // The offsets fit a 44-byte header: the RIFF size at 4, the fmt chunk's size at 16 and the
    // data size at 12 + 8 + 16 + 4 = 40.
    const Seed wave{"stereo16", ReadFileBytes(seed), {{4, SizeField::Le32}, {16, SizeField::Le32}, {40, SizeField::Le32}}};
    // With two seeds, even inputs come from the plain wave and odd ones from the copy with the
    // oversized claim.
    Check(RunParsers({wave, Claiming(wave, 40, 0xFFFFFFE1u)}, InputsPerParser(), folder.Path(),
                     SilenceParsers(dovrik, folder.Path())));
    FreeLibrary(dovrik);
}

}  // namespace
