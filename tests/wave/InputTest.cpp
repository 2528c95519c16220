// Caret and selection through real mouse and key messages, and the selection operations.
#include <gtest/gtest.h>

#include <cstring>

#include "WaveFixtures.h"

using namespace wave_test;
using namespace vcl;

namespace {

// Drives a wave view with real window messages and compares what it reports with what it stores.
// InputFixture writes a wave file, loads and renders it in a hosted view, then records the view's
// selection and caret events. Mouse sends button messages straight to the window, while Key posts
// key messages and pumps them under a KeyState. The tests then check events, stored selection,
// caret and left frame. The ViewGeometry test needs no window and calls the frame arithmetic with
// values around 2^32. At zoom 64 the 200 pixels show 12,800 frames, half the default file.
constexpr uint32_t Frames = 25600;

// Sets the Shift and Ctrl state the view reads (posted key messages carry none).
class KeyState {
public:
    // Starts from a copy of the thread's current key table so that the other 254 keys keep their
    // state. The high bit 0x80 marks a key as held down.
    KeyState(bool shift, bool ctrl) {
        GetKeyboardState(saved_);
        BYTE s[256];
        std::memcpy(s, saved_, sizeof s);
        s[VK_SHIFT] = shift ? 0x80 : 0;
        s[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(s);
    }
    // Restores the saved table, so the object must outlive the handling of the messages it is
    // meant for.
    ~KeyState() { SetKeyboardState(saved_); }

private:
    BYTE saved_[256];
};

struct Event {
    char kind;  // 's' selection, 'c' caret
    // A selection event carries both bounds; a caret event carries the position in a and leaves b
    // at 0.
    uint32_t a, b;
    bool operator==(const Event& o) const { return kind == o.kind && a == o.a && b == o.b; }
};

// Lets a failed comparison print events as s(640,3200) instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.kind << "(" << e.a << "," << e.b << ")"; }

// A view of 200 client pixels over 25,600 frames at zoom 64, recording its events.
struct InputFixture {
    Host host;
    testsupport::TempFolder dir;
    TKTR32WaveDisplay* view;
    std::vector<Event> events;

    explicit InputFixture(uint32_t frames = Frames, uint32_t zoom = 64) {
        WaveShape shape;
        shape.channels = 2;
        shape.frames = frames;
        shape.sample = Noise(16, 11);
        const std::string path = dir.WriteFile("i.wav", WaveBytes(shape));
        // 202 by 102 outside leaves 200 client pixels across, the width the expected frame numbers
        // are built on.
        view = host.Add(new TKTR32WaveDisplay(&host.Form()), 0, 0, 202, 102);
        EXPECT_EQ(view->LoadWaveFile(path), 0);
        std::atomic<int32_t> progress{0};
        EXPECT_EQ(view->BuildPeakCache(progress), 0);
        EXPECT_EQ(view->Render(zoom, 0), 0);
        // The handlers are attached after load, scan and render, so events raised by the setup are
        // not recorded.
        view->OnSelection = [this](TObject*, uint32_t a, uint32_t b) { events.push_back({'s', a, b}); };
        view->OnCaretPositionChange = [this](TObject*) {
            events.push_back({'c', view->CaretPositionBySamples(), 0});
        };
    }
    HWND Wnd() { return view->Handle(); }
    void Mouse(UINT msg, int x, int y = 50) {
        // The casts through int16_t keep a negative x as a signed 16-bit value: -20 travels as
        // 0xFFEC in the low word. The button flag is absent on the release, as Windows reports the
        // state after the event.
        SendMessageA(Wnd(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                     MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y))));
    }
    void Key(WORD key, bool shift = false, bool ctrl = false) {
        // Must stay in scope until Pump returns, because the view reads Shift and Ctrl when the
        // posted message is handled, not when it is posted.
        KeyState state(shift, ctrl);
        PostMessageA(Wnd(), WM_KEYDOWN, key, 1);
        // Bits 30 and 31 say that the key was down and is now being released; the low word is a
        // repeat count of 1.
        PostMessageA(Wnd(), WM_KEYUP, key, 0xC0000001);
        Pump();
    }
    std::vector<Event> Selections() const {
        std::vector<Event> s;
        for (const Event& e : events)
            if (e.kind == 's') s.push_back(e);
        return s;
    }
};

}  // namespace

