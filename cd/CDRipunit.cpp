// The rip window: creation, drives, the track listing, audition, method, keys, layout and the
// switches to the other windows.
#include "cd/CDRipunit.h"
#include "cd/WindowParts.h"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "cd/AnalogRippingProgress.h"
#include "cd/CDBurnUnit.h"
#include "cd/HalvexLink.h"
#include "cd/RipEngines.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

// Null while no rip window exists: the destructor clears it, so code outside the form tests it
// before use, as IsRipEngineAvailable does for the owner of its box.
TCDRipForm* CDRipForm = nullptr;
TRipEditorLink RipEditorLink;

// UseRippingLibrary chooses between the two engines at each engine call below, and the matching
// Ready flag tells whether that engine started. NewDiscPending starts true, so the first
// RefreshList lists the disc even with automatic lookup off. RipBusy and ListingTracks hold off
// refreshes and device changes.
bool UseRippingLibrary = false, RippingLibraryReady = false, CDEngineReady = false, RipBusy = false,
     AuditionPlaying = false, ListingTracks = false, NewDiscPending = true, AnalogMethod = false,
     LowCddbVersion = false, RecordSourcePrepared = false, RipToEditMode = false, NotFirstTrack = false;
// DriveCount is set only when EnumerateDrives gets through all drives; while it is 0, RefreshList
// does nothing.
int32_t RipStatus = 0, CurrentRecordSource = 0, DriveCount = 0;
// WorkFolder ends in a backslash from FormShow on, because file names are appended to it directly.
// DiscKey is rebuilt by each listing and stays empty when no track was counted.
std::string WorkFolder, DiscKey;
// Runs parallel to the rows of TrackListView: entry 0 is the first row. AddTrack and
// ClearTrackList change both together, and code that takes a row number into this list depends on
// that.
std::vector<std::unique_ptr<TTRACKINFO>> TrackList;
// One entry for each line of the drive box, in the same order; the box's index is used directly as
// the index here and as the drive number for the engines.
std::vector<std::unique_ptr<TCDDBinfo>> DiscInfoList;
std::vector<TFILELISTS> RippedFiles;

namespace {

constexpr const char* kConfigurationKey = "\\Software\\Arvane Audio\\Kestrune\\Configuration";
constexpr const char* kNotAvailable = "Not Available";
// Event codes that WM_DEVICECHANGE carries in WParam; WMDeviceChange reacts to these three and
// ignores the rest.
constexpr UINT kDeviceArrival = 0x8000, kDeviceRemoveComplete = 0x8004, kDeviceConfigChanged = 0x0018;

// Reads the bytes available to the calling user, which a disk quota can make smaller than the
// disk's free total. On failure freeBytes is left untouched.
bool SystemFreeBytes(const std::string& root, uint64_t& freeBytes) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(root.c_str(), &available, nullptr, nullptr)) return false;
    freeBytes = available.QuadPart;
    return true;
}

// The folder must start with a drive letter: "c:\temp\" is asked about as "C:\". An empty folder,
// or a drive whose free space cannot be read, counts as having no room.
bool HasRoomIn(const std::string& folder, uint32_t seconds) {
    if (folder.empty()) return false;
    std::string root = std::string(1, char(toupper(static_cast<unsigned char>(folder[0])))) + ":\\";
    uint64_t freeBytes = 0;
    if (!RipFreeBytes(root, freeBytes)) return false;
    // Both sides are whole kilobytes rounded down, and an exact fit is enough. For 60 seconds the
    // drive must have 10,335 KB.
    return freeBytes / 1024 >= RipRoomNeededKb(seconds);
}

// CommandBusy of the editor, or a flag of our own when the window runs alone (tests).
bool& CommandBusyFlag() {
    // Static, because the caller gets a reference and writes through it after this function has
    // returned.
    static bool own = false;
    return RipEditorLink.CommandBusy ? *RipEditorLink.CommandBusy : own;
}

void WriteConfiguration(const char* name, const std::string& value) {
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // The true lets OpenKey create the key when it does not exist yet; if the key cannot be
        // opened, the value is simply not stored.
        if (reg.OpenKey(kConfigurationKey, true)) reg.WriteString(name, value);
    } catch (const std::exception&) {
        // registry failures are ignored
    }
}

// Sets CommandBusy for a command and clears it on every way out.
struct TCommandBusyFlagScope {
    // The destructor sets the flag to false instead of restoring its earlier value, so these
    // scopes must not be nested: the inner one would end the outer one's hold.
    TCommandBusyFlagScope() { CommandBusyFlag() = true; }
    ~TCommandBusyFlagScope() { CommandBusyFlag() = false; }
};

// Pads below ten only: 7 gives "07", 12 gives "12", and 100 keeps its three digits. Meant for
// values from 0 up.
std::string TwoDigits(int32_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

}  // namespace

// HasRoomIn asks for free space through this pointer, so another function put here decides both
// room checks.
bool (*RipFreeBytes)(const std::string& root, uint64_t& freeBytes) = SystemFreeBytes;

// One second of CD audio is 44,100 samples of 2 channels of 2 bytes, 176,400 bytes. The seconds
// are widened first, since the product passes 32 bits from 24,348 seconds on. A disc of 79
// minutes, 4,740 seconds, needs 816,539 KB.
uint64_t RipRoomNeededKb(uint32_t seconds) { return uint64_t(seconds) * 176400 / 1024; }
bool HasRoomInWorkFolder(uint32_t seconds) { return HasRoomIn(WorkFolder, seconds); }
bool HasRoomInTempFolder(uint32_t seconds) { return HasRoomIn(TempFilesFolder(), seconds); }

// A CD has 75 frames a second, so 4,500 a minute. 20,000 frames are 4 whole minutes with 2,000
// frames left, which are 26 whole seconds: "  00:04:26". The frames of an unfinished second are
// dropped.
std::string TrackTimeText(int32_t frames) {
    return "  " + TwoDigits(frames / 4500 / 60) + ":" + TwoDigits(frames / 4500 % 60) + ":" +
           TwoDigits(frames % 4500 / 75);
}

// Drops the characters that Windows refuses in file names, and also ";": "AC/DC: Live?" becomes
// "ACDC Live". The extra test for '\0' is needed because strchr finds the terminator of its own
// list, which would otherwise drop a zero character too.
std::string CleanTrackCaption(const std::string& caption) {
    std::string clean;
    for (char c : caption)
        if (!std::strchr("*;<>\"?:/\\|", c) || c == '\0') clean += c;
    return clean;
}

// Gives the smallest number for which the work folder holds no matching wave, so that newly listed
// tracks do not take the names of earlier rips. The pattern is open after the number:
// Disk12Track1.wav makes 1 count as taken as well as 12. A folder that cannot be searched gives 0.
int FindFreeDiskNumber() {
    for (int n = 0;; ++n) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((WorkFolder + "Disk" + std::to_string(n) + "*.wav").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return n;
        FindClose(h);
    }
}

