// The burn run of the burn window: checks, track preparation, normalisation, the three burning
// engines, the write-back of normalised audio and the clean-up; and the engine probes.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "cd/BurnListFile.h"
#include "cd/CDBurnUnit.h"
#include "cd/CDRipunit.h"
#include "cd/OKBottomDlg.h"
#include "cd/RipEngines.h"
#include "cd/TagCarry.h"
#include "conversion/CodecLibraries.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/VorbisToWav.h"
#include "conversion/WMAExportForBurn.h"
#include "conversion/WavToMP3Unit.h"
#include "conversion/WmaToWave.h"
#include "outside/frellix/Frellix.h"
#include "services/ErrorMessages.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "services/WaveRead.h"
#include "services/WaveWrite.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

namespace {

// Takes the burn list to a disc. RunBurn checks the list and the disc, decodes compressed entries
// to temporary waves, normalises them on request into further waves and hands an array of paths to
// StartEngine, which picks one of three engines. Afterwards it can write the normalised audio back
// to the listed files and delete ripped tracks. For an audio disc the path array, FNormalizeList
// and the normalised waves share one index, which is not the row number once an entry is left out.
// The temporary waves belong to RunBurn and go when it returns, so StartEngine waits for its
// engine first.
constexpr uint32_t kNormalizeBlock = 1048576;
// The normalising plug-in's block must hold the words this job sets (the last one ends at byte 44).
constexpr int32_t kNormalizeBlockMinimum = 44;
// Calls without input an engine gets to hand over what it held back.
constexpr uint32_t kNormalizeFlushCalls = 64;

// A zero in WindowsVersionClass counts as not yet known, and the class is then determined on the
// spot; the result is not stored here.
int VersionClass() { return WindowsVersionClass ? WindowsVersionClass : GetWindowsVersionClass(); }
// The disc check, the probe, the choice of error table and the start all branch on this one test,
// so they agree on the engine in use.
bool XpEngine() {
    int c = VersionClass();
    return c == 5 || c == 7;
}
std::string UpperExt(const std::string& path) { return vcl::UpperCase(vcl::ExtractFileExt(path)); }

int Ask(TStringId id, unsigned flags, const std::vector<vcl::FormatArg>& args = {}) {
    return AskResourceMessage(CDBurnForm ? CDBurnForm->Handle() : nullptr, id, flags, args);
}
int Box(const std::string& text, unsigned flags, const char* caption = kMessageCaption) {
    return vcl::ShowMessageBox(CDBurnForm ? CDBurnForm->Handle() : nullptr, text, caption, flags);
}
void OpenPage(const std::string& url) {
    if (BurnEditorLink.OpenWebPage) BurnEditorLink.OpenWebPage(url);
}

// The default value of a key, when it names an existing file.
std::string ExistingFileOfKey(HKEY root, const char* subKey) {
    char path[MAX_PATH * 2] = {};
    LONG size = sizeof path;
    if (RegQueryValueA(root, subKey, path, &size) != ERROR_SUCCESS) return std::string();
    std::string file(path);
    // A registration that outlived its file counts as none, so callers can take a non-empty result
    // as an installed engine.
    if (file.empty() || GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
    return file;
}

// A temp-folder name for a wave: the reserved ".tmp" name with its last three characters "wav".
std::string TempWaveName() {
    // Only the last three characters change, so a name ending in "12.tmp" gives one ending in
    // "12.wav". The wave itself does not exist yet; an empty result means no name could be had,
    // and callers must test for it.
    std::string name = CreateTempFileName(TempFilesFolder());
    if (name.size() < 3) return std::string();
    return name.substr(0, name.size() - 3) + "wav";
}

// Pumps messages until the thread has ended.
void WaitForThread(HANDLE thread) {
    // With one handle in the list, WAIT_OBJECT_0 + 1 means that window messages are waiting, so
    // they are handled and the wait starts again. The thread's end gives WAIT_OBJECT_0 and leaves
    // the loop, as does a failed wait.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        vcl::Application->ProcessMessages();
}

struct TBurnXPArgs {
    // The pointers in this struct are borrowed: the paths and the label must stay alive and
    // unchanged until the burn thread ends, which StartEngine waits for.
    int32_t Count;
    char** Paths;
    int32_t Speed;
    int32_t DataDisc;
    int32_t Multisession;
    const char* VolumeLabel;
    int32_t DataFlag;
};

DWORD WINAPI BurnXPThreadProc(LPVOID p) {
    // The thread owns its arguments from here on and frees them when the engine's call returns.
    std::unique_ptr<TBurnXPArgs> args(static_cast<TBurnXPArgs*>(p));
    StartCDBurningXP(args->Count, args->Paths, args->Speed, args->DataDisc, args->Multisession, args->VolumeLabel,
                     args->DataFlag);
    return 0;
}

// Starts the burn thread; its handle, or null after telling that it could not be started.
HANDLE StartBurnXPThread(int32_t count, char** paths, int32_t speed, int32_t data, int32_t multisession,
                         const char* label, int32_t flag) {
    auto* args = new TBurnXPArgs{count, paths, speed, data, multisession, label, flag};
    HANDLE thread = BurnThreadStarter(BurnXPThreadProc, args);
    if (!thread) {
        // No thread took over the arguments, so they are freed here.
        delete args;
        Box("Thread Fail", MB_OK);
    }
    return thread;
}

// The path arrays of a run: one zeroed pointer per row, each placed path a copy of its own.
struct TPathArray {
    // One slot more than there are rows keeps a null behind the last path even when every row is
    // placed: 3 rows give 4 slots.
    explicit TPathArray(size_t rows) : slots(rows + 1, nullptr) {}
    ~TPathArray() {
        // Goes through the slots and not up to count, because RunBurn may set count to 0 after
        // paths were placed. Deleting a null slot does nothing.
        for (char* p : slots) delete[] p;
    }
    // Call it at most once per row: the slots are sized in the constructor and do not grow. The
    // engines take plain char pointers, hence a writable copy with its closing zero.
    void Place(const std::string& path) {
        char* copy = new char[path.size() + 1];
        std::memcpy(copy, path.c_str(), path.size() + 1);
        slots[size_t(count++)] = copy;
    }
    std::vector<char*> slots;
    int32_t count = 0;
};

// Works through the input one character at a time, so the ampersands that the replacements bring
// in are not escaped again. File names may hold ampersands and apostrophes, which would otherwise
// upset the playlist's markup.
std::string AsxEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The normalisation job shared by the worker and the window thread.
struct TNormalizeJob {
    // Borrowed from NormalizeFile's stack; it stays valid because RunNormalizeTask does not return
    // before the worker has ended.
    TNormalizeEngine* Engine = nullptr;
    std::string Source, Target;
    // Carries traffic both ways: the worker writes progress, state and result, and the window
    // thread writes the request to cancel into the state.
    TProgressTask Task;
};

// Runs the plug-in over the source block by block and writes what it gives to a new wave of the
// same rate, depth and channel count. Returns 0, 129 after a cancel, or the id of a message. It
// runs on the worker thread and shows nothing itself; RunNormalizeTask tells the user.
int32_t ApplyNormalizeEffect(TNormalizeJob& job) {
    TProgressTask& task = job.Task;
    TNormalizeEngine& engine = *job.Engine;
    task.Progress = 0;
    WAVEFORMATEX format{};
    if (ReadWaveFormat(job.Source, format) != kWaveReadOk) {
        DeleteFileA(job.Target.c_str());
        return 398;
    }
    int32_t code = engine.SetParams(&format, job.Source, 0, 0, 0, kNormalizeBlock);
    if (code != 0) {
        DeleteFileA(job.Target.c_str());
        return Value(engine.ErrorToMessageId(code));
    }
    // With nothrow a lack of memory becomes result 104. An exception would leave the thread
    // procedure, which has no handler, and end the program.
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kNormalizeBlock]);
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[kNormalizeBlock]);
    if (!input || !output) {
        engine.FreeBuffers();
        return 104;
    }
    WAVE_FILE_RECORD source;
    const int opened = OpenWaveFile(job.Source, source, 0);
    HMMIO target = nullptr;
    if (opened == kWaveReadOk || opened == kWaveReadEmptyData)
        target = CreateWaveFile(job.Target, source.Format.nSamplesPerSec, source.Format.wBitsPerSample,
                                source.Format.nChannels);
    int32_t result = 0;
    if (!target) {
        result = 398;
    } else {
        // An empty source counts as 0 bytes. The loop then goes straight to the calls without
        // input, and progress becomes 100 instead of a division by zero.
        const uint32_t total = opened == kWaveReadOk ? source.DataSize : 0;
        uint32_t done = 0, flushes = 0;
        for (;;) {
            // Looked at once per block, so a cancel takes effect only after the engine call in
            // progress has returned.
            if (task.State == tsCancelRequested) {
                result = 129;
                break;
            }
            uint32_t got = 0;
            if (done < total) {
                // A read that fails is a failure, never the end of the audio.
                if (ReadWaveData(source, done, std::min(kNormalizeBlock, total - done), got, input.get()) != kWaveReadOk ||
                    got == 0) {
                    result = 398;
                    break;
                }
            }
            // Both counts go to the engine by pointer and are therefore set anew for each call.
            // The position later grows by got, the bytes really read, whatever the engine leaves
            // in inCount.
            int32_t inCount = int32_t(got);
            // The engine gets the whole output buffer on every call.
            int32_t outCount = int32_t(kNormalizeBlock);
            code = engine.Apply(input.get(), output.get(), &inCount, &outCount);
            if (code != 0) {
                result = Value(engine.ErrorToMessageId(code));
                break;
            }
            if (outCount > 0 && !WriteWaveData(target, output.get(), uint32_t(outCount))) {
                result = 369;
                break;
            }
            done += got;
            // A source of 3,000,000 bytes is read as 1,048,576, 1,048,576 and 902,848 bytes, and
            // progress goes 34, 69, 100. The product is taken in 64 bits because done * 100 passes
            // the 32-bit range from about 43 MB on.
            task.Progress = total ? int32_t(uint64_t(done) * 100 / total) : 100;
            // The job ends at the first call without input that gives nothing: an engine that holds
            // output back is called again rather than cut short, and one that never stops giving is
            // not followed for ever.
            if (got == 0 && (outCount <= 0 || ++flushes > kNormalizeFlushCalls)) break;
        }
    }
    // A failed close spoils a result that was good so far but does not hide an earlier error. The
    // target has to be closed before the delete below, as Windows normally refuses to delete a
    // file that is still open.
    if (target && !CloseWaveFile(target) && result == 0) result = 369;
    CloseWaveHandle(source.Handle);
    engine.FreeBuffers();
    if (result != 0) DeleteFileA(job.Target.c_str());
    task.Progress = 100;
    return result;
}