// The view's arithmetic on the largest files: 8-bit mono holds 2^32 - 48 frames, and 1,000 pixels at the
// zoom that shows them all span more than 2^32 frames.
TEST(ViewGeometry, CountsPast2To32Frames) {
    constexpr uint32_t kMostFrames = 0xFFFFFFD0u;
    constexpr uint32_t kWholeZoom = kMostFrames / 1000 + 1;  // 4,294,968
    // 1,000 x 4,294,968 is 704 more than 2^32, so a 32-bit product would come out as 704.
    const uint64_t whole = ViewFrames(1000, kWholeZoom);
    EXPECT_EQ(whole, 4294968000ull);
    EXPECT_EQ(ViewFrames(-5, 100), 0u);
    // 999 x 4,294,968 = 4,290,673,032, plus the left frame of 10,000,000; the sum no longer fits
    // 32 bits.
    EXPECT_EQ(ViewFrameAt(999, kWholeZoom, 10000000), 4300673032ull);
    EXPECT_EQ(ViewFrameAt(0, kWholeZoom, 0x80000000u), 0x80000000u);

    // In these rows a caret within the first view gives 0. Otherwise the view starts at the caret,
    // but no later than total - view: caret 950 of 1,000 with a view of 100 gives 900.
    const struct {
        uint32_t caret;
        uint64_t view;
        uint32_t total, left;
    } lefts[] = {
        {10, 100, 1000, 0},
        {500, 100, 1000, 500},
        {950, 100, 1000, 900},
        {kMostFrames, whole, kMostFrames, 0},          // the whole file is in view
        {0x80000000u, 1ull << 32, 0xFFFFFFFFu, 0},      // a view of exactly 2^32 frames
        {0xC0000000u, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu},
        {0x90000000u, 0x40000000u, 0xFFFFFFFFu, 0x90000000u},
    };
    for (const auto& c : lefts)
        EXPECT_EQ(ViewLeftForCaret(c.caret, c.view, c.total), c.left) << c.caret << " in " << c.view;

    // The step is a tenth of the view: 12,800 / 10 = 1,280, so a left of 6,400 becomes 5,120 or
    // 7,680. A step back that is longer than the part on the left ends at 0. 0xFC000000 +
    // 0x6666666 passes the total, so the result is total - view, 0xBFFFFFFF.
    const struct {
        uint32_t left;
        uint64_t view;
        uint32_t total;
        bool towardsEnd;
        uint32_t result;
    } drags[] = {
        {6400, 12800, 25600, false, 5120},
        {6400, 12800, 25600, true, 7680},
        {0x80000000u, whole, kMostFrames, true, 0x80000000u + 429496800u},
        {0xF0000000u, 0x40000000u, 0xFFFFFFFFu, true, 0xF6666666u},
        {0xFC000000u, 0x40000000u, 0xFFFFFFFFu, true, 0xBFFFFFFFu},  // not past the last view
        {0x10000000u, 8ull << 30, 0xFFFFFFFFu, false, 0},               // a tenth longer than the left part
        {3000000000u, 1000000000u, 0xFFFFFFFFu, false, 2900000000u},
    };
    for (const auto& c : drags)
        EXPECT_EQ(ViewDragScroll(c.left, c.view, c.total, c.towardsEnd), c.result) << c.left << " by " << c.view;
}

