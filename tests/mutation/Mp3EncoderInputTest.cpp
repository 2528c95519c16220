// Mutated WAVE files for the MP3 encoders' own readers: the program's encoding loop and LAME probe,
// the preparation of a wave the encoder cannot take, and the system-codec encoder Kelsprin, each as the
// MP3 export calls it. A refused file leaves no MP3 (or copy) behind; an accepted one leaves a complete one.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "MessageBoxAnswers.h"
#include "Mutation.h"
#include "TestSupport.h"
#include "conversion/CodecLibraries.h"
#include "conversion/WavToMP3Unit.h"
#include "services/WaveRead.h"

using namespace mutation;

namespace {

std::vector<Parser> EncoderParsers(const std::string& folder) {
    const std::string out = folder + "encoded.mp3";
    auto leftNothing = [out](int32_t code) {
        const bool exists = GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (code != 0 && exists) return Verdict::Wrong("code " + std::to_string(code) + " left an MP3 behind");
        if (code == 0 && !exists) return Verdict::Wrong("success without an MP3");
        return code == 0 ? Verdict::Accepted() : Verdict::Refused();
    };
    return {{"MP3 export loop and LAME probe", [=](const Bytes&, const std::string& path) {
                 uint8_t accepted = 0;
                 CheckMp3EncoderSettings(path, 64, accepted);
                 DeleteFileA(out.c_str());
                 return leftNothing(ConvertWaveToMp3File(path, out, 64));
             }},
            {"MP3 preparation of a wave", [=](const Bytes&, const std::string& path) {
                 const std::string prepared = folder + "prepared.wav";
                 DeleteFileA(prepared.c_str());
                 const bool made = UpgradeWaveForMp3(path, prepared);
                 const Bytes bytes = ReadFileBytes(prepared);
                 if (!made) return bytes.empty() ? Verdict::Refused() : Verdict::Wrong("a refused wave left its copy");
                 // The header is written before the audio: its data size must be what followed it.
                 uint32_t claimed = 0;
                 if (bytes.size() >= 46) std::memcpy(&claimed, &bytes[42], 4);
                 if (bytes.size() < 46 || uint64_t(claimed) + 46 != bytes.size())
                     return Verdict::Wrong("the prepared copy's data size is not its audio's");
                 WAVEFORMATEX format{};
                 if (ReadWaveFormat(prepared, format) != kWaveReadOk || format.wBitsPerSample != 16)
                     return Verdict::Wrong("the prepared copy is no 16-bit wave");
                 return Verdict::Accepted();
             }},
            {"system-codec MP3 encoder", [=](const Bytes&, const std::string& path) {
                 const TKelsprinLibrary& kelsprin = KelsprinLibrary();
                 if (!kelsprin.ConvertWaveFileToMp3) return Verdict::Wrong("Kelsprin.dll is not built");
                 kelsprin.IsValidMP3CodecFound(path.c_str());
                 uint8_t supported = 0;
                 kelsprin.IsBitrateSupported(path.c_str(), 64000, &supported);
                 DeleteFileA(out.c_str());
                 return leftNothing(kelsprin.ConvertWaveFileToMp3(path.c_str(), out.c_str(), 64000));
             }}};
}

TEST(EncoderMutation, Mp3EncodersReadingWaves) {
    testsupport::TempFolder folder;
    testsupport::MessageBoxAnswers boxes;  // the probe tells of a header it cannot read
    const std::string seed = folder.Path() + "seed.wav";
    codectest::WriteWave(seed, codectest::Sine(8000, 1, 400, 440, 0.5));
    const Seed wave{"mono16", ReadFileBytes(seed), {{4, SizeField::Le32}, {16, SizeField::Le32}, {40, SizeField::Le32}}};
    // Each input opens the encoder twice (about 60 ms): a quarter of the usual count keeps the run short.
    const uint32_t inputs = std::max(1u, InputsPerParser() / 4);
    for (const Tally& t :
         RunParsers({wave, Claiming(wave, 40, 0xFFFFFFE1u)}, inputs, folder.Path(), EncoderParsers(folder.Path()))) {
        EXPECT_EQ(t.wrong, 0u);
        for (const std::string& w : t.firstWrong) ADD_FAILURE() << w;
        EXPECT_EQ(t.inputs, inputs);
    }
}

}  // namespace
