// The update check and download: threads move the bytes, the window thread decides, installs and
// shows every message.
#include "update/AutoUpdate.h"

#include <wininet.h>

#include <cstring>
#include <lzexpand.h>
#include <map>
#include <mutex>

#include "outside/tressik/Tressik.h"
#include "services/PlayerEngine.h"
#include "update/ComponentSignature.h"
#include "vcl/Dialogs.h"
#include "vcl/Registry.h"

// Fetches a component list from the update server, compares it with the installed component and,
// where needed, downloads, expands, verifies and installs a newer one. LaunchUpdateCheck claims
// UpdateCheckBusy and starts a thread that opens the list; from there short-lived threads open and
// read, and their results come back as messages to TAutoDownloadForm, whose handlers start the
// next step. One TDownloadContext passes between the two sides, with one owner at a time. A
// failure or cancel goes through EndTransfer, which closes the handles, deletes the check's files
// and lets go of the context.
std::atomic<bool> UpdateCheckBusy{false};
// Set by FormClose and polled by the transfer threads. The thread that acts on it clears it, and
// LaunchUpdateCheck clears it once more before a new check.
std::atomic<bool> UpdateCheckCancel{false};
// While false, being offline or having no update passes without a message box.
bool UpdateCheckByUser = false;
// Handed on as the run argument of RunUpdateComponent: whether the component is loaded and called
// when the check is done.
bool RunComponentAfterCheck = false;
TAutoDownloadForm* AutoDownloadForm = nullptr;

