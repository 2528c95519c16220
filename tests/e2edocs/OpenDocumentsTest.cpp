// Opening documents in a real Kestrune.exe the way a user meets it: files on the command line and
// from a second start, the File > Open dialog, files that cannot be opened and a full temp disk. The
// test reads the program's windows from outside: the main window's caption, its Window menu, its
// message boxes and the temp files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::ChildProcess;

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";

using testsupport::OggBytes;
using testsupport::WaveBytes;

// Types into the file-name box and presses Open, as the user does; the dialog has handled the press
// when this returns.
bool TypeAndOpen(HWND dialog, const std::string& text) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(testsupport::FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_ABORTIFHUNG, 5000, &result))
        return false;
    return SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)), SMTO_ABORTIFHUNG, 10000,
                               &result) != 0;
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of("\r\n ") + 1);
    return text;
}

class OpenDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"}); !missing.empty())
            GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty())
            << "another Kestrune runs in this prefix; its semaphore would make ours a second start";
        // The update check's window would stand in front of the editor.
        settings.SetDword("Check For Update", 0);
        // Save As would first ask for the song information, which these tests do not answer.
        settings.SetDword("Song Info Dialog", 0);
        settings.SetString("Temp Path", temp.Path());
    }

    // A test must never hang: whatever the program is doing, it goes.
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    // Starts the program (in the given folder, else its own) and waits for its main window.
    bool Start(const std::vector<std::string>& args, const std::string& folder = std::string()) {
        kestrune.reset(new ChildProcess);
        const bool started = folder.empty() ? testsupport::StartKestrune(*kestrune, args)
                                            : kestrune->Start(testsupport::BinFolder() + "Kestrune.exe", args, folder);
        if (!started) return false;
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
        return mainWindow != nullptr;
    }

    // Waits until the main window's caption is the text, and says what it is.
    std::string WaitForCaption(const std::string& caption) {
        testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == caption; });
        return testsupport::TextOf(mainWindow);
    }

    // Closes the main window as the user does; a clean end means no command was left running.
    void CloseNormally() {
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        const bool ended = kestrune->WaitForExit();
        if (!ended)
            for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune->Id()))
                ADD_FAILURE() << "still shown: \"" << testsupport::MessageBoxText(box) << "\"";
        ASSERT_TRUE(ended) << "the program ends when its main window closes";
        EXPECT_EQ(kestrune->ExitCode(), 0u);
    }

    // Wine's user32 does not read the menus of another process, so the test works the main window's
    // menus through the keyboard as a user does: Alt and the menu's letter, then keys in its popup.
    bool OpenMenu(char letter) {
        return testsupport::OpenMenuOf(mainWindow, kestrune->Id(), letter);
    }

    void PressKey(UINT key) { PostMessageA(mainWindow, WM_KEYDOWN, key, 0); }

    // File > Open... (Alt+F, O).
    bool ChooseFileOpen() {
        if (!OpenMenu('f')) return false;
        PostMessageA(mainWindow, WM_CHAR, 'o', 0);
        return true;
    }

    // Holds when the last items of the Window menu are the documents in this order, the last one
    // current: each item, chosen in turn, makes its document current (the caption names it).
    ::testing::AssertionResult WindowMenuLists(const std::vector<std::string>& names) {
        const size_t n = names.size();
        if (testsupport::TextOf(mainWindow) != std::string(kTitle) + ": " + names.back())
            return ::testing::AssertionFailure() << "the last document is not the current one";
        // From the item above the last upwards, then the last one: with the right list every choice
        // changes the current document, so the test can wait for the change before it looks.
        for (size_t step = 1; step <= n; ++step) {
            const size_t fromEnd = step % n;
            const std::string before = testsupport::TextOf(mainWindow);
            if (!OpenMenu('w')) return ::testing::AssertionFailure() << "the Window menu does not open";
            PressKey(VK_END);
            for (size_t i = 0; i < fromEnd; ++i) PressKey(VK_UP);
            PressKey(VK_RETURN);
            testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) != before; });
            const std::string caption = testsupport::TextOf(mainWindow);
            const std::string expected = std::string(kTitle) + ": " + names[n - 1 - fromEnd];
            if (caption != expected)
                return ::testing::AssertionFailure() << "the item " << fromEnd << " above the last one left \""
                                                     << caption << "\" current, not \"" << expected << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    // The document bar's buttons from left to right; the bar is the window that holds the current
    // document's button (bar receives it when given).
    std::vector<HWND> DocumentButtonWindows(HWND* bar = nullptr) {
        const std::string caption = testsupport::TextOf(mainWindow);
        const std::string prefix = std::string(kTitle) + ": ";
        if (caption.compare(0, prefix.size(), prefix) != 0) return {};
        struct Search {
            std::string name;
            HWND main;
            HWND bar;
        } search{caption.substr(prefix.size()), mainWindow, nullptr};
        EnumChildWindows(
            mainWindow,
            [](HWND w, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                if (GetParent(w) == s->main || testsupport::TextOf(w) != s->name) return TRUE;
                s->bar = GetParent(w);
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (bar) *bar = search.bar;
        std::vector<std::pair<LONG, HWND>> buttons;
        for (HWND b = search.bar ? GetWindow(search.bar, GW_CHILD) : nullptr; b; b = GetWindow(b, GW_HWNDNEXT)) {
            if (!IsWindowVisible(b)) continue;
            RECT r;
            GetWindowRect(b, &r);
            buttons.emplace_back(r.left, b);
        }
        std::sort(buttons.begin(), buttons.end());
        std::vector<HWND> windows;
        for (const auto& b : buttons) windows.push_back(b.second);
        return windows;
    }

    // The captions of the document bar's buttons from left to right.
    std::vector<std::string> DocumentButtons() {
        std::vector<std::string> names;
        for (HWND button : DocumentButtonWindows()) names.push_back(testsupport::TextOf(button));
        return names;
    }

    // Holds when the buttons share the bar as its width allows: side by side from its left edge, each
    // 162 pixels wide or the bar's width divided among them, all inside it.
    ::testing::AssertionResult ButtonsShareTheBar() {
        HWND bar = nullptr;
        const std::vector<HWND> buttons = DocumentButtonWindows(&bar);
        if (!bar || buttons.empty()) return ::testing::AssertionFailure() << "no document bar";
        RECT area{};
        GetClientRect(bar, &area);
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&area), 2);
        const LONG n = LONG(buttons.size()), barWidth = area.right - area.left;
        const LONG width = n * 162 >= barWidth ? barWidth / n : 162;
        for (LONG i = 0; i < n; ++i) {
            RECT r{}, both{};
            GetWindowRect(buttons[size_t(i)], &r);
            if (!IntersectRect(&both, &r, &area) || !EqualRect(&both, &r))
                return ::testing::AssertionFailure() << testsupport::TextOf(buttons[size_t(i)]) << " at " << r.left << ".."
                                                     << r.right << " leaves the bar's " << area.left << ".." << area.right;
            if (r.left - area.left != i * width || r.right - r.left != width)
                return ::testing::AssertionFailure() << testsupport::TextOf(buttons[size_t(i)]) << " at " << r.left - area.left
                                                     << ", " << r.right - r.left << " wide in a bar of " << barWidth;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> BoxesShown() {
        std::vector<std::string> texts;
        for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune->Id()))
            if (IsWindowVisible(box)) texts.push_back(testsupport::MessageBoxText(box));
        return texts;
    }

    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::TempFolder files;
    testsupport::TempFolder temp;
    std::unique_ptr<ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