TEST(Mouse, DragSelectsAndReportsLowerThenUpperBound) {
    struct Case {
        const char* name;
        int press, move, release;
        // The stored selection keeps the direction of the drag, press first, whereas the event
        // carries the lower bound first. Pressing at 50 and releasing at 10 stores 3200 and 640
        // but reports 640, 3200.
        uint32_t start, end;      // stored selection
        Event last;               // last OnSelection
        uint32_t caret;
    };
    const Case cases[] = {
        {"rightwards", 10, 40, 50, 640, 3200, {'s', 640, 3200}, 3200},
        {"leftwards", 50, 20, 10, 3200, 640, {'s', 640, 3200}, 640},
        {"click", 30, 30, 30, 0, 0, {'s', 0, 0}, 1920},
        {"released left of the view", 30, 20, -15, 1920, 0, {'s', 0, 1920}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        f.Mouse(WM_LBUTTONDOWN, c.press);
        // The caret is hidden for the length of the drag and comes back on release.
        EXPECT_FALSE(f.view->CaretPanel().Visible());
        f.Mouse(WM_MOUSEMOVE, c.move);
        f.Mouse(WM_LBUTTONUP, c.release);
        EXPECT_EQ(f.view->SelectionStartPos(), c.start);
        EXPECT_EQ(f.view->SelectionEndPos(), c.end);
        ASSERT_FALSE(f.Selections().empty());
        EXPECT_EQ(f.Selections().back(), c.last);
        EXPECT_EQ(f.view->CaretPositionBySamples(), c.caret);
        EXPECT_TRUE(f.view->CaretPanel().Visible());
        // On release the selection event comes after the caret event, so a listener that reads the
        // caret in OnSelection finds it moved.
        EXPECT_EQ(f.events.back().kind, 's');
    }
}

TEST(Mouse, PressPastTheLastFrameStartsNoDrag) {
    InputFixture f(1000, 6);  // the file ends at pixel 166
    // Pixel 190 would be frame 1,140, so the stored start is held at 1,000. No drag begins, and
    // the move and release that follow raise no event and do not bring the caret back.
    f.Mouse(WM_LBUTTONDOWN, 190);
    EXPECT_EQ(f.view->SelectionStartPos(), 1000u);
    EXPECT_FALSE(f.view->CaretPanel().Visible());
    f.Mouse(WM_MOUSEMOVE, 100);
    f.Mouse(WM_LBUTTONUP, 100);
    EXPECT_TRUE(f.events.empty());
    EXPECT_FALSE(f.view->CaretPanel().Visible());
}

TEST(Mouse, HoldingOutsideScrollsByATenthPerSelfPostedMove) {
    {
        // Left of the view: the re-posted x is negative and must stay so.
        InputFixture f;
        f.view->SetLeftSamplePos(6400);
        ASSERT_EQ(f.view->LeftSamplePos(), 6400u);
        f.Mouse(WM_LBUTTONDOWN, 100);  // anchor 12,800
        // The move scrolls once by itself, 12,800 / 10 = 1,280 frames, and leaves another move in
        // the queue.
        f.Mouse(WM_MOUSEMOVE, -20);
        EXPECT_EQ(f.view->LeftSamplePos(), 6400u - 1280u);
        // One call handles one queued move, so three calls make four steps in total: 6,400 - 5,120
        // = 1,280. Running Pump here instead would not give a fixed number of steps.
        for (int i = 0; i < 3; ++i) vcl::Application->ProcessMessage();
        EXPECT_EQ(f.view->LeftSamplePos(), 6400u - 4 * 1280u);
        EXPECT_EQ(f.Selections().back(), (Event{'s', 1280, 12800}));
        // The first of these reaches 0 and the others stay there.
        for (int i = 0; i < 3; ++i) vcl::Application->ProcessMessage();
        EXPECT_EQ(f.view->LeftSamplePos(), 0u);
        f.Mouse(WM_LBUTTONUP, -20);
        EXPECT_EQ(f.Selections().back(), (Event{'s', 0, 12800}));
        EXPECT_EQ(f.view->SelectionEndPos(), 0u);
        // Drains whatever is still queued after the release, to show that no leftover move scrolls
        // on.
        Pump();
        EXPECT_EQ(f.view->LeftSamplePos(), 0u);
    }
    {
        // Right of the view, up to the end of the file.
        InputFixture f;
        f.Mouse(WM_LBUTTONDOWN, 100);  // anchor 6,400
        f.Mouse(WM_MOUSEMOVE, 230);
        EXPECT_EQ(f.view->LeftSamplePos(), 1280u);
        // The moving end follows the right edge of the scrolled view: 1,280 + 12,800 = 14,080.
        EXPECT_EQ(f.Selections().back(), (Event{'s', 6400, 12800 + 1280}));
        // Nine more steps reach 12,800, the last full view; the surplus checks that the view stays
        // there.
        for (int i = 0; i < 20; ++i) vcl::Application->ProcessMessage();
        EXPECT_EQ(f.view->LeftSamplePos(), Frames - 12800);
        EXPECT_EQ(f.view->SelectionEndPos(), Frames);
        f.Mouse(WM_LBUTTONUP, 230);
        EXPECT_EQ(f.view->SelectionEndPos(), Frames);
        Pump();
    }
}

TEST(Keys, MoveTheCaretAndExtendTheSelection) {
    struct Step {
        WORD key;
        bool shift, ctrl;
    };
    struct Case {
        const char* name;
        uint32_t caret;
        std::vector<Step> steps;
        uint32_t caretAfter, start, end;
        // A plain arrow moves by one pixel, 64 frames, and with Ctrl by ten, 640. Shift selects
        // from the caret's old place to its new one, and unlike a mouse drag the event keeps that
        // order, as in 6400, 6336. A plain move clears the selection and reports 0, 0, even at the
        // end of the file, but Left at frame 0 reports nothing.
        std::vector<Event> selections;
    };
    const std::vector<Case> cases = {
        {"right", 6400, {{VK_RIGHT, false, false}}, 6464, 0, 0, {{'s', 0, 0}}},
        {"ctrl right", 6400, {{VK_RIGHT, false, true}}, 7040, 0, 0, {{'s', 0, 0}}},
        {"left", 6400, {{VK_LEFT, false, false}}, 6336, 0, 0, {{'s', 0, 0}}},
        {"left at 0", 0, {{VK_LEFT, false, false}}, 0, 0, 0, {}},
        {"home", 6400, {{VK_HOME, false, false}}, 0, 0, 0, {{'s', 0, 0}}},
        {"end", 6400, {{VK_END, false, false}}, Frames, 0, 0, {{'s', 0, 0}}},
        {"right at the end", Frames, {{VK_RIGHT, false, false}}, Frames, 0, 0, {{'s', 0, 0}}},
        {"shift left", 6400, {{VK_LEFT, true, false}}, 6336, 6400, 6336, {{'s', 6400, 6336}}},
        {"shift right twice", 6400, {{VK_RIGHT, true, false}, {VK_RIGHT, true, false}}, 6528, 6400, 6528,
         {{'s', 6400, 6464}, {'s', 6400, 6528}}},
        {"shift ctrl left", 6400, {{VK_LEFT, true, true}}, 5760, 6400, 5760, {{'s', 6400, 5760}}},
        {"plain right clears", 6400, {{VK_RIGHT, true, false}, {VK_RIGHT, false, false}}, 6528, 0, 0,
         {{'s', 6400, 6464}, {'s', 0, 0}}},
        {"up and down do nothing", 6400, {{VK_UP, false, false}, {VK_DOWN, false, false}}, 6400, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        f.view->SetCaretPositionBySamples(c.caret);
        f.events.clear();
        for (const Step& s : c.steps) f.Key(s.key, s.shift, s.ctrl);
        EXPECT_EQ(f.view->CaretPositionBySamples(), c.caretAfter);
        EXPECT_EQ(f.view->SelectionStartPos(), c.start);
        EXPECT_EQ(f.view->SelectionEndPos(), c.end);
        EXPECT_EQ(f.Selections(), c.selections);
    }
}

TEST(Keys, EndScrollsTheCaretIntoView) {
    InputFixture f;
    f.Key(VK_END);
    EXPECT_EQ(f.view->LeftSamplePos(), Frames - 12800);
    // (25,600 - 12,800) / 64 = 200, one pixel past the last visible one, because the caret stands
    // behind the last frame.
    EXPECT_EQ(f.view->CaretPanel().Left(), 200);
    f.Key(VK_HOME);
    EXPECT_EQ(f.view->LeftSamplePos(), 0u);
    EXPECT_EQ(f.view->CaretPanel().Left(), 0);
}

TEST(Keys, IgnoredWithoutKeyboardSupport) {
    InputFixture f;
    f.view->SetEnableKeyboardSupport(false);
    f.view->SetCaretPositionBySamples(6400);
    f.Key(VK_RIGHT);
    EXPECT_EQ(f.view->CaretPositionBySamples(), 6400u);
    EXPECT_TRUE(f.events.empty());
}

TEST(Selection, Operations) {
    InputFixture f;
    // The end is cut back to the file's length, and the caret is reported although the selection
    // is not.
    f.view->SetSelection(10, Frames + 100);
    EXPECT_EQ(f.view->SelectionStartPos(), 10u);
    EXPECT_EQ(f.view->SelectionEndPos(), Frames);
    EXPECT_TRUE(f.Selections().empty());  // SetSelection raises no OnSelection
    EXPECT_EQ(f.events.back().kind, 'c');
    f.events.clear();
    f.view->SelectAll();
    // The second call changes nothing and so must add no second event.
    f.view->SelectAll();
    EXPECT_EQ(f.Selections(), (std::vector<Event>{{'s', 0, Frames}}));
    EXPECT_EQ(f.view->CaretPositionBySamples(), Frames);
    f.events.clear();
    f.view->ClearSelection();
    EXPECT_EQ(f.Selections(), (std::vector<Event>{{'s', 0, 0}}));
    EXPECT_EQ(f.view->SelectionStartPos(), 0u);
    EXPECT_EQ(f.view->SelectionEndPos(), 0u);
    // The caret writer raises no event.
    f.events.clear();
    f.view->SetCaretPositionBySamples(500);
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.view->CaretPositionBySamples(), 500u);
}
