// The editor's main window: its shell (creation, show, close, destruction), the main menu, the
// command states, the window-size commands and the hand-over of a second instance's parameters.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/CommandStates.h"
#include "editor/Documents.h"
#include "editor/OutsideServices.h"
#include "editor/InstanceParams.h"
#include "editor/ProgressBarForm.h"
#include "services/ProgressTasks.h"
#include "services/ResultCodes.h"
#include "controls/CoolForm.h"
#include "update/AutoUpdate.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

struct TLoadedFilesInfoStruct;
struct TProgressTask;
class TKTR32Overview;
class TKTR32Scale;
class TKTR32RectBtnEx;
class TEQBmpButton;
namespace vcl {
class TPanel;
class TMaskEdit;
class TButton;
class TTimer;
class TStatusBar;
class TOpenDialog;
class TSaveDialog;
}  // namespace vcl
class TID3v2;

// Posted by the window to itself when the overview frame was moved: wParam = zoom, lParam = left sample.
constexpr UINT WM_ZOOM_REQUEST = WM_USER + 0xCA;
static_assert(WM_ZOOM_REQUEST == 0x04CA, "WM_ZOOM_REQUEST is $04CA");

// The document bar's top: below the row of window-switch tabs and the logo.
constexpr int kDocumentBarTop = 46;

// --- Progress tasks and workspace copies ---
class TKTR32WaveDisplay;
// --- end progress tasks and workspace copies ---

