// The skinned sliders: geometry, write rules, mouse and key sequences with their events, painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host.h"
#include "controls/CoolButton.h"
#include "controls/CoolSliderH.h"
#include "controls/CoolSliderV.h"

using namespace vcl;
using skins_test::Host;
using skins_test::Pixel;
using skins_test::Render;

namespace {

// Counts what a slider reports. Attach stores lambdas that point back to this object, so it must
// stay in place, neither moved nor destroyed, while the slider can still raise events. Each scroll
// also checks the scroll code, so a test that attaches it gets that check too.
struct Events {
    int changes = 0, scrolls = 0;
    std::vector<int> scrollPositions;
    void Attach(TCoolSlider& s) {
        s.OnChange = [this](TObject*) { ++changes; };
        s.OnScroll = [this](TObject*, TScrollCode code, int& pos) {
            EXPECT_EQ(code, scPosition);
            ++scrolls;
            scrollPositions.push_back(pos);
        };
    }
};

// Where a jump towards pointer p ends: the first position whose far edge reaches p (or Max).
int JumpTarget(int length, int thumb, int min, int max, int from, int p) {
    // Steps up one position at a time, so the result follows the rounding of CoolSliderThumbEdge.
    // From 50 on the standard 150-pixel track with p = 120, position 77 has its far edge at 109 +
    // 10 = 119 and 78 at 110 + 10 = 120, so the answer is 78.
    int pos = from;
    while (pos < max && CoolSliderThumbEdge(length, thumb, min, max, pos) + thumb < p) ++pos;
    return pos;
}

// Returns the base type so that one table can drive both directions. The form passed to the
// constructor owns the slider, so callers don't delete it.
TCoolSlider* AddSlider(Host& host, bool vertical) {
    if (vertical) return host.Add(new TCoolSliderV(&host.Form()));
    return host.Add(new TCoolSliderH(&host.Form()));
}

}  // namespace

// The thumb travels length - thumb pixels, here 140. Over 0..8 one step is 17.5 pixels, which
// rounds to the even 18, and three steps are 52.5, which round to 52. An empty range, or a track
// no longer than the thumb, gives edge 0.
TEST(CoolSliderGeometry, ThumbEdgeAndDragPosition) {
    struct Edge {
        int length, thumb, min, max, p, edge;
    } edges[] = {
        {150, 10, 0, 99, 0, 0},  {150, 10, 0, 99, 99, 140}, {150, 10, 0, 100, 50, 70}, {150, 10, 0, 8, 1, 18},
        {150, 10, 0, 8, 3, 52},  {150, 10, 5, 5, 5, 0},     {8, 10, 0, 99, 50, 0},     {10, 10, 0, 99, 99, 0},
        {150, 10, -50, 50, 0, 70},
    };
    for (const Edge& e : edges)
        EXPECT_EQ(CoolSliderThumbEdge(e.length, e.thumb, e.min, e.max, e.p), e.edge)
            << e.length << " " << e.min << ".." << e.max << " @" << e.p;
    // The reverse mapping, also with halves to even: offset 7 over 0..10 is 7 * 10 / 140 = 0.5 and
    // gives 0, while 21 gives 1.5 and so 2. With no travel or an empty range the result is Min.
    struct Drag {
        int offset, length, thumb, min, max, position;
    } drags[] = {
        {70, 150, 10, 0, 100, 50}, {0, 150, 10, 0, 100, 0}, {140, 150, 10, 0, 100, 100}, {7, 150, 10, 0, 10, 0},
        {21, 150, 10, 0, 10, 2},   {30, 150, 10, 0, 99, 21}, {70, 10, 10, 3, 9, 3},       {70, 150, 10, 5, 5, 5},
    };
    for (const Drag& d : drags)
        EXPECT_EQ(CoolSliderDragPosition(d.offset, d.length, d.thumb, d.min, d.max), d.position) << d.offset;
}

