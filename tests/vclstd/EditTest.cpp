// Edit boxes, group boxes, owner-drawn combo boxes and label clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "Host.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using vclstd_test::Host;

namespace {

// Drives edit boxes, a group box, an owner-drawn combo box, a label and a status bar through real
// windows on a form. Each test builds its own Host, creates controls owned by that form, and then
// compares the control's properties with what the window itself reports. Where the system would
// normally notify a parent window, the test sends that message to the form and checks that it
// reaches the right control. Handlers capture local counters by reference and the messages are
// sent synchronously, so results can be read on the next line.
TEST(Edit, LimitReadOnlyAndChangeEvents) {
    Host host;
    auto* edit = new TEdit(&host.Form());
    // Both properties are set before Add makes the window, so the next checks show that they are
    // carried into it.
    edit->SetMaxLength(10);
    edit->SetReadOnly(true);
    host.Add(edit);
    EXPECT_EQ(SendMessageA(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 10);
    EXPECT_NE(GetWindowLongA(edit->Handle(), GWL_STYLE) & ES_READONLY, 0);
    // This time the window already exists, so the style bit has to change on a live control.
    edit->SetReadOnly(false);
    EXPECT_EQ(GetWindowLongA(edit->Handle(), GWL_STYLE) & ES_READONLY, 0);

    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetText("C:\\Temp");
    EXPECT_EQ(changes, 1);
    edit->SetText("C:\\Temp");  // the same text: no change
    EXPECT_EQ(changes, 1);
    // The text has seven characters: three for the drive, colon and backslash, four for the
    // folder. Start 3 with length 4 therefore covers exactly "Temp".
    edit->SelectAll();
    EXPECT_EQ(edit->SelLength(), 7);
    edit->SetSelStart(3);
    edit->SetSelLength(4);
    EXPECT_EQ(edit->SelText(), "Temp");
    edit->SetSelText("Work");
    EXPECT_EQ(edit->GetText(), "C:\\Work");
    EXPECT_EQ(changes, 2);
}

TEST(Edit, ColoursComeFromColorAndFont) {
    Host host;
    auto* edit = host.Add(new TEdit(&host.Form()));
    edit->SetColor(clYellow);
    edit->Font()->SetColor(clNavy);
    HDC dc = CreateCompatibleDC(nullptr);
    // The parent answers with the background brush and sets the text and background colours on the
    // DC it is given. A memory DC is enough to read both back without painting.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(host.Handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(edit->Handle())));
    ASSERT_NE(brush, nullptr);
    LOGBRUSH info{};
    GetObjectA(brush, sizeof info, &info);
    EXPECT_EQ(info.lbColor, ColorToRGB(clYellow));
    EXPECT_EQ(GetTextColor(dc), ColorToRGB(clNavy));
    EXPECT_EQ(GetBkColor(dc), ColorToRGB(clYellow));
    // A read-only edit asks with the static message and gets the same colours.
    edit->SetReadOnly(true);
    brush = reinterpret_cast<HBRUSH>(SendMessageA(host.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(edit->Handle())));
    GetObjectA(brush, sizeof info, &info);
    EXPECT_EQ(info.lbColor, ColorToRGB(clYellow));
    DeleteDC(dc);
}

TEST(GroupBox, ChildrenAlignInsideTheFrame) {
    Host host;
    auto* group = new TGroupBox(&host.Form());
    group->SetCaption("Temporary Files");
    group->SetBounds(10, 10, 200, 100);
    host.Add(group, 10, 10);
    auto* inner = new TPanel(&host.Form());
    inner->SetParent(group);
    // The panel is owned by the form but parented to the group box, so alClient has to fill the
    // group's client area. The strict width check proves that the frame takes some room at the
    // sides.
    inner->SetAlign(alClient);
    RECT client = group->ClientRect();
    EXPECT_GT(client.top, 0);  // below the caption
    EXPECT_EQ(inner->Top(), client.top);
    EXPECT_EQ(inner->Height(), client.bottom - client.top);
    EXPECT_LT(inner->Width(), 200);
}

TEST(ComboBox, OwnerDrawnItemsGoThroughOnDrawItem) {
    Host host;
    auto* combo = new TComboBox(&host.Form());
    combo->SetStyle(csOwnerDrawFixed);
    combo->Items().Add("first");
    combo->Items().Add("second");
    host.Add(combo);
    EXPECT_NE(GetWindowLongA(combo->Handle(), GWL_STYLE) & CBS_OWNERDRAWFIXED, 0);
    std::vector<std::pair<int, TOwnerDrawState>> drawn;
    combo->OnDrawItem = [&](TWinControl* control, int index, const RECT& rect, TOwnerDrawState state) {
        EXPECT_EQ(control, combo);
        // A failed ASSERT leaves the lambda only, not the test. Nothing is recorded then, and the
        // size check further down fails.
        ASSERT_NE(combo->Canvas(), nullptr);
        combo->Canvas()->FillRect(rect);
        drawn.emplace_back(index, state);
    };
    HDC dc = CreateCompatibleDC(nullptr);
    // Filled by hand as the system would do it for the parent of an owner-drawn control. itemID 1
    // is the second item, and hwndItem and CtlID name the combo box.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(combo->Handle()));
    item.itemID = 1;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_SELECTED;
    item.hwndItem = combo->Handle();
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 100, 16};
    EXPECT_EQ(SendMessageA(host.Handle(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item)), TRUE);
    DeleteDC(dc);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, 1);
    EXPECT_EQ(drawn[0].second, odSelected);
}

TEST(Label, ClickOnTheParentReachesTheLabel) {
    Host host;
    auto* label = new TLabel(&host.Form());
    label->SetParent(&host.Form());
    label->SetCaption("www.example.com");
    label->SetBounds(20, 20, label->Width(), label->Height());
    label->Cursor = crHandPoint;
    host.Handle();
    int clicks = 0;
    label->OnClick = [&](TObject*) { ++clicks; };
    // Client coordinates of the form: (22, 22) lies two pixels inside the label, whose corner is
    // at (20, 20).
    LPARAM at = MAKELPARAM(22, 22);
    SendMessageA(host.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(host.Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(clicks, 1);
}

TEST(StatusBar, SimplePanelShowsOneText) {
    Host host;
    auto* bar = new TStatusBar(&host.Form());
    bar->Panels().Add()->SetText("panel");
    host.Add(bar, 0, 0);
    bar->SetSimpleText("Recording...");
    bar->SetSimplePanel(true);
    EXPECT_TRUE(SendMessageA(bar->Handle(), SB_ISSIMPLE, 0, 0));
    EXPECT_EQ(bar->PartText(0), "Recording...");  // the simple text stands over every part
    // The panel text has to come back, so the simple text must not have overwritten it.
    bar->SetSimplePanel(false);
    EXPECT_FALSE(SendMessageA(bar->Handle(), SB_ISSIMPLE, 0, 0));
    EXPECT_EQ(bar->PartText(0), "panel");
}

}  // namespace
