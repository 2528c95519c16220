// The editor's main window: shell, main menu, command states, window size and the hand-over of
// parameters from the command line and from a second instance.
#include "editor/Main.h"

#include <shellapi.h>

#include <memory>
#include <utility>

#include "cd/CDBurnUnit.h"
#include "cd/CDRipunit.h"
#include "cd/WindowParts.h"
#include "controls/ButtonPictures.h"
#include "controls/CoolButton.h"
#include "controls/EQBmpBtn.h"
#include "controls/Scale.h"
#include "controls/Waveform.h"
#include "conversion/WmaToWave.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/MixerHelper.h"
#include "editor/Preferences.h"
#include "editor/WebLink.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "update/AUCMsgUnit.h"
#include "vcl/Dialogs.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

namespace {

// Builds the editor's main window and steers it from start to close. The constructor makes the
// menu and controls and attaches the events; FormCreate prepares the editor state, and
// InitAfterFormsCreated finishes what needs the other forms. Files from the own command line and
// from a second instance take one path: PostOpenFiles queues a block, WMOpenFiles takes it back
// and OpenFilesFromArguments opens its files. The global CommandBusy keeps commands from
// overlapping, so a file request that meets it is refused or dropped. FormClose closes the
// documents and saves settings before the window goes.
constexpr const char* kSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kPositionFormatValue = "Position Display in Sample Format";
// The application window gets CM_APPKEYDOWN when a key stroke was not used by the focused control;
// taken away, keys typed in another window never reach the main window's menu shortcuts.
static_assert(vcl::CM_APPKEYDOWN == 0xB016, "CM_APPKEYDOWN is $B016");
// The constructor gives the window this size; FormCreate and InitializeEditor then take the width
// and height in force as the minimum, which is also the size the Minimum Size command goes back
// to.
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 600;

constexpr TStringId kMsgMp3CodecMissing{229};
constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryKey{185};
constexpr TStringId kMsgColorDialog{158};

// A string-table message in a box owned by the main window; an id without a text shows nothing.
int ShowStringMessage(HWND owner, TStringId id, unsigned flags) {
    std::string text = LoadResourceString(id);
    if (text.empty()) return 0;
    return vcl::ShowMessageBox(owner, text, kMessageCaption, flags);
}

// The letter has to be upper case, because it is used as a virtual key code: 'N' is 0x4E, the N
// key, while 'n' is 0x6E, the decimal key of the number pad.
vcl::TShortCut Ctrl(char key) { return vcl::ShortCut(static_cast<WORD>(key), vcl::ssCtrl); }
vcl::TShortCut Key(WORD key) { return vcl::ShortCut(key, 0); }

}  // namespace

TMainForm* MainForm = nullptr;

namespace {
TUserDialogs realDialogs;
TDiskSpace realDisk;
TProcessControl realProcess;
}  // namespace

// Null brings the real implementation back, so these setters never leave a null pointer. The
// object is neither copied nor deleted here: a caller's own one must live as long as the form may
// use it.
void TMainForm::SetUserDialogs(TUserDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &realDialogs; }
void TMainForm::SetDiskSpace(TDiskSpace* disk) { disk_ = disk ? disk : &realDisk; }
void TMainForm::SetProcessControl(TProcessControl* process) { process_ = process ? process : &realProcess; }

TMainForm::TMainForm(vcl::TComponent* owner)
    : TCoolForm(owner, "TMainForm"), dialogs_(&realDialogs), disk_(&realDisk), process_(&realProcess) {
    Name = "MainForm";
    // The program main assigns this global only once CreateForm has returned; set here, it already
    // serves code that runs while the controls are being built.
    MainForm = this;
    Position = vcl::poScreenCenter;
    SetBounds(0, 0, kDesignWidth, kDesignHeight);
    BuildMainMenu();
    EffectsPopupMenu = new vcl::TPopupMenu(this);
    EffectsPopupMenu->Name = "EffectsPopupMenu";
    CreateViewControls();
    CreateWindowButtons();
    CreateTransportControls();
    CreateEffectButtons();
    CreateDocumentCommands();
    CreateEditCommands();
    CreatePeripheryCommands();

    OnCreate = [this](vcl::TObject* sender) { FormCreate(sender); };
    OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
    OnCloseQuery = [this](vcl::TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](vcl::TObject* sender, vcl::TCloseAction& action) { FormClose(sender, action); };
    SetMessageHandler(WM_COPYDATA, [this](vcl::TMessage& m) { return WMCopyData(m); });
    SetMessageHandler(WM_OPEN_FILES, [this](vcl::TMessage& m) { return WMOpenFiles(m); });
    SetMessageHandler(WM_SYSCOMMAND, [this](vcl::TMessage& m) { return WMSysCommand(m); });
    SetMessageHandler(WM_DESTROY, [this](vcl::TMessage& m) { return WMDestroy(m); });
    SetMessageHandler(WM_WORKSPACE_COPY_DONE, [this](vcl::TMessage& m) { return WMWorkspaceCopyDone(m); });
}

TMainForm::~TMainForm() {
    // The window goes while the form is still whole; its destruction ends the process.
    formDestroying_ = true;
    // Documents first: their Window-menu items belong to the menu deleted below.
    FCurrentDocument = nullptr;
    FDocuments.clear();
    SetMenu(nullptr);
    delete MainMenu;
    MainMenu = nullptr;
    // Destroying the handle brings WM_DESTROY, and with the flag set above WMDestroy calls End on
    // the process control. The lines after it count when End returns, as a replacement given to
    // SetProcessControl may do.
    if (HandleAllocated()) DestroyHandle();
    if (appKeyHookInstalled_) vcl::Application->UnhookMainWindow(this);
    // Blocks whose WM_OPEN_FILES message was not handled: PostOpenFiles has released them, so this
    // set is their only owner.
    for (TInstanceParams* block : postedBlocks_) delete block;
    if (MainForm == this) MainForm = nullptr;
}

// Items appear in the order of the calls, since each is added at the end of its parent. The form
// owns the item, a caption of "-" makes a separator, and the name is the component's name, not the
// text shown.
vcl::TMenuItem* TMainForm::AddItem(vcl::TMenuItem* parent, const char* name, const std::string& caption,
                                   vcl::TShortCut shortCut) {
    vcl::TMenuItem* item = vcl::NewItem(this, caption, shortCut);
    item->Name = name;
    parent->Add(item);
    return item;
}