// Turns a list row, from 0, into the track's position on the disc, also from 0. The two differ
// when data tracks are left out of the list: with a data track first, row 0 gives 1. A row outside
// the list gives -1.
int32_t TrackIndexOfRow(int row) {
    if (row < 0 || size_t(row) >= TrackList.size()) return -1;
    return TrackList[size_t(row)]->DiscTrack;
}

// Goes by the paths fixed when the tracks were listed, not by the captions shown now, which a
// lookup may have replaced. The entries stay in TrackList, and a file that cannot be deleted is
// passed over.
void DeleteRippedFiles() {
    for (const auto& t : TrackList)
        if (vcl::FileExists(t->Path)) DeleteFileA(t->Path.c_str());
}

// Accepts Windows classes 4 to 7 or a ripping library in use, then a registered CD engine, and
// only then asks the user. A WindowsVersionClass of 0 means it has not been determined, so it is
// worked out here. The answer stays false even when the user opens the download page, since
// nothing is installed by that.
bool IsRipEngineAvailable() {
    int c = WindowsVersionClass ? WindowsVersionClass : GetWindowsVersionClass();
    if ((c >= 4 && c <= 7) || UseRippingLibrary) return true;
    if (IsCDEngineRegistered()) return true;
    HWND owner = CDRipForm ? CDRipForm->Handle() : nullptr;
    // The link is tested after the box, so the user sees the message even when no editor is there
    // to open the page.
    if (vcl::ShowMessageBox(owner, LoadResourceString(TStringId(425)), kMessageCaption, MB_YESNO | MB_ICONWARNING) ==
            IDYES &&
        RipEditorLink.OpenWebPage)
        RipEditorLink.OpenWebPage("?url=ktrcdplugin");
    return false;
}

TCDRipForm::TCDRipForm(vcl::TComponent* owner) : TCoolForm(owner, "TCDRipForm") {
    Name = "CDRipForm";
    SetCaption("Arvane Audio Kestrune Rip CD");
    SetBounds(0, 0, 1024, 738);
    Constraints.MinWidth = 685;
    Constraints.MinHeight = 548;
    KeyPreview = true;
    BuildControls();
    BuildMenu();
    // The handlers are attached after the controls and the menu are built. SetBounds above
    // therefore cannot reach FormResize while the pointers it uses are still null.
    OnCreate = [this](vcl::TObject*) { FormCreate(); };
    OnShow = [this](vcl::TObject*) { FormShow(); };
    OnResize = [this](vcl::TObject*) { FormResize(); };
    OnKeyUp = [this](vcl::TObject*, WORD& key, vcl::TShiftState shift) { FormKeyUp(key, shift); };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction& action) {
        // Closing the rip window ends the program through the main window.
        if (vcl::TCustomForm* main = RipEditorLink.MainWindow ? RipEditorLink.MainWindow() : nullptr) main->Close();
    };
    SetMessageHandler(WM_DEVICECHANGE, [this](vcl::TMessage& m) { return WMDeviceChange(m); });
    SetMessageHandler(HALVEX_MM_MIXM_CONTROL_CHANGE, [this](vcl::TMessage& m) { return MixerControlChange(m); });
    // Minimise takes the whole program to its task-bar button; Restore brings this window back.
    SetMessageHandler(WM_SYSCOMMAND, [](vcl::TMessage& m) {
        // Windows uses the low four bits of a system command itself, so they are masked off before
        // the comparison. Returning false leaves the other commands to their normal handling.
        if ((m.WParam & 0xFFF0) != SC_MINIMIZE) return false;
        vcl::Application->Minimize();
        return true;
    });
}

// FormDestroy does the real work and runs once only, whether it was called earlier or is called
// from here. The global is cleared only if it still names this form.
TCDRipForm::~TCDRipForm() {
    FormDestroy();
    if (CDRipForm == this) CDRipForm = nullptr;
}

