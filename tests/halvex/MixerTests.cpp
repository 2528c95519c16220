// The mixer exports against the simulated card: levels, record sources on each kind of input mixer,
// the code ladder, change notices and the name helpers.
#include "HalvexTest.h"

#include "TestSupport.h"

#include <string>
#include <vector>

using halvex_test::Fake;

namespace {

// The library is loaded once for the whole run, so its selections, window and injected failures
// carry over from test to test. Tests therefore begin with a fresh card, and TearDown lifts any
// failure they set.
class MixerTest : public ::testing::Test {
protected:
    const halvex_test::Library& h = Fake();

    // A card of the description with both devices selected (and a window for notices, when given).
    void Card(const std::string& description, HWND window = nullptr) {
        // A failed assertion here leaves only Card, not the calling test, which runs on with the
        // failure recorded.
        ASSERT_EQ(0, h.HalvexFakeSetup(description.c_str()));
        // The window has to be in place before the devices are selected, because a selection
        // decides whether notices are posted to it.
        h.KWSetCallbackWindow(window);
        ASSERT_EQ(0, h.KWSelectOutputDevice(0));
        ASSERT_EQ(0, h.KWSelectInputDevice(0));
    }
    // The first argument picks the side, 1 for the input device and 0 for the output. An empty
    // line name means the device's own master line rather than one of its sources.
    int32_t In(const char* line, const char* kind) { return h.HalvexFakeControl(1, line, kind); }
    int32_t Out(const char* line, const char* kind) { return h.HalvexFakeControl(0, line, kind); }
    // The fourth identifier belongs to the selected source, so it changes with each
    // KWSelectInputSource.
    int32_t SourceVolumeId() {
        int32_t a, b, c, d;
        h.KWGetVolumeIDs(&a, &b, &c, &d);
        return d;
    }
    void TearDown() override { h.HalvexFakeFail(""); }
};

// Reading and writing are not exact inverses. The expected reads fit the whole percentage plus
// one, capped at 99, with 0 at the lower bound: 32767 of 65535 is 49 and reads 50, while 50000000
// of 100000000 is exactly 50 and reads 51. Writing takes the plain percentage of the maximum, so
// 50 gives 32767, but 99 gives the full 65535 and 0 gives the minimum.
TEST_F(MixerTest, LevelsMapToRawValuesAgainstTheBounds) {
    struct Row {
        const char* card;
        uint32_t raw;
        int32_t read;   // the level raw reads as
        int32_t write;  // a level that writes raw (-1: none)
    } rows[] = {
        {"", 0, 0, 0},
        {"", 655, 1, -1},
        {"", 32767, 50, 50},
        {"", 65534, 99, -1},
        {"", 65535, 99, 99},
        {"min=1000", 1000, 0, 0},
        {"min=1000", 32767, 50, 50},
        // Bounds past 42.9 million overflow 32-bit arithmetic.
        {"max=100000000", 50000000, 51, -1},
        {"max=4000000000", 2000000000, 51, 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.card) + " raw " + std::to_string(r.raw));
        Card(r.card);
        ASSERT_EQ(0, h.KWSelectInputSource(2));
        const int32_t volume = In("Line In", "volume");
        h.HalvexFakeSetValue(volume, r.raw);
        EXPECT_EQ(r.read, h.KWGetCurrentInputLevel());
        if (r.write < 0) continue;
        // 12345 matches no expected value, so a write that does nothing cannot pass on what the
        // read check left behind.
        h.HalvexFakeSetValue(volume, 12345);
        ASSERT_EQ(0, h.KWSetCurrentInputLevel(r.write));
        EXPECT_EQ(r.raw, h.HalvexFakeValue(volume, 0));
        EXPECT_EQ(r.raw, h.HalvexFakeValue(volume, 1));
    }
    Card("");
    ASSERT_EQ(0, h.KWSelectInputSource(0));
    ASSERT_EQ(0, h.KWSetCurrentOutputLevel(99));
    EXPECT_EQ(65535u, h.HalvexFakeValue(Out("Wave", "volume"), 0));
    EXPECT_EQ(99, h.KWGetCurrentOutputLevel());
}

// The two numbers are the expected answers of KWIsMixerMuxType and KWIsMixerMixerType. Both are 0
// for a card that has only mute switches to choose a source with.
struct LayoutCase {
    const char* card;
    int32_t mux, mixer;
};

