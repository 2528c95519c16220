// The burn window with the program's converters, burning into a simulated recorder, and the pieces
// the burn-run tests share: a normalising engine of their own and readers of what a run leaves.
#pragma once

#include "BurnWindowFixture.h"
#include "CodecTest.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conversion/Mp3ToWave.h"
#include "conversion/VorbisToWav.h"
#include "conversion/WavToMP3Unit.h"
#include "conversion/WmaToWave.h"
#include "Gusperra.h"

namespace burn_test {

using testsupport::ReadAll;

// Walks the application's forms for a progress dialog that is running modally. It returns null
// before the dialog opens and after it closes, so a polling caller can simply try again.
inline TBurnProgressDialog* ShownProgress() {
    for (int i = 0; i < vcl::Application->FormCount(); ++i)
        if (auto* p = dynamic_cast<TBurnProgressDialog*>(vcl::Application->Forms(i)))
            if (p->Modal()) return p;
    return nullptr;
}

// Adds the four converter forms to the base fixture. Each test creates its own machine before it
// burns, because recorder speed and failures differ; Image() dereferences it unchecked.
class BurnRunTest : public BurnWindowTest {
protected:
    void SetUp() override {
        BurnWindowTest::SetUp();
        TBurnProgressDialog::TrackChangePauseMs = 0;
        // The forms are reached through globals, so they must exist before a test converts
        // anything.
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
        VorbisToWavForm = new TVorbisToWavForm(vcl::Application);
        WmatoWaveForm = new TWmatoWaveForm(vcl::Application);
        WaveToMP3ConversionForm = new TWaveToMP3ConversionForm(vcl::Application);
    }
    void TearDown() override {
        // The base tears down first, while the converter forms still exist. The globals are then
        // nulled so that none dangles into the next test.
        BurnWindowTest::TearDown();
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
        delete VorbisToWavForm;
        VorbisToWavForm = nullptr;
        delete WmatoWaveForm;
        WmatoWaveForm = nullptr;
        delete WaveToMP3ConversionForm;
        WaveToMP3ConversionForm = nullptr;
    }
    std::string Image() { return ReadAll(machine->Image('F') + "\\image.bin"); }
    void Burn() {
        // Must be in place before the click, which returns only once the run is over.
        WhileModal speed(AcceptSpeed());
        form->BurnCDButtonClick();
        EXPECT_FALSE(commandBusy) << "the run clears the busy flag";
    }
    std::unique_ptr<Machine> machine;
};

// A normalising engine that raises the level four times and hands each block back one call late,
// as an engine that looks ahead does.
struct LateGainEngine {
    // The raised block waiting for the next Apply call.
    std::string held;
    // Gains one entry per SetParams call, so a test can see how often the engine was set up.
    std::vector<uint32_t> blockSizes;
    std::atomic<int> calls{0};
    // Handed out by pointer, so this object must outlive the engines made from it; tests read back
    // what the run wrote here.
    uint8_t block[64] = {};
    TNormalizeEngine Engine() {
        TNormalizeEngine e;
        e.Name = "Normalize";
        e.ParamBlock = block;
        e.ParamBlockSize = sizeof block;
        e.SetParams = [this](const WAVEFORMATEX*, const std::string&, uint32_t, uint32_t, uint32_t, uint32_t size) {
            blockSizes.push_back(size);
            // Keeps samples left from an earlier job out of the next one.
            held.clear();
            return 0;
        };
        e.Apply = [this](const void* in, void* out, int32_t* inBytes, int32_t* outBytes) {
            ++calls;
            // Saved before held is overwritten. Feeding A, then B, then an empty block gives
            // nothing, then A, then B.
            const std::string ready = held;
            held.assign(static_cast<const char*>(in), size_t(*inBytes));
            for (size_t i = 0; i + 1 < held.size(); i += 2) {
                int16_t v;
                std::memcpy(&v, &held[i], 2);
                // The cast would wrap for samples beyond about a quarter of full scale; input from
                // Quiet stays well inside that.
                v = int16_t(v * 4);
                std::memcpy(&held[i], &v, 2);
            }
            if (*inBytes == 0) {  // the end: give what is held
                std::memcpy(out, ready.data(), ready.size());
                *outBytes = int32_t(ready.size());
                held.clear();
                return 0;
            }
            std::memcpy(out, ready.data(), std::min<size_t>(ready.size(), size_t(*outBytes)));
            *outBytes = int32_t(ready.size());
            return 0;
        };
        e.Abort = [] {};
        e.FreeBuffers = [] {};
        e.ErrorToMessageId = [](int32_t code) { return TStringId(code); };
        return e;
    }
    // Makes this engine the one the burn window finds.
    void Install() {
        // The hook captures this object, so it must stay alive for as long as a burn may look for
        // an engine.
        BurnEditorLink.FindNormalizeEngine = [this](TNormalizeEngine& e) {
            e = Engine();
            return true;
        };
    }
};

// Divides 16-bit little-endian samples by eight, leaving headroom for the gain of four: -32768
// becomes -4096, and later -16384.
inline std::string Quiet(size_t bytes, uint32_t seed) {
    std::string s = Pattern(bytes, seed);
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const int16_t v = int16_t(int16_t(uint8_t(s[i]) | (uint8_t(s[i + 1]) << 8)) / 8);
        std::memcpy(&s[i], &v, 2);
    }
    return s;
}

// Computes what LateGainEngine should yield, without its delay, for comparing with burned or
// written-back audio.
inline std::string Louder(std::string s) {
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, &s[i], 2);
        v = int16_t(v * 4);
        std::memcpy(&s[i], &v, 2);
    }
    return s;
}

// A WMA file of the given audio, made by the program's WMA library.
inline void MakeWma(const std::string& path, const codectest::Pcm& pcm) {
    const std::string source = path + ".source.wav";
    codectest::WriteWave(source, pcm);
    HMODULE gusperra = codectest::LoadFromBin("Gusperra.dll");
    ASSERT_NE(gusperra, nullptr);
    // decltype takes only the function's type from the header, so the call itself goes through the
    // loaded library.
    auto convert = codectest::Bind<decltype(&ConvertFileToWMA)>(gusperra, "ConvertFileToWMA");
    int32_t progress = 0, status = 0, cancel = 0, error = 0;
    const int32_t code = convert(source.c_str(), path.c_str(), 2, "Windows Media Audio V2", &progress, &status, &cancel, &error);
    // Cleanup comes before the check of the code, since a failed ASSERT returns from this function
    // at once.
    DeleteFileA(source.c_str());
    FreeLibrary(gusperra);
    ASSERT_EQ(code, 0);
}

}  // namespace burn_test