// The controls are owned by the form, so the raw pointers are never deleted here. Many positions
// are only starting values, which FormResize replaces from the client size; the face buttons even
// start at top 0.
void TCDRipForm::BuildControls() {
    auto label = [this](const char* name, const char* caption, int left, int top) {
        return cdwindow::MakeLabel(this, name, caption, left, top, 90);
    };
    auto coolButton = [this](const char* name, const char* caption, const char* hint, const char* pictures) {
        return cdwindow::MakeCoolButton(this, name, caption, hint, pictures);
    };
    const cdwindow::TTabRow tabs = cdwindow::MakeTabRow(this);
    RipButton = tabs.Rip;
    EditButton = tabs.Edit;
    BurnButton = tabs.Burn;
    PlusButton = tabs.Plus;
    EditButton->OnClick = [this](vcl::TObject*) { EditButtonClick(); };
    BurnButton->OnClick = [this](vcl::TObject*) { BurnButtonClick(); };
    KTRImage = cdwindow::MakeLogo(this);

    DrivesLabel = label("DrivesLabel", "CD-ROM Drives", 16, 56);
    DriveListComboBox = new vcl::TComboBox(this);
    DriveListComboBox->Name = "DriveListComboBox";
    DriveListComboBox->SetParent(this);
    DriveListComboBox->SetStyle(vcl::csDropDownList);
    DriveListComboBox->SetBounds(120, 52, 420, 21);
    DriveListComboBox->Hint = "Select the CD-ROM Drive";
    DriveListComboBox->TabStop = true;
    // The ListingTracks test keeps a change of the box during a listing from starting a second
    // listing inside the first.
    DriveListComboBox->OnChange = [this](vcl::TObject*) {
        StopAudition();
        if (!ListingTracks) RefreshList();
    };
    RefreshButton = coolButton("RefreshButton", "Refresh", "Refresh CD", "Refresh");
    downloadTracksBtn = coolButton("downloadTracksBtn", "Lookup", "Lookup this CD in CDDB database", "Lookup");
    RefreshButton->OnClick = [this](vcl::TObject*) { RefreshButtonClick(); };
    downloadTracksBtn->OnClick = [this](vcl::TObject*) { downloadTracksBtnClick(); };

    ArtistLabel = label("ArtistLabel", "Artist  ", 16, 88);
    ArtistNameEditBox = new vcl::TEdit(this);
    ArtistNameEditBox->Name = "ArtistNameEditBox";
    ArtistNameEditBox->SetParent(this);
    ArtistNameEditBox->SetBounds(120, 84, 300, 21);
    AlbumLabel = label("AlbumLabel", "Album ", 440, 88);
    AlbumNameEditBox = new vcl::TEdit(this);
    AlbumNameEditBox->Name = "AlbumNameEditBox";
    AlbumNameEditBox->SetParent(this);
    AlbumNameEditBox->SetBounds(520, 84, 300, 21);
    ArtistNameEditBox->SetText(kNotAvailable);
    AlbumNameEditBox->SetText(kNotAvailable);

    TrackListView = new vcl::TListView(this);
    TrackListView->Name = "TrackListView";
    TrackListView->SetParent(this);
    TrackListView->SetViewStyle(vcl::vsReport);
    TrackListView->SetCheckboxes(true);
    TrackListView->SetGridLines(true);
    TrackListView->SetRowSelect(true);
    TrackListView->SetReadOnly(true);
    TrackListView->SetHideSelection(false);
    TrackListView->TabStop = true;
    TrackListView->SetBounds(16, 116, 992, 420);
    vcl::TListColumn* name = TrackListView->Columns().Add();
    name->SetCaption("Track File Name");
    name->SetWidth(455);
    vcl::TListColumn* time = TrackListView->Columns().Add();
    time->SetCaption("Track Time");
    time->SetWidth(110);
    time->SetAlignment(vcl::taCenter);
    // Ticking the box of a row that is not the selected one moves the focus to that row. The
    // handler hears of other changes too, so it first drops those that are not state changes or
    // come without an item.
    TrackListView->OnChange = [this](vcl::TObject*, vcl::TListItem* item, vcl::TItemChange change) {
        if (change != vcl::ctState || !item) return;
        vcl::TListItem* selected = TrackListView->Selected();
        if (selected && item != selected && item->Checked()) item->SetFocused(true);
    };

    SelectAllButton = cdwindow::MakeFaceButton(this, "SelectAllButton", "Select All", "", "Face", 16, 0);
    ClearAllButton = cdwindow::MakeFaceButton(this, "ClearAllButton", "Clear All", "", "Face", 100, 0);
    SelectAllButton->OnClick = [this](vcl::TObject*) { SelectAllButtonClick(); };
    ClearAllButton->OnClick = [this](vcl::TObject*) { ClearAllButtonClick(); };

    RippingMethod = new vcl::TRadioGroup(this);
    RippingMethod->Name = "RippingMethod";
    RippingMethod->SetParent(this);
    RippingMethod->SetCaption("Ripping Method");
    RippingMethod->Items().Add("Digital");
    RippingMethod->Items().Add("Analog");
    RippingMethod->SetColumns(2);
    RippingMethod->SetBounds(16, 600, 220, 44);
    RecordingSourceLabel = label("RecordingSourceLabel", "Rec Source", 600, 612);
    RecSourceComboBox = new vcl::TComboBox(this);
    RecSourceComboBox->Name = "RecSourceComboBox";
    RecSourceComboBox->SetParent(this);
    RecSourceComboBox->SetStyle(vcl::csDropDownList);
    RecSourceComboBox->Hint = "Select Recording Source for Analog Ripping";
    RecSourceComboBox->SetBounds(700, 608, 300, 21);
    RecSourceComboBox->OnChange = [this](vcl::TObject*) { RecSourceComboBoxChange(); };

    AuditionButton = coolButton("AuditionButton", "Audition", "Audition selected track", "Audition");
    StopButton = coolButton("StopButton", "Stop", "Stop audition", "Stop");
    RipToEditButton = coolButton("RipToEditButton", "Rip to Edit", "Rip selected tracks to edit window", "RipToEdit");
    RipToBurnButton = coolButton("RipToBurnButton", "Rip to Burn", "Rip selected tracks to burn window", "RipToBurn");
    RipToMusicLibrary = coolButton("RipToMusicLibrary", "Rip to Library", "Rip selected tracks to Music Library",
                                   "RipToLibrary");
    AuditionButton->OnClick = [this](vcl::TObject*) { AuditionButtonClick(); };
    StopButton->OnClick = [this](vcl::TObject*) { StopButtonClick(); };
    RipToEditButton->OnClick = [this](vcl::TObject*) { RipToEditButtonClick(); };
    RipToBurnButton->OnClick = [this](vcl::TObject*) { RipToBurnButtonClick(); };
    RipToMusicLibrary->OnClick = [this](vcl::TObject*) { FRipToWorkFolder = true; };
    // While hidden, the button takes no place in the centred row that FormResize lays out.
    RipToMusicLibrary->SetVisible(false);

    // Works as a one-shot: FormShow starts it, and the first tick switches it off before listing.
    // The slow reading of the disc thus begins after FormShow has returned. A tick that meets a
    // running rip or listing is dropped without a retry.
    CDRefreshTimer = new vcl::TTimer(this);
    CDRefreshTimer->SetEnabled(false);
    CDRefreshTimer->SetInterval(100);
    CDRefreshTimer->OnTimer = [this](vcl::TObject*) {
        CDRefreshTimer->SetEnabled(false);
        if (!RipBusy && !ListingTracks) RefreshList();
    };
}

// Builds the menu from the top down, since each item needs its parent. The captions after "&" give
// the access keys, and the items without a click handler are headings or stand for windows.
void TCDRipForm::BuildMenu() {
    RipFormMainMenu = new vcl::TMainMenu(this);
    auto add = [this](vcl::TMenuItem* parent, const char* caption, std::function<void()> click = nullptr) {
        return cdwindow::AddMenuItem(this, parent, caption, std::move(click));
    };
    vcl::TMenuItem* bar = RipFormMainMenu->Items();
    vcl::TMenuItem* file = add(bar, "&File");
    add(file, "&Preferences...", [this] {
        TCommandBusyFlagScope busy;
        if (RipEditorLink.ShowRipPreferences) RipEditorLink.ShowRipPreferences();
    });
    add(file, "E&xit", [this] { RipExitClick(); });
    vcl::TMenuItem* window = add(bar, "&Window");
    RipMenuItem = add(window, "&Rip");
    RipMenuItem->SetChecked(true);
    EditMenuItem = add(window, "&Edit", [this] { EditMenuItemClick(); });
    EditMenuItem->SetShortCut(vcl::ShortCut('E', vcl::ssCtrl));
    BurnMenuItem = add(window, "&Burn", [this] { BurnMenuItemClick(); });
    BurnMenuItem->SetShortCut(vcl::ShortCut('B', vcl::ssCtrl));
    PlusMenuItem = add(window, "&Plus");
    PlusMenuItem->SetVisible(false);
    vcl::TMenuItem* info = add(bar, "CD Info. Download");
    LookupDiscItem = add(info, "Download CD Information Now! ", [this] { LookupDiscClick(); });
    // Ctrl+E stays with Window > Edit: one key cannot run two commands.
    ExtendedInfoItem = add(info, "Display/Edit  Extended CD Information", [this] { ExtendedInfoClick(); });
    AutoLookupItem = add(info, "Automatically Download CD Information", [this] { AutoLookupClick(); });
    CDDBOptionsItem = add(info, "CDDB &Options...", [this] { CDDBOptionsClick(); });
    // ListTracks enables the two lookup items once there are audio rows and a lookup is possible;
    // ShowFoundDiscInfo enables the extended information once a disc was found. RefreshList also
    // tests whether the automatic item is enabled, so a tick on a disabled item starts no lookup.
    for (vcl::TMenuItem* item : {LookupDiscItem, ExtendedInfoItem, AutoLookupItem}) item->SetEnabled(false);
    vcl::TMenuItem* help = add(bar, "&Help");
    // The inner function keeps only the pointer and runs long after BuildMenu has returned, so it
    // must be given string literals, never the text of a temporary string.
    auto web = [](const char* url) {
        return [url] {
            if (RipEditorLink.OpenWebPage) RipEditorLink.OpenWebPage(url);
        };
    };
    vcl::TMenuItem* topics = add(help, "Help &Topics", [this] { cdwindow::ShowHelpTopic(Handle(), 56); });
    topics->SetShortCut(vcl::ShortCut(VK_F1, 0));
    add(help, "Tutorial: &Convert Your LPs and Tapes to CD", web("?url=tapetocd&app=ktr"));
    add(help, "&List of All Tutorials", web("?url=howto&app=ktr"));
    add(help, "CDDB End User Instructions", [] {
        ShellExecuteA(nullptr, "open", "http://www.gracenote.com/cddb2info/using.html", nullptr, nullptr, SW_SHOWNORMAL);
    });
    add(help, "Gracenote CDDB\xAE - The #1 Music Info Source", [] {
        ShellExecuteA(nullptr, "open", "http://www.gracenote.com/", nullptr, nullptr, SW_SHOWNORMAL);
    });
    add(help, "Contact Arvane Audio &Support...", web("/support/"));
    add(help, "About CD&DB...", [this] { AboutCDDBClick(); });
    SetMenu(RipFormMainMenu);
}

