// Combo and list boxes: items kept in step with the window, the selection, and the events of a
// selection made by the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Host.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

using namespace vcl;
using vclstd_test::Host;

namespace {

// Checks that combo boxes, list boxes and memos keep their item lists, selection and text in step
// with the underlying window. The tests change one side, through the control's methods or through
// raw window messages, and read the other. Changes made from code are expected to raise no
// selection events, so a user's action is imitated in two steps: the window's state is set by
// message, then Host::Command sends the parent the notification that Windows would have sent.
// Other tests fill a control before its window exists or force a new window, to show that nothing
// is lost on the way.
std::vector<std::string> WindowItems(HWND combo) {
    std::vector<std::string> items;
    // An error reply is -1, which skips the loop and gives an empty list.
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // CB_GETLBTEXT takes no buffer size, so an item read here must fit in 255 characters plus
        // the terminator.
        char buffer[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        items.push_back(buffer);
    }
    return items;
}

// The test framework builds a new fixture for each test, so no combo box or form is shared between
// them.
class ComboBoxTest : public ::testing::Test {
protected:
    TComboBox* NewCombo(TComboBoxStyle style = csDropDownList) {
        auto* combo = new TComboBox(&host_.Form());
        // The style comes before Add, so the window is made with it from the start.
        combo->SetStyle(style);
        return host_.Add(combo);
    }
    Host host_;
};

TEST_F(ComboBoxTest, DropDownListItemsAndIndex) {
    TComboBox* combo = NewCombo();
    // The low two bits hold the combo box type, and CBS_DROPDOWNLIST is 3, both bits set. The mask
    // drops the unrelated style bits.
    EXPECT_EQ(GetWindowLongA(combo->Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    combo->Items().Add("Default Playback Device");
    // The pointer is a mere marker value; it is compared below and not dereferenced.
    combo->Items().AddObject("Speakers", reinterpret_cast<void*>(7));
    // Inserting at 0 pushes the others down, so "Speakers" and its object end up at index 2, where
    // the checks below look for them.
    combo->Items().Insert(0, "Line Out");
    EXPECT_EQ(WindowItems(combo->Handle()),
              (std::vector<std::string>{"Line Out", "Default Playback Device", "Speakers"}));
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->GetText(), "");

    combo->SetItemIndex(2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(SendMessageA(combo->Handle(), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(combo->GetText(), "Speakers");
    EXPECT_EQ(combo->Items().Objects(2), reinterpret_cast<void*>(7));

    combo->SetItemIndex(5);  // out of range selects nothing
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetText("Line Out");  // a list-only box selects the item with that text
    EXPECT_EQ(combo->ItemIndex(), 0);
    combo->SetText("missing");
    EXPECT_EQ(combo->ItemIndex(), -1);

    combo->Items().Delete(0);
    EXPECT_EQ(WindowItems(combo->Handle()), (std::vector<std::string>{"Default Playback Device", "Speakers"}));
    combo->Clear();
    EXPECT_EQ(combo->Items().Count(), 0);
    EXPECT_EQ(SendMessageA(combo->Handle(), CB_GETCOUNT, 0, 0), 0);
}

TEST_F(ComboBoxTest, UserSelectionFiresClickThenChange) {
    TComboBox* combo = NewCombo();
    for (const char* s : {"a", "b", "c"}) combo->Items().Add(s);
    std::vector<std::string> events;
    // Each entry records what the handler sees at that moment. "click 1" proves that the index has
    // already moved when OnClick runs, and the order of entries proves that OnChange follows.
    combo->OnClick = [&](TObject*) { events.push_back("click " + std::to_string(combo->ItemIndex())); };
    combo->OnChange = [&](TObject*) { events.push_back("change " + combo->GetText()); };

    combo->SetItemIndex(0);  // from code: no event
    EXPECT_TRUE(events.empty());

    // Windows sends no CBN_SELCHANGE for a selection set by message, so the notification has to
    // follow by hand.
    SendMessageA(combo->Handle(), CB_SETCURSEL, 1, 0);
    Host::Command(*combo, CBN_SELCHANGE);
    EXPECT_EQ(events, (std::vector<std::string>{"click 1", "change b"}));
}

TEST_F(ComboBoxTest, ItemsAndSelectionSurviveANewWindow) {
    TComboBox* combo = NewCombo(csDropDown);
    combo->Items().Add("x");
    combo->Items().Add("y");
    combo->SetItemIndex(1);
    HWND before = combo->Handle();
    combo->SetStyle(csDropDownList);  // a style change makes the window again
    EXPECT_NE(combo->Handle(), before);
    // The handle is asked for again because the old one no longer names this control's window.
    EXPECT_EQ(WindowItems(combo->Handle()), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST_F(ComboBoxTest, ItemsBeforeTheWindowExists) {
    auto* combo = new TComboBox(&host_.Form());
    combo->SetStyle(csDropDownList);
    combo->Items().Add("one");
    combo->Items().Add("two");
    combo->SetItemIndex(1);
    // "two" was selected at index 1. With "zero" in front it stands at 2, and the selection has to
    // follow the item rather than keep the number.
    combo->Items().Insert(0, "zero");  // the selection moves with its item
    EXPECT_EQ(combo->ItemIndex(), 2);
    host_.Add(combo);
    EXPECT_EQ(WindowItems(combo->Handle()), (std::vector<std::string>{"zero", "one", "two"}));
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->GetText(), "two");
}

TEST_F(ComboBoxTest, SortedKeepsOrderInWindowAndItems) {
    TComboBox* combo = NewCombo();
    combo->Items().Add("delta");
    combo->Items().Add("Alpha");
    // Sorting has to reorder the items already present, giving "Alpha", "delta". "charlie" then
    // lands between them, so Add returns 1, the sorted position and not the end of the list.
    combo->SetSorted(true);
    EXPECT_EQ(combo->Items().Add("charlie"), 1);
    combo->Items().Add("bravo");
    std::vector<std::string> items;
    for (int i = 0; i < combo->Items().Count(); ++i) items.push_back(combo->Items()[i]);
    EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
    EXPECT_EQ(WindowItems(combo->Handle()), items);
}

TEST_F(ComboBoxTest, MovingKeepsRoomForTheDroppedList) {
    TComboBox* combo = NewCombo();
    for (int i = 0; i < 10; ++i) combo->Items().Add("item " + std::to_string(i));
    // For a drop-down box Win32 takes the window height to include the dropped list, while
    // Height() is the closed height. Passing that height on unchanged could leave the list no
    // room, hence the check for more than four items.
    combo->SetBounds(20, 30, 200, combo->Height());
    RECT dropped{};
    SendMessageA(combo->Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_GT(dropped.bottom - dropped.top, 4 * combo->ItemHeight());
    EXPECT_EQ(combo->Left(), 20);
    EXPECT_EQ(combo->Width(), 200);
    RECT closed{};
    GetWindowRect(combo->Handle(), &closed);
    EXPECT_EQ(combo->Height(), closed.bottom - closed.top);
}

// The list a box drops down wears the box's colours, as its face does: a black box with white text opens
// into a black list with white text, not into the system's white one.
TEST_F(ComboBoxTest, TheDroppedListTakesTheBoxsColours) {
    TComboBox* combo = NewCombo();
    combo->SetColor(clBlack);
    combo->Font()->SetColor(clWhite);
    combo->Items().Add("( E: )  -  Sim CD-ROM");
    combo->Items().Add("( F: )  -  Sim CD-RW");
    HWND list = combo->DroppedList();
    ASSERT_NE(list, nullptr);
    RECT client{};
    GetClientRect(list, &client);
    // The lower bound of 1 keeps the bitmap from being empty, which also guarantees the colour map
    // at least one entry to find the maximum of.
    TBitmap shown(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1), pf24bit);
    HDC dc = shown.Canvas().Handle();
    // The list is painted straight into the bitmap, background first, so it need not be dropped
    // down or visible.
    SendMessageA(list, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may batch drawing calls; this completes them before the pixels are read.
    GdiFlush();
    std::map<COLORREF, int> colours;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) ++colours[GetPixel(dc, x, y)];
    // The background covers more pixels than the text, so the most frequent colour is taken as the
    // background.
    auto most = std::max_element(colours.begin(), colours.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(most->first, RGB(0, 0, 0)) << "the list's background";
    // Indexing the map gives 0 for a colour that was not found, so missing text fails the check
    // instead of raising an error.
    EXPECT_GT(colours[RGB(255, 255, 255)], 0) << "the items' text";
}

TEST_F(ComboBoxTest, EditableComboReportsTyping) {
    TComboBox* combo = NewCombo(csDropDown);
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->SetText("typed");
    EXPECT_EQ(combo->GetText(), "typed");
    Host::Command(*combo, CBN_EDITCHANGE);
    EXPECT_EQ(changes, 1);
}

TEST(ListBox, SelectionClicksAndDoubleClicks) {
    Host host;
    auto* list = host.Add(new TListBox(&host.Form()));
    list->Items().Add("Waveform");
    list->Items().Add("Selection");
    int clicks = 0, doubles = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    list->OnDblClick = [&](TObject*) { ++doubles; };
    list->SetItemIndex(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(SendMessageA(list->Handle(), LB_GETCURSEL, 0, 0), 1);
    // Like the combo box, the list box is not notified of a selection set by message. The index
    // read below must still be 0, the row the window has selected.
    SendMessageA(list->Handle(), LB_SETCURSEL, 0, 0);
    Host::Command(*list, LBN_SELCHANGE);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->ItemIndex(), 0);
    Host::Command(*list, LBN_DBLCLK);
    EXPECT_EQ(doubles, 1);
    // A Win32 list box has no message that replaces an item's text, and removing and inserting a
    // row can drop the selection. The last check makes sure that row 0 stays selected.
    list->Items().Put(0, "Background");
    EXPECT_EQ(list->Items()[0], "Background");
    char buffer[64] = {};
    SendMessageA(list->Handle(), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
    EXPECT_STREQ(buffer, "Background");
    EXPECT_EQ(list->ItemIndex(), 0);
}

TEST(Memo, LinesReadAndWriteTheText) {
    Host host;
    auto* memo = host.Add(new TMemo(&host.Form()));
    // Read-only stops the user's typing, but writing through Lines and SetText must still work.
    // The style is checked again at the end.
    memo->SetReadOnly(true);
    EXPECT_EQ(memo->Lines().Count(), 0);
    memo->Lines().Add("first");
    memo->Lines().Add("second");
    memo->Lines().Add("third");
    EXPECT_EQ(memo->GetText(), "first\r\nsecond\r\nthird");
    memo->Lines().Put(1, "replaced");
    EXPECT_EQ(memo->Lines()[1], "replaced");
    memo->Lines().Delete(0);
    EXPECT_EQ(memo->Lines().Count(), 2);
    memo->SetText("a\r\nb\r\n");  // a closing line break adds no empty line
    EXPECT_EQ(memo->Lines().Count(), 2);
    // With two lines the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(memo->Lines().Get(2), Exception);
    EXPECT_NE(GetWindowLongA(memo->Handle(), GWL_STYLE) & ES_READONLY, 0);
}

}  // namespace
