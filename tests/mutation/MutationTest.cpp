// Every parser over mutated input: none may hang or crash, and whatever it accepts it must be able to back
// with the bytes present. The tally of each is printed (bench/mutation.sh runs more inputs).
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Mutation.h"
#include "TestSupport.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "controls/Waveform.h"
#include "cd/CDBurnUnit.h"
#include "editor/InstanceParams.h"
#include "outside/cddrive/WaveAudio.h"
#include "outside/corvash/Corvash.h"
#include "plugins/sdk/Dsp.h"
#include "services/Util.h"
#include "services/WaveRead.h"

using namespace mutation;

namespace {

// ---------------------------------------------------------------------------------------------
// Seeds

struct RiffPart {
    std::string id;
    Bytes body;
};

// A RIFF/WAVE file of the parts in order (odd bodies padded), with every size field listed.
Seed Riff(const std::string& name, const std::vector<RiffPart>& parts) {
    Seed s{name, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, {{4, SizeField::Le32}}};
    for (const RiffPart& p : parts) {
        s.sizeFields.push_back({s.bytes.size() + 4, SizeField::Le32});
        s.bytes.insert(s.bytes.end(), p.id.begin(), p.id.end());
        PutLe32(s.bytes, uint32_t(p.body.size()));
        s.bytes.insert(s.bytes.end(), p.body.begin(), p.body.end());
        if (p.body.size() & 1) s.bytes.push_back(0);
    }
    const uint32_t riffSize = uint32_t(s.bytes.size() - 8);
    std::memcpy(&s.bytes[4], &riffSize, 4);
    return s;
}

RiffPart Fmt(uint16_t channels, uint32_t rate, uint16_t bits, size_t size) {
    Bytes b;
    PutLe16(b, 1);
    PutLe16(b, channels);
    PutLe32(b, rate);
    PutLe32(b, rate * channels * bits / 8);
    PutLe16(b, uint16_t(channels * bits / 8));
    PutLe16(b, bits);
    b.resize(size, 0);
    return {"fmt ", b};
}

Bytes Pattern(size_t n, uint32_t step) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * step + 3) % 0xE0);
    return b;
}

// A chunk whose body holds what looks like a data header 12 bytes in (sub-chunks of a LIST do): a walk
// whose seek past an oversized chunk fails reads on from there.
RiffPart EmbeddedDataHeader() {
    Bytes body = {'x', 'x', 'x', 'x', 'd', 'a', 't', 'a', 0xF0, 0xFF, 0, 0};
    const Bytes fill = Pattern(64, 5);
    body.insert(body.end(), fill.begin(), fill.end());
    return {"JUNK", body};
}

// The size field of a seed's last chunk.
size_t LastSizeField(const Seed& s) { return s.sizeFields.back().first; }

std::vector<Seed> WaveSeeds() {
    const Seed mono8 = Riff("mono8", {Fmt(1, 8000, 8, 16), {"data", Pattern(601, 11)}});
    const Seed stereo16 = Riff("stereo16", {Fmt(2, 44100, 16, 16), {"data", Pattern(402, 7)}});
    return {Riff("stereo16", {Fmt(2, 44100, 16, 16), {"data", Pattern(400, 7)}}),
            Riff("mono16+embedded", {Fmt(1, 22050, 16, 16), EmbeddedDataHeader(), {"data", Pattern(200, 9)}}),
            Riff("mono8+chunks", {{"LIST", Pattern(9, 5)}, Fmt(1, 8000, 8, 18), {"JUNK", Pattern(20, 3)},
                                  {"data", Pattern(151, 11)}, {"id3 ", Pattern(30, 13)}}),
            // Damaged data sizes: 0xFFFFFFE1 frames of 8-bit mono wrap a 32-bit peak entry count to 0.
            Claiming(mono8, LastSizeField(mono8), 0xFFFFFFE1u), Claiming(stereo16, LastSizeField(stereo16), 0xFFFFFFFCu)};
}

// The bytes of a data chunk whose header is at `at`: its declared size, but no more than the file holds.
uint64_t DataBytesAt(const Bytes& in, size_t at) {
    return std::min<uint64_t>(GetLe32(in, at + 4), in.size() - (at + 8));
}

