// The overview strip and its view frame: placement on load, position corrections, caption dragging,
// change notices and the zoom request the main window derives from them.
#include <gtest/gtest.h>

#include <cmath>

#include "WaveFixtures.h"
#include "controls/Overview.h"

using namespace wave_test;
using namespace vcl;

namespace {

// Tests the strip by moving its view frame as Windows would and reading back where it ends up.
// OverviewFixture hosts a strip 402 pixels wide and counts its change notices; loading, even with
// an empty name, places and shows the frame. MoveFrame then goes through SetWindowPos, and the
// tests compare the corrected bounds, the notices and the hit-test answers. The last test replaces
// the counting handler with one that turns the frame's bounds into a zoom request and posts it to
// the form.
constexpr UINT WM_ZOOM_REQUEST = 0x04CA;

struct OverviewFixture {
    Host host;
    TKTR32Overview* overview;
    int changes = 0;
    OverviewFixture() {
        overview = host.Add(new TKTR32Overview(&host.Form()), 0, 200, 402, 42);
        overview->OnFramePosSizeChange = [this](TObject* sender) {
            EXPECT_EQ(sender, overview);
            ++changes;
        };
    }
    TKTR32OViewFrame& Frame() { return *overview->FViewFrame; }
    HWND FrameWnd() { return Frame().Handle(); }
    void MoveFrame(int x, int y, int cx, int cy, UINT flags = 0) {
        // The insert-after window is null and ignored because of SWP_NOZORDER. Callers add
        // SWP_NOMOVE to change the size alone, and x and y are then ignored.
        SetWindowPos(FrameWnd(), nullptr, x, y, cx, cy, flags | SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

}  // namespace

TEST(Overview, HasNoCaretKeysOrMouseAndShowsItsFrameOnLoad) {
    OverviewFixture f;
    EXPECT_FALSE(f.overview->ShowCaret());
    EXPECT_FALSE(f.overview->EnableKeyboardSupport());
    EXPECT_FALSE(f.overview->EnableMouseSupport());
    EXPECT_FALSE(f.Frame().Visible());
    EXPECT_EQ(f.Frame().Parent(), f.overview);
    // Even a load that does nothing places and shows the frame.
    EXPECT_EQ(f.overview->LoadWaveFile(""), 0);
    EXPECT_TRUE(f.Frame().Visible());
    EXPECT_EQ(f.Frame().Left(), 0);
    // The frame starts 40 pixels above the strip and ends 40 below it. A child window is clipped
    // to its parent, so its top and bottom borders stay out of sight and the left and right ones
    // can be seen.
    EXPECT_EQ(f.Frame().Top(), -40);
    EXPECT_EQ(f.Frame().Width(), 402);
    EXPECT_EQ(f.Frame().Height(), 42 + 80);
    // The thick frame supplies the sizing borders that the hit test later finds at the left and
    // right.
    EXPECT_TRUE(GetWindowLongA(f.FrameWnd(), GWL_STYLE) & WS_THICKFRAME);
    EXPECT_TRUE(GetWindowLongA(f.FrameWnd(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    EXPECT_GT(f.changes, 0);
}

TEST(Overview, IgnoresMouseAndKeys) {
    OverviewFixture f;
    testsupport::TempFolder dir;
    WaveShape shape;
    shape.frames = 40000;
    shape.sample = Ramp(16);
    ASSERT_EQ(f.overview->LoadWaveFile(dir.WriteFile("o.wav", WaveBytes(shape))), 0);
    std::atomic<int32_t> progress{0};
    ASSERT_EQ(f.overview->BuildPeakCache(progress), 0);
    // The strip holds a scanned and rendered file, so the silence below comes from its
    // switched-off input and not from an empty view.
    ASSERT_EQ(f.overview->Render(f.overview->MaxZoomLevel(), 0), 0);
    int selections = 0;
    f.overview->OnSelection = [&](TObject*, uint32_t, uint32_t) { ++selections; };
    HWND h = f.overview->Handle();
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 10));
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(100, 10));
    PostMessageA(h, WM_KEYDOWN, VK_RIGHT, 1);
    Pump();
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(f.overview->CaretPositionBySamples(), 0u);
    EXPECT_FALSE(f.overview->CaretPanel().Visible());
}

TEST(ViewFrame, StaysInsideTheStripAndNeverMovesVertically) {
    struct Case {
        const char* name;
        int x, y, cx, cy;
        UINT flags;
        // The frame's right edge may reach 402, the strip's full width. A frame 100 wide dropped
        // at 350 goes back to 302. Widening to 200 at 300 keeps the new width and pulls the left
        // edge to 202.
        int left, top, width;
    };
    const Case cases[] = {
        {"moved left past the edge", -30, -40, 100, 122, 0, 0, -40, 100},
        {"moved right past the edge", 350, -40, 100, 122, 0, 302, -40, 100},
        {"moved down", 50, 10, 100, 122, 0, 50, -40, 100},
        {"inside", 120, -40, 100, 122, 0, 120, -40, 100},
        {"widened past the right edge", 0, 0, 200, 122, SWP_NOMOVE, 202, -40, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewFixture f;
        f.overview->LoadWaveFile("");
        f.Frame().SetBounds(300, -40, 100, 122);
        ASSERT_EQ(f.Frame().Left(), 300);
        // The load and SetBounds above raise notices of their own, so counting starts here.
        f.changes = 0;
        f.MoveFrame(c.x, c.y, c.cx, c.cy, c.flags);
        EXPECT_EQ(f.Frame().Left(), c.left);
        EXPECT_EQ(f.Frame().Top(), c.top);
        EXPECT_EQ(f.Frame().Width(), c.width);
        RECT r;
        GetWindowRect(f.FrameWnd(), &r);
        // Two points turn the whole rectangle from screen into strip coordinates, the system the
        // expected values use.
        MapWindowPoints(nullptr, f.overview->Handle(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.left);  // the window itself, not only the recorded bounds
        EXPECT_EQ(r.top, c.top);
        // A corrected move still gives one notice, not one for the request and another for the
        // correction.
        EXPECT_EQ(f.changes, 1);
    }
}

TEST(ViewFrame, DragsLikeACaptionInsideAndSizesOnItsBorder) {
    OverviewFixture f;
    f.overview->LoadWaveFile("");
    f.Frame().SetBounds(100, -40, 120, 122);
    RECT w;
    GetWindowRect(f.FrameWnd(), &w);
    const int midY = (w.top + w.bottom) / 2;
    // WM_NCHITTEST takes screen coordinates, hence the window rectangle. HTCAPTION in the middle
    // makes Windows drag the frame by its inside.
    EXPECT_EQ(SendMessageA(f.FrameWnd(), WM_NCHITTEST, 0, MAKELPARAM((w.left + w.right) / 2, midY)), HTCAPTION);
    EXPECT_EQ(SendMessageA(f.FrameWnd(), WM_NCHITTEST, 0, MAKELPARAM(w.left + 1, midY)), HTLEFT);
    // The right edge of the rectangle is exclusive, so the last pixel is right - 1 and this point
    // lies one further in.
    EXPECT_EQ(SendMessageA(f.FrameWnd(), WM_NCHITTEST, 0, MAKELPARAM(w.right - 2, midY)), HTRIGHT);
    // A result of 1 tells Windows that the background needs no more erasing.
    EXPECT_EQ(SendMessageA(f.FrameWnd(), WM_ERASEBKGND, 0, 0), 1);
}

TEST(ViewFrame, MovingTheFramePostsTheZoomRequest) {
    // The main window's handler: zoom = frame width x strip zoom / view width (rounded up), left = frame
    // left x strip zoom, posted to itself when they differ from the view's.
    OverviewFixture f;
    testsupport::TempFolder dir;
    WaveShape shape;
    shape.frames = 80000;
    shape.sample = Ramp(16);
    ASSERT_EQ(f.overview->LoadWaveFile(dir.WriteFile("z.wav", WaveBytes(shape))), 0);
    std::atomic<int32_t> progress{0};
    ASSERT_EQ(f.overview->BuildPeakCache(progress), 0);
    ASSERT_EQ(f.overview->Render(f.overview->MaxZoomLevel(), 0), 0);
    const uint32_t b = f.overview->ZoomLevel();
    // The strip has 400 client pixels. 80,000 / 400 is 200, and the added 1 makes 201 frames per
    // pixel, so the file does not fill the last pixels.
    ASSERT_EQ(b, 80000u / 400 + 1);
    const uint32_t viewWidth = 600, viewLeft = 0, viewZoom = 32;
    HWND mainWindow = f.host.Form().Handle();
    f.overview->OnFramePosSizeChange = [&](TObject*) {
        // With b = 201 a frame 150 wide gives 150 x 201 / 600 = 50.25, rounded up to 51, so the
        // view shows at least what the frame covers.
        const uint32_t zoom = static_cast<uint32_t>(std::ceil(f.Frame().Width() * static_cast<double>(b) / viewWidth));
        const uint32_t left = static_cast<uint32_t>(f.Frame().Left()) * b;
        // The request is posted, not sent, so the form handles it after the move is complete; the
        // test must pump before it counts.
        if (zoom != 0 && (zoom != viewZoom || left != viewLeft)) PostMessageA(mainWindow, WM_ZOOM_REQUEST, zoom, left);
    };
    std::vector<std::pair<WPARAM, LPARAM>> requests;
    f.host.Form().SetMessageHandler(WM_ZOOM_REQUEST, [&](TMessage& m) {
        requests.push_back({m.WParam, m.LParam});
        return true;
    });
    f.MoveFrame(-50, -40, 150, 122);  // a drag left past the edge
    f.MoveFrame(120, 30, 150, 122);   // and down: only sideways counts
    f.MoveFrame(0, 0, 300, 122, SWP_NOMOVE);  // widened past the right edge: pulled back to 102
    Pump();
    // The view's zoom and left stay fixed at 32 and 0 here, and all three moves differ from them,
    // so each one posts.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].first, static_cast<WPARAM>(std::ceil(150.0 * b / viewWidth)));
    EXPECT_EQ(requests[0].second, 0);
    EXPECT_EQ(requests[1].second, static_cast<LPARAM>(120 * b));
    EXPECT_EQ(requests[2].first, static_cast<WPARAM>(std::ceil(300.0 * b / viewWidth)));
    // 120 + 300 would pass 402, so the frame moves to 102 and the request carries 102 x 201 =
    // 20,502.
    EXPECT_EQ(requests[2].second, static_cast<LPARAM>(102 * b));
}
