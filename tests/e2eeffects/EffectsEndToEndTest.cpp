// The effects as a user meets them in a real Kestrune.exe: the vocal-reduction wizard (quick test,
// preview, answer, settings, result window with a retry, keep), the sound warmer from the Effects
// menu, and a third-party effect whose dialog faults. The test reads the result from the editor's temp
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::ChildProcess;

constexpr const char* kTitle = "Arvane Audio Kestrune";

// 16-bit samples, interleaved.
std::string Wave(const std::vector<int16_t>& samples, uint16_t channels) {
    std::string s = testsupport::WaveBytes(44100, 16, channels, static_cast<uint32_t>(samples.size() / channels));
    std::memcpy(&s[44], samples.data(), samples.size() * 2);
    return s;
}

std::string DataOf(const std::string& file) {
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (file.compare(at, 4, "data") == 0) return file.substr(at + 8, std::min<size_t>(size, file.size() - at - 8));
        at += 8 + size + (size & 1);
    }
    return std::string();
}

class EffectsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "KWCCRUI.DLL", "KWCCR32.DLL", "KWTORVUI.DLL",
                                        "KWECHO32.DLL"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs";
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
    }
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    // Starts the program of the bin folder, or the one staged in a folder (with its trailing backslash).
    bool Start(const std::string& file, const std::string& program = std::string()) {
        kestrune.reset(new ChildProcess);
        if (program.empty() ? !testsupport::StartKestrune(*kestrune, {file})
                            : !kestrune->Start(program + "Kestrune.exe", {file}, program))
            return false;
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
        for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune->Id()))
            ADD_FAILURE() << "at start: \"" << testsupport::MessageBoxText(box) << "\"";
        if (!mainWindow) return false;
        return testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow).find(": ") != std::string::npos; });
    }

    bool OpenMenu(char letter) {
        return testsupport::OpenMenuOf(mainWindow, kestrune->Id(), letter, [&] { return Idle(); });
    }

    HWND WaitShown(const std::string& className, const std::string& title) {
        HWND found = nullptr;
        testsupport::PumpUntil(
            [&] {
                for (HWND w : testsupport::FindTopWindows(className, title, kestrune->Id()))
                    if (IsWindowVisible(w) && IsWindowEnabled(w)) found = w;
                return found != nullptr;
            },
            20000);
        return found;
    }

    bool WaitGone(HWND window) {
        return testsupport::PumpUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, 20000);
    }

    // A letter typed into a window: the button whose caption has it as its accelerator is pressed.
    static void Type(HWND window, char letter) { PostMessageA(window, WM_CHAR, static_cast<WPARAM>(letter), 0); }

    // What the program shows, for a failure's message.
    std::string Shown() {
        std::string shown;
        for (HWND w : testsupport::FindTopWindows("", "", kestrune->Id()))
            if (IsWindowVisible(w))
                shown += "[" + testsupport::ClassNameOf(w) + " \"" + testsupport::TextOf(w) + "\"" +
                         (testsupport::ClassNameOf(w) == "#32770" ? " " + testsupport::MessageBoxText(w) : "") + "] ";
        return shown;
    }

    // The editor's temp files with the size of their data (= the original's, > longer).
    std::string Files(size_t originalSize) {
        std::string list;
        for (const std::string& f : testsupport::Ktr32Files(temp.Path())) {
            const size_t n = DataOf(testsupport::ReadAll(temp.Path() + f)).size();
            list += f + (n == originalSize ? "(=) " : n > originalSize ? "(>) " : "(" + std::to_string(n) + ") ");
        }
        return list;
    }

    // A visible child window with this text, or null.
    static HWND FindChild(HWND parent, const std::string& text) {
        return testsupport::FindChildByText(parent, text, true);
    }
    static bool ChildShown(HWND parent, const std::string& text) { return FindChild(parent, text) != nullptr; }

    // No progress window shows and the main window takes input. A command may show several progress
    // windows in turn, with a moment between them that looks idle.
    bool Idle() {
        for (HWND w : testsupport::FindTopWindows("TProgressBarForm", "", kestrune->Id()))
            if (IsWindowVisible(w)) return false;
        return IsWindowEnabled(mainWindow) != FALSE;
    }
    bool WaitIdle() { return testsupport::PumpUntil([&] { return Idle(); }, 20000); }

    // The samples of a temp file of the editor, other than the original, whose data is as long as
    // the original's: the working copy after a run that keeps the length.
    std::vector<int16_t> ProcessedSamples(const std::string& original) {
        std::vector<int16_t> found;
        testsupport::PumpUntil([&] {
            for (const std::string& f : testsupport::Ktr32Files(temp.Path())) {
                const std::string data = DataOf(testsupport::ReadAll(temp.Path() + f));
                if (data.size() == original.size() && data != original) {
                    found.resize(data.size() / 2);
                    std::memcpy(found.data(), data.data(), data.size());
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // A temp file of the editor whose sample data is exactly this.
    bool TempWaveHolds(const std::string& data) {
        return testsupport::PumpUntil([&] {
            for (const std::string& f : testsupport::Ktr32Files(temp.Path()))
                if (DataOf(testsupport::ReadAll(temp.Path() + f)) == data) return true;
            return false;
        });
    }

    testsupport::TempFolder temp;
    testsupport::TempFolder files;
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    std::unique_ptr<ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

TEST_F(EffectsEndToEnd, TheWizardRemovesTheCentreAndKeepsTheResult) {
    // Left and right differ by a known amount: the centre-channel result is their difference.
    std::vector<int16_t> samples;
    std::string expected;
    for (int i = 0; i < 44100; ++i) {
        const int16_t l = static_cast<int16_t>((i * 37) % 20000 - 10000), r = static_cast<int16_t>((i * 11) % 8000);
        samples.push_back(l);
        samples.push_back(r);
        const int16_t d = static_cast<int16_t>(std::max(-32768, std::min(32767, l - r)));
        expected.append(reinterpret_cast<const char*>(&d), 2);
        expected.append(reinterpret_cast<const char*>(&d), 2);
    }
    const std::string path = files.WriteFile("song.wav", Wave(samples, 2));
    ASSERT_TRUE(Start(path));

    ASSERT_TRUE(OpenMenu('t'));
    PostMessageA(mainWindow, WM_CHAR, 'v', 0);
    HWND wizard = WaitShown("TVRUIForm", "Arvane Audio Vocal Reduction Wizard");
    ASSERT_TRUE(wizard) << "Tools > Vocal Reducer opens the wizard";
    EXPECT_FALSE(ChildShown(wizard, "&Yes")) << "the wizard opens without its question";

    Type(wizard, 's');  // the quick test
    HWND preview = WaitShown("TPlaybackForm", "Arvane Audio Vocal Reducer Playback");
    ASSERT_TRUE(preview) << "the quick test's result is previewed";
    Type(preview, 'x');
    ASSERT_TRUE(WaitGone(preview));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ChildShown(wizard, "&Yes"); })) << "then the question shows";

    Type(wizard, 'y');
    HWND settingsDialog = WaitShown("#32770", "Center Channel Removal");
    ASSERT_TRUE(settingsDialog) << "Yes leads to the centre channel removal settings";
    PostMessageA(settingsDialog, WM_KEYDOWN, VK_RETURN, 0);
    HWND result = WaitShown("TCCRUIForm", "Center Channel Removal");
    ASSERT_TRUE(result) << "the result window shows";

    // Not so good: the settings again, a new run on the same input.
    Type(result, 'k');
    settingsDialog = WaitShown("#32770", "Center Channel Removal");
    ASSERT_TRUE(settingsDialog) << "Retry shows the settings again";
    PostMessageA(settingsDialog, WM_KEYDOWN, VK_RETURN, 0);
    result = WaitShown("TCCRUIForm", "Center Channel Removal");
    ASSERT_TRUE(result);

    Type(result, 'e');  // keep the result
    ASSERT_TRUE(WaitGone(result));
    EXPECT_TRUE(TempWaveHolds(expected)) << "the working copy holds the centre-channel result";
    EXPECT_EQ(DataOf(testsupport::ReadAll(path)), Wave(samples, 2).substr(44)) << "the user's file is untouched";
}

TEST_F(EffectsEndToEnd, TheQuickTestRefusesAMonoRecording) {
    std::vector<int16_t> samples(22050, 1000);
    ASSERT_TRUE(Start(files.WriteFile("mono.wav", Wave(samples, 1))));
    ASSERT_TRUE(OpenMenu('t'));
    PostMessageA(mainWindow, WM_CHAR, 'v', 0);
    HWND wizard = WaitShown("TVRUIForm", "Arvane Audio Vocal Reduction Wizard");
    ASSERT_TRUE(wizard);
    Type(wizard, 's');
    HWND box = testsupport::WaitForMessageBox(kestrune->Id());
    ASSERT_TRUE(box);
    EXPECT_NE(testsupport::MessageBoxText(box).find("Error code 477"), std::string::npos);
    testsupport::PressMessageBoxButton(box, IDOK);
    testsupport::PumpUntil([&] { return !IsWindow(box); });
    EXPECT_FALSE(ChildShown(wizard, "&Yes")) << "the question stays hidden";
    Type(wizard, 'c');
    EXPECT_TRUE(WaitGone(wizard));
}

// Sets an environment variable for the scope; the program started meanwhile inherits it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) { SetEnvironmentVariableA(name, value); }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, nullptr); }

private:
    const char* name_;
};

// A third-party effect whose settings dialog writes through a null pointer as it opens: the program
// tells it, takes the dialog down and goes on; the change made before is still there and saves.
TEST_F(EffectsEndToEnd, AnEffectWhoseDialogFaultsIsToldAndTheDocumentStillSaves) {
    if (const std::string missing = testsupport::MissingBeside({"ScriptUi.dll", "ScriptEngine.dll"}); !missing.empty())
        GTEST_SKIP() << missing << " is not built beside the test";
    testsupport::TempFolder program;
    ASSERT_TRUE(testsupport::StageKestrune(program.Path(), {}));
    const std::string bin = testsupport::BinFolder();
    ASSERT_TRUE(CopyFileA((bin + "ScriptUi.dll").c_str(), (program.Path() + "KWSCRIPTUI.DLL").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((bin + "ScriptEngine.dll").c_str(), (program.Path() + "KWSCRIPT32.DLL").c_str(), FALSE));
    const ScopedVariable name("SCRIPT_EFFECT_NAME", "&Zapper"), dialog("SCRIPT_EFFECT_DIALOG", "fault-in-dialog");

    std::vector<int16_t> samples(2 * 22050);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 13) % 6000 - 3000);
    const std::string song = files.WriteFile("song.wav", Wave(samples, 2));
    const std::string original = Wave(samples, 2).substr(44);
    ASSERT_TRUE(Start(song, program.Path()));

    // A change not saved yet: the sound warmer adds its tail.
    ASSERT_TRUE(OpenMenu('c'));
    PostMessageA(mainWindow, WM_CHAR, 'w', 0);
    HWND warmer = WaitShown("#32770", "Sound Warmer");
    ASSERT_TRUE(warmer);
    PostMessageA(warmer, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitGone(warmer));
    ASSERT_TRUE(WaitIdle()) << Shown();

    ASSERT_TRUE(OpenMenu('c'));
    PostMessageA(mainWindow, WM_CHAR, 'z', 0);
    HWND box = testsupport::WaitForMessageBoxWith(kestrune->Id(), "Exception while showing user interface", 20000);
    ASSERT_TRUE(box) << "the fault is told; " << Shown();
    EXPECT_EQ(testsupport::MessageBoxText(box),
              "Error: Exception while showing user interface for effect.  Please try again. If the problem "
              "persists, please contact Arvane Audio Support.");
    testsupport::PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::OnlyMainWindowShown(mainWindow, kestrune->Id()); }))
        << "the faulted dialog is gone and the main window takes input; " << Shown();
    EXPECT_NE(testsupport::TextOf(mainWindow).find(": song.wav"), std::string::npos) << "the document is still open";

    // File > Save (the item below New and Open) writes the changed sound over the song.
    ASSERT_TRUE(OpenMenu('f')) << Shown();
    for (UINT key : {VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(mainWindow, WM_KEYDOWN, key, 0);
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] {
            const std::string data = DataOf(testsupport::ReadAll(song));
            return data.size() > original.size() && data.compare(0, 4, original, 0, 4) == 0;
        },
        20000))
        << "the song holds the warmed sound; " << Shown();
    kestrune->Kill();  // before its folder goes
}

