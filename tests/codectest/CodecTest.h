// Helpers shared by the codec contract tests: a sine made in code, PCM WAVE files written and read,
// the measures a round trip is judged by, and MP3 / Ogg Vorbis fixtures encoded in the test.
#pragma once

#include <windows.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace codectest {

struct Pcm {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 16;
    std::vector<int16_t> samples;  // interleaved; 8-bit files are widened to 16 bits
    uint32_t frames() const { return channels ? uint32_t(samples.size() / channels) : 0; }
};

// A sine of the given frequency and peak (0..1 of full scale) on every channel.
Pcm Sine(uint32_t rate, uint16_t channels, uint32_t frames, double hz, double peak);
// Writes a PCM WAVE file of 16 or 8 bits per sample (8-bit: the top byte, unsigned).
void WriteWave(const std::string& path, const Pcm& pcm, uint16_t bits = 16);
// Reads a PCM WAVE file chunk by chunk; false unless it is complete and its sizes agree.
bool ReadWave(const std::string& path, Pcm* out);

// The frequency of one channel from its rising zero crossings, skipping edge frames.
double Frequency(const Pcm& pcm, uint16_t channel, uint32_t skipFrames);
// RMS level of one channel over [from, to) frames, in dB relative to full scale.
double LevelDb(const Pcm& pcm, uint16_t channel, uint32_t from, uint32_t to);

// An MP3 file made by libmp3lame: constant bit rate (kbps) or, with kbps 0, variable quality 4; the
// LAME Info tag is written so decoders know the exact length.
void EncodeMp3(const std::string& path, const Pcm& pcm, int kbps);
// An Ogg Vorbis file made by libvorbisenc (quality 0.4) with the given comment lines ("KEY=value").
void EncodeOgg(const std::string& path, const Pcm& pcm, const std::vector<std::string>& comments);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// A DLL of the bin folder loaded by full path, as the program loads it.
HMODULE LoadFromBin(const std::string& name);

// A test with a fresh folder of its own.
class FolderTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.Path() + name; }
    testsupport::TempFolder dir_;
};

// Runs decode(target) onto a read-only file of the folder and returns its code, checking that the
// file kept its bytes and that no temporary output is left behind.
uint32_t DecodeOntoReadOnlyTarget(const std::string& folder, const std::function<uint32_t(const char*)>& decode);

template <typename T>
T Bind(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace codectest