namespace {

constexpr const char* kCaption = "Kestrune";
constexpr const char* kOfflineMessage = "Make sure you are connected to internet, before exercising File/Check for update";
constexpr const char* kCannotDownloadMessage =
    "Sorry, Dremvist Client Component is unable to download the component version information.";
constexpr const char* kNoUpdateMessage = "There is no update available";
constexpr const char* kAskMessage =
    "A new version of the dremvist component is available. Would you like to download and install this component "
    "now?";
// Upper bound of one read. The cancel flag is looked at and progress is posted between blocks, so
// a larger block makes both coarser.
constexpr DWORD kReadBlock = 2048;

// Which message the window thread shows when a transfer thread ended the check.
enum TFailureMessage : WPARAM { fmNone, fmOffline, fmCannotDownload };

enum class TPhase { OpenUrl, ReadFile };
enum class TRequestKind { AUCText, AUCDLL };

// One per check. While a transfer thread runs, it alone uses the context; the window thread takes it
// back with the message the thread posts. The status callback only finds it through its id.
struct TDownloadContext {
    // Handle of the download form, where the threads post their results.
    HWND Window = nullptr;
    HANDLE File = INVALID_HANDLE_VALUE;
    std::string FilePath;
    HINTERNET Internet = nullptr;
    HINTERNET Request = nullptr;
    uint32_t BytesRead = 0;
    // Stays 0 while the list is read; for the component it is the size from the list and becomes
    // the length of the buffer.
    uint32_t ExpectedSize = 0;
    std::atomic<TPhase> Phase{TPhase::OpenUrl};
    TRequestKind Kind = TRequestKind::AUCText;
    // Signalled by StatusCallback when an asynchronous WinInet call is done.
    HANDLE Completed = nullptr;
    INTERNET_ASYNC_RESULT Result = {};
    // Given to WinInet in place of a pointer, so a late callback looks up a number that is gone
    // instead of following a pointer to freed memory.
    DWORD_PTR Id = 0;
    // Holds the whole download; it reaches the file in one write after the last block.
    std::vector<char> Buffer;
    // Lives here and not on the thread's stack, because WinInet writes into it until the read
    // completes, even after the thread has given up waiting.
    INTERNET_BUFFERSA Buffers = {};
    // The list's line for the component, kept so that the finished download can be compared with
    // it.
    TComponentLine Line;
    std::string ProgramTitle;
    std::string ComponentId;
    HWND Owner = nullptr;
};

// Guards g_contexts and g_nextId. StatusCallback also holds it while it fills in a context, which
// keeps that context from being released under it.
std::mutex g_lock;
std::map<DWORD_PTR, TDownloadContext*> g_contexts;
// Counts up from 1: WinInet makes no callbacks for a call whose context value is 0, and a number
// used once is not handed to the next check.
DWORD_PTR g_nextId = 1;
// The running check's context, for the window thread's handlers.
std::atomic<TDownloadContext*> g_context{nullptr};
// Transfer threads that are starting or running; WaitForUpdateThreads waits for it to reach 0.
std::atomic<int> g_threads{0};
// The window that owns the messages of the running check.
HWND g_owner = nullptr;

TUpdateEnvironment& Environment() {
    // Made at the first call and shared from then on: a change made through UpdateEnvironment is
    // seen by all the code here.
    static TUpdateEnvironment environment;
    return environment;
}

std::string ComponentFileName(const std::string& componentId) { return kComponentPrefix + componentId + ".dll"; }
std::string ComponentPath(const std::string& componentId) {
    return UpdateProgramFolder() + ComponentFileName(componentId);
}
std::string ListPath() { return UpdateProgramFolder() + kUpdateListName; }
std::string ExpandedPath() { return UpdateProgramFolder() + kExpandedComponentName; }

bool FileExists(const std::string& path) {
    // A missing path and a folder of that name both count as no file.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int ShowBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags) {
    return vcl::ShowMessageBox(owner, text, caption, flags);
}

void EndProgram() {
    // The hook may return, which is why callers of EndProgram return right after it; ExitProcess
    // does not.
    if (Environment().EndProgram) {
        Environment().EndProgram();
        return;
    }
    ExitProcess(1);
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR id, DWORD status, LPVOID information, DWORD length) {
    // WinInet reports many stages of a request; the waiting threads need the completion alone.
    if (status != INTERNET_STATUS_REQUEST_COMPLETE || !information || length < sizeof(INTERNET_ASYNC_RESULT)) return;
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_contexts.find(id);
    if (found == g_contexts.end()) return;
    TDownloadContext* context = found->second;
    // The result is stored before the event is set, so the woken thread reads the outcome of this
    // completion.
    context->Result = *static_cast<INTERNET_ASYNC_RESULT*>(information);
    context->Phase = TPhase::OpenUrl;
    SetEvent(context->Completed);
}

TDownloadContext* MakeContext(HWND window) {
    auto* context = new TDownloadContext;
    context->Window = window;
    // An auto-reset event: a successful wait uses up the signal, and the next wait needs a new
    // completion.
    context->Completed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::lock_guard<std::mutex> guard(g_lock);
    context->Id = g_nextId++;
    g_contexts[context->Id] = context;
    return context;
}

// Makes the context unreachable for the callback. A context whose read was abandoned is kept: WinInet
// may still write into its buffer.
void ReleaseContext(TDownloadContext* context, bool abandoned) {
    {
        // Taking the lock waits for a callback that is using the context; after the erase, later
        // ones find nothing. The delete below depends on this order.
        std::lock_guard<std::mutex> guard(g_lock);
        g_contexts.erase(context->Id);
    }
    if (abandoned) return;
    CloseHandle(context->Completed);
    delete context;
}

void CloseOutputFile(TDownloadContext* context) {
    if (context->File != INVALID_HANDLE_VALUE) CloseHandle(context->File);
    // Marking the handle as closed makes a second call harmless: ReaderThread closes the file
    // itself and EndTransfer calls this again.
    context->File = INVALID_HANDLE_VALUE;
}

void CloseInternet(TDownloadContext* context) {
    if (context->Internet) InternetSetStatusCallback(context->Internet, nullptr);
    // The request is closed before the session it came from. Both fields are then cleared, so the
    // list's end can close the connection early and EndTransfer may still call this.
    if (context->Request) InternetCloseHandle(context->Request);
    context->Request = nullptr;
    if (context->Internet) InternetCloseHandle(context->Internet);
    context->Internet = nullptr;
}

// Every end of a check but the handled ones of the window thread: handles closed, the check's files
// deleted, the context released and, unless the window thread still has a failure to show, the check
// no longer busy.
void EndTransfer(TDownloadContext* context, bool abandoned, bool keepBusy = false) {
    // The output file is opened without sharing, so it has to be closed before the deletes below
    // can succeed.
    CloseOutputFile(context);
    CloseInternet(context);
    DeleteFileA(ListPath().c_str());
    DeleteFileA((ComponentPath(context->ComponentId) + ".tmp").c_str());
    TDownloadContext* expected = context;
    // Clears g_context only while it still points at this context, so another check's context is
    // left alone.
    g_context.compare_exchange_strong(expected, nullptr);
    // Unless abandoned, the context is deleted here; callers must not touch it after EndTransfer.
    ReleaseContext(context, abandoned);
    if (!keepBusy) UpdateCheckBusy = false;
}

// A thread's end of the check: the window thread learns which message to show and frees the window.
void FailFromThread(TDownloadContext* context, TFailureMessage message, bool abandoned) {
    // Copied first, since EndTransfer may delete the context before the message is posted.
    const HWND window = context->Window;
    // Busy until the window thread has shown the failure: a check that is over has told the user.
    EndTransfer(context, abandoned, true);
    // If the message cannot be posted, no handler will clear the flag, and without this no further
    // check could start.
    if (!PostMessageA(window, WM_UPDATE_CHECK_FAILED, message, 0)) UpdateCheckBusy = false;
}

enum class TWait { Completed, Cancelled, TimedOut };

// Waits for the callback's completion, looking at the cancel flag meanwhile; a stalled server times
// out so that nothing hangs on it.
TWait WaitForCompletion(TDownloadContext* context) {
    // The unsigned difference below stays right when the tick count wraps: a start of 0xFFFFFFF0
    // and a current count of 0x10 give 32 ms.
    const DWORD start = GetTickCount();
    for (;;) {
        // Waits in slices of 50 ms, so a cancel is noticed about that soon. Completion is tested
        // first and wins over a cancel that comes at the same time.
        if (WaitForSingleObject(context->Completed, 50) == WAIT_OBJECT_0) return TWait::Completed;
        if (UpdateCheckCancel) return TWait::Cancelled;
        if (GetTickCount() - start >= Environment().StallTimeoutMs) return TWait::TimedOut;
    }
}

bool IsHttpRequest(HINTERNET handle) {
    // Asks WinInet for the kind of handle. A null handle, a failed query or a session or
    // connection handle gives false.
    DWORD type = 0, size = sizeof(type);
    return handle && InternetQueryOptionA(handle, INTERNET_OPTION_HANDLE_TYPE, &type, &size) &&
           type == INTERNET_HANDLE_TYPE_HTTP_REQUEST;
}

bool RequestSucceeded(HINTERNET request) {
    DWORD code = 0, size = sizeof(code);
    // An answer without a readable status code counts as success; otherwise 200 to 299 passes, so
    // 204 is fine and 404 is not.
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) return true;
    return code >= 200 && code < 300;
}