// A skinned control of the main window under its name: it keeps the state the command states and the
// start-up give it, and hands that state on to the real control once one is bound.
class TControlStandIn {
public:
    explicit TControlStandIn(const char* name) : name_(name) {}
    const std::string& Name() const { return name_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // The control that shows the state from now on (null: none); it takes the state at once.
    void Bind(vcl::TControl* control);
    vcl::TControl* Control() const { return control_; }

private:
    std::string name_;
    bool enabled_ = true;
    bool visible_ = true;
    std::string caption_;
    vcl::TControl* control_ = nullptr;
};

// The 18-byte PCM wave format (WAVEFORMATEX without padding).
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

// The main menu and its items, made once by the window.
struct TMainMenuItems {
    vcl::TMainMenu* MainMenu = nullptr;
    vcl::TMenuItem* FileMenu = nullptr;
    vcl::TMenuItem* FileLoadFromMenu = nullptr;
    vcl::TMenuItem* FileSaveMenu = nullptr;
    vcl::TMenuItem* FileSaveAsMenu = nullptr;
    vcl::TMenuItem* FileSaveAsIsvarelleMenu = nullptr;
    vcl::TMenuItem* FileSaveAsPodcastMenu = nullptr;
    vcl::TMenuItem* FileCloseMenu = nullptr;
    vcl::TMenuItem* FileRevertMenu = nullptr;
    vcl::TMenuItem* FilePreferencesMenu = nullptr;
    vcl::TMenuItem* FileExitMenu = nullptr;
    vcl::TMenuItem* EditUndoMenu = nullptr;
    vcl::TMenuItem* EditRedoMenu = nullptr;
    vcl::TMenuItem* EditSelectAllMenu = nullptr;
    vcl::TMenuItem* EditSelectNoneMenu = nullptr;
    vcl::TMenuItem* EditPasteMenu = nullptr;
    vcl::TMenuItem* ViewZoomInMenu = nullptr;
    vcl::TMenuItem* ViewZoomOutMenu = nullptr;
    vcl::TMenuItem* ViewZoomToSelectionMenu = nullptr;
    vcl::TMenuItem* ViewZoomToExtentsMenu = nullptr;
    vcl::TMenuItem* ViewFillScreenMenu = nullptr;
    vcl::TMenuItem* ViewMinimumSizeMenu = nullptr;
    vcl::TMenuItem* ViewPositionDisplayMinSecMenu = nullptr;
    vcl::TMenuItem* ViewPositionDisplaySamplesMenu = nullptr;
    vcl::TMenuItem* WindowMenu = nullptr;
    vcl::TMenuItem* WindowEditMenuItem = nullptr;
    vcl::TPopupMenu* WavefileButtonsPopupMenu = nullptr;
    vcl::TMenuItem* FileNewMenu = nullptr;
    vcl::TMenuItem* FileOpenMenu = nullptr;
    vcl::TMenuItem* FileLoadFromWMPDatabaseMenu = nullptr;
    vcl::TMenuItem* FileLoadFromiTunesMenu = nullptr;
    vcl::TMenuItem* FileOpenFromPodcastMenu = nullptr;
    vcl::TMenuItem* LoadFromVoIPTape = nullptr;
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
    vcl::TMenuItem* FileCloseAllMenu = nullptr;
    vcl::TMenuItem* CheckForUpdateMenu = nullptr;
    vcl::TMenuItem* EditMenu = nullptr;
    vcl::TMenuItem* EditCutMenu = nullptr;
    vcl::TMenuItem* EditCopyMenu = nullptr;
    vcl::TMenuItem* EditClearMenu = nullptr;
    vcl::TMenuItem* EditCropMenu = nullptr;
    vcl::TMenuItem* EditCutSelectionToFileMenu = nullptr;
    vcl::TMenuItem* EditCopySelectionToFileMenu = nullptr;
    vcl::TMenuItem* EditMuteMenu = nullptr;
    vcl::TMenuItem* EditTrimSilenceMenu = nullptr;
    vcl::TMenuItem* EditInsertSilenceMenu = nullptr;
    vcl::TMenuItem* EditChangeFormatMenu = nullptr;
    vcl::TMenuItem* ViewMenu = nullptr;
    vcl::TMenuItem* ViewPositionDisplayMenu = nullptr;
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
    vcl::TMenuItem* WindowRipMenuItem = nullptr;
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
};

// The controls of the view area, the status bar and the document bar.
struct TMainViewControls {
    TKTR32WaveDisplay* WaveformBase = nullptr;
    TKTR32Overview* OverviewBase = nullptr;
    TKTR32Scale* Scale = nullptr;
    vcl::TStatusBar* StatusBar = nullptr;
    vcl::TPanel* PositionGroup = nullptr;
    vcl::TPanel* PositionBox = nullptr;
    vcl::TPanel* StartSelectionBox = nullptr;
    vcl::TPanel* EndSelectionBox = nullptr;
    vcl::TMaskEdit* PositionMaskEdit = nullptr;
    vcl::TMaskEdit* StartSelectionMaskEdit = nullptr;
    vcl::TMaskEdit* EndSelectionMaskEdit = nullptr;
    vcl::TPanel* ButtonBarPanel = nullptr;
    vcl::TPanel* ViewPanel = nullptr;
    vcl::TButton* ZoomInButton = nullptr;
    vcl::TButton* ZoomOutButton = nullptr;
    vcl::TButton* ZoomToExtentsButton = nullptr;
    vcl::TButton* WaveformLeftScrollButton = nullptr;
    // The window-switch tabs along the top (the Plus tab is the stand-in PlusButton's control).
    TEQBmpButton* RipButton = nullptr;
    TEQBmpButton* EditButton = nullptr;
    TEQBmpButton* BurnButton = nullptr;
    vcl::TButton* WaveformRightScrollButton = nullptr;
    vcl::TTimer* LeftScrollTimer = nullptr;
    vcl::TTimer* RightScrollTimer = nullptr;
};

// Skinned controls of the window that are not built yet, under their names.
struct TMainStandIns {
    TControlStandIn PlayButton{"PlayButton"};
    TControlStandIn PlayFromStartButton{"PlayFromStartButton"};
    TControlStandIn SkipToEndButton{"SkipToEndButton"};
    TControlStandIn SkipToStartButton{"SkipToStartButton"};
    TControlStandIn StopButton{"StopButton"};
    TControlStandIn RewindButton{"RewindButton"};
    TControlStandIn FastForwardButton{"FastForwardButton"};
    TControlStandIn PauseButton{"PauseButton"};
    TControlStandIn RecordSimplePowerButton{"RecordSimplePowerButton"};
    TControlStandIn RecSourceButton{"RecSourceButton"};
    TControlStandIn songInfoButton{"songInfoButton"};
    TControlStandIn RecordingSourceLabel{"RecordingSourceLabel"};
    TControlStandIn ZoomToSelectionButton{"ZoomToSelectionButton"};
    TControlStandIn KTRImage{"KTRImage"};
    TControlStandIn KTRimage2{"KTRimage2"};
    TControlStandIn PlusButton{"PlusButton"};
};

// The five effect shortcut buttons and the button that drops the effects pop-up menu.
struct TMainEffectButtons {
    vcl::TButton* EffectsButton1 = nullptr;  // "EQ"
    vcl::TButton* EffectsButton2 = nullptr;  // "Fade"
    vcl::TButton* EffectsButton3 = nullptr;  // "Normalize"
    vcl::TButton* EffectsButton4 = nullptr;  // "Echo"
    vcl::TButton* EffectsButton5 = nullptr;  // "Mix"
    vcl::TButton* MoreEffectsButton = nullptr;
};

class TEQMeter;
class TEQGroupBox;
class TCoolSliderV;
class TCoolSliderH;
namespace vcl {
class TShape;
}

// The colours of the clipping lights (the colour scheme sets them).
extern vcl::TColor ClippingLightOnColor;
extern vcl::TColor ClippingLightOffColor;

// The meters, lights, timers and mixer sliders of the transport, and the mixer panel's three groups.
struct TMainTransportControls {
    TEQGroupBox* LevelGroupBox = nullptr;     // the meters and clipping lights
    TEQGroupBox* RecordGroupBox = nullptr;    // "Record From"
    TEQGroupBox* PlaybackGroupBox = nullptr;  // the playback sliders
    TEQMeter* EQMeter1 = nullptr;
    TEQMeter* EQMeter2 = nullptr;
    vcl::TShape* LeftChannelClipping = nullptr;
    vcl::TShape* RightChannelClipping = nullptr;
    vcl::TTimer* PlayRecTimer = nullptr;
    vcl::TTimer* ClippingTimer = nullptr;
    TCoolSliderV* RecordVolumeTrackBar = nullptr;
    TCoolSliderH* RecordBalanceTrackBar = nullptr;
    TCoolSliderV* PlaybackVolumeTrackBar = nullptr;
    TCoolSliderH* PlaybackBalanceTrackBar = nullptr;
};

// What the transport, the recording and the mixer panel keep between their steps.
struct TMainTransportState {
    bool FStoppedByUser = false;
    bool FRestartOnResume = false;
    bool FLevelMonitoring = false;
    bool FInsertRecording = false;
    std::string FInsertRecordFile;
    uint32_t FInsertPosition = 0;
    std::string FRecordBackupFile;
    int32_t FRecordSourceIndex = 0;
    // Record-source names of the recording device; null when not made (version class 7).
    std::unique_ptr<std::vector<std::string>> FRecordSources;
    // Recording ticks since the record button last changed its look.
    int FBlinkTicks = 0;
};

// The window's state while it runs: its documents, its running tasks, the transport and the display.
struct TMainFormState {
    // Set by the effect runners while their task runs (kinds 5, 7): asks the plug-in or the vocal
    // reducer to stop.
    std::function<void()> FTaskAbort;
    // Fields used across the editor.
    TDocumentList FDocuments;
    TLoadedFilesInfoStruct* FCurrentDocument = nullptr;
    TProgressTask* FCurrentTask = nullptr;
    std::vector<TProgressTask*> FWorkspaceCopies;
    TProgressTask* FWaitedCopy = nullptr;
    bool FPlaying = false;
    bool FPaused = false;
    bool FRecording = false;
    bool FFirstShow = true;
    bool FPositionInSamples = false;
    UINT FChooseFormatHelpMessage = 0;
    bool FColorsApplied = false;
    // The position-box masks chosen by the position format.
    std::string PositionEditMask;
    std::string PositionBoxMask;
    // Set while the window itself moves the overview frame.
    bool FIgnoreFrameChange = false;
};

class TMainForm : public TCoolForm,
                  private TMainMenuItems,
                  private TMainViewControls,
                  private TMainStandIns,
                  private TMainTransportControls,
                  private TMainTransportState,
                  private TMainEffectButtons,
                  private TMainFormState {
    friend class TEffectCommands;

public:
    explicit TMainForm(vcl::TComponent* owner);
    ~TMainForm() override;

    // The window's state for reading; the open documents, which the list owns.
    const TMainFormState& State() const { return *this; }
    TDocumentList& Documents() { return FDocuments; }
    void SetCurrentDocument(TLoadedFilesInfoStruct* document) { FCurrentDocument = document; }
    void SetCurrentTask(TProgressTask* task) { FCurrentTask = task; }
    void SetPlaying(bool playing) { FPlaying = playing; }
    void SetPaused(bool paused) { FPaused = paused; }
    void SetRecording(bool recording) { FRecording = recording; }
    // A hosted window's first show does not post the process's own command line.
    void SkipCommandLine() { FFirstShow = false; }
    void SetTaskAbort(std::function<void()> abort) { FTaskAbort = std::move(abort); }
    // The window's own controls, for reading and driving them; the window alone places and replaces them.
    const TMainMenuItems& MenuItems() const { return *this; }
    const TMainViewControls& ViewControls() const { return *this; }
    TMainStandIns& StandIns() { return *this; }
    const TMainTransportControls& TransportControls() const { return *this; }
    const TMainTransportState& TransportState() const { return *this; }
    const TMainEffectButtons& EffectButtons() const { return *this; }

    // Event handlers bound by the form.
    void FormCreate(vcl::TObject* sender);
    // Window > Rip, Tools > Rip from CDs and the Rip tab: shows the rip window in place of this one.
    void RipButtonClick(vcl::TObject* sender);
    void FormShow(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);

    // Applies one row of the command-state table.
    void SetCommandState(unsigned state);
    // Derives the command states from the current document.
    void RefreshCommandStates();
    void ApplyCommandRefresh(const TCommandSituation& situation);
    // The after-create step, run once between the creation of the windows and the message loop.
    void InitAfterFormsCreated();
    // Opens or lists the parameters of a block; the block is freed on every path.
    void OpenFilesFromArguments(TInstanceParamsPtr block);
    bool AppKeyHook(vcl::TMessage& message);

    void WndProc(vcl::TMessage& message) override;

    // Operations of later parts of the editor, reached from here.
    TResult OpenDocument(const std::string& path);
    // The wave becomes the working copy of a new unsaved document named title (or "Untitled<n>.wav"):
    // the document owns the file from the call on and deletes it when it closes, also when the
    // document cannot be made or shown. Callers hand over only files made for it.
    TResult OpenWaveAsNewDocument(const std::string& path, const std::string& title);
    // A new unsaved document working on a copy of the user's file, which stays as it is.
    TResult OpenCopyAsNewDocument(const std::string& path);
    std::string GetTempWaveFileName();
    // The same for a command's result: empty after message 123 when the temp-files folder gives no file,
    // so the command is refused before anything starts.
    std::string GetTempWaveFileNameOrRefuse();
    TResult CloseDocumentByIndex(int index);
    void StopPlayBack();

    // --- Transport: playback, level test and meters (Transport.cpp) ---
    // Plays the current document from..to (sample frames; to 0 plays to the end).
    void StartPlayback(uint32_t from, uint32_t to);
    void PlayButtonClick(vcl::TObject* sender);
    void PlayFromStartButtonClick(vcl::TObject* sender);
    void PauseButtonClick(vcl::TObject* sender);
    void StopButtonClick(vcl::TObject* sender);
    void SkipToStartButtonClick(vcl::TObject* sender);
    void SkipToEndButtonClick(vcl::TObject* sender);
    void RewindButtonClick(vcl::TObject* sender);
    void FastForwardButtonClick(vcl::TObject* sender);
    void FormKeyUp(vcl::TObject* sender, WORD& key, vcl::TShiftState shift);
    void PlayRecTimerTimer(vcl::TObject* sender);
    void ClippingTimerTimer(vcl::TObject* sender);
    void StartLevelTest();
    void StopLevelTest();
    bool LevelMonitoring() const { return FLevelMonitoring; }
    // --- Recording (Recording.cpp) ---
    void RecordingButtonClick(vcl::TObject* sender);
    void StartRecording();
    void StopRecording();
    // --- Mixer panel (MixerPanel.cpp) ---
    int InitMixer(int recordingDevice, int playbackDevice);
    void ShutdownMixer();
    int FillRecordSources();
    void RecordVolumeTrackBarScroll();
    void RecordBalanceTrackBarScroll();
    void PlaybackVolumeTrackBarScroll();
    void PlaybackBalanceTrackBarScroll();
    void RecSourceButtonClick(vcl::TObject* sender);
    // The registry key the mixer panel writes the last record source to (tests point it elsewhere).
    static std::string MixerSettingsKey;
    // --- end transport ---

    // --- Progress tasks and workspace copies (ProgressTasks.cpp, Workspace.cpp) ---
    // Shows the modal progress window polling through poll(owner, ...); returns 0 when it closed.
    int RunProgressDialog(const std::string& caption, bool showCancel, TProgressPollCallback poll, void* owner);
    // The poll for FCurrentTask (none: percent 0); state may be null.
    int32_t PollTaskProgress(bool cancel, int32_t* state);
    // 0 or a code (129 cancelled, 148-153 and 104 from the copy, 154 thread not started).
    // finish, when given, runs on the worker with the complete copy just before it replaces the target.
    TStringId CopyFileWithProgressDialog(const std::string& source, const std::string& target, const std::string& caption,
                                         const std::function<void(HANDLE)>& finish = nullptr);
    // 0 or a code; every failure but 154 from the thread start has been shown.
    TResult BuildPeaksWithProgress(TKTR32WaveDisplay* view, const std::string& wavePath, bool usePeakFile,
                               const std::string& caption, bool loadWave);
    // 0, 104 (memory or list) or 181 (thread not started).
    TStringId StartWorkspaceCopy(const std::string& source, const std::string& target, int32_t documentId);
    // True when the copy ended and its task was released.
    bool CancelWorkspaceCopy(int32_t documentId);
    // The test every editing command makes first, on the current document; with wait set it waits for
    // a running workspace copy under the progress window.
    bool EnsureEditable(bool wait);
    // The same test on a given document (Save of a document that is not the current one).
    bool EnsureEditable(TLoadedFilesInfoStruct* document, bool wait);
    int32_t PollWorkspaceCopy(bool cancel, int32_t* state);
    int IndexOfWorkspaceCopy(TProgressTask* task);
    // The open document with this id, or null; ids are never reused within a run, so a late message
    // for a closed document finds nothing. (Needs TLoadedFilesInfoStruct::Id.)
    TLoadedFilesInfoStruct* FindDocumentById(int32_t id);
    // --- end progress tasks and workspace copies ---

    // How the destruction of the main window ends the process; tests that host the window replace it.
    // The outside services the window uses; null gives back the real ones. The window does not own them.
    void SetUserDialogs(TUserDialogs* dialogs);
    void SetDiskSpace(TDiskSpace* disk);
    void SetProcessControl(TProcessControl* process);


    // The main menu.

    // Controls of the window that are skinned controls of their own (stand-ins until they exist).


    // --- Documents (Documents.cpp) ---
    void FileNewMenuClick(vcl::TObject* sender);
    void FileOpenMenuClick(vcl::TObject* sender);
    TStringId CreateDocumentOverview(std::unique_ptr<TKTR32Overview>& overview);
    TResult ActivateDocument(int index, bool rebuild);
    int IndexOfDocument(const TLoadedFilesInfoStruct* document) const;
    // Asks for the format of a new document; false when cancelled. Tests answer it.
    // Answers the open dialog of File > Open in place of the user (tests); null shows the real one.
    // --- end documents ---

    // --- View, zoom and position display (ViewZoom.cpp) ---
    void LeftScrollTimerTimer(vcl::TObject* sender);
    void RightScrollTimerTimer(vcl::TObject* sender);
    void PositionBoxClick(vcl::TObject* sender);
    void StartSelectionBoxClick(vcl::TObject* sender);
    void EndSelectionBoxClick(vcl::TObject* sender);
    void WaveformBaseCaretPositionChange(vcl::TObject* sender);
    void WaveformBaseSelection(vcl::TObject* sender, uint32_t start, uint32_t end);
    void OverviewBaseFramePosSizeChange(vcl::TObject* sender);
    void EditSelectAllMenuClick(vcl::TObject* sender);
    void EditSelectNoneMenuClick(vcl::TObject* sender);
    // unit: kUnitTime or kUnitSamples; which: 1 start, 2 end.
    void ShowPosition(uint32_t value, int unit);
    uint32_t GetPositionBoxValue(int unit);
    void MoveCaretTo(uint32_t sample);
    void SetViewSelection(uint32_t a, uint32_t b);
    TDisplayCode RenderView(TKTR32WaveDisplay* view, uint32_t zoom, uint32_t leftSample);
    void UpdateOverviewFrame();
    TResult BuildOverview(TKTR32Overview* overview, const std::string& file);
    void ShowDocumentStatus(const std::string& name, uint32_t lengthMs, bool clear, uint16_t channels, uint16_t bits,
                            uint32_t rate);
    // Places the view, overview, ruler, boxes and buttons in the client area.
    void LayoutViewControls();

    // --- end view, zoom and position display ---

    // --- Document bar, Window menu, recent files, switching and closing (DocumentBar.cpp, CloseDocuments.cpp) ---
    int DocumentButtonWidth();
    void ArrangeDocumentButtons();
    void DocumentButtonClick(vcl::TObject* sender);
    void SelectWavefilePopupMenuClick(vcl::TObject* sender);
    void CloseWavefilePopupMenuClick(vcl::TObject* sender);
    TStringId AddRecentFile(const std::string& path);
    void RebuildRecentFilesMenu();
    void FileCloseMenuClick(vcl::TObject* sender);
    void FileCloseAllMenuClick(vcl::TObject* sender);
    void ReloadCurrentDocument();
    // The registry key of the recent-file list (tests point it elsewhere).
    static std::string RecentFilesKey;
    // The pause between documents of Close All, in milliseconds.
    static DWORD CloseAllPause;
    // --- end document bar and closing ---

    // --- Save, revert and the WAV tag chunk (SaveRevert.cpp) ---
    // Save (mode 1), Save As (mode 2), the hidden Save As Isvarelle (mode 3); the mode comes from the item.
    void FileSaveMenuClick(vcl::TObject* sender);
    // Batch export of every open document (BatchExport.cpp); the WMA half sets BatchExportRunning, which
    // the WMA dialog reads.
    void BatchExportMenuClick(vcl::TObject* sender);
    void BatchExportToMp3(const std::string& folder, bool overwrite, bool editTags);
    void BatchExportToWma(const std::string& folder, bool overwrite);
    // 0, 129 (cancelled) or a string id.
    TStringId SaveDocument(TLoadedFilesInfoStruct* document, int mode);
    void FileRevertMenuClick(vcl::TObject* sender);
    // The complete ID3v2 tag block as written at the start of a file; false (480 shown) on failure.
    // original: the tag as the chunk held it when read (empty: none); its frames that the user did not
    // change are carried byte for byte.
    bool BuildId3TagBytes(TID3v2* tag, std::string& bytes, uint32_t& length,
                          const std::string& original = std::string());
    // 0, or 480 (shown).
    TStringId WriteId3ChunkToWave(const std::string& path, const std::string& bytes, uint32_t length);
    // 0, or 481 (not shown).
    // tagBytes, when given, receives the tag's own bytes as the chunk holds them.
    TStringId ReadId3ChunkFromWave(const std::string& path, TID3v2* tag, std::string* tagBytes = nullptr);
    // Answers the save dialog in place of the user (tests); null shows the real one.
    // Shows TSongInfoForm modally and gives its modal result (the song-information area sets it).
    // --- end save, revert and the WAV tag chunk ---

    // --- Change format (ChangeFormat.cpp) ---
    void EditChangeFormatMenuClick(vcl::TObject* sender);
    // The chooser (PCM only) seeded with the default format; 0 with chosen filled, else the id (129
    // when cancelled, not shown; every other one shown).
    TStringId ChooseFormat(WAVEFORMATEX& chosen, const std::string& title, uint32_t flag);
    // Converts source into target in the format (or the one chosen); 0 or the id already shown.
    TStringId ConvertFormat(const std::string& source, const std::string& target, const WAVEFORMATEX& format,
                            bool showChooser, const std::string& title, const std::string& caption);
    // A temp file holding the working copy in a format the MP3 encoder takes; empty on failure (shown).
    std::string ConvertToEncoderFormat(const std::string& working, const WAVEFORMATEX& format);
    // The same for the given document, once its workspace copy is complete; the document is not changed.
    std::string ConvertForMp3Encoding(TLoadedFilesInfoStruct* document, const WAVEFORMATEX& format);
    const WAVEFORMATEX& DefaultChangeFormat() const;
    void FillDefaultFormat(WAVEFORMATEX& format);
    void StoreDefaultFormat(const WAVEFORMATEX& format);
    // --- end change format ---

    // --- Colours, drops, export, tools, window switching and help (ColorScheme.cpp, DroppedFiles.cpp,
    // ExportTools.cpp) ---
    void ViewSetColorsMenuClick(vcl::TObject* sender);
    // Gives the template views and every document's view and overview the scheme's colours.
    void ApplyColorScheme();
    void SetColorsApplied(bool applied) { FColorsApplied = applied; }
    // The dropped files in drop order, as WM_DROPFILES hands them over.
    void DropFiles(const std::vector<std::string>& files);
    void ToolsSkarraVontMenuClick(vcl::TObject* sender);
    void ToolsQuarvishMenuClick(vcl::TObject* sender);
    // Starts an outside program with the shell (tests put a recorder here).
    static std::function<void(HWND owner, const std::string& program, const std::string& parameters)> StartProgram;
    // The program file named by the uninstall entry whose name holds entry; empty when it does not exist.
    static std::string FindToolProgram(const std::string& entry, const std::string& programFile);
    // --- end colours, drops, export and tools ---

    // --- Edit commands and file undo (EditCommands.cpp) ---
    void EditCutMenuClick(vcl::TObject* sender);
    void EditCopyMenuClick(vcl::TObject* sender);
    void EditPasteMenuClick(vcl::TObject* sender);
    void EditClearMenuClick(vcl::TObject* sender);
    void EditCropMenuClick(vcl::TObject* sender);
    void EditCutSelectionToFileMenuClick(vcl::TObject* sender);
    void EditCopySelectionToFileMenuClick(vcl::TObject* sender);
    void EditUndoMenuClick(vcl::TObject* sender);
    void EditRedoMenuClick(vcl::TObject* sender);
    void EditMuteMenuClick(vcl::TObject* sender);
    void EditTrimSilenceMenuClick(vcl::TObject* sender);
    void EditInsertSilenceMenuClick(vcl::TObject* sender);
    // 0 or 177.
    TStringId MoveWorkingToUndo();
    void DeleteUndoFile();
    void DeleteRedoFile();
    // Answers the clip-file save dialog in place of the user (tests); null shows the real one.
    // --- end edit commands and file undo ---


private:
    // Reached only from the form's own code.
    // The bar above the view and the pop-up menu of its buttons, made on first need.
    void EnsureButtonBar();
    void ReleaseWorkspaceCopy(TProgressTask* task);
    // The main thread's part of a copy whose worker has ended: the document (found by its id, so a
    // closed document is never touched) becomes ready or read-only, and the task is released.
    void CompleteWorkspaceCopy(TProgressTask* task);
    // The task of the list that a done message names: the same address and the same serial.
    TProgressTask* FindWorkspaceCopyBySerial(TProgressTask* task, uint32_t serial);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void FileExitMenuClick(vcl::TObject* sender);
    void FilePreferencesMenuClick(vcl::TObject* sender);
    void ViewFillScreenMenuClick(vcl::TObject* sender);
    void ViewMinimumSizeMenuClick(vcl::TObject* sender);
    int InitializeEditor();
    void FinalizeEditor();
    bool ReadPositionFormatSetting();
    void ShowApplicationError(vcl::TObject* sender, const std::exception& e);
    // Posts a block to this window as WM_OPEN_FILES; false when it could not be posted.
    bool PostOpenFiles(TInstanceParamsPtr block);
    bool SwitchToBurnWindow(bool offer);
    // Fills what the burn window asks of the editor and binds the burn commands.
    void ConnectBurnWindow();
    void FileExportToRealAudioMenuClick(vcl::TObject* sender);
    // The transport's controls, made by the constructor and placed in the right-hand column.
    void CreateTransportControls();
    void LayoutTransportControls(int left, int top, int width, int height);
    // The mixer panel's groups, made after the controls they hold; each control moves into its group.
    void CreateMixerGroups();
    // Places the groups in the column from top and returns the bottom of the lowest.
    int LayoutMixerPanel(int left, int top, int width);
    // The effect shortcut buttons: made by the constructor, placed in the right-hand column with their
    // last row ending at bottom, enabled with the Effects items they reach.
    void CreateEffectButtons();
    void LayoutEffectButtons(int left, int bottom, int width);
    void RefreshEffectButtons();
    bool WMPlaybackDone(vcl::TMessage& message);
    // Meters to 0, the clipping timer off and both lights off.
    void ResetMeters();
    void ShowLevels(int32_t left, int32_t right);
    void SetRecordControlsEnabled(bool enabled);
    // The steps after the engine stopped recording; the caller clears the insertion fields.
    void FinishRecording();
    bool WMMixerOutputVolumeChanged(vcl::TMessage& message);
    bool WMMixerInputVolumeChanged(vcl::TMessage& message);
    bool WMMixerInputSourceChanged(vcl::TMessage& message);
    void ShowOutputVolume();
    void ShowInputVolume();
    void FileExportToWmaMenuClick(vcl::TObject* sender);
    void FileImportFromWMAMenuClick(vcl::TObject* sender);
    // The WMA half of Save: true when the export dialog wrote the file.
    bool ExportCurrentDocumentToWma(bool newDocument);
    bool ExportDocumentToWma(TLoadedFilesInfoStruct* document, bool newDocument);
    // Offers the WMA codec page; false.
    bool OfferWmaCodec();
    // Tells the WMA export dialogs how to reach the current document, the web pages and the help.
    void InstallWmaExportHost();
    void StartupUpdateCheck();
    void StartUpdateCheck(int mode);
    void CheckForUpdateMenuClick(vcl::TObject* sender);
    void InstallDownloadedUpdater();
    void BuildRecentFileMenuItems();
    void AddEffectMenuItems();
    void FreeEffectMenuItems();
    void EffectsButton1Click(vcl::TObject* sender);
    void EffectsButton2Click(vcl::TObject* sender);
    void EffectsButton3Click(vcl::TObject* sender);
    void EffectsButton4Click(vcl::TObject* sender);
    void EffectsButton5Click(vcl::TObject* sender);
    void MoreEffectsButtonClick(vcl::TObject* sender);
    void ShowEmptyViewInformation();
    void ShowNoDocumentStatus();
    void ReadDefaultChangeFormat();
    void WriteDefaultChangeFormat();
    void ShowChooseFormatHelp();
    // 0, or 158 when the colour dialog cannot be made.
    TStringId LoadAndApplyColorScheme();
    void ChangeFormatOfDocument(TLoadedFilesInfoStruct* document);
    bool RefreshAfterFormatChange(TLoadedFilesInfoStruct* document);
    void CreatePeripheryCommands();
    bool WaitForToolInput(TLoadedFilesInfoStruct* document);
    bool WMDropFiles(vcl::TMessage& message);
    TStringId SaveColorScheme();
    TProgressTask* FindWorkspaceCopy(int32_t documentId);
    bool WMWorkspaceCopyDone(vcl::TMessage& message);
    int FDocumentsCreated = 0;
    WAVEFORMATEX FDefaultChangeFormat = {};
    TStringId NewDocumentCommand();
    TStringId CreateNewDocument(const std::string& name);
    int FindDocumentByPath(const std::string& path);
    int32_t NewDocumentId();
    TStringId CreateDocumentView(std::unique_ptr<TKTR32WaveDisplay>& view);
    // Ids handed out so far; an id is never given twice in a run.
    int32_t FLastDocumentId = -1;
    // The format of the next new document (the format dialog's choice).
    WAVEFORMATEX FNewDocumentFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    void ZoomInButtonClick(vcl::TObject* sender);
    void ZoomOutButtonClick(vcl::TObject* sender);
    void ZoomToSelectionButtonClick(vcl::TObject* sender);
    void ZoomToExtentsButtonClick(vcl::TObject* sender);
    void ViewPositionDisplayMinSecMenuClick(vcl::TObject* sender);
    void ViewPositionDisplaySamplesMenuClick(vcl::TObject* sender);
    void FormResize(vcl::TObject* sender);
    void ShowSelectionValue(uint32_t value, int unit, int which);
    uint32_t GetSelectionBoxValue(int unit, int which);
    void UpdateRuler(uint32_t zoom, uint32_t leftSample, const WAVEFORMATEX& format);
    void FocusView();
    void OpenPositionEdit(bool open);
    void OpenSelectionEdit(int which, bool open);
    // The document's name, length and format in the status bar, its caret and selection in the boxes.
    void ShowViewInformation(TLoadedFilesInfoStruct* document);
    // The format that positions are converted with: the current document's, or the new-document one.
    WAVEFORMATEX PositionFormat();
    // Applies a position display mode (masks, boxes, ruler, status bar) without writing it.
    void ApplyPositionDisplay(bool samples);
    // The value of a box when its edit was opened, in samples.
    uint32_t FEditStartValue = 0;
    // 0, 159 (item not created) or 158 (not added); item receives the new item when given.
    TStringId AddWindowMenuItem(int submenuIndex, const std::string& caption, vcl::TNotifyEvent onClick, int tag,
                          vcl::TMenuItem** item = nullptr);
    // 0, 144 (button not created) or 158 (pictures not loaded).
    TStringId CreateDocumentButton(std::unique_ptr<TKTR32RectBtnEx>& button, const std::string& caption, const std::string& hint);
    // The current document's button bold, pressed and deaf to clicks; the others normal and clickable.
    void MarkDocumentButtons(TLoadedFilesInfoStruct* current);
    void WindowMenuDocumentClick(vcl::TObject* sender);
    TStringId LoadRecentFilesMenu();
    void RecentFileClick(vcl::TObject* sender);
    TResult CloseDocument(int index);
    // The recent-file items of the File menu, entry n at index n.
    std::vector<vcl::TMenuItem*> FRecentFileItems;
    void FileSaveCommand(int mode);
    void songInfoMenuClick(vcl::TObject* sender);
    void songInfoButtonClick(vcl::TObject* sender);
    bool IsFirstTimeSaving();
    std::string GetLastSaveFolder();
    void SetLastSaveFolder(const std::string& folder);
    void CutCommand(bool toFile);
    void CopyCommand(bool toFile);
    void PasteCommand();
    void ClearCommand();
    void CropCommand();
    void MuteCommand(uint32_t channels);
    void TrimSilenceCommand(uint32_t threshold);
    void InsertSilenceCommand(uint32_t milliseconds);
    void UndoCommand();
    void RedoCommand();
    // Each 0 or the id of the message already shown.
    TStringId EngineCut(const std::string& src, uint32_t start, uint32_t end, const std::string& clip, const std::string& dst);
    TStringId EngineCopy(const std::string& src, uint32_t start, uint32_t end, const std::string& clip);
    TStringId EnginePaste(const std::string& src, uint32_t position, const std::string& clip, const std::string& dst,
                    const std::string& caption = "Paste...");
    TStringId EngineClear(const std::string& src, uint32_t start, uint32_t end, const std::string& dst,
                    const std::string& caption = "Clear...");
    TStringId EngineCrop(const std::string& src, uint32_t start, uint32_t end, const std::string& dst);
    TStringId EngineMute(const std::string& src, uint32_t start, uint32_t end, uint32_t channels, const std::string& dst);
    TStringId EngineTrimSilence(const std::string& src, uint32_t start, uint32_t end, uint32_t threshold,
                          const std::string& dst);
    TStringId EngineInsertSilence(const std::string& src, uint32_t position, uint32_t milliseconds, const std::string& dst);
    TStringId EngineChangeFormat(const std::string& src, const std::string& dst, uint32_t rate, uint16_t bits,
                           uint16_t channels, const std::string& caption);
    void DeleteUndoAndRedoFiles();
    void CreateViewControls();
    void CreateDocumentCommands();
    void CreateEditCommands();  // edit commands (EditCommands.cpp)
    TStringId RunEngineJob(const std::string& caption, const std::function<uint16_t(uint32_t*)>& start);
    enum class TEditKind;
    void EditCommandRoad(TEditKind kind, uint32_t value, bool toFile);
    void EditMenuFrame(bool undoRedo, bool keepLocks, const std::function<void()>& body);
    bool WMZoomRequest(vcl::TMessage& message);
    void PositionEditDone(vcl::TMaskEdit* edit, bool accept);
    void SelectionEditDone(int which, bool accept);
    TResult FailOpen(TLoadedFilesInfoStruct* document, TLoadedFilesInfoStruct* previous, TResult code);
    void ShowDocumentViews(TLoadedFilesInfoStruct* document, TLoadedFilesInfoStruct* previous);
    void TakeDocumentLocks(TLoadedFilesInfoStruct* document, bool working);
    void ReleaseDocumentLocks(TLoadedFilesInfoStruct* document);
    void UpdateDocumentCaption();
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
    // Gives the rip window what it needs of this window and opens it from Window > Rip.
    void ConnectRipWindow();
    // The window-switch tabs and the song-information button, made by the constructor.
    void CreateWindowButtons();

    // The blocks this window posted to itself and not yet handled; WM_OPEN_FILES from anywhere
    // else carries no block of ours and is ignored.
    std::set<TInstanceParams*> postedBlocks_;
    bool appKeyHookInstalled_ = false;
    bool formDestroying_ = false;
    TUserDialogs* dialogs_;
    TDiskSpace* disk_;
    TProcessControl* process_;
};

// The main window (made first among the forms, so it is the application's main form).
extern TMainForm* MainForm;

