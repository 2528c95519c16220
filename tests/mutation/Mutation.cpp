// The mutation runner's mutator and loop.
#include "Mutation.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "Watchdog.h"

namespace mutation {
namespace {

// The input under way, named in the message of a crash.
char g_current[256];

// It relies on g_current having been filled before the parser was called. The return value lets
// the process end once the line is out.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "\nCRASH: exception %08lx in %s\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), g_current);
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

// As an example, 0x7FFFFFFF is stored as FF FF FF 7F for Le32 and as 7F FF FF FF for the other
// two.
void PutSize(Bytes& b, size_t at, SizeField kind, uint32_t v) {
    // An earlier step may have cut the field off; adding to the offset avoids the wrap that
    // b.size() - 4 would have on a short input.
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) {
        switch (kind) {
            case SizeField::Le32: b[at + i] = uint8_t(v >> (8 * i)); break;
            // The values as they stand, also in a syncsafe field: bytes with the top bit set are the damage.
            case SizeField::Be32:
            case SizeField::Syncsafe: b[at + i] = uint8_t(v >> (8 * (3 - i))); break;
        }
    }
}

}  // namespace

// Unset, zero, negative and non-numeric text all end in the default, since strtol gives 0 where it
// finds no number.
uint32_t InputsPerParser() {
    const char* text = std::getenv("KESTRUNE_MUTATION_INPUTS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? uint32_t(n) : 2000;
}

Bytes Mutate(const Seed& seed, uint32_t index) {
    // The generator starts afresh from the index, so one failing input can be rebuilt without
    // running those before it. Changing the order or number of draws changes what an index stands
    // for.
    std::mt19937 rng(0x4B545232u ^ (index * 2654435761u));
    auto below = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    static const uint8_t kBytes[] = {0x00, 0xFF, 0x7F, 0x80};
    static const uint32_t kSizes[] = {0, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0xFFFFFFFF};
    Bytes b = seed.bytes;
    const int steps = 1 + int(below(3));
    // Steps add up, each working on the result of the last. An emptied input ends the loop,
    // because the cases below index into it.
    for (int s = 0; s < steps && !b.empty(); ++s) {
        switch (below(6)) {
            case 0: b[below(b.size())] ^= uint8_t(1u << below(8)); break;
            case 1: b[below(b.size())] = kBytes[below(4)]; break;
            case 2: {
                Bytes extra(1 + below(16));
                for (auto& x : extra) x = uint8_t(rng());
                b.insert(b.begin() + long(below(b.size() + 1)), extra.begin(), extra.end());
                break;
            }
            case 3: {
                const size_t at = below(b.size());
                // Removes 1 to 16 bytes, clipped at the end: from offset 98 of 100 bytes, a length
                // of 10 removes 2.
                b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + 1 + below(16))));
                break;
            }
            // The new size is always smaller than the old one and may be 0.
            case 4: b.resize(below(b.size())); break;
            default:
                if (seed.sizeFields.empty()) {
                    b[below(b.size())] = kBytes[below(4)];
                } else {
                    // Offsets are those of the untouched seed; after an insert or delete the value
                    // lands on whatever now stands there.
                    const auto& field = seed.sizeFields[below(seed.sizeFields.size())];
                    PutSize(b, field.first, field.second, kSizes[below(5)]);
                }
                break;
        }
    }
    return b;
}

std::vector<Tally> RunParsers(const std::vector<Seed>& seeds, uint32_t inputs, const std::string& folder,
                              const std::vector<Parser>& parsers) {
    SetUnhandledExceptionFilter(&ReportCrash);
    testsupport::Watchdog dog(3000);
    std::vector<Tally> tallies(parsers.size());
    const std::string path = folder + "input.bin";
    for (uint32_t i = 0; i < inputs; ++i) {
        const Seed& seed = seeds[i % seeds.size()];
        // With three seeds, inputs 0 to 2 are the seeds themselves and input 3 is the first
        // mutation of seed 0. The list of seeds must not be empty, as its size is a divisor.
        const Bytes input = i < seeds.size() ? seed.bytes : Mutate(seed, i);
        // Parsers share this file, so one that rewrites it changes what the next one finds at the
        // path.
        WriteFileBytes(path, input);
        for (size_t p = 0; p < parsers.size(); ++p) {
            std::snprintf(g_current, sizeof g_current, "%s, input %u (seed %s)", parsers[p].name.c_str(), i,
                          seed.name.c_str());
            dog.Arm(g_current);
            const Verdict v = parsers[p].run(input, path);
            dog.Disarm();
            Tally& tally = tallies[p];
            ++tally.inputs;
            // This test must precede the one for accepted, because Verdict::Wrong sets that flag
            // too. Each input lands in exactly one of the three counts.
            if (!v.wrong.empty()) {
                ++tally.wrong;
                if (tally.firstWrong.size() < 5) tally.firstWrong.push_back(std::string(g_current) + ": " + v.wrong);
            } else if (v.accepted) {
                ++tally.accepted;
            } else {
                ++tally.refused;
            }
        }
    }
    // The two zeros are fixed text: a crash or a hang ends the program before this line is
    // reached.
    for (size_t p = 0; p < parsers.size(); ++p)
        std::printf("MUTATION %-24s inputs %6u  accepted %6u  refused %6u  crashes/hangs/wrong 0/0/%u\n",
                    parsers[p].name.c_str(), tallies[p].inputs, tallies[p].accepted, tallies[p].refused,
                    tallies[p].wrong);
    std::fflush(stdout);
    return tallies;
}

void PutLe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

Seed Claiming(const Seed& seed, size_t at, uint32_t declared) {
    Seed damaged = seed;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", declared);
    damaged.name += " claiming 0x" + std::string(hex);
    // at() throws when the field does not lie within the seed. The declared 0xFFFFFFE1 becomes E1
    // FF FF FF.
    for (int i = 0; i < 4; ++i) damaged.bytes.at(at + size_t(i)) = uint8_t(declared >> (8 * i));
    return damaged;
}

void PutLe32(Bytes& b, uint32_t v) {
    PutLe16(b, uint16_t(v));
    PutLe16(b, uint16_t(v >> 16));
}

void PutBe32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// The caller must make sure that at + 4 does not exceed the size, since nothing is checked here.
uint32_t GetLe32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    // CREATE_ALWAYS empties an existing file, so a shorter input keeps no tail of a longer one
    // before it.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
}

Bytes ReadFileBytes(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Bytes b;
    if (h == INVALID_HANDLE_VALUE) return b;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart < (1 << 28)) {
        b.resize(size_t(size.QuadPart));
        DWORD got = 0;
        // A short read drops everything, so callers do not mistake the zeros from resize for file
        // content. An empty result can therefore mean an empty, missing, unreadable or oversized
        // file.
        if (!b.empty() && (!ReadFile(h, b.data(), DWORD(b.size()), &got, nullptr) || got != b.size())) b.clear();
    }
    CloseHandle(h);
    return b;
}

void ExpectNothingWrong(const std::vector<Tally>& tallies) {
    for (const Tally& t : tallies) {
        EXPECT_EQ(t.wrong, 0u);
        for (const std::string& w : t.firstWrong) ADD_FAILURE() << w;
        // Fits only runs started with InputsPerParser() inputs; a test that runs fewer has to
        // check its tallies itself.
        EXPECT_EQ(t.inputs, InputsPerParser());
    }
}

}  // namespace mutation
