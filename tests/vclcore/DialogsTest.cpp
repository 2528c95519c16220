// The message-box seam: a hook answers every box; without it the real box is shown.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

using namespace vcl;

// The hook stores its arguments in locals captured by reference, so it has to be removed before
// they go out of scope. Clearing it also keeps later tests from getting its answer.
TEST(MessageBoxSeam, HookGetsEveryArgumentAndItsAnswerIsReturned) {
    // Starting from a value that is not null proves that the hook really received the null owner.
    HWND seenOwner = reinterpret_cast<HWND>(1);
    std::string seenText, seenCaption;
    unsigned seenFlags = 0;
    SetMessageBoxHook([&](HWND owner, const std::string& text, const std::string& caption, unsigned flags) {
        seenOwner = owner;
        seenText = text;
        seenCaption = caption;
        seenFlags = flags;
        return IDNO;
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "Save changes?", "Arvane Audio Kestrune", MB_YESNO | MB_ICONQUESTION), IDNO);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(seenOwner, nullptr);
    EXPECT_EQ(seenText, "Save changes?");
    EXPECT_EQ(seenCaption, "Arvane Audio Kestrune");
    EXPECT_EQ(seenFlags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
}

TEST(MessageBoxSeam, UnhookedTheRealBoxIsShown) {
    // A hook is set and taken away again to show that clearing restores the real box. Were it
    // still active, the result would be IDCANCEL and not IDOK.
    SetMessageBoxHook([](HWND, const std::string&, const std::string&, unsigned) { return IDCANCEL; });
    SetMessageBoxHook(nullptr);
    // Another thread answers the real box the way a user would.
    std::atomic<bool> pressed{false};
    std::string text, caption;
    // ShowMessageBox blocks this thread until the box closes, so the answering thread must be
    // running beforehand.
    std::thread answer([&] {
        HWND box = nullptr;
        // The box is found as soon as it exists; its text and buttons come a little later.
        testsupport::PumpUntil(
            [&] {
                // #32770 is the window class of standard Windows dialogs. The process id keeps
                // boxes of other programs out of the search.
                auto boxes = testsupport::FindTopWindows("#32770", "", GetCurrentProcessId());
                box = boxes.empty() ? nullptr : boxes.front();
                return box && GetDlgItem(box, IDOK) && !testsupport::MessageBoxText(box).empty() &&
                       !testsupport::MessageBoxCaption(box).empty();
            },
            15000);
        if (!box) return;
        text = testsupport::MessageBoxText(box);
        caption = testsupport::MessageBoxCaption(box);
        pressed = testsupport::PressMessageBoxButton(box, IDOK);
        // If the button could not be pressed, closing the box keeps the main thread from waiting
        // in it for ever.
        if (!pressed) PostMessageA(box, WM_CLOSE, 0, 0);
    });
    int result = ShowMessageBox(nullptr, "Real box text", "Real caption", MB_OK);
    // text and caption are plain strings written by the other thread, so they may be read only
    // after the join.
    answer.join();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(result, IDOK);
    EXPECT_NE(text.find("Real box text"), std::string::npos);
    EXPECT_EQ(caption, "Real caption");
}

TEST(MessageBoxSeam, ShowMessageUsesTheApplicationTitle) {
    std::string caption;
    Application->SetTitle("Kestrune");
    SetMessageBoxHook([&](HWND, const std::string&, const std::string& c, unsigned) {
        caption = c;
        return IDOK;
    });
    ShowMessage("hello");
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(caption, "Kestrune");
}

namespace {

// Answers the next file dialog of this process from another thread: types a name (or cancels).
class FileDialogAnswer {
public:
    // The thread starts in the constructor body, when every member it uses already exists.
    explicit FileDialogAnswer(std::string name) : name_(std::move(name)) {
        thread_ = std::thread([this] { Run(); });
    }
    // Joining here keeps the members alive for as long as Run uses them. If no dialog appears,
    // this can wait for the full 15 seconds.
    ~FileDialogAnswer() { thread_.join(); }
    std::string title;

private:
    void Run() {
        HWND dlg = nullptr;
        testsupport::PumpUntil(
            [&] {
                auto found = testsupport::FindTopWindows("#32770", "", GetCurrentProcessId());
                dlg = found.empty() ? nullptr : found.front();
                return dlg && GetDlgItem(dlg, IDOK) && IsWindowEnabled(dlg) && !testsupport::TextOf(dlg).empty();
            },
            15000);
        if (!dlg) return;
        // The title is stored before the message that closes the dialog is posted, so it is ready
        // when Execute returns.
        title = testsupport::TextOf(dlg);
        if (name_.empty()) {
            PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // The name box: a combo box (0x47C) in the explorer style, an edit (0x480) in the old one.
        HWND box = GetDlgItem(dlg, 0x47C);
        if (!box) box = GetDlgItem(dlg, 0x480);
        // The dialog belongs to another thread, so the wait for its reply is limited to five
        // seconds.
        SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name_.c_str()), SMTO_BLOCK, 5000, nullptr);
        // Posting returns at once, whereas sending would wait while the dialog handles the button.
        PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
    }
    std::string name_;
    std::thread thread_;
};

}  // namespace

TEST(FileDialogs, SaveDialogReturnsTheChosenNameWithTheDefaultExtension) {
    testsupport::TempFolder folder;
    TSaveDialog dialog;
    dialog.Title = "Save Wave As";
    dialog.Filter = "Wave files (*.wav)|*.wav|All files (*.*)|*.*";
    dialog.DefaultExt = "wav";
    dialog.InitialDir = folder.Path();
    bool ok = false;
    std::string title;
    {
        // The helper has to exist before Execute, which blocks until the dialog is answered.
        // Leaving the block joins its thread.
        FileDialogAnswer answer(folder.Path() + "take1");
        ok = dialog.Execute(nullptr);
        title = answer.title;
    }
    EXPECT_EQ(title, "Save Wave As");
    ASSERT_TRUE(ok);
    // The name was typed without an extension, and DefaultExt supplies .wav.
    EXPECT_EQ(dialog.FileName, folder.Path() + "take1.wav");
    ASSERT_EQ(dialog.Files.Count(), 1);
    // Filters are counted from 1, so this is the Wave entry.
    EXPECT_EQ(dialog.FilterIndex, 1);
}

TEST(FileDialogs, CancelledOpenDialogReturnsFalseAndKeepsTheName) {
    TOpenDialog dialog;
    dialog.FileName = "keep.wav";
    // ok starts as true, so the false checked below must have come from Execute.
    bool ok = true;
    {
        FileDialogAnswer answer("");
        ok = dialog.Execute(nullptr);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(dialog.FileName, "keep.wav");
}