// Needs BindRipEngines to have run. Only a result of 0 counts as ready; another result or an
// exception leaves the flag false and the window usable.
void TCDRipForm::InitRippingLibrary() {
    try {
        RippingLibraryReady = RipCall(RippingLibrary.InitializeRippingEngine, Handle()) == 0;
    } catch (const std::exception&) {
        RippingLibraryReady = false;
    }
    if (!RippingLibraryReady) RipToEditButton->SetEnabled(false);
}

// The same for the other engine. CDEngineReady matters to listing and audition only while
// UseRippingLibrary is false.
void TCDRipForm::InitCDEngine() {
    try {
        CDEngineReady = DovrikCall(DovrikLibrary.InitializeECDEngine, Handle()) == 0;
    } catch (const std::exception&) {
        CDEngineReady = false;
    }
}

// The order counts: COM is started first, the engines are bound and then initialised, their
// results choose the engine, and EnumerateDrives asks that engine for its drives.
void TCDRipForm::FormCreate() {
    for (vcl::TLabel* l : {DrivesLabel, ArtistLabel, AlbumLabel, RecordingSourceLabel}) l->Font()->SetColor(vcl::clBlack);
    for (vcl::TWinControl* c : std::initializer_list<vcl::TWinControl*>{DriveListComboBox, ArtistNameEditBox,
                                                                      AlbumNameEditBox, RecSourceComboBox}) {
        c->SetColor(vcl::clBlack);
        c->Font()->SetColor(vcl::clWhite);
        c->Font()->SetStyle(vcl::fsBold);
    }
    TrackListView->SetColor(vcl::clGray);
    TrackListView->Font()->SetColor(vcl::clWhite);
    TrackListView->Font()->SetStyle(vcl::fsBold);
    RippingMethod->SetColor(vcl::clBlack);
    RippingMethod->Font()->SetColor(vcl::clWhite);
    for (TCoolButton* b : {RefreshButton, downloadTracksBtn, AuditionButton, StopButton, RipToEditButton,
                           RipToBurnButton, RipToMusicLibrary})
        b->SetNewStyleButton(false);
    PlusButton->SetVisible(false);
    PlusMenuItem->SetVisible(false);

    HRESULT com = CoInitialize(nullptr);
    // S_FALSE, COM already running on this thread, is a success too and needs its own
    // CoUninitialize. A failure must not be paired with one, so the result is remembered for
    // FormDestroy.
    comInitialised_ = SUCCEEDED(com);
    if (com != S_OK && com != S_FALSE) ShowResourceMessage(TStringId(198), MB_ICONERROR);

    BindRipEngines(ProgramFolder());
    InitRippingLibrary();
    InitCDEngine();
    int c = WindowsVersionClass ? WindowsVersionClass : GetWindowsVersionClass();
    // Classes 4 to 7 are tied to the ripping library even when it failed to start; EnumerateDrives
    // then leaves the drive list empty. On other classes the library is used if it started, and
    // the Dovrik engine if not.
    UseRippingLibrary = (c >= 4 && c <= 7) ? true : RippingLibraryReady;

    RippingMethod->SetItemIndex(0);
    // Wired after the first choice: a click writes the method, and the stored one is read at the show.
    RippingMethod->OnClick = [this](vcl::TObject*) { RippingMethodClick(); };
    RecordingSourceLabel->SetVisible(false);
    RecSourceComboBox->SetVisible(false);
    FLookupAllowed = true;
    EditButton->SetPressed(false);
    BurnButton->SetPressed(false);
    CreateCddbControl();
    if (!LookupPossible()) downloadTracksBtn->SetEnabled(false);
    EnumerateDrives();
    if (Halvex.KWSetCallbackWindow) Halvex.KWSetCallbackWindow(Handle());
}

// Takes things down in reverse dependence: the timer first so that no tick starts a listing, then
// the recording source and settings, then the audition while an engine can still stop it, then the
// engines, and COM last. The guard makes a second call harmless.
void TCDRipForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    CDRefreshTimer->SetEnabled(false);
    RestoreRecordSource();
    WriteConfiguration("CD Ripping Method", AnalogMethod ? "1" : "0");
    // The volume is stored only for the analog method, and only if the progress window that holds
    // the slider exists.
    if (AnalogMethod && AnalogRippingProgressFrm)
        WriteConfiguration("Volume Saved", std::to_string(AnalogRippingProgressFrm->SliderValue()));
    StopAudition();
    ReleaseCddbControl();
    DiscInfoList.clear();
    TrackList.clear();
    // The clean-up is tried even for an engine that never became ready, where a failure is
    // expected; the user hears of a failure only when the engine had been running. The engines
    // have separate try blocks, so that one failing does not keep the other from its clean-up.
    try {
        DovrikCall(DovrikLibrary.CleanupECDEngine);
    } catch (const std::exception&) {
        if (CDEngineReady) ShowResourceMessage(TStringId(210), MB_ICONERROR);
    }
    try {
        RipCall(RippingLibrary.CleanupRippingEngine);
    } catch (const std::exception&) {
        if (RippingLibraryReady) ShowResourceMessage(TStringId(534), MB_ICONERROR);
    }
    // Cleared after the clean-up, because the handlers above still ask whether each engine had
    // been ready.
    RippingLibraryReady = CDEngineReady = false;
    if (comInitialised_) CoUninitialize();
    comInitialised_ = false;
}

