// The editor's main window: its shell (creation, show, close, destruction), the main menu, the
// command states, the window-size commands and the hand-over of a second instance's parameters.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "editor/CommandStates.h"
#include "editor/InstanceParams.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

struct TLoadedFilesInfoStruct;
struct TProgressTask;

// Stand-in for a skinned control of the main window that is not built yet: it keeps the state the
// command states and the start-up give it, under the control's name.
class TControlStandIn {
public:
    explicit TControlStandIn(const char* name) : name_(name) {}
    const std::string& Name() const { return name_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }

private:
    std::string name_;
    bool enabled_ = true;
    bool visible_ = true;
    std::string caption_;
};

// The 18-byte PCM wave format (WAVEFORMATEX without padding).
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

class TMainForm : public vcl::TForm {
public:
    explicit TMainForm(vcl::TComponent* owner);
    ~TMainForm() override;

    // Event handlers bound by the form.
    void FormCreate(vcl::TObject* sender);
    void FormShow(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void FileExitMenuClick(vcl::TObject* sender);
    void ViewFillScreenMenuClick(vcl::TObject* sender);
    void ViewMinimumSizeMenuClick(vcl::TObject* sender);

    int InitializeEditor();
    void FinalizeEditor();
    bool ReadPositionFormatSetting();
    // Applies one row of the command-state table.
    void SetCommandState(unsigned state);
    // Derives the command states from the current document.
    void RefreshCommandStates();
    void ApplyCommandRefresh(const TCommandSituation& situation);
    // The after-create step, run once between the creation of the windows and the message loop.
    void InitAfterFormsCreated();
    void ShowApplicationError(vcl::TObject* sender, const std::exception& e);
    // Opens or lists the parameters of a block; the block is freed on every path.
    void OpenFilesFromArguments(TInstanceParamsPtr block);
    // Posts a block to this window as WM_OPEN_FILES; false when it could not be posted.
    bool PostOpenFiles(TInstanceParamsPtr block);
    bool AppKeyHook(vcl::TMessage& message);

    void WndProc(vcl::TMessage& message) override;

    // Operations of later parts of the editor, reached from here.
    int OpenDocument(const std::string& path);
    int OpenWaveAsNewDocument(const std::string& path, const std::string& title);
    std::string GetTempWaveFileName();
    int CloseDocumentByIndex(int index);
    bool SwitchToBurnWindow(bool offer);
    void StopPlayBack();
    void StopRecording();
    void StartLevelTest();
    void StopLevelTest();
    int InitMixer(int recordingDevice, int playbackDevice);
    void ShutdownMixer();
    void StartupUpdateCheck();
    void InstallDownloadedUpdater();
    void BuildRecentFileMenuItems();
    void AddEffectMenuItems();
    void FreeEffectMenuItems();
    void ShowEmptyViewInformation();
    void ShowNoDocumentStatus();
    void ReadDefaultChangeFormat();
    void WriteDefaultChangeFormat();
    void ShowChooseFormatHelp();
    // 0, or 158 when the colour dialog cannot be made.
    int LoadAndApplyColorScheme();
    int SaveColorScheme();

    // How the destruction of the main window ends the process; tests that host the window replace it.
    static void (*EndProcess)(UINT exitCode);

    // Fields used across the editor.
    std::vector<TLoadedFilesInfoStruct*> FDocuments;
    TLoadedFilesInfoStruct* FCurrentDocument = nullptr;
    TProgressTask* FCurrentTask = nullptr;
    std::vector<TProgressTask*> FWorkspaceCopies;
    TProgressTask* FWaitedCopy = nullptr;
    bool FPlaying = false;
    bool FPaused = false;
    bool FRecording = false;
    bool FLevelMonitoring = false;
    bool FFirstShow = true;
    bool FPositionInSamples = false;
    int FDocumentsCreated = 0;
    WAVEFORMATEX FDefaultChangeFormat = {};
    UINT FChooseFormatHelpMessage = 0;
    bool FColorsApplied = false;

    // The main menu.
    vcl::TMainMenu* MainMenu = nullptr;
    vcl::TMenuItem* FileMenu = nullptr;
    vcl::TMenuItem* FileNewMenu = nullptr;
    vcl::TMenuItem* FileOpenMenu = nullptr;
    vcl::TMenuItem* FileLoadFromMenu = nullptr;
    vcl::TMenuItem* FileLoadFromWMPDatabaseMenu = nullptr;
    vcl::TMenuItem* FileLoadFromiTunesMenu = nullptr;
    vcl::TMenuItem* FileOpenFromPodcastMenu = nullptr;
    vcl::TMenuItem* LoadFromVoIPTape = nullptr;
    vcl::TMenuItem* FileSaveMenu = nullptr;
    vcl::TMenuItem* FileSaveAsMenu = nullptr;
    vcl::TMenuItem* FileSaveAsIsvarelleMenu = nullptr;
    vcl::TMenuItem* FileSaveAsPodcastMenu = nullptr;
    vcl::TMenuItem* FileUploadPodcastMenu = nullptr;
    vcl::TMenuItem* FileImportMenu = nullptr;
    vcl::TMenuItem* FileImportFromWMAMenu = nullptr;
    vcl::TMenuItem* OpenLogRecordingMenu = nullptr;
    vcl::TMenuItem* OpenScheduleRecordingsMenu = nullptr;
    vcl::TMenuItem* FileExportMenu = nullptr;
    vcl::TMenuItem* FileExportToRealAudioMenu = nullptr;
    vcl::TMenuItem* FileExportToWmaMenu = nullptr;
    vcl::TMenuItem* BatchExportMenu = nullptr;
    vcl::TMenuItem* songInfoMenu = nullptr;
    vcl::TMenuItem* MercoraMusicSearchMenu = nullptr;
    vcl::TMenuItem* MercoraSeparator = nullptr;
    vcl::TMenuItem* FileCloseMenu = nullptr;
    vcl::TMenuItem* FileCloseAllMenu = nullptr;
    vcl::TMenuItem* FileRevertMenu = nullptr;
    vcl::TMenuItem* FilePreferencesMenu = nullptr;
    vcl::TMenuItem* CheckForUpdateMenu = nullptr;
    vcl::TMenuItem* FileExitMenu = nullptr;
    vcl::TMenuItem* EditMenu = nullptr;
    vcl::TMenuItem* EditUndoMenu = nullptr;
    vcl::TMenuItem* EditRedoMenu = nullptr;
    vcl::TMenuItem* EditSelectAllMenu = nullptr;
    vcl::TMenuItem* EditSelectNoneMenu = nullptr;
    vcl::TMenuItem* EditCutMenu = nullptr;
    vcl::TMenuItem* EditCopyMenu = nullptr;
    vcl::TMenuItem* EditPasteMenu = nullptr;
    vcl::TMenuItem* EditClearMenu = nullptr;
    vcl::TMenuItem* EditCropMenu = nullptr;
    vcl::TMenuItem* EditCutSelectionToFileMenu = nullptr;
    vcl::TMenuItem* EditCopySelectionToFileMenu = nullptr;
    vcl::TMenuItem* EditMuteMenu = nullptr;
    vcl::TMenuItem* EditTrimSilenceMenu = nullptr;
    vcl::TMenuItem* EditInsertSilenceMenu = nullptr;
    vcl::TMenuItem* EditChangeFormatMenu = nullptr;
    vcl::TMenuItem* ViewMenu = nullptr;
    vcl::TMenuItem* ViewZoomInMenu = nullptr;
    vcl::TMenuItem* ViewZoomOutMenu = nullptr;
    vcl::TMenuItem* ViewZoomToSelectionMenu = nullptr;
    vcl::TMenuItem* ViewZoomToExtentsMenu = nullptr;
    vcl::TMenuItem* ViewFillScreenMenu = nullptr;
    vcl::TMenuItem* ViewMinimumSizeMenu = nullptr;
    vcl::TMenuItem* ViewPositionDisplayMenu = nullptr;
    vcl::TMenuItem* ViewPositionDisplayMinSecMenu = nullptr;
    vcl::TMenuItem* ViewPositionDisplaySamplesMenu = nullptr;
    vcl::TMenuItem* ViewSetColorsMenu = nullptr;
    vcl::TMenuItem* EffectsMenu = nullptr;
    vcl::TMenuItem* ToolsMenu = nullptr;
    vcl::TMenuItem* ToolsSkarraVontMenu = nullptr;
    vcl::TMenuItem* RecordCleanerMenu = nullptr;
    vcl::TMenuItem* ToolsVocalReducerMenu = nullptr;
    vcl::TMenuItem* ToolsQuarvishMenu = nullptr;
    vcl::TMenuItem* RecordVoIPConversation = nullptr;
    vcl::TMenuItem* ToolsRipSeparator = nullptr;
    vcl::TMenuItem* ToolsRipMenu = nullptr;
    vcl::TMenuItem* ToolsBurnMenu = nullptr;
    vcl::TMenuItem* ToolsPlusMenu = nullptr;
    vcl::TMenuItem* WindowMenu = nullptr;
    vcl::TMenuItem* WindowRipMenuItem = nullptr;
    vcl::TMenuItem* WindowEditMenuItem = nullptr;
    vcl::TMenuItem* WindowBurnMenuItem = nullptr;
    vcl::TMenuItem* WindowPlusMenuItem = nullptr;
    vcl::TMenuItem* InternetMenu = nullptr;
    vcl::TMenuItem* HelpMenu = nullptr;
    vcl::TMenuItem* HelpHelpIndexMenu = nullptr;
    vcl::TMenuItem* HelpContentsMenu = nullptr;
    vcl::TMenuItem* QuickHelpTips = nullptr;
    vcl::TMenuItem* HelpSupportMenu = nullptr;
    vcl::TMenuItem* HelpOnlineTutorialsMenu = nullptr;
    vcl::TPopupMenu* EffectsPopupMenu = nullptr;

    // Controls of the window that are skinned controls of their own (stand-ins until they exist).
    TControlStandIn PlayButton{"PlayButton"};
    TControlStandIn PlayFromStartButton{"PlayFromStartButton"};
    TControlStandIn SkipToEndButton{"SkipToEndButton"};
    TControlStandIn SkipToStartButton{"SkipToStartButton"};
    TControlStandIn StopButton{"StopButton"};
    TControlStandIn RewindButton{"RewindButton"};
    TControlStandIn FastForwardButton{"FastForwardButton"};
    TControlStandIn PauseButton{"PauseButton"};
    TControlStandIn RecordSimplePowerButton{"RecordSimplePowerButton"};
    TControlStandIn songInfoButton{"songInfoButton"};
    TControlStandIn RecSourceButton{"RecSourceButton"};
    TControlStandIn RecordingSourceLabel{"RecordingSourceLabel"};
    TControlStandIn ZoomToSelectionButton{"ZoomToSelectionButton"};
    TControlStandIn KTRImage{"KTRImage"};
    TControlStandIn KTRimage2{"KTRimage2"};
    TControlStandIn PlusButton{"PlusButton"};

    // The position-box masks chosen by the position format.
    std::string PositionEditMask;
    std::string PositionBoxMask;

private:
    void BuildMainMenu();
    vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, const char* name, const std::string& caption,
                            vcl::TShortCut shortCut = vcl::scNone);
    void ApplyCommandChange(TCommand command, TCommandChange change);
    void SetWindowSizeCommands(bool maximized);
    void ShowBusyMessage();
    bool WMCopyData(vcl::TMessage& message);
    bool WMOpenFiles(vcl::TMessage& message);
    bool WMSysCommand(vcl::TMessage& message);
    bool WMDestroy(vcl::TMessage& message);
    void OpenWebPage(const std::string& url);
    void OpenBurnRequest(const TInstanceParams& block);
    void TakeOverWindowPlacement(vcl::TCustomForm* from, vcl::TCustomForm* to);

    // The blocks this window posted to itself and not yet handled; WM_OPEN_FILES from anywhere
    // else carries no block of ours and is ignored.
    std::set<TInstanceParams*> postedBlocks_;
    bool appKeyHookInstalled_ = false;
    bool formDestroying_ = false;
};

// The main window (made first among the forms, so it is the application's main form).
extern TMainForm* MainForm;

// Process-wide state of the update check (set by the check; read when the window closes).
extern bool UpdateCheckBusy;
extern bool UpdateCheckCancel;
