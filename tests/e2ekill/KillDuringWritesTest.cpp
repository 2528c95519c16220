// A program ended at an arbitrary moment (TerminateProcess: no clean-up runs) while it writes a large
// file: a save over the user's WAV, an edit of the working copy, a tag rebuild of an MP3. Each time the
// file must afterwards be the old version or the new one, complete, and nothing half-written may be left
// beside it. The moments are spread over the measured length of the write, from before it starts to
// after it ends.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::ChildProcess;

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";
constexpr int kMoments = 20;
// About 100 MB of 44.1 kHz 16-bit stereo.
constexpr uint32_t kFrames = 25000000;
constexpr size_t kHeaderBytes = 44;

std::set<std::string> FilesIn(const std::string& folder) {
    const std::vector<std::string> names = testsupport::FilesIn(folder);
    return {names.begin(), names.end()};
}

// The save's rename gives the name the new file's time.
using testsupport::WrittenAt;

uint64_t SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void EmptyFolder(const std::string& folder) {
    for (const std::string& name : FilesIn(folder)) DeleteFileA((folder + name).c_str());
}

// The wave with its samples silenced: what muting the whole file makes of it.
bool IsMutedVersionOf(const std::string& file, const std::string& original) {
    if (file.size() != original.size() || file.compare(0, kHeaderBytes, original, 0, kHeaderBytes) != 0) return false;
    return file.find_first_not_of('\0', kHeaderBytes) == std::string::npos;
}