// Called after an engine call has thrown. Rip to Burn stays usable when the ripping library is the
// engine in use.
void TCDRipForm::DisableRipButtons() {
    RipToEditButton->SetEnabled(false);
    if (!UseRippingLibrary) RipToBurnButton->SetEnabled(false);
}

// Refills the drive box and DiscInfoList in step, so that one index serves the box, the list and
// the engine calls. With the chosen engine not ready it returns before touching the list.
void TCDRipForm::EnumerateDrives() {
    RipToEditButton->SetEnabled(true);
    EditButton->SetPressed(false);
    BurnButton->SetPressed(false);
    if (UseRippingLibrary ? !RippingLibraryReady : !CDEngineReady) return;
    DriveListComboBox->Items().Clear();
    int32_t count = 0;
    try {
        count = UseRippingLibrary ? RipCall(RippingLibrary.ASPIGetNumCDDrives)
                                  : DovrikCall(DovrikLibrary.GetNumCDDrives);
    } catch (const std::exception&) {
        ShowResourceMessage(TStringId(UseRippingLibrary ? 205 : 212), MB_ICONERROR);
        DisableRipButtons();
        return;
    }
    // A negative count is taken as no drives, which hides the box and its label.
    count = std::max<int32_t>(count, 0);
    DrivesLabel->SetVisible(count > 0);
    DriveListComboBox->SetVisible(count > 0);
    DiscInfoList.clear();
    for (int32_t i = 0; i < count; ++i) {
        char description[RIPPING_DESCRIPTION_SIZE] = {};
        char letter = 0;
        try {
            if (UseRippingLibrary) {
                // A result other than 0 is reported, but the drive still gets its line. Skipping
                // it would shift the later drives against the numbers the engine knows them by.
                if (RipCall(RippingLibrary.ASPIGetDriveDetails, i, description, &letter) != 0)
                    ShowResourceMessage(TStringId(197), MB_ICONERROR);
            } else {
                DovrikCall(DovrikLibrary.GetDriveDetails, uint32_t(i), &letter, description);
            }
        } catch (const std::exception&) {
            ShowResourceMessage(TStringId(UseRippingLibrary ? 206 : 213), MB_ICONERROR);
            DriveListComboBox->Items().Clear();
            DisableRipButtons();
            return;
        }
        // The engine fills the buffer, so the last byte is set to end the text even when the
        // description takes up all of it.
        description[RIPPING_DESCRIPTION_SIZE - 1] = '\0';
        // Drive D described as "CD-RW" reads "( D: )  -  CD-RW"; without a description it is just
        // "( D: )".
        std::string entry = "( " + std::string(1, letter) + ": )";
        if (description[0]) entry += std::string("  -  ") + description;
        DriveListComboBox->Items().Add(entry);
        auto info = std::make_unique<TCDDBinfo>();
        // Counts from 1, while the position in the list and the engines' drive numbers count from
        // 0.
        info->DriveNumber = i + 1;
        DiscInfoList.push_back(std::move(info));
    }
    DriveCount = count;
    // The last drive is the first choice; FormShow replaces it when a drive was remembered on
    // leaving the window.
    if (count > 0) DriveListComboBox->SetItemIndex(count - 1);
}

// Runs at each return to the window, so it reads the folder and the stored choices again and has
// the timer list the disc anew.
void TCDRipForm::FormShow() {
    // Rip is the current window: its tab takes its down picture as its normal one, which the mouse passing
    // over it leaves (a pressed state would not outlast it); the others show their own.
    RipButton->SetUpImage(RipButton->DownImage());
    EditButton->SetPressed(false);
    BurnButton->SetPressed(false);
    PlusButton->SetPressed(false);
    WorkFolder = Settings().TempFilesPath.empty() ? TempFilesFolder() : Settings().TempFilesPath;
    // AddTrack and FindFreeDiskNumber join file names straight onto the folder, so the backslash
    // must be there.
    AddTrailingBackslash(WorkFolder);
    SetCaption("Arvane Audio Kestrune Rip CD");
    // Three cases are kept apart: "0" stays when the registry cannot be read and gives lookup off
    // and the digital method; an empty text means the value does not exist and leaves the control
    // as it is; anything else is applied.
    std::string autoLookup = "0", method = "0";
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(kConfigurationKey, true)) {
            autoLookup = reg.ValueExists("Autolookup CDDB") ? reg.ReadString("Autolookup CDDB") : std::string();
            method = reg.ValueExists("CD Ripping Method") ? reg.ReadString("CD Ripping Method") : std::string();
        }
    } catch (const std::exception&) {
        // read failures are ignored
    }
    if (!autoLookup.empty()) AutoLookupItem->SetChecked(autoLookup == "1");
    // A change of the selection runs RippingMethodClick as a click does.
    if (!method.empty()) RippingMethod->SetItemIndex(method == "1" ? 1 : 0);
    // The drive was remembered by the Edit or Burn tab. The range is tested because an engine
    // failure may have emptied the box since.
    if (FSelectedDrive >= 0 && FSelectedDrive < DriveListComboBox->Items().Count())
        DriveListComboBox->SetItemIndex(FSelectedDrive);
    CDRefreshTimer->SetEnabled(true);
    KTRImage->SetVisible(true);
    RipToMusicLibrary->SetVisible(false);
    Invalidate();
}

// Null when no drive is chosen or the box was emptied after a failure; callers must test for it.
TCDDBinfo* TCDRipForm::SelectedDiscInfo() {
    int drive = DriveListComboBox->ItemIndex();
    if (drive < 0 || size_t(drive) >= DiscInfoList.size()) return nullptr;
    return DiscInfoList[size_t(drive)].get();
}

// Forgets the disc but not the drive: DriveNumber and LookupPending keep their values. Old titles
// also stay in Titles, but with TrackCount at 0 they no longer count.
void TCDRipForm::ResetDiscInfo(TCDDBinfo& d) {
    d.Artist = d.Album = kNotAvailable;
    d.Valid = false;
    d.Disc.reset();
    for (auto& tag : d.Tags) tag.reset();
    d.TrackCount = 0;
    d.Key.clear();
}

void TCDRipForm::ClearTrackList() {
    TrackList.clear();
    TrackListView->Items().Clear();
}

// Row counts the listed tracks from 1 and is the index into Titles; discTrack counts all the
// disc's tracks from 0. The caption is also the file name, so the path is fixed here and later
// captions do not change it.
void TCDRipForm::AddTrack(int32_t row, int32_t discTrack, const std::string& caption, int32_t frames) {
    auto t = std::make_unique<TTRACKINFO>();
    t->RowNumber = row;
    t->State = 0;
    t->Path = WorkFolder + caption;
    t->DiscTrack = discTrack;
    // Whole seconds of the length: 20,000 frames give 4 * 60 + 26 = 266.
    t->Seconds = frames / 4500 * 60 + frames % 4500 / 75;
    TrackList.push_back(std::move(t));
    if (TCDDBinfo* d = SelectedDiscInfo()) {
        d->Titles[row] = caption;
        d->Artist = d->Album = kNotAvailable;
        d->TrackCount = int32_t(TrackList.size());
    }
    vcl::TListItem* item = TrackListView->Items().Add();
    item->SetCaption(caption);
    item->SubItems().Add(TrackTimeText(frames));
}