DWORD WINAPI NormalizeWorker(LPVOID p) {
    auto& job = *static_cast<TNormalizeJob*>(p);
    // A job that can no longer be marked as running ends as cancelled before the plug-in has been
    // called.
    if (!MarkTaskRunning(job.Task)) {
        job.Task.Result = 129;
        job.Task.State = tsCancelled;
        DeleteFileA(job.Target.c_str());
        return 0;
    }
    const int32_t code = ApplyNormalizeEffect(job);
    // The result is stored before the final state, so that a reader who sees the job ended does
    // not meet an old result.
    job.Task.Result = code;
    job.Task.State = code == 129 ? tsCancelled : code != 0 ? tsFailed : tsDone;
    return 0;
}

}  // namespace

// Returns an empty string for a wave an audio disc can take, otherwise a phrase that
// CdAudioRefusal puts behind "is " or "decodes to ", such as "48,000 Hz 24-bit mono".
std::string CdAudioFormatProblem(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return "not PCM audio";
    if (format.nSamplesPerSec == 44100 && format.wBitsPerSample == 16 && format.nChannels == 2) return std::string();
    std::string rate = std::to_string(format.nSamplesPerSec);
    // Sets the commas from the right, so an insertion never shifts a position still to come. For
    // "48000" the size 5 puts one comma at index 2, giving "48,000", and the loop ends at 2. The
    // test for more than 3 keeps "192000" from getting a comma in front.
    for (size_t at = rate.size(); at > 3; at -= 3) rate.insert(at - 3, ",");
    const std::string channels = format.nChannels == 1   ? "mono"
                                 : format.nChannels == 2 ? "stereo"
                                                         : std::to_string(format.nChannels) + " channels";
    return rate + " Hz " + std::to_string(format.wBitsPerSample) + "-bit " + channels;
}