// Items that are not offered are created all the same and then hidden, because FormCreate and
// ApplyCommandChange go through their pointers.
void TMainForm::BuildMainMenu() {
    MainMenu = new vcl::TMainMenu(this);
    MainMenu->Name = "MainMenu";
    vcl::TMenuItem* bar = MainMenu->Items();

    FileMenu = AddItem(bar, "FileMenu", "&File");
    FileNewMenu = AddItem(FileMenu, "FileNewMenu", "&New...", Ctrl('N'));
    FileOpenMenu = AddItem(FileMenu, "FileOpenMenu", "&Open...", Ctrl('O'));
    FileLoadFromMenu = AddItem(FileMenu, "FileLoadFromMenu", "&Load From");
    FileLoadFromWMPDatabaseMenu = AddItem(FileLoadFromMenu, "FileLoadFromWMPDatabaseMenu", "&WMP Database");
    FileLoadFromiTunesMenu = AddItem(FileLoadFromMenu, "FileLoadFromiTunesMenu", "&iTunes Library");
    FileLoadFromMenu->SetVisible(false);
    FileOpenFromPodcastMenu = AddItem(FileMenu, "FileOpenFromPodcastMenu", "Open &From Podcast");
    FileOpenFromPodcastMenu->SetVisible(false);
    LoadFromVoIPTape = AddItem(FileMenu, "LoadFromVoIPTape", "Load From VoIP Recorder ...");
    LoadFromVoIPTape->SetVisible(false);
    AddItem(FileMenu, "FileSeparator1", "-");
    FileSaveMenu = AddItem(FileMenu, "FileSaveMenu", "Save", Ctrl('S'));
    FileSaveAsMenu = AddItem(FileMenu, "FileSaveAsMenu", "&Save As...");
    FileSaveAsIsvarelleMenu = AddItem(FileMenu, "FileSaveAsIsvarelleMenu", "Save As Isvarelle");
    FileSaveAsIsvarelleMenu->SetVisible(false);
    FileSaveAsPodcastMenu = AddItem(FileMenu, "FileSaveAsPodcastMenu", "Save As &Podcast", Ctrl('P'));
    FileSaveAsPodcastMenu->SetVisible(false);
    FileUploadPodcastMenu = AddItem(FileMenu, "FileUploadPodcastMenu", "&Upload Podcast", Ctrl('U'));
    FileUploadPodcastMenu->SetVisible(false);
    FileImportMenu = AddItem(FileMenu, "FileImportMenu", "I&mport");
    FileImportFromWMAMenu = AddItem(FileImportMenu, "FileImportFromWMAMenu", "From &WMA..");
    OpenLogRecordingMenu = AddItem(FileImportMenu, "OpenLogRecordingMenu", "Open Log Recordings ...");
    OpenLogRecordingMenu->SetVisible(false);
    OpenScheduleRecordingsMenu = AddItem(FileImportMenu, "OpenScheduleRecordingsMenu", "Open Schedule Recordings ...");
    OpenScheduleRecordingsMenu->SetVisible(false);
    FileExportMenu = AddItem(FileMenu, "FileExportMenu", "&Export");
    FileExportToRealAudioMenu = AddItem(FileExportMenu, "FileExportToRealAudioMenu", "To &Real Audio...");
    FileExportToRealAudioMenu->OnClick = [this](vcl::TObject* sender) { FileExportToRealAudioMenuClick(sender); };
    FileExportToWmaMenu = AddItem(FileExportMenu, "FileExportToWmaMenu", "To &WMA...");
    FileExportToWmaMenu->OnClick = [this](vcl::TObject* sender) { FileExportToWmaMenuClick(sender); };
    FileImportFromWMAMenu->OnClick = [this](vcl::TObject* sender) { FileImportFromWMAMenuClick(sender); };
    InstallWmaExportHost();
    FileExportMenu->SetVisible(false);  // shown by InitAfterFormsCreated
    BatchExportMenu = AddItem(FileMenu, "BatchExportMenu", "&Batch Export");
    songInfoMenu = AddItem(FileMenu, "songInfoMenu", "Change Song &Information...", Ctrl('I'));
    AddItem(FileMenu, "FileSeparator2", "-");
    MercoraMusicSearchMenu = AddItem(FileMenu, "MercoraMusicSearchMenu", "Mercora Music Searc&h...");
    MercoraMusicSearchMenu->SetVisible(false);
    MercoraMusicSearchMenu->SetEnabled(false);
    MercoraSeparator = AddItem(FileMenu, "MercoraSeparator", "-");
    MercoraSeparator->SetVisible(false);
    FileCloseMenu = AddItem(FileMenu, "FileCloseMenu", "&Close", Ctrl('W'));
    FileCloseAllMenu = AddItem(FileMenu, "FileCloseAllMenu", "Close All", Ctrl('T'));
    FileRevertMenu = AddItem(FileMenu, "FileRevertMenu", "&Revert");
    AddItem(FileMenu, "FileSeparator3", "-");
    FilePreferencesMenu = AddItem(FileMenu, "FilePreferencesMenu", "&Preferences...");
    FilePreferencesMenu->OnClick = [this](vcl::TObject* sender) { FilePreferencesMenuClick(sender); };
    AddItem(FileMenu, "FileSeparator4", "-");
    CheckForUpdateMenu = AddItem(FileMenu, "CheckForUpdateMenu", "Check For &Update");
    CheckForUpdateMenu->OnClick = [this](vcl::TObject* sender) { CheckForUpdateMenuClick(sender); };
    AddItem(FileMenu, "FileSeparator5", "-");
    FileExitMenu = AddItem(FileMenu, "FileExitMenu", "E&xit");
    FileExitMenu->OnClick = [this](vcl::TObject* sender) { FileExitMenuClick(sender); };
    // --- save and revert ---
    FileSaveMenu->OnClick = [this](vcl::TObject* sender) { FileSaveMenuClick(sender); };
    // The three save items share one handler, and the sender is all that tells it which of them
    // was chosen.
    FileSaveAsMenu->OnClick = [this](vcl::TObject* sender) { FileSaveMenuClick(sender); };
    FileSaveAsIsvarelleMenu->OnClick = [this](vcl::TObject* sender) { FileSaveMenuClick(sender); };
    FileRevertMenu->OnClick = [this](vcl::TObject* sender) { FileRevertMenuClick(sender); };
    songInfoMenu->OnClick = [this](vcl::TObject* sender) { songInfoMenuClick(sender); };
    BatchExportMenu->OnClick = [this](vcl::TObject* sender) { BatchExportMenuClick(sender); };
    // --- end save and revert ---

    EditMenu = AddItem(bar, "EditMenu", "&Edit");
    EditUndoMenu = AddItem(EditMenu, "EditUndoMenu", "&Undo", Ctrl('Z'));
    EditRedoMenu = AddItem(EditMenu, "EditRedoMenu", "&Redo", Ctrl('Y'));
    AddItem(EditMenu, "EditSeparator1", "-");
    EditSelectAllMenu = AddItem(EditMenu, "EditSelectAllMenu", "Select &All", Ctrl('A'));
    EditSelectNoneMenu = AddItem(EditMenu, "EditSelectNoneMenu", "Select &None");
    AddItem(EditMenu, "EditSeparator2", "-");
    EditCutMenu = AddItem(EditMenu, "EditCutMenu", "Cu&t", Ctrl('X'));
    EditCopyMenu = AddItem(EditMenu, "EditCopyMenu", "&Copy", Ctrl('C'));
    EditPasteMenu = AddItem(EditMenu, "EditPasteMenu", "&Paste", Ctrl('V'));
    EditClearMenu = AddItem(EditMenu, "EditClearMenu", "C&lear", Key(VK_DELETE));
    EditCropMenu = AddItem(EditMenu, "EditCropMenu", "Cr&op");
    AddItem(EditMenu, "EditSeparator3", "-");
    EditCutSelectionToFileMenu = AddItem(EditMenu, "EditCutSelectionToFileMenu", "Cut Se&lection To File...");
    EditCopySelectionToFileMenu = AddItem(EditMenu, "EditCopySelectionToFileMenu", "Cop&y &Selection To File...");
    AddItem(EditMenu, "EditSeparator4", "-");
    EditMuteMenu = AddItem(EditMenu, "EditMuteMenu", "&Mute...");
    EditTrimSilenceMenu = AddItem(EditMenu, "EditTrimSilenceMenu", "Trim Sil&ence...");
    EditInsertSilenceMenu = AddItem(EditMenu, "EditInsertSilenceMenu", "&Insert Silence...");
    AddItem(EditMenu, "EditSeparator5", "-");
    EditChangeFormatMenu = AddItem(EditMenu, "EditChangeFormatMenu", "Change &Format...");

    ViewMenu = AddItem(bar, "ViewMenu", "&View");
    ViewZoomInMenu = AddItem(ViewMenu, "ViewZoomInMenu", "Zoom &In", Key(VK_F2));
    ViewZoomOutMenu = AddItem(ViewMenu, "ViewZoomOutMenu", "Zoom &Out", Key(VK_F3));
    ViewZoomToSelectionMenu = AddItem(ViewMenu, "ViewZoomToSelectionMenu", "Zoom to &Selection", Key(VK_F4));
    ViewZoomToExtentsMenu = AddItem(ViewMenu, "ViewZoomToExtentsMenu", "Zoom To E&xtents", Key(VK_F5));
    AddItem(ViewMenu, "ViewSeparator1", "-");
    ViewFillScreenMenu = AddItem(ViewMenu, "ViewFillScreenMenu", "&Full Screen");
    ViewFillScreenMenu->OnClick = [this](vcl::TObject* sender) { ViewFillScreenMenuClick(sender); };
    ViewMinimumSizeMenu = AddItem(ViewMenu, "ViewMinimumSizeMenu", "&Minimum Size");
    ViewMinimumSizeMenu->OnClick = [this](vcl::TObject* sender) { ViewMinimumSizeMenuClick(sender); };
    AddItem(ViewMenu, "ViewSeparator2", "-");
    ViewPositionDisplayMenu = AddItem(ViewMenu, "ViewPositionDisplayMenu", "&Position Displays");
    ViewPositionDisplayMinSecMenu = AddItem(ViewPositionDisplayMenu, "ViewPositionDisplayMinSecMenu", "&Minutes / Seconds");
    ViewPositionDisplaySamplesMenu = AddItem(ViewPositionDisplayMenu, "ViewPositionDisplaySamplesMenu", "&Sample Number");
    // As radio items of one group they exclude each other: checking one clears the other, so
    // InitializeEditor only has to check the one that applies.
    for (vcl::TMenuItem* item : {ViewPositionDisplayMinSecMenu, ViewPositionDisplaySamplesMenu}) {
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
    }
    ViewSetColorsMenu = AddItem(ViewMenu, "ViewSetColorsMenu", "Set &Colors...");

    EffectsMenu = AddItem(bar, "EffectsMenu", "Effe&cts");

    ToolsMenu = AddItem(bar, "ToolsMenu", "&Tools");
    ToolsSkarraVontMenu = AddItem(ToolsMenu, "ToolsSkarraVontMenu", "Split Files into Tracks...");
    ToolsSkarraVontMenu->SetVisible(false);  // shown by InitAfterFormsCreated
    RecordCleanerMenu = AddItem(ToolsMenu, "RecordCleanerMenu", "Record &Cleaner...");
    ToolsVocalReducerMenu = AddItem(ToolsMenu, "ToolsVocalReducerMenu", "&Vocal Reducer...");
    ToolsVocalReducerMenu->SetVisible(false);  // shown by InitAfterFormsCreated
    ToolsQuarvishMenu = AddItem(ToolsMenu, "ToolsQuarvishMenu", "&Quarvish...");
    RecordVoIPConversation = AddItem(ToolsMenu, "RecordVoIPConversation", "Record Vo&IP Conversation...");
    RecordVoIPConversation->SetVisible(false);
    ToolsRipSeparator = AddItem(ToolsMenu, "ToolsRipSeparator", "-");
    ToolsRipMenu = AddItem(ToolsMenu, "ToolsRipMenu", "&Rip from CDs");
    ToolsBurnMenu = AddItem(ToolsMenu, "ToolsBurnMenu", "&Burn to CDs");
    ToolsPlusMenu = AddItem(ToolsMenu, "ToolsPlusMenu", "&Plus");

    WindowMenu = AddItem(bar, "WindowMenu", "&Window");
    WindowRipMenuItem = AddItem(WindowMenu, "WindowRipMenuItem", "&Rip");
    WindowEditMenuItem = AddItem(WindowMenu, "WindowEditMenuItem", "&Edit");
    WindowBurnMenuItem = AddItem(WindowMenu, "WindowBurnMenuItem", "&Burn");
    WindowPlusMenuItem = AddItem(WindowMenu, "WindowPlusMenuItem", "&Plus");
    WindowPlusMenuItem->SetVisible(false);
    AddItem(WindowMenu, "WindowSeparator1", "-");

    // Reached by nothing: kept hidden.
    InternetMenu = AddItem(bar, "InternetMenu", "&Internet");
    AddItem(InternetMenu, "InternetFindMusicMenu", "&Find Music...");
    AddItem(InternetMenu, "InternetNewEffectsMenu", "&Download New Effects...");
    vcl::TMenuItem* maker = AddItem(InternetMenu, "InternetMakerMenu", "&Arvane Audio");
    AddItem(maker, "InternetHomeMenu", "&Home...");
    AddItem(maker, "InternetProductsMenu", "&Products...");
    AddItem(maker, "InternetFreeDownloadsMenu", "&Free Downloads...");
    AddItem(maker, "InternetSupportMenu", "&Support...");
    AddItem(maker, "InternetTutorialsMenu", "&Tutorials...");
    AddItem(maker, "InternetDiscussionsMenu", "&Discussions...");
    InternetMenu->SetVisible(false);

    HelpMenu = AddItem(bar, "HelpMenu", "&Help");
    HelpHelpIndexMenu = AddItem(HelpMenu, "HelpHelpIndexMenu", "Help &Index", Key(VK_F1));
    HelpContentsMenu = AddItem(HelpMenu, "HelpContentsMenu", "Help &Contents");
    QuickHelpTips = AddItem(HelpMenu, "QuickHelpTips", "Quick Help Tips");
    AddItem(HelpMenu, "HelpSeparator1", "-");
    HelpSupportMenu = AddItem(HelpMenu, "HelpSupportMenu", "Contact Arvane Audio &Support...");
    HelpOnlineTutorialsMenu = AddItem(HelpMenu, "HelpOnlineTutorialsMenu", "Online Tutorials...");

    SetMenu(MainMenu);
}

