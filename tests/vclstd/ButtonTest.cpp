// Buttons ending modal forms, the default and cancel keys, and the check and radio boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host.h"
#include "TestSupport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using vclstd_test::Host;

namespace {

// Ends the same form twice, once through each button. The second run must not return the first
// one's mrOk, so a result left from an earlier showing may not count.
TEST(Button, ModalResultEndsShowModal) {
    Host host;
    auto* ok = host.Add(new TButton(&host.Form()));
    ok->SetCaption("OK");
    ok->ModalResult = mrOk;
    auto* cancel = host.Add(new TButton(&host.Form()), 100, 10);
    cancel->ModalResult = mrCancel;
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };

    // The click arrives while the modal loop runs, as a user's click would.
    PostMessageA(ok->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(host.Form().ShowModal(), mrOk);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(host.Form().Visible());

    // Notifies the form the way a button's window does, with the control id in the low word,
    // BN_CLICKED in the high word and the button's handle in LParam.
    PostMessageA(host.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cancel->Handle()), BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel->Handle()));
    EXPECT_EQ(host.Form().ShowModal(), mrCancel);
}

// The first click finds mrOk, makes attempts 1 and sets mrNone, so the loop goes on. The second
// makes attempts 2 and leaves mrOk, which ends it.
TEST(Button, OnClickMayKeepTheFormOpen) {
    // The result is set before OnClick, so a handler that refuses (bad input) can take it back.
    Host host;
    auto* ok = host.Add(new TButton(&host.Form()));
    ok->ModalResult = mrOk;
    int attempts = 0;
    ok->OnClick = [&](TObject*) {
        EXPECT_EQ(host.Form().ModalResult(), mrOk);
        if (++attempts == 1) host.Form().SetModalResult(mrNone);
    };
    PostMessageA(ok->Handle(), BM_CLICK, 0, 0);
    // Queued up front. It is reached only if the first click really kept the loop running.
    PostMessageA(ok->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(host.Form().ShowModal(), mrOk);
    EXPECT_EQ(attempts, 2);
}

// Gives the keys straight to the form. A nonzero answer means a button took the key, and the modal
// result shows which one.
TEST(Button, DefaultAndCancelKeys) {
    Host host;
    auto* ok = host.Add(new TButton(&host.Form()));
    ok->SetDefault(true);
    ok->ModalResult = mrOk;
    auto* cancel = host.Add(new TButton(&host.Form()), 100, 10);
    cancel->Cancel = true;
    cancel->ModalResult = mrCancel;
    auto* other = host.Add(new TButton(&host.Form()), 200, 10);
    int otherClicks = 0;
    other->OnClick = [&](TObject*) { ++otherClicks; };
    EXPECT_NE(GetWindowLongA(ok->Handle(), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);

    // Shown without a modal loop, so the results can be read and cleared between keys.
    host.Form().Show();
    EXPECT_NE(host.Form().Perform(CM_DIALOGKEY, VK_ESCAPE), 0);
    EXPECT_EQ(host.Form().ModalResult(), mrCancel);
    // Cleared so that the next check cannot pass on the value Escape left behind.
    host.Form().SetModalResult(mrNone);
    EXPECT_NE(host.Form().Perform(CM_DIALOGKEY, VK_RETURN), 0);
    EXPECT_EQ(host.Form().ModalResult(), mrOk);
    host.Form().SetModalResult(mrNone);
    ok->SetEnabled(false);  // a disabled default button does not take Enter
    EXPECT_EQ(host.Form().Perform(CM_DIALOGKEY, VK_RETURN), 0);
    EXPECT_EQ(host.Form().ModalResult(), mrNone);
    // This button is neither default nor cancel, so no key may have clicked it.
    EXPECT_EQ(otherClicks, 0);
    host.Form().Hide();
}

// Checks the caption rule by itself, then its effect on the form: a button is clicked, a check box
// toggled, and a label hands the focus to its target.
TEST(Accelerators, CaptionLettersClickButtonsAndFocusLabelTargets) {
    EXPECT_TRUE(IsAccel('d', "&Default"));
    EXPECT_TRUE(IsAccel('B', "&browse..."));
    // A doubled ampersand is a literal one and marks nothing, so the letter that counts is the C
    // after the single one. Case is ignored.
    EXPECT_FALSE(IsAccel('a', "Fish && &Chips"));
    EXPECT_TRUE(IsAccel('c', "Fish && &Chips"));
    EXPECT_FALSE(IsAccel('x', "No accelerator"));

    Host host;
    auto* button = host.Add(new TButton(&host.Form()));
    button->SetCaption("&Default");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    auto* check = host.Add(new TCheckBox(&host.Form()), 10, 50);
    check->SetCaption("&Always Show Test Levels");
    auto* combo = new TComboBox(&host.Form());
    combo->SetStyle(csDropDownList);
    host.Add(combo, 10, 100);
    auto* label = new TLabel(&host.Form());
    label->SetParent(&host.Form());
    label->SetCaption("&Playback Device");
    // The label itself does not take the focus, so its accelerator needs a control to pass it to.
    label->FocusControl = combo;
    // Windows gives the focus only to visible windows, so the combo box check below needs the form
    // shown.
    host.Form().Show();

    // Bit 29 of a key message's LParam says that Alt was down.
    const LPARAM alt = 1 << 29;
    EXPECT_NE(host.Form().Perform(CM_DIALOGCHAR, 'd', alt), 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(host.Form().Perform(CM_DIALOGCHAR, 'A', alt), 0);
    EXPECT_TRUE(check->Checked());
    EXPECT_NE(host.Form().Perform(CM_DIALOGCHAR, 'p', alt), 0);
    EXPECT_TRUE(combo->Focused());
    // No caption marks this letter, so the form reports it as not handled.
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'z', alt), 0);
    button->SetEnabled(false);  // a disabled button ignores its accelerator
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'd', alt), 0);
    EXPECT_EQ(clicks, 1);
    host.Form().Hide();
}