// Opens the URL and waits for the request; false when it failed, was cancelled (cancelled is set) or
// stalled, or the server answered with an error status. abandoned: the open was left unfinished.
bool OpenUrl(TDownloadContext* context, const std::string& url, bool& cancelled, bool& abandoned) {
    cancelled = abandoned = false;
    context->Phase = TPhase::OpenUrl;
    // The flags make WinInet fetch from the server and not keep a copy, so an outdated cached list
    // does not decide the check.
    HINTERNET request =
        InternetOpenUrlA(context->Internet, url.c_str(), nullptr, 0,
                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, context->Id);
    if (!request) {
        // On an asynchronous session a null handle with ERROR_IO_PENDING means the open is under
        // way; another error is a real failure.
        if (GetLastError() != ERROR_IO_PENDING) return false;
        // Inner steps of the open may complete first; the open itself completes with its request.
        for (;;) {
            const TWait wait = WaitForCompletion(context);
            if (wait != TWait::Completed) {
                cancelled = wait == TWait::Cancelled;
                // The open may still complete later, so the context must outlive this thread's
                // interest in it.
                abandoned = true;
                return false;
            }
            // An error without a handle ends the open. With a handle, the type test below decides
            // whether this was the request or an earlier step, in which case the loop waits again.
            if (context->Result.dwError != ERROR_SUCCESS && context->Result.dwResult == 0) return false;
            request = reinterpret_cast<HINTERNET>(context->Result.dwResult);
            if (IsHttpRequest(request)) break;
        }
    }
    // Stored before the status is judged, so that CloseInternet also closes a request the server
    // answered with an error.
    context->Request = request;
    return RequestSucceeded(request);
}

// The open request goes to the window thread; a failed one ends the check with the message given
// (none after a cancel).
void OpenUrlAndPost(TDownloadContext* context, const std::string& url, TFailureMessage failure) {
    bool cancelled = false, abandoned = false;
    if (OpenUrl(context, url, cancelled, abandoned)) {
        // From this post on the window thread owns the context; the calling thread must not use it
        // any more.
        PostMessageA(context->Window, WM_UPDATE_URL_OPENED, 0, 0);
        return;
    }
    // The cancel has done its work. It is cleared before the failure is reported, so it does not
    // carry over to a later check.
    if (cancelled) UpdateCheckCancel = false;
    FailFromThread(context, cancelled ? fmNone : failure, abandoned);
}