BOOL CALLBACK FindOkButton(HWND window, LPARAM found) {
    if (testsupport::ClassNameOf(window) != "Button" || lstrcmpiA(testsupport::TextOf(window).c_str(), "ok") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// What the moments found, for the log and for the check that they spanned the write.
struct Outcomes {
    int oldVersion = 0;
    int newVersion = 0;
    int leftovers = 0;
};

// A replacement file: KTR, eight hex digits, .tmp.
bool IsReplacementName(const std::string& name) {
    if (name.size() != 15 || name.compare(0, 3, "KTR") != 0 || name.compare(11, 4, ".tmp") != 0) return false;
    for (size_t i = 3; i < 11; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The files beside the target after a kill must be those that were there before. The one exception is a
// kill in the instant between creating the replacement and marking it for deletion, or between clearing
// the mark and the rename: that leaves the replacement beside the untouched old version, swept by the
// next replacement in the folder. More than one such kill in a run means the mark is missing.
void CheckNothingBeside(const std::string& folder, const std::set<std::string>& before, bool oldVersion,
                        Outcomes& seen) {
    for (const std::string& name : FilesIn(folder)) {
        if (before.count(name)) continue;
        if (oldVersion && IsReplacementName(name)) {
            ++seen.leftovers;
            continue;
        }
        ADD_FAILURE() << name << " was left beside the file";
    }
}

class KillDuringWritesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pristine_ = new std::string(testsupport::WaveBytes(44100, 16, 2, kFrames));
    }
    static void TearDownTestSuite() {
        delete pristine_;
        pristine_ = nullptr;
    }

    void SetUp() override {
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        song = files.Path() + "song.wav";
    }

    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    // A fresh round: the user's file as it was, no temp files, the program started on it.
    bool StartOnPristineSong() {
        if (kestrune) kestrune->Kill();
        EmptyFolder(files.Path());
        EmptyFolder(temp.Path());
        if (!WriteWhole(song, *pristine_)) return false;
        kestrune.reset(new ChildProcess);
        if (!testsupport::StartKestrune(*kestrune, {song})) return false;
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
        return mainWindow && testsupport::PumpUntil([&] {
                   return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": song.wav";
               });
    }

    static bool WriteWhole(const std::string& path, const std::string& bytes) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD done = 0;
        const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                        done == bytes.size();
        return CloseHandle(h) && ok;
    }

    // The main window's menus through the keyboard, as a user works them.
    bool OpenMenu(char letter) {
        return testsupport::OpenMenuOf(mainWindow, kestrune->Id(), letter, [&] { return Idle(); });
    }
    void PressKey(UINT key) { PostMessageA(mainWindow, WM_KEYDOWN, key, 0); }
    void Choose(char letter) { PostMessageA(mainWindow, WM_CHAR, letter, 0); }

    // No command runs: the main window takes input and nothing else of the program is shown.
    bool Idle() {
        if (!IsWindowEnabled(mainWindow)) return false;
        for (HWND w : testsupport::FindTopWindows("", "", kestrune->Id())) {
            RECT r;
            // The application's own window has no size; it only owns the others.
            if (w != mainWindow && IsWindowVisible(w) && GetWindowRect(w, &r) && r.right > r.left && r.bottom > r.top)
                return false;
        }
        return true;
    }
    // What the program shows, for the failure messages.
    std::string Shown() {
        std::string text;
        for (HWND w : testsupport::FindTopWindows("", "", kestrune->Id()))
            if (IsWindowVisible(w))
                text += "[" + testsupport::ClassNameOf(w) + " \"" + testsupport::TextOf(w) + "\" " +
                        (testsupport::ClassNameOf(w) == "#32770" ? testsupport::MessageBoxText(w) : "") + "] ";
        return text;
    }
    bool WaitUntilIdle(DWORD boundMs = 120000) {
        // Idle twice, half a second apart: a command may show its window a moment after the key.
        return testsupport::PumpUntil(
            [&] {
                if (!Idle()) return false;
                testsupport::PumpUntil([] { return false; }, 500);
                return Idle();
            },
            boundMs);
    }

    // Edit > Select All, then Edit > Mute... with both channels: the whole working copy is rewritten.
    // Returns once OK is pressed.
    bool MuteEverything() {
        const auto fail = [&](const char* step) {
            ADD_FAILURE() << step << "; shown: " << Shown();
            return false;
        };
        if (!WaitUntilIdle() || !OpenMenu('e')) return fail("the Edit menu does not open");
        Choose('a');
        if (!WaitUntilIdle() || !OpenMenu('e')) return fail("the Edit menu does not open after Select All");
        Choose('m');
        HWND dialog = testsupport::WaitForWindow("TMuteForm", "", kestrune->Id(), 30000);
        HWND ok = nullptr;
        // The dialog's window comes before its buttons.
        testsupport::PumpUntil([&] {
            if (dialog) EnumChildWindows(dialog, FindOkButton, reinterpret_cast<LPARAM>(&ok));
            return ok != nullptr;
        });
        if (!ok) return fail("the mute dialog does not show");
        PostMessageA(ok, BM_CLICK, 0, 0);
        return testsupport::PumpUntil([&] { return !IsWindowVisible(dialog); }) || fail("the mute dialog stays");
    }

    // Opens the File menu. It opens only once the program waits for input again, so every file of the
    // command before is written by then.
    bool OpenFileMenu() {
        if (OpenMenu('f')) return true;
        ADD_FAILURE() << "the File menu does not open; shown: " << Shown();
        return false;
    }
    // In the open File menu, Save: the item below New and Open.
    void ChooseSave() {
        PressKey(VK_HOME);
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        PressKey(VK_RETURN);
    }

    // Runs the write once to its end and says how long it took, from the key to the idle window.
    DWORD MeasureWrite(const std::function<bool()>& start) {
        const DWORD begin = GetTickCount();
        if (!start() || !WaitUntilIdle()) return 0;
        return GetTickCount() - begin - 500;  // the idle check's own wait
    }

    // The moment of round k: from the key press to twice the measured write.
    static DWORD Moment(int k, DWORD measured) { return static_cast<DWORD>(uint64_t(measured) * 2 * k / (kMoments - 1)); }

    void KillAt(DWORD afterMs) {
        if (afterMs) Sleep(afterMs);
        kestrune->Kill();
        ASSERT_FALSE(kestrune->Running()) << "the program ended";
    }

    static std::string* pristine_;
    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::TempFolder files;
    testsupport::TempFolder temp;
    std::string song;
    std::unique_ptr<ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

std::string* KillDuringWritesTest::pristine_ = nullptr;

TEST_F(KillDuringWritesTest, ASaveEndedAtAnyMomentLeavesTheOldOrTheNewFileAndNothingBesideIt) {
    if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"}); !missing.empty())
        GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(StartOnPristineSong());
    ASSERT_TRUE(MuteEverything());
    ASSERT_TRUE(WaitUntilIdle());
    // The save is timed from the key until the user's file is the new one.
    const uint64_t before = WrittenAt(song);
    ASSERT_TRUE(OpenFileMenu());
    const DWORD begin = GetTickCount();
    ChooseSave();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return WrittenAt(song) != before; }, 60000)) << Shown();
    const DWORD measured = GetTickCount() - begin;
    ASSERT_TRUE(WaitUntilIdle());
    const std::string saved = testsupport::ReadAll(song);
    ASSERT_TRUE(IsMutedVersionOf(saved, *pristine_))
        << "Save wrote the muted audio over the user's file: " << saved.size() << " bytes; " << Shown();
    const std::set<std::string> besideSaved = FilesIn(files.Path());

    Outcomes seen;
    for (int k = 0; k < kMoments; ++k) {
        SCOPED_TRACE("killed " + std::to_string(Moment(k, measured)) + " ms after the key");
        ASSERT_TRUE(StartOnPristineSong());
        ASSERT_TRUE(MuteEverything());
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_TRUE(OpenFileMenu());
        const std::set<std::string> tempBefore = FilesIn(temp.Path());
        ChooseSave();
        KillAt(Moment(k, measured));

        const std::string now = testsupport::ReadAll(song);
        if (now == *pristine_) ++seen.oldVersion;
        else if (IsMutedVersionOf(now, *pristine_)) ++seen.newVersion;
        else ADD_FAILURE() << "the user's file is neither version (" << now.size() << " bytes)";
        CheckNothingBeside(files.Path(), besideSaved, now == *pristine_, seen);
        for (const std::string& name : FilesIn(temp.Path()))
            EXPECT_TRUE(tempBefore.count(name)) << name << " was left in the temp folder";
    }
    std::printf("save over %u ms: %d kills left the old file, %d the new one, %d a finished replacement beside\n",
                unsigned(measured), seen.oldVersion, seen.newVersion, seen.leftovers);
    EXPECT_LE(seen.leftovers, 1);
    EXPECT_GT(seen.oldVersion, 0) << "the first moments come before the save";
    EXPECT_GT(seen.newVersion, 0) << "the last moments come after it";
}