// A change raises OnClick whether it comes from code or from the user. Setting the value it
// already has raises nothing.
TEST(CheckBox, CheckedFromCodeClicksOnlyOnChange) {
    Host host;
    auto* box = host.Add(new TCheckBox(&host.Form()));
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(SendMessageA(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    // A user's click toggles and clicks once.
    SendMessageA(box->Handle(), BM_CLICK, 0, 0);
    // Lets anything the click left in the queue run before the state is read.
    testsupport::PumpPending();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
}

// Checking b clears a, both in the object and in its window, without raising a's OnClick, so each
// count stays at 1.
TEST(RadioButton, CheckingOneUnchecksItsSiblings) {
    Host host;
    auto* a = host.Add(new TRadioButton(&host.Form()));
    auto* b = host.Add(new TRadioButton(&host.Form()), 10, 40);
    int aClicks = 0, bClicks = 0;
    a->OnClick = [&](TObject*) { ++aClicks; };
    b->OnClick = [&](TObject*) { ++bClicks; };
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_EQ(SendMessageA(a->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(aClicks, 1);  // unchecking is no click
    EXPECT_EQ(bClicks, 1);
    Host::Command(*a, BN_CLICKED);
    EXPECT_TRUE(a->Checked());
    EXPECT_FALSE(b->Checked());
}

// The expected list is 1 and then 0: the repeated SetItemIndex(1) adds nothing, and the
// notification from button 0 adds the last entry.
TEST(RadioGroup, ItemIndexFromCodeClicksLikeTheUser) {
    Host host;
    auto* group = new TRadioGroup(&host.Form());
    group->SetBounds(10, 10, 200, 80);
    group->Items().Add("Default");
    group->Items().Add("Customize");
    host.Add(group, 10, 10);
    ASSERT_EQ(group->ButtonCount(), 2);
    EXPECT_EQ(group->Buttons(1)->Caption(), "Customize");
    std::vector<int> clicks;
    // Reads the index inside the handler, which shows that it is already updated when OnClick
    // runs.
    group->OnClick = [&](TObject*) { clicks.push_back(group->ItemIndex()); };
    group->SetItemIndex(1);
    EXPECT_TRUE(group->Buttons(1)->Checked());
    group->SetItemIndex(1);
    Host::Command(*group->Buttons(0), BN_CLICKED);
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_FALSE(group->Buttons(1)->Checked());
    EXPECT_EQ(clicks, (std::vector<int>{1, 0}));
}

}  // namespace