// Audio of a few MPEG frames; its first bytes mark where the audio starts.
Bytes Mp3Audio() {
    Bytes audio;
    for (int f = 0; f < 3; ++f) {
        const Bytes head = {0xFF, 0xFB, 0x90, 0x64};
        audio.insert(audio.end(), head.begin(), head.end());
        const Bytes body = Pattern(413, 17 + f);
        audio.insert(audio.end(), body.begin(), body.end());
    }
    return audio;
}

constexpr size_t kMarker = 16;

void PutSyncsafe(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t((v >> (7 * i)) & 0x7F));
}

Seed Id3v2Seed(uint8_t version) {
    const std::vector<std::pair<std::string, Bytes>> frames = {
        {"TIT2", Bytes{0, 'S', 'e', 'e', 'd', ' ', 't', 'i', 't', 'l', 'e'}},
        {"TPE1", Bytes{0, 'A', 'r', 't', 'i', 's', 't'}},
        {"TRCK", Bytes{0, '3'}},
        {"COMM", Bytes{0, 'e', 'n', 'g', 0, 'A', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't'}},
    };
    Seed s{"v2." + std::to_string(version), {'I', 'D', '3', version, 0, 0}, {{6, SizeField::Syncsafe}}};
    Bytes body;
    for (const auto& f : frames) {
        body.insert(body.end(), f.first.begin(), f.first.end());
        s.sizeFields.push_back({10 + body.size(), version == 4 ? SizeField::Syncsafe : SizeField::Be32});
        if (version == 4)
            PutSyncsafe(body, uint32_t(f.second.size()));
        else
            PutBe32(body, uint32_t(f.second.size()));
        body.push_back(0);
        body.push_back(0);
        body.insert(body.end(), f.second.begin(), f.second.end());
    }
    body.resize(body.size() + 64, 0);  // padding
    PutSyncsafe(s.bytes, uint32_t(body.size()));
    s.bytes.insert(s.bytes.end(), body.begin(), body.end());
    const Bytes audio = Mp3Audio();
    s.bytes.insert(s.bytes.end(), audio.begin(), audio.end());
    return s;
}

std::vector<Seed> Id3v2Seeds() {
    return {Id3v2Seed(3), Id3v2Seed(4), Seed{"no tag", Mp3Audio(), {}}};
}

Bytes Field(const std::string& text, size_t size) {
    Bytes b(text.begin(), text.end());
    b.resize(size, 0);
    return b;
}

std::vector<Seed> Id3v1Seeds() {
    Seed v11{"v1.1", Mp3Audio(), {}};
    for (const Bytes& part : {Field("TAG", 3), Field("Seed title", 30), Field("Artist", 30), Field("Album", 30),
                              Field("1999", 4), Field("A comment", 28), Bytes{0, 5, 17}})
        v11.bytes.insert(v11.bytes.end(), part.begin(), part.end());
    Seed v10 = v11;
    v10.name = "v1.0";
    std::fill(v10.bytes.end() - 33, v10.bytes.end() - 1, uint8_t('c'));
    return {v11, v10, Seed{"no tag", Mp3Audio(), {}}};
}

std::vector<Seed> ParamSeeds() {
    TInstanceParams block{};
    FillInstanceParamsFrom(block, {"C:\\Music\\a.wav", "/Play", std::string(kInstanceParamMaxLength, 'x')});
    Seed s{"three", Bytes(sizeof block), {{offsetof(TInstanceParams, Count), SizeField::Le32}}};
    std::memcpy(s.bytes.data(), &block, sizeof block);
    return {s};
}

// ---------------------------------------------------------------------------------------------
// Checks

bool Contains(const Bytes& input, size_t at, const Bytes& part) {
    return at + part.size() <= input.size() && std::equal(part.begin(), part.end(), input.begin() + long(at));
}

// Where the seeds' audio starts in an input, or npos when a mutation hit its first bytes.
// Where an ID3v2 header says its tag ends (size bytes taken whole, as the tag reader takes them).
uint64_t DeclaredId3v2End(const Bytes& in) {
    const uint64_t size = (uint64_t(in[6]) << 21) + (uint64_t(in[7]) << 14) + (uint64_t(in[8]) << 7) + in[9];
    return size + 10 + ((in[5] & 0x10) ? 10 : 0);
}