TEST_F(EffectsEndToEnd, TheSoundWarmerFromTheEffectsMenuAddsItsTail) {
    std::vector<int16_t> samples(2 * 22050);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 13) % 6000 - 3000);
    ASSERT_TRUE(Start(files.WriteFile("voice.wav", Wave(samples, 2))));
    const std::string original = Wave(samples, 2).substr(44);
    ASSERT_TRUE(OpenMenu('c'));
    PostMessageA(mainWindow, WM_CHAR, 'w', 0);
    HWND dialog = WaitShown("#32770", "Sound Warmer");
    ASSERT_TRUE(dialog) << "Effects > Sound Warmer shows its settings";
    // The settings show once the working copy is made (it is written beside its name and moved
    // there). It keeps its name through the run: the effect writes a file of its own, which grows
    // past the original too, and moves it onto the working copy at the end.
    std::string working;
    for (const std::string& f : testsupport::Ktr32Files(temp.Path()))
        if (DataOf(testsupport::ReadAll(temp.Path() + f)) == original) {
            EXPECT_TRUE(working.empty()) << "one working copy: " << Files(original.size());
            working = f;
        }
    ASSERT_FALSE(working.empty()) << Files(original.size());
    PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitGone(dialog));
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const std::string data = DataOf(testsupport::ReadAll(temp.Path() + working));
        return data.size() > original.size() && data.compare(0, 4, original, 0, 4) == 0;
    }, 20000)) << "the working copy has the echo's tail; " << Shown() << Files(original.size());
    EXPECT_TRUE(TempWaveHolds(original)) << "the old audio is kept for Undo";
    // The run's last progress window scans the new audio and then writes its peaks beside it.
    const std::string peaks = temp.Path() + working.substr(0, working.rfind('.')) + ".kwp";
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::WrittenAt(peaks) > testsupport::WrittenAt(temp.Path() + working); }, 20000))
        << "the peaks of the new audio are written; " << Shown();

    // Edit > Undo puts the old audio back into the working copy.
    ASSERT_TRUE(OpenMenu('e')) << Shown();
    PostMessageA(mainWindow, WM_CHAR, 'u', 0);
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return DataOf(testsupport::ReadAll(temp.Path() + working)) == original; }, 20000))
        << Shown() << Files(original.size());
}