TEST_F(OpenDocumentsTest, CommandLineFilesOpenAndASecondStartHandsItsFileOver) {
    const std::string a = files.WriteFile("first.wav", WaveBytes(22050, 16, 2, 22050));
    const std::string b = files.WriteFile("second.wav", WaveBytes(8000, 8, 1, 8000));
    ASSERT_TRUE(Start({a, b}));
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: second.wav"), "Arvane Audio Kestrune: second.wav")
        << "the last file opened is the current document";
    EXPECT_EQ(DocumentButtons(), (std::vector<std::string>{"first.wav", "second.wav"})) << "in the order given";
    EXPECT_TRUE(WindowMenuLists({"first.wav", "second.wav"}));
    EXPECT_TRUE(BoxesShown().empty());

    const std::string c = files.WriteFile("third song.wav", WaveBytes(44100, 16, 1, 4410));
    ChildProcess second;
    ASSERT_TRUE(testsupport::StartKestrune(second, {c}));
    ASSERT_TRUE(second.WaitForExit()) << "a second start only hands its parameters over";
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: third song.wav"), "Arvane Audio Kestrune: third song.wav");
    EXPECT_EQ(DocumentButtons(), (std::vector<std::string>{"first.wav", "second.wav", "third song.wav"}));
    EXPECT_TRUE(WindowMenuLists({"first.wav", "second.wav", "third song.wav"}));
    EXPECT_EQ(testsupport::FindTopWindows("TMainForm", kTitle).size(), 1u) << "no second main window";
    EXPECT_TRUE(BoxesShown().empty());

    CloseNormally();
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty()) << "closing the documents removes their temp files";
}

