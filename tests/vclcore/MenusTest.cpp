// Menus as real HMENUs: structure, shortcut texts, hidden items put back, commands and shortcuts.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Pump.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

using namespace vcl;
using vclcore_test::KeyState;
using vclcore_test::Pump;

namespace {

// Reads an item's text from the real menu, not from the TMenuItem. A separator or a failed call
// gives length 0 and so an empty string; longer texts are cut to fit the buffer.
std::string MenuText(HMENU menu, int pos) {
    char buf[256] = {};
    int n = GetMenuStringA(menu, static_cast<UINT>(pos), buf, sizeof buf, MF_BYPOSITION);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// GetMenuItemCount gives -1 for an invalid handle, so the loop doesn't run and the list is empty.
std::vector<std::string> MenuTexts(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) out.push_back(MenuText(menu, i));
    return out;
}

// Builds a form with two menus: File with New, a separator and Exit, then Edit with Clear and Zoom
// In. The tests use these positions directly, so File is 0 and Edit is 1 on the bar, and an added
// top-level menu becomes 2. Every clickable item has its own counter, which shows exactly which
// handler ran.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr, "TVclCoreMenuForm");
        menu = new TMainMenu(form.get());
        file = NewItem(form.get(), "&File");
        menu->Items()->Add(file);
        newItem = NewItem(form.get(), "&New...", ShortCut('N', ssCtrl), [this](TObject*) { ++newClicks; });
        file->Add(newItem);
        file->Add(NewItem(form.get(), "-"));
        exitItem = NewItem(form.get(), "E&xit", scNone, [this](TObject*) { ++exitClicks; });
        file->Add(exitItem);
        edit = NewItem(form.get(), "&Edit");
        menu->Items()->Add(edit);
        clearItem = NewItem(form.get(), "C&lear", ShortCut(VK_DELETE, 0), [this](TObject*) { ++clearClicks; });
        edit->Add(clearItem);
        zoomIn = NewItem(form.get(), "Zoom &In", ShortCut(VK_F2, 0), [this](TObject*) { ++zoomClicks; });
        edit->Add(zoomIn);
        // Attached once the tree is complete; tests that change items afterwards check that the
        // live menu follows.
        form->SetMenu(menu);
    }
    void TearDown() override {
        form.reset();
        Pump();
    }
    // Asks the window for its menu each time, so the tests see what the system has and not what
    // the form remembers.
    HMENU Bar() { return GetMenu(form->Handle()); }

    std::unique_ptr<TForm> form;
    TMainMenu* menu = nullptr;
    TMenuItem *file = nullptr, *newItem = nullptr, *exitItem = nullptr, *edit = nullptr, *clearItem = nullptr,
              *zoomIn = nullptr;
    int newClicks = 0, exitClicks = 0, clearClicks = 0, zoomClicks = 0;
};

}  // namespace

