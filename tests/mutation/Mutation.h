// The mutation runner: seeds with the places of their size fields, the mutator and the loop that runs one
// parser over many mutated inputs with a watchdog and counts what it accepted, refused or got wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mutation {

using Bytes = std::vector<uint8_t>;

enum class SizeField { Le32, Be32, Syncsafe };

struct Seed {
    std::string name;
    Bytes bytes;
    std::vector<std::pair<size_t, SizeField>> sizeFields;  // offset and encoding
};

// What one parser made of one input: accepted, refused, or a claim the bytes do not bear out.
struct Verdict {
    bool accepted = false;
    std::string wrong;  // empty when every claim checked holds
    static Verdict Accepted() { return {true, {}}; }
    static Verdict Refused() { return {false, {}}; }
    static Verdict Wrong(const std::string& why) { return {true, why}; }
};

// One input: its bytes (also written to `path` before the call).
using ParserRun = std::function<Verdict(const Bytes& input, const std::string& path)>;

struct Tally {
    uint32_t inputs = 0, accepted = 0, refused = 0, wrong = 0;
    std::vector<std::string> firstWrong;  // the first few, to show
};

// Inputs per parser: KESTRUNE_MUTATION_INPUTS, else 2,000.
uint32_t InputsPerParser();

// A mutated copy of the seed: one to three of bit flips, bytes set to 0x00/0xFF/0x7F/0x80, inserts,
// deletes, a truncation, and a size field set to 0, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF8 or 0xFFFFFFFF.
// The same (seed, index) always gives the same input.
Bytes Mutate(const Seed& seed, uint32_t index);

struct Parser {
    std::string name;
    ParserRun run;
};

// Runs each parser over `inputs` mutated inputs cycling through the seeds (each seed itself first). Each
// input is written once to a file in `folder` and handed to the parsers in turn, each watched: one
// input over the bound ends the program with its name, and so does a crash. Prints each tally's line.
std::vector<Tally> RunParsers(const std::vector<Seed>& seeds, uint32_t inputs, const std::string& folder,
                              const std::vector<Parser>& parsers);

// A test failure for every wrong result of the tallies, and for a tally that ran short of its inputs.
void ExpectNothingWrong(const std::vector<Tally>& tallies);

// A damaged copy of the seed, named after it: the 32-bit little-endian size field at `at` claims
// `declared` bytes (say, a data chunk of 0xFFFFFFE1 bytes of which a few hundred are there).
Seed Claiming(const Seed& seed, size_t at, uint32_t declared);

void PutLe16(Bytes& b, uint16_t v);
void PutLe32(Bytes& b, uint32_t v);
void PutBe32(Bytes& b, uint32_t v);
uint32_t GetLe32(const Bytes& b, size_t at);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);

}  // namespace mutation