DWORD WINAPI ListStarterThread(LPVOID parameter) {
    auto* context = static_cast<TDownloadContext*>(parameter);
    // The asynchronous session lets calls return while still pending, which is what allows the
    // threads to watch the cancel flag and the time limit.
    context->Internet = InternetOpenA("WinInet", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    if (!context->Internet ||
        InternetSetStatusCallback(context->Internet, StatusCallback) == INTERNET_INVALID_STATUS_CALLBACK) {
        FailFromThread(context, fmCannotDownload, false);
        // Lowered after the last use of the context and the files, because WaitForUpdateThreads
        // takes 0 to mean that no transfer work is left.
        --g_threads;
        return 0;
    }
    context->Kind = TRequestKind::AUCText;
    context->FilePath = ListPath();
    context->File = CreateFileA(context->FilePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (context->File == INVALID_HANDLE_VALUE) {
        // The program folder may not be writable for this user: the check ends quietly.
        FailFromThread(context, fmNone, false);
    } else {
        // A check the user did not ask for ends without a message when the server cannot be
        // reached.
        OpenUrlAndPost(context, UpdateServerBase() + "/AUC/AUC.txt", UpdateCheckByUser ? fmOffline : fmNone);
    }
    --g_threads;
    return 0;
}

// Opens the component's URL on the session and callback the list thread set up, so it needs a
// context whose Internet handle is still open.
DWORD WINAPI ComponentOpenerThread(LPVOID parameter) {
    auto* context = static_cast<TDownloadContext*>(parameter);
    std::string name = std::string(kComponentPrefix) + context->ComponentId;
    // The server's file name is in capitals and ends in .DL_: an id of "ab" gives a name ending in
    // "AB.DL_". The local file name keeps the id as it was given.
    CharUpperBuffA(&name[0], static_cast<DWORD>(name.size()));
    OpenUrlAndPost(context, UpdateServerBase() + "/AUC/" + name + ".DL_", fmNone);
    --g_threads;
    return 0;
}

// Reads the open request into the buffer; never more than the room left in it.
DWORD WINAPI ReaderThread(LPVOID parameter) {
    auto* context = static_cast<TDownloadContext*>(parameter);
    const bool list = context->Kind == TRequestKind::AUCText;
    // The list gets a fixed upper limit, the component exactly its listed size; bytes beyond that
    // are not read.
    context->Buffer.assign(list ? kUpdateListMaxBytes : context->ExpectedSize, 0);
    context->BytesRead = 0;
    bool failed = false, abandoned = false;
    while (!UpdateCheckCancel) {
        // With 5000 bytes expected, the reads ask for at most 2048, 2048 and 904 bytes; then no
        // room is left and the loop ends.
        const DWORD room = static_cast<DWORD>(context->Buffer.size()) - context->BytesRead;
        if (room == 0) break;
        // Filled in anew for each block, because WinInet overwrites dwBufferLength with the number
        // of bytes it delivered.
        context->Buffers = INTERNET_BUFFERSA();
        context->Buffers.dwStructSize = sizeof(INTERNET_BUFFERSA);
        context->Buffers.lpvBuffer = context->Buffer.data() + context->BytesRead;
        context->Buffers.dwBufferLength = room < kReadBlock ? room : kReadBlock;
        context->Phase = TPhase::ReadFile;
        // Drops a signal left from an earlier call, so the wait below answers to this read.
        ResetEvent(context->Completed);
        if (!InternetReadFileExA(context->Request, &context->Buffers, IRF_ASYNC, context->Id)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                failed = true;
                break;
            }
            const TWait wait = WaitForCompletion(context);
            if (wait == TWait::Cancelled) {
                // The read is still pending and may yet fill the buffer, so the context is kept
                // and not freed.
                abandoned = true;
                break;
            }
            if (wait == TWait::TimedOut || context->Result.dwError != ERROR_SUCCESS) {
                failed = true;
                // After a timeout the read is still pending; a read that completed with an error
                // is over, and its context can be freed.
                abandoned = wait == TWait::TimedOut;
                break;
            }
        }
        const DWORD got = context->Buffers.dwBufferLength;
        // A successful read of 0 bytes marks the end of the data, which may come before the buffer
        // is full.
        if (got == 0) break;
        context->BytesRead += got > room ? room : got;
        // The list is read without progress messages; the download window is shown for the
        // component.
        if (!list) PostMessageA(context->Window, WM_UPDATE_PROGRESS, context->BytesRead, 0);
    }
    // Tested again after the loop, so a cancel that arrives with the last block still ends the
    // check before anything is written.
    if (UpdateCheckCancel || failed) {
        UpdateCheckCancel = false;
        FailFromThread(context, fmNone, abandoned);
        --g_threads;
        return 0;
    }
    DWORD written = 0;
    // A short write, as on a full disk, counts as a failure just like an error.
    const bool wrote = WriteFile(context->File, context->Buffer.data(), context->BytesRead, &written, nullptr) &&
                       written == context->BytesRead;
    // Closed before the message is posted, since the window thread opens the same file and this
    // handle shares it with nobody.
    CloseOutputFile(context);
    if (!wrote) {
        FailFromThread(context, fmNone, false);
    } else {
        PostMessageA(context->Window, list ? WM_UPDATE_LIST_DOWNLOADED : WM_UPDATE_COMPONENT_DOWNLOADED, 0, 0);
    }
    --g_threads;
    return 0;
}

bool StartThread(LPTHREAD_START_ROUTINE routine, TDownloadContext* context) {
    // Counted before the thread exists: a quick thread could otherwise lower the count first. A
    // failed start takes it back.
    ++g_threads;
    HANDLE thread = CreateThread(nullptr, 0, routine, context, 0, nullptr);
    if (!thread) {
        --g_threads;
        return false;
    }
    // Closing the handle does not stop the thread; g_threads is what tracks it from here.
    CloseHandle(thread);
    return true;
}

void FreeDownloadWindow() {
    if (!AutoDownloadForm) return;
    TAutoDownloadForm* form = AutoDownloadForm;
    // The global is cleared before the form goes, so the next check makes a new form. Release is
    // used because this is called from the form's own message handlers, which still have to
    // return.
    AutoDownloadForm = nullptr;
    form->Hide();
    form->Release();
}

bool InternetLooksOnline() {
    HMODULE wininet = LoadLibraryA("WinINet.dll");
    // If the library or the function cannot be had, the answer is online and the transfer itself
    // finds out.
    if (!wininet) return true;
    using TConnectedState = BOOL(WINAPI*)(LPDWORD, DWORD);
    auto connected =
        reinterpret_cast<TConnectedState>(reinterpret_cast<void*>(GetProcAddress(wininet, "InternetGetConnectedState")));
    bool online = true;
    if (connected) {
        DWORD flags = 0;
        // Online needs both a true result and at least one of the modem, LAN or proxy flags.
        online = connected(&flags, 0) &&
                 (flags & (INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY));
    }
    FreeLibrary(wininet);
    return online;
}

// Expects UpdateCheckBusy to be set by the caller. The ends in this function clear it; once the
// thread runs, that falls to EndTransfer or the failure handler.
void StartComponentUpdateCheck(const std::string& componentId, const std::string& programTitle, HWND owner) {
    if (!InternetLooksOnline()) {
        if (UpdateCheckByUser) ShowBox(owner, kOfflineMessage, programTitle, MB_OK);
        UpdateCheckBusy = false;
        return;
    }
    if (!AutoDownloadForm) AutoDownloadForm = new TAutoDownloadForm(vcl::Application);
    // Asking for the handle gives the threads a window to post to although the form is not shown
    // yet.
    TDownloadContext* context = MakeContext(AutoDownloadForm->Handle());
    context->ComponentId = componentId;
    context->ProgramTitle = programTitle;
    context->Owner = owner;
    // Set before the thread starts, because the handler of its first message looks the context up
    // here.
    g_context = context;
    if (!StartThread(ListStarterThread, context)) {
        // No thread ran, so nothing is pending in WinInet and the context can be freed at once.
        g_context = nullptr;
        ReleaseContext(context, false);
        ShowBox(owner, kCannotDownloadMessage, programTitle, MB_OK);
        UpdateCheckBusy = false;
        FreeDownloadWindow();
    }
}

std::string ReadListFile() {
    HANDLE file = CreateFileA(ListPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    // Reads up to the same limit as the download. A missing file or failed read gives an empty
    // text.
    std::string text(kUpdateListMaxBytes, '\0');
    DWORD got = 0;
    if (!ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
    CloseHandle(file);
    text.resize(got);
    return text;
}

// A waiting expanded component may go in only when it is signed, and neither older than the list nor
// older than what is installed.
bool WaitingComponentAcceptable(const std::string& expanded, const std::string& component,
                                const TComponentLine* line) {
    // The signature is not tested here; the callers do that with VerifyComponentSignature.
    const std::string protocol = ReadVersionValue(expanded, kProtocolValueName);
    const std::string fileVersion = ReadVersionValue(expanded, "FileVersion");
    // Without both versions the order cannot be told, so the file is refused.
    if (protocol == kNoVersionInformation || fileVersion == kNoVersionInformation) return false;
    // InstallWaitingComponent has no list and passes null, which leaves just the comparison with
    // the installed file. Equal versions pass, since only a lower one is refused.
    if (line && (CompareDottedVersions(protocol, line->Protocol) < 0 ||
                 CompareDottedVersions(fileVersion, line->FileVersion) < 0))
        return false;
    const std::string installedProtocol = ReadVersionValue(component, kProtocolValueName);
    const std::string installedFile = ReadVersionValue(component, "FileVersion");
    // An installed component without version information, or none at all, does not hold the
    // waiting one back.
    if (installedProtocol != kNoVersionInformation && CompareDottedVersions(protocol, installedProtocol) < 0) return false;
    if (installedFile != kNoVersionInformation && CompareDottedVersions(fileVersion, installedFile) < 0) return false;
    return true;
}

}  // namespace

TUpdateEnvironment& UpdateEnvironment() { return Environment(); }

std::string UpdateProgramFolder() {
    std::string folder = Environment().ProgramFolder.empty() ? ProgramFolder() : Environment().ProgramFolder;
    // Callers append file names directly, so "C:\App" becomes "C:\App\"; an empty folder stays
    // empty.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

std::string UpdateServerBase() {
    // The environment's server comes first, then the user's registry value if it is a plain
    // string, then the built-in default.
    std::string base = Environment().ServerBase;
    if (base.empty()) {
        vcl::TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (registry.OpenKeyReadOnly(std::string("\\") + kUpdateSettingsKey) &&
            registry.GetDataType(kUpdateServerValue) == REG_SZ)
            base = registry.ReadString(kUpdateServerValue);
    }
    if (base.empty()) base = kDefaultUpdateServer;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Trailing slashes are gone by now, since the callers append paths that begin with one:
    // "host//" comes back as "host".
    return base;
}

std::string ReadVersionValue(const std::string& path, const std::string& name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A missing file ends here too, so callers get the same answer for no file and no version
    // information.
    if (size == 0) return kNoVersionInformation;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return kNoVersionInformation;
    char* value = nullptr;
    UINT length = 0;
    // Looks in the string block 040904e4 alone; strings stored under another language or code page
    // count as absent.
    const std::string query = "\\StringFileInfo\\040904e4\\" + name;
    if (!VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value ||
        length == 0)
        return kNoVersionInformation;
    // The reported length may include the closing zero, so the text is cut at the first zero and
    // never read past that length.
    return std::string(value, strnlen(value, length));
}

void LaunchUpdateCheck(const std::string& componentId, const std::string& programTitle, HWND owner, int) {
    // Testing and setting in one step lets one check through when two callers come at once; the
    // other returns silently.
    if (UpdateCheckBusy.exchange(true)) return;
    // A cancel meant for a check that is over must not end this one.
    UpdateCheckCancel = false;
    // The id becomes part of file names in the program folder: only a plain name may.
    if (!IsPlainFileName(ComponentFileName(componentId))) {
        UpdateCheckBusy = false;
        return;
    }
    const std::string component = ComponentPath(componentId);
    if (!FileExists(component)) {
        ShowBox(owner,
                "Could not launch the " + programTitle + " " + ComponentFileName(componentId) + " " +
                    "has been deleted or missing, please reinstall the program.",
                programTitle, MB_OK);
        EndProgram();
        return;
    }
    // Kept apart from the context, because a failed check's context is already released when
    // WMCheckFailed shows its message.
    g_owner = owner;
    StartComponentUpdateCheck(componentId, programTitle, owner);
}

void RunUpdateComponent(const std::string& componentPath, const std::string& programTitle, HWND owner, bool run) {
    if (!run) return;
    HMODULE library = LoadLibraryA(componentPath.c_str());
    if (!library) {
        // The message names the file without its folder: "C:\App\x.dll" becomes "x.dll", and a
        // path with no backslash is used whole.
        const size_t slash = componentPath.find_last_of('\\');
        ShowBox(owner,
                "Could not launch the " + componentPath.substr(slash == std::string::npos ? 0 : slash + 1) + " " +
                    "has been deleted or missing, please reinstall the program.",
                programTitle, MB_OK);
        EndProgram();
        return;
    }
    using TPerformTask = decltype(&PerformTask);
    auto task = reinterpret_cast<TPerformTask>(reinterpret_cast<void*>(GetProcAddress(library, "PerformTask")));
    // A library without the PerformTask export is unloaded again without a message. The call has
    // to return before FreeLibrary, which may unmap its code.
    if (task) task(owner, 0);
    FreeLibrary(library);
}

// Puts in a component that an earlier check expanded but could not install. True means it is in
// place, and the caller then downloads nothing.
bool FinishLeftOverComponent(const std::string& componentId, const TComponentLine& line) {
    const std::string expanded = ExpandedPath();
    if (!FileExists(expanded)) return false;
    const std::string component = ComponentPath(componentId);
    // A waiting file that is too old for the list stays on disk here; one with a bad signature is
    // deleted below.
    if (!WaitingComponentAcceptable(expanded, component, &line)) return false;
    if (!VerifyComponentSignature(expanded)) {
        DeleteFileA(expanded.c_str());
        return false;
    }
    const std::string backup = component + ".old";
    // MoveFileA does not overwrite, so an earlier backup has to go before the component can take
    // its name.
    DeleteFileA(backup.c_str());
    if (!MoveFileA(component.c_str(), backup.c_str())) return false;
    if (MoveFileA(expanded.c_str(), component.c_str())) return true;
    // Without this the program would be left with no component at all.
    MoveFileA(backup.c_str(), component.c_str());
    return false;
}

// The same exchange without a list to compare with. Here an unacceptable waiting file is deleted,
// whether the signature or the versions were at fault.
void InstallWaitingComponent(const std::string& componentId) {
    const std::string expanded = ExpandedPath();
    if (!FileExists(expanded)) return;
    const std::string component = ComponentPath(componentId);
    if (!VerifyComponentSignature(expanded) || !WaitingComponentAcceptable(expanded, component, nullptr)) {
        DeleteFileA(expanded.c_str());
        return;
    }
    const std::string backup = component + ".old";
    DeleteFileA(backup.c_str());
    // A component still in use stays, and so does the waiting one, for the next time.
    if (!MoveFileA(component.c_str(), backup.c_str())) return;
    // Ten tries in a row without a pause. If all fail, the backup goes back under the component's
    // name and the waiting file is given up.
    for (int i = 0; i < 10; ++i)
        if (MoveFileA(expanded.c_str(), component.c_str())) return;
    MoveFileA(backup.c_str(), component.c_str());
    for (int i = 0; i < 10; ++i)
        if (DeleteFileA(expanded.c_str())) return;
}

void InstallUpdateComponent(const std::string& downloadPath, const TComponentLine& line,
                            const std::string& programTitle, HWND owner, bool run) {
    // Cuts the four characters of ".tmp", so "x.dll.tmp" gives "x.dll". The path must therefore
    // end in such a suffix.
    const std::string component = downloadPath.substr(0, downloadPath.size() - 4);
    const std::string expanded = ExpandedPath();
    // Windows file names ignore case, so this is the same backup file that the other two
    // installers call ".old".
    const std::string backup = component + ".Old";

    OFSTRUCT sourceInfo = {}, targetInfo = {};
    // The LZ functions report errors as negative values, so 0 and above are usable handles.
    const INT source = LZOpenFileA(const_cast<char*>(downloadPath.c_str()), &sourceInfo, OF_READ);
    if (source < 0) {
        DeleteFileA(downloadPath.c_str());
        return;
    }
    const INT target = LZOpenFileA(const_cast<char*>(expanded.c_str()), &targetInfo, OF_CREATE);
    if (target < 0) {
        LZClose(source);
        DeleteFileA(downloadPath.c_str());
        return;
    }
    // Expands a compressed file; a file that is not compressed is copied as it is.
    const LONG copied = LZCopy(source, target);
    // Both files are closed before the download is deleted and the expanded file is verified.
    LZClose(source);
    LZClose(target);
    DeleteFileA(downloadPath.c_str());
    if (copied < 0) {
        DeleteFileA(expanded.c_str());
        return;
    }
    // Signed by the maker, and the very version the list announced: an older signed component served
    // again must not replace a newer one.
    if (!VerifyComponentSignature(expanded) ||
        !VersionsMatchList(line, ReadVersionValue(expanded, kProtocolValueName),
                           ReadVersionValue(expanded, "FileVersion")) ||
        !WaitingComponentAcceptable(expanded, component, &line)) {
        DeleteFileA(expanded.c_str());
        return;
    }
    DeleteFileA(backup.c_str());
    // If the component cannot be moved aside, the expanded file stays and InstallWaitingComponent
    // or FinishLeftOverComponent can put it in later.
    if (MoveFileA(component.c_str(), backup.c_str())) {
        // Waits, for at most 49 tries, until the new file can be opened for reading; another
        // process may still hold it.
        for (int i = 0; i < 49; ++i) {
            HANDLE probe = CreateFileA(expanded.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (probe != INVALID_HANDLE_VALUE) {
                CloseHandle(probe);
                break;
            }
        }
        // Clears the target name, since the move below fails on an existing file.
        for (int i = 0; i < 49 && FileExists(component); ++i) DeleteFileA(component.c_str());
        if (!MoveFileA(expanded.c_str(), component.c_str())) MoveFileA(backup.c_str(), component.c_str());
    }
    // Runs whatever now bears the component's name: the new one, or the old one if the exchange
    // did not work.
    RunUpdateComponent(component, programTitle, owner, run);
}

void WaitForUpdateThreads(DWORD boundMs) {
    const DWORD start = GetTickCount();
    // Messages are handled while waiting, so the window stays alive. A handler may start the next
    // thread meanwhile, and that one is waited for as well.
    while (g_threads > 0 && GetTickCount() - start < boundMs) {
        vcl::Application->ProcessMessages();
        Sleep(10);
    }
}

TAutoDownloadForm::TAutoDownloadForm(vcl::TComponent* owner) : vcl::TForm(owner, "TAutoDownloadForm") {
    Name = "AutoDownloadForm";
    SetCaption("Downloading Arvane Audio component");
    SetBorderStyle(vcl::bsSingle);
    SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
    Position = vcl::poScreenCenter;
    SetClientSize(340, 110);

    DownloadLabel = new vcl::TLabel(this);
    DownloadLabel->SetParent(this);
    DownloadLabel->SetCaption("Download :");
    DownloadLabel->SetBounds(12, 12, 80, 16);

    DownloadStatusStringLabel = new vcl::TLabel(this);
    DownloadStatusStringLabel->SetParent(this);
    DownloadStatusStringLabel->SetBounds(96, 12, 232, 16);

    Gauge1 = new vcl::TProgressBar(this);
    Gauge1->SetParent(this);
    Gauge1->SetBounds(12, 36, 316, 20);
    // WMProgress sets the position as a percentage, so the range has to stay 0 to 100.
    Gauge1->SetRange(0, 100);
    Gauge1->SetBarColor(vcl::clMaroon);

    CancelButton = new vcl::TButton(this);
    CancelButton->SetParent(this);
    CancelButton->SetCaption("Cancel");
    CancelButton->SetBounds(130, 72, 80, 26);
    // Cancel goes the same way as the window's close button: FormClose turns either into a cancel.
    CancelButton->OnClick = [this](vcl::TObject*) { Close(); };

    OnShow = [this](vcl::TObject*) { FormShow(); };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction& action) { FormClose(action); };
    // The threads post these messages, and the handlers run on the window thread, so they may
    // touch controls and show boxes.
    SetMessageHandler(WM_UPDATE_URL_OPENED, [this](vcl::TMessage& m) { return WMUrlOpened(m); });
    SetMessageHandler(WM_UPDATE_LIST_DOWNLOADED, [this](vcl::TMessage& m) { return WMUpdateListDownloaded(m); });
    SetMessageHandler(WM_UPDATE_COMPONENT_DOWNLOADED, [this](vcl::TMessage& m) { return WMComponentDownloaded(m); });
    SetMessageHandler(WM_UPDATE_CHECK_FAILED, [this](vcl::TMessage& m) { return WMCheckFailed(m); });
    SetMessageHandler(WM_UPDATE_PROGRESS, [this](vcl::TMessage& m) { return WMProgress(m); });
}

void TAutoDownloadForm::FormShow() {
    DownloadStatusStringLabel->SetCaption("0 of " + std::to_string(ExpectedSize) + " bytes retrieved");
}

void TAutoDownloadForm::FormClose(vcl::TCloseAction& action) {
    // Hidden, not freed: the transfer thread still posts to this window. WMCheckFailed frees it
    // once the thread has ended the check.
    action = vcl::caHide;
    if (UpdateCheckBusy) UpdateCheckCancel = true;
}

bool TAutoDownloadForm::WMProgress(vcl::TMessage& message) {
    const uint32_t total = static_cast<uint32_t>(message.WParam);
    DownloadStatusStringLabel->SetCaption(std::to_string(total) + " of " + std::to_string(ExpectedSize) +
                                          " bytes retrieved");
    // Multiplied in 64 bits: 50,000,000 bytes times 100 is 5,000,000,000, more than 32 bits hold.
    // 3,000 of 12,000 gives 25, and a size of 0 skips the division.
    if (ExpectedSize) Gauge1->SetPosition(static_cast<int>(uint64_t(total) * 100 / ExpectedSize));
    return true;
}

bool TAutoDownloadForm::WMUrlOpened(vcl::TMessage&) {
    TDownloadContext* context = g_context;
    // A message can arrive after its check has ended; there is nothing left to work on then.
    if (!context) return true;
    // Serves both the list and the component; ReaderThread tells them apart by the context's Kind.
    if (!StartThread(ReaderThread, context)) {
        ShowBox(context->Owner, kCannotDownloadMessage, "ktrtr", MB_OK);
        EndTransfer(context, false);
        FreeDownloadWindow();
    }
    return true;
}

bool TAutoDownloadForm::WMCheckFailed(vcl::TMessage& message) {
    // Cleared before the boxes, which handle messages while open. If a new check starts meanwhile,
    // the flag is set again and the test below leaves the window to it.
    UpdateCheckBusy = false;
    if (message.WParam == fmOffline) ShowBox(g_owner, kOfflineMessage, "Arvane Audio Kestrune", MB_OK);
    if (message.WParam == fmCannotDownload) ShowBox(g_owner, kCannotDownloadMessage, kCaption, MB_OK);
    // A new check may already use the window.
    if (!UpdateCheckBusy) FreeDownloadWindow();
    return true;
}

bool TAutoDownloadForm::WMUpdateListDownloaded(vcl::TMessage&) {
    TDownloadContext* context = g_context;
    if (!context) return true;
    const std::string component = ComponentPath(context->ComponentId);
    TComponentLine line;
    bool download = false;
    // A listed component is first sought among the left-over files; the versions are compared only
    // when none could be installed.
    if (FindComponentLine(ReadListFile(), kComponentPrefix + context->ComponentId, line) &&
        !FinishLeftOverComponent(context->ComponentId, line)) {
        const TUpdateDecision decision = DecideUpdate(line, ReadVersionValue(component, kProtocolValueName),
                                                      ReadVersionValue(component, "FileVersion"));
        if (decision == TUpdateDecision::DownloadWithoutAsking) download = true;
        if (decision == TUpdateDecision::Ask) {
            // A user who answers no has seen that there is an update, so the no-update message
            // below must not follow.
            UpdateCheckByUser = false;
            download = ShowBox(context->Owner, kAskMessage, context->ProgramTitle, MB_YESNO) == IDYES;
        }
    }
    if (!download) {
        // The connection is closed first, because the message box and the component may keep this
        // thread busy for long.
        CloseInternet(context);
        if (UpdateCheckByUser) ShowBox(context->Owner, kNoUpdateMessage, kCaption, MB_OK);
        std::string upper = std::string("TRESSIK") + context->ComponentId + ".dll";
        RunUpdateComponent(UpdateProgramFolder() + upper, context->ProgramTitle, context->Owner, RunComponentAfterCheck);
        EndTransfer(context, false);
        return true;
    }
    // The size sets the download buffer: a size that is no number, 0 or absurdly large ends the check.
    if (!ReadComponentSize(line.Size, ExpectedSize)) {
        EndTransfer(context, false);
        FreeDownloadWindow();
        return true;
    }
    // The context is made ready before the thread starts, which owns it from then on.
    context->Line = line;
    context->ExpectedSize = ExpectedSize;
    context->BytesRead = 0;
    context->Kind = TRequestKind::AUCDLL;
    context->Phase = TPhase::OpenUrl;
    // The list's request is finished with; the session stays open for the component.
    if (context->Request) InternetCloseHandle(context->Request);
    context->Request = nullptr;
    context->FilePath = component + ".tmp";
    // ReaderThread has closed the list file already, so no open handle is lost by this assignment.
    context->File = CreateFileA(context->FilePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Gauge1->SetPosition(0);
    // Showing the form runs FormShow, which prints ExpectedSize, so the size must be set before.
    Show();
    BringToFrontAndActivate();
    // A file that could not be created skips the thread; both failures end the check here.
    if (context->File == INVALID_HANDLE_VALUE || !StartThread(ComponentOpenerThread, context)) {
        EndTransfer(context, false);
        FreeDownloadWindow();
    }
    return true;
}

bool TAutoDownloadForm::WMComponentDownloaded(vcl::TMessage&) {
    TDownloadContext* context = g_context;
    if (!context) return true;
    const std::string download = context->FilePath;
    // Compared with the list's line before anything is expanded; a download that does not match is
    // deleted.
    if (DownloadMatchesList(download, context->Line)) {
        Hide();
        InstallUpdateComponent(download, context->Line, kCaption, context->Owner, RunComponentAfterCheck);
    } else {
        DeleteFileA(download.c_str());
    }
    // Comes after the install, so UpdateCheckBusy keeps a second check from touching the same
    // files in the meantime.
    EndTransfer(context, false);
    FreeDownloadWindow();
    return true;
}