size_t AudioStart(const Bytes& input) {
    const Bytes audio = Mp3Audio();
    auto at = std::search(input.begin(), input.end(), audio.begin(), audio.begin() + kMarker);
    return at == input.end() ? std::string::npos : size_t(at - input.begin());
}

// The smallest header a RIFF/WAVE file can have before its samples: RIFF, a 16-byte fmt and the data header.
constexpr uint64_t kSmallestHeader = 12 + 8 + 16 + 8;

// The frames an accepted reader claims must fit in the bytes after the smallest header.
std::string FramesFit(uint64_t frames, uint32_t blockAlign, size_t fileSize) {
    if (frames * blockAlign + kSmallestHeader <= fileSize) return {};
    return std::to_string(frames) + " frames of " + std::to_string(blockAlign) + " bytes in a file of " +
           std::to_string(fileSize);
}

// The sample of a frame and channel as the view keeps it, the bytes past the file's end read as zeros.
int SampleAt(const Bytes& in, size_t at, uint16_t bits) {
    auto byte = [&](size_t i) { return i < in.size() ? in[i] : uint8_t(0); };
    return bits == 8 ? byte(at) : int(int16_t(uint16_t(byte(at) | byte(at + 1) << 8)));
}

// The view's cache against the samples of a data chunk starting at `start`.
bool PeaksFrom(const Bytes& in, size_t start, const TKTR32WaveDisplay& view) {
    const WAVEFORMATEX& f = view.WaveFormat();
    const uint32_t total = view.TotalSamples();
    const size_t bytes = f.wBitsPerSample / 8u;
    for (uint16_t c = 0; c < f.nChannels; ++c) {
        const TPeakRow row = view.Peaks()[c];
        for (size_t e = 0; e < row.size(); ++e) {
            int lo = 0, hi = 0;
            for (uint64_t fr = e * 32; fr < std::min<uint64_t>(e * 32 + 32, total); ++fr) {
                const int v = SampleAt(in, start + size_t(fr) * f.nBlockAlign + c * bytes, f.wBitsPerSample);
                lo = fr == e * 32 ? v : std::min(lo, v);
                hi = fr == e * 32 ? v : std::max(hi, v);
            }
            if (row[e].Min != lo || row[e].Max != hi) return false;
        }
    }
    return true;
}

class Mutation : public ::testing::Test {
protected:
    void Check(const std::vector<Tally>& tallies) { ExpectNothingWrong(tallies); }
    testsupport::TempFolder folder;
};

}  // namespace