// A stereo sound whose peak is a quarter of full scale: normalised, every sample grows about four times.
std::vector<int16_t> QuietSound() {
    std::vector<int16_t> samples(2 * 22050);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 29) % 16000 - 8000);
    return samples;
}

void ExpectNormalized(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
    ASSERT_EQ(out.size(), in.size()) << "the working copy holds the normalised sound";
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GE(peak, 32000);
    const double gain = 32767.0 / 8000;
    for (size_t i = 0; i < in.size(); i += 997) EXPECT_NEAR(out[i], in[i] * gain, 8.0) << "sample " << i;
}

TEST_F(EffectsEndToEnd, TheNormalizeButtonRunsNormalizeAndAMissingEffectsButtonIsOff) {
    const std::vector<int16_t> samples = QuietSound();
    ASSERT_TRUE(Start(files.WriteFile("quiet.wav", Wave(samples, 2))));
    HWND normalize = FindChild(mainWindow, "Normalize");
    HWND eq = FindChild(mainWindow, "EQ");
    ASSERT_TRUE(normalize && eq) << "the shortcut buttons show";
    EXPECT_TRUE(IsWindowEnabled(normalize)) << "a document is open and Normalize is installed";
    EXPECT_FALSE(IsWindowEnabled(eq)) << "no equalizer plug-in is installed";

    PostMessageA(normalize, BM_CLICK, 0, 0);
    HWND dialog = WaitShown("#32770", "Normalize");
    ASSERT_TRUE(dialog) << "the button shows the Normalize settings " << Shown();
    PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitGone(dialog));
    ASSERT_TRUE(WaitIdle()) << Shown();
    ExpectNormalized(samples, ProcessedSamples(Wave(samples, 2).substr(44)));
}