TEST_F(MenuTest, TheFormShowsARealMenuWithShortcutTextsAfterATab) {
    HMENU bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, menu->Handle());
    EXPECT_EQ(MenuTexts(bar), (std::vector<std::string>{"&File", "&Edit"}));
    HMENU fileMenu = GetSubMenu(bar, 0);
    ASSERT_NE(fileMenu, nullptr);
    EXPECT_EQ(MenuText(fileMenu, 0), "&New...\tCtrl+N");
    // A separator has no text to compare, so its kind is read from the state flags.
    EXPECT_TRUE(GetMenuState(fileMenu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(MenuText(fileMenu, 2), "E&xit");
    // The command id is the link between the real menu entry and its TMenuItem: WM_COMMAND carries
    // this number.
    EXPECT_EQ(GetMenuItemID(fileMenu, 2), exitItem->Command());
    EXPECT_EQ(MenuTexts(GetSubMenu(bar, 1)), (std::vector<std::string>{"C&lear\tDel", "Zoom &In\tF2"}));
}

TEST_F(MenuTest, EnabledAndCheckedShowInTheMenuState) {
    HMENU fileMenu = GetSubMenu(Bar(), 0);
    newItem->SetEnabled(false);
    EXPECT_TRUE(GetMenuState(fileMenu, newItem->Command(), MF_BYCOMMAND) & MF_GRAYED);
    newItem->SetEnabled(true);
    EXPECT_FALSE(GetMenuState(fileMenu, newItem->Command(), MF_BYCOMMAND) & MF_GRAYED);
    exitItem->SetChecked(true);
    EXPECT_TRUE(GetMenuState(fileMenu, exitItem->Command(), MF_BYCOMMAND) & MF_CHECKED);
}

// One round of hiding and showing. Both lists hold indexes into the captions of the test, and
// showOrder must name each hidden index once, because the test ends by expecting the full menu.
struct HideCase {
    const char* name;
    std::vector<int> hide;
    std::vector<int> showOrder;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }

class MenuVisibility : public MenuTest, public ::testing::WithParamInterface<HideCase> {};

// Items return in an order unlike the one they left in, so each must work out its place from the
// visible items before it. In "Run", 3, 4 and 5 are hidden, leaving Split, Cleaner, Vocal. Rip
// returns at position 3 and Burn at 4; then the separator must go in at 3, ahead of both.
TEST_P(MenuVisibility, HiddenItemsLeaveTheMenuAndComeBackAtTheirPlace) {
    TMenuItem* tools = NewItem(form.get(), "&Tools");
    menu->Items()->Add(tools);
    const std::vector<std::string> captions{"Split", "Cleaner", "Vocal", "-", "Rip", "Burn"};
    // A separator has no text in the menu.
    auto shown = [](const std::string& c) { return c == "-" ? std::string() : c; };
    std::vector<TMenuItem*> items;
    for (const auto& c : captions) {
        items.push_back(NewItem(form.get(), c));
        tools->Add(items.back());
    }
    // Fetched after the items were added, since a top-level item without children has no submenu.
    // It is kept to compare at the end, even for "All", where the submenu is empty for a while.
    HMENU sub = GetSubMenu(Bar(), 2);
    ASSERT_NE(sub, nullptr);
    for (int i : GetParam().hide) items[static_cast<size_t>(i)]->SetVisible(false);
    // Builds the expected menu from the captions that aren't hidden, in their original order.
    std::vector<std::string> expected;
    for (size_t i = 0; i < captions.size(); ++i) {
        bool hidden = std::find(GetParam().hide.begin(), GetParam().hide.end(), static_cast<int>(i)) !=
                      GetParam().hide.end();
        if (!hidden) expected.push_back(shown(captions[i]));
    }
    EXPECT_EQ(MenuTexts(sub), expected);
    for (int i : GetParam().showOrder) items[static_cast<size_t>(i)]->SetVisible(true);
    std::vector<std::string> all;
    for (const auto& c : captions) all.push_back(shown(c));
    EXPECT_EQ(MenuTexts(sub), all);
    EXPECT_TRUE(GetMenuState(sub, 3, MF_BYPOSITION) & MF_SEPARATOR);
    // The submenu handle survived the whole time.
    EXPECT_EQ(GetSubMenu(Bar(), 2), sub);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuVisibility,
                         ::testing::Values(HideCase{"Middle", {2}, {2}}, HideCase{"FirstAndLast", {0, 5}, {5, 0}},
                                           HideCase{"Run", {3, 4, 5}, {4, 5, 3}},
                                           HideCase{"All", {0, 1, 2, 3, 4, 5}, {5, 3, 1, 0, 2, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, HiddenTopLevelMenuLeavesTheBarAndReturns) {
    file->SetVisible(false);
    EXPECT_EQ(MenuTexts(Bar()), (std::vector<std::string>{"&Edit"}));
    file->SetVisible(true);
    EXPECT_EQ(MenuTexts(Bar()), (std::vector<std::string>{"&File", "&Edit"}));
}

// The command is sent straight to the form, past the system menu that would grey out the entry.
// The form therefore has to check the item's own state, and its parent's, before running the
// handler.
TEST_F(MenuTest, CommandsRunTheItemUnlessItIsDisabledOrHidden) {
    SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(exitItem->Command(), 0), 0);
    EXPECT_EQ(exitClicks, 1);
    exitItem->SetEnabled(false);
    SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(exitItem->Command(), 0), 0);
    EXPECT_EQ(exitClicks, 1);
    exitItem->SetEnabled(true);
    exitItem->SetVisible(false);
    SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(exitItem->Command(), 0), 0);
    EXPECT_EQ(exitClicks, 1);
    exitItem->SetVisible(true);
    file->SetEnabled(false);  // a disabled parent menu blocks its items too
    SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(exitItem->Command(), 0), 0);
    EXPECT_EQ(exitClicks, 1);
}

