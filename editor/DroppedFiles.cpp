// Files dropped on the editor: audio files open as documents; the MP3 encoder library, dropped by itself
// or inside a zip archive, is installed beside the program (through the copy helper Varnel where the
// program folder is not the user's to write).
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/WebLink.h"
#include "outside/unzip/Unzip.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

// DropFiles compares this with a dropped file's name ignoring case, and it is also the name of the
// staged and the installed copy. ExtractEncoder spells the same name in its own array, so the two
// change together.
constexpr const char* kEncoderFileName = "Lame_enc.dll";
constexpr const char* kCopyFailed = "Error: Can not copy the Lame_enc.dll file.";
constexpr TStringId kMsgMp3CodecMissing{229};
constexpr TStringId kMsgEncoderCopied{552};
constexpr TStringId kMsgNotZip{553};
constexpr TStringId kMsgNoEncoderInZip{554};
constexpr TStringId kMsgEncoderNotExtracted{555};

// An empty text shows no box and gives 0, which is no button's id, so a question without text
// never counts as answered with IDYES.
int ShowBox(HWND owner, const std::string& text, unsigned flags = MB_OK) {
    return text.empty() ? 0 : vcl::ShowMessageBox(owner, text, kMessageCaption, flags);
}

int ShowStringBox(HWND owner, TStringId id, unsigned flags = MB_OK) {
    return ShowBox(owner, LoadResourceString(id), flags);
}

// The unzip library's two entries, bound once from the program folder.
struct TUnzipLibrary {
    decltype(&::Wiz_Validate) Validate = nullptr;
    decltype(&::Wiz_SingleEntryUnzip) SingleEntryUnzip = nullptr;
};

// Null unless both entries were found. The attempt is made once per run: a failed load is
// remembered too, and the module is never freed, so the pointers stay valid.
const TUnzipLibrary* BoundUnzip() {
    static TUnzipLibrary library;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string path = ProgramFolder() + "unzip32.dll";
        // With a full path, this flag makes Windows look for the library's own dependencies in the
        // library's folder first.
        if (HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
            library.Validate = reinterpret_cast<decltype(library.Validate)>(
                reinterpret_cast<void*>(GetProcAddress(module, "Wiz_Validate")));
            library.SingleEntryUnzip = reinterpret_cast<decltype(library.SingleEntryUnzip)>(
                reinterpret_cast<void*>(GetProcAddress(module, "Wiz_SingleEntryUnzip")));
        }
    }
    return library.Validate && library.SingleEntryUnzip ? &library : nullptr;
}

// The callbacks the extraction gets: output accepted and discarded, no questions answered yes.
int32_t WINAPI UnzipPrint(const char*, uint32_t length) { return static_cast<int32_t>(length); }
int32_t WINAPI UnzipReplace(char*) { return 104; }
int32_t WINAPI UnzipPassword(char*, int32_t, const char*, const char*) { return 1; }
void WINAPI UnzipMessage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, char,
                         const char*, const char*, uint32_t, char) {}
int32_t WINAPI UnzipService(const char*, uint32_t) { return 0; }

// 0 extracted, 11 not in the archive, any other value a failure.
int32_t ExtractEncoder(const std::string& zip, const std::string& folder) {
    const TUnzipLibrary* unzip = BoundUnzip();
    // Falls under "any other value", so callers report it as a failed extraction.
    if (!unzip) return UNZIP_BAD_PARAMETER;
    TUnzipOptions options = {};
    options.PromptToOverwrite = 1;
    options.ndflag = 1;
    options.noflag = 1;
    options.C_flag = 1;
    // The options keep bare pointers into zip and folder; both strings outlive the call below.
    options.lpszZipFN = zip.c_str();
    options.lpszExtractDir = folder.c_str();
    TUnzipCallbacks callbacks = {};
    callbacks.print = UnzipPrint;
    callbacks.replace = UnzipReplace;
    callbacks.password = UnzipPassword;
    callbacks.SendApplicationMessage = UnzipMessage;
    callbacks.ServCallBk = UnzipService;
    // A writable array, because the name list takes char* and a string literal is const.
    char name[] = "Lame_enc.dll";
    char* names[] = {name};
    return unzip->SingleEntryUnzip(1, names, 0, nullptr, &options, &callbacks);
}