// These sliders have no owner, parent or window. The range 0..99 and position 50 checked here are
// the starting values that the mouse and key tests below count on.
TEST(CoolSlider, SizesFollowTheThumb) {
    TCoolSliderV v;
    TCoolSliderH h;
    EXPECT_EQ(v.Width(), 14);
    EXPECT_EQ(v.Height(), 150);
    EXPECT_EQ(h.Width(), 150);
    EXPECT_EQ(h.Height(), 14);
    EXPECT_TRUE(v.TabStop);
    EXPECT_EQ(v.Min(), 0);
    EXPECT_EQ(v.Max(), 99);
    EXPECT_EQ(v.Position(), 50);
}

TEST(CoolSlider, WriteRules) {
    TCoolSliderV s;
    Events e;
    e.Attach(s);
    s.SetMin(60);  // the first write only stores
    EXPECT_EQ(s.Min(), 60);
    EXPECT_EQ(s.Position(), 50);
    // From the second write on, the new minimum pushes the position up with it, from 50 to 70.
    s.SetMin(70);
    EXPECT_EQ(s.Position(), 70);
    // A maximum below the minimum wins: it pulls both Min and Position down from 70 to 65.
    s.SetMax(65);
    EXPECT_EQ(s.Max(), 65);
    EXPECT_EQ(s.Min(), 65);
    EXPECT_EQ(s.Position(), 65);
    s.SetMax(200);
    s.SetPosition(500);
    EXPECT_EQ(s.Position(), 200);
    // The lower limit is the current Min, 65, and not zero.
    s.SetPosition(-5);
    EXPECT_EQ(s.Position(), 65);
    EXPECT_EQ(e.changes + e.scrolls, 0);  // the program's writes raise nothing

    TCoolSliderH h;
    h.SetSelEnd(150);
    EXPECT_EQ(h.SelEnd(), 99);
    h.SetSelStart(-5);
    EXPECT_EQ(h.SelStart(), 0);
    h.SetSelStart(120);
    EXPECT_EQ(h.SelStart(), 99);
    // The end can't fall below the start. The start is at 99 by now, so a write of 10 ends up as
    // 99.
    h.SetSelEnd(10);
    EXPECT_EQ(h.SelEnd(), 99);
}

// At position 50 the thumb covers pixels 71 to 80. The value 82 is the smallest press that counts
// as beyond it and moves it a single step, to 51.
TEST(CoolSliderV, PressBeyondOrBeforeTheThumbJumpsOnce) {
    struct Case {
        int y;
    } cases[] = {{120}, {149}, {82}, {5}, {40}};
    for (const Case& c : cases) {
        Host host;
        auto* s = host.Add(new TCoolSliderV(&host.Form()));
        Events e;
        e.Attach(*s);
        // Read before the press, because the press moves the thumb and the expected value depends
        // on where it stood.
        int edge = s->ThumbEdge();
        skins_test::Press(*s, 5, c.y);
        int expected = 50;
        if (c.y > edge + 10) expected = JumpTarget(150, 10, 0, 99, 50, c.y);
        if (c.y < edge) {
            // The mirror of JumpTarget: going down, the near edge has to reach the pointer. For y
            // = 40 this stops at 28, whose edge is round(39.6) = 40.
            expected = 50;
            while (expected > 0 && CoolSliderThumbEdge(150, 10, 0, 99, expected) > c.y) --expected;
        }
        EXPECT_EQ(s->Position(), expected) << c.y;
        // A jump over many positions is still reported as one change and one scroll, and on the
        // vertical slider it starts no drag.
        EXPECT_EQ(e.changes, 1) << c.y;
        EXPECT_EQ(e.scrolls, 1) << c.y;
        EXPECT_FALSE(s->Dragging()) << c.y;
        skins_test::Release(*s, 5, c.y);
    }
}

