// RAExport driven in-process: the export runs its modal dialog on a second thread while the test
// fills and clicks the dialog through its controls, against the stand-in build engine, whose output
// file tells what the engine was given.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Pentaro.h"
#include "Rmbe3260.h"
#include "TestSupport.h"
#include "WaveReader.h"

using namespace testsupport;

namespace {

constexpr const char* kDialogTitle = "Export Sound to RealAudio";
constexpr const char* kBoxCaption = "Real Audio Conversion";
constexpr size_t kWaveHeaderBytes = 44;

using RAExportFunction = int32_t(WINAPI*)(HWND, const char*, char*);

// Sets an environment variable the stand-in engine reads, for the life of the object.
class EngineSetting {
public:
    EngineSetting(const char* name, const std::string& value) : name_(name) { SetEnvironmentVariableA(name, value.c_str()); }
    ~EngineSetting() { SetEnvironmentVariableA(name_, nullptr); }

private:
    const char* name_;
};

// One RAExport call on its own thread.
class ExportRun {
public:
    ExportRun(const std::string& wavePath, const std::string& outputPath, RAExportFunction function = RAExport) {
        lstrcpynA(path_, outputPath.c_str(), sizeof path_);
        thread_ = std::thread([this, wavePath, function] {
            result_ = function(nullptr, wavePath.c_str(), path_);
            ended_ = true;
        });
    }
    ~ExportRun() {
        if (!ended_) {
            if (HWND dialog = FindDialog()) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        thread_.join();
    }

    // The dialog once it shows the output path it was given.
    HWND WaitForDialog() {
        HWND dialog = nullptr;
        const std::string initial = path_;
        PumpUntil([&] {
            dialog = FindDialog();
            return dialog && IsWindowVisible(dialog) && TextOf(GetDlgItem(dialog, 1003)) == initial;
        });
        return dialog;
    }
    bool WaitForEnd(DWORD boundMs = 20000) {
        return PumpUntil([&] { return ended_.load(); }, boundMs);
    }
    bool Ended() const { return ended_; }
    int32_t Result() const { return result_; }
    std::string Path() const { return path_; }

    static HWND FindDialog() {
        auto windows = FindTopWindows("#32770", kDialogTitle, GetCurrentProcessId());
        return windows.empty() ? nullptr : windows.front();
    }

private:
    char path_[PENTARO_PATH_SIZE] = {};
    std::atomic<bool> ended_{false};
    std::atomic<int32_t> result_{-1};
    std::thread thread_;
};

void SetText(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }
void Check(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_SETCHECK, BST_CHECKED, 0); }
void Click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

HWND WaitForBox(DWORD boundMs = 10000) {
    HWND box = nullptr;
    PumpUntil(
        [&] {
            auto boxes = FindTopWindows("#32770", kBoxCaption, GetCurrentProcessId());
            box = boxes.empty() ? nullptr : boxes.front();
            return box && IsWindowVisible(box) && !MessageBoxText(box).empty();
        },
        boundMs);
    return box;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class PentaroTest : public ::testing::Test {
protected:
    // 16-bit stereo at 22050 Hz: 10,000 frames are 40,000 bytes, five 8,192-byte blocks with the last one partial.
    std::string WritePcm(uint32_t frames = 10000) {
        wave_ = WaveBytes(22050, 16, 2, frames);
        return folder_.WriteFile("source.wav", wave_);
    }
    std::string Pcm() const { return wave_.substr(kWaveHeaderBytes); }

    // Runs a whole export with the dialog's defaults; returns RAExport's result.
    int32_t ExportQuietly(const std::string& wavePath, const std::string& outputPath) {
        ExportRun run(wavePath, outputPath);
        HWND dialog = run.WaitForDialog();
        if (!dialog) return -1;
        Click(dialog, 1002);
        return run.WaitForEnd() ? run.Result() : -1;
    }

    TempFolder folder_;
    std::string wave_;
};

TEST_F(PentaroTest, ExportHandsTheEngineTheAudioAndTheChoices) {
    const std::string wavePath = WritePcm();
    const std::string outputPath = folder_.Path() + "song.ra";
    ExportRun run(wavePath, outputPath);
    HWND dialog = run.WaitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1000)));  // the progress bar waits for the encoding
    SetText(dialog, 1005, "Night Song");
    SetText(dialog, 1006, "The Author");
    SetText(dialog, 1008, "(c) 2026 Someone");
    Check(dialog, 1010);
    Click(dialog, 1002);
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(0, run.Result());
    EXPECT_EQ(outputPath, run.Path());

    rmbe::OutputFile out = rmbe::ReadOutput(outputPath);
    ASSERT_TRUE(out.valid);
    EXPECT_TRUE(out.done);
    EXPECT_EQ("Night Song", out.header["Title"]);
    EXPECT_EQ("The Author", out.header["Author"]);
    EXPECT_EQ("(c) 2026 Someone", out.header["Copyright"]);
    EXPECT_EQ("1", out.header["SelectiveRecord"]);
    EXPECT_EQ(0u, out.header.count("PerfectPlay"));
    EXPECT_EQ("0", out.header["Audiences"]);
    EXPECT_EQ("audio/x-pn-realaudio", out.header["MimeType"]);
    EXPECT_EQ("2", out.header["Channels"]);
    EXPECT_EQ("22050", out.header["SampleRate"]);
    EXPECT_EQ("16", out.header["Bits"]);
    const std::string folder = BinFolder();
    EXPECT_EQ("DT_Plugins=" + folder + "|DT_Codecs=" + folder + "|DT_EncSDK=" + folder + "|DT_Common=" + folder,
              out.header["AccessPath"]);

    // Whole buffers, the last one zero-filled after the audio and marked as the end; times follow the blocks.
    ASSERT_EQ(5u, out.blocks.size());
    std::string audio;
    for (size_t i = 0; i < out.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(8192u, out.blocks[i].bytes.size());
        EXPECT_EQ(i + 1 == out.blocks.size() ? rmbe::kSampleEndOfStream : 0u, out.blocks[i].flags);
        EXPECT_NEAR(i * 2048 * 1000.0 / 22050, out.blocks[i].timeMs, 1.0);
        audio += out.blocks[i].bytes;
    }
    EXPECT_EQ(Pcm(), audio.substr(0, Pcm().size()));
    EXPECT_EQ(std::string(audio.size() - Pcm().size(), '\0'), audio.substr(Pcm().size()));
}

