// The block loop of an effect run, on a 16-bit stereo wave of more than two blocks, driven by the
// scriptable test engine: what reaches the output, how a selection is copied around, and how every
// kind of failure ends the run with the output file gone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <thread>

#include "ScriptEffect.h"
#include "TestSupport.h"
#include "editor/EffectHost.h"

namespace {

constexpr uint32_t kFrames = 600000;  // 2.4 MB of data
// Bytes in one frame, two channels of 16 bits; the tests count in frames and multiply by this,
// since a job's positions are byte offsets into the wave data.
constexpr uint32_t kAlign = 4;

// Walks the RIFF chunks from offset 12, past "RIFF", the size and "WAVE", and returns the body of
// the first data chunk, or an empty string when there is none.
std::string DataOf(const std::string& path) {
    const std::string file = testsupport::ReadAll(path);
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (file.compare(at, 4, "data") == 0) return file.substr(at + 8, size);
        // An odd chunk is followed by a pad byte that its size leaves out: a chunk of 5 bytes
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return std::string();
}

// Mirrors the engine's Invert behaviour sample by sample, including -32768, which wraps back to
// itself in the cast.
std::string Inverted(const std::string& data) {
    std::string out = data;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, out.data() + i, 2);
        v = static_cast<int16_t>(-v);
        std::memcpy(&out[i], &v, 2);
    }
    return out;
}

class EffectStream : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bin = testsupport::BinFolder();
        // The engine's copy must be called KWSCRIPT32.DLL, because that is the name GetEffectInfo
        // reports unless the environment overrides it.
        CopyFileA((bin + "ScriptUi.dll").c_str(), (folder.Path() + "KWSCRIPTUI.DLL").c_str(), FALSE);
        CopyFileA((bin + "ScriptEngine.dll").c_str(), (folder.Path() + "KWSCRIPT32.DLL").c_str(), FALSE);
        ASSERT_EQ(LoadEffectPlugin(folder.Path() + "KWSCRIPTUI.DLL"), 0);
        plugin = EffectPlugins.back();
        // Test and engine share this memory: what a test writes here steers the next run, and the
        // engine's counters are read back from it.
        block = static_cast<script::Block*>(plugin->ParamBlock);
        source = folder.WriteFile("working.wav", testsupport::WaveBytes(44100, 16, 2, kFrames));
        sourceData = DataOf(source);
        job.Source = source;
        job.Output = folder.Path() + "out.wav";
        // 44100 frames a second at 4 bytes each make the 176400 bytes a second; this has to agree
        // with the wave written above.
        job.Format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    }
    // Runs before the members are destroyed, so the plug-ins are freed while the folder with their
    // libraries still exists.
    void TearDown() override { FreeEffectPlugins(); }

    // Sets the task running again before each run; a test that wants the run to find a cancel
    // request has to call StreamEffect itself.
    TStringId Run() {
        task.State = tsRunning;
        return StreamEffect(PluginEngineCalls(plugin), job, task);
    }
    bool OutputExists() const { return GetFileAttributesA(job.Output.c_str()) != INVALID_FILE_ATTRIBUTES; }

    testsupport::TempFolder folder;
    TEffectPlugin* plugin = nullptr;
    script::Block* block = nullptr;
    std::string source, sourceData;
    TEffectStreamJob job;
    TProgressTask task;
};

