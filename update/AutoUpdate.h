// The update check of the update component (the Dremvist client component "Tressik" + id + ".dll"):
// the list from the maker's server, the decision, the download through WinInet, the test, expansion,
// verification and swap of a new component, and the run of the installed one.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/UpdateList.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

constexpr UINT WM_UPDATE_URL_OPENED = 0x0590;
constexpr UINT WM_UPDATE_COMPONENT_DOWNLOADED = 0x0592;
constexpr UINT WM_UPDATE_LIST_DOWNLOADED = 0x0593;
// A transfer thread ended the check (wParam: which message to show, if any).
constexpr UINT WM_UPDATE_CHECK_FAILED = 0x0594;
// A component transfer read more bytes (wParam: the total so far).
constexpr UINT WM_UPDATE_PROGRESS = 0x0595;

// A check is running (set by LaunchUpdateCheck, cleared by whatever ends the check).
extern std::atomic<bool> UpdateCheckBusy;
// Set by the window thread to stop a running transfer; the transfer threads look at it while they wait.
extern std::atomic<bool> UpdateCheckCancel;
// The check came from the menu: the offline and no-update messages are shown.
extern bool UpdateCheckByUser;
// Run the component's PerformTask at the end of a completed check.
extern bool RunComponentAfterCheck;

constexpr const char* kComponentPrefix = "Tressik";
constexpr const char* kComponentId = "ktrtr";
constexpr const char* kExpandedComponentName = "Yombard.dll";
constexpr const char* kUpdateListName = "AUC.txt";
constexpr const char* kDefaultUpdateServer = "https://update.arvaneaudio.com";
// Under HKEY_CURRENT_USER: the value "Update Server" (a string) replaces the default base address.
constexpr const char* kUpdateSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kUpdateServerValue = "Update Server";

// What the check needs from its surroundings; tests point it elsewhere.
struct TUpdateEnvironment {
    // The program folder with its trailing "\"; empty: the folder of the program file.
    std::string ProgramFolder;
    // The server's base address; empty: the registry setting, else kDefaultUpdateServer.
    std::string ServerBase;
    // A transfer that makes no progress for this long is given up.
    DWORD StallTimeoutMs = 30000;
    // The public key (a CryptoAPI PUBLICKEYBLOB) new components are signed with; empty: the product's.
    std::vector<uint8_t> SignatureKey;
    // Ends the program (a missing component); empty: the process ends.
    std::function<void()> EndProgram;
};
TUpdateEnvironment& UpdateEnvironment();

std::string UpdateProgramFolder();
std::string UpdateServerBase();

// Starts a check unless one runs. A missing component ends the program after a message.
void LaunchUpdateCheck(const std::string& componentId, const std::string& programTitle, HWND owner, int mode);

// Loads the component and calls its PerformTask when run is set; a component that cannot be loaded
// ends the program after a message.
void RunUpdateComponent(const std::string& componentPath, const std::string& programTitle, HWND owner, bool run);
// Swaps in a waiting expanded component that is the list's version; true when it was swapped in.
bool FinishLeftOverComponent(const std::string& componentId, const TComponentLine& line);
// At program end: swaps in a waiting expanded component.
void InstallWaitingComponent(const std::string& componentId);
// Expands the download, verifies it and swaps it in, then runs the installed component.
void InstallUpdateComponent(const std::string& downloadPath, const TComponentLine& line,
                            const std::string& programTitle, HWND owner, bool run);
// Waits (pumping) up to the bound for transfer threads still cleaning up after a cancel.
void WaitForUpdateThreads(DWORD boundMs);

// A value of the file's version resource under "\StringFileInfo\040904e4\"; kNoVersionInformation
// when it cannot be read.
std::string ReadVersionValue(const std::string& path, const std::string& name);
constexpr const char* kProtocolValueName = "Arvane Audio dremvist Protocol";

// The download window: hidden while the list comes, shown with progress while a component comes.
class TAutoDownloadForm : public vcl::TForm {
public:
    explicit TAutoDownloadForm(vcl::TComponent* owner);

    vcl::TLabel* DownloadLabel;
    vcl::TLabel* DownloadStatusStringLabel;
    vcl::TProgressBar* Gauge1;
    vcl::TButton* CancelButton;
    uint32_t ExpectedSize = 0;

private:
    void FormShow();
    void FormClose(vcl::TCloseAction& action);
    bool WMUrlOpened(vcl::TMessage& message);
    bool WMUpdateListDownloaded(vcl::TMessage& message);
    bool WMComponentDownloaded(vcl::TMessage& message);
    bool WMCheckFailed(vcl::TMessage& message);
    bool WMProgress(vcl::TMessage& message);
};

extern TAutoDownloadForm* AutoDownloadForm;
