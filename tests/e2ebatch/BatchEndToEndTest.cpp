// The batch export in a real Kestrune.exe: three WAV files opened together through File > Open, then
// File > Batch Export run twice, to MP3 through LAME and to WMA, into a folder chosen in the batch
// dialog. The test works the program by keys as a user does, reads its windows from outside, and
// decodes what it wrote with the program's own decoder libraries.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "Gorrimel.h"
#include "Nestovar.h"
#include "TestSupport.h"

namespace {

using codectest::Pcm;

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kAllConverted = "All opened files converted successfully.";

struct ChildSearch {
    std::string className;
    std::string text;
    HWND found;
};

BOOL CALLBACK FindChild(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ChildSearch*>(param);
    if (!search->className.empty() && testsupport::ClassNameOf(window) != search->className) return TRUE;
    if (!search->text.empty() && testsupport::TextOf(window) != search->text) return TRUE;
    search->found = window;
    return FALSE;
}

// The first child of the class (empty: any) and text (empty: any).
HWND Child(HWND parent, const std::string& className, const std::string& text) {
    ChildSearch search{className, text, nullptr};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WithoutTrailingSlash(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// The program's shown windows, for a failure's message.
std::string ShownWindows(DWORD processId) {
    std::string list;
    for (HWND w : testsupport::FindTopWindows("", "", processId))
        if (IsWindowVisible(w)) {
            list += " [" + testsupport::ClassNameOf(w) + " \"" + testsupport::TextOf(w) + "\":";
            for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                list += " " + testsupport::ClassNameOf(c) + (IsWindowEnabled(c) ? "" : "(grey)") + "\"" +
                        testsupport::TextOf(c) + "\"";
            list += "]";
        }
    return list;
}

// The control with the keyboard focus in the window's thread.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Tabs through the window's controls, as a user does, until the control has the focus.
bool TabTo(HWND window, HWND control) {
    if (!testsupport::Activate(window)) return false;
    for (int presses = 0; presses < 12; ++presses) {
        if (testsupport::PumpUntil([&] { return FocusOf(window) == control; }, 300)) return true;
        testsupport::PressKeys(0, VK_TAB);
    }
    return false;
}

double Seconds(const Pcm& pcm) { return double(pcm.frames()) / pcm.rate; }

bool DecodeMp3(const std::string& mp3, const std::string& wave) {
    auto decode = codectest::Bind<decltype(&ConvertMP3FileIntoWave)>(codectest::LoadFromBin("Nestovar.dll"),
                                                                      "ConvertMP3FileIntoWave");
    return decode && decode(mp3.c_str(), wave.c_str()) == 0;
}

bool DecodeWma(const std::string& wma, const std::string& wave) {
    auto decode = codectest::Bind<decltype(&ConvertWmaFileIntoWave)>(codectest::LoadFromBin("Gorrimel.dll"),
                                                                      "ConvertWmaFileIntoWave");
    int32_t cancel = 0, percent = 0, status = 1;
    if (!decode) return false;
    decode(wma.c_str(), wave.c_str(), &cancel, &percent, &status);
    return status == 0;
}

class BatchEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Nestovar.dll",
                                                                "Pavrinth.dll", "lame_enc.dll", "Gorrimel.dll",
                                                                "Gusperra.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        settings.SetDword("Song Info Dialog", 0);
        // The MP3 dialog offers its own first choice, not one an earlier run left.
        settings.DeleteValue("MP3 Export Codec");
        settings.DeleteValue("MP3 Export BitRate");
    }

    // Opens one of the main window's menus and picks an item by its letter.
    void MenuItem(char menu, char item) {
        ASSERT_TRUE(testsupport::OpenMenuOf(mainWindow, kestrune.Id(), menu));
        PostMessageA(mainWindow, WM_CHAR, item, 0);
    }

    // Waits for the program's next message box, checks its text and answers OK.
    void ExpectMessage(const std::string& text, DWORD boundMs) {
        HWND box = testsupport::WaitForMessageBox(kestrune.Id(), boundMs);
        const std::string state = " written:" + ::testing::PrintToString(testsupport::FilesIn(out.Path())) +
                                  " shown:" + ShownWindows(kestrune.Id());
        ASSERT_NE(box, nullptr) << "no message after the batch;" << state;
        EXPECT_EQ(testsupport::MessageBoxText(box), text) << state;
        ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box); }));
    }

    // File > Batch Export: the options dialog, once it shows.
    HWND OpenBatchOptions() {
        MenuItem('f', 'b');
        return testsupport::WaitForWindow("TBatchProcessParamSelectionForm", "Arvane Audio Kestrune Batch Processing",
                                          kestrune.Id());
    }

    // Presses a button of a window by its Alt letter, with the window in front as the user has it.
    void PressAlt(HWND window, char letter) {
        ASSERT_TRUE(testsupport::Activate(window)) << testsupport::ClassNameOf(window) << " does not come to front";
        testsupport::PressKeys(VK_MENU, letter);
    }

    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::TempFolder files, out, temp;
    testsupport::ChildProcess kestrune;
    HWND mainWindow = nullptr;
};