TEST_F(Mutation, WaveReaders) {
    HMODULE engine = LoadLibraryA((testsupport::BinFolder() + "Corvash.dll").c_str());
    ASSERT_NE(engine, nullptr);
    using InfoFn = uint16_t(WINAPI*)(TCorvashFileInfo*, const char*, uint32_t, uint32_t);
    auto info = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(engine, "AudioGetFileInfo")));
    ASSERT_NE(info, nullptr);
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);

    std::vector<Parser> parsers;
    parsers.push_back({"editor ReadWaveHeader", [](const Bytes& in, const std::string& path) {
        uint32_t frames = 0;
        WAVEFORMATEX format{};
        if (ReadWaveHeader(path, &frames, &format) != 0)
            return frames == 0 ? Verdict::Refused() : Verdict::Wrong("frames on a refusal");
        const std::string wrong = FramesFit(frames, format.nBlockAlign, in.size());
        return wrong.empty() ? Verdict::Accepted() : Verdict::Wrong(wrong);
    }});
    parsers.push_back({"editor OpenWaveFile", [](const Bytes& in, const std::string& path) {
        WAVE_FILE_RECORD record;
        if (OpenWaveFile(path, record, 0) != kWaveReadOk) return Verdict::Refused();
        const uint64_t offset = record.DataChunk.dwDataOffset;
        std::string wrong;
        if (offset + record.DataSize > in.size()) {
            wrong = "data of " + std::to_string(record.DataSize) + " bytes at " + std::to_string(offset) + " in " +
                    std::to_string(in.size());
        } else {
            // Every byte handed out is the file's own at its place.
            Bytes got(record.DataSize);
            uint32_t read = 0;
            if (ReadWaveData(record, 0, record.DataSize, read, got.data()) != kWaveReadOk || read != record.DataSize ||
                !std::equal(got.begin(), got.end(), in.begin() + long(offset)))
                wrong = "the data read is not the file's bytes";
        }
        CloseWaveHandle(record.Handle);
        return wrong.empty() ? Verdict::Accepted() : Verdict::Wrong(wrong);
    }});
    parsers.push_back({"editor ReadWaveFormat", [](const Bytes& in, const std::string& path) {
        WAVEFORMATEX format{};
        if (ReadWaveFormat(path, format) != kWaveReadOk) return Verdict::Refused();
        // The 16 bytes of PCM fields stand in the file after some "fmt " header.
        Bytes fields(16);
        std::memcpy(fields.data(), &format, 16);
        for (size_t at = 12; at + 24 <= in.size(); ++at)
            if (Contains(in, at, {'f', 'm', 't', ' '}) && Contains(in, at + 8, fields)) return Verdict::Accepted();
        return Verdict::Wrong("format fields not in the file");
    }});
    parsers.push_back({"view load and scan", [&](const Bytes& in, const std::string& path) {
        if (view.LoadWaveFile(path) != 0) return Verdict::Refused();
        std::atomic<int32_t> progress{0};
        if (view.BuildPeakCache(progress) != 0) return Verdict::Refused();
        // What it read must be the samples after a data header of the file, as many frames as the file
        // holds of what that header claims.
        const uint32_t total = view.TotalSamples();
        for (size_t at = 12; at + 8 <= in.size(); ++at)
            if (Contains(in, at, {'d', 'a', 't', 'a'}) && DataBytesAt(in, at) / view.WaveFormat().nBlockAlign == total &&
                PeaksFrom(in, at + 8, view))
                return Verdict::Accepted();
        return Verdict::Wrong("peaks of no data chunk of the file");
    }});
    parsers.push_back({"burn list ReadWaveLengthMs", [](const Bytes& in, const std::string& path) {
        int32_t ms = -1;
        bool has = false;
        const bool unsupported = ReadWaveLengthMs(path, ms, &has);
        if (unsupported && has) return Verdict::Wrong("a duration for an unsupported format");
        if (!has) return Verdict::Refused();
        // The duration is that of the bytes present of a data chunk of the file in the channels, rate and
        // bits of a format chunk of the file.
        for (size_t f = 12; f + 24 <= in.size(); ++f) {
            if (!Contains(in, f, {'f', 'm', 't', ' '})) continue;
            const uint32_t channels = in[f + 10] | in[f + 11] << 8, bits = in[f + 22] | in[f + 23] << 8;
            const uint32_t rate = GetLe32(in, f + 12);
            if (rate == 0) continue;
            for (size_t d = 12; d + 8 <= in.size(); ++d)
                if (Contains(in, d, {'d', 'a', 't', 'a'}) &&
                    std::llround(double(DataBytesAt(in, d)) / (bits / 8 * channels * double(rate)) * 1000.0) == ms)
                    return Verdict::Accepted();
        }
        return Verdict::Wrong("a duration of no data chunk of the file: " + std::to_string(ms));
    }});
    parsers.push_back({"engine AudioGetFileInfo", [&](const Bytes& in, const std::string& path) {
        TCorvashFileInfo got{};
        if (info(&got, path.c_str(), 0, 1) != 0) return Verdict::Refused();
        if (got.blockAlign == 0 || got.rate == 0 || got.frames != got.dataBytes / got.blockAlign)
            return Verdict::Wrong("frames, block align and data bytes disagree");
        const uint64_t ms = uint64_t(got.frames) * 1000 / got.rate;
        if (got.milliseconds != std::min<uint64_t>(ms, 0xFFFFFFFFu)) return Verdict::Wrong("milliseconds");
        const std::string wrong = FramesFit(got.frames, got.blockAlign, in.size());
        return wrong.empty() ? Verdict::Accepted() : Verdict::Wrong(wrong);
    }});
    // The effect engines' own reader: the data it finds, and any selection in it, lies in a data chunk
    // of the file and within the bytes present.
    parsers.push_back({"effect engines FindWaveData", [](const Bytes& in, const std::string& path) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return Verdict::Wrong("the input cannot be opened");
        dsp::WaveData data;
        const bool found = dsp::FindWaveData(file, data);
        CloseHandle(file);
        if (!found) return Verdict::Refused();
        if (data.offset < 8 || data.offset > in.size() || !Contains(in, size_t(data.offset - 8), {'d', 'a', 't', 'a'}))
            return Verdict::Wrong("the data does not follow a data chunk header");
        if (data.size != DataBytesAt(in, size_t(data.offset - 8))) return Verdict::Wrong("data bytes");
        const uint32_t selections[][2] = {{0, 0}, {2, 0xFFFFFFFFu}, {0x80000000u, 0xFFFFFFF0u}, {9, 3}};
        for (const auto& sel : selections) {
            const dsp::FileSpan span = dsp::SelectedData(data, sel[0], sel[1]);
            if (span.at < data.offset || span.at + span.bytes > data.offset + data.size)
                return Verdict::Wrong("a selection outside the data");
        }
        return Verdict::Accepted();
    }});
    // The CD engine's reader of the waves it burns: only CD audio, and only the whole frames present.
    parsers.push_back({"CD engine FindWaveAudio", [](const Bytes& in, const std::string& path) {
        uint64_t offset = 0;
        uint32_t size = 0;
        if (!cddrive::FindWaveAudio(path, offset, size)) return Verdict::Refused();
        if (offset < 8 || offset > in.size() || !Contains(in, size_t(offset - 8), {'d', 'a', 't', 'a'}))
            return Verdict::Wrong("the audio does not follow a data chunk header");
        if (size % 4 != 0 || size > DataBytesAt(in, size_t(offset - 8)) || DataBytesAt(in, size_t(offset - 8)) - size >= 4)
            return Verdict::Wrong("audio bytes");
        return Verdict::Accepted();
    }});
    Check(RunParsers(WaveSeeds(), InputsPerParser(), folder.Path(), parsers));
    view.Clear();
    FreeLibrary(engine);
}