// Returns an empty string when the wave can be burned, otherwise the words that follow the path in
// the message. The decoded flag changes only the wording: the wave is then a temporary one, while
// the message names the listed file it was made from.
std::string CdAudioRefusal(const std::string& wave, bool decoded) {
    WAVEFORMATEX format{};
    const int read = ReadWaveFormat(wave, format);
    if (read == kWaveReadNotPcm) return decoded ? "did not decode to PCM audio" : "is not PCM audio";
    if (read != kWaveReadOk) return decoded ? "did not decode to a wave file" : "is not a wave file that can be read";
    if (std::string problem = CdAudioFormatProblem(format); !problem.empty())
        return (decoded ? "decodes to " : "is ") + problem;
    WAVE_FILE_RECORD record;
    const int opened = OpenWaveFile(wave, record, 0);
    // Closed before the outcome is looked at, so that no branch leaves the file open.
    CloseWaveHandle(record.Handle);
    // An empty track is written as one; a file without its audio chunk is not.
    if (opened != kWaveReadOk && opened != kWaveReadEmptyData) return "holds no audio data that can be read";
    return std::string();
}

namespace {

// The first lines of a list for a box, one a line, and how many more there are.
std::string ListedLines(const std::vector<std::string>& lines) {
    // Keeps the box at a readable height: 12 lines give the first 10 and "... and 2 more". Each
    // line starts with its own line break, so the text can follow a colon directly.
    constexpr size_t kShown = 10;
    std::string text;
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\r\n" + lines[i];
    if (lines.size() > kShown) text += "\r\n... and " + std::to_string(lines.size() - kShown) + " more";
    return text;
}

}  // namespace

std::string CdAudioRefusalMessage(const std::vector<TRefusedTrack>& refused) {
    std::vector<std::string> lines;
    for (const TRefusedTrack& r : refused) lines.push_back(r.Path + " " + r.Why);
    return "Error: These files cannot be burned on an Audio CD, which takes only 44,100 Hz 16-bit stereo PCM "
           "audio:\r\n" +
           ListedLines(lines) +
           "\r\n\r\nNothing was written to the disc. Change the format of these files (Edit > Change Format... in "
           "the editor) or remove them from the list, and try again.";
}

std::string WriteBackFailureMessage(const std::vector<std::string>& files) {
    return "Error: The normalized audio could not be written to these files, which stay as they were:\r\n" +
           ListedLines(files) +
           "\r\n\r\nAnother program may be using them, or their disk may be full or read-only.";
}

std::string AsxPlaylistLine(const std::string& wavePath) { return "<Ref href = \"" + AsxEscape(wavePath) + "\"/>\r\n"; }

// Returns the playlist's path, which the caller removes with DeleteAsxPlaylist, or an empty string
// on failure. The paths must be those of waves that stay in place until the burning program has
// read them.
std::string WriteAsxPlaylist(int32_t count, char** paths) {
    std::string name = CreateTempFileName(TempFilesFolder());
    if (name.size() < 3) return std::string();
    name = name.substr(0, name.size() - 3) + "asx";
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    for (int32_t i = 0; out && i < count; ++i) out << AsxPlaylistLine(paths[i]);
    // Closing writes out what is still buffered, so a full disk may show only now. The stream is
    // therefore tested after the close and not before.
    out.close();
    if (!out) {
        DeleteAsxPlaylist(name);
        return std::string();
    }
    return name;
}

void DeleteAsxPlaylist(const std::string& playlist) {
    DeleteFileA(playlist.c_str());
    // The empty file that reserved the playlist's name goes with it.
    const size_t n = playlist.size();
    if (n >= 4 && lstrcmpiA(playlist.c_str() + n - 4, ".asx") == 0)
        DeleteFileA((playlist.substr(0, n - 3) + "tmp").c_str());
}

// A replaceable thread start. A replacement that returns a handle must run the procedure, which
// frees the argument, and the handle must be one that StartEngine can wait for and close. A null
// return leaves the argument with the caller.
HANDLE (*BurnThreadStarter)(LPTHREAD_START_ROUTINE proc, LPVOID argument) = [](LPTHREAD_START_ROUTINE proc,
                                                                              LPVOID argument) {
    return CreateThread(nullptr, 0, proc, argument, 0, nullptr);
};

// Both paths are quoted, since a blank in either would split it into several arguments.
std::string LobbarnCommandLine(const std::string& program, const std::string& playlist) {
    return "\"" + program + "\" \"" + playlist + "\"";
}

bool IsCDEngineRegistered() {
    return !ExistingFileOfKey(HKEY_CLASSES_ROOT, "CLSID\\{3663311B-6CAC-11D1-9296-444553540000}\\InprocServer32").empty();
}

std::string GetLobbarnPath() {
    return ExistingFileOfKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Lobbarn.exe");
}