TEST_F(BatchEndToEndTest, ThreeOpenWavesAreExportedToMp3AndToWmaIntoTheChosenFolder) {
    struct Source {
        const char* name;
        Pcm pcm;
        double hz;
        std::string bytes;
    };
    std::vector<Source> sources = {{"low", codectest::Sine(44100, 2, 66150, 440.0, 0.5), 440.0, {}},
                                   {"mid", codectest::Sine(44100, 1, 30000, 700.0, 0.5), 700.0, {}},
                                   {"high", codectest::Sine(22050, 1, 22050, 1000.0, 0.5), 1000.0, {}}};
    for (Source& s : sources) {
        codectest::WriteWave(files.Path() + s.name + ".wav", s.pcm);
        s.bytes = testsupport::ReadAll(files.Path() + s.name + ".wav");
    }

    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(mainWindow, nullptr);

    // File > Open: the folder typed and Enter, then the three names at once and Enter.
    MenuItem('f', 'o');
    HWND open = testsupport::WaitForFileDialog(kestrune.Id());
    ASSERT_NE(open, nullptr);
    HWND name = testsupport::FileNameBox(open);
    const std::string folder = WithoutTrailingSlash(files.Path());
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    PostMessageA(name, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(name).empty(); }))
        << "the dialog goes into the folder";
    const std::string all = "\"low.wav\" \"mid.wav\" \"high.wav\"";
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(all.c_str()));
    PostMessageA(name, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": high.wav" && IsWindowEnabled(mainWindow); },
        20000))
        << "the files open, the last one current: " << testsupport::TextOf(mainWindow);

    // Batch Export to MP3: the first showing offers the temp-files folder; the output folder is typed
    // into the box (set by a message: typing a path key by key gains nothing) and Alt+N goes on.
    HWND options = OpenBatchOptions();
    ASSERT_NE(options, nullptr) << "the batch dialog shows";
    HWND location = testsupport::FirstEdit(options);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(WithoutTrailingSlash(testsupport::TextOf(location)), WithoutTrailingSlash(temp.Path()));
    const std::string outFolder = WithoutTrailingSlash(out.Path());
    SendMessageA(location, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(outFolder.c_str()));
    PressAlt(options, 'N');

    // The first file's MP3 dialog waits for Start and offers LAME's highest rate, 320 kbit/s. The second
    // file starts by itself at that rate; the third, at 22.05 kHz, has no such rate, so the dialog asks
    // again with its lists enabled.
    HWND mp3Dialog = testsupport::WaitForWindow("TWaveToMP3ConversionForm", "Arvane Audio Kestrune MP3 Conversion",
                                                kestrune.Id(), 20000);
    ASSERT_NE(mp3Dialog, nullptr) << "the MP3 dialog shows";
    auto waitingForStart = [&] {
        HWND start = Child(mp3Dialog, "", "&Start");
        HWND rates = GetWindow(Child(mp3Dialog, "ComboBox", ""), GW_HWNDNEXT);
        return IsWindowVisible(mp3Dialog) && start && IsWindowEnabled(start) && rates && IsWindowEnabled(rates);
    };
    ASSERT_TRUE(testsupport::PumpUntil(waitingForStart)) << ShownWindows(kestrune.Id());
    EXPECT_EQ(testsupport::TextOf(GetWindow(Child(mp3Dialog, "ComboBox", ""), GW_HWNDNEXT)), "320");
    PressAlt(mp3Dialog, 'S');
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::FilesIn(out.Path(), "mid.mp3").size() == 1 && waitingForStart(); }, 60000))
        << "the 22.05 kHz file asks for a rate:" << ShownWindows(kestrune.Id());
    PressAlt(mp3Dialog, 'S');
    ExpectMessage(kAllConverted, 60000);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }));

    // Batch Export to WMA: the folder is remembered; Tab to the format list and Down; "Edit ID3 Tag" goes grey.
    options = OpenBatchOptions();
    ASSERT_NE(options, nullptr);
    location = testsupport::FirstEdit(options);
    EXPECT_EQ(WithoutTrailingSlash(testsupport::TextOf(location)), outFolder);
    HWND format = Child(options, "ComboBox", "");
    HWND tags = Child(options, "", "Edit &ID3 Tag for each file");
    ASSERT_NE(format, nullptr);
    ASSERT_NE(tags, nullptr);
    EXPECT_TRUE(IsWindowEnabled(tags));
    ASSERT_TRUE(TabTo(options, format)) << "Tab reaches the format list";
    testsupport::PressKeys(0, VK_DOWN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(format) == "WMA"; }, 5000));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowEnabled(tags); }, 5000));
    PressAlt(options, 'N');

    // The first file's export dialog waits for Export; the others start by themselves.
    HWND wmaDialog = testsupport::WaitForWindow("TWMAExportFormForBurn", "", kestrune.Id(), 20000);
    ASSERT_NE(wmaDialog, nullptr) << "the WMA dialog shows";
    HWND exportButton = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return (exportButton = Child(wmaDialog, "", "&Export")) && IsWindowEnabled(exportButton); }));
    PressAlt(wmaDialog, 'E');
    ExpectMessage(kAllConverted, 60000);
    if (HasFatalFailure()) return;

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit(30000)) << "the program ends when its main window closes:" << ShownWindows(kestrune.Id());
    EXPECT_EQ(kestrune.ExitCode(), 0u);

    // Exactly the six files, nothing half-written beside them; the sources untouched; no temp files.
    std::vector<std::string> written = testsupport::FilesIn(out.Path());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"high.mp3", "high.wma", "low.mp3", "low.wma", "mid.mp3", "mid.wma"}));
    for (const Source& s : sources)
        EXPECT_TRUE(testsupport::ReadAll(files.Path() + s.name + ".wav") == s.bytes) << s.name << ".wav was changed";
    EXPECT_EQ(testsupport::FilesIn(temp.Path()), std::vector<std::string>{});

    // Each file holds its own source's sound and length: MP3 to the frame, WMA within one codec block.
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string mp3Wave = files.Path() + s.name + "-mp3.wav";
        ASSERT_TRUE(DecodeMp3(out.Path() + s.name + ".mp3", mp3Wave));
        Pcm mp3;
        ASSERT_TRUE(codectest::ReadWave(mp3Wave, &mp3));
        EXPECT_EQ(mp3.rate, s.pcm.rate);
        EXPECT_EQ(mp3.frames(), s.pcm.frames());
        EXPECT_NEAR(codectest::Frequency(mp3, 0, 2000), s.hz, s.hz / 100);

        const std::string wmaWave = files.Path() + s.name + "-wma.wav";
        ASSERT_TRUE(DecodeWma(out.Path() + s.name + ".wma", wmaWave));
        Pcm wma;
        ASSERT_TRUE(codectest::ReadWave(wmaWave, &wma));
        EXPECT_GE(Seconds(wma) + 0.001, Seconds(s.pcm));
        EXPECT_LT(Seconds(wma), Seconds(s.pcm) + 2048.0 / wma.rate);
        EXPECT_NEAR(codectest::Frequency(wma, 0, 4096), s.hz, s.hz / 100);
    }
}