TEST_F(Mutation, PeakFileReader) {
    // The wave the peak files belong to, older than any of them.
    const std::string wave = folder.Path() + "peaks.wav";
    const Seed waveSeed = Riff("wave", {Fmt(2, 44100, 16, 16), {"data", Pattern(4 * 200, 7)}});
    WriteFileBytes(wave, waveSeed.bytes);
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(wave), 0);
    std::atomic<int32_t> progress{0};
    ASSERT_EQ(view.BuildPeakCache(progress), 0);
    ASSERT_EQ(view.SavePeakFile(folder.Path() + "seed.kwp"), 0);
    const Seed seed{"stereo", ReadFileBytes(folder.Path() + "seed.kwp"), {{2, SizeField::Le32}}};
    HANDLE h = CreateFileA(wave.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const FILETIME old{0, 0x01000000};
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);
    const uint32_t entries = (view.TotalSamples() + 31) / 32;
    Check(RunParsers({seed}, InputsPerParser(), folder.Path(), {{"peak file (.kwp)", [&](const Bytes& in, const std::string& path) {
        if (view.LoadPeakFile(path) != 0) return Verdict::Refused();
        const TPeakRows& rows = view.Peaks();
        if (rows.size() != 2 || rows[0].size() != entries || rows[1].size() != entries)
            return Verdict::Wrong("rows of another shape than the wave's");
        const size_t bytes = 2 * entries * sizeof(TPeak);
        std::vector<TPeak> read(2 * entries);
        rows[0].Read(0, entries, read.data());
        rows[1].Read(0, entries, read.data() + entries);
        if (in.size() < 6 + bytes || std::memcmp(read.data(), in.data() + 6, bytes) != 0)
            return Verdict::Wrong("rows not the file's bytes");
        return Verdict::Accepted();
    }}}));
}