TEST_F(MenuTest, ShortcutsFireThroughTheLoopOnlyForUsableItems) {
    HWND h = form->Handle();
    std::vector<WORD> formKeys;
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { formKeys.push_back(key); };
    {
        // Must live until Pump has returned, because the Ctrl state matters when the message is
        // handled, not when it is posted.
        KeyState ctrl(true);
        PostMessageA(h, WM_KEYDOWN, 'N', 0);
        Pump();
    }
    EXPECT_EQ(newClicks, 1);
    EXPECT_TRUE(formKeys.empty()) << "a key used as a shortcut goes no further";

    PostMessageA(h, WM_KEYDOWN, VK_F2, 0);
    PostMessageA(h, WM_KEYDOWN, VK_DELETE, 0);
    Pump();
    EXPECT_EQ(zoomClicks, 1);
    EXPECT_EQ(clearClicks, 1);

    // Plain N is no Ctrl+N.
    PostMessageA(h, WM_KEYDOWN, 'N', 0);
    Pump();
    EXPECT_EQ(newClicks, 1);

    // Makes each item unusable in a different way: New is disabled, Zoom In is hidden, and Clear
    // is itself enabled and visible but sits in a hidden menu. None of them may fire now.
    newItem->SetEnabled(false);
    zoomIn->SetVisible(false);
    clearItem->SetEnabled(true);
    edit->SetVisible(false);  // the Delete item sits in a hidden menu
    formKeys.clear();
    {
        KeyState ctrl(true);
        PostMessageA(h, WM_KEYDOWN, 'N', 0);
        Pump();
    }
    PostMessageA(h, WM_KEYDOWN, VK_F2, 0);
    PostMessageA(h, WM_KEYDOWN, VK_DELETE, 0);
    Pump();
    EXPECT_EQ(newClicks, 1);
    EXPECT_EQ(zoomClicks, 1);
    EXPECT_EQ(clearClicks, 1);
    // The keys no item took reach the form as plain keys.
    EXPECT_EQ(formKeys, (std::vector<WORD>{'N', VK_F2, VK_DELETE}));
}

// A key the other form doesn't use is passed on to the main form's menu, with CM_APPKEYDOWN going
// through the application's hooks on the way. A hook that returns true for it cuts that route. The
// main form's own keys don't depend on it, so the second F2 there still counts.
TEST_F(MenuTest, MainMenuShortcutsFromAnotherFormStopAtAHookThatSwallowsAppKeyDown) {
    Application->SetMainForm(form.get());
    TForm other(nullptr, "TVclCoreOtherForm");
    // Without a hook the main form's menu gets what the other form did not use.
    PostMessageA(other.Handle(), WM_KEYDOWN, VK_F2, 0);
    Pump();
    EXPECT_EQ(zoomClicks, 1);
    int key = 0;
    Application->HookMainWindow([](TMessage& m) { return m.Msg == CM_APPKEYDOWN; }, &key);
    PostMessageA(other.Handle(), WM_KEYDOWN, VK_F2, 0);
    Pump();
    EXPECT_EQ(zoomClicks, 1);
    // On the main form itself the shortcut still works.
    PostMessageA(form->Handle(), WM_KEYDOWN, VK_F2, 0);
    Pump();
    EXPECT_EQ(zoomClicks, 2);
    // The hook and the main form are application-wide, so both are undone here; otherwise they
    // would outlast this test and its local key.
    Application->UnhookMainWindow(&key);
    Application->SetMainForm(nullptr);
}

TEST_F(MenuTest, ItemsAddedInsertedAndDeletedAtRunTime) {
    HMENU fileMenu = GetSubMenu(Bar(), 0);
    // Recent files go after Exit, a window list gets inserted in the middle.
    auto* r1 = NewItem(form.get(), "&1 a.wav");
    auto* r2 = NewItem(form.get(), "&2 b.wav");
    file->Add(r1);
    file->Add(r2);
    // Position 2 lies behind New and the separator, so Exit moves to 3 and the two files to 4 and
    // 5.
    file->Insert(2, NewItem(form.get(), "Inserted"));
    EXPECT_EQ(MenuTexts(fileMenu),
              (std::vector<std::string>{"&New...\tCtrl+N", "", "Inserted", "E&xit", "&1 a.wav", "&2 b.wav"}));
    EXPECT_EQ(r2->MenuIndex(), 5);
    // Delete takes a position and Remove takes an item. Remove just detaches r1, which is still a
    // live object and is deleted below.
    file->Delete(2);
    file->Remove(r1);
    EXPECT_EQ(MenuTexts(fileMenu), (std::vector<std::string>{"&New...\tCtrl+N", "", "E&xit", "&2 b.wav"}));
    delete r1;
    delete r2;  // freeing an item takes it out of its menu
    EXPECT_EQ(GetMenuItemCount(fileMenu), 3);

    // An empty top-level item gets a submenu with its first child and loses it with the last.
    auto* effects = NewItem(form.get(), "Effe&cts");
    menu->Items()->Add(effects);
    // Without children the entry is a plain command, so the system reports no submenu for it. The
    // handle has to be fetched again after the first Add.
    EXPECT_EQ(GetSubMenu(Bar(), 2), nullptr);
    auto* eq = NewItem(form.get(), "Equalize");
    effects->Add(eq);
    ASSERT_NE(GetSubMenu(Bar(), 2), nullptr);
    EXPECT_EQ(MenuTexts(GetSubMenu(Bar(), 2)), (std::vector<std::string>{"Equalize"}));
    effects->Clear();
    EXPECT_EQ(effects->Count(), 0);
    EXPECT_EQ(GetSubMenu(Bar(), 2), nullptr);
}