TEST(CoolSliderV, DragOnTheThumbFollowsThePointer) {
    Host host;
    auto* s = host.Add(new TCoolSliderV(&host.Form()));
    Events e;
    e.Attach(*s);
    int edge = s->ThumbEdge();
    // Pressing 4 pixels into the thumb sets a grab offset of 4, so pointer 4 means thumb edge 0
    // and pointer 74 means edge 70.
    skins_test::Press(*s, 5, edge + 4);
    EXPECT_TRUE(s->Dragging());
    EXPECT_EQ(GetCapture(), s->Handle());
    skins_test::Move(*s, 5, 4);
    EXPECT_EQ(s->Position(), 0);
    skins_test::Move(*s, 5, 4);  // no move still reports
    skins_test::Move(*s, 5, 74);
    EXPECT_EQ(s->Position(), CoolSliderDragPosition(70, 150, 10, 0, 99));
    // The press and the three moves each report a scroll, while the change count stays at 1
    // although the position changed twice.
    EXPECT_EQ(e.scrolls, 4);
    EXPECT_EQ(e.changes, 1);
    skins_test::Release(*s, 5, 74);
    EXPECT_FALSE(s->Dragging());
    EXPECT_NE(GetCapture(), s->Handle());
    // Move still sends MK_LBUTTON, so the slider has to ignore this by its own drag state and not
    // by the button flag.
    skins_test::Move(*s, 5, 140);
    EXPECT_EQ(e.scrolls, 4);
}

TEST(CoolSliderH, PressOffTheThumbStillDragsAndReleaseReportsTheChange) {
    Host host;
    auto* s = host.Add(new TCoolSliderH(&host.Form()));
    Events e;
    e.Attach(*s);
    skins_test::Press(*s, 120, 5);
    EXPECT_EQ(s->Position(), JumpTarget(150, 10, 0, 99, 50, 120));
    EXPECT_TRUE(s->IsButtonDown());
    EXPECT_TRUE(s->Dragging());
    // The horizontal slider reports the scroll at once but holds the change back until the button
    // is released.
    EXPECT_EQ(e.scrolls, 1);
    EXPECT_EQ(e.changes, 0);
    skins_test::Move(*s, 30, 5);  // grab offset 0: no press on the thumb yet
    EXPECT_EQ(s->Position(), CoolSliderDragPosition(30, 150, 10, 0, 99));
    EXPECT_EQ(e.scrolls, 2);
    skins_test::Release(*s, 30, 5);
    EXPECT_FALSE(s->IsButtonDown());
    EXPECT_FALSE(s->Dragging());
    EXPECT_EQ(e.changes, 1);

    // A press on the thumb keeps its grab offset for later drags.
    int edge = s->ThumbEdge();
    // This press stores offset 6. The next one, at 140, is off the thumb and leaves that offset
    // alone, so the pointer at 76 puts the edge at 70.
    skins_test::Press(*s, edge + 6, 5);
    skins_test::Release(*s, edge + 6, 5);
    skins_test::Press(*s, 140, 5);
    skins_test::Move(*s, 76, 5);
    EXPECT_EQ(s->Position(), CoolSliderDragPosition(70, 150, 10, 0, 99));
    skins_test::Release(*s, 76, 5);
}

// A press that starts a drag holds the mouse, so its release ends the drag wherever it happens; a
// capture taken away ends it too. Moves after that, with no button held, leave the thumb alone.
TEST(CoolSlider, ADragEndsOnReleaseAnywhereOrWhenTheMouseIsTaken) {
    // There is no vertical case off the thumb, because such a press only jumps and never starts a
    // drag.
    struct Case {
        const char* what;
        bool vertical;
        bool onThumb;
        bool taken;  // another window takes the mouse instead of a release
    } cases[] = {
        {"H off the thumb, released outside", false, false, false},
        {"H on the thumb, released outside", false, true, false},
        {"H off the thumb, mouse taken", false, false, true},
        {"V on the thumb, mouse taken", true, true, true},
    };
    for (const Case& c : cases) {
        Host host;
        TCoolSlider* s = AddSlider(host, c.vertical);
        Events e;
        e.Attach(*s);
        const int p = c.onThumb ? s->ThumbEdge() + 4 : 120;
        if (c.vertical)
            skins_test::Press(*s, 5, p);
        else
            skins_test::Press(*s, p, 5);
        // Without a running drag the checks below would pass and prove nothing.
        ASSERT_TRUE(s->Dragging()) << c.what;
        EXPECT_EQ(GetCapture(), s->Handle()) << c.what;
        // SetCapture for another window makes Windows send the slider WM_CAPTURECHANGED, with no
        // button message at all. The release in the other branch lies outside the slider and
        // arrives there thanks to the capture.
        if (c.taken)
            SetCapture(host.Handle());
        else
            skins_test::Release(*s, -40, 60);
        EXPECT_FALSE(s->Dragging()) << c.what;
        if (!c.vertical) {
            EXPECT_FALSE(static_cast<TCoolSliderH*>(s)->IsButtonDown()) << c.what;
            EXPECT_EQ(e.changes, 1) << c.what << ": the change is reported once";
        }
        // Drops the capture that the host window holds after the taken cases, so it doesn't reach
        // into the next one.
        ReleaseCapture();
        const int position = s->Position(), scrolls = e.scrolls;
        // Sent directly and not through Move, because Move would claim that the left button is
        // held.
        SendMessageA(s->Handle(), WM_MOUSEMOVE, 0, skins_test::Point(3, 3));
        EXPECT_EQ(s->Position(), position) << c.what;
        EXPECT_EQ(e.scrolls, scrolls) << c.what;
    }
}

