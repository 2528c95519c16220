// Every engine at the edges of the contract: the capacity it is given is never overrun, counts it
// cannot use are refused, and an abort from another thread while it works ends the run cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Blocks.h"
#include "PluginHarness.h"

namespace {

// Runs the same checks on each engine in a table, using the raw exports and not fx::Run, so that
// odd counts and calls in the wrong state can be tried. ForEachEngine loads an engine, sets up a
// run with a zeroed parameter block and hands both to the test's body. The body must call
// FreeEffectBuffers itself when it is done, and no other thread may still be inside the engine by
// then.
struct EngineCase {
    const char* file;
    size_t blockBytes;
};
const EngineCase kEngines[] = {
    {"KWECHO32.DLL", warm::kBytes}, {"KWCCR32.DLL", ccr::kBytes}, {"KWNS32.DLL", ns::kBytes},
    {"KWMTS32.DLL", mts::kBytes},   {"KWNORM32.DLL", norm::kBytes},
};

// Each engine with a run set up (the normalising one reads a source file of its own).
template <typename Body>
void ForEachEngine(Body body) {
    // The folder outlives the loop because the source file in it is named to every engine.
    testsupport::TempFolder folder;
    const std::string source = folder.WriteFile("in.wav", testsupport::WaveBytes(44100, 16, 2, 4096));
    const WAVEFORMATEX format = fx::Pcm16(44100, 2);
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(e.file);
        fx::Engine engine(e.file);
        // A failed assertion here leaves the helper and skips the remaining engines. One inside a
        // body leaves only that body, and the loop goes on with the next engine.
        ASSERT_TRUE(engine.Loaded());
        std::vector<uint8_t> block(e.blockBytes);
        ASSERT_EQ(engine.SetEffectParams(block.data(), &format, source.c_str(), 0, 0, 0, kEffectBlockBytes), 0);
        body(engine, block);
    }
}

TEST(EngineContract, NeverWritesPastTheCapacityOrTakesMoreThanOffered) {
    ForEachEngine([](fx::Engine& engine, std::vector<uint8_t>& block) {
        // The 0xEE bytes are a guard pattern: the buffer is larger than any capacity tried, so a
        // write past the room shows up as a changed byte.
        std::vector<uint8_t> in(6000, 0x40), out(1000 + 64, 0xEE);
        // With 4-byte stereo frames, 1000 bytes hold exactly 250 frames, 1002 leave half a frame
        // over, and 3 cannot hold even one.
        for (int32_t capacity : {1000, 1002, 3}) {
            std::fill(out.begin(), out.end(), 0xEE);
            int32_t offered = 6000, room = capacity;
            ASSERT_EQ(engine.ApplyEffect(in.data(), out.data(), &offered, &room, block.data()), 0);
            EXPECT_LE(room, capacity);
            EXPECT_LE(offered, 6000);
            EXPECT_EQ(offered % 4, 0) << "whole frames only";
            // With no input left the engine may write its tail, still within the room.
            int32_t none = 0, tailRoom = capacity;
            ASSERT_EQ(engine.ApplyEffect(in.data(), out.data(), &none, &tailRoom, block.data()), 0);
            EXPECT_LE(tailRoom, capacity);
            EXPECT_EQ(none, 0);
            // The scan starts at the capacity, not at the count the engine reported, and covers
            // both calls above. For capacity 3 it checks bytes 3 to 1063.
            for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i;
        }
        int32_t negative = -4, room = 1000;
        EXPECT_EQ(engine.ApplyEffect(in.data(), out.data(), &negative, &room, block.data()), kEffectInvalidParameter);
        EXPECT_EQ(engine.ApplyEffect(in.data(), out.data(), nullptr, &room, block.data()), kEffectInvalidParameter);
        engine.FreeEffectBuffers(block.data());
        int32_t offered = 4000, capacity = 1000;
        EXPECT_EQ(engine.ApplyEffect(in.data(), out.data(), &offered, &capacity, block.data()), kEffectInvalidParameter)
            << "no run is set up after FreeEffectBuffers";
    });
}

TEST(EngineContract, AbortWhileApplyingEndsTheRun) {
    ForEachEngine([](fx::Engine& engine, std::vector<uint8_t>& block) {
        // Both values are atomic because the worker writes them while this thread may be reading.
        std::atomic<int32_t> last{0};
        std::atomic<bool> started{false};
        std::thread worker([&] {
            std::vector<uint8_t> in(kEffectBlockBytes, 0x10), out(kEffectBlockBytes);
            // The bound lets the test end with a failure, not a hang, if the abort has no effect;
            // last then stays 0.
            for (int i = 0; i < 100000; ++i) {
                int32_t offered = kEffectBlockBytes, room = kEffectBlockBytes;
                started = true;
                const int32_t rc = engine.ApplyEffect(in.data(), out.data(), &offered, &room, block.data());
                if (rc != 0) {
                    last = rc;
                    return;
                }
            }
        });
        while (!started) Sleep(1);
        // The flag is raised just before the first call, so this pause gives the worker time to
        // get into the engine before the abort arrives.
        Sleep(20);
        engine.AbortEffectProcessing(block.data());
        // The join has to come before FreeEffectBuffers, or the buffers could go while the worker
        // is still using them.
        worker.join();
        EXPECT_EQ(last.load(), kEffectCancelled);
        engine.FreeEffectBuffers(block.data());
    });
}

}  // namespace