// The document bar follows the window's size: documents opened while the window is maximised get
// buttons as wide as the wide bar allows; restored, every button lies inside the narrower bar again,
// and a click on the last one switches to its document.
TEST_F(OpenDocumentsTest, TheDocumentBarFollowsMaximiseAndRestore) {
    std::vector<std::string> paths, names;
    for (int i = 1; i <= 6; ++i) {
        names.push_back("take" + std::to_string(i) + ".wav");
        paths.push_back(files.WriteFile(names.back(), WaveBytes(8000, 16, 1, 800)));
    }
    ASSERT_TRUE(Start({paths[0]}));
    const std::string title = std::string(kTitle) + ": ";
    ASSERT_EQ(WaitForCaption(title + "take1.wav"), title + "take1.wav");
    ASSERT_TRUE(testsupport::Activate(mainWindow));

    // View > Full Screen (Alt+V, F); then a second start hands the other five over.
    ASSERT_TRUE(OpenMenu('v'));
    PostMessageA(mainWindow, WM_CHAR, 'f', 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsZoomed(mainWindow) != FALSE; })) << "maximised";
    ChildProcess second;
    ASSERT_TRUE(testsupport::StartKestrune(second, std::vector<std::string>(paths.begin() + 1, paths.end())));
    ASSERT_TRUE(second.WaitForExit());
    ASSERT_EQ(WaitForCaption(title + "take6.wav"), title + "take6.wav");
    EXPECT_TRUE(ButtonsShareTheBar()) << "maximised";
    std::vector<HWND> buttons = DocumentButtonWindows();
    ASSERT_EQ(buttons.size(), 6u);
    testsupport::ClickWindow(buttons.front());
    ASSERT_EQ(WaitForCaption(title + "take1.wav"), title + "take1.wav") << "a click on the first button";

    // The title bar's restore button.
    PostMessageA(mainWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsZoomed(mainWindow); })) << "restored";
    testsupport::PumpUntil([] { return false; }, 300);
    RECT window{};
    GetWindowRect(mainWindow, &window);
    EXPECT_EQ(window.right - window.left, 800);
    EXPECT_EQ(window.bottom - window.top, 600);
    EXPECT_TRUE(ButtonsShareTheBar()) << "restored to 800 x 600";
    EXPECT_EQ(DocumentButtons(), names);

    buttons = DocumentButtonWindows();
    ASSERT_EQ(buttons.size(), 6u);
    testsupport::ClickWindow(buttons.back());
    EXPECT_EQ(WaitForCaption(title + "take6.wav"), title + "take6.wav") << "a click on the last button switches to it";
    EXPECT_TRUE(BoxesShown().empty());
    CloseNormally();
}