// A fresh folder of this user's own for the staged encoder (below the user's temp folder, never a
// folder other users can write), removed with its file when the object goes.
class TPrivateStaging {
public:
    TPrivateStaging() {
        char temp[MAX_PATH + 1] = {};
        const DWORD n = GetTempPathA(sizeof temp, temp);
        // GetTempPathA gives 0 on failure and the size it needs when the buffer is too small.
        // Either way folder_ stays empty and Ready() tells the caller.
        if (n == 0 || n >= sizeof temp) return;
        // CreateDirectoryA fails on a name that exists, so a folder already there is never
        // adopted. Each attempt moves the number on: in process 1200 at tick 5000 the names end in
        // 1200_5000, then about 1200_5001.
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const std::string candidate = std::string(temp) + "KTR32Encoder" + std::to_string(GetCurrentProcessId()) +
                                          "_" + std::to_string(GetTickCount() + attempt) + "\\";
            if (CreateDirectoryA(candidate.c_str(), nullptr)) folder_ = candidate;
        }
    }
    // The order matters: the handle does not share deletion, so the file can't be deleted until it
    // is closed, and RemoveDirectoryA only removes an empty folder.
    ~TPrivateStaging() {
        if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
        if (folder_.empty()) return;
        DeleteFileA(File().c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    // A copy would close the same handle and delete the same folder a second time.
    TPrivateStaging(const TPrivateStaging&) = delete;
    TPrivateStaging& operator=(const TPrivateStaging&) = delete;
    bool Ready() const { return !folder_.empty(); }
    const std::string& Folder() const { return folder_; }
    std::string File() const { return folder_ + kEncoderFileName; }
    // Keeps the staged file open, shared for reading only, so nothing can change or replace it before
    // the helper has copied it.
    bool Hold() {
        // OPEN_EXISTING needs the staged file to be there already, and once held it can't be
        // written by this program either. So it is called once, after the copy or extraction.
        held_ = CreateFileA(File().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        return held_ != INVALID_HANDLE_VALUE;
    }

private:
    std::string folder_;
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::string EncoderInstallPath() { return ProgramFolder() + kEncoderFileName; }

// Starts Varnel to copy source onto target and waits for it; its exit code, or -1 when it did not start.
long RunCopyHelper(const std::string& source, const std::string& target) {
    const std::string helper = ProgramFolder() + "Varnel.exe";
    // Each path is quoted, since a space in a folder name would otherwise split it into two
    // arguments. The helper's own path goes first, as the program name.
    std::string commandLine = "\"" + helper + "\" \"" + source + "\" \"" + target + "\"";
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    // The iterator range leaves out the string's ending null, which CreateProcessA needs.
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(helper.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    // Blocks the calling thread until the helper ends. The caller's staging object must live until
    // then, as its destructor deletes the source file.
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts as a failure, so an exit code that can't be read is not taken for 0, success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

bool TMainForm::WMDropFiles(vcl::TMessage& message) {
    HDROP drop = reinterpret_cast<HDROP>(message.WParam);
    std::vector<std::string> files;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length comes without the ending null, hence one char more for the buffer and the
        // resize afterwards: C:\a.wav gives 8, is read into 9 and cut back to 8.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string path(length + 1, '\0');
        DragQueryFileA(drop, i, &path[0], length + 1);
        path.resize(length);
        files.push_back(path);
    }
    // Frees the drop's memory, so the names have to be copied out before it.
    DragFinish(drop);
    DropFiles(files);
    message.Result = 0;
    return true;
}

// The first file decides what happens: if it is the encoder library or a zip, that alone is
// handled and the other files are ignored. Otherwise every file is opened as a document, in order.
void TMainForm::DropFiles(const std::vector<std::string>& files) {
    // A recording or another command holds the busy flag: the drop is let go without touching it.
    if (FRecording || CommandBusy || files.empty()) return;
    TCommandBusyScope busy;
    if (FPlaying) StopPlayBack();
    const std::string& first = files.front();
    const bool helper = WindowsVersionClass == 7;

    if (vcl::SameText(vcl::ExtractFileName(first), kEncoderFileName)) {
        if (!helper) {
            // FALSE lets the copy replace an encoder that is already installed.
            if (CopyFileA(first.c_str(), EncoderInstallPath().c_str(), FALSE))
                ShowStringBox(Handle(), kMsgEncoderCopied);
            else
                ShowBox(Handle(), kCopyFailed);
            return;
        }
        TPrivateStaging staging;
        // The tests run in this order: without a folder, File() would be a bare name in the
        // current directory, and Hold needs the finished copy.
        if (!staging.Ready() || !CopyFileA(first.c_str(), staging.File().c_str(), FALSE) || !staging.Hold()) {
            ShowBox(Handle(), kCopyFailed);
            return;
        }
        ShowBox(Handle(), RunCopyHelper(staging.File(), EncoderInstallPath()) == 0 ? LoadResourceString(kMsgEncoderCopied)
                                                                                   : std::string(kCopyFailed));
        return;
    }

    if (vcl::SameText(vcl::ExtractFileExt(first), ".zip")) {
        const TUnzipLibrary* unzip = BoundUnzip();
        // A library that could not be bound ends with the same message as a file that fails
        // validation.
        if (!unzip || unzip->Validate(first.c_str(), 1) != 0) {
            ShowStringBox(Handle(), kMsgNotZip);
            return;
        }
        if (!helper) {
            const int32_t result = ExtractEncoder(first, ProgramFolder());
            ShowStringBox(Handle(), result == 0                  ? kMsgEncoderCopied
                                    : result == UNZIP_NOT_FOUND ? kMsgNoEncoderInZip
                                                                 : kMsgEncoderNotExtracted);
            return;
        }
        TPrivateStaging staging;
        // Without a staging folder nothing is extracted, and the write error leads to the failure
        // message below.
        const int32_t result = staging.Ready() ? ExtractEncoder(first, staging.Folder()) : UNZIP_WRITE;
        if (result != 0) {
            ShowStringBox(Handle(), result == UNZIP_NOT_FOUND ? kMsgNoEncoderInZip : kMsgEncoderNotExtracted);
            return;
        }
        // The helper is started only when the staged file is held.
        const bool copied = staging.Hold() && RunCopyHelper(staging.File(), EncoderInstallPath()) == 0;
        ShowStringBox(Handle(), copied ? kMsgEncoderCopied : kMsgEncoderNotExtracted);
        return;
    }

    // The codec question is asked once per drop: three MP3 files failing with 229 bring one box.
    bool offered = false;
    TResult result;
    for (const std::string& path : files) {
        TLoadedFilesInfoStruct* remembered = FCurrentDocument;
        result = OpenDocument(path);
        if (result.Ok()) continue;
        // The document shown before may have left the list during the attempt. Its pointer is only
        // looked up, and dropped when not found, before the views are shown for it again.
        if (IndexOfDocument(remembered) < 0) remembered = nullptr;
        FCurrentDocument = remembered;
        ShowDocumentViews(remembered, nullptr);
        if (result == TResult(kMsgMp3CodecMissing) && !offered) {
            offered = true;
            if (ShowStringBox(Handle(), kMsgMp3CodecMissing, MB_YESNO) == IDYES) OpenWebLink(Handle(), "?url=ktrmp3codec");
        }
    }
    // result is that of the last file tried.
    if (result.Ok() && FCurrentDocument) WaveformBase->SetVisible(false);
}