// Decides first whether to list at all. A pending new disc is always listed; otherwise automatic
// lookup must be on and allowed, or the drive must differ from the one listed last, which is then
// listed without a lookup. In the remaining case the rows stay as they are. After listing, a
// result kept for the same disc is shown again, or else a lookup is started.
void TCDRipForm::RefreshList() {
    if (DriveCount <= 0) return;
    TCDDBinfo* d = SelectedDiscInfo();
    if (!d) return;
    const int drive = DriveListComboBox->ItemIndex();
    // The rows always belong to the selected drive: another drive is listed even when its disc is not
    // to be looked up, and shows again what an earlier lookup found for it.
    const bool otherDrive = drive != listedDrive_;
    // Copied because NewDiscPending is cleared just below, while the choice of keeping an earlier
    // result still needs it.
    const bool newDisc = NewDiscPending;
    bool lookup = true;
    if (NewDiscPending) {
        d->LookupPending = true;
        NewDiscPending = false;
    } else if (!(AutoLookupItem->Checked() && AutoLookupItem->Enabled() && FLookupAllowed)) {
        d->LookupPending = false;
        NewDiscPending = false;
        if (!otherDrive) {
            d->Disc.reset();
            // Without its disc the command would do nothing.
            ExtendedInfoItem->SetEnabled(false);
            return;
        }
        lookup = false;
    }
    if (RipBusy) return;
    // Every way out of the listing clears both flags, or refreshes and closing would stay blocked.
    struct Busy {
        // The listing member is set only by the call that set ListingTracks, so a call that found
        // a listing already running does not clear the flag for it.
        bool& flag;
        bool listing = false;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() {
            flag = false;
            if (listing) ListingTracks = false;
        }
    } busy(CommandBusyFlag());
    DiscKey.clear();
    bool shownAgain = false;
    if (!ListingTracks) {
        ListingTracks = true;
        busy.listing = true;
        // What a lookup found for this drive, kept over a change of drive (a refresh request means a
        // new disc and drops it).
        TCDDBinfo found;
        // The swap leaves an empty entry for the listing to fill and moves the old one aside; the
        // drive number belongs to the drive and is put back.
        if (otherDrive && !newDisc) {
            std::swap(found, *d);
            d->DriveNumber = found.DriveNumber;
        }
        ResetDiscInfo(*d);
        ClearTrackList();
        Sleep(10);
        ListTracks();
        // Recorded even when no track was found, so the next refresh of an empty drive does not
        // count as a change of drive.
        listedDrive_ = drive;
        // The boxes tell of the disc just listed, also when there is none: nothing of another disc stays.
        ArtistNameEditBox->SetText(d->Artist);
        AlbumNameEditBox->SetText(d->Album);
        // Equal keys mean the same disc is still in the drive. An empty key is refused, since it
        // only says that nothing could be listed. The swap puts the found titles in place of the
        // ones the listing has just made.
        if (found.Valid && !DiscKey.empty() && found.Key == DiscKey) {
            std::swap(found, *d);
            ShowFoundDiscInfo(*d);
            shownAgain = true;
        } else if (otherDrive) {
            ExtendedInfoItem->SetEnabled(false);
        }
    }
    // Not needed when a kept result was shown. An exception of the lookup ends here in a box, and
    // the listed tracks remain usable.
    if (lookup && !shownAgain && AutoLookupItem->Checked() && AutoLookupItem->Enabled()) {
        try {
            LookupDisc();
        } catch (const std::exception& e) {
            vcl::ShowMessageBox(Handle(), e.what(), kMessageCaption, MB_OK | MB_ICONERROR);
        }
    }
}

// Fills the rows, TrackList and DiscKey for the selected drive; RefreshList must have emptied all
// three. With no tracks it returns with DiscKey still empty.
void TCDRipForm::ListTracks() {
    const int drive = DriveListComboBox->ItemIndex();
    StopAudition();
    int32_t count = 0;
    try {
        if (UseRippingLibrary) {
            if (RipCall(RippingLibrary.ASPIGetNumCDDrives) <= 0) return;
            Sleep(10);
            count = RipCall(RippingLibrary.ASPIGetNumTracks, drive);
        } else {
            count = DovrikCall(DovrikLibrary.GetNumTracks, uint32_t(drive));
        }
        Sleep(10);
    } catch (const std::exception&) {
        ShowResourceMessage(TStringId(UseRippingLibrary ? 207 : 214), MB_ICONERROR);
        // Only the box is emptied. DiscInfoList must stay, because RefreshList holds a pointer
        // into it and goes on using it after this returns.
        DriveListComboBox->Items().Clear();
        DisableRipButtons();
        return;
    }
    if (count <= 0) return;
    RipToEditButton->SetEnabled(true);
    int32_t lastStart = 0, lastLength = 0, rows = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t audio = 0;
        int32_t length = 0, start = 0, result = 0;
        try {
            if (UseRippingLibrary) {
                // This library numbers tracks from 1, the Dovrik engine from 0, hence i + 1 here
                // and i below.
                result = RipCall(RippingLibrary.ASPIGetTrackDetails, drive, i + 1, &audio, &length, &start);
                // Disc addresses count the 150 frames, 2 seconds, that come before block 0, so a
                // track starting at block 0 is written as 150.
                DiscKey += std::to_string(start + 150) + " ";
            } else {
                result = DovrikCall(DovrikLibrary.GetTrackDetails, uint32_t(drive), uint32_t(i), &audio, &length);
                // Dovrik reports no start: the tracks before the last are taken to follow each other from
                // block 0, which gives the same key every time the disc is listed.
                start = lastStart + lastLength;
            }
            Sleep(10);
        } catch (const std::exception&) {
            ShowResourceMessage(TStringId(UseRippingLibrary ? 208 : 215), MB_ICONERROR);
            // A listing that breaks off is dropped as a whole, so that no half-read disc is
            // offered for ripping.
            ClearTrackList();
            DisableRipButtons();
            return;
        }
        // Kept for data tracks too: the next start and the end of the disc depend on every track,
        // listed or not.
        lastStart = start;
        lastLength = length;
        // The disc information keeps 99 tracks: rows beyond are not listed.
        if (result == 0 && audio && rows < kMaxTrackRows) {
            // Counts only the tracks that are listed, while i goes on over the data tracks. With a
            // data track first, the first audio track has row 1 and disc position 1, not 0.
            ++rows;
            // The listing writes no files, so the search for a free number normally gives the same
            // one for each row: Disk0Track1.wav, Disk0Track2.wav and so on.
            std::string caption = "Disk" + std::to_string(FindFreeDiskNumber()) + "Track" + std::to_string(rows) + ".wav";
            AddTrack(rows, i, caption, length);
        }
    }
    if (!TrackList.empty()) {
        TrackListView->Items()[0]->SetFocused(true);
        TrackListView->Items()[0]->SetSelected(true);
    }
    LookupDiscItem->SetEnabled(rows > 0 && LookupPossible());
    AutoLookupItem->SetEnabled(rows > 0 && LookupPossible());
    // The key ends with the end of the last track. Tracks of 10,000 and 15,000 frames starting at
    // 0 and 10,000 give "150 10150 25150" with the ripping library, and only "25150" with Dovrik,
    // whose branch adds no starts.
    DiscKey += std::to_string(lastStart + lastLength + 150);
}