// Does the second half of the set-up, after the constructor. The links to the rip and burn windows
// come first, then the smallest size, the key hook and the editor's own state. When
// InitializeEditor reports a failure, the application is told to terminate and the rest, the
// exception handler included, is left out.
void TMainForm::FormCreate(vcl::TObject* sender) {
    ConnectRipWindow();
    ConnectBurnWindow();
    DragAcceptFiles(Handle(), TRUE);
    FDefaultChangeFormat = WAVEFORMATEX{};
    ReadDefaultChangeFormat();

    Constraints.MinWidth = Width();
    Constraints.MinHeight = Height();
    vcl::Application->SetTitle("Kestrune");
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* button = dynamic_cast<TCoolButton*>(Components(i))) button->SetNewStyleButton(false);

    vcl::Application->HookMainWindow([this](vcl::TMessage& m) { return AppKeyHook(m); }, this);
    appKeyHookInstalled_ = true;

    FFirstShow = true;
    if (InitializeEditor() != 0) {
        vcl::Application->Terminate();
        return;
    }
    vcl::Application->OnException = [this](vcl::TObject* s, const std::exception& e) { ShowApplicationError(s, e); };

    bool hasDocument = !FDocuments.empty();
    songInfoMenu->SetEnabled(hasDocument);
    songInfoButton.SetEnabled(hasDocument);
    if (hasDocument) songInfoButton.SetCaption("Change Song Info...");

    ZoomToSelectionButton.SetVisible(true);
    KTRImage.SetVisible(true);
    KTRimage2.SetVisible(false);
    PlusButton.SetVisible(false);
    // The ruler's lines and labels stand out white from the dark skin.
    Scale->SetColor(vcl::clWhite);
    Scale->Font()->SetColor(vcl::clWhite);
    ToolsPlusMenu->SetVisible(false);
    WindowPlusMenuItem->SetVisible(false);
    QuickHelpTips->SetVisible(false);
    ToolsRipSeparator->SetVisible(false);
    ToolsRipMenu->SetVisible(false);
    ToolsBurnMenu->SetVisible(false);
    WindowRipMenuItem->SetShortCut(Ctrl('R'));
    WindowBurnMenuItem->SetShortCut(Ctrl('B'));
    ViewFillScreenMenu->SetEnabled(true);
    ViewMinimumSizeMenu->SetEnabled(false);
    RecordVoIPConversation->SetVisible(false);
    LoadFromVoIPTape->SetVisible(false);

    // Windows hands out the number behind this name at run time, so it cannot be a constant like
    // the other messages; it is kept for WndProc to compare with.
    FChooseFormatHelpMessage = RegisterWindowMessageA("acmchoose_help");
}