TEST_F(KillDuringWritesTest, AnEditEndedAtAnyMomentLeavesTheWorkingCopyWholeBeforeOrAfterIt) {
    if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"}); !missing.empty())
        GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(StartOnPristineSong());
    ASSERT_TRUE(WaitUntilIdle());
    const DWORD measured = MeasureWrite([&] { return MuteEverything(); });
    ASSERT_GT(measured, 0u) << "the edit ends and the window takes input again";

    Outcomes seen;
    for (int k = 0; k < kMoments; ++k) {
        SCOPED_TRACE("killed " + std::to_string(Moment(k, measured)) + " ms after OK");
        ASSERT_TRUE(StartOnPristineSong());
        ASSERT_TRUE(WaitUntilIdle()) << Shown();
        // The working copy is the document's one full-size temp file.
        const std::set<std::string> tempBefore = FilesIn(temp.Path());
        std::string working;
        for (const std::string& name : tempBefore)
            if (SizeOf(temp.Path() + name) == pristine_->size()) working = temp.Path() + name;
        ASSERT_FALSE(working.empty()) << "the working copy is made before the edit can start";
        ASSERT_TRUE(MuteEverything()) << Shown();
        KillAt(Moment(k, measured));

        // The edit moves the working copy to the undo name, then its result to the working name: a kill
        // between the two renames leaves the old audio whole under the undo name.
        std::string now = testsupport::ReadAll(working);
        if (SizeOf(working) == UINT64_MAX) {
            for (const std::string& name : FilesIn(temp.Path()))
                if (testsupport::ReadAll(temp.Path() + name) == *pristine_) now = *pristine_;
        }
        if (now == *pristine_) ++seen.oldVersion;
        else if (IsMutedVersionOf(now, *pristine_)) ++seen.newVersion;
        else {
            std::string listing;
            for (const std::string& name : FilesIn(temp.Path()))
                listing += " " + name + "=" + std::to_string(SizeOf(temp.Path() + name));
            std::string beforeListing;
            for (const std::string& name : tempBefore) beforeListing += " " + name;
            ADD_FAILURE() << "the working copy " << working << " is neither version (" << now.size()
                          << " bytes read); the temp folder holds" << listing << "; before the edit:" << beforeListing;
        }
        // The edit reserves the name of its result before the engine writes it; the engine's result takes
        // that name only once complete, so it may stay empty or whole, never half-written. Peak caches are
        // the document's own (each is checked against its wave when read).
        int reserved = 0;
        for (const std::string& name : FilesIn(temp.Path())) {
            if (tempBefore.count(name) || (name.size() > 4 && name.compare(name.size() - 4, 4, ".kwp") == 0)) continue;
            ++reserved;
            if (SizeOf(temp.Path() + name) != 0) {
                EXPECT_TRUE(IsMutedVersionOf(testsupport::ReadAll(temp.Path() + name), *pristine_))
                    << name << " was left half-written in the temp folder";
            }
        }
        EXPECT_LE(reserved, 1);
        EXPECT_EQ(testsupport::ReadAll(song), *pristine_) << "the user's file is not touched by an edit";
    }
    std::printf("edit over %u ms: %d kills left the old working copy, %d the new one\n", unsigned(measured),
                seen.oldVersion, seen.newVersion);
    EXPECT_GT(seen.oldVersion, 0);
    EXPECT_GT(seen.newVersion, 0);
}