// Titles count from 1 and rows from 0, hence n - 1. With 8 named tracks and 10 rows, rows 1 to 8
// take the found titles, and slots 9 and 10 of Titles are filled from the rows. TrackList is not
// touched, so the file paths stay.
void TCDRipForm::ShowFoundDiscInfo(TCDDBinfo& d) {
    const int rows = TrackListView->Items().Count();
    for (int n = 1; n <= rows && n < kDiscSlots; ++n) {
        // Rows the lookup did not name keep the captions of this listing.
        if (n <= d.TrackCount) TrackListView->Items()[n - 1]->SetCaption(d.Titles[n]);
        else d.Titles[n] = TrackListView->Items()[n - 1]->Caption();
    }
    ArtistNameEditBox->SetText(d.Artist);
    AlbumNameEditBox->SetText(d.Album);
    ExtendedInfoItem->SetEnabled(d.Disc != nullptr && d.TrackCount > 0);
}

// May be called at any time, also with nothing playing or no engine ready, which is why it runs
// before each change of window. With no drive chosen the index is -1, and drive 0 is used instead.
void TCDRipForm::StopAudition() {
    try {
        int drive = std::max(0, DriveListComboBox->ItemIndex());
        if (UseRippingLibrary) {
            if (RippingLibraryReady) RipCall(RippingLibrary.ASPIStopAudioPlayback, drive);
        } else if (CDEngineReady) {
            DovrikCall(DovrikLibrary.StopAudioPlayback, uint32_t(drive));
        }
    } catch (const std::exception&) {
        // nothing was playing
    }
    AuditionPlaying = false;
}

void TCDRipForm::RefreshButtonClick() {
    if (RipBusy || ListingTracks) return;
    // Marks the disc as new, which makes RefreshList list it whatever the lookup setting is and
    // drop what was known about it.
    NewDiscPending = true;
    FLookupAllowed = true;
    RefreshList();
}

// Treats a disc put in or taken out like a press of Refresh. It returns false in each case, so the
// message also gets its normal handling. During a rip or a listing the change is ignored.
bool TCDRipForm::WMDeviceChange(vcl::TMessage& m) {
    if (m.WParam != kDeviceArrival && m.WParam != kDeviceRemoveComplete && m.WParam != kDeviceConfigChanged) return false;
    if (RipBusy || ListingTracks) return false;
    // Cleared here as well because RefreshList can return before it reaches the boxes, for example
    // when there are no drives.
    ArtistNameEditBox->SetText(kNotAvailable);
    AlbumNameEditBox->SetText(kNotAvailable);
    ExtendedInfoItem->SetEnabled(false);
    NewDiscPending = true;
    FLookupAllowed = true;
    RefreshList();
    return false;
}

int TCDRipForm::CheckedRowCount() {
    int n = 0;
    for (int i = 0; i < TrackListView->Items().Count(); ++i) n += TrackListView->Items()[i]->Checked() ? 1 : 0;
    return n;
}

// Gives 0 both when the first row is the last one ticked and when none is; only CheckedRowCount
// tells these apart.
int TCDRipForm::LastCheckedRow() {
    int last = 0;
    for (int i = 0; i < TrackListView->Items().Count(); ++i)
        if (TrackListView->Items()[i]->Checked()) last = i;
    return last;
}

// Adds whole seconds, so each track can count up to a second less than it plays.
uint32_t TCDRipForm::CheckedTracksSeconds() {
    uint32_t seconds = 0;
    for (int i = 0; i < TrackListView->Items().Count() && size_t(i) < TrackList.size(); ++i)
        if (TrackListView->Items()[i]->Checked()) seconds += uint32_t(TrackList[size_t(i)]->Seconds);
    return seconds;
}

void TCDRipForm::SelectAllButtonClick() {
    for (int i = 0; i < TrackListView->Items().Count(); ++i) TrackListView->Items()[i]->SetChecked(true);
    if (TrackListView->Items().Count() > 0) TrackListView->Items()[0]->SetFocused(true);
}

void TCDRipForm::ClearAllButtonClick() {
    for (int i = 0; i < TrackListView->Items().Count(); ++i) TrackListView->Items()[i]->SetChecked(false);
}