// Puts the editor into its state without documents: flags, lists and counters are reset, then the
// menus, the empty view and the position display are set to match. The 0 returned is what
// FormCreate takes as success.
int TMainForm::InitializeEditor() {
    WindowsVersionClass = GetWindowsVersionClass();
    if (WindowsVersionClass == 7) {
        RecordingSourceLabel.SetVisible(false);
        RecSourceButton.SetCaption("Rec Device");
        // A picture-mode button shows its caption through its pictures.
        if (auto* button = dynamic_cast<TCoolButton*>(RecSourceButton.Control())) SetCoolButtonPictures(*button, "RecDevice");
    }
    KTRImage.SetVisible(true);
    CommandBusy = false;
    SetCaption(kMessageCaption);
    Constraints.MinWidth = Width();
    Constraints.MinHeight = Height();

    FDocuments.clear();
    FWorkspaceCopies.clear();
    FCurrentDocument = nullptr;
    FCurrentTask = nullptr;
    FWaitedCopy = nullptr;
    // Cleared before SetCommandState below, which reads the playing and paused flags to choose its
    // actions.
    FPlaying = FPaused = FRecording = FLevelMonitoring = false;
    FDocumentsCreated = 0;

    PlayerEngine.SetCallbackWindow(Handle());
    PlayerEngine.AudioEditSetUndoRedo(0);

    BuildRecentFileMenuItems();
    AddEffectMenuItems();

    ShowEmptyViewInformation();
    SetCommandState(1);

    // Both masks follow this one setting and have to change together. In the edit mask the 0 after
    // the first semicolon keeps the literal characters out of the stored text, and the last part
    // makes a space the blank. Without its colons "000:00:000" holds eight digits, as many as
    // "00000000".
    FPositionInSamples = ReadPositionFormatSetting();
    if (FPositionInSamples) {
        ViewPositionDisplaySamplesMenu->SetChecked(true);
        PositionEditMask = "00000000;0; ";
        PositionBoxMask = "00000000";
    } else {
        ViewPositionDisplayMinSecMenu->SetChecked(true);
        PositionEditMask = "000:00:000;0; ";
        PositionBoxMask = "000:00:000";
    }
    ShowNoDocumentStatus();
    return 0;
}