// A stand-in MP3: a small tag, then frames of a valid header and silent payload.
std::string Mp3WithSmallTag(size_t audioBytes) {
    std::string tag = "ID3";
    tag += std::string("\x03\x00\x00", 3);
    const std::string frame = std::string("TIT2") + std::string("\x00\x00\x00\x04\x00\x00", 6) + std::string(1, '\0') + "Old";
    const uint32_t size = static_cast<uint32_t>(frame.size());
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<char>((size >> shift) & 0x7F));
    tag += frame;
    std::string audio;
    audio.reserve(audioBytes);
    const std::string header("\xFF\xFB\x90\x64", 4);  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes
    while (audio.size() + 417 <= audioBytes) audio += header + std::string(413, '\0');
    return tag + audio;
}

TEST_F(KillDuringWritesTest, ATagRebuildEndedAtAnyMomentLeavesTheOldOrTheNewMp3) {
    const std::string writer = testsupport::BinFolder() + "kill_tagwriter.exe";
    if (GetFileAttributesA(writer.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "the tag writer is not built";
    const std::string original = Mp3WithSmallTag(100u << 20);
    const std::string mp3 = files.Path() + "song.mp3";
    const std::string title(600, 'T');  // far beyond the present tag: the file is rebuilt

    ASSERT_TRUE(WriteWhole(mp3, original));
    ChildProcess once;
    const DWORD begin = GetTickCount();
    ASSERT_TRUE(once.Start(writer, {mp3, title}));
    ASSERT_TRUE(once.WaitForExit(120000));
    const DWORD measured = GetTickCount() - begin;
    ASSERT_EQ(once.ExitCode(), 0u);
    const std::string rewritten = testsupport::ReadAll(mp3);
    ASSERT_NE(rewritten, original);
    const size_t audioAt = original.find("\xFF\xFB");
    ASSERT_GE(rewritten.size(), original.size() - audioAt);
    ASSERT_EQ(rewritten.substr(rewritten.size() - (original.size() - audioAt)), original.substr(audioAt))
        << "the audio after the tag is kept byte for byte";

    Outcomes seen;
    for (int k = 0; k < kMoments; ++k) {
        SCOPED_TRACE("killed " + std::to_string(Moment(k, measured)) + " ms after the start");
        EmptyFolder(files.Path());
        ASSERT_TRUE(WriteWhole(mp3, original));
        ChildProcess run;
        ASSERT_TRUE(run.Start(writer, {mp3, title}));
        if (Moment(k, measured)) Sleep(Moment(k, measured));
        run.Kill();
        const std::string now = testsupport::ReadAll(mp3);
        if (now == original) ++seen.oldVersion;
        else if (now == rewritten) ++seen.newVersion;
        else ADD_FAILURE() << "the MP3 is neither version (" << now.size() << " bytes)";
        CheckNothingBeside(files.Path(), {"song.mp3"}, now == original, seen);
    }
    std::printf("tag rebuild over %u ms: %d kills left the old MP3, %d the new one, %d a finished replacement beside\n",
                unsigned(measured), seen.oldVersion, seen.newVersion, seen.leftovers);
    EXPECT_LE(seen.leftovers, 1);
    EXPECT_GT(seen.oldVersion, 0);
    EXPECT_GT(seen.newVersion, 0);
}

}  // namespace