// The Up columns are running totals, not what the key release adds. A vertical slider reports
// everything on key down, even for a letter that moves nothing. A horizontal one scrolls on key
// down, then reports the change and a second scroll on key up, and ignores the letter completely.
TEST(CoolSlider, Keys) {
    struct Case {
        const char* what;
        bool vertical;
        WORD key;
        int position;
        int changesDown, scrollsDown, changesUp, scrollsUp;
    } cases[] = {
        {"V letter", true, 'A', 50, 1, 1, 1, 1},       {"V end", true, VK_END, 99, 1, 1, 1, 1},
        {"V home", true, VK_HOME, 0, 1, 1, 1, 1},      {"V page down", true, VK_NEXT, 52, 1, 1, 1, 1},
        {"V page up", true, VK_PRIOR, 48, 1, 1, 1, 1}, {"V down", true, VK_DOWN, 51, 1, 1, 1, 1},
        {"V up", true, VK_UP, 49, 1, 1, 1, 1},         {"H letter", false, 'A', 50, 0, 0, 0, 0},
        {"H right", false, VK_RIGHT, 51, 0, 1, 1, 2},  {"H left", false, VK_LEFT, 49, 0, 1, 1, 2},
        {"H end", false, VK_END, 99, 0, 1, 1, 2},      {"H home", false, VK_HOME, 0, 0, 1, 1, 2},
    };
    for (const Case& c : cases) {
        Host host;
        TCoolSlider* s = AddSlider(host, c.vertical);
        Events e;
        e.Attach(*s);
        skins_test::KeyDown(*s, c.key);
        EXPECT_EQ(s->Position(), c.position) << c.what;
        EXPECT_EQ(e.changes, c.changesDown) << c.what;
        EXPECT_EQ(e.scrolls, c.scrollsDown) << c.what;
        if (!c.vertical) {
            // The letter is the only key in the table that the horizontal slider doesn't treat as
            // a held button.
            EXPECT_EQ(static_cast<TCoolSliderH*>(s)->IsButtonDown(), c.key != 'A') << c.what;
        }
        skins_test::KeyUp(*s, c.key);
        EXPECT_EQ(e.changes, c.changesUp) << c.what;
        EXPECT_EQ(e.scrolls, c.scrollsUp) << c.what;
        if (!c.vertical) {
            EXPECT_FALSE(static_cast<TCoolSliderH*>(s)->IsButtonDown()) << c.what;
        }
    }
}