// Any failure answers false, and false means the minutes and seconds display. A registry that
// cannot be used is reported; a value that cannot be read, as before it was first written, is not.
bool TMainForm::ReadPositionFormatSetting() {
    std::unique_ptr<vcl::TRegistry> registry;
    try {
        registry.reset(new vcl::TRegistry());
    } catch (const std::exception&) {
        ShowStringMessage(Handle(), kMsgRegistryObject, MB_ICONERROR | MB_OK);
        return false;
    }
    // With true a missing key is created, so a first start passes here without a message.
    if (!registry->OpenKey(kSettingsKey, true)) {
        ShowStringMessage(Handle(), kMsgRegistryKey, MB_ICONERROR | MB_OK);
        return false;
    }
    try {
        return registry->ReadBool(kPositionFormatValue);
    } catch (const std::exception&) {
        return false;
    }
}

// Undoes the editor's set-up and the key hook. FormClose calls it only after the documents have
// closed; clearing the flag keeps the destructor from removing the hook a second time.
void TMainForm::FinalizeEditor() {
    ShutdownMixer();
    FDocuments.clear();
    FCurrentDocument = nullptr;
    FreeEffectMenuItems();
    if (appKeyHookInstalled_) vcl::Application->UnhookMainWindow(this);
    appKeyHookInstalled_ = false;
}

bool TMainForm::AppKeyHook(vcl::TMessage& message) { return message.Msg == vcl::CM_APPKEYDOWN; }

// Runs at every show and not just the first, for example when the editor comes back from the burn
// window, so the steps that must not repeat have their own guards: FFirstShow for the command
// line, FColorsApplied for the colours and FLevelMonitoring for the level test.
void TMainForm::FormShow(vcl::TObject* sender) {
    TCommandBusyScope busy;
    ToolsPlusMenu->SetVisible(false);

    // The editor is the selected window: Rip and Burn look like tabs of other windows.
    RipButton->SetUpImage(RipButton->DisImage());
    BurnButton->SetUpImage(BurnButton->DisImage());
    EditButton->SetUpImage(EditButton->DownImage());
    // The command line is posted once, at the first show that has parameters.
    if (FFirstShow && vcl::ParamCount() > 0) {
        TInstanceParamsPtr block = NewInstanceParams();
        if (block) {
            // Said before the others are posted: while the box is up, this command is still busy, and
            // a block opened meanwhile would be dropped.
            const std::vector<std::string> tooLong = FillInstanceParams(*block);
            if (!tooLong.empty()) ShowLongNamesMessage(Handle(), tooLong);
            // Queued and not opened directly: OpenFilesFromArguments returns at once while a
            // command is busy, and this show counts as one. The message loop delivers the block
            // later.
            PostOpenFiles(std::move(block));
        }
        FFirstShow = false;
    }
    if (!FColorsApplied && LoadAndApplyColorScheme() != TStringId::None) {
        ShowStringMessage(Handle(), kMsgColorDialog, MB_ICONERROR | MB_OK);
        return;
    }
    if (Settings().AlwaysTestLevels && !FLevelMonitoring) StartLevelTest();
    WindowEditMenuItem->SetChecked(true);
}

void TMainForm::ShowBusyMessage() { vcl::ShowMessageBox(Handle(), BusyMessageText(), kMessageCaption, MB_OK); }

// Refuses to close only while a command is running. Unsaved documents are not asked about here but
// in FormClose, when each document is closed.
void TMainForm::FormCloseQuery(vcl::TObject* sender, bool& canClose) {
    if (!CommandBusy) return;
    canClose = false;
    ShowBusyMessage();
}

void TMainForm::FormClose(vcl::TObject* sender, vcl::TCloseAction& action) {
    // While this is set, WMCopyData refuses files from a second instance, which could otherwise
    // arrive during a save prompt. Each way out below has to clear it again.
    CommandBusy = true;
    if (FPlaying) StopPlayBack();
    if (FRecording) StopRecording();

    // Counting down keeps the remaining indexes valid when a closed document leaves the list: with
    // three documents the order is 2, 1, 0, and removing 2 does not move 1 or 0.
    for (int i = static_cast<int>(FDocuments.size()) - 1; i >= 0; --i) {
        const TResult closed = CloseDocumentByIndex(i);
        // The bar shares its width among the documents left, also when a later one stays open.
        ArrangeDocumentButtons();
        // Any failure keeps the program running: a save prompt answered Cancel, and equally a save
        // that failed, whose edits would otherwise be lost with the temp files.
        if (closed.Failed()) {
            action = vcl::caNone;
            Show();
            CommandBusy = false;
            return;
        }
    }
    // Only a close that goes ahead stops a running update check: one the user cancelled keeps it.
    if (UpdateCheckBusy) UpdateCheckCancel = true;
    if (FLevelMonitoring) StopLevelTest();
    if (SaveColorScheme() != TStringId::None) {
        ShowStringMessage(Handle(), kMsgColorDialog, MB_ICONERROR | MB_OK);
        CommandBusy = false;
        return;
    }
    // Reached only with every document closed and the colours saved. FinalizeEditor has to come
    // after the closing, since it clears the document list without asking.
    WriteDefaultChangeFormat();
    FinalizeEditor();
    InstallDownloadedUpdater();
    CommandBusy = false;
}

void TMainForm::FileExitMenuClick(vcl::TObject* sender) { Close(); }

// The two commands are opposites, so exactly one of them is enabled. The menu handlers and
// WMSysCommand both call this, which keeps the menu right also when the title bar's buttons change
// the size.
void TMainForm::SetWindowSizeCommands(bool maximized) {
    ViewFillScreenMenu->SetEnabled(!maximized);
    ViewMinimumSizeMenu->SetEnabled(maximized);
}

void TMainForm::ViewFillScreenMenuClick(vcl::TObject* sender) {
    SetWindowState(vcl::wsMaximized);
    SetWindowSizeCommands(true);
}

void TMainForm::ViewMinimumSizeMenuClick(vcl::TObject* sender) {
    SetWindowState(vcl::wsNormal);
    SetWindowSizeCommands(false);
    // Set only after the return to the normal state, so that the bounds apply to the restored
    // window and not to a maximized one. The position is kept and the size shrinks to the minimum.
    SetBounds(Left(), Top(), Constraints.MinWidth, Constraints.MinHeight);
}