// Lobbarn is the last resort, used only when neither of the other two engines is there. RunBurn
// reads UseLobbarn later, so this probe belongs before a run. Without any engine the user is
// offered the download page and the answer is false.
bool IsBurnEngineAvailable() {
    // Cleared first because an earlier probe or StartEngine may have left it set.
    UseLobbarn = false;
    if (IsCDEngineRegistered() || XpEngine()) return true;
    if (!GetLobbarnPath().empty()) {
        UseLobbarn = true;
        return true;
    }
    // Stands in for the editor's busy flag when the editor supplies none. The flag is held while
    // the question is open, because a message box goes on dispatching messages to the program's
    // other windows.
    bool own = false;
    bool& busy = BurnEditorLink.CommandBusy ? *BurnEditorLink.CommandBusy : own;
    busy = true;
    vcl::TCustomForm* main = BurnEditorLink.MainWindow ? BurnEditorLink.MainWindow() : nullptr;
    if (AskResourceMessage(main ? main->Handle() : nullptr, TStringId(221), MB_YESNO | MB_ICONWARNING) == IDYES)
        OpenPage("?url=ktrcdplugin");
    busy = false;
    return false;
}

// Only a stored 1 turns the deletion on. A missing value, another number or a registry error
// leaves it off, so doubt keeps the user's files.
void TCDBurnForm::ReadDeleteRippedFilesSetting() {
    int value = 0;
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey("\\Software\\Arvane Audio\\Kestrune\\Settings", true) && reg.ValueExists("Delete Ripped Files"))
            value = reg.ReadInteger("Delete Ripped Files");
    } catch (const std::exception&) {
        value = 0;
    }
    FDeleteRippedFiles = value == 1;
}

