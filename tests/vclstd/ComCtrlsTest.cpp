// Common controls read back from their windows: status bar panels, progress bar, track bar,
// page control and up-down buttons.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "Host.h"
#include "vcl/ComCtrls.h"

using namespace vcl;
using vclstd_test::Host;

namespace {

// Sets panels up before the window exists, then changes them afterwards, and reads both back from
// the window itself.
TEST(StatusBar, SixPanelsWithWidthsAlignmentsAndTexts) {
    Host host;
    auto* bar = new TStatusBar(&host.Form());
    const struct {
        int width;
        TAlignment alignment;
    } layout[] = {{160, taLeftJustify}, {75, taCenter}, {60, taCenter},
                  {60, taCenter},       {75, taCenter}, {50, taRightJustify}};
    for (const auto& p : layout) {
        TStatusPanel* panel = bar->Panels().Add();
        panel->SetWidth(p.width);
        panel->SetAlignment(p.alignment);
    }
    // Set before the bar has a parent, so the text must be kept and handed to the window when that
    // is created.
    bar->Panels()[0]->SetText("before window");
    host.Add(bar, 0, 0);
    EXPECT_EQ(bar->PartText(0), "before window");

    const std::vector<std::string> texts = {"song.wav", "44100 Hz", "16 Bit", "Stereo", "1:32", "12345"};
    for (int i = 0; i < 6; ++i) bar->Panels()[i]->SetText(texts[static_cast<size_t>(i)]);
    ASSERT_EQ(SendMessageA(bar->Handle(), SB_GETPARTS, 0, 0), 6);
    int edges[6] = {};
    SendMessageA(bar->Handle(), SB_GETPARTS, 6, reinterpret_cast<LPARAM>(edges));
    EXPECT_EQ(edges[0], 160);
    // Edges are running sums of the widths: 160 + 75 = 235, and 235 + 60 + 60 + 75 = 430.
    EXPECT_EQ(edges[1], 235);
    EXPECT_EQ(edges[4], 430);
    EXPECT_EQ(edges[5], -1);  // the last panel takes the rest
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bar->PartText(i), texts[static_cast<size_t>(i)]) << i;

    // The alignment travels as leading tabs in the window's text.
    char raw[64] = {};
    // This message takes no buffer length, so raw must be big enough for the longest text. One
    // leading tab centres and two align right. PartText returns the text without them.
    SendMessageA(bar->Handle(), SB_GETTEXTA, 5, reinterpret_cast<LPARAM>(raw));
    EXPECT_STREQ(raw, "\t\t12345");
    SendMessageA(bar->Handle(), SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(raw));
    EXPECT_STREQ(raw, "\t44100 Hz");

    for (int i = 0; i < 6; ++i) bar->Panels()[i]->SetText("");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bar->PartText(i), "");
    EXPECT_EQ(bar->Align(), alBottom);
}

// Covers clamping, a position changed behind the object's back, and the move of all settings to a
// new window.
TEST(ProgressBar, RangePositionSmoothAndColour) {
    Host host;
    auto* bar = new TProgressBar(&host.Form());
    bar->SetSmooth(true);
    bar->SetRange(0, 100);
    host.Add(bar, 4, 5);
    EXPECT_NE(GetWindowLongA(bar->Handle(), GWL_STYLE) & PBS_SMOOTH, 0);

    bar->SetPosition(42);
    EXPECT_EQ(SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0), 42);
    EXPECT_EQ(bar->Position(), 42);
    // Positions are held to the range: 250 becomes 100 and -5 becomes 0.
    bar->SetPosition(250);
    EXPECT_EQ(bar->Position(), 100);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->Position(), 0);
    SendMessageA(bar->Handle(), PBM_SETPOS, 17, 0);  // moved by someone else
    // The value comes from the window, so a move the object did not make is still seen.
    EXPECT_EQ(bar->Position(), 17);

    // The window's colour message is remembered, so a new window keeps the colour and position.
    SendMessageA(bar->Handle(), PBM_SETBARCOLOR, 0, 0x008000);
    EXPECT_EQ(bar->BarColor(), 0x008000u);
    HWND before = bar->Handle();
    // Changing this style makes a new window, so the handle differs. Position 17, the colour and
    // the upper limit of 100 must all be carried over.
    bar->SetSmooth(false);
    EXPECT_NE(bar->Handle(), before);
    EXPECT_EQ(GetWindowLongA(bar->Handle(), GWL_STYLE) & PBS_SMOOTH, 0);
    EXPECT_EQ(bar->Position(), 17);
    EXPECT_EQ(SendMessageA(bar->Handle(), PBM_GETBARCOLOR, 0, 0), 0x008000);
    // With FALSE the message returns the upper limit.
    EXPECT_EQ(SendMessageA(bar->Handle(), PBM_GETRANGE, FALSE, 0), 100);
}

// Shows that a derived class can take a style off before the window is made.
class SelRangeFreeTrackBar : public TTrackBar {
public:
    using TTrackBar::TTrackBar;

protected:
    void CreateParams(TCreateParams& params) override {
        // The base call comes first, because it sets the bit that the next line clears.
        TTrackBar::CreateParams(params);
        params.Style &= ~static_cast<DWORD>(TBS_ENABLESELRANGE);
    }
};