TEST_F(Mutation, Id3v1ReadAndWrite) {
    Check(RunParsers(Id3v1Seeds(), InputsPerParser(), folder.Path(), {{"ID3v1 read and write", [](const Bytes& in, const std::string& path) {
        const bool hasTag = in.size() >= 128 && Contains(in, in.size() - 128, {'T', 'A', 'G'});
        TID3v1 tag;
        tag.ReadTag(path);
        if (tag.TagFound() != hasTag) return Verdict::Wrong("tag found where none is, or missed");
        if (hasTag) {
            const Bytes title(in.end() - 125, in.end() - 95);
            if (tag.Title().size() > 30 || std::memcmp(tag.Title().data(), title.data(), tag.Title().size()) != 0)
                return Verdict::Wrong("title not the tag's bytes");
        }
        tag.SetTitle("Mutation title");
        const bool written = tag.WriteTag(path);
        const Bytes out = ReadFileBytes(path);
        if (!written) return out == in ? Verdict::Refused() : Verdict::Wrong("a refused write changed the file");
        // Every byte before the tag stays; the tag is the last 128 bytes.
        const size_t audio = hasTag ? in.size() - 128 : in.size();
        if (out.size() != audio + 128 || !std::equal(in.begin(), in.begin() + long(audio), out.begin()) ||
            !Contains(out, audio, {'T', 'A', 'G'}))
            return Verdict::Wrong("the write touched the audio");
        return Verdict::Accepted();
    }}}));
}

TEST_F(Mutation, Id3v2ReadAndWrite) {
    Check(RunParsers(Id3v2Seeds(), InputsPerParser(), folder.Path(), {{"ID3v2 read and write", [](const Bytes& in, const std::string& path) {
        TID3v2 tag;
        tag.ReadTag(path);
        if (tag.TagFound() && !Contains(in, 0, {'I', 'D', '3'})) return Verdict::Wrong("a tag where none starts");
        for (const std::string* text : {&tag.Title(), &tag.Artist(), &tag.Album(), &tag.Comment()})
            if (text->size() > 2 * in.size()) return Verdict::Wrong("a field longer than the file");
        tag.SetTitle("Mutation title");
        const bool written = tag.WriteTag(path);
        const Bytes out = ReadFileBytes(path);
        if (!written) return out == in ? Verdict::Refused() : Verdict::Wrong("a refused write changed the file");
        // A tag whose size runs past the end of the file would stay behind the new one as if it were audio.
        if (Contains(in, 0, {'I', 'D', '3'}) && in.size() >= 10 && DeclaredId3v2End(in) > in.size())
            return Verdict::Wrong("a tag whose size runs past the file's end was written over");
        // The audio the input holds ends the written file, byte for byte.
        const size_t start = AudioStart(in);
        if (start != std::string::npos) {
            const size_t n = in.size() - start;
            if (out.size() < n || !std::equal(in.begin() + long(start), in.end(), out.end() - long(n)))
                return Verdict::Wrong("the write changed audio bytes");
        }
        TID3v2 again;
        if (!again.ReadTag(path) || !again.TagFound() || again.Title() != "Mutation title")
            return Verdict::Wrong("the written tag does not read back");
        return Verdict::Accepted();
    }}}));
}

TEST_F(Mutation, InstanceParameterBlock) {
    Check(RunParsers(ParamSeeds(), InputsPerParser(), folder.Path(), {{"WM_COPYDATA block", [](const Bytes& in, const std::string&) {
        TInstanceParamsPtr copy = CheckInstanceParams(in.data(), in.size());
        if (!copy) return Verdict::Refused();
        if (in.size() != sizeof(TInstanceParams)) return Verdict::Wrong("a block of another size taken");
        const uint32_t count = GetLe32(in, offsetof(TInstanceParams, Count));
        if (copy->Count != count || count > kInstanceParamSlots) return Verdict::Wrong("count");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* slot = in.data() + size_t(i) * kInstanceParamSlotSize;
            const void* end = std::memchr(slot, 0, kInstanceParamSlotSize);
            if (!end) return Verdict::Wrong("a slot without its end taken");
            if (InstanceParamSlot(*copy, i) != std::string(reinterpret_cast<const char*>(slot)))
                return Verdict::Wrong("a slot not copied as it was");
        }
        return Verdict::Accepted();
    }}}));
}