// Closing the program with six unsaved documents asks about each from the last one; No lets the last
// one go, Cancel at the second question keeps the program open: the bar shares its width among the
// five documents left, every button inside it, and a click on one switches to its document.
TEST_F(OpenDocumentsTest, ACloseCancelledAtTheSecondQuestionLeavesTheBarLaidOutForTheDocumentsLeft) {
    std::vector<std::string> args, names;
    for (int i = 1; i <= 6; ++i) {
        args.push_back(files.WriteFile("take" + std::to_string(i) + ".wav", WaveBytes(8000, 16, 1, 800)));
        names.push_back("Untitled" + std::to_string(i) + ".wav");
    }
    args.push_back("/Unsaved");  // opened as new copies: each is asked about when it closes
    ASSERT_TRUE(Start(args));
    const std::string title = std::string(kTitle) + ": ";
    ASSERT_EQ(WaitForCaption(title + names.back()), title + names.back());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::OnlyMainWindowShown(mainWindow, kestrune->Id()); }))
        << "the last document's peaks are built";
    ASSERT_TRUE(testsupport::Activate(mainWindow));
    std::vector<HWND> buttons = DocumentButtonWindows();
    ASSERT_EQ(buttons.size(), 6u);
    // The first document current: the last ones close without a switch.
    testsupport::ClickWindow(buttons.front());
    ASSERT_EQ(WaitForCaption(title + names.front()), title + names.front());

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    const std::pair<const char*, int> answers[] = {{"Untitled6.wav", IDNO}, {"Untitled5.wav", IDCANCEL}};
    for (const auto& [name, answer] : answers) {
        HWND box = testsupport::WaitForMessageBoxWith(kestrune->Id(), name);
        ASSERT_NE(box, nullptr) << "asked about " << name;
        EXPECT_TRUE(testsupport::PressMessageBoxButton(box, answer));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box); }));
    }
    ASSERT_TRUE(testsupport::PumpUntil([&] { return DocumentButtons().size() == 5; })) << "one document went";
    EXPECT_TRUE(IsWindowVisible(mainWindow)) << "the program stays open";
    EXPECT_EQ(DocumentButtons(), std::vector<std::string>(names.begin(), names.end() - 1));
    EXPECT_TRUE(ButtonsShareTheBar());
    buttons = DocumentButtonWindows();
    ASSERT_EQ(buttons.size(), 5u);
    testsupport::ClickWindow(buttons.back());
    EXPECT_EQ(WaitForCaption(title + names[4]), title + names[4]) << "a click on the last button switches to it";
    EXPECT_TRUE(BoxesShown().empty());

    // Closed again, each document left is let go.
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    for (int i = 0; i < 5; ++i) {
        HWND box = testsupport::WaitForMessageBox(kestrune->Id());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(testsupport::PressMessageBoxButton(box, IDNO));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box); }));
    }
    ASSERT_TRUE(kestrune->WaitForExit());
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
}

TEST_F(OpenDocumentsTest, RelativeNamesAreFoundInTheFolderEachStartRunsIn) {
    files.WriteFile("first.wav", WaveBytes(22050, 16, 2, 22050));
    ASSERT_TRUE(Start({"first.wav"}, files.Path()));
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: first.wav"), "Arvane Audio Kestrune: first.wav");
    EXPECT_TRUE(BoxesShown().empty());

    // A second start from a folder of its own: its names are resolved there, not in the first
    // instance's folder, and then take their stored spelling.
    testsupport::TempFolder other;
    other.WriteFile("Second Song.wav", WaveBytes(8000, 8, 1, 8000));
    ChildProcess second;
    ASSERT_TRUE(second.Start(testsupport::BinFolder() + "Kestrune.exe", {"SECOND SONG.WAV"}, other.Path()));
    ASSERT_TRUE(second.WaitForExit()) << "a second start only hands its parameters over";
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: Second Song.wav"), "Arvane Audio Kestrune: Second Song.wav");
    EXPECT_EQ(DocumentButtons(), (std::vector<std::string>{"first.wav", "Second Song.wav"}));
    EXPECT_TRUE(BoxesShown().empty());

    CloseNormally();
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
}