TEST_F(EffectStream, TheEngineSeesTheWholeFileOrOnlyTheSelection) {
    struct {
        const char* what;
        script::Behaviour behaviour;
        int32_t param;
        uint32_t selStart, selEnd;  // frames
        std::function<std::string(const std::string&)> expected;
    } cases[] = {
        {"identity, no selection", script::Identity, 0, 0, 0, [](const std::string& d) { return d; }},
        {"inverted selection across blocks", script::Invert, 0, 100000, 450000,
         [](const std::string& d) {
             // The second argument of substr is a length: frames 100000 to 450000 are 350000
             // frames, or 1.4 MB.
             return d.substr(0, 100000 * kAlign) + Inverted(d.substr(100000 * kAlign, 350000 * kAlign)) +
                    d.substr(450000 * kAlign);
         }},
        {"an engine that takes half of each offer", script::ConsumeHalf, 0, 0, 0,
         [](const std::string& d) { return d; }},
        {"an engine that adds a tail", script::AddOnFlush, 1000, 0, 0,
         [](const std::string& d) { return d + std::string(1000 * kAlign, '\0'); }},
        {"an empty selection inside the file", script::Invert, 0, 5000, 5000,
         [](const std::string& d) { return d; }},
        {"a selection past the end is cut to the data", script::Invert, 0, 590000, 700000,
         [](const std::string& d) { return d.substr(0, 590000 * kAlign) + Inverted(d.substr(590000 * kAlign)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        block->behaviour = c.behaviour;
        block->param = c.param;
        job.SelStart = c.selStart * kAlign;
        job.SelEnd = c.selEnd * kAlign;
        job.Caret = 1234 * kAlign;
        ASSERT_EQ(Run(), TStringId::None);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 2.4 MB.
        EXPECT_TRUE(DataOf(job.Output) == c.expected(sourceData)) << "output differs";
        EXPECT_EQ(task.Progress.load(), 100);
        // The engine is told the selection as the job gives it, even when it ends at frame 700000
        // of 600000; only the data is cut.
        EXPECT_EQ(block->selStart, job.SelStart);
        EXPECT_EQ(block->selEnd, job.SelEnd);
        EXPECT_EQ(block->caret, job.Caret);
        EXPECT_EQ(block->blockSize, kEffectBlockBytes);
        EXPECT_EQ(block->freed, 1);
        // An empty selection away from the start offers the engine no bytes on its first call.
        // With both ends at 0 there is no selection and the whole file is offered, hence the
        // second condition.
        if (c.selStart == c.selEnd && c.selStart != 0) {
            EXPECT_EQ(block->firstInput, 0);
        }
        // SetEffectParams resets calls and firstInput but not this counter, so the next case would
        // otherwise see 2.
        block->freed = 0;
    }
}

TEST_F(EffectStream, FailuresEndTheRunAndRemoveTheOutput) {
    struct {
        const char* what;
        script::Behaviour behaviour;
        int32_t param;
        int32_t queryResult;
        TStringId expected;
    } cases[] = {
        {"the engine fails", script::FailApply, 261, 0, TStringId(391)},
        {"the engine claims more than it was offered", script::ClaimMore, 0, 0, TStringId(418)},
        {"the engine claims more than its room", script::Overflow, 0, 0, TStringId(418)},
        {"the engine refuses the query", script::Identity, 0, 4, TStringId(387)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        block->behaviour = c.behaviour;
        block->param = c.param;
        block->queryResult = c.queryResult;
        job.SelStart = 200 * kAlign;
        job.SelEnd = 300000 * kAlign;
        EXPECT_EQ(Run(), c.expected);
        EXPECT_FALSE(OutputExists()) << "no temp file is left behind";
        // The header written by WaveBytes takes 44 bytes: 12 for RIFF, 24 for the format chunk and
        // 8 for the data chunk's head.
        EXPECT_EQ(testsupport::ReadAll(source).size(), 44 + sourceData.size()) << "the source is untouched";
    }
    // Back to an engine that succeeds, so that the cancel request alone can end the next run.
    block->queryResult = 0;
    block->behaviour = script::Identity;
    task.State = tsCancelRequested;
    EXPECT_EQ(StreamEffect(PluginEngineCalls(plugin), job, task), TStringId(129));
    EXPECT_FALSE(OutputExists());
}

TEST_F(EffectStream, AnAbortWhileTheEngineWorksEndsTheRun) {
    block->behaviour = script::SleepApply;
    block->param = 40;
    // A value that no expected result has, so the check below proves that the worker stored one.
    TStringId result{-1};
    task.State = tsRunning;
    std::thread worker([&] { result = StreamEffect(PluginEngineCalls(plugin), job, task); });
    // Waits up to 2.5 seconds for the engine's first call. An abort sent earlier could be lost,
    // because SetEffectParams clears the engine's abort flag.
    for (int i = 0; i < 500 && block->calls < 1; ++i) Sleep(5);
    // As the progress window's Cancel does: the request, then the abort, from this thread.
    task.State = tsCancelRequested;
    EffectAbortProcessing(plugin);
    // Joined before the result is read, since the worker writes it.
    worker.join();
    EXPECT_EQ(result, TStringId(129));
    EXPECT_EQ(block->aborted, 1);
    EXPECT_EQ(block->freed, 1);
    EXPECT_FALSE(OutputExists());
}

TEST_F(EffectStream, TheVocalReducerRunEndsAtTheFirstEmptyOutput) {
    // The same value ends the run in the failure test, where the job does not ask for the vocal
    // reducer.
    block->queryResult = 4;
    job.VocalReducer = true;
    job.SelStart = 1000 * kAlign;
    job.SelEnd = 2000 * kAlign;
    block->behaviour = script::Invert;
    ASSERT_EQ(Run(), TStringId::None) << "query result 4 counts as success";
    EXPECT_STREQ(block->source, source.c_str()) << "the input path always reaches the engine";
    EXPECT_TRUE(DataOf(job.Output) == sourceData.substr(0, 4000) + Inverted(sourceData.substr(4000, 4000)) +
                                          sourceData.substr(8000));
    // The engine now takes its first offer and writes nothing. The run still succeeds, and the
    // 1000 selected frames, 4000 bytes, drop out between the copied parts.
    block->behaviour = script::EmptyFirst;
    ASSERT_EQ(Run(), TStringId::None);
    EXPECT_EQ(DataOf(job.Output).size(), sourceData.size() - 4000) << "the selection is missing from the result";
}

}  // namespace