bool TMainForm::WMSysCommand(vcl::TMessage& message) {
    // The low four bits carry how the command came (a title-bar double-click sends $F032).
    switch (message.WParam & 0xFFF0) {
        // Minimizes the application as a whole and answers the message itself. Maximize and
        // restore only adjust the menu and return false, so that Windows still carries them out.
        case SC_MINIMIZE:
            vcl::Application->Minimize();
            message.Result = 0;
            return true;
        case SC_MAXIMIZE:
            SetWindowSizeCommands(true);
            break;
        case SC_RESTORE:
            SetWindowSizeCommands(false);
            break;
        default:
            break;
    }
    return false;
}

void TMainForm::WndProc(vcl::TMessage& message) {
    // A failed registration leaves 0, which is also the number of WM_NULL; without the first test
    // each WM_NULL would then open the help. The base class still gets every message.
    if (FChooseFormatHelpMessage != 0 && message.Msg == FChooseFormatHelpMessage) ShowChooseFormatHelp();
    TCoolForm::WndProc(message);
}

bool TMainForm::WMDestroy(vcl::TMessage& message) {
    // Only the destruction of the form ends the process, never a window made again for the same form.
    if (!formDestroying_) return false;
    formDestroying_ = false;
    process_->End(0);
    return false;
}

void TMainForm::ShowApplicationError(vcl::TObject* sender, const std::exception& e) {
    // Asking for the handle would create a window that does not exist yet, so in that case the box
    // gets no owner.
    vcl::ShowMessageBox(HandleAllocated() ? Handle() : nullptr, e.what(), kMessageCaption, MB_ICONERROR | MB_OK);
}

// Called by the program main after all forms exist: the update window used here is created later
// than the main window, so this could not be done in FormCreate. The update check comes before the
// mixer is set up with the chosen devices.
void TMainForm::InitAfterFormsCreated() {
    ToolsVocalReducerMenu->SetVisible(true);
    FileExportMenu->SetVisible(true);
    ToolsSkarraVontMenu->SetVisible(true);
    if (Settings().CheckForUpdate) {
        if (AUCMsgUnitForm) AUCMsgUnitForm->ShowModal();
        StartupUpdateCheck();
    }
    RecordingSourceLabel.SetCaption("");
    InitMixer(Settings().RecordingDeviceIndex(), Settings().PlaybackDeviceIndex());
}

// Looks up what one state number means and carries the actions out in the order given, so a later
// action on the same command wins. Playback counts as running while it is paused too.
void TMainForm::SetCommandState(unsigned state) {
    for (const TCommandAction& action : CommandStateActions(state, FPlaying || FPaused))
        ApplyCommandChange(action.command, action.change);
}

// Turns a command into the menu item or button behind it and enables, disables or hides that. The
// group commands do their work inside the switch and return; the others only choose a target there
// and share the code below it.
void TMainForm::ApplyCommandChange(TCommand command, TCommandChange change) {
    const bool enable = change == TCommandChange::Enable;
    // Goes one level deep: the entries of a submenu keep their own state and are out of reach
    // while their parent is disabled.
    auto setChildren = [enable](vcl::TMenuItem* menu) {
        for (int i = 0; i < menu->Count(); ++i) menu->Items(i)->SetEnabled(enable);
    };
    TControlStandIn* control = nullptr;
    vcl::TMenuItem* item = nullptr;
    switch (command) {
        case TCommand::FileNew: item = FileNewMenu; break;
        case TCommand::FileOpen: item = FileOpenMenu; break;
        case TCommand::FileLoadFrom: item = FileLoadFromMenu; break;
        case TCommand::FileSave: item = FileSaveMenu; break;
        case TCommand::FileSaveAs: item = FileSaveAsMenu; break;
        case TCommand::FileSaveAsIsvarelle: item = FileSaveAsIsvarelleMenu; break;
        case TCommand::FileExport: item = FileExportMenu; break;
        case TCommand::FileClose: item = FileCloseMenu; break;
        case TCommand::FileCloseAll: item = FileCloseAllMenu; break;
        case TCommand::FileRevert: item = FileRevertMenu; break;
        case TCommand::FileBatchExport: item = BatchExportMenu; break;
        case TCommand::FileSaveAsPodcast: item = FileSaveAsPodcastMenu; break;
        case TCommand::FileUploadPodcast: item = FileUploadPodcastMenu; break;
        case TCommand::FilePreferences: item = FilePreferencesMenu; break;
        case TCommand::EditUndo: item = EditUndoMenu; break;
        case TCommand::EditRedo: item = EditRedoMenu; break;
        case TCommand::EditSelectAll: item = EditSelectAllMenu; break;
        case TCommand::EditSelectNone: item = EditSelectNoneMenu; break;
        case TCommand::EditCut: item = EditCutMenu; break;
        case TCommand::EditCopy: item = EditCopyMenu; break;
        case TCommand::EditPaste: item = EditPasteMenu; break;
        case TCommand::EditClear: item = EditClearMenu; break;
        case TCommand::EditCrop: item = EditCropMenu; break;
        case TCommand::EditCutSelectionToFile: item = EditCutSelectionToFileMenu; break;
        case TCommand::EditCopySelectionToFile: item = EditCopySelectionToFileMenu; break;
        case TCommand::EditMute: item = EditMuteMenu; break;
        case TCommand::EditTrimSilence: item = EditTrimSilenceMenu; break;
        case TCommand::EditInsertSilence: item = EditInsertSilenceMenu; break;
        case TCommand::EditChangeFormat: item = EditChangeFormatMenu; break;
        case TCommand::ViewZoomIn: item = ViewZoomInMenu; break;
        case TCommand::ViewZoomOut: item = ViewZoomOutMenu; break;
        case TCommand::ViewZoomToSelection: item = ViewZoomToSelectionMenu; break;
        case TCommand::ViewZoomToExtents: item = ViewZoomToExtentsMenu; break;
        case TCommand::PlayButton: control = &PlayButton; break;
        case TCommand::PlayFromStartButton: control = &PlayFromStartButton; break;
        case TCommand::SkipToEndButton: control = &SkipToEndButton; break;
        case TCommand::SkipToStartButton: control = &SkipToStartButton; break;
        case TCommand::StopButton: control = &StopButton; break;
        case TCommand::RewindButton: control = &RewindButton; break;
        case TCommand::FastForwardButton: control = &FastForwardButton; break;
        case TCommand::PauseButton: control = &PauseButton; break;
        case TCommand::RecordPowerButton: control = &RecordSimplePowerButton; break;
        case TCommand::AllEditItems:
            setChildren(EditMenu);
            return;
        case TCommand::AllViewItems:
            setChildren(ViewMenu);
            return;
        case TCommand::AllEffectAndToolItems:
            // The effects stand in the Effects menu and again in the popup menu, so both are set
            // before the effect buttons are refreshed.
            setChildren(EffectsMenu);
            setChildren(EffectsPopupMenu->Items());
            setChildren(ToolsMenu);
            RefreshEffectButtons();
            return;
    }
    // Hiding leaves the enabled state as it is, and a later Enable does not bring the item back:
    // nothing in this method makes one visible.
    if (change == TCommandChange::Hide) {
        if (control) control->SetVisible(false);
        if (item) item->SetVisible(false);
        return;
    }
    if (control) control->SetEnabled(enable);
    if (item) item->SetEnabled(enable);
}