TEST_F(PentaroTest, AMissingFolderOrARefusedOverwriteKeepsTheDialogOpen) {
    const std::string wavePath = WritePcm(100);
    const std::string existing = folder_.WriteFile("old.ra", "keep me");
    ExportRun run(wavePath, folder_.Path() + "no such folder\\song.ra");
    HWND dialog = run.WaitForDialog();
    ASSERT_TRUE(dialog);

    Click(dialog, 1002);
    HWND box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ("Error: Invalid Path. Please select a valid path.", MessageBoxText(box));
    PressMessageBoxButton(box, IDOK);

    SetText(dialog, 1003, existing);
    Click(dialog, 1002);
    PumpUntil([&] { return !IsWindow(box); });
    box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(existing + " file already exists. Do you want to overwrite it?", MessageBoxText(box));
    PressMessageBoxButton(box, IDNO);
    PumpUntil([&] { return !IsWindow(box); });

    EXPECT_FALSE(run.Ended());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1002)));
    EXPECT_EQ("keep me", ReadAll(existing));
    Click(dialog, IDCANCEL);
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(1, run.Result());
    EXPECT_EQ(existing, run.Path());  // the path as last edited goes back to the caller
}

TEST_F(PentaroTest, BrowsePutsTheChosenFileIntoThePath) {
    const std::string wavePath = WritePcm(100), chosen = folder_.Path() + "chosen.ra";
    ExportRun run(wavePath, folder_.Path() + "first.ra");
    HWND dialog = run.WaitForDialog();
    ASSERT_TRUE(dialog);
    Click(dialog, 1004);
    HWND save = WaitForWindow("#32770", "Choose an Output Filename:", GetCurrentProcessId());
    ASSERT_TRUE(save);
    const int kFileNameBox = 1148;  // the save dialog's file name combo box
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(save) && GetDlgItem(save, kFileNameBox); }));
    SetDlgItemTextA(save, kFileNameBox, chosen.c_str());
    PostMessageA(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(PumpUntil([&] { return TextOf(GetDlgItem(dialog, 1003)) == chosen; }));
    Click(dialog, IDCANCEL);
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(chosen, run.Path());
}