// Of the three calls from code only two change the value: 100 is new, the second 100 is not, and
// 300 is cut to 255.
TEST(TrackBar, ChangeFiresOnlyOnARealChange) {
    Host host;
    auto* bar = new TTrackBar(&host.Form());
    bar->SetOrientation(trVertical);
    bar->SetMax(255);
    bar->SetPageSize(16);
    host.Add(bar);
    EXPECT_NE(GetWindowLongA(bar->Handle(), GWL_STYLE) & TBS_VERT, 0);
    EXPECT_NE(GetWindowLongA(bar->Handle(), GWL_STYLE) & TBS_ENABLESELRANGE, 0);
    EXPECT_EQ(SendMessageA(bar->Handle(), TBM_GETRANGEMAX, 0, 0), 255);
    EXPECT_EQ(SendMessageA(bar->Handle(), TBM_GETPAGESIZE, 0, 0), 16);

    std::vector<int> changes;
    bar->OnChange = [&](TObject*) { changes.push_back(bar->Position()); };
    bar->SetPosition(100);
    bar->SetPosition(100);
    bar->SetPosition(300);  // clamped to 255
    EXPECT_EQ(changes, (std::vector<int>{100, 255}));
    EXPECT_EQ(SendMessageA(bar->Handle(), TBM_GETPOS, 0, 0), 255);

    // The user drags: the parent gets the scroll message.
    SendMessageA(bar->Handle(), TBM_SETPOS, TRUE, 40);
    SendMessageA(host.Handle(), WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, 40), reinterpret_cast<LPARAM>(bar->Handle()));
    // The end of the drag reports the same position, 40, so it adds no second change.
    SendMessageA(host.Handle(), WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar->Handle()));
    EXPECT_EQ(changes, (std::vector<int>{100, 255, 40}));
    SendMessageA(bar->Handle(), TBM_SETPOS, TRUE, 77);  // a position set by other code is read back
    EXPECT_EQ(bar->Position(), 77);
    EXPECT_EQ(changes.size(), 3u);

    auto* derived = host.Add(new SelRangeFreeTrackBar(&host.Form()), 100, 10);
    EXPECT_EQ(GetWindowLongA(derived->Handle(), GWL_STYLE) & TBS_ENABLESELRANGE, 0);
}

// Builds five pages, then switches them from code and by imitated tab clicks, and last deletes
// one. The tab window and the sheet list must agree throughout.
TEST(PageControl, PagesTabsAndUserSwitching) {
    Host host;
    auto* pages = new TPageControl(&host.Form());
    host.Add(pages);
    const char* captions[] = {"General", "Devices", "Save Setting", "Rip Settings", "Updates"};
    std::vector<TTabSheet*> sheets;
    for (const char* c : captions) {
        auto* sheet = new TTabSheet(&host.Form());
        sheet->SetCaption(c);
        // Joining the page control appends the tab, so a sheet's index follows the order of these
        // calls.
        sheet->SetPageControl(pages);
        sheets.push_back(sheet);
    }
    ASSERT_EQ(SendMessageA(pages->Handle(), TCM_GETITEMCOUNT, 0, 0), 5);
    char text[64] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(pages->Handle(), TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, "Devices");
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_TRUE(sheets[0]->Visible());
    EXPECT_FALSE(sheets[1]->Visible());

    pages->SetActivePage(sheets[1]);
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_EQ(SendMessageA(pages->Handle(), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(sheets[1]->Visible());
    EXPECT_FALSE(sheets[0]->Visible());
    EXPECT_EQ(sheets[3]->PageIndex(), 3);

    // A user's tab click: refused once by OnChanging, then allowed.
    bool allow = false;
    int changes = 0;
    pages->OnChanging = [&](TObject*, bool& allowChange) { allowChange = allow; };
    pages->OnChange = [&](TObject*) { ++changes; };
    // Builds the notification a tab control sends and gives it to the parent. The return value is
    // the answer, where TRUE to TCN_SELCHANGING refuses the switch.
    auto notify = [&](UINT code) {
        NMHDR header{pages->Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(pages->Handle())), code};
        return SendMessageA(host.Handle(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    };
    EXPECT_EQ(notify(TCN_SELCHANGING), TRUE);
    allow = true;
    EXPECT_EQ(notify(TCN_SELCHANGING), FALSE);
    // Selecting a tab by message sends no notifications, so the change notice has to follow
    // separately.
    SendMessageA(pages->Handle(), TCM_SETCURSEL, 4, 0);
    notify(TCN_SELCHANGE);
    EXPECT_EQ(pages->ActivePage(), sheets[4]);
    EXPECT_EQ(changes, 1);

    // A sheet that goes takes its tab along.
    delete sheets[4];
    EXPECT_EQ(SendMessageA(pages->Handle(), TCM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(pages->PageCount(), 4);
    EXPECT_EQ(pages->ActivePage(), sheets[3]);
    sheets[2]->SetCaption("Saving");
    SendMessageA(pages->Handle(), TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, "Saving");
}

TEST(UpDown, PositionShowsInTheAssociatedEdit) {
    Host host;
    auto* edit = host.Add(new TEdit(&host.Form()));
    auto* spin = new TUpDown(&host.Form());
    spin->SetMax(100);
    spin->SetParent(&host.Form());
    spin->SetAssociate(edit);
    spin->SetPosition(25);
    // Called only to create the window, so that the position set earlier reaches the edit.
    spin->Handle();
    EXPECT_EQ(edit->GetText(), "25");
    EXPECT_EQ(spin->Left(), edit->Left() + edit->Width());
    spin->SetPosition(140);
    // The value is cut to the maximum first, and the edit shows the 100 that was kept, not the 140
    // asked for.
    EXPECT_EQ(spin->Position(), 100);
    EXPECT_EQ(edit->GetText(), "100");
}

}  // namespace