// Collects what the command rules need to know about the current document and passes it to
// ApplyCommandRefresh. Without a document the fields filled below keep their defaults.
void TMainForm::RefreshCommandStates() {
    TCommandSituation situation;
    situation.hasDocument = FCurrentDocument != nullptr;
    // --- edit commands: the document's own state ---
    if (TLoadedFilesInfoStruct* document = FCurrentDocument) {
        situation.fileState = document->FileState;
        situation.lengthMs = document->FileInfo.milliseconds;
        if (document->View)
            situation.hasSelection = document->View->SelectionStartPos() != document->View->SelectionEndPos();
        situation.undoFileNotEmpty = document->HasUndoStep();
        situation.redoFileNotEmpty = document->HasRedoStep();
        // The engine's function pointer is tested before the call, as it may not be bound; in that
        // case nothing can be pasted.
        situation.canPaste = PlayerEngine.AudioEditCanPaste && PlayerEngine.AudioEditCanPaste() != 0;
    }
    // --- end edit commands ---
    ApplyCommandRefresh(situation);
}

void TMainForm::ApplyCommandRefresh(const TCommandSituation& situation) {
    // The whole states come first and the single actions after them, so an extra action can
    // correct what a state has set, for example for one item within a group.
    TCommandRefresh plan = PlanCommandRefresh(situation);
    for (unsigned state : plan.states) SetCommandState(state);
    for (const TCommandAction& action : plan.extra) ApplyCommandChange(action.command, action.change);
}

// Hands the block over through the message queue. It is entered in postedBlocks_ before the
// message goes out, since WMOpenFiles accepts only pointers found there. Ownership passes on
// success alone: when posting fails, the entry is removed and the unique pointer, not yet
// released, frees the block.
bool TMainForm::PostOpenFiles(TInstanceParamsPtr block) {
    if (!block) return false;
    TInstanceParams* raw = block.get();
    postedBlocks_.insert(raw);
    if (!PostMessageA(Handle(), WM_OPEN_FILES, reinterpret_cast<WPARAM>(raw), 0)) {
        postedBlocks_.erase(raw);
        return false;
    }
    block.release();
    return true;
}

// Result is the answer the second instance waits for: 1 once the block is queued, otherwise 0, as
// for a running command, an empty or malformed block, or files meant for a hidden editor. After a
// 0 the second instance shows the busy message and ends.
bool TMainForm::WMCopyData(vcl::TMessage& message) {
    message.Result = 0;
    if (CommandBusy) return true;
    auto* copyData = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
    if (!copyData || copyData->cbData == 0 || !copyData->lpData) return true;
    TInstanceParamsPtr block = CheckInstanceParams(copyData->lpData, copyData->cbData);
    if (!block) return true;
    // A burn request is let through even while the editor is hidden, as when the burn window has
    // taken its place. Only slot 0 is looked at, so /Burn has to be the first parameter.
    bool burnRequest = block->Count > 0 && vcl::SameText(InstanceParamSlot(*block, 0), "/Burn");
    if (!burnRequest && !Visible()) return true;
    // The sender is blocked in SendMessage until this returns, so the files are not opened here.
    // An answer of 1 therefore says accepted, not opened.
    if (PostOpenFiles(std::move(block))) message.Result = 1;
    return true;
}

bool TMainForm::WMOpenFiles(vcl::TMessage& message) {
    auto* raw = reinterpret_cast<TInstanceParams*>(message.WParam);
    message.Result = 0;
    // The pointer comes out of a message and is used only if this form posted it; the search
    // compares addresses and does not read the block. With the entry erased, a repeated message
    // finds nothing, and the block is freed just once, by the unique pointer made below.
    auto found = postedBlocks_.find(raw);
    if (found == postedBlocks_.end()) return true;
    postedBlocks_.erase(found);
    OpenFilesFromArguments(TInstanceParamsPtr(raw));
    return true;
}