TEST_F(PentaroTest, CancelDeletesThePartialOutputAndTheNextExportRunsUndisturbed) {
    const std::string wavePath = WritePcm(20000);
    const std::string first = folder_.Path() + "first.ra";
    {
        EngineSetting slow("KESTRUNE_RMBE_BLOCK_MS", "100");
        EngineSetting small("KESTRUNE_RMBE_BUFFER_BYTES", "1024");
        ExportRun run(wavePath, first);
        HWND dialog = run.WaitForDialog();
        ASSERT_TRUE(dialog);
        Click(dialog, 1002);
        ASSERT_TRUE(PumpUntil([&] { return ReadAll(first).size() > 1024; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1003)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
        Click(dialog, IDCANCEL);
        ASSERT_TRUE(run.WaitForEnd(2000));  // at once, while the worker still finishes its block
        EXPECT_EQ(1, run.Result());
    }

    // The next export waits for the cancelled one's worker, which must not end the new dialog.
    const std::string second = folder_.Path() + "second.ra";
    ExportRun run(wavePath, second);
    HWND dialog = run.WaitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(PumpUntil([&] { return run.Ended(); }, 500));
    Click(dialog, 1002);
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(0, run.Result());
    EXPECT_TRUE(rmbe::ReadOutput(second).done);
}

// A failure ends the dialog as a finished export does, without a message of its own; RAExport answers
// with the failure's code (a cancel answers 1), so the program can say that the export did not happen.
TEST_F(PentaroTest, AFailedExportEndsTheDialogWithItsCodeAndTheNextExportSucceeds) {
    const std::string wavePath = WritePcm(3000);
    const struct {
        const char* variable;
        const char* value;
        int32_t code;
        bool leavesOutput;  // a failure after the engine made the file leaves it, as a failed export does
    } cases[] = {
        {"KESTRUNE_RMBE_FAIL", "create", 403, false},
        {"KESTRUNE_RMBE_FAIL", "pins", 403, false},
        {"KESTRUNE_RMBE_FAIL", "pin", 403, false},
        {"KESTRUNE_RMBE_FAIL", "factory", 412, false},
        {"KESTRUNE_RMBE_FAIL", "pinproperties", 410, false},
        {"KESTRUNE_RMBE_FAIL", "audioproperties", 408, false},
        {"KESTRUNE_RMBE_FAIL", "format", 414, false},
        {"KESTRUNE_RMBE_FAIL", "prepare", 413, false},
        {"KESTRUNE_RMBE_FAIL", "sample", 415, true},
        {"KESTRUNE_RMBE_FAIL", "buffersize", 417, true},
        {"KESTRUNE_RMBE_FAIL", "encode", 420, true},
        {"KESTRUNE_RMBE_FAIL", "filename", 421, false},
        {"KESTRUNE_RMBE_BUFFER_BYTES", "2", 416, true},  // less than one 4-byte frame: no read could ever advance
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EngineSetting setting(c.variable, c.value);
        const std::string outputPath = folder_.Path() + c.value + ".ra";
        EXPECT_EQ(c.code, ExportQuietly(wavePath, outputPath));
        EXPECT_EQ(c.leavesOutput, Exists(outputPath));
        EXPECT_TRUE(FindTopWindows("#32770", kBoxCaption, GetCurrentProcessId()).empty());
    }
    SCOPED_TRACE("no source file");
    EXPECT_EQ(402, ExportQuietly(folder_.Path() + "missing.wav", folder_.Path() + "missing.ra"));

    EXPECT_EQ(0, ExportQuietly(wavePath, folder_.Path() + "good.ra"));
    EXPECT_TRUE(rmbe::ReadOutput(folder_.Path() + "good.ra").done);
}

// Puts a replacement in place of one function a loaded module imports, for the life of the object: the
// module then calls the replacement, as if the system answered so.
class ImportReplacement {
public:
    ImportReplacement(HMODULE module, const char* library, const char* function, void* replacement) {
        auto* base = reinterpret_cast<BYTE*>(module);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), library) != 0) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
                slot_ = reinterpret_cast<void**>(&slots->u1.Function);
                saved_ = *slot_;
                Write(replacement);
                return;
            }
        }
    }
    ~ImportReplacement() {
        if (slot_) Write(saved_);
    }
    bool Replaced() const { return slot_ != nullptr; }

private:
    void Write(void* value) {
        DWORD old = 0;
        VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &old);
        *slot_ = value;
        VirtualProtect(slot_, sizeof(void*), old, &old);
    }
    void** slot_ = nullptr;
    void* saved_ = nullptr;
};