// Both items share group 3, so checking samples must clear minutes, in the object as well as in
// the real menu.
TEST_F(MenuTest, RadioItemsOfAGroupUncheckEachOther) {
    auto* minutes = NewItem(form.get(), "&Minutes / Seconds");
    auto* samples = NewItem(form.get(), "&Sample Number");
    for (auto* i : {minutes, samples}) {
        i->SetRadioItem(true);
        i->SetGroupIndex(3);
        edit->Add(i);
    }
    minutes->SetChecked(true);
    samples->SetChecked(true);
    EXPECT_FALSE(minutes->Checked());
    HMENU sub = GetSubMenu(Bar(), 1);
    EXPECT_FALSE(GetMenuState(sub, minutes->Command(), MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(sub, samples->Command(), MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MenuTest, FreeingTheMenuTakesItOffTheForm) {
    // The form owns the menu, but freeing it early must also clear the form's reference and detach
    // the window's menu, so that neither points at a dead object.
    delete menu;
    EXPECT_EQ(GetMenu(form->Handle()), nullptr);
    EXPECT_EQ(form->Menu(), nullptr);
}

// Each pair is checked in both directions. Shift comes before Ctrl in the text, whichever way the
// flags are combined.
TEST(ShortCutText, TextsAndBackAgain) {
    struct Case {
        TShortCut sc;
        const char* text;
    };
    const Case cases[] = {
        {ShortCut('N', ssCtrl), "Ctrl+N"},        {ShortCut(VK_F2, 0), "F2"},
        {ShortCut(VK_DELETE, 0), "Del"},         {ShortCut(VK_F12, ssShift | ssCtrl), "Shift+Ctrl+F12"},
        {ShortCut('1', ssAlt), "Alt+1"},          {ShortCut(VK_INSERT, ssShift), "Shift+Ins"},
        {ShortCut(VK_RETURN, 0), "Enter"},        {ShortCut(VK_ESCAPE, 0), "Esc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
    }
    // Reading ignores case. Text with no key after the modifier, or with an unknown modifier,
    // gives scNone and not a partial shortcut.
    EXPECT_EQ(TextToShortCut("ctrl+b"), ShortCut('B', ssCtrl));
    EXPECT_EQ(TextToShortCut("Ctrl+"), scNone);
    EXPECT_EQ(TextToShortCut("Hyper+X"), scNone);
    EXPECT_EQ(ShortCutToText(scNone), "");
}

// The same handler is reached once as a shortcut and once as a command, and throws both times.
// Both exceptions must end up in OnException, and the exit command queued behind them must still
// run.
TEST_F(MenuTest, AnExceptionFromAShortcutHandlerIsShownAndTheLoopGoesOn) {
    std::vector<std::string> shown;
    Application->OnException = [&](TObject*, const std::exception& e) { shown.push_back(e.what()); };
    // Replaces the handler from SetUp, so it has to count for itself, and it does so before
    // throwing.
    zoomIn->OnClick = [&](TObject*) {
        ++zoomClicks;
        throw Exception("zoom failed");
    };
    PostMessageA(form->Handle(), WM_KEYDOWN, VK_F2, 0);
    PostMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(zoomIn->Command(), 0), 0);
    PostMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(exitItem->Command(), 0), 0);
    Pump();
    // The handler captures a local vector and Application outlives the test, so it is cleared
    // before the vector goes away.
    Application->OnException = nullptr;
    EXPECT_EQ(zoomClicks, 2);
    EXPECT_EQ(exitClicks, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"zoom failed", "zoom failed"}));
}
