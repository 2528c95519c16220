// Mutated ".blist" files: the reader may not hang or crash, and every path it gives must be in the file.
#include <gtest/gtest.h>

#include <string>

#include "Mutation.h"
#include "TestSupport.h"
#include "cd/BurnListFile.h"

using namespace mutation;

namespace {

// The empty third member leaves the seed without size fields, so the mutator's last kind of damage
// falls back to overwriting single bytes.
Seed TextSeed(const std::string& name, const std::string& text) { return {name, Bytes(text.begin(), text.end()), {}}; }

TEST(BurnListMutation, BurnListFile) {
    const std::vector<Seed> seeds = {
        TextSeed("list", "[List]\r\n0=C:\\Music\\Rock & Roll.mp3\r\n1=C:\\Music\\b.wav\r\n2=D:\\c.ogg\r\n"),
        TextSeed("list with gaps and another section", "[Other]\r\nx=1\r\n[List]\r\n0=a.wav\r\n3=d.wav\r\n1=\r\n"),
        TextSeed("list, long path", "[List]\r\n0=C:\\" + std::string(300, 'p') + ".wav\r\n"),
    };
    testsupport::TempFolder folder;
    std::vector<Tally> tallies = RunParsers(seeds, InputsPerParser(), folder.Path(), {{"burn list", [](const Bytes& in, const std::string& path) {
        const std::string text(in.begin(), in.end());
        std::vector<std::string> paths = ReadBurnListFile(path);
        if (paths.empty()) return Verdict::Refused();
        // The search covers the whole text and not just the [List] section, so a path counts as
        // borne out wherever its bytes stand. The empty string needs its own test, since find
        // would report it at position 0 of any text.
        for (const std::string& p : paths)
            if (p.empty() || text.find(p) == std::string::npos) return Verdict::Wrong("a path that is not in the file: " + p);
        return Verdict::Accepted();
    }}});
    ExpectNothingWrong(tallies);
}

}  // namespace