// Looks at the medium only for a data disc on the XP engine; other runs pass without a check. On
// success it also shows the free space in the window.
bool TCDBurnForm::CheckDataDisc() {
    if (!XpEngine() || !DataMode()) return true;
    int64_t freeBytes = 0;
    int32_t unused1 = 0, unused2 = 0;
    const int32_t code = GetCDInfo(&freeBytes, &unused1, &unused2);
    static const char* const kTexts[] = {
        "Error: Could not initialize the Disc Recorder.",
        "Error: Could not Open the Disc Recorder.",
        "Error: Disc recorder could not be activated. If you have aborted\r\nCD Writing operation than please wait for "
        "few seconds and try again.",
        "Error: Could not query the disc.\r\nPlease make sure there is a disc in the CD-Writer, and try again.",
        "Error: Could not detect writeable space on media.\r\nPlease try again with another disc.",
        "Error: No media found in the CD-Writer device.\r\nPlease insert a blank writeable disc in the CD-Writer and "
        "try again.",
        "Error: No CD-Writer device is detected.\r\nPlease make sure there is a CD-Writer device properly connected to "
        "the system."};
    if (code == 0) {
        if (freeBytes <= 0) return false;
        char text[64];
        std::snprintf(text, sizeof text, "Free Space: %.2f MB", double(freeBytes) / 1048576.0);
        FreeSpaceInfoPanel->SetCaption(text);
        // The space must be greater than the list's total; a list that would fill the medium to
        // the last byte is turned away.
        if (freeBytes > int64_t(BurnListTotalBytes)) return true;
        Box("There is not enough space abailable on the media.", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The codes -1 to -7 pick the seven texts in order: -1 gives index 0 and -7 gives index 6. A
    // code outside that range shows no box but still stops the burn.
    if (code >= -7 && code <= -1) Box(kTexts[-code - 1], MB_OK | MB_ICONERROR);
    return false;
}

// Like the two converters below, it returns the path of a temporary wave, which RunBurn deletes
// later, or an empty string once a partly written wave has been removed. RunBurn ends the whole
// run on an empty string.
std::string TCDBurnForm::PrepareMp3Track(const std::string& source) {
    const std::string wave = TempWaveName();
    if (wave.empty()) return wave;
    if (ConvertMp3ToWave(source, wave, "Preparing tracks for burning: " + vcl::ExtractFileName(source)) != 0) {
        DeleteFileA(wave.c_str());
        return std::string();
    }
    return wave;
}

std::string TCDBurnForm::PrepareWmaTrack(const std::string& source) {
    std::string wave = BurnEditorLink.GetTempWaveFileName ? BurnEditorLink.GetTempWaveFileName() : TempWaveName();
    if (wave.empty()) return wave;
    // The extension of the file name only: a dot in a folder name stays.
    wave = vcl::ChangeFileExt(wave, ".wav");
    // Without the codec the user gets the offer of a download, and the run ends whatever the
    // answer: the empty path tells RunBurn to stop.
    if (!WmatoWaveForm || WmatoWaveForm->LoadWmaEngine() != 0) {
        vcl::TCustomForm* main = BurnEditorLink.MainWindow ? BurnEditorLink.MainWindow() : nullptr;
        if (vcl::ShowMessageBox(main ? main->Handle() : Handle(),
                                "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
                                "Do you want to download this component now?\r\n"
                                "Please make sure you are connected to the Internet before pressing the Yes button",
                                "Codec Not Found", MB_YESNO | MB_ICONINFORMATION) == IDYES)
            OpenPage("wmasupport/");
        return std::string();
    }
    if (WmatoWaveForm->ConvertWmaToWave(wave, source, "Preparing tracks for burning") != TStringId::None) {
        DeleteFileA(wave.c_str());
        return std::string();
    }
    return wave;
}

std::string TCDBurnForm::ConvertOGGFileToWave(const std::string& source) {
    std::string wave = BurnEditorLink.GetTempWaveFileName ? BurnEditorLink.GetTempWaveFileName() : TempWaveName();
    if (wave.empty()) return wave;
    wave = vcl::ChangeFileExt(wave, ".wav");
    if (ConvertVorbisToWave(source, wave, 16) != 0) {
        DeleteFileA(wave.c_str());
        return std::string();
    }
    return wave;
}

int32_t TCDBurnForm::NormalizeFile(const std::string& source, const std::string& target) {
    TNormalizeEngine engine;
    // Without a plug-in the result is 129, the code of a cancel, and no message is shown here.
    // RunBurn takes any result but 0 as the end of the run.
    if (!BurnEditorLink.FindNormalizeEngine || !BurnEditorLink.FindNormalizeEngine(engine)) return 129;
    // A block too small for the words set here would be written past its end: such a plug-in is
    // not run.
    if (!engine.ParamBlock || engine.ParamBlockSize < kNormalizeBlockMinimum) {
        ShowResourceMessage(TStringId(398), MB_ICONERROR);
        return 398;
    }
    auto* block = static_cast<uint8_t*>(engine.ParamBlock);
    const int32_t three = 3;
    const int16_t words[3] = {0, 0, 1};
    // Three 16-bit words from offset 38 fill bytes 38 to 43, which is why a block needs at least
    // 44 bytes. The block is the plug-in's raw memory, so the values are copied in bytewise, and
    // the rest keeps what the plug-in had there.
    std::memcpy(block + 16, &three, 4);
    std::memcpy(block + 38, words, sizeof words);
    return RunNormalizeTask(engine, source, target, "Applying " + engine.Name + " effect...");
}

int32_t TCDBurnForm::RunNormalizeTask(TNormalizeEngine& engine, const std::string& source, const std::string& target,
                                      const std::string& caption) {
    auto job = std::make_unique<TNormalizeJob>();
    job->Engine = &engine;
    job->Source = source;
    job->Target = target;
    job->Task.Kind = tkPluginEffect;
    job->Task.State = tsRunning;
    HANDLE thread = CreateThread(nullptr, 0, NormalizeWorker, job.get(), 0, nullptr);
    if (!thread) {
        ShowResourceMessage(TStringId(386), MB_ICONERROR);
        return 386;
    }
    TProgressTask& task = job->Task;
    // The progress window calls this for the percentage and to cancel. The engine is told directly
    // as well, because the worker looks at the state only between blocks. The lambda holds
    // references to the job and the engine, so it must not be called after this method has
    // returned.
    auto poll = [&task, &engine](bool cancel, int32_t* state) -> int32_t {
        if (cancel) {
            engine.Abort();
            task.State = tsCancelRequested;
        }
        if (state) *state = task.State;
        return task.Progress;
    };
    if (BurnEditorLink.RunProgress) BurnEditorLink.RunProgress(caption, true, poll);
    // The job is freed only after the worker has ended.
    WaitForThread(thread);
    CloseHandle(thread);
    int32_t result = task.Result;
    if (task.State == tsCancelled) result = 129;
    // Results other than 0 are message ids and are shown here, so RunBurn can return without
    // another box.
    if (result != 0) ShowResourceMessage(TStringId(result), MB_ICONERROR);
    return result;
}

namespace {

// A write-back that left the listed file as it was (the string table's "Cannot save file to disk").
constexpr int32_t kWriteBackFailed = 146;

// The editor's locks on a listed file, let go while the file is replaced and taken again after.
class TEditorLocksReleased {
public:
    explicit TEditorLocksReleased(const std::string& path) {
        // What the hook returns takes the locks again. It stays empty when there is no hook, and
        // the destructor then has nothing to call.
        if (BurnEditorLink.ReleaseFileLocks) retake_ = BurnEditorLink.ReleaseFileLocks(path);
    }
    ~TEditorLocksReleased() {
        if (retake_) retake_();
    }
    TEditorLocksReleased(const TEditorLocksReleased&) = delete;
    TEditorLocksReleased& operator=(const TEditorLocksReleased&) = delete;

private:
    std::function<void()> retake_;
};

// A file written beside the listed one and put in its place only when complete.
struct TBesideFile {
    explicit TBesideFile(const std::string& listed) : listed_(listed) {
        char name[MAX_PATH] = {};
        std::string folder = vcl::ExtractFilePath(listed);
        if (folder.empty()) folder = ".\\";
        // The temporary name lies in the listed file's own folder, and so on the same volume, and
        // takes over its extension: for "song.mp3" a "KTR1.tmp" becomes "KTR1.mp3".
        if (GetTempFileNameA(folder.c_str(), "KTR", 0, name)) path = vcl::ChangeFileExt(name, vcl::ExtractFileExt(listed));
        // GetTempFileNameA created the .tmp file to reserve the name, and it is no longer needed.
        // When the listed file itself ends in .tmp both names are the same, and the file must
        // stay.
        if (!path.empty() && path != name) DeleteFileA(name);
    }
    ~TBesideFile() {
        // After a cancel or a failure the unfinished file disappears, and the listed one has not
        // been touched.
        if (!path.empty() && !committed_) DeleteFileA(path.c_str());
    }
    bool Commit() {
        // An empty file never replaces the user's audio, even when the conversion claimed success.
        if (path.empty() || GetFileSizeByName(path) == 0) return false;
        committed_ = MoveFileReplacing(path, listed_);
        return committed_;
    }
    std::string path;

private:
    std::string listed_;
    bool committed_ = false;
};

}  // namespace

int32_t TCDBurnForm::WriteBackWav(const std::string& listed, const std::string& wave) {
    // The normalised wave takes the listed file's tag chunk first, so its song information comes along.
    if (!CarryWaveTagChunk(listed, wave)) return kWriteBackFailed;
    // The hook's code goes back unchanged: in RunBurn 129 ends the write-back, and any other code
    // but 0 puts this file on the list of failures.
    if (BurnEditorLink.CopyFileWithProgressDialog) return BurnEditorLink.CopyFileWithProgressDialog(wave, listed, "Saving...");
    TBesideFile beside(listed);
    return !beside.path.empty() && CopyFileA(wave.c_str(), beside.path.c_str(), FALSE) && beside.Commit()
               ? 0
               : kWriteBackFailed;
}

int32_t TCDBurnForm::WriteBackMp3(const std::string& listed, const std::string& wave, int32_t bitRate) {
    TBesideFile beside(listed);
    if (beside.path.empty()) return kWriteBackFailed;
    const int prepared = PrepareMp3Conversion(wave, beside.path, listed);
    if (prepared == kMp3PrepareCancelled) return 129;
    if (prepared != 0) return kWriteBackFailed;
    int cancelled = 0;
    const int result = RunMp3Conversion("Save", cancelled, bitRate);
    if (cancelled) return 129;
    // The order matters: the tags are copied while the listed file still exists in its old form,
    // because Commit replaces it and its tags with it. A failure at any step skips the rest and
    // leaves the listed file alone.
    return result == 0 && CarryMp3Tags(listed, beside.path) && beside.Commit() ? 0 : kWriteBackFailed;
}

int32_t TCDBurnForm::WriteBackWma(const std::string& listed, const std::string& wave) {
    TBesideFile beside(listed);
    if (beside.path.empty() || !WMAExportFormForBurn) return kWriteBackFailed;
    // Both globals keep the outcome of the previous export, which would otherwise be taken for
    // this one's.
    WmaExportCancelled = false;
    WmaExportError = 0;
    // The dialog names the listed file; the audio goes beside it and takes its place when complete.
    const vcl::TModalResult r = WMAExportFormForBurn->ExportFile(beside.path, wave, listed);
    // Only the user's Cancel stops the write-back: a failure leaves this file as it was, to be named
    // with the others at the end.
    if (WmaExportCancelled) return 129;
    return r == vcl::mrOk && WmaExportError == 0 && beside.Commit() ? 0 : kWriteBackFailed;
}

// The listed Ogg Vorbis file stays as it is; the write-back goes on with the next entry.
int32_t TCDBurnForm::WriteBackOgg(const std::string&, const std::string&) { return 0; }

// Returns 0 when the program was started and has ended, otherwise a message id. Whether the disc
// was written comes back separately through burned, which may be null.
int32_t TCDBurnForm::BurnWithLobbarn(int32_t count, char** paths, bool* burned) {
    if (burned) *burned = false;
    const std::string program = GetLobbarnPath();
    if (program.empty()) return 422;
    const std::string asx = WriteAsxPlaylist(count, paths);
    if (asx.empty()) return 423;
    // CreateProcess takes its command line as a writable buffer, hence a string of its own.
    std::string command = LobbarnCommandLine(program, asx);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    // The program is named apart from its arguments, so a path with blanks cannot start another one.
    if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &si, &pi)) {
        DeleteAsxPlaylist(asx);
        return 424;
    }
    // The program reads the playlist and the waves it names while it runs, so neither may be
    // deleted before it has ended.
    WaitForSingleObject(pi.hProcess, INFINITE);
    // The program ends with 0 only when it wrote the disc.
    DWORD exitCode = 1;
    if (burned) *burned = GetExitCodeProcess(pi.hProcess, &exitCode) && exitCode == 0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    DeleteAsxPlaylist(asx);
    return 0;
}

