// Mutated input for the readers of files that come from elsewhere into the outside programs: zip archives
// dropped on the program (the unzip library's check and extraction of the encoder) and the ASX playlist
// Lobbarn is started with. Neither may hang or crash; the unzip library may write nothing but the whole
// entry into its folder, and every track Lobbarn reads must be one quoted value of the playlist.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "AsxPlaylist.h"
#include "Mutation.h"
#include "TestSupport.h"
#include "ZipBytes.h"
#include "outside/unzip/Unzip.h"

using namespace mutation;

namespace {

// Text has no binary size fields, so the list of them stays empty.
Seed TextSeed(const std::string& name, const std::string& text) { return {name, Bytes(text.begin(), text.end()), {}}; }

// The size and offset fields of every header of a zip made by ZipBytes, found by their signatures.
Seed ZipSeed(const std::string& name, const std::string& zip) {
    Seed seed{name, Bytes(zip.begin(), zip.end()), {}};
    // The scan tries each byte position instead of walking from header to header. Writing the
    // bound as at + 4 <= size keeps a text shorter than four bytes from wrapping round, as size -
    // 4 would.
    for (size_t at = 0; at + 4 <= zip.size(); ++at) {
        const uint32_t signature = GetLe32(seed.bytes, at);
        std::vector<size_t> fields;
        if (signature == 0x04034b50) fields = {18, 22};              // compressed and full size
        if (signature == 0x02014b50) fields = {20, 24, 42};          // the same and the local header's offset
        if (signature == 0x06054b50) fields = {12, 16};              // central folder size and offset
        // The offsets count from the signature, so a local header at 100 adds fields at 118 and
        // 122. A position without one of the three signatures leaves the list empty and adds
        // nothing.
        for (size_t f : fields) seed.sizeFields.push_back({at + f, SizeField::Le32});
    }
    return seed;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(OutsideReadersMutation, UnzipCheckAndEncoderExtraction) {
    HMODULE unzip = LoadLibraryA((testsupport::BinFolder() + "unzip32.dll").c_str());
    if (!unzip) GTEST_SKIP() << "unzip32.dll is not built beside the test";
    // decltype takes the pointer types from the declarations, so a changed signature there carries
    // over to these calls. It evaluates nothing, so the test needs no link to the functions
    // themselves.
    auto validate = reinterpret_cast<decltype(&::Wiz_Validate)>(reinterpret_cast<void*>(GetProcAddress(unzip, "Wiz_Validate")));
    auto extract = reinterpret_cast<decltype(&::Wiz_SingleEntryUnzip)>(
        reinterpret_cast<void*>(GetProcAddress(unzip, "Wiz_SingleEntryUnzip")));
    ASSERT_TRUE(validate && extract);

    // Repetitive text with changing numbers gives the deflated entry something to compress: i = 0
    // adds "frame 0" and a line end, i = 10 adds "frame 3 lame " because 100 % 97 is 3.
    std::string encoder;
    for (int i = 0; i < 200; ++i) encoder += "frame " + std::to_string(i * i % 97) + (i % 7 ? " lame " : "\r\n");
    const std::string stored = "stored encoder bytes";
    // The entry names differ from the requested "Lame_enc.dll" in case, folder or a leading "..",
    // and the first archive puts another entry ahead of the wanted one.
    const std::vector<Seed> seeds = {
        ZipSeed("deflated after another", testsupport::ZipBytes({{"readme.txt", "hello", false}, {"Lame_enc.dll", encoder, true}})),
        ZipSeed("stored in a folder", testsupport::ZipBytes({{"lame3.100/LAME_enc.DLL", stored, false}})),
        ZipSeed("climbing out", testsupport::ZipBytes({{"../Lame_enc.dll", stored, false}})),
    };
    // The mutated archives go to one folder and the extraction to "out" inside the other, so
    // whatever else turns up in box came from the extraction.
    testsupport::TempFolder folder, box;
    const std::string out = box.Path() + "out\\";
    std::vector<Tally> tallies = RunParsers(seeds, InputsPerParser(), folder.Path(), {{"zip check and extraction", [&](const Bytes&, const std::string& path) {
        // From the second input on the folder already exists and this call fails, which does no
        // harm.
        CreateDirectoryA(out.c_str(), nullptr);
        // The check may give one of three answers, but none of them skips the extraction: it must
        // also cope with archives the check turns down.
        const int32_t valid = validate(path.c_str(), 1);
        if (valid != UNZIP_OK && valid != UNZIP_BAD_ARCHIVE && valid != UNZIP_NOT_ZIP)
            return Verdict::Wrong("check result " + std::to_string(valid));
        char name[] = "Lame_enc.dll";
        char* names[] = {name};
        // As the program asks: overwrite, names compared without case.
        TUnzipOptions options = {0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, path.c_str(), out.c_str()};
        TUnzipCallbacks callbacks = {};
        const int32_t result = extract(1, names, 0, nullptr, &options, &callbacks);
        // Both folders are listed, the file is read and the leftovers are deleted before the first
        // verdict on them. An earlier return would leave files in "out" that count against the
        // next input.
        const std::vector<std::string> left = testsupport::FilesMatching(out, "*");
        const std::vector<std::string> beside = testsupport::FilesMatching(box.Path(), "*");
        std::string written;
        if (left.size() == 1 && left[0] == "Lame_enc.dll") written = Text(ReadFileBytes(out + left[0]));
        for (const std::string& n : left) DeleteFileA((out + n).c_str());
        if (beside.size() != 1 || beside[0] != "out") return Verdict::Wrong("a file written beside the folder");
        if (result != UNZIP_OK) {
            if (!left.empty()) return Verdict::Wrong("a failed extraction left " + left[0]);
            return Verdict::Refused();
        }
        if (left.size() != 1 || left[0] != "Lame_enc.dll") return Verdict::Wrong("extracted, but the folder holds " +
                                                                                 std::to_string(left.size()) + " files");
        // Either payload will do, since the lambda does not know which seed the input came from.
        // The "hello" of readme.txt under the encoder's name would be wrong.
        if (written != encoder && written != stored)
            return Verdict::Wrong("extracted " + std::to_string(written.size()) + " bytes that are not the entry");
        return Verdict::Accepted();
    }}});
    // The parser calls into the library through the two pointers, so it is freed only after
    // RunParsers has returned.
    FreeLibrary(unzip);
    ExpectNothingWrong(tallies);
}

// Where the track stands in the text as one whole quoted value, each character as itself or as any
// reference ("&...;").
bool QuotedValueIn(const std::string& text, const std::string& track) {
    // Starting at 1 leaves room for the opening quote at start - 1.
    for (size_t start = 1; start < text.size(); ++start) {
        const char quote = text[start - 1];
        if (quote != '"' && quote != '\'') continue;
        size_t i = start, j = 0;
        while (j < track.size() && i < text.size()) {
            // A semicolon more than eight characters on does not end a reference, and the
            // ampersand then has to match as itself. "&quot;" has its semicolon five characters
            // on.
            const size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string::npos;
            if (semicolon != std::string::npos && semicolon - i <= 8) {
                // The reference is not decoded, it stands for whichever track character is due.
                // With the value "a&amp;b" and the track "a&b", i jumps over five characters while
                // j moves by one.
                i = semicolon + 1;
            } else if (text[i] == track[j]) {
                ++i;
            } else {
                break;
            }
            ++j;
        }
        // The same quote must follow at once, so a track that is only the beginning of a value
        // does not match.
        if (j == track.size() && i < text.size() && text[i] == quote) return true;
    }
    return false;
}

// Gives an upper bound for the number of tracks. It also counts elements inside comments, so the
// second playlist seed gives 3.
size_t RefElements(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
        if (at + 4 <= text.size() && std::tolower(text[at + 1]) == 'r' && std::tolower(text[at + 2]) == 'e' &&
            std::tolower(text[at + 3]) == 'f')
            ++n;
    return n;
}

TEST(OutsideReadersMutation, LobbarnPlaylist) {
    const std::vector<Seed> seeds = {
        TextSeed("as the burn window writes it", "<Ref href = \"C:\\Temp\\PNI1A.tmp.wav\"/>\r\n"
                                                 "<Ref href = \"D:\\Rock &amp; Roll\\&quot;Live&quot; &lt;1&gt;.wav\"/>\r\n"
                                                 "<Ref href = \"C:\\it&apos;s.wav\"/>\r\n"),
        TextSeed("wrapped, references, a comment",
                 "<asx version=\"3.0\">\n<!-- <Ref href=\"C:\\not.wav\"/> -->\n<entry><REF HREF='C:\\a &#38; b.wav' />"
                 "</entry>\n<entry><ref title=\"x > y\" href=\"C:\\&#x41;&#x62;.wav\"></ref></entry>\n</asx>\n"),
    };
    testsupport::TempFolder folder;
    std::vector<Tally> tallies = RunParsers(seeds, InputsPerParser(), folder.Path(), {{"Lobbarn playlist", [](const Bytes& in, const std::string&) {
        const std::string text = Text(in);
        std::vector<std::string> tracks;
        std::string why;
        if (!ReadAsxPlaylist(text, tracks, why)) {
            if (why.empty()) return Verdict::Wrong("refused without a reason");
            return Verdict::Refused();
        }
        // Accepting a playlist means at least one track, and no more than the text has elements to
        // supply.
        if (tracks.empty() || tracks.size() > RefElements(text))
            return Verdict::Wrong(std::to_string(tracks.size()) + " tracks");
        for (const std::string& t : tracks) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would pass for control characters.
            for (char c : t)
                if (static_cast<unsigned char>(c) < 0x20) return Verdict::Wrong("a control character in " + t);
            // Emptiness is tested separately because QuotedValueIn would find an empty track in a
            // pair of adjacent quotes.
            if (t.empty() || !QuotedValueIn(text, t)) return Verdict::Wrong("a track that is no quoted value: " + t);
        }
        return Verdict::Accepted();
    }}});
    ExpectNothingWrong(tallies);
}

}  // namespace