void TCDRipForm::AuditionButtonClick() {
    if (TrackListView->Items().Count() == 0) {
        ShowResourceMessage(TStringId(556), MB_ICONERROR);
        return;
    }
    int row = TrackListView->ItemIndex();
    // With no row chosen, the first track is played.
    if (row < 0 || row >= TrackListView->Items().Count()) row = 0;
    const int drive = DriveListComboBox->ItemIndex();
    // The position on the disc, not the row: the engines count the data tracks that the list
    // leaves out.
    const int32_t index = TrackIndexOfRow(row);
    try {
        if (UseRippingLibrary) RipCall(RippingLibrary.ASPIPlayAudioTrack, drive, index + 1);
        else DovrikCall(DovrikLibrary.PlayAudioTrack, uint32_t(drive), uint32_t(index));
    } catch (const std::exception& e) {
        vcl::ShowMessageBox(Handle(), e.what(), kMessageCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Reached only when the engine call did not throw; StopButtonClick does nothing while this is
    // false.
    AuditionPlaying = true;
}

void TCDRipForm::StopButtonClick() {
    if (AuditionPlaying) StopAudition();
}

// Runs for clicks, for keys and when FormShow applies the stored method, and writes the choice at
// once. The recording source is prepared only when analog is first chosen, and AnalogMethod still
// holds the old method while that runs.
void TCDRipForm::RippingMethodClick() {
    const bool analog = RippingMethod->ItemIndex() == 1;
    WriteConfiguration("CD Ripping Method", analog ? "1" : "0");
    if (analog && !RecordSourcePrepared) SelectCDRecordSource();
    RecordingSourceLabel->SetVisible(analog);
    RecSourceComboBox->SetVisible(analog);
    AnalogMethod = analog;
}

// Runs RippingMethodClick once in both cases, so choosing the current method again still prepares
// the source and shows the right controls.
void TCDRipForm::ChooseRippingMethod(int index) {
    // A change of the selection runs the click handler itself.
    if (RippingMethod->ItemIndex() != index) RippingMethod->SetItemIndex(index);
    else RippingMethodClick();
}

void TCDRipForm::FormKeyUp(WORD& key, vcl::TShiftState shift) {
    // The whole shift state is compared, so Ctrl+Shift+A or Ctrl+Alt+A does nothing.
    if (shift == vcl::ssCtrl) {
        if (key == 'A') SelectAllButtonClick();
        else if (key == 'U') ClearAllButtonClick();
        return;
    }
    if (shift != vcl::ssAlt) return;
    // The keys go through a simulated click on the button's window instead of calling the handlers
    // here, so each button's own click handling decides what happens.
    auto press = [](vcl::TControl* c) {
        if (auto* w = dynamic_cast<vcl::TWinControl*>(c)) SimulateClick(w->Handle());
    };
    switch (key) {
    case 'A': press(AuditionButton); break;
    case 'B': press(RipToBurnButton); break;
    case 'E': press(RipToEditButton); break;
    case 'L':
        if (downloadTracksBtn->Visible()) press(downloadTracksBtn);
        break;
    case 'M': press(RipToMusicLibrary); break;
    case 'R': press(RefreshButton); break;
    case 'S': press(StopButton); break;
    case 'D':
    case 'N':
        ChooseRippingMethod(key == 'N' ? 1 : 0);
        break;
    default: break;
    }
}

void TCDRipForm::SwitchTo(vcl::TCustomForm* other, bool copyBounds) { cdwindow::SwitchWindow(this, other, copyBounds); }

// The tab remembers the drive for the next FormShow and gives the editor this window's bounds; the
// menu command below does neither.
void TCDRipForm::EditButtonClick() {
    StopAudition();
    FSelectedDrive = DriveListComboBox->ItemIndex();
    SwitchTo(RipEditorLink.MainWindow ? RipEditorLink.MainWindow() : nullptr, true);
}

void TCDRipForm::EditMenuItemClick() {
    StopAudition();
    SwitchTo(RipEditorLink.MainWindow ? RipEditorLink.MainWindow() : nullptr, false);
}

// UseLobbarn is cleared first, so it tells of this check alone. A registered CD engine or Windows
// class 5 or 7 is enough by itself; failing that, the outside program is used if it is installed.
// With neither, the user is offered the download page and the switch is refused.
bool TCDRipForm::CheckBurnEngine() {
    UseLobbarn = false;
    int c = WindowsVersionClass ? WindowsVersionClass : GetWindowsVersionClass();
    if (IsCDEngineRegistered() || c == 5 || c == 7) return true;
    if (GetLobbarnPath().empty()) {
        if (vcl::ShowMessageBox(Handle(), LoadResourceString(TStringId(221)), kMessageCaption, MB_YESNO | MB_ICONWARNING) ==
                IDYES &&
            RipEditorLink.OpenWebPage)
            RipEditorLink.OpenWebPage("?url=ktrcdplugin");
        return false;
    }
    UseLobbarn = true;
    return true;
}

void TCDRipForm::BurnButtonClick() {
    StopAudition();
    FSelectedDrive = DriveListComboBox->ItemIndex();
    if (!CheckBurnEngine()) return;
    // Cleared before the switch, so that the burn window does not start with the editor's commands
    // still marked busy.
    CommandBusyFlag() = false;
    SwitchTo(CDBurnForm, true);
}

void TCDRipForm::BurnMenuItemClick() {
    StopAudition();
    if (!CheckBurnEngine()) return;
    SwitchTo(CDBurnForm, false);
}

// Refused during a rip. Otherwise Close runs the OnClose handler, which closes the main window as
// well.
void TCDRipForm::RipExitClick() {
    if (!RipBusy) Close();
}

// The lower part is laid out from the bottom up: the button row, the method group above it, then
// the two selection buttons, and the list takes the height that is left. Each step reads the
// position set by the one before, so the order must be kept.
void TCDRipForm::FormResize() {
    const int w = ClientWidth(), h = ClientHeight();
    downloadTracksBtn->SetBounds(w - 16 - downloadTracksBtn->Width(), RipButton->Top(), downloadTracksBtn->Width(),
                                 downloadTracksBtn->Height());
    RefreshButton->SetBounds(downloadTracksBtn->Left() - 13 - RefreshButton->Width(), downloadTracksBtn->Top(),
                             RefreshButton->Width(), RefreshButton->Height());
    // The artist and album boxes share the width of the list: the album box ends where the list does.
    const int boxes = std::max(0, w - 16 - ArtistNameEditBox->Left() - 13 - AlbumLabel->Width() - 13);
    const int boxWidth = std::min(300, boxes / 2);
    ArtistNameEditBox->SetWidth(boxWidth);
    AlbumNameEditBox->SetBounds(w - 16 - boxWidth, AlbumNameEditBox->Top(), boxWidth, AlbumNameEditBox->Height());
    AlbumLabel->SetLeft(AlbumNameEditBox->Left() - 13 - AlbumLabel->Width());
    // The logo between the tabs and the refresh button, above the drive row.
    cdwindow::PlaceLogoBesideTabs(*KTRImage, {RipButton, EditButton, BurnButton, PlusButton}, RefreshButton->Left(), 0,
                                  DriveListComboBox->Top() - 2);
    TrackListView->SetWidth(w - 32);

    std::vector<TCoolButton*> row = {AuditionButton, StopButton, RipToEditButton, RipToBurnButton};
    if (RipToMusicLibrary->Visible()) row.push_back(RipToMusicLibrary);
    // Starts at -13 because the loop adds a gap after every button, one more than there are
    // between them. Four buttons 100 wide make 439, and in a width of 1,024 the row starts at 292.
    int total = -13;
    for (TCoolButton* b : row) total += b->Width() + 13;
    int left = (w - total) / 2;
    for (TCoolButton* b : row) {
        b->SetBounds(left, h - 7 - b->Height(), b->Width(), b->Height());
        left += b->Width() + 13;
    }
    RipToMusicLibrary->SetTop(AuditionButton->Top());
    RippingMethod->SetTop(AuditionButton->Top() - 5 - RippingMethod->Height());
    RecSourceComboBox->SetBounds(w - 16 - RecSourceComboBox->Width(), RippingMethod->Top(), RecSourceComboBox->Width(),
                                 RecSourceComboBox->Height());
    RecordingSourceLabel->SetBounds(RecSourceComboBox->Left() - 13 - RecordingSourceLabel->Width(),
                                    RippingMethod->Top(), RecordingSourceLabel->Width(), RecordingSourceLabel->Height());
    for (TEQBmpButton* b : {SelectAllButton, ClearAllButton}) b->SetTop(RippingMethod->Top() - 5 - b->Height());
    // In a very low window the space would be negative; the list then gets height 0.
    TrackListView->SetHeight(std::max(0, SelectAllButton->Top() - 1 - TrackListView->Top()));
    // The time column keeps its 110, and the name column takes up each change of width.
    TrackListView->Columns()[0]->SetWidth(TrackListView->Width() - 110);
    TrackListView->Columns()[1]->SetWidth(110);
    Repaint();
}