TEST_F(EffectsEndToEnd, MoreDropsTheEffectsMenuUnderTheButton) {
    const std::vector<int16_t> samples = QuietSound();
    ASSERT_TRUE(Start(files.WriteFile("quiet.wav", Wave(samples, 2))));
    HWND more = FindChild(mainWindow, "More...");
    ASSERT_TRUE(more);
    PostMessageA(more, BM_CLICK, 0, 0);
    HWND popup = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        for (HWND w : testsupport::FindTopWindows("#32768", "", kestrune->Id()))
            if (IsWindowVisible(w)) popup = w;
        return popup != nullptr;
    })) << "the effects menu drops down";
    RECT button, menu;
    GetWindowRect(more, &button);
    GetWindowRect(popup, &menu);
    EXPECT_NEAR(menu.left, button.left, 12) << "under the button";
    EXPECT_NEAR(menu.top, button.bottom, 12) << "under the button";

    PostMessageA(mainWindow, WM_CHAR, 'n', 0);  // "&Normalize..."
    HWND dialog = WaitShown("#32770", "Normalize");
    ASSERT_TRUE(dialog) << "the menu's item shows the Normalize settings " << Shown();
    PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitGone(dialog));
    ASSERT_TRUE(WaitIdle()) << Shown();
    ExpectNormalized(samples, ProcessedSamples(Wave(samples, 2).substr(44)));
}

}  // namespace
