// The report-style list view: columns, rows with sub-items, check boxes, selection and its events.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host.h"
#include "vcl/ComCtrls.h"

using namespace vcl;
using vclstd_test::Host;

namespace {

// Checks a report-style list view by comparing its item objects with the rows that the window
// holds. Rows are added through the control and read back with window messages, both for rows made
// before the window and for rows added later. Events are logged as strings in the order they
// arrive, which fixes their sequence as well as their number. The last test forces a new window
// and expects check marks, selection and sorted order to survive.
std::string CellText(HWND list, int row, int column) {
    char buffer[128] = {};
    LVITEMA item{};
    // The row travels in the message's WPARAM, so the structure needs just the column and the
    // buffer. Column 0 is the caption, and column 1 shows sub-item string 0. The zeroed buffer
    // yields an empty string if nothing is written.
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

class ListViewTest : public ::testing::Test {
protected:
    // The view is returned without being added to the form, so a test can choose whether rows come
    // before or after host_.Add.
    TListView* NewReport() {
        auto* view = new TListView(&host_.Form());
        view->SetViewStyle(vsReport);
        view->SetCheckboxes(true);
        view->SetRowSelect(true);
        view->SetGridLines(true);
        view->SetReadOnly(true);
        TListColumn* name = view->Columns().Add();
        name->SetCaption("Track");
        name->SetWidth(120);
        TListColumn* length = view->Columns().Add();
        length->SetCaption("Length");
        length->SetWidth(60);
        length->SetAlignment(taCenter);
        return view;
    }
    Host host_;
};

TEST_F(ListViewTest, RowsMadeBeforeAndAfterTheWindow) {
    TListView* view = NewReport();
    TListItem* first = view->Items().Add();
    first->SetCaption("Track 01");
    first->SubItems().Add("3:12");
    first->SetChecked(true);
    host_.Add(view);
    HWND hwnd = view->Handle();
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & LVS_EDITLABELS, 0);
    DWORD ex = static_cast<DWORD>(SendMessageA(hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    // The mask leaves out other extended styles the window may carry.
    EXPECT_EQ(ex & (LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
              static_cast<DWORD>(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETCOLUMNWIDTH, 0, 0), 120);

    TListItem* second = view->Items().Add();
    second->SetCaption("Track 02");
    second->SubItems().Add("4:05");
    ASSERT_EQ(SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(CellText(hwnd, 0, 0), "Track 01");
    EXPECT_EQ(CellText(hwnd, 0, 1), "3:12");
    EXPECT_EQ(CellText(hwnd, 1, 1), "4:05");
    EXPECT_TRUE(first->Checked());
    EXPECT_FALSE(second->Checked());
    second->SubItems().Put(0, "4:06");
    EXPECT_EQ(CellText(hwnd, 1, 1), "4:06");
    second->SetCaption("Track 2");
    EXPECT_EQ(CellText(hwnd, 1, 0), "Track 2");

    view->Items().Delete(0);
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0), 1);
    // The object outlives the deletion of the row before it, and its index drops from 1 to 0.
    EXPECT_EQ(second->Index(), 0);
    view->Items().Clear();
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, SelectionAndChangeEvents) {
    TListView* view = host_.Add(NewReport());
    for (const char* c : {"a", "b", "c"}) view->Items().Add()->SetCaption(c);
    std::vector<std::string> events;
    view->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
        events.push_back((selected ? "select " : "unselect ") + item->Caption());
    };
    view->OnChange = [&](TObject*, TListItem* item, TItemChange change) {
        // Other kinds of change, such as a new text, are left out of the log.
        if (change == ctState) events.push_back("state " + item->Caption());
    };
    view->SetItemIndex(1);
    EXPECT_EQ(view->ItemIndex(), 1);
    EXPECT_EQ(view->Selected(), view->Items()[1]);
    EXPECT_EQ(events, (std::vector<std::string>{"select b", "state b"}));
    events.clear();
    view->SetItemIndex(2);
    EXPECT_EQ(view->Selected()->Caption(), "c");
    // Moving from row 1 to row 2 reports the row that loses the selection first. For each row the
    // select event comes before the state event.
    EXPECT_EQ(events, (std::vector<std::string>{"unselect b", "state b", "select c", "state c"}));
    events.clear();
    // A check box clicked by the user is a state change as well.
    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    // State image 1 is an empty box and 2 a ticked one. The macro shifts the index into bits 12 to
    // 15, so 2 becomes 0x2000. The mask limits the change to those bits, so no selection event is
    // expected.
    state.state = INDEXTOSTATEIMAGEMASK(2);
    SendMessageA(view->Handle(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_TRUE(view->Items()[0]->Checked());
    EXPECT_EQ(events, (std::vector<std::string>{"state a"}));
}

TEST_F(ListViewTest, SortedByTextAndKeptAcrossANewWindow) {
    TListView* view = host_.Add(NewReport());
    view->SetSortType(stText);
    for (const char* c : {"delta", "Alpha", "charlie"}) view->Items().Add()->SetCaption(c);
    std::vector<std::string> rows;
    // Rows are read from the window, so this proves the displayed order and not just the order of
    // the item objects.
    for (int i = 0; i < view->Items().Count(); ++i) rows.push_back(CellText(view->Handle(), i, 0));
    EXPECT_EQ(rows, (std::vector<std::string>{"Alpha", "charlie", "delta"}));
    // The check mark goes on row 2 and the selection on row 1, so a mix-up of the two in the new
    // window would show.
    view->Items()[2]->SetChecked(true);
    view->SetItemIndex(1);
    view->SetMultiSelect(true);  // a new window
    EXPECT_TRUE(view->Items()[2]->Checked());
    EXPECT_EQ(view->ItemIndex(), 1);
    EXPECT_EQ(CellText(view->Handle(), 2, 0), "delta");
}

}  // namespace