// A file that cannot be written is reported by name after the batch, to MP3 and to WMA alike, and the
// batch does not claim that everything was converted. The second file's targets are older files that
// "Overwrite existing files" may not replace (an MP3 marked hidden as well as read-only, a read-only WMA):
// they exist after the run, which proves nothing. An older MP3 marked only read-only is replaced.
TEST_F(BatchEndToEndTest, AFileThatCannotBeWrittenIsNamedAfterTheBatch) {
    const std::string first = files.Path() + "first.wav", second = files.Path() + "second.wav";
    codectest::WriteWave(first, codectest::Sine(44100, 2, 44100, 440.0, 0.5));
    codectest::WriteWave(second, codectest::Sine(44100, 2, 44100, 700.0, 0.5));
    const struct {
        const char* name;
        DWORD attributes;
    } older[] = {{"first.mp3", FILE_ATTRIBUTE_READONLY},
                 {"second.mp3", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
                 {"second.wma", FILE_ATTRIBUTE_READONLY}};
    for (const auto& o : older) {
        codectest::WriteBytes(out.Path() + o.name, "an older export");
        ASSERT_TRUE(SetFileAttributesA((out.Path() + o.name).c_str(), o.attributes));
    }

    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {first, second}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": second.wav" && IsWindowEnabled(mainWindow); },
        20000))
        << testsupport::TextOf(mainWindow);
    const std::string outFolder = WithoutTrailingSlash(out.Path());
    // The converter's own message for the failed file, then the file by name; then the batch is over: the
    // main window takes input again, and no box (such as "all converted") follows.
    auto failureReported = [&](const std::string& message) {
        ExpectMessage(message, 60000);
        if (HasFatalFailure()) return;
        ExpectMessage("The following files couldnot be converted:\n(1) second.wav", 20000);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }, 20000)) << ShownWindows(kestrune.Id());
        for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune.Id()))
            EXPECT_FALSE(IsWindowVisible(box)) << testsupport::MessageBoxText(box);
    };

    // To MP3, overwriting: the first file through the dialog's Start, the second by itself.
    HWND options = OpenBatchOptions();
    ASSERT_NE(options, nullptr);
    SendMessageA(testsupport::FirstEdit(options), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(outFolder.c_str()));
    HWND overwrite = Child(options, "", "&Overwrite existing files");
    ASSERT_NE(overwrite, nullptr);
    PressAlt(options, 'O');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return SendMessageA(overwrite, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000));
    PressAlt(options, 'N');
    HWND mp3Dialog = testsupport::WaitForWindow("TWaveToMP3ConversionForm", "Arvane Audio Kestrune MP3 Conversion",
                                                kestrune.Id(), 20000);
    ASSERT_NE(mp3Dialog, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        HWND start = Child(mp3Dialog, "", "&Start");
        return IsWindowVisible(mp3Dialog) && start && IsWindowEnabled(start);
    }));
    PressAlt(mp3Dialog, 'S');
    failureReported("Error : The file " + out.Path() +
                    "second.mp3 cannot be replaced: it is marked read-only, hidden. Please clear its marks or choose "
                    "another name, and try again.");
    if (HasFatalFailure()) return;
    EXPECT_GT(testsupport::ReadAll(out.Path() + "first.mp3").size(), 1000u) << "the read-only older file was replaced";

    // To WMA, with the overwrite remembered: the same file fails, the same way.
    options = OpenBatchOptions();
    ASSERT_NE(options, nullptr);
    HWND format = Child(options, "ComboBox", "");
    ASSERT_TRUE(TabTo(options, format));
    testsupport::PressKeys(0, VK_DOWN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(format) == "WMA"; }, 5000));
    PressAlt(options, 'N');
    HWND wmaDialog = testsupport::WaitForWindow("TWMAExportFormForBurn", "", kestrune.Id(), 20000);
    ASSERT_NE(wmaDialog, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        HWND exportButton = Child(wmaDialog, "", "&Export");
        return exportButton && IsWindowEnabled(exportButton);
    }));
    PressAlt(wmaDialog, 'E');
    failureReported("File is in use by some other application or already open. Please close the file to start WMA Export.");
    if (HasFatalFailure()) return;

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit(30000)) << ShownWindows(kestrune.Id());
    for (const char* older : {"second.mp3", "second.wma"}) {
        EXPECT_EQ(testsupport::ReadAll(out.Path() + older), "an older export") << older;
        SetFileAttributesA((out.Path() + older).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::vector<std::string> written = testsupport::FilesIn(out.Path());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"first.mp3", "first.wma", "second.mp3", "second.wma"}));
}