// Names of up to 259 characters, the system's limit, reach the program whole, from its own command line
// and from a second start; a longer one is named in a message and the others still open.
TEST_F(OpenDocumentsTest, WholePathsUpToTheSystemsLimitOpenAndLongerOnesAreNamed) {
    const size_t folder = files.Path().size();
    ASSERT_LT(folder, 200u);
    auto nameOf258 = [&](char letter) { return std::string(258 - folder - 4, letter) + ".wav"; };
    const std::string own = files.WriteFile(nameOf258('k'), WaveBytes(22050, 16, 2, 22050));
    const std::string handed = files.WriteFile(nameOf258('m'), WaveBytes(8000, 8, 1, 8000));
    ASSERT_EQ(own.size(), 258u);
    ASSERT_NE(GetFileAttributesA(handed.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string tooLong = "C:\\" + std::string(252, 'x') + "\\y.wav";
    ASSERT_EQ(tooLong.size(), 261u);

    // "A file name can have up to 259 characters": the box names the refused name, in lines that keep
    // it on the screen, and says why.
    auto answerLongNameBox = [&](DWORD process) {
        HWND box = testsupport::WaitForMessageBox(process);
        if (!box) return ::testing::AssertionFailure() << "no message about the long name";
        const std::string text = testsupport::MessageBoxText(box);
        std::string joined;
        for (char c : text)
            if (c != '\r' && c != '\n') joined += c;
        const bool named = joined.find(tooLong) != std::string::npos && text.find(tooLong) == std::string::npos &&
                           text.find("up to 259 characters") != std::string::npos;
        RECT r{};
        GetWindowRect(box, &r);
        const bool onScreen = r.left >= 0 && r.right <= GetSystemMetrics(SM_CXSCREEN);
        const bool owned = testsupport::MessageBoxOwner(box) == mainWindow;
        const std::string caption = testsupport::MessageBoxCaption(box);
        testsupport::PressMessageBoxButton(box, IDOK);
        if (!named || !onScreen || !owned || caption != kTitle)
            return ::testing::AssertionFailure() << "\"" << text << "\" captioned " << caption << " owned " << owned
                                                 << " from x " << r.left << " to " << r.right;
        return ::testing::AssertionSuccess();
    };

    ASSERT_TRUE(Start({tooLong, own}));
    EXPECT_TRUE(answerLongNameBox(kestrune->Id()));
    EXPECT_EQ(WaitForCaption(std::string(kTitle) + ": " + nameOf258('k')), std::string(kTitle) + ": " + nameOf258('k'));

    ChildProcess second;
    ASSERT_TRUE(testsupport::StartKestrune(second, {handed, tooLong}));
    EXPECT_TRUE(answerLongNameBox(second.Id()));
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_EQ(WaitForCaption(std::string(kTitle) + ": " + nameOf258('m')), std::string(kTitle) + ": " + nameOf258('m'))
        << "the first instance opened the whole path";
    EXPECT_EQ(DocumentButtons(), (std::vector<std::string>{nameOf258('k'), nameOf258('m')}));
    EXPECT_TRUE(BoxesShown().empty());

    CloseNormally();
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
}

TEST_F(OpenDocumentsTest, TheOpenDialogOpensSeveralFilesInOrderAndActivatesAnOpenOne) {
    files.WriteFile("alpha.wav", WaveBytes(11025, 16, 1, 11025));
    files.WriteFile("beta.wav", WaveBytes(22050, 8, 2, 2205));
    files.WriteFile("gamma.wav", WaveBytes(8000, 16, 2, 800));
    ASSERT_TRUE(Start({}));

    ASSERT_TRUE(ChooseFileOpen());
    HWND dialog = testsupport::WaitForFileDialog(kestrune->Id());
    ASSERT_NE(dialog, nullptr) << "the program shows the common Open dialog";
    ASSERT_TRUE(TypeAndOpen(dialog, files.Path())) << "into the test's folder";
    ASSERT_TRUE(IsWindow(dialog)) << "a folder is opened in the dialog itself";
    ASSERT_TRUE(TypeAndOpen(dialog, "\"gamma.wav\" \"alpha.wav\" \"beta.wav\""));
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: beta.wav"), "Arvane Audio Kestrune: beta.wav");
    EXPECT_EQ(DocumentButtons(), (std::vector<std::string>{"gamma.wav", "alpha.wav", "beta.wav"}))
        << "opened in the order typed";
    EXPECT_TRUE(WindowMenuLists({"gamma.wav", "alpha.wav", "beta.wav"}));
    EXPECT_TRUE(BoxesShown().empty());

    // The same file in another letter case is the open document: it becomes current, nothing is added.
    ASSERT_TRUE(ChooseFileOpen());
    dialog = testsupport::WaitForFileDialog(kestrune->Id());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(TypeAndOpen(dialog, files.Path()));
    ASSERT_TRUE(TypeAndOpen(dialog, "\"ALPHA.WAV\""));
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: alpha.wav"), "Arvane Audio Kestrune: alpha.wav");
    EXPECT_EQ(DocumentButtons(), (std::vector<std::string>{"gamma.wav", "alpha.wav", "beta.wav"}));
    EXPECT_TRUE(BoxesShown().empty());

    CloseNormally();
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
}

TEST_F(OpenDocumentsTest, FilesThatCannotBeOpenedShowTheirMessageAndLeaveNoTempFile) {
    struct Case {
        const char* name;
        std::string bytes;  // empty: the file does not exist
        std::string text;   // empty: the missing-file text naming the path
    };
    const Case cases[] = {
        {"missing.wav", "", ""},
        {"deep.wav", WaveBytes(44100, 24, 2, 1000),
         "Sorry, format of wave file is not supported. Please choose other wave file."},
        {"alaw.wav", WaveBytes(8000, 8, 1, 8000, 6),
         "Error : Not a PCM Wave file. Non-PCM wave files are not supported. Please choose a PCM format wave file. \n"
         "For more information please contact Arvane Audio technical support. \nError code 110"},
        {"vorbis.wav", OggBytes(), "File Format not Supported by Arvane Audio Kestrune."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes.empty() ? files.Path() + c.name : files.WriteFile(c.name, c.bytes);
        const std::string expected = c.text.empty() ? "Error : The file " + path + " does not exist." : c.text;
        ASSERT_TRUE(Start({path}));
        HWND box = testsupport::WaitForMessageBox(kestrune->Id());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Trimmed(testsupport::MessageBoxText(box)), expected);
        EXPECT_EQ(testsupport::MessageBoxCaption(box), kTitle);
        EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr) << "OK only";
        EXPECT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box); }));

        EXPECT_EQ(testsupport::TextOf(mainWindow), kTitle) << "no document is left";
        CloseNormally();
        EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
        if (!c.bytes.empty()) {
            EXPECT_EQ(testsupport::ReadAll(path), c.bytes) << "the user's file is untouched";
        }
    }
}