// MixerTest already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class SourceSelection : public MixerTest, public ::testing::WithParamInterface<LayoutCase> {};

// Every source in turn: it alone reads as selected, the card records from it, and its volume is the
// one the level calls reach (found by name where MUX items are listed in another order).
TEST_P(SourceSelection, SelectsExactlyOneSourceAndItsVolume) {
    Card(GetParam().card);
    EXPECT_EQ(GetParam().mux, h.KWIsMixerMuxType());
    EXPECT_EQ(GetParam().mixer, h.KWIsMixerMixerType());
    const int32_t n = h.KWGetNumberOfInputSources();
    ASSERT_EQ(4, n);
    for (int32_t k = 0; k < n; ++k) {
        SCOPED_TRACE("source " + std::to_string(k));
        char name[HALVEX_NAME_SIZE];
        ASSERT_EQ(0, h.KWGetInputSourceDescription(k, name));
        ASSERT_EQ(0, h.KWSelectInputSource(k));
        // All sources are asked after each selection, so one that stays selected from the round
        // before is caught.
        for (int32_t j = 0; j < n; ++j) EXPECT_EQ(j == k ? 1 : 0, h.KWIsCurrentInputSourceSelected(j)) << j;
        // The control is looked up by the source's name, not by its index, so the check also holds
        // for the card that lists its MUX items in reverse.
        EXPECT_EQ(In(name, "volume"), SourceVolumeId());
        // Without a MUX or MIXER control, selecting means unmuting one line and muting the others,
        // so the mute switches themselves must read 0 for source k and 1 for the rest.
        if (!GetParam().mux && !GetParam().mixer) {
            char other[HALVEX_NAME_SIZE];
            for (int32_t j = 0; j < n; ++j) {
                h.KWGetInputSourceDescription(j, other);
                EXPECT_EQ(j == k ? 0u : 1u, h.HalvexFakeValue(In(other, "mute"), 0)) << other;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SourceSelection,
                         ::testing::Values(LayoutCase{"input=mux", 1, 0}, LayoutCase{"input=mux;reversed=1", 1, 0},
                                           LayoutCase{"input=mixer", 0, 1},
                                           LayoutCase{"input=mute", 0, 0}));

// The card is set up without Card, because the selections do the raising and the levels have to be
// lowered before them.
TEST_F(MixerTest, SelectionsBringQuietAndMutedPathsUp) {
    ASSERT_EQ(0, h.HalvexFakeSetup(""));
    const uint32_t quiet = 655;  // 1 % of the range
    for (const char* line : {"", "Wave"}) {
        h.HalvexFakeSetValue(Out(line, "volume"), quiet);
        h.HalvexFakeSetValue(Out(line, "mute"), 1);
    }
    h.HalvexFakeSetValue(In("", "volume"), quiet);
    h.HalvexFakeSetValue(In("", "mute"), 1);
    h.HalvexFakeSetValue(In("CD Audio", "volume"), 6553);  // level 10
    ASSERT_EQ(0, h.KWSelectOutputDevice(0));
    for (const char* line : {"", "Wave"}) {
        EXPECT_EQ(0u, h.HalvexFakeValue(Out(line, "mute"), 0)) << line;
        // The selection lifts both the master and the wave line from 655 to a fifth of the range,
        // 13107.
        EXPECT_EQ(65535u / 5, h.HalvexFakeValue(Out(line, "volume"), 0)) << line;
    }
    ASSERT_EQ(0, h.KWSelectInputDevice(0));
    ASSERT_EQ(0, h.KWSelectInputSource(1));
    // The source was at level 10 and the selection brings it up to 19; the master record line
    // below comes up only to 5 percent, 3276.
    EXPECT_EQ(19, h.KWGetCurrentInputLevel());
    EXPECT_EQ(0u, h.HalvexFakeValue(In("", "mute"), 0));
    EXPECT_EQ(65535u * 5 / 100, h.HalvexFakeValue(In("", "volume"), 0));
    // Louder paths are left alone.
    h.HalvexFakeSetValue(In("Line In", "volume"), 40000);
    ASSERT_EQ(0, h.KWSelectInputSource(2));
    EXPECT_EQ(40000u, h.HalvexFakeValue(In("Line In", "volume"), 0));
}

// The codes tell how far a call got. Here -1 means no such device, -2 no usable source and -3 a
// control that could not be read or written, but the raw volume and mute calls report a failed
// control as -1.
TEST_F(MixerTest, CodeLadder) {
    ASSERT_EQ(0, h.HalvexFakeSetup(""));
    EXPECT_EQ(-1, h.KWSelectOutputDevice(1));
    EXPECT_EQ(-1, h.KWSelectOutputDevice(-1));
    EXPECT_EQ(-1, h.KWSelectInputDevice(1));
    EXPECT_EQ(-1, h.KWSelectInputDevice(-1));

    Card("input=mux");
    int32_t values[2] = {0, 0};
    // The calls run while this array is being built, in the order written, and the loop below only
    // compares the results. The rows about a missing source rely on Card having just reselected
    // the device and on the refused selections above them leaving no source chosen. The
    // description row passes no buffer, so the index has to be refused before a name is written.
    struct Row {
        const char* what;
        int32_t want, got;
    } rows[] = {
        {"negative source", -2, h.KWSelectInputSource(-1)},
        {"source past the end", -2, h.KWSelectInputSource(4)},
        {"negative description", -2, h.KWGetInputSourceDescription(-1, nullptr)},
        {"negative selected", 0, h.KWIsCurrentInputSourceSelected(-1)},
        {"level before a source", -2, h.KWGetCurrentInputLevel()},
        {"set level before a source", -2, h.KWSetCurrentInputLevel(50)},
        {"volumes before a source", -2, h.KWGetCurrentInputVolSetting(2, values)},
        {"mux item out of range", -1, h.KWGetMixMuxSetting(1, In("", "mux"), 4)},
        {"mux item negative", -1, h.KWGetMixMuxSetting(1, In("", "mux"), -1)},
    };
    for (const Row& r : rows) EXPECT_EQ(r.want, r.got) << r.what;

    // With a source selected, the level calls get past the -2 check and reach the control, where
    // the injected failure shows as -3.
    ASSERT_EQ(0, h.KWSelectInputSource(0));
    h.HalvexFakeFail("read");
    EXPECT_EQ(-3, h.KWGetCurrentInputLevel());
    EXPECT_EQ(-3, h.KWGetCurrentOutputLevel());
    EXPECT_EQ(-3, h.KWGetMuteStatus(Out("Wave", "mute")));
    EXPECT_EQ(-1, h.KWGetCurrentInputVolSetting(2, values));
    h.HalvexFakeFail("write");
    EXPECT_EQ(-3, h.KWSetCurrentInputLevel(50));
    EXPECT_EQ(-3, h.KWSetCurrentOutputLevel(50));
    EXPECT_EQ(-3, h.KWUnmuteOutput());
    EXPECT_EQ(-1, h.KWChangeMuteStatus(Out("Wave", "mute"), 1));
    EXPECT_EQ(-1, h.KWSetCurrentOutputVolSetting(2, values));
    // Choosing a source writes to the card, so a refused write makes a valid index fail with the
    // same -2 as a bad one.
    EXPECT_EQ(-2, h.KWSelectInputSource(1));
}

TEST_F(MixerTest, RawVolumesRoundTrip) {
    Card("");
    ASSERT_EQ(0, h.KWSelectInputSource(1));
    // The two channels get different values so that swapped or merged channels would show.
    int32_t put[2] = {1000, 60000}, got[2] = {-1, -1};
    ASSERT_EQ(0, h.KWSetCurrentInputVolSetting(2, put));
    ASSERT_EQ(0, h.KWGetCurrentInputVolSetting(2, got));
    EXPECT_EQ(1000, got[0]);
    EXPECT_EQ(60000, got[1]);
    EXPECT_EQ(60000u, h.HalvexFakeValue(In("CD Audio", "volume"), 1));
    // A count of 1 sets both channels from the first value. The -7 lies beyond the count and must
    // not reach the card, so both channels read back 30000.
    int32_t one[2] = {30000, -7};
    ASSERT_EQ(0, h.KWSetCurrentOutputVolSetting(1, one));
    ASSERT_EQ(0, h.KWGetCurrentOutputVolSetting(2, got));
    EXPECT_EQ(30000, got[0]);
    EXPECT_EQ(30000, got[1]);
}

// The card posts a notice for every change, from Halvex or from another program; the identifiers
// Halvex reports tell which volume moved.
TEST_F(MixerTest, NoticesNameTheChangedControl) {
    std::vector<LPARAM> seen;
    // A window procedure must be a plain function pointer, so the lambda can capture nothing and
    // reaches the test's vector through this static pointer.
    static std::vector<LPARAM>* sink;
    sink = &seen;
    WNDCLASSA wc{};
    wc.lpszClassName = "HalvexNoticeSink";
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == HALVEX_MM_MIXM_CONTROL_CHANGE) sink->push_back(lp);
        return DefWindowProcA(w, m, wp, lp);
    };
    RegisterClassA(&wc);
    // A message-only window is never shown and still receives posted messages, but only while this
    // thread pumps them.
    HWND window = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    EXPECT_EQ(window, h.KWSetCallbackWindow(window));
    Card("", window);
    ASSERT_EQ(0, h.KWSelectInputSource(1));
    // The selections above post notices of their own. They are drained and dropped so that the
    // changes below start at index 0.
    testsupport::PumpPending();
    seen.clear();

    int32_t waveOut, record, mux, source;
    // The identifiers are taken while source 1 is selected; after the switch to source 2 the last
    // one would name a different volume.
    h.KWGetVolumeIDs(&waveOut, &record, &mux, &source);
    EXPECT_EQ(In("", "mux"), mux);
    int32_t values[2] = {20000, 20000};
    ASSERT_EQ(0, h.KWSetCurrentInputVolSetting(2, values));
    // Setting the value on the card directly stands for a change made by another program.
    h.HalvexFakeSetValue(record, 100);
    ASSERT_EQ(0, h.KWSetCurrentOutputLevel(10));
    ASSERT_EQ(0, h.KWSelectInputSource(2));
    // Posted messages keep their order, so the four changes arrive as source, record, wave and
    // MUX. More than four are allowed, since a selection may touch further controls.
    testsupport::PumpUntil([&] { return seen.size() >= 4; }, 2000);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(source, seen[0]);
    EXPECT_EQ(record, seen[1]);
    EXPECT_EQ(waveOut, seen[2]);
    EXPECT_EQ(mux, seen[3]);

    // Without a window at the selection, nothing is posted.
    h.KWSetCallbackWindow(nullptr);
    Card("");
    seen.clear();
    h.HalvexFakeSetValue(In("", "volume"), 100);
    testsupport::PumpPending();
    EXPECT_TRUE(seen.empty());
    DestroyWindow(window);
}

// An output name of nothing but blanks is replaced, while the input name keeps its padding
// untouched. An index past the last device fails and also empties the buffer, which still held the
// name before it.
TEST_F(MixerTest, NamesDevicesMicrophonesAndTheCdLine) {
    Card("outname=   ;inname=  In: default ;sources=Line In,MIC IN,Aux;outputs=Wave@wave,Line,CD Audio@cd");
    char name[HALVEX_NAME_SIZE];
    ASSERT_EQ(0, h.KWGetOutputDeviceDescription(0, name));
    EXPECT_STREQ("Unknown Device", name);
    ASSERT_EQ(0, h.KWGetInputDeviceDescription(0, name));
    EXPECT_STREQ("  In: default ", name);
    EXPECT_EQ(-1, h.KWGetOutputDeviceDescription(1, name));
    EXPECT_STREQ("", name);
    // MIC IN carries no type mark on this card, so it has to be recognised by its name.
    EXPECT_EQ(1, h.KWGetMicrophoneSourceIndex());
    // The CD line of this card is an output. The source index looks only at inputs and finds none,
    // while GetCDMuteIndex looks at the outputs and does.
    EXPECT_EQ(-2, h.KWGetCDAudioIndex());
    const int32_t cdMute = Out("CD Audio", "mute");
    EXPECT_EQ(cdMute, h.GetCDMuteIndex());
    ASSERT_EQ(0, h.KWChangeMuteStatus(cdMute, 1));
    EXPECT_EQ(1, h.KWGetMuteStatus(cdMute));
    ASSERT_EQ(0, h.KWChangeMuteStatus(cdMute, 0));
    EXPECT_EQ(0, h.KWGetMuteStatus(cdMute));

    Card("sources=Line In,Aux,CD Player@cd,Microphone@mic;outputs=Wave@wave");
    // Here the marked microphone is last and the CD source third, and there is no CD output, so
    // the results of the first card are turned round.
    EXPECT_EQ(3, h.KWGetMicrophoneSourceIndex());
    EXPECT_EQ(2, h.KWGetCDAudioIndex());
    EXPECT_EQ(-1, h.GetCDMuteIndex());
    Card("sources=Line In,Aux");
    EXPECT_EQ(-2, h.KWGetMicrophoneSourceIndex());
}

}  // namespace
