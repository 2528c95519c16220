// Mutated MP3 files with the tags other programs write, through what the program does with an MP3 it is
// given: the editor's open (the bit rate of its space check, then the MP3 step of the open, as the editor
// runs it: the decoder's check, the decoding the progress window's worker makes, the bit rate and the tags)
// and the burn list's MP3 entry (its tags and length).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CodecTest.h"
#include "Mutation.h"
#include "TaggedMp3.h"
#include "TestSupport.h"
#include "cd/CDBurnUnit.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "editor/Documents.h"
#include "editor/MediaImports.h"

using namespace mutation;

namespace {

// At 8 kbit/s, the lowest rate, a byte holds at most one millisecond of sound (a second to spare).
bool LengthFits(double milliseconds, size_t bytes) { return milliseconds >= 0 && milliseconds <= double(bytes) + 1000.0; }

// The decoding as the progress window's worker runs it, with the decoder the program loads.
using ConvertFn = uint16_t(WINAPI*)(const char*, const char*);
TMp3Decode DecodeAsTheWorker(HMODULE nestovar) {
    const auto viaWma = codectest::Bind<ConvertFn>(nestovar, "ConvertMP3FileIntoWaveUsingWMA");
    const auto viaCodec = codectest::Bind<ConvertFn>(nestovar, "ConvertMP3FileIntoWave");
    return [=](const std::string& source, const std::string& target) {
        int32_t code = viaWma(source.c_str(), target.c_str());
        if (code == 440 || code == 441) code = viaCodec(source.c_str(), target.c_str());
        return code;
    };
}

std::vector<Seed> TaggedSeeds(const std::string& stream) {
    std::vector<Seed> seeds;
    for (const codectest::TaggedMp3& shape : codectest::TaggedMp3Shapes(stream)) {
        if (shape.bytes.size() > 64 * 1024) continue;  // the picture: every input would write it again
        Seed s{shape.name, Bytes(shape.bytes.begin(), shape.bytes.end()), {{6, SizeField::Syncsafe}}};
        if (shape.frameSizeAt)
            s.sizeFields.push_back({shape.frameSizeAt, shape.syncsafeFrameSize ? SizeField::Syncsafe : SizeField::Be32});
        seeds.push_back(s);
    }
    return seeds;
}

std::string TooLong(const std::vector<const std::string*>& texts, size_t bytes) {
    for (const std::string* text : texts)
        if (text->size() > 2 * bytes) return "a field of " + std::to_string(text->size()) + " bytes";
    return std::string();
}

}  // namespace

TEST(TaggedMp3Mutation, EditorOpenAndBurnListEntry) {
    HMODULE nestovar = codectest::LoadFromBin("Nestovar.dll");
    ASSERT_NE(nestovar, nullptr);
    const TMp3Decode decode = DecodeAsTheWorker(nestovar);
    testsupport::TempFolder folder;
    codectest::EncodeMp3(folder.Path() + "stream.mp3", codectest::Sine(44100, 2, 4410, 440, 0.5), 128);
    const std::string working = folder.Path() + "working.wav";
    const std::vector<Parser> parsers = {{"MP3 open and burn entry", [&](const Bytes& in, const std::string& path) {
        // The burn list's entry: its length fits the bytes whether or not it is listed.
        std::string title, artist, album, genre;
        int32_t ms = 0;
        ReadMp3ForBurnList(path, title, artist, album, genre, ms);
        if (!LengthFits(ms, in.size())) return Verdict::Wrong("a listed length of " + std::to_string(ms) + " ms");
        std::string wrong = TooLong({&title, &artist, &album, &genre}, in.size());
        if (!wrong.empty()) return Verdict::Wrong(wrong);

        // The editor's open.
        GetBitRateOfMp3File(path.c_str());
        DeleteFileA(working.c_str());
        TLoadedFilesInfoStruct document;
        if (ReadMp3Document(document, path, working, decode) != TStringId::None) return Verdict::Refused();
        codectest::Pcm pcm;
        if (!codectest::ReadWave(working, &pcm)) return Verdict::Wrong("the working copy is no WAVE file");
        if (pcm.rate == 0 || !LengthFits(pcm.frames() * 1000.0 / pcm.rate, in.size()))
            return Verdict::Wrong("decoded " + std::to_string(pcm.frames()) + " frames");
        if (document.BitRate < 0) return Verdict::Wrong("a bit rate of " + std::to_string(document.BitRate));
        if (document.Id3v2) {
            const TID3v2& v2 = *document.Id3v2;
            wrong = TooLong({&v2.Title(), &v2.Artist(), &v2.Album(), &v2.Comment(), &v2.Genre(), &v2.Link()}, in.size());
            if (!wrong.empty()) return Verdict::Wrong(wrong);
        }
        return Verdict::Accepted();
    }}};
    ExpectNothingWrong(
        RunParsers(TaggedSeeds(testsupport::ReadAll(folder.Path() + "stream.mp3")), InputsPerParser(), folder.Path(), parsers));
}