// Save As of a WAV whose tag chunk another program wrote keeps every frame of it, though the song
// information shows only some of them.
TEST_F(OpenDocumentsTest, SaveAsKeepsTheFramesOfATagAnotherProgramWrote) {
    const std::string source = files.WriteFile("foreign.wav", testsupport::WaveWithForeignTag());
    ASSERT_TRUE(Start({source}));
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: foreign.wav"), "Arvane Audio Kestrune: foreign.wav");
    ASSERT_TRUE(OpenMenu('f'));
    PostMessageA(mainWindow, WM_CHAR, 's', 0);
    HWND dialog = testsupport::WaitForFileDialog(kestrune->Id());
    ASSERT_NE(dialog, nullptr) << "Save As shows the common dialog";
    const std::string copy = files.Path() + "copy.wav";
    ASSERT_TRUE(TypeAndOpen(dialog, copy));
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: copy.wav"), "Arvane Audio Kestrune: copy.wav");
    // The caption changes inside the save; the command ends once the window takes input again.
    testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow) && BoxesShown().empty(); });
    testsupport::PumpUntil([] { return false; }, 500);
    CloseNormally();
    const std::string saved = testsupport::ReadAll(copy);
    const std::string foreign = testsupport::ForeignId3Tag();
    EXPECT_NE(saved.find(foreign.substr(10)), std::string::npos) << "the title and private frames, byte for byte";
    EXPECT_EQ(testsupport::ReadAll(source), testsupport::WaveWithForeignTag()) << "the user's file is untouched";
}