// Cancel in the "Changing Format..." window, where the first file is copied at a rate and width the MP3
// encoders take, ends the whole batch as Cancel in the MP3 dialog does: after the abort message nothing
// follows (no MP3 dialog for the next file, no list of files "could not be converted"), and nothing is written.
TEST_F(BatchEndToEndTest, CancelWhileTheFirstFileIsPreparedEndsTheBatch) {
    testsupport::Mp3AcmCodecStandIn codecFile;
    ASSERT_TRUE(codecFile.Present());
    // Four hours at 8 kHz, 8 bits: its 11,025 Hz 16-bit copy takes a moment even on a fast machine.
    const std::string first = files.Path() + "long.wav", second = files.Path() + "short.wav";
    codectest::WriteBytes(first, testsupport::WaveBytes(8000, 8, 1, 8000 * 3600 * 4));
    codectest::WriteWave(second, codectest::Sine(44100, 2, 44100, 700.0, 0.5));

    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {first, second}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": short.wav" && IsWindowEnabled(mainWindow); },
        60000))
        << testsupport::TextOf(mainWindow);

    HWND options = OpenBatchOptions();
    ASSERT_NE(options, nullptr);
    const std::string outFolder = WithoutTrailingSlash(out.Path());
    SendMessageA(testsupport::FirstEdit(options), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(outFolder.c_str()));
    PressAlt(options, 'N');
    ExpectMessage("Warning: In order to encode the selected file to MP3, the source format will first be upgraded to 11025 "
                  "Khz, 16 bits, Mono.",
                  60000);
    if (HasFatalFailure()) return;

    HWND progress = testsupport::WaitForWindow("TProgressBarForm", "Changing Format...", kestrune.Id(), 20000);
    ASSERT_NE(progress, nullptr) << "the copy runs under the progress window";
    HWND bar = FindWindowExA(progress, nullptr, "msctls_progress32", nullptr);
    HWND cancel = Child(progress, "", "Cancel");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return SendMessageA(bar, PBM_GETPOS, 0, 0) > 0; }, 20000));
    ASSERT_TRUE(testsupport::Activate(progress));
    testsupport::ClickWindow(cancel);
    ExpectMessage("Warning: User has aborted the process.", 20000);
    if (HasFatalFailure()) return;

    // The batch is over: the editor takes input, and for a while nothing else shows.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }, 20000)) << ShownWindows(kestrune.Id());
    auto somethingShows = [&] {
        for (const char* kind : {"#32770", "TWaveToMP3ConversionForm", "TProgressBarForm"})
            for (HWND w : testsupport::FindTopWindows(kind, "", kestrune.Id()))
                if (IsWindowVisible(w)) return true;
        return false;
    };
    EXPECT_FALSE(testsupport::PumpUntil(somethingShows, 3000)) << "the batch went on:" << ShownWindows(kestrune.Id());
    EXPECT_EQ(testsupport::TextOf(mainWindow), std::string(kTitle) + ": short.wav");

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit(30000)) << "the documents are as they were:" << ShownWindows(kestrune.Id());
    EXPECT_EQ(testsupport::FilesIn(out.Path()), std::vector<std::string>());
    EXPECT_EQ(testsupport::FilesIn(temp.Path()), std::vector<std::string>());
}

}  // namespace