HANDLE WINAPI NoThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// When the export's thread cannot be started, the dialog says so and stays for another try; it is not
// taken for a cancel, and nothing is written.
TEST_F(PentaroTest, AnExportWhoseThreadCannotStartSaysSoAndKeepsTheDialog) {
    const std::string wavePath = WritePcm(100), outputPath = folder_.Path() + "song.ra";
    ImportReplacement noThreads(GetModuleHandleA("Pentaro.dll"), "kernel32.dll", "CreateThread",
                                reinterpret_cast<void*>(&NoThread));
    ASSERT_TRUE(noThreads.Replaced());
    ExportRun run(wavePath, outputPath);
    HWND dialog = run.WaitForDialog();
    ASSERT_TRUE(dialog);
    Click(dialog, 1002);
    HWND box = WaitForBox();
    ASSERT_TRUE(box) << "the failure is told";
    EXPECT_EQ("Error: The export could not be started. The system might be low on resources. Please close other "
              "applications and try again.",
              MessageBoxText(box));
    ASSERT_TRUE(PressMessageBoxButton(box, IDOK));
    EXPECT_FALSE(PumpUntil([&] { return run.Ended(); }, 300)) << "the dialog stays";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1002)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1003)));
    Click(dialog, IDCANCEL);
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_EQ(1, run.Result());
    EXPECT_FALSE(Exists(outputPath));
}

TEST_F(PentaroTest, ALongProgramFolderReachesTheEngineWhole) {
    // Four entries of a 200-character folder are far more than a fixed 512-byte block holds.
    std::string folder = folder_.Path();
    while (folder.size() < 200) {
        folder += std::string(40, 'p') + "\\";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    }
    ASSERT_TRUE(CopyFileA((BinFolder() + "Pentaro.dll").c_str(), (folder + "Pentaro.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((BinFolder() + "rmbe3260.dll").c_str(), (folder + "rmbe3260.dll").c_str(), FALSE));
    HMODULE copy = LoadLibraryExA((folder + "Pentaro.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(copy);
    auto function = reinterpret_cast<RAExportFunction>(reinterpret_cast<void*>(GetProcAddress(copy, "RAExport")));
    ASSERT_TRUE(function);

    const std::string wavePath = WritePcm(100), outputPath = folder_.Path() + "long.ra";
    {
        ExportRun run(wavePath, outputPath, function);
        HWND dialog = run.WaitForDialog();
        ASSERT_TRUE(dialog);
        Click(dialog, 1002);
        ASSERT_TRUE(run.WaitForEnd());
        EXPECT_EQ(0, run.Result());
    }
    EXPECT_EQ("DT_Plugins=" + folder + "|DT_Codecs=" + folder + "|DT_EncSDK=" + folder + "|DT_Common=" + folder,
              rmbe::ReadOutput(outputPath).header["AccessPath"]);
}

TEST_F(PentaroTest, ASourcePathTooLongForItsBufferIsRefusedWithoutADialog) {
    char output[PENTARO_PATH_SIZE] = "C:\\out.ra";
    const std::string tooLong = folder_.Path() + std::string(300, 'w') + ".wav";
    EXPECT_EQ(1, RAExport(nullptr, tooLong.c_str(), output));
    EXPECT_EQ(nullptr, ExportRun::FindDialog());
}

// The system's wave reader seeks by 32-bit signed positions: a larger file is refused before it is
// opened (past them the reader walks the rest of the file eight bytes at a time). 8-bit mono, sparse.
TEST(PentaroReader, FilesPastSignedPositionsAreRefusedBeforeTheyAreOpened) {
    TempFolder folder;
    const std::string header = WaveBytes(8000, 8, 1, 0);
    for (const uint64_t bytes : {PENTARO_MAX_FILE_BYTES, PENTARO_MAX_FILE_BYTES + 2, uint64_t(0xFFFFFFFEu)}) {
        SCOPED_TRACE(bytes);
        const uint64_t data = bytes - header.size();
        std::string head = header;
        for (int i = 0; i < 4; ++i) {
            head[4 + i] = char((bytes - 8) >> (8 * i));
            head[40 + i] = char(data >> (8 * i));
        }
        const std::string path = folder.Path() + "long.wav";
        ASSERT_TRUE(WriteSparse(path, bytes, {{0, head}}));
        pentaro::WaveReader reader;
        if (PentaroTakesFile(bytes)) {
            ASSERT_EQ(reader.Open(path.c_str()), S_OK);
            uint32_t ms = 0, total = 0;
            EXPECT_EQ(reader.GetInfo(&ms, &total), S_OK);
            EXPECT_EQ(total, data);
        } else {
            EXPECT_EQ(reader.Open(path.c_str()), E_FAIL);
        }
        reader.Close();
    }
}

TEST(PentaroProgress, StaysInRangeForStreamsBeyondTheProductOverflow) {
    const struct {
        uint32_t position, total, percent;
    } cases[] = {
        {0, 0, 0},
        {1, 3, 33},
        {42949673, 42949673, 100},           // position x 100 no longer fits in 32 bits
        {42949673, 85899346, 50},
        {4000000000u, 4000000000u, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(c.percent, pentaro::ProgressPercent(c.position, c.total)) << c.position;
}

}  // namespace