// Reports two things. engineResult is 0 once an engine was started and followed to its end, and -1
// otherwise; the return value is true only when the disc was written. RunBurn offers the
// write-back on the first and deletes ripped files only on the second.
bool TCDBurnForm::StartEngine(int32_t count, char** paths, int32_t& engineResult) {
    engineResult = -1;
    if (XpEngine()) {
        const char* label = nullptr;
        if (DataMode()) {
            BurnDataDisc = 1;
            BurnMultisession = MultisessionCheck->Checked() ? 1 : 0;
            BurnDataFlag = 1;
            std::unique_ptr<TEnterVolumeLabelForm> dialog(new TEnterVolumeLabelForm(this));
            dialog->ShowModal();
        } else {
            BurnDataDisc = BurnMultisession = BurnDataFlag = 0;
        }
        // Taken only after the dialog has closed: an earlier pointer could dangle if the label
        // were given a new value there.
        label = BurnVolumeLabel.c_str();
        HANDLE thread = StartBurnXPThread(count, paths, BurnSpeed, BurnDataDisc, BurnMultisession, label, BurnDataFlag);
        // Without a burn thread there is nothing to follow.
        if (!thread) return false;
        bool burned = false;
        try {
            std::unique_ptr<TBurnProgressDialog> progress(new TBurnProgressDialog(this));
            progress->ShowModal();
            burned = progress->Succeeded();
        } catch (const std::exception&) {
            ShowResourceMessage(TStringId(158), MB_ICONERROR);
            // With no progress window left to follow the burn, the engine is told to stop so that
            // the wait below can end.
            StopCDBurningXP();
        }
        // The engine reads the paths and the waves until its call returns.
        WaitForThread(thread);
        CloseHandle(thread);
        engineResult = 0;
        return burned;
    }
    if (IsCDEngineRegistered()) {
        try {
            const int32_t code = DovrikCall(DovrikLibrary.StartCDBurning, count, paths, uint32_t(BurnSpeed),
                                            uint32_t(PreventTruncation ? 1 : 0));
            if (code != 0) {
                ShowResourceMessage(DovrikErrorToMessageId(code), MB_ICONERROR);
                return false;
            }
            bool burned = false;
            // Caught here and not in the outer handler, so that a failing dialog cannot skip the
            // wait for the engine below.
            try {
                std::unique_ptr<TBurnProgressDialog> progress(new TBurnProgressDialog(this));
                progress->ShowModal();
                burned = progress->Succeeded();
            } catch (const std::exception&) {
                ShowResourceMessage(TStringId(158), MB_ICONERROR);
            }
            // Dovrik's own burn thread reads the waves until it reports its end: a dialog that closed
            // early stops it and waits for that before the waves go.
            bool stopAsked = false;
            // After a burn that ended normally the first query leaves the loop and no stop is
            // sent. Otherwise the stop is sent once and the state is polled every 100 ms, 600
            // times at most, so the pauses add up to 60 seconds.
            for (int i = 0; i < 600; ++i) {
                TBurnStatusBuffer status{};
                DovrikVoidCall(DovrikLibrary.GetCDBurningStatus, static_cast<void*>(&status));
                if (status.State == 5 || status.State == 6 || status.State == 0) break;
                if (!stopAsked) DovrikVoidCall(DovrikLibrary.StopCDBurning);
                stopAsked = true;
                vcl::Application->ProcessMessages();
                Sleep(100);
            }
            engineResult = 0;
            return burned;
        } catch (const std::exception&) {
            // Reached when a call to the engine throws. engineResult is still -1 then, so RunBurn
            // does not offer to replace the user's files.
            char text[DOVRIK_EXCEPTION_TEXT_SIZE] = {};
            if (DovrikLibrary.GetExceptionString) DovrikLibrary.GetExceptionString(text);
            std::string message = std::string(text) + LoadResourceString(TStringId(288));
            if (message.size() > 255) message.resize(255);
            Box(message, MB_OK);
            return false;
        }
    }
    UseLobbarn = true;
    bool burned = false;
    const int32_t code = BurnWithLobbarn(count, paths, &burned);
    if (code != 0) {
        if (code == 422 && Ask(TStringId(422), MB_YESNO | MB_ICONWARNING) == IDYES) OpenPage("?url=ktrcdplugin");
        Ask(TStringId(code), MB_OK);
        return false;
    }
    engineResult = 0;
    return burned;
}