TEST(CoolSlider, WantsArrowsAndDoesNotErase) {
    Host host;
    auto* s = host.Add(new TCoolSliderV(&host.Form()));
    // This answer keeps the arrow keys with the slider; otherwise dialog key handling would use
    // them to move the focus.
    EXPECT_EQ(SendMessageA(s->Handle(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    // A nonzero answer tells Windows that the background is done, so it isn't erased before each
    // paint.
    EXPECT_EQ(SendMessageA(s->Handle(), WM_ERASEBKGND, 0, 0), 1);
}

TEST(CoolSlider, ThumbIsPaintedAtItsPosition) {
    TBitmap thumbV, thumbH;
    LoadSkinBitmap("thumbvert", thumbV);
    LoadSkinBitmap("thumbhorz", thumbH);
    for (int position : {0, 50, 99}) {
        Host host;
        auto* v = host.Add(new TCoolSliderV(&host.Form()));
        auto* h = host.Add(new TCoolSliderH(&host.Form()), 40, 10);
        v->SetPosition(position);
        h->SetPosition(position);
        int edge = CoolSliderThumbEdge(150, 10, 0, 99, position);
        auto pv = Render(*v);
        auto ph = Render(*h);
        // Samples along the diagonal, so that a shift of the thumb in either direction shows up.
        for (int d : {1, 3, 5, 8}) {
            EXPECT_EQ(Pixel(*pv, d, edge + d), Pixel(thumbV, d, d)) << position;
            EXPECT_EQ(Pixel(*ph, edge + d, d), Pixel(thumbH, d, d)) << position;
        }
        // Away from the thumb: the track.
        int away = position < 50 ? 120 : 20;
        // The sample stays clear of the thumb: it is at 120 when the thumb covers 0 to 9, and at
        // 20 when the thumb starts at 71 or 140.
        EXPECT_NE(Pixel(*pv, 7, away), Pixel(thumbV, 7, 3));
    }
}

TEST(CoolSliderH, SelectionBandIsPainted) {
    TBitmap sel, channel;
    LoadSkinBitmap("channelsel", sel);
    LoadSkinBitmap("channelhorz", channel);
    Host host;
    auto* h = host.Add(new TCoolSliderH(&host.Form()));
    // Moves the thumb to the far end, where it covers none of the sampled columns.
    h->SetPosition(99);
    auto plain = Render(*h);
    EXPECT_EQ(Pixel(*plain, 40, 6), Pixel(channel, 4, 2));
    h->SetSelEnd(50);
    auto band = Render(*h);
    // The band starts at x 0 and holds round((round(50 * 150 / 99) - 0) / 5) = 15 tiles; y = round(9 / 2) = 4.
    EXPECT_EQ(Pixel(*band, 40, 6), Pixel(sel, 0, 2));
    // Fifteen tiles of 5 pixels cover columns 0 to 74, so this is the last column of the band, and
    // column 80 has to look as it did without a selection.
    EXPECT_EQ(Pixel(*band, 74, 6), Pixel(sel, 4, 2));
    EXPECT_EQ(Pixel(*band, 80, 6), Pixel(*plain, 80, 6));
}

TEST(CoolSlider, EmptyRangeAndShortTrackAreSafe) {
    // A length of 6 is shorter than the 10-pixel thumb, which leaves no travel.
    for (int length : {150, 6}) {
        Host host;
        auto* v = host.Add(new TCoolSliderV(&host.Form()));
        auto* h = host.Add(new TCoolSliderH(&host.Form()), 40, 10);
        v->SetBounds(10, 10, 14, length);
        h->SetBounds(40, 10, length, 14);
        for (TCoolSlider* s : {static_cast<TCoolSlider*>(v), static_cast<TCoolSlider*>(h)}) {
            // The first SetMin only stores, so this call uses that up and the next one applies the
            // full rules. SetMax(10) then leaves the empty range 10..10 and pulls the position to
            // 10.
            s->SetMin(0);
            s->SetMin(10);
            s->SetMax(10);
            EXPECT_EQ(s->Position(), 10);
            EXPECT_EQ(s->ThumbEdge(), 0);
            // Presses at both ends and a move between them run the jump and drag arithmetic with a
            // range of zero; the position must not leave 10.
            skins_test::Press(*s, length - 1, length - 1);
            skins_test::Move(*s, 3, 3);
            skins_test::Release(*s, 3, 3);
            skins_test::Press(*s, 0, 0);
            skins_test::Release(*s, 0, 0);
            EXPECT_EQ(s->Position(), 10);
            // The picture is thrown away; the point is that painting completes with nothing to
            // divide by.
            Render(*s);
        }
        static_cast<TCoolSliderH*>(h)->SetSelEnd(10);
        Render(*h);
    }
}