// The view refuses a "fmt " chunk under 16 bytes with its code 104, the same number as the message id
// of a full temp disk: that refusal must not end the command line as a full disk does.
TEST_F(OpenDocumentsTest, ADamagedWaveOnTheCommandLineDoesNotStopTheFilesAfterIt) {
    std::string bytes = WaveBytes(8000, 16, 1, 800);
    // Cut the fmt chunk to 14 bytes (RIFF header 12, "fmt " header 8, then the chunk's own bytes).
    const uint32_t shortSize = 14;
    memcpy(&bytes[16], &shortSize, 4);
    bytes.erase(20 + 14, 2);
    const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8);
    memcpy(&bytes[4], &riffSize, 4);
    const std::string damaged = files.WriteFile("damaged.wav", bytes);
    const std::string good = files.WriteFile("good.wav", WaveBytes(8000, 16, 1, 800));
    ASSERT_TRUE(Start({damaged, good}));
    HWND box = testsupport::WaitForMessageBox(kestrune->Id());
    ASSERT_NE(box, nullptr) << "the damaged file is refused with a message";
    EXPECT_EQ(testsupport::MessageBoxCaption(box), kTitle);
    EXPECT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    EXPECT_EQ(WaitForCaption("Arvane Audio Kestrune: good.wav"), "Arvane Audio Kestrune: good.wav")
        << "the file after it still opens";
    EXPECT_EQ(DocumentButtons(), (std::vector<std::string>{"good.wav"}));
    CloseNormally();
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
    EXPECT_EQ(testsupport::ReadAll(damaged), bytes) << "the user's file is untouched";
}

TEST_F(OpenDocumentsTest, AFullTempDiskRefusesTheOpenAndStopsTheCommandLine) {
    const std::string disk = testsupport::FullDiskFolder();
    if (disk.empty()) GTEST_SKIP() << "no small disk was mounted (mounting needs root)";
    for (const std::string& name : testsupport::Ktr32Files(disk)) DeleteFileA((disk + name).c_str());
    ULARGE_INTEGER available{}, total{}, totalFree{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(disk.c_str(), &available, &total, &totalFree));
    settings.SetString("Temp Path", disk);

    const std::string big = files.WriteFile("big.wav", WaveBytes(44100, 16, 2, uint32_t(available.QuadPart / 4 + 1000)));
    const std::string small = files.WriteFile("small.wav", WaveBytes(8000, 16, 1, 800));
    ASSERT_TRUE(Start({big, small}));
    HWND box = testsupport::WaitForMessageBox(kestrune->Id());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Trimmed(testsupport::MessageBoxText(box)),
              "Warning : There is not enough free space on your temporary drive. It is recommended to make more free "
              "space available, and try again.?");
    EXPECT_EQ(testsupport::MessageBoxCaption(box), kTitle);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    EXPECT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box); }));

    EXPECT_EQ(testsupport::TextOf(mainWindow), kTitle);
    CloseNormally();
    EXPECT_TRUE(testsupport::Ktr32Files(disk).empty()) << "nothing is left on the temp disk";
    // The refusal ends the command line: the file after it was never opened (an open writes its
    // peak file beside it).
    EXPECT_EQ(GetFileAttributesA((files.Path() + "small.kwp").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