void TCDBurnForm::BurnCDButtonClick() {
    // A second run's clean-up would delete the waves and tracks the first one still burns and writes back.
    if (burnRunning_) return;
    TRunScope run(*this);
    RunBurn();
}

// Checks and questions that need no decoded audio come first, so that a refusal costs the user
// little time. Returns true when an engine was followed to its end, even if the disc was not
// written.
bool TCDBurnForm::RunBurn() {
    if (BurnList.empty()) {
        ShowResourceMessage(TStringId(225), MB_ICONERROR);
        return false;
    }
    if (!CheckDataDisc()) return false;
    const bool data = DataMode();
    const bool normalize = !data && NormalizeAllBtn->Down();
    if (!data) {
        // The listed waves are looked at before anything is asked, converted or written; the others
        // once they are decoded.
        std::vector<TRefusedTrack> refused;
        for (const auto& e : BurnList) {
            const std::string ext = UpperExt(e->Path);
            // Compressed entries are judged later on their decoded waves. Missing files are not
            // refused here; they lower the count of placed paths, which leads to a question
            // further down.
            if (ext == ".MP3" || ext == ".WMA" || ext == ".OGG" || !vcl::FileExists(e->Path)) continue;
            if (std::string why = CdAudioRefusal(e->Path); !why.empty()) refused.push_back({e->Path, why});
        }
        if (!refused.empty()) {
            Box(CdAudioRefusalMessage(refused), MB_OK | MB_ICONERROR);
            return false;
        }
        // Whole minutes are compared: 74 min 59 s is 4,499,000 ms and gives 74, which passes,
        // while 75 min gives 75 and asks.
        if (BurnListTotalMs / 1000 / 60 > 74 &&
            Ask(TStringId(223), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {FormatDuration(BurnListTotalMs)}) != IDYES)
            return false;
        uint64_t needed = BurnListTotalMs;
        if (normalize)
            for (const auto& e : BurnList) {
                const std::string ext = UpperExt(e->Path);
                if (ext == ".MP3" || ext == ".WMA") needed += BurnTotalMsPart(e->DurationMs);
            }
        // Turns milliseconds into whole minutes and those into seconds: 200,000 ms give 3 minutes,
        // so 180 is passed.
        if (!HasRoomInTempFolder(uint32_t(needed / 60000 * 60)) &&
            Ask(TStringId(224), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    StopRunningAudition();
    // The dialog settles the burn speed. Lobbarn is given only a playlist and no speed, so the
    // dialog is left out for it.
    if (!UseLobbarn && OKBottomDlg) {
        OKBottomDlg->ShowModal();
        if (!BurnSpeedAccepted) return false;
    }
    bool skipMp3 = false;
    if (!data) {
        bool hasMp3 = false, hasOther = false;
        for (const auto& e : BurnList) {
            const std::string ext = UpperExt(e->Path);
            hasMp3 = hasMp3 || ext == ".MP3";
            hasOther = hasOther || (ext != ".MP3" && ext != ".WMA");
        }
        auto& nestovar = NestovarLibrary();
        // A library that lacks the query function counts as one without the codec, which also
        // avoids a call through a null pointer.
        if (hasMp3 && (!nestovar.IsMP3CodecFound || nestovar.IsMP3CodecFound() == 0)) {
            if (Ask(TStringId(226), MB_YESNO | MB_ICONWARNING) == IDYES) OpenPage("?url=ktrmp3codec");
            if (!hasOther || Ask(TStringId(227), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
            skipMp3 = true;
        }
    }
    const size_t rows = BurnList.size();
    TPathArray placed(rows);
    std::unique_ptr<TPathArray> normalized;
    // Runs on every way out from here on, so the early returns below need no clean-up of their
    // own. It also keeps the normalised waves alive until the write-back at the end has used them.
    struct TCleanUp {
        TCDBurnForm& form;
        std::vector<std::string> normalizedWaves;
        ~TCleanUp() {
            for (const std::string& w : normalizedWaves) DeleteFileA(w.c_str());
            // For kind 1 WavePath is the user's own listed file and must never be deleted; the
            // other kinds hold a wave decoded for this run.
            for (const auto& e : form.FNormalizeList)
                if (e->Kind != 1) DeleteFileA(e->WavePath.c_str());
            form.FNormalizeList.clear();
        }
    } cleanUp{*this, {}};
    {
        // The probe comes before the slow decoding, when no waves exist yet, so the engine gets
        // the number of rows and an array of nulls. Lobbarn has no probe, and code stays 0 for it.
        std::vector<char*> nulls(rows + 1, nullptr);
        int32_t code = 0;
        try {
            if (XpEngine()) code = IsCDBurningXPPossible(int32_t(rows), nulls.data(), BurnSpeed);
            else if (IsCDEngineRegistered())
                code = DovrikCall(DovrikLibrary.ISCDBurningPossible, int32_t(rows), nulls.data(), BurnSpeed, int32_t(1));
        } catch (const std::exception&) {
            code = 40;
        }
        if (code != 0) {
            ShowResourceMessage(XpEngine() ? FrellixErrorToMessageId(code) : DovrikErrorToMessageId(code), MB_ICONERROR);
            return false;
        }
    }
    FNormalizeList.clear();
    std::vector<TRefusedTrack> refused;
    for (size_t row = 0; row < rows; ++row) {
        const std::string path = BurnList[row]->Path;
        if (!vcl::FileExists(path)) continue;
        if (data) {
            placed.Place(path);
            continue;
        }
        auto entry = std::make_unique<TFILEINFOFORNORMALIZE>();
        const std::string ext = UpperExt(path);
        std::string wave;
        if (ext == ".MP3") {
            if (skipMp3) continue;
            entry->Kind = 2;
            wave = PrepareMp3Track(path);
        } else if (ext == ".WMA") {
            entry->Kind = 3;
            wave = PrepareWmaTrack(path);
        } else if (ext == ".OGG") {
            entry->Kind = 5;
            wave = ConvertOGGFileToWave(path);
        } else {
            entry->Kind = 1;
            wave = path;
        }
        // One track that cannot be prepared ends the run. The converter has removed its own wave,
        // and cleanUp removes those of the earlier rows.
        if (wave.empty()) return false;
        entry->Row = int32_t(row);
        entry->SourcePath = path;
        entry->WavePath = wave;
        entry->Prepared = true;
        // Read from the listed file now, so that the write-back can encode the normalised audio at
        // the rate the file had.
        if (entry->Kind == 2) entry->BitRate = Mp3FileBitRate(path);
        if (entry->Kind != 1)
            if (std::string why = CdAudioRefusal(wave, true); !why.empty()) refused.push_back({path, why});
        // A refused wave is entered too, because cleanUp finds the waves to delete through this
        // list. Entry and path are added together, which keeps index k the same in both.
        FNormalizeList.push_back(std::move(entry));
        placed.Place(wave);
    }
    if (!refused.empty()) {
        Box(CdAudioRefusalMessage(refused), MB_OK | MB_ICONERROR);
        return false;
    }
    // Asks when some rows did not make it: 5 rows with one missing file place 4 paths. Any answer
    // but Yes sets the count to 0 and ends the run, and an empty array ends it even after a Yes.
    if ((size_t(placed.count) != rows || placed.count == 0) && Ask(TStringId(228), MB_YESNO | MB_ICONWARNING) != IDYES)
        placed.count = 0;
    if (placed.count == 0) return false;
    if (normalize) {
        normalized = std::make_unique<TPathArray>(rows);
        for (int32_t k = 0; k < placed.count; ++k) {
            const std::string target = TempWaveName();
            if (target.empty()) return false;
            // Noted before the work starts, so that a wave left by a failed or cancelled run of
            // the plug-in is deleted as well.
            cleanUp.normalizedWaves.push_back(target);
            if (NormalizeFile(FNormalizeList[size_t(k)]->WavePath, target) != 0) return false;
            normalized->Place(target);
        }
    }
    TPathArray& burned = normalized ? *normalized : placed;
    int32_t engineResult = -1;
    const bool discWritten = StartEngine(burned.count, burned.slots.data(), engineResult);
    // Depends on engineResult and not on discWritten: the normalised waves are complete whatever
    // became of the disc, so the user may keep them even after a failed burn.
    if (normalize && engineResult == 0 &&
        Box("Do you want to replace your original files with the normalized files you just created?\r\r"
            "If you click on Yes, please do not cancel the saving process or your original file may be lost.",
            MB_YESNO | MB_ICONQUESTION) == IDYES) {
        // A file that cannot be written stays as it was and is named at the end; the others still
        // take their audio. A cancel stops the write-back.
        std::vector<std::string> failed;
        // Both lists are indexed by k, so each listed file gets the wave that was made from it.
        // The locks are released for one file at a time and taken again before the next.
        for (size_t k = 0; k < FNormalizeList.size() && k < cleanUp.normalizedWaves.size(); ++k) {
            const TFILEINFOFORNORMALIZE& e = *FNormalizeList[k];
            const std::string& wave = cleanUp.normalizedWaves[k];
            int32_t r = 0;
            {
                // An open document keeps its source locked, which would refuse the replacement.
                TEditorLocksReleased unlocked(e.SourcePath);
                if (e.Kind == 2) {
                    r = WriteBackMp3(e.SourcePath, wave, e.BitRate);
                    if (r != 0) Sleep(500);
                } else if (e.Kind == 3) {
                    r = WriteBackWma(e.SourcePath, wave);
                } else if (e.Kind == 5) {
                    r = WriteBackOgg(e.SourcePath, wave);
                } else {
                    r = WriteBackWav(e.SourcePath, wave);
                }
            }
            if (r == 129) break;
            if (r != 0) failed.push_back(e.SourcePath);
        }
        if (!failed.empty()) Box(WriteBackFailureMessage(failed), MB_OK | MB_ICONERROR);
    }
    StopRunningAudition();
    // After a burn that failed or was aborted the ripped tracks are all the user has of them: they go
    // (now and when the window closes) only after a disc that took them.
    if (discWritten) ReadDeleteRippedFilesSetting();
    else FDeleteRippedFiles = false;
    if (FDeleteRippedFiles) {
        DeleteRippedFiles();
        RemoveMarkedEntries();
    }
    // The write-back may have replaced the file behind the document that is open in the editor.
    if (BurnEditorLink.ReloadCurrentDocument) BurnEditorLink.ReloadCurrentDocument();
    return engineResult == 0;
}