void TMainForm::OpenWebPage(const std::string& url) {
    std::string link;
    BuildWebLink(url, link);
    if (!link.empty()) ShellExecuteA(Handle(), "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Makes one window take another's place on the screen. A maximized window passes on only its
// state; otherwise the state is made normal before the bounds are set, so a minimized window also
// hands over as a normal one.
void TMainForm::TakeOverWindowPlacement(vcl::TCustomForm* from, vcl::TCustomForm* to) {
    if (from->WindowState() == vcl::wsMaximized) {
        to->SetWindowState(vcl::wsMaximized);
    } else {
        to->SetWindowState(vcl::wsNormal);
        to->SetBounds(from->Left(), from->Top(), from->Width(), from->Height());
    }
}

// Gives the rip window its way back into the editor as a set of functions. Most of them hold this
// form, so the link is good only while the form lives. CommandBusy is passed by address, which
// lets both sides work on one flag.
void TMainForm::ConnectRipWindow() {
    RipEditorLink.CommandBusy = &CommandBusy;
    RipEditorLink.MainWindow = [this] { return this; };
    RipEditorLink.GetTempWaveFileName = [this] { return GetTempWaveFileName(); };
    RipEditorLink.OpenWaveAsNewDocument = [this](const std::string& path, const std::string& title) {
        OpenWaveAsNewDocument(path, title);
    };
    RipEditorLink.WriteId3ChunkToWave = [this](const std::string& path, const uint8_t* tag, uint32_t length) {
        // The length is given explicitly because a tag is binary: built from the pointer alone,
        // the string would stop at the first zero byte.
        WriteId3ChunkToWave(path, std::string(reinterpret_cast<const char*>(tag), length), length);
    };
    RipEditorLink.OpenWebPage = [this](const std::string& url) { OpenWebPage(url); };
    RipEditorLink.IsCurrentInputSourceSelected = [](int index) {
        // The binding is tested first, because the helper's functions can be called only once it
        // is bound; an unbound helper counts as not selected.
        return MixerHelper.Bound() && MixerHelper.IsCurrentInputSourceSelected(index) == 1;
    };
    RipEditorLink.ShowRipPreferences = [] {
        if (!PreferencesForm) return;
        if (PreferencesForm->PageControl && PreferencesForm->RipSettingsSheet)
            PreferencesForm->PageControl->SetActivePage(PreferencesForm->RipSettingsSheet);
        PreferencesForm->ShowModal();
    };
    WindowRipMenuItem->OnClick = [this](vcl::TObject* sender) { RipButtonClick(sender); };
    ToolsRipMenu->OnClick = [this](vcl::TObject* sender) { RipButtonClick(sender); };
    RipButton->OnClick = [this](vcl::TObject* sender) { RipButtonClick(sender); };
}

// A recording in progress is left alone and the click does nothing. Playback and the level test
// are stopped first, ahead of the engine check; without the rip window or its engine the editor
// stays on the screen.
void TMainForm::RipButtonClick(vcl::TObject*) {
    if (FRecording) return;
    if (FPlaying) StopPlayBack();
    if (FLevelMonitoring) StopLevelTest();
    if (!CDRipForm || !IsRipEngineAvailable()) return;
    TakeOverWindowPlacement(this, CDRipForm);
    CDRipForm->Show();
    Hide();
}

void TMainForm::CreateWindowButtons() {
    const cdwindow::TTabRow tabs = cdwindow::MakeTabRow(this);
    RipButton = tabs.Rip;
    EditButton = tabs.Edit;
    BurnButton = tabs.Burn;
    PlusButton.Bind(tabs.Plus);
    PlusButton.SetVisible(false);
    // Its caption is the design's from the start: a disabled button still says what it does.
    TEQBmpButton* songInfo =
        cdwindow::MakeFaceButton(this, "songInfoButton", "Change Song Info...", "Change Song Information", "WideFace", 0, 8);
    songInfo->OnClick = [this](vcl::TObject* sender) { songInfoButtonClick(sender); };
    songInfoButton.SetCaption("Change Song Info...");
    songInfoButton.Bind(songInfo);
    KTRImage.Bind(cdwindow::MakeLogo(this));
}

void TMainForm::OpenBurnRequest(const TInstanceParams& block) {
    bool switched = SwitchToBurnWindow(false);
    // Slot 0 holds /Burn itself, so the files start at 1. They are added to the list also when the
    // switch was refused; names without an existing file are passed over.
    for (uint32_t i = 1; i < block.Count; ++i) {
        std::string given = InstanceParamSlot(block, i);
        std::string path = GetExactPathCase(given);
        if (path.empty()) path = given;
        if (vcl::FileExists(path)) AddFileToBurnList(path, false);
    }
    // A refused switch (no burning engine) leaves the editor where it was.
    if (switched && Visible() && CDBurnForm) {
        TakeOverWindowPlacement(this, CDBurnForm);
        Hide();
        CDBurnForm->Show();
    }
}

void TMainForm::OpenFilesFromArguments(TInstanceParamsPtr block) {
    if (!block || CommandBusy) return;
    CommandBusy = true;
    struct ClearBusy {
        ~ClearBusy() { CommandBusy = false; }
    } clearBusy;

    bool unsaved = false;
    // Kept aside because Count falls inside the loop. The switch is taken off by shortening the
    // block at its end: with a.wav in slot 0 and /Unsaved in slot 1, Count goes from 2 to 1 and
    // only a.wav is left to open.
    const uint32_t slotsGiven = block->Count;
    for (uint32_t i = 1; i < slotsGiven; ++i) {
        if (InstanceParamSlot(*block, i) == "/Unsaved") {
            --block->Count;
            unsaved = true;
        }
    }
    if (block->Count > 0 && vcl::SameText(InstanceParamSlot(*block, 0), "/Burn")) {
        OpenBurnRequest(*block);
        return;
    }

    for (uint32_t a = 0; a < block->Count; ++a) {
        // A recording ends the whole request, also between two files. The flag is set again for
        // each file because a failed open clears it further down.
        if (FRecording) return;
        CommandBusy = true;
        if (FPlaying) StopPlayBack();
        std::string given = InstanceParamSlot(*block, a);
        std::string path = GetExactPathCase(given);
        if (path.empty()) path = given;
        std::string extension = vcl::ExtractFileExt(path);
        bool playList = vcl::SameText(extension, ".plst");
        if (playList || vcl::SameText(extension, ".wma")) {
            // The engine is loaded only when a file of this kind comes up. Without it the
            // remaining parameters are given up, whatever the answer to the question.
            if (!WmatoWaveForm || WmatoWaveForm->LoadWmaEngine() != 0) {
                int answer = vcl::ShowMessageBox(
                    Handle(),
                    "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
                    "Do you want to download this component now?\r\n"
                    "Please make sure you are connected to the Internet before pressing the Yes button",
                    "Codec Not Found", MB_ICONINFORMATION | MB_YESNO);
                if (answer == IDYES) OpenWebPage("/wmasupport/");
                return;
            }
            // The decoded wave becomes the new document's working copy, which goes when the document closes.
            const std::string wave = GetTempWaveFileNameOrRefuse();
            if (wave.empty()) continue;
            // The "@" before the path tells a play list from a single file. When the conversion
            // fails, its temp file is deleted and the remaining parameters are not opened.
            const TStringId converted =
                WmatoWaveForm->ConvertWmaToWave(wave, playList ? "@" + path : path, "Importing WMA File");
            if (converted != TStringId::None) {
                DeleteFileA(wave.c_str());
                return;
            }
            OpenWaveAsNewDocument(wave, std::string());
            continue;
        }
        if (unsaved) {
            OpenCopyAsNewDocument(path);
            continue;
        }
        const TResult result = OpenDocument(path);
        if (result.Ok()) continue;
        CommandBusy = false;
        // Only the message ids stop or offer something: a view or engine code of the same number does not.
        if (result == TResult(kMsgMp3CodecMissing)) {
            if (ShowStringMessage(Handle(), kMsgMp3CodecMissing, MB_YESNO) == IDYES) OpenWebPage("?url=ktrmp3codec");
        } else if (result == TResult(kMsgOutOfMemory)) {
            // Leaves the loop but not the method, so the window switch below still takes place;
            // other failures go on with the next file.
            break;
        }
    }
    // A burn request has returned long before this point, so the files were meant for the editor,
    // which now takes the burn window's place.
    if (CDBurnForm && CDBurnForm->Visible()) {
        TakeOverWindowPlacement(CDBurnForm, this);
        CDBurnForm->Hide();
        Show();
    }
}
