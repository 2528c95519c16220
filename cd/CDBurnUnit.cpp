// The burn window: creation, the burn list and its files, audition, recorders, keys, layout and the
// switches to the other windows.
#include "cd/CDBurnUnit.h"
#include "cd/WindowParts.h"

#include <shellapi.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cd/BurnListFile.h"
#include "cd/CDRipunit.h"
#include "cd/OKBottomDlg.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "conversion/CodecLibraries.h"
#include "conversion/VorbisToWav.h"
#include "conversion/WmaToWave.h"
#include "outside/frellix/Frellix.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/RiffWalk.h"
#include "services/Util.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

// Runs the window in which a list of audio files is gathered for a CD. AddFile reads a file's tags
// and length and is the one way into the list, which lives twice: entry i of BurnList and row i of
// FileListView describe the same file, so both must change together. The radio buttons choose
// audio or data mode, and a switch rebuilds the list through AddFile. AuditionSlider plays one
// listed file and reports its end by message. While a burn runs, burnRunning_ and TRunScope keep
// the list, recorder and window switches from being changed.
TCDBurnForm* CDBurnForm = nullptr;
TBurnEditorLink BurnEditorLink;

int32_t BurnSpeed = 0;
bool BurnSpeedAccepted = false;
bool PreventTruncation = false;
bool TruncationPaddingApplied = false;
int32_t BurnDataDisc = 0, BurnMultisession = 0, BurnDataFlag = 0;
std::string BurnVolumeLabel;
bool UseLobbarn = false;
bool AuditionPaused = false;
bool WmaEngineAvailable = true;
// Holds 0 for an empty list; otherwise the entries' durations plus 2000 ms that AddFile puts in
// with the first entry. AddFile tells the first entry by the 0, so a list emptied by removal must
// come back to 0 and not stay at 2000.
uint64_t BurnListTotalMs = 0;
uint64_t BurnListTotalBytes = 0;

namespace {

constexpr const char* kConfigurationKey = "\\Software\\Arvane Audio\\Kestrune\\Configuration";
// Added to each entry's duration while PreventTruncation is on, and taken off again by
// ApplyTruncationPadding. WaveDurationMs keeps this much room below INT32_MAX, so a padded wave
// length still fits in 32 bits.
constexpr int32_t kPaddingMs = 5000;
// The window posts this to itself from FormShow, so the codec question comes up from the message
// loop once the show handler has returned, not in the middle of it.
constexpr UINT WM_OFFER_WMA_CODEC = 0x0441;
constexpr const char* kWmaCodecQuestion =
    "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
    "Do you want to download this component now?\r\n"
    "Please make sure you are connected to the Internet before pressing the Yes button";

// A WindowsVersionClass of 0 counts as not yet known and asks the system; any other value is taken
// as it stands. Classes 5 and 7 are the ones that get the recorder box and the data CD choice.
int VersionClass() { return WindowsVersionClass ? WindowsVersionClass : GetWindowsVersionClass(); }

std::string UpperExt(const std::string& path) { return vcl::UpperCase(vcl::ExtractFileExt(path)); }

// The size an entry was listed with.
uint64_t EntryBytes(const TFILEINFOFORBURN& e) { return std::strtoull(e.SizeText.c_str(), nullptr, 10); }

// Megabytes here are units of 1048576 bytes, so 5242880 bytes give "5.00". Both the size column
// and the total in data mode go through here, which keeps their rounding alike.
std::string SizeInMb(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(bytes) / 1048576.0);
    return text;
}

void OpenPage(const std::string& url) {
    if (BurnEditorLink.OpenWebPage) BurnEditorLink.OpenWebPage(url);
}

// Keys go on to the button the user will want next, when the window can take the focus.
void FocusButton(vcl::TWinControl* button) {
    // CanFocus keeps SetFocus away from a hidden or disabled button. Callers therefore enable the
    // button before they call this, or the focus would stay where it was.
    if (button->CanFocus()) button->SetFocus();
}

// The editor's loading window over a list rebuild, closed again on every way out.
class TLoadingScope {
public:
    // The text is shown at construction, and shown_ starts true, so the destructor closes the
    // loading window even when the rebuild leaves by an early return or an exception.
    explicit TLoadingScope(const char* text) {
        if (BurnEditorLink.ShowLoadingMessage) BurnEditorLink.ShowLoadingMessage(text);
    }
    ~TLoadingScope() { Close(); }
    void Close() {
        // Close may be called early, for instance before a dialog opens over the loading window.
        // shown_ then turns false, so the destructor's second call does not hide a loading window
        // that someone else has opened since.
        if (shown_ && BurnEditorLink.HideLoadingMessage) BurnEditorLink.HideLoadingMessage();
        shown_ = false;
    }

private:
    bool shown_ = true;
};

// The recorder icon: a silver disc with its hub and hole, on a mask colour.
HIMAGELIST MakeRecorderImages() {
    constexpr int kSize = 16;
    constexpr COLORREF kMask = RGB(255, 0, 255);
    // The caller owns the returned list and frees it with ImageList_Destroy, as the form's
    // destructor does. A null result is allowed: comboDevicesDrawItem then draws the text without
    // an icon.
    HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR24 | ILC_MASK, 1, 1);
    if (!list) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made to match the screen, not the memory DC. A fresh memory DC holds a
    // one-pixel monochrome bitmap, and a bitmap compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSize, kSize);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const RECT all{0, 0, kSize, kSize};
    HBRUSH mask = CreateSolidBrush(kMask);
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(64, 64, 72));
    HBRUSH disc = CreateSolidBrush(RGB(200, 200, 212));
    HBRUSH hub = CreateSolidBrush(RGB(120, 150, 200));
    HBRUSH hole = CreateSolidBrush(kMask);
    HGDIOBJ oldPen = SelectObject(dc, outline);
    HGDIOBJ oldBrush = SelectObject(dc, disc);
    Ellipse(dc, 0, 0, kSize, kSize);
    SelectObject(dc, hub);
    Ellipse(dc, 5, 5, 11, 11);
    // The hole is drawn without a pen, because an outline would leave a dark ring around it. Its
    // brush is the mask colour, so the pixels become transparent and the combo box background
    // shows through the disc.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, hole);
    Ellipse(dc, 7, 7, 10, 10);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // The old objects go back into the DC before anything is deleted, since GDI objects must not
    // be deleted while selected. The bitmap also has to be out of the DC before
    // ImageList_AddMasked can read it.
    SelectObject(dc, oldBitmap);
    for (HGDIOBJ o : {HGDIOBJ(outline), HGDIOBJ(disc), HGDIOBJ(hub), HGDIOBJ(hole)}) DeleteObject(o);
    DeleteDC(dc);
    // Every pixel of the mask colour becomes transparent, both the corners outside the disc and
    // the hole. The image list keeps its own copy, so the bitmap is deleted straight after.
    ImageList_AddMasked(list, bitmap, kMask);
    DeleteObject(bitmap);
    return list;
}

int Box(const std::string& text, unsigned flags, const char* caption = kMessageCaption) {
    // Before the form exists, or after its destructor has cleared CDBurnForm, the box has no owner
    // window and still appears.
    HWND owner = CDBurnForm ? CDBurnForm->Handle() : nullptr;
    return vcl::ShowMessageBox(owner, text, caption, flags);
}

}  // namespace

// Loads the text by its id, fills in args when there are some, and returns the button pressed.
// Arguments that do not fit the text are not an error for the caller: the unformatted text is
// shown instead.
int AskResourceMessage(HWND owner, TStringId id, unsigned flags, const std::vector<vcl::FormatArg>& args) {
    std::string text = LoadResourceString(id);
    if (!args.empty()) {
        try {
            text = vcl::FormatArgs(text, args);
        } catch (const vcl::EConvertError&) {
            // show the text as it stands
        }
    }
    return vcl::ShowMessageBox(owner, text, kMessageCaption, flags);
}

// Hours take as many digits as they need, with no wrap at a day; minutes and seconds come from the
// seconds within the hour. For 3725000 ms, hours is 1 and s is 3725 % 3600 = 125, which prints
// "01:02:05".
std::string FormatDuration(uint64_t ms) {
    const uint64_t hours = ms / 3600000;
    const unsigned s = unsigned(ms / 1000 % 3600);
    char text[40];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02u:%02u", hours, s / 60, s % 60);
    return text;
}

// Totals are unsigned, so a negative duration from a decoder would turn into a huge number when
// added. It counts as 0 here, and both adding and removing an entry go through this function so
// that the two cancel out.
uint64_t BurnTotalMsPart(int32_t durationMs) { return durationMs > 0 ? uint64_t(durationMs) : 0; }

// The sum is made in 64 bits and then clamped to 0..INT32_MAX. With a change of -5000 an entry of
// 3000 ms ends at 0, not at -2000.
int32_t PadDurationMs(int32_t durationMs, int32_t changeMs) {
    return int32_t(std::clamp<int64_t>(int64_t(durationMs) + changeMs, 0, INT32_MAX));
}

// Divides the data size by the bytes per second: 176400 bytes at 4 bytes a frame and 44100 frames
// a second give 1000 ms. A zero frame size or rate yields 0 before it could reach the division.
int32_t WaveDurationMs(uint64_t dataBytes, uint32_t bytesPerFrame, uint32_t rate) {
    if (bytesPerFrame == 0 || rate == 0) return 0;
    const int64_t ms = std::llround(double(dataBytes) / (double(bytesPerFrame) * rate) * 1000.0);
    return int32_t(std::min<int64_t>(ms, INT32_MAX - kPaddingMs));
}

// The result says whether the format is unsupported, not whether the read worked. A file that
// cannot be opened, has no WAVE header or lacks a data chunk returns false and leaves durationMs
// as the caller set it, so callers set it beforehand. A caller that must tell a real length from a
// missing one passes hasDuration.
bool ReadWaveLengthMs(const std::string& path, int32_t& durationMs, bool* hasDuration) {
    if (hasDuration) *hasDuration = false;
    HMMIO mmio = mmioOpenA(const_cast<char*>(path.c_str()), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!mmio) return false;
    MMCKINFO riff{}, chunk{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    bool unsupported = false;
    // A size field that sends the chunk walk round for ever gives no duration rather than a hang.
    if (RiffChunkWalkEnds(mmio) && mmioDescend(mmio, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
        if (mmioDescend(mmio, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
            WAVEFORMATEX format{};
            // WAVEFORMATEX is 18 bytes, and a plain PCM fmt chunk holds only the first 16. Reading
            // the smaller of the chunk and 18 accepts both forms and never writes past the
            // structure; extra format bytes stay unread.
            const LONG want = LONG(std::min<DWORD>(chunk.cksize, 18));
            // A fmt chunk too short to hold the channels, rate and bits gives no duration.
            if (want >= 16 && mmioRead(mmio, reinterpret_cast<HPSTR>(&format), want) == want) {
                // Sample size times channels gives the frame: 16 bits in stereo is 2.0 * 2 = 4
                // bytes. The checks that follow let only 8 or 16 bits and one or two channels
                // through to the duration.
                const uint32_t bytesPerFrame = uint32_t(std::lround(format.wBitsPerSample / 8.0 * format.nChannels));
                if ((format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
                    (format.nChannels != 1 && format.nChannels != 2) || format.nSamplesPerSec == 0) {
                    // A rate of 0 has no duration either: the file cannot be burned.
                    unsupported = true;
                } else {
                    // Leaves the fmt chunk so that the search for "data" starts at the chunk after
                    // it. Other chunks in between are passed over, but a data chunk that stands
                    // before fmt is not found.
                    mmioAscend(mmio, &chunk, 0);
                    MMCKINFO data{};
                    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
                    const bool found = mmioDescend(mmio, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
                    // A damaged chunk before it can put the data past the end of the file: it is not there.
                    // The size is read in 64 bits: mmio's seek to the end cannot answer past 2 GiB.
                    const uint64_t size = found ? GetFileSize64ByName(path) : 0;
                    if (found && data.dwDataOffset <= size) {
                        // A damaged or cut file claims more than it holds: only the bytes there play.
                        durationMs = WaveDurationMs(DataBytesPresent(data.cksize, size, data.dwDataOffset),
                                                    bytesPerFrame, format.nSamplesPerSec);
                        if (hasDuration) *hasDuration = true;
                    }
                }
            }
        }
    }
    mmioClose(mmio, 0);
    return unsupported;
}

// Lets other units add a file without touching the form. It gives false when there is no burn
// window; otherwise the result is AddFile's, where true also covers a file that was already
// listed.
bool AddFileToBurnList(const std::string& path, bool deleteOnRemove) {
    return CDBurnForm ? CDBurnForm->AddFile(path, deleteOnRemove) : false;
}

bool ReadMp3ForBurnList(const std::string& path, std::string& title, std::string& artist, std::string& album,
                        std::string& genre, int32_t& durationMs) {
    try {
        // The ID3v2 tag wins whole: when it is found the ID3v1 tag is not read, not even to fill
        // an empty field. With neither tag the strings stay empty, and AddFile uses the file name
        // as the title.
        TID3v2 v2;
        if (v2.ReadTag(path) && v2.TagFound()) {
            title = v2.Title(), artist = v2.Artist(), album = v2.Album(), genre = v2.Genre();
        } else {
            TID3v1 v1;
            if (v1.ReadTag(path) && v1.TagFound()) {
                title = v1.Title(), artist = v1.Artist(), album = v1.Album();
                v1.GenreName(genre);
            }
        }
        // Without the decoder the file is listed; the burn offers the decoder. With it, a file it finds no
        // sound in could never be burned.
        auto& nestovar = NestovarLibrary();
        if (!nestovar.GetLengthOfMp3File) {
            durationMs = 0;
            return true;
        }
        durationMs = nestovar.GetLengthOfMp3File(path.c_str());
        // The length is stored even when it is zero or negative, because a data CD lists the file
        // in spite of a false result. BurnTotalMsPart then keeps a negative value out of the
        // total.
        return durationMs > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Controls come first, since the menu and the handlers below use them, and the events are
// connected last. The handlers hold the form's pointer and run later from the message loop;
// recorder listing and settings wait until FormShow.
TCDBurnForm::TCDBurnForm(vcl::TComponent* owner) : TCoolForm(owner, "TCDBurnForm") {
    Name = "CDBurnForm";
    SetCaption("Arvane Audio Kestrune - CD Burn");
    SetBounds(0, 0, 685, 548);
    Constraints.MinWidth = 685;
    Constraints.MinHeight = 548;
    KeyPreview = true;
    ShowHint = true;
    BuildControls();
    BuildMenu();
    for (vcl::TLabel* l : {Label1, Label4, TotalTimeLable, RecorderLabel}) l->Font()->SetColor(vcl::clBlack);
    for (TCoolButton* b : {AddSongsButton, RemoveSongsButton, ClearListButton, MoveUpButton, MoveDownButton,
                           AuditionButton, PauseButton, StopButton, BurnCDButton, NormalizeAllBtn, CheckFreeSpace})
        b->SetNewStyleButton(false);
    WmaEngineAvailable = true;
    BurnListTotalMs = 0;
    OnShow = [this](vcl::TObject*) { FormShow(); };
    OnActivate = [this](vcl::TObject*) { FormActivate(); };
    OnResize = [this](vcl::TObject*) { FormResize(); };
    OnKeyDown = [this](vcl::TObject*, WORD& key, vcl::TShiftState shift) { FormKeyDown(key, shift); };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { FormClose(); };
    // Closing would delete the ripped tracks the engine may still be reading.
    OnCloseQuery = [this](vcl::TObject*, bool& canClose) {
        if (!burnRunning_) return;
        canClose = false;
        Box("A CD is being burned. The window can be closed when the burn has ended.", MB_OK | MB_ICONINFORMATION);
    };
    // The slider sends this to the window named by SetNotifyWindow. It puts the buttons, flags and
    // slider back to their idle state, which StopRunningAudition leaves undone because it only
    // stops the slider.
    SetMessageHandler(WM_AUDITION_STOPPED, [this](vcl::TMessage&) {
        FAuditionPlaying = false;
        AuditionPaused = false;
        AuditionButton->SetEnabled(true);
        PauseButton->SetEnabled(false);
        StopButton->SetEnabled(false);
        AuditionSlider->SetEnabled(false);
        AuditionSlider->SetPosition(0);
        return true;
    });
    SetMessageHandler(WM_OFFER_WMA_CODEC, [](vcl::TMessage&) {
        if (Box("Windows Media Audio9 Codec is not available on this machine. So WMA format type will not be available. "
                "Do you want to download this component now?\rPlease make sure you are connected to the Internet "
                "before pressing the Yes button.",
                MB_YESNO | MB_ICONINFORMATION, "Codec Not Found") == IDYES)
            OpenPage("wmasupport/");
        return true;
    });
    SetMessageHandler(WM_SYSCOMMAND, [](vcl::TMessage& m) {
        // Windows uses the low four bits of the system command for itself, so they are masked off
        // before the comparison. The window's own minimize becomes one of the whole application.
        if ((m.WParam & 0xFFF0) != SC_MINIMIZE) return false;
        vcl::Application->Minimize();
        return true;
    });
}

// The audition stops before the files go, because a file that is still open for playing usually
// cannot be deleted on Windows. FormClose may have deleted them already; the FileExists test in
// DeleteMarkedBurnFiles makes a second pass harmless.
TCDBurnForm::~TCDBurnForm() {
    StopRunningAudition();
    DeleteMarkedBurnFiles();
    if (ComboImageList) ImageList_Destroy(ComboImageList);
    if (CDBurnForm == this) CDBurnForm = nullptr;
}

// Creates the controls with this form as owner, which frees them. Positions given here are mostly
// starting values: FormResize sets the layout from the window's size. Several handlers use
// controls made further down, which works because none of them runs before the form is built.
void TCDBurnForm::BuildControls() {
    auto label = [this](const char* name, const char* caption, int left, int top, int width) {
        return cdwindow::MakeLabel(this, name, caption, left, top, width);
    };
    auto coolButton = [this](const char* name, const char* caption, const char* hint, const char* pictures) {
        return cdwindow::MakeCoolButton(this, name, caption, hint, pictures);
    };
    const cdwindow::TTabRow tabs = cdwindow::MakeTabRow(this);
    RipButton = tabs.Rip;
    EditButton = tabs.Edit;
    BurnButton = tabs.Burn;
    PlusButton = tabs.Plus;
    RipButton->OnClick = [this](vcl::TObject*) { RipButtonClick(); };
    EditButton->OnClick = [this](vcl::TObject*) { EditButtonClick(); };
    PlusButton->OnClick = [this](vcl::TObject*) { StopRunningAudition(); };
    KTRImage = cdwindow::MakeLogo(this);

    RecorderLabel = label("RecorderLabel", "Recorder:", 300, 48, 60);
    comboDevices = new vcl::TComboBox(this);
    comboDevices->Name = "comboDevices";
    comboDevices->SetParent(this);
    comboDevices->SetStyle(vcl::csOwnerDrawFixed);
    comboDevices->SetBounds(370, 44, 300, 21);
    comboDevices->TabStop = true;
    comboDevices->OnClick = [this](vcl::TObject*) { comboDevicesClick(); };
    comboDevices->OnDrawItem = [this](vcl::TWinControl*, int index, const RECT& rect, vcl::TOwnerDrawState state) {
        comboDevicesDrawItem(index, rect, state);
    };
    ComboImageList = MakeRecorderImages();

    Label1 = label("Label1", "Track List", 10, 76, 60);
    FileListView = new vcl::TListView(this);
    FileListView->Name = "FileListView";
    FileListView->SetParent(this);
    FileListView->SetViewStyle(vcl::vsReport);
    FileListView->SetReadOnly(true);
    FileListView->SetRowSelect(true);
    FileListView->SetGridLines(true);
    FileListView->SetHideSelection(false);
    FileListView->TabStop = true;
    FileListView->SetBounds(10, 104, 665, 240);
    // The first column is an item's caption and the others are its sub-items, so Artist, Time,
    // Album, Genre and File Path are sub-items 0 to 4. WriteRow, IsFileInBurnList and
    // AuditionButtonClick rely on the path being sub-item 4; a new or moved column must change
    // them too.
    FileListView->OnDblClick = [this](vcl::TObject*) { FileListViewDblClick(); };
    for (auto [caption, width] : std::initializer_list<std::pair<const char*, int>>{
             {"Title", 140}, {"Artist", 70}, {"Time", 70}, {"Album", 70}, {"Genre", 70}, {"File Path", 240}}) {
        vcl::TListColumn* c = FileListView->Columns().Add();
        c->SetCaption(caption);
        c->SetWidth(width);
    }
    Label4 = label("Label4", "Total Time Required By All Tracks", 300, 345, 220);
    TotalTimeLable = label("TotalTimeLable", "00:00:00", 560, 345, 100);

    AddSongsButton = coolButton("AddSongsButton", "Add", "Add a song in burn list", "Add");
    RemoveSongsButton = coolButton("RemoveSongsButton", "Remove", "Delete a selected song from burn list", "Remove");
    ClearListButton = coolButton("ClearListButton", "Clear", "Clear the burn list", "Clear");
    MoveUpButton = coolButton("MoveUpButton", "Move Up", "Move up selected song", "MoveUp");
    MoveDownButton = coolButton("MoveDownButton", "Move Down", "Move down selected song", "MoveDown");
    AuditionButton = coolButton("AuditionButton", "Audition", "Audition selected song", "Audition");
    PauseButton = coolButton("PauseButton", "Pause", "", "Pause");
    StopButton = coolButton("StopButton", "Stop", "Stop audition", "Stop");
    BurnCDButton = coolButton("BurnCDButton", "Burn CD", "Burn CD", "BurnCD");
    NormalizeAllBtn = coolButton("NormalizeAllBtn", "Normalize All", "Press to burn all the tracks with Normalize effect",
                                 "NormalizeAll");
    NormalizeAllBtn->SetIsToggleButton(true);
    CheckFreeSpace = coolButton("CheckFreeSpace", "Check F&ree Space", "", "CheckFreeSpace");
    AddSongsButton->OnClick = [this](vcl::TObject*) { AddSongsButtonClick(); };
    RemoveSongsButton->OnClick = [this](vcl::TObject*) { RemoveSongsButtonClick(); };
    ClearListButton->OnClick = [this](vcl::TObject*) { ClearListButtonClick(); };
    MoveUpButton->OnClick = [this](vcl::TObject*) { MoveUpButtonClick(); };
    MoveDownButton->OnClick = [this](vcl::TObject*) { MoveDownButtonClick(); };
    AuditionButton->OnClick = [this](vcl::TObject*) { AuditionButtonClick(); };
    PauseButton->OnClick = [this](vcl::TObject*) { PauseButtonClick(); };
    StopButton->OnClick = [this](vcl::TObject*) { StopButtonClick(); };
    BurnCDButton->OnClick = [this](vcl::TObject*) { BurnCDButtonClick(); };
    // Edit1 is used as a small lamp beside the button, not for text: red while Normalize All is
    // pressed, maroon otherwise. ShowModeControls sets the same colours when the mode changes.
    NormalizeAllBtn->OnClick = [this](vcl::TObject*) {
        Edit1->SetColor(NormalizeAllBtn->Down() ? vcl::clRed : vcl::clMaroon);
    };
    CheckFreeSpace->OnClick = [this](vcl::TObject*) {
        if (DataMode()) CheckDataDisc();
    };
    Edit1 = new vcl::TEdit(this);
    Edit1->Name = "Edit1";
    Edit1->SetParent(this);
    Edit1->SetReadOnly(true);
    Edit1->SetBounds(0, 0, 12, 12);
    Edit1->SetColor(vcl::clMaroon);

    AuditionSlider = new TAuditionSlider(this);
    AuditionSlider->Name = "AuditionSlider";
    AuditionSlider->SetParent(this);
    AuditionSlider->SetBounds(10, 370, 400, 24);
    AuditionSlider->SetEnabled(false);

    GroupBox2 = new vcl::TGroupBox(this);
    GroupBox2->Name = "GroupBox2";
    GroupBox2->SetParent(this);
    GroupBox2->SetCaption("Options");
    GroupBox2->SetBounds(0, 0, 170, 76);
    auto radio = [this](const char* name, const char* caption, int top) {
        auto* r = new vcl::TRadioButton(this);
        r->Name = name;
        r->SetParent(GroupBox2);
        r->SetCaption(caption);
        r->SetBounds(8, top, 154, 18);
        r->TabStop = true;
        return r;
    };
    radioAudioCD = radio("radioAudioCD", "Audio CD", 16);
    radioDataCD = radio("radioDataCD", "Music Data CD", 36);
    // Both buttons end in ModeClick, which compares the wanted mode with the one shown, so a click
    // on the button already chosen does not rebuild the list.
    radioAudioCD->OnClick = [this](vcl::TObject*) { ModeClick(false); };
    radioDataCD->OnClick = [this](vcl::TObject*) { ModeClick(true); };
    MultisessionCheck = new vcl::TCheckBox(this);
    MultisessionCheck->Name = "MultisessionCheck";
    MultisessionCheck->SetParent(GroupBox2);
    MultisessionCheck->SetCaption("Multi-session Mode");
    MultisessionCheck->SetBounds(8, 56, 154, 18);
    FreeSpaceInfoPanel = new vcl::TPanel(this);
    FreeSpaceInfoPanel->Name = "FreeSpaceInfoPanel";
    FreeSpaceInfoPanel->SetParent(this);
    FreeSpaceInfoPanel->SetCaption("Free Space : ?");
    FreeSpaceInfoPanel->SetBounds(0, 0, 150, 24);

    FileOpenDialog = new vcl::TOpenDialog(this);
    FileSaveDialog = new vcl::TSaveDialog(this);
}

void TCDBurnForm::BuildMenu() {
    BrunFormMainMenu = new vcl::TMainMenu(this);
    auto add = [this](vcl::TMenuItem* parent, const char* caption, std::function<void()> click = nullptr) {
        return cdwindow::AddMenuItem(this, parent, caption, std::move(click));
    };
    vcl::TMenuItem* bar = BrunFormMainMenu->Items();
    vcl::TMenuItem* file = add(bar, "&File");
    ClearMenuItem = add(file, "&Clear Burn List", [this] { ClearListButtonClick(); });
    OpenListMenuItem = add(file, "&Open Burn List...", [this] { LoadBurnList(); });
    add(file, "&Save Burn List...", [this] { SaveBurnList(); });
    ExitMenuItem = add(file, "E&xit", [this] { Close(); });
    vcl::TMenuItem* window = add(bar, "&Window");
    RipMenuItem = add(window, "&Rip", [this] { RipMenuItemClick(); });
    RipMenuItem->SetShortCut(vcl::ShortCut('R', vcl::ssCtrl));
    EditMenuItem = add(window, "&Edit", [this] { EditMenuItemClick(); });
    EditMenuItem->SetShortCut(vcl::ShortCut('E', vcl::ssCtrl));
    // Burn is this window, so its entry carries a check mark and no action.
    add(window, "&Burn")->SetChecked(true);
    PlusMenuItem = add(window, "&Plus", [this] { StopRunningAudition(); });
    PlusMenuItem->SetShortCut(vcl::ShortCut('P', vcl::ssCtrl));
    PlusMenuItem->SetVisible(false);
    vcl::TMenuItem* help = add(bar, "&Help");
    add(help, "Help &Topics", [this] { cdwindow::ShowHelpTopic(Handle(), 53); })->SetShortCut(vcl::ShortCut(VK_F1, 0));
    add(help, "Tutorial: &Convert Your LPs and Tapes to CD", [] { OpenPage("?url=tapetocd&app=ktr"); });
    add(help, "&List of All Tutorials", [] { OpenPage("?url=howto&app=ktr"); });
    add(help, "Contact Arvane Audio &Support...", [] { OpenPage("support/"); });
    SetMenu(BrunFormMainMenu);
}

// The radio button is the source of the mode for AddFile, WriteRow and the total. dataModeShown_
// is what the list was last built for, and the two differ while a switch is under way.
bool TCDBurnForm::DataMode() const { return radioDataCD->Checked(); }

// Brings the window to its starting state each time it is shown: audio mode, idle audition
// buttons, fixed multi-session. The entries stay, though a return from data mode rebuilds them.
// Settings, WMA engine and recorder support are looked up again.
void TCDBurnForm::FormShow() {
    // Burn is the current window: its tab takes its down picture as its normal one, which the mouse passing
    // over it leaves (a pressed state would not outlast it); the others take their disabled picture.
    BurnButton->SetUpImage(BurnButton->DownImage());
    for (TEQBmpButton* tab : {RipButton, EditButton, PlusButton}) tab->SetUpImage(tab->DisImage());
    PlusButton->SetVisible(false);
    PlusMenuItem->SetVisible(false);
    KTRImage->SetVisible(true);
    MultisessionCheck->SetChecked(true);
    MultisessionCheck->SetEnabled(false);
    FreeSpaceInfoPanel->SetVisible(false);
    CheckFreeSpace->SetVisible(false);
    if (!radioAudioCD->Checked()) radioAudioCD->SetChecked(true);  // runs the switch back to audio
    AuditionSlider->SetNotifyWindow(Handle());
    AuditionButton->SetEnabled(true);
    PauseButton->SetEnabled(false);
    StopButton->SetEnabled(false);
    SetCaption("Arvane Audio Kestrune - CD Burn");
    FileListView->SetColor(vcl::clGray);
    FileListView->Font()->SetColor(vcl::clWhite);
    FileListView->Font()->SetStyle(vcl::fsBold);
    for (vcl::TWinControl* c : std::initializer_list<vcl::TWinControl*>{GroupBox2, comboDevices}) {
        c->SetColor(vcl::clBlack);
        c->Font()->SetColor(vcl::clWhite);
        c->Font()->SetStyle(vcl::fsBold);
    }
    // White on the dark skin: the totals leave their background to the window.
    for (vcl::TLabel* total : {Label4, TotalTimeLable}) {
        total->SetTransparent(true);
        total->Font()->SetColor(vcl::clWhite);
    }
    // Stays empty when the value is missing or cannot be read, and the check box then keeps its
    // present state. Only the text "1" switches it on; any other text that is not empty switches
    // it off.
    std::string prevent;
    try {
        vcl::TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(kConfigurationKey, true) && reg.ValueExists("Prevent Clipping"))
            prevent = reg.ReadString("Prevent Clipping");
    } catch (const std::exception&) {
        // read failures are ignored
    }
    // The check box fires only on a real change, so a show never pads the list twice.
    if (!prevent.empty() && OKBottomDlg) OKBottomDlg->preventClipping->SetChecked(prevent == "1");
    if (!WmatoWaveForm || WmatoWaveForm->LoadWmaEngine() != 0) {
        // FormShow only clears this flag. While it is clear, the file dialog leaves WMA out of its
        // filter and an audition of a WMA file asks about the codec instead of playing.
        WmaEngineAvailable = false;
        PostMessageA(Handle(), WM_OFFER_WMA_CODEC, 0, 0);
    }
    const int c = VersionClass();
    if (c == 5 || c == 7) {
        EnumerateRecorders();
    } else {
        // Without recorder support the whole Options group is hidden, so audio mode has to be set
        // here: the user would have no control to leave data mode with. FormKeyDown checks the
        // same visibility for its Alt keys.
        RecorderLabel->SetEnabled(false);
        RecorderLabel->SetVisible(false);
        comboDevices->SetEnabled(false);
        comboDevices->SetVisible(false);
        radioDataCD->SetChecked(false);
        radioDataCD->SetEnabled(false);
        radioDataCD->SetVisible(false);
        if (!radioAudioCD->Checked()) radioAudioCD->SetChecked(true);
        GroupBox2->SetVisible(false);
    }
    FormResize();
}

// Selects the recorder again each time the window becomes active. This is also what first puts the
// choice made by EnumerateRecorders into effect, since that method only fills the box.
void TCDBurnForm::FormActivate() {
    const int c = VersionClass();
    // The recorder of a running burn is not set again under it.
    if ((c != 5 && c != 7) || burnRunning_) return;
    comboDevicesClick();
}

// Closing this window also closes the main window when BurnEditorLink supplies one. The audition
// is stopped first so that the files to be deleted are no longer being played.
void TCDBurnForm::FormClose() {
    StopRunningAudition();
    if (FDeleteRippedFiles) DeleteRippedFiles();
    DeleteMarkedBurnFiles();
    // The WMA library stays loaded: its owner unloads it when the program ends, after the main
    // window may still have used it.
    if (vcl::TCustomForm* main = BurnEditorLink.MainWindow ? BurnEditorLink.MainWindow() : nullptr) main->Close();
}

void TCDBurnForm::EnumerateRecorders() {
    RecorderLabel->SetVisible(true);
    comboDevices->SetVisible(true);
    uint32_t handle = 0;
    // Two codes have a message of their own; any other code that is not 0 ends quietly and leaves
    // the box as it was. A handle handed out in spite of an error is still closed.
    const int32_t code = StartDeviceEnumerationXP(&handle);
    if (code == FRELLIX_ENUM_MEMORY)
        Box("Error: Not enough memory available, Please close some applications and try again", MB_OK | MB_ICONERROR);
    else if (code == FRELLIX_NO_RECORDER_LISTED)
        Box("Error: Failed to detect CD recorder", MB_OK | MB_ICONERROR);
    if (code != 0) {
        if (handle) EndDeviceEnumerationXP(handle);
        return;
    }
    // The box items hold plain pointers to the records in recorders_, so the items are cleared
    // before the records are freed. In the other order the box would point at freed memory for a
    // moment.
    comboDevices->Items().Clear();
    recorders_.clear();
    for (;;) {
        // Each record has its own heap block, so its address in the box stays valid when the
        // vector grows. The record that receives no device at the end of the loop is freed by its
        // unique_ptr.
        auto r = std::make_unique<TRecorder>();
        std::memset(r.get(), 0, sizeof(TRecorder));
        if (GetNextDeviceInfoXP(handle, r->RecorderName, r->Description, r->RecorderId) != 0) break;
        // The last character of each buffer is forced to zero, so a name that fills its buffer
        // still ends inside it when it is read as a string.
        r->RecorderName[259] = r->Description[259] = r->RecorderId[259] = '\0';
        comboDevices->Items().AddObject(std::string(r->RecorderName) + "      " + r->Description, r.get());
        recorders_.push_back(std::move(r));
    }
    comboDevices->SetItemIndex(0);
    EndDeviceEnumerationXP(handle);
}

// Makes the chosen recorder the active one. It runs on a click and from FormActivate, so it has to
// cope with an empty box, where the index check ends it, and with an item that has no record.
void TCDBurnForm::comboDevicesClick() {
    const int c = VersionClass();
    if (c != 5 && c != 7) return;
    const int i = comboDevices->ItemIndex();
    if (i < 0 || i >= comboDevices->Items().Count()) return;
    auto* r = static_cast<TRecorder*>(comboDevices->Items().Objects(i));
    if (!r) return;
    if (SetActiveDiskRecorderXP(r->Description, r->RecorderId) != 0)
        Box("Failed to set the disc recorder for Burning", MB_OK | MB_ICONERROR);
}

void TCDBurnForm::comboDevicesDrawItem(int index, const RECT& rect, vcl::TOwnerDrawState state) {
    vcl::TCanvas* canvas = comboDevices->Canvas();
    if (!canvas) return;
    if (state & vcl::odSelected) {
        canvas->Brush().SetColor(vcl::clHighlight);
        canvas->Font().SetColor(vcl::clHighlightText);
    } else {
        canvas->Brush().SetColor(comboDevices->Color());
        canvas->Font().SetColor(comboDevices->Font()->Color());
    }
    // The background is painted first and covers whatever was there; icon, text and focus frame
    // follow on top. The colours set above are those of the highlight for the selected item and of
    // the box itself for the others.
    canvas->FillRect(rect);
    int imageWidth = 0, imageHeight = 0;
    if (ComboImageList && ImageList_GetIconSize(ComboImageList, &imageWidth, &imageHeight)) {
        HDC dc = canvas->Handle();
        if (state & (vcl::odDisabled | vcl::odGrayed)) {
            // ImageList_GetIcon creates a new icon that belongs to the caller, so it is destroyed
            // after drawing. An icon is needed here because DrawState greys icons and bitmaps, not
            // image list entries.
            if (HICON icon = ImageList_GetIcon(ComboImageList, 0, ILD_NORMAL)) {
                DrawStateA(dc, nullptr, nullptr, LPARAM(icon), 0, rect.left, rect.top, imageWidth, imageHeight,
                           DST_ICON | DSS_DISABLED);
                DestroyIcon(icon);
            }
        } else {
            ImageList_Draw(ComboImageList, 0, dc, rect.left, rect.top, ILD_TRANSPARENT);
        }
    }
    if (index >= 0 && index < comboDevices->Items().Count()) {
        // A clear brush makes the text leave the background alone. It goes back to solid because
        // the canvas is used again for the next item, whose FillRect needs it. With a 16-pixel
        // icon the text starts 18 pixels from the left.
        canvas->Brush().SetStyle(vcl::bsClear);
        canvas->TextOut(rect.left + imageWidth + 2, rect.top, comboDevices->Items()[index]);
        canvas->Brush().SetStyle(vcl::bsSolid);
    }
    if (state & vcl::odFocused) canvas->DrawFocusRect(rect);
}

// The burn list.

bool TCDBurnForm::IsFileInBurnList(const std::string& path) {
    for (int i = 0; i < FileListView->Items().Count(); ++i) {
        vcl::TStrings& sub = FileListView->Items()[i]->SubItems();
        if (sub.Count() > 4 && vcl::SameText(sub[4], path)) return true;
    }
    return false;
}

void TCDBurnForm::UpdateTotalLabel() {
    TotalTimeLable->SetCaption(DataMode() ? SizeInMb(BurnListTotalBytes) + " MB" : FormatDuration(BurnListTotalMs));
}

// Reads everything about the file first and changes the list only after that, so a refusal or an
// exception leaves list and totals untouched. True means the file is in the list, which includes
// one that was there before; false means it is not. deleteOnRemove hands the file itself to the
// list, which deletes it when the entry goes.
bool TCDBurnForm::AddFile(const std::string& path, bool deleteOnRemove) {
    if (IsFileInBurnList(path)) {
        Box("The " + path + " file is already added to the burn list.", MB_OK);
        return true;
    }
    const bool data = DataMode();
    const std::string name = vcl::ExtractFileName(path);
    // The limit of 31 counts the extension and concerns data CDs only. On a Yes nothing is
    // shortened here: the entry keeps its full path.
    if (data && name.size() > 31) {
        if (Box("Filename: " + path + " contains more than 31 characters(Including file extension).\r\n"
                "This filename will be shortened to fit into 31 characters.\r\nDo you want to continue ?",
                MB_YESNO | MB_ICONQUESTION) == IDNO)
            return false;
    }
    // The title for a file without one is its name less the last four characters: "track.mp3"
    // gives "track". A name shorter than four characters gives an empty title.
    const std::string fallback = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    std::string title, artist, album, genre;
    int32_t duration = 0;
    const std::string ext = UpperExt(path);
    try {
        if (ext == ".WMA") {
            auto info = std::make_unique<TWmaFileInfo>();
            std::memset(info.get(), 0, sizeof(TWmaFileInfo));
            // The record was zeroed, and the copy stops one byte before its end, so the path is
            // always terminated. No tags are read for WMA; such an entry takes its title from the
            // file name.
            std::strncpy(info->FilePath, path.c_str(), sizeof info->FilePath - 1);
            if (!WmatoWaveForm || WmatoWaveForm->LoadWmaEngine() != 0 || WmatoWaveForm->GetFileInfo(info.get()) != 0) {
                Box("One or more WMA files has copy protection or Mixer is not properly installed on your machine. So "
                    "Program not adding WMA files to the Burn List.",
                    MB_OK);
                return false;
            }
            duration = info->DurationMs;
        } else if (ext == ".MP3") {
            // A data CD copies the file as it is; an audio CD needs its sound.
            if (!ReadMp3ForBurnList(path, title, artist, album, genre, duration) && !data) {
                Box("Error: Format of " + path + " file is not supported.", MB_OK);
                return false;
            }
        } else if (ext == ".OGG") {
            TVorbisFileComments comments;
            if (ReadVorbisComments(path, comments) == 0)
                title = comments.Title, artist = comments.Artist, album = comments.Album, genre = comments.Genre;
            double seconds = 0;
            auto& quendry = QuendryLibrary();
            if (!quendry.GetLengthOfVorbisFile || quendry.GetLengthOfVorbisFile(path.c_str(), &seconds) != 0) return false;
            duration = WholeSecondsToMs(seconds);
        } else {
            // Any other extension ends up here and is read as a wave file. On a data CD that can
            // be a file without sound: it has no WAVE header, so it is listed with 0 ms and not
            // refused.
            TID3v2 tag;
            if (BurnEditorLink.ReadId3ChunkFromWave && BurnEditorLink.ReadId3ChunkFromWave(path, tag))
                title = tag.Title(), artist = tag.Artist(), album = tag.Album(), genre = tag.Genre();
            // A file that gives no duration is listed with 0 ms.
            if (ReadWaveLengthMs(path, duration)) {
                Box("Error: Format of " + path + " file is not supported.", MB_OK);
                return false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    // A new entry gets the same padding as those already listed: 180000 ms becomes 185000 and
    // shows as "00:03:05". The flag records that durations in the list hold padding, which
    // ApplyTruncationPadding needs to know before it takes any off.
    if (PreventTruncation) {
        duration = PadDurationMs(duration, kPaddingMs);
        TruncationPaddingApplied = true;
    }
    const uint64_t size = GetFileSize64ByName(path);
    if (title.empty()) title = fallback;
    auto entry = std::make_unique<TFILEINFOFORBURN>();
    entry->Index = int32_t(BurnList.size());
    entry->Path = path;
    entry->TimeText = FormatDuration(BurnTotalMsPart(duration));
    entry->DurationMs = duration;
    entry->DeleteOnRemove = deleteOnRemove;
    entry->SizeText = std::to_string(size);
    entry->Title = title;
    entry->Artist = artist;
    entry->Album = album;
    entry->Genre = genre;
    BurnList.push_back(std::move(entry));
    // WriteRow does nothing unless both the entry and its row exist, so the row is added after the
    // entry and before the call. The five empty sub-items give its writes a place to go.
    vcl::TListItem* item = FileListView->Items().Add();
    for (int i = 0; i < 5; ++i) item->SubItems().Add("");
    WriteRow(BurnList.size() - 1);
    BurnListTotalBytes += size;
    // The first entry brings the fixed 2000 ms with it. Two files of 60000 ms each take the total
    // from 0 to 62000 and then to 122000.
    if (BurnListTotalMs == 0) BurnListTotalMs = 2000;
    BurnListTotalMs += BurnTotalMsPart(duration);
    UpdateTotalLabel();
    // The first row is selected after each addition, not the new one, so an audition started
    // straight away plays the top of the list.
    FileListView->Items()[0]->SetSelected(true);
    FileListView->Items()[0]->SetFocused(true);
    return true;
}

// Copies entry i into row i, with the third column showing size or time by the present mode. An
// index outside either list is ignored.
void TCDBurnForm::WriteRow(size_t i) {
    if (i >= BurnList.size() || int(i) >= FileListView->Items().Count()) return;
    const TFILEINFOFORBURN& e = *BurnList[i];
    vcl::TListItem* item = FileListView->Items()[int(i)];
    item->SetCaption(e.Title);
    vcl::TStrings& sub = item->SubItems();
    while (sub.Count() < 5) sub.Add("");
    sub.Put(0, e.Artist);
    sub.Put(1, DataMode() ? SizeInMb(EntryBytes(e)) : e.TimeText);
    sub.Put(2, e.Album);
    sub.Put(3, e.Genre);
    sub.Put(4, e.Path);
}

// Brings Index and the rows back in line after entries were removed or moved. It does not add or
// delete rows, so the view must already have as many as BurnList.
void TCDBurnForm::RefreshBurnListRows() {
    for (size_t i = 0; i < BurnList.size(); ++i) {
        BurnList[i]->Index = int32_t(i);
        WriteRow(i);
    }
}

void TCDBurnForm::FreeBurnList() { BurnList.clear(); }

// Deletes only files marked as belonging to the list. The entries stay, so a caller that goes on
// using the window clears them as well.
void TCDBurnForm::DeleteMarkedBurnFiles() {
    for (const auto& e : BurnList)
        if (e->DeleteOnRemove && vcl::FileExists(e->Path)) DeleteFileA(e->Path.c_str());
}

void TCDBurnForm::RemoveMarkedEntries() {
    // Goes from the end to the start, so removing an entry does not shift those still to be
    // visited. The files themselves are not deleted here; only their entries leave the list.
    for (size_t i = BurnList.size(); i-- > 0;) {
        if (!BurnList[i]->DeleteOnRemove) continue;
        FileListView->Items().Delete(int(i));
        BurnListTotalMs -= BurnTotalMsPart(BurnList[i]->DurationMs);
        // Takes off the size noted when the file was listed. Asking the disk now could give
        // another number, or none if the file is gone, and the unsigned total would no longer
        // match.
        BurnListTotalBytes -= EntryBytes(*BurnList[i]);
        BurnList.erase(BurnList.begin() + std::ptrdiff_t(i));
    }
    RefreshBurnListRows();
    if (BurnList.empty()) {
        if (DataMode()) BurnListTotalBytes = 0;
        else BurnListTotalMs = 0;
    }
    UpdateTotalLabel();
}

// To be called once for each change of PreventTruncation, as every call with it on adds another
// 5000 ms to each entry. When it is off, padding is removed only if TruncationPaddingApplied says
// there is some, so durations that were never padded stay as they are.
void TCDBurnForm::ApplyTruncationPadding() {
    // Every branch sums the entries again: the total never loses their durations.
    int32_t change = 0;
    if (PreventTruncation) {
        change = kPaddingMs;
        TruncationPaddingApplied = true;
    } else if (TruncationPaddingApplied) {
        change = -kPaddingMs;
        TruncationPaddingApplied = false;
    }
    BurnListTotalMs = 2000;
    for (size_t i = 0; i < BurnList.size(); ++i) {
        TFILEINFOFORBURN& e = *BurnList[i];
        if (change != 0) {
            e.DurationMs = PadDurationMs(e.DurationMs, change);
            e.TimeText = FormatDuration(BurnTotalMsPart(e.DurationMs));
            WriteRow(i);
        }
        BurnListTotalMs += BurnTotalMsPart(e.DurationMs);
    }
    TotalTimeLable->SetCaption(FormatDuration(BurnListTotalMs));
}

void TCDBurnForm::StopRunningAudition() {
    // A paused audition still counts as playing, so it is stopped too. With nothing playing the
    // call does nothing, which lets every command call it first.
    if (!FAuditionPlaying) return;
    AuditionSlider->Stop();
    AuditionSlider->SetEnabled(false);
}

// Marks a burn as running and disables the commands that could change the list, mode, recorder or
// window under it. The audition buttons are not among them. It remembers how each control stood
// and must be destroyed before the form, since it keeps a reference to it.
TCDBurnForm::TRunScope::TRunScope(TCDBurnForm& form) : form_(form) {
    form.burnRunning_ = true;
    if (BurnEditorLink.CommandBusy) *BurnEditorLink.CommandBusy = true;
    // Takes a pointer of any type, so buttons, other controls and menu items can share one list.
    // The old state is noted before the control is disabled; Normalize All, for example, is
    // already off in data mode and must be off again afterwards.
    auto hold = [this](auto* command) {
        held_.push_back({[command](bool enabled) { command->SetEnabled(enabled); }, command->Enabled()});
        command->SetEnabled(false);
    };
    for (TCoolButton* b : {form.BurnCDButton, form.AddSongsButton, form.RemoveSongsButton, form.ClearListButton,
                           form.MoveUpButton, form.MoveDownButton, form.NormalizeAllBtn, form.CheckFreeSpace})
        hold(b);
    for (vcl::TWinControl* c : std::initializer_list<vcl::TWinControl*>{form.radioAudioCD, form.radioDataCD,
                                                                         form.MultisessionCheck, form.comboDevices})
        hold(c);
    for (TEQBmpButton* tab : {form.RipButton, form.EditButton}) hold(tab);
    for (vcl::TMenuItem* item :
         {form.ClearMenuItem, form.OpenListMenuItem, form.ExitMenuItem, form.RipMenuItem, form.EditMenuItem})
        hold(item);
}

TCDBurnForm::TRunScope::~TRunScope() {
    for (const THeld& h : held_) h.SetEnabled(h.WasEnabled);
    form_.burnRunning_ = false;
    if (BurnEditorLink.CommandBusy) *BurnEditorLink.CommandBusy = false;
    // The focus went when its control was disabled; keys reach the window again through "Burn CD".
    if (form_.HandleAllocated() && GetActiveWindow() == form_.Handle()) {
        // Only a lost focus, or one outside this window, is moved. A control inside the window
        // that has the focus keeps it.
        const HWND focus = GetFocus();
        if (!focus || !IsChild(form_.Handle(), focus)) FocusButton(form_.BurnCDButton);
    }
}

namespace {
// Sets the editor's busy flag for a command and clears it on every way out.
struct TBusyScope {
    // Stands in for the editor's flag when no editor is linked, so the scope always has something
    // to write to. The flag is not a counter: the end of any scope sets it to false.
    bool own = false;
    bool& flag() { return BurnEditorLink.CommandBusy ? *BurnEditorLink.CommandBusy : own; }
    TBusyScope() { flag() = true; }
    ~TBusyScope() { flag() = false; }
};
}  // namespace

void TCDBurnForm::AddSongsButtonClick() {
    // This test comes before TBusyScope in the list commands. During a burn the end of such a
    // scope would clear the busy flag that TRunScope had set.
    if (burnRunning_) return;
    StopRunningAudition();
    TBusyScope busy;
    FileOpenDialog->Options = vcl::ofAllowMultiSelect | vcl::ofFileMustExist | vcl::ofHideReadOnly | vcl::ofEnableSizing;
    FileOpenDialog->DefaultExt = "MP3";
    FileOpenDialog->Filter =
        WmaEngineAvailable
            ? "All Supported Media Types(*.wav, *.mp3, *.wma, *.ogg) |*.wav; *.mp3; *.wma; *.ogg|Wave files "
              "(*.wav)|*.wav|Mp3 files (*.mp3)|*.mp3|WMA files (*.wma)|*.wma|Ogg files (*.ogg)|*.ogg"
            : "Wave, MP3  files(*.wav, *.mp3) |*.wav; *.mp3";
    if (!FileOpenDialog->Execute(Handle())) return;
    bool passed = false;
    for (int i = 0; i < FileOpenDialog->Files.Count(); ++i) {
        const std::string file = FileOpenDialog->Files[i];
        // A name typed into the dialog need not match its filter, so every file is checked here.
        // One unsuitable file is reported and the rest are still added.
        if (IsBurnableAudioFile(file)) {
            AddFile(file, false);
            passed = true;
        } else {
            Box("Error: Format of " + file + " file is not supported.", MB_OK);
        }
    }
    if (passed) AuditionButton->SetEnabled(true);
}

void TCDBurnForm::RemoveSongsButtonClick() {
    if (burnRunning_) return;
    StopRunningAudition();
    const int row = FileListView->ItemIndex();
    if (row < 0 || size_t(row) >= BurnList.size()) return;
    TBusyScope busy;
    // Removes the last row, whichever one is selected, because RefreshBurnListRows then rewrites
    // all rows from BurnList. With A, B, C and B removed, row 2 goes and rows 0 and 1 show A and
    // C, so the selection stays at the same place.
    FileListView->Items().Delete(FileListView->Items().Count() - 1);
    // The entry is taken out before the erase because its size, duration and path are still needed
    // for the totals and for deleting its file.
    std::unique_ptr<TFILEINFOFORBURN> e = std::move(BurnList[size_t(row)]);
    BurnList.erase(BurnList.begin() + row);
    if (DataMode()) BurnListTotalBytes -= EntryBytes(*e);
    else BurnListTotalMs -= BurnTotalMsPart(e->DurationMs);
    if (e->DeleteOnRemove && vcl::FileExists(e->Path)) DeleteFileA(e->Path.c_str());
    RefreshBurnListRows();
    // Drops what is left of the fixed 2000 ms once the last entry has gone, so the next AddFile
    // starts a fresh total.
    if (BurnList.empty()) BurnListTotalMs = BurnListTotalBytes = 0;
    UpdateTotalLabel();
}

void TCDBurnForm::ClearListButtonClick() {
    if (burnRunning_) return;
    StopRunningAudition();
    TBusyScope busy;
    FileListView->Items().Clear();
    // Has to run while BurnList still holds its entries, since the paths and delete marks come
    // from there.
    DeleteMarkedBurnFiles();
    FreeBurnList();
    if (DataMode()) {
        BurnListTotalBytes = 0;
        TotalTimeLable->SetCaption("0.00 MB");
    } else {
        BurnListTotalMs = 0;
        TotalTimeLable->SetCaption(FormatDuration(0));
    }
}

void TCDBurnForm::MoveUpButtonClick() {
    if (burnRunning_) return;
    StopRunningAudition();
    const int row = FileListView->ItemIndex();
    if (row <= 0 || size_t(row) >= BurnList.size()) return;
    // Swaps the contents of the two entries, Index included, and then swaps Index back. Moving row
    // 2 up leaves Index 1 at place 1 and 2 at place 2, with the files exchanged. The first row and
    // an empty selection end above.
    std::swap(*BurnList[size_t(row)], *BurnList[size_t(row - 1)]);
    std::swap(BurnList[size_t(row)]->Index, BurnList[size_t(row - 1)]->Index);
    WriteRow(size_t(row));
    WriteRow(size_t(row - 1));
    FileListView->Items()[row - 1]->SetSelected(true);
    FileListView->Items()[row - 1]->SetFocused(true);
}

void TCDBurnForm::MoveDownButtonClick() {
    if (burnRunning_) return;
    StopRunningAudition();
    const int row = FileListView->ItemIndex();
    // The last row cannot move down. The 1 is added on the left side because size() - 1 would wrap
    // round to a huge number for an empty list.
    if (row < 0 || size_t(row) + 1 >= BurnList.size()) return;
    std::swap(*BurnList[size_t(row)], *BurnList[size_t(row + 1)]);
    std::swap(BurnList[size_t(row)]->Index, BurnList[size_t(row + 1)]->Index);
    WriteRow(size_t(row));
    WriteRow(size_t(row + 1));
    FileListView->Items()[row + 1]->SetSelected(true);
    FileListView->Items()[row + 1]->SetFocused(true);
}

bool TCDBurnForm::HasNonAudioFiles() {
    for (const auto& e : BurnList)
        if (!IsBurnableAudioFile(e->Path)) return true;
    return false;
}

// Changes only the controls around the list, not the list or dataModeShown_. ModeClick can
// therefore undo a switch that was refused by calling it again with the old mode.
void TCDBurnForm::ShowModeControls(bool data) {
    if (data) {
        NormalizeAllBtn->SetEnabled(false);
        Edit1->SetEnabled(false);
        Edit1->SetColor(vcl::clMaroon);
        CheckFreeSpace->SetVisible(true);
        FreeSpaceInfoPanel->SetVisible(true);
        FreeSpaceInfoPanel->SetCaption("Free Space : ?");
        MultisessionCheck->SetEnabled(true);
        return;
    }
    NormalizeAllBtn->SetEnabled(true);
    Edit1->SetEnabled(true);
    // In data mode the lamp was forced to maroon, so its colour is taken again from the button,
    // which may still be pressed.
    Edit1->SetColor(NormalizeAllBtn->Down() ? vcl::clRed : vcl::clMaroon);
    CheckFreeSpace->SetVisible(false);
    FreeSpaceInfoPanel->SetVisible(false);
    MultisessionCheck->SetEnabled(false);
}

void TCDBurnForm::ModeClick(bool data) {
    if (data == dataModeShown_) return;
    ShowModeControls(data);
    if (data) {
        SetListMode(true);
        return;
    }
    {
        // The inner block closes this loading window before SetListMode opens its own. It is also
        // closed by hand before the save dialog, which would otherwise open with it still showing.
        TLoadingScope loading("Checking list, Please wait ...");
        if (HasNonAudioFiles() &&
            Box("Warning : Some files can not be burned on an Audio CD, they will be removed from the list.\r\n"
                "Do you want to save the list first ?",
                MB_YESNO | MB_ICONQUESTION) == IDYES) {
            loading.Close();
            // The entries that would leave stay when the list could not be saved: the switch does
            // not go on.
            if (!SaveBurnList()) {
                // Checking the radio button does not restore the controls by itself:
                // dataModeShown_ is still true, so the click it causes ends at once in ModeClick.
                // The explicit call below does that work.
                radioDataCD->SetChecked(true);
                ShowModeControls(true);
                return;
            }
        }
    }
    SetListMode(false);
}

// Rebuilds the list by adding every entry again, because the columns, the total and the rules for
// accepting a file depend on the mode. AddFile asks DataMode(), so the radio button must already
// stand at the new mode. Durations are read afresh from the files and padded once.
void TCDBurnForm::SetListMode(bool data) {
    dataModeShown_ = data;
    FileListView->Columns()[0]->SetCaption(data ? "Name" : "Title");
    FileListView->Columns()[2]->SetCaption(data ? "Size (MB)" : "Time");
    MultisessionCheck->SetEnabled(data);
    Label4->SetCaption(data ? "Total Size Required By All Tracks" : "Total Time Required By All Tracks");
    TotalTimeLable->SetCaption(data ? "0.0 MB" : "00:00:00");
    if (BurnList.empty()) return;
    TLoadingScope loading("Updating list, Please wait ...");
    FileListView->Items().Clear();
    // The old entries move aside, so AddFile starts with an empty list and does not take them for
    // duplicates. They live until the end of the method, where their paths and delete marks are
    // still needed.
    std::vector<std::unique_ptr<TFILEINFOFORBURN>> snapshot = std::move(BurnList);
    BurnList.clear();
    BurnListTotalMs = BurnListTotalBytes = 0;
    TotalTimeLable->SetCaption("00:00:00");
    for (const auto& e : snapshot) {
        if (e->Path.empty()) continue;
        const bool keep = data || IsBurnableAudioFile(e->Path);
        // An entry that leaves the list takes its ripped file with it: nothing else would delete it.
        if ((!keep || !AddFile(e->Path, e->DeleteOnRemove)) && e->DeleteOnRemove && vcl::FileExists(e->Path) &&
            !IsFileInBurnList(e->Path))
            DeleteFileA(e->Path.c_str());
    }
}

bool TCDBurnForm::SaveBurnListTo(const std::string& file) {
    // Only the paths are saved, in list order. Tags, lengths and sizes are read again when the
    // list is loaded, and the delete marks are not kept.
    std::vector<std::string> paths;
    for (const auto& e : BurnList) paths.push_back(e->Path);
    return WriteBurnListFile(file, paths);
}

// False means only that writing failed. An empty list and a cancelled dialog both give true, so a
// switch to audio mode goes on after a cancel.
bool TCDBurnForm::SaveBurnList() {
    if (BurnList.empty()) return true;
    FileSaveDialog->Filter = kBurnListFilter;
    FileSaveDialog->DefaultExt = kBurnListExtension;
    FileSaveDialog->FileName.clear();
    FileSaveDialog->Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofEnableSizing;
    if (!FileSaveDialog->Execute(Handle())) return true;
    const std::string file = FileSaveDialog->FileName;
    if (SaveBurnListTo(file)) return true;
    Box("Error: The burn list could not be saved to\r\n" + file +
            "\r\n\r\nThe file may be read-only, its folder protected or its disk full. A list file already there "
            "keeps its old list.",
        MB_OK | MB_ICONERROR);
    return false;
}

// Replaces the present list, which is cleared first along with any files it owned. The new entries
// are added without the delete mark, so removing them later leaves the user's files on disk. Which
// paths are taken depends on the mode in force.
void TCDBurnForm::LoadBurnListFrom(const std::string& file) {
    ClearListButtonClick();
    const BurnListSelection chosen = SelectBurnListFiles(ReadBurnListFile(file), DataMode());
    for (const std::string& path : chosen.paths) AddFile(path, false);
    if (chosen.skipped) Box("Some files are invalid or does not exists", MB_OK | MB_ICONINFORMATION);
}

void TCDBurnForm::LoadBurnList() {
    if (burnRunning_) return;
    FileOpenDialog->Filter = kBurnListFilter;
    FileOpenDialog->DefaultExt = kBurnListExtension;
    FileOpenDialog->FileName.clear();
    FileOpenDialog->Options = vcl::ofHideReadOnly | vcl::ofEnableSizing;
    if (FileOpenDialog->Execute(Handle())) LoadBurnListFrom(FileOpenDialog->FileName);
}

// Audition.

void TCDBurnForm::AuditionButtonClick() {
    // The file comes from the selected row of the view. Without a selection nothing happens, not
    // even a message.
    const int row = FileListView->ItemIndex();
    if (row < 0) return;
    std::string path = FileListView->Items()[row]->SubItems().Count() > 4 ? FileListView->Items()[row]->SubItems()[4] : "";
    if (path.empty()) {
        Box("Error: No file selcted to burn. Make sure burn list in not empty.", MB_OK | MB_ICONERROR);
        return;
    }
    if (vcl::ExtractFileExt(path).empty()) path += ".wav";
    const std::string ext = UpperExt(path);
    if (ext != ".WAV" && ext != ".MP3" && ext != ".OGG" && ext != ".WMA") {
        Box("Arvane Audio Kestrune supports only .wav, .mp3, .wma and .ogg files.", MB_OK);
        return;
    }
    // Audition also serves as the resume button. The slider still has its file and position, so it
    // only plays on; the selected row does not choose the file here, although it had to pass the
    // checks above.
    if (AuditionPaused) {
        AuditionSlider->Play();
        AuditionPaused = false;
        AuditionButton->SetEnabled(false);
        StopButton->SetEnabled(true);
        PauseButton->SetEnabled(true);
        FocusButton(PauseButton);
        return;
    }
    if (!vcl::FileExists(path)) {
        Box("Error: File selected for audition does not exist", MB_OK | MB_ICONERROR);
        return;
    }
    AuditionSlider->Invalidate();
    AuditionSlider->SetEnabled(true);
    try {
        AuditionSlider->SetFileName(path);
    } catch (...) {
        // The slider refused the file and says why; nothing plays, so it is no use to the user.
        AuditionSlider->SetEnabled(false);
        throw;
    }
    // Stays at -1 when the decoder for the file is missing or fails, and every branch then meets
    // the same error below. A length of 0 is refused there too.
    int32_t length = -1;
    if (ext == ".WAV") {
        TCorvashFileInfo info{};
        if (PlayerEngine.AudioGetFileInfo && PlayerEngine.AudioGetFileInfo(&info, path.c_str(), 0, 1) == 0)
            length = int32_t(std::min<uint32_t>(info.milliseconds, 0x7FFFFFFF));
    } else if (ext == ".MP3") {
        auto& nestovar = NestovarLibrary();
        if (nestovar.GetLengthOfMp3File) length = nestovar.GetLengthOfMp3File(path.c_str());
    } else if (ext == ".WMA") {
        if (!WmaEngineAvailable) {
            if (Box(kWmaCodecQuestion, MB_YESNO | MB_ICONINFORMATION, "Codec Not Found") == IDYES) OpenPage("wmasupport/");
            return;
        }
        auto info = std::make_unique<TWmaFileInfo>();
        std::memset(info.get(), 0, sizeof(TWmaFileInfo));
        std::strncpy(info->FilePath, path.c_str(), sizeof info->FilePath - 1);
        if (WmatoWaveForm && WmatoWaveForm->GetFileInfo(info.get()) == 0) length = info->DurationMs;
    } else {
        double seconds = 0;
        auto& quendry = QuendryLibrary();
        if (quendry.GetLengthOfVorbisFile && quendry.GetLengthOfVorbisFile(path.c_str(), &seconds) == 0)
            length = WholeSecondsToMs(seconds);
    }
    if (length <= 0) {
        AuditionSlider->SetEnabled(false);
        Box("Unable to extract song information", MB_OK);
        return;
    }
    // Positions run from 0 in milliseconds, so a length of 1000 gives a maximum of 999. A length
    // of at least 1 was assured above, which keeps the maximum from going negative.
    AuditionSlider->SetMax(length - 1);
    AuditionSlider->SetNotifyWindow(Handle());
    int32_t device = 0;
    if (AuditionSlider->GetPreferredOutputDevice(device) == 0) AuditionSlider->Device = uint32_t(device);
    AuditionSlider->SetMin(0);
    const int result = AuditionSlider->Play();
    // StopButtonClick returns buttons, flags and slider to idle before any question appears. Only
    // result 405 leads to that question; other failures end here without a message.
    if (result != 0) {
        StopButtonClick();
        if (result == 405 && AskResourceMessage(Handle(), TStringId(229), MB_YESNO | MB_ICONWARNING) == IDYES)
            OpenPage("?url=ktrmp3codec");
        return;
    }
    // Set only once Play has succeeded, so StopRunningAudition and a double-click do not try to
    // stop an audition that never began.
    FAuditionPlaying = true;
    StopButton->SetEnabled(true);
    PauseButton->SetEnabled(true);
    AuditionButton->SetEnabled(false);
    FocusButton(PauseButton);
}

void TCDBurnForm::PauseButtonClick() {
    AuditionSlider->Pause();
    // FAuditionPlaying stays true during a pause, so leaving the window or changing the list still
    // stops the file. AuditionPaused is what makes the next Audition click resume.
    AuditionPaused = true;
    AuditionButton->SetEnabled(true);
    PauseButton->SetEnabled(false);
    FocusButton(AuditionButton);
}

// Sets every flag and button itself and does not wait for the slider's message, so it also works
// as a reset after a failed start.
void TCDBurnForm::StopButtonClick() {
    FAuditionPlaying = false;
    StopButton->SetEnabled(false);
    PauseButton->SetEnabled(false);
    AuditionButton->SetEnabled(true);
    AuditionPaused = false;
    AuditionSlider->Stop();
    AuditionSlider->SetEnabled(false);
}

void TCDBurnForm::FileListViewDblClick() {
    // A double-click always starts the chosen row from its beginning. The old audition is stopped
    // first, since a paused one would otherwise be resumed by AuditionButtonClick.
    if (FAuditionPlaying) {
        if (AuditionPaused) AuditionSlider->Play();
        StopButtonClick();
        // Lets a stop message that is already waiting be handled now. Arriving after the new
        // start, it would mark that audition as ended and disable its buttons.
        vcl::Application->ProcessMessages();
    }
    AuditionButtonClick();
}

// Switching and keys.

void TCDBurnForm::SwitchTo(vcl::TCustomForm* other, bool copyBounds) { cdwindow::SwitchWindow(this, other, copyBounds); }

// The tab passes this window's bounds to the other one, while the menu entry for the same window
// does not. Both go nowhere when the rip engine is not available.
void TCDBurnForm::RipButtonClick() {
    StopRunningAudition();
    if (IsRipEngineAvailable()) SwitchTo(CDRipForm, true);
}

void TCDBurnForm::EditButtonClick() {
    StopRunningAudition();
    SwitchTo(BurnEditorLink.MainWindow ? BurnEditorLink.MainWindow() : nullptr, true);
}

void TCDBurnForm::RipMenuItemClick() {
    StopRunningAudition();
    if (IsRipEngineAvailable()) SwitchTo(CDRipForm, false);
}

void TCDBurnForm::EditMenuItemClick() {
    StopRunningAudition();
    SwitchTo(BurnEditorLink.MainWindow ? BurnEditorLink.MainWindow() : nullptr, false);
}

void TCDBurnForm::FormKeyDown(WORD& key, vcl::TShiftState shift) {
    // A control the window holds (a burn is running) takes no key.
    auto press = [](vcl::TWinControl* c) {
        if (c->Enabled()) SimulateClick(c->Handle());
    };
    // The shift state must match exactly, so Ctrl+Shift+B does nothing. Pressing goes through the
    // button itself, which means that a shortcut and a mouse click take the same path.
    if (shift == vcl::ssCtrl) {
        if (key == 'B') press(BurnCDButton);
        return;
    }
    if (shift != vcl::ssAlt) return;
    switch (key) {
    case VK_UP: press(MoveUpButton); break;
    case VK_DOWN: press(MoveDownButton); break;
    case VK_INSERT: press(AddSongsButton); break;
    case VK_DELETE: press(RemoveSongsButton); break;
    case 'A': press(AuditionButton); break;
    case 'C': press(ClearListButton); break;
    case 'P': press(PauseButton); break;
    case 'S': press(StopButton); break;
    case 'N': press(NormalizeAllBtn); break;
    case 'D':
        // On systems without recorder support, and for Check Free Space in audio mode, the control
        // is hidden but may still be enabled. The visibility test keeps its key from working
        // unseen.
        if (radioDataCD->Visible() && GroupBox2->Visible()) press(radioDataCD);
        break;
    case 'M':
        if (MultisessionCheck->Visible() && GroupBox2->Visible()) press(MultisessionCheck);
        break;
    case 'O':
        if (radioAudioCD->Visible() && GroupBox2->Visible()) press(radioAudioCD);
        break;
    case 'R':
        if (CheckFreeSpace->Visible()) press(CheckFreeSpace);
        break;
    default: return;
    }
    // Marks the key as used so that it is not handled further. Keys that are not in the list
    // returned above and go on unchanged.
    key = 0;
}

// Places everything from the window's client size, and the order matters: the list's height is set
// first, the totals and slider hang from its lower edge, and the buttons are measured from the
// window's bottom. Negative sizes are cut to 0 for very small windows.
void TCDBurnForm::FormResize() {
    const int w = ClientWidth(), h = ClientHeight();
    const int bh = AuditionButton->Height();
    FileListView->SetLeft(10);
    FileListView->SetWidth(std::max(0, w - 20));
    FileListView->SetHeight(std::max(0, h - FileListView->Top() - 2 * bh - AuditionSlider->Height() -
                                            TotalTimeLable->Height() - 40));
    const int below = FileListView->Top() + FileListView->Height() + 5;
    TotalTimeLable->SetBounds(w - 40 - TotalTimeLable->Width(), below, TotalTimeLable->Width(), TotalTimeLable->Height());
    Label4->SetBounds(TotalTimeLable->Left() - 8 - Label4->Width(), below, Label4->Width(), Label4->Height());
    AuditionSlider->SetBounds((w - AuditionSlider->Width()) / 2, below + TotalTimeLable->Height() + 5,
                              AuditionSlider->Width(), AuditionSlider->Height());
    comboDevices->SetLeft(w - 16 - comboDevices->Width());
    RecorderLabel->SetLeft(comboDevices->Left() - 6 - RecorderLabel->Width());
    // The logo right of the tabs, above the recorder box.
    cdwindow::PlaceLogoBesideTabs(*KTRImage, {RipButton, EditButton, BurnButton, PlusButton}, w - 8, 0,
                                  comboDevices->Top());
    const int bw = BurnCDButton->Width();
    // The gap grows with the window. A list 665 wide, a group of 170 and buttons of 90 leave 665 -
    // 170 - 90 - 20 = 385, and 385 / 25 gives 15 pixels.
    const int g = std::max(0, (FileListView->Width() - GroupBox2->Width() - bw - 20) / 25);
    const int top = h - 2 * bh - 20;
    // Centres five blocks with four gaps: three columns of buttons, the Options group and the
    // Normalize/Burn column. With a window 685 wide, buttons of 90 and a gap of 15 they take 590
    // pixels, so the first starts at 47.
    int left = (w - (GroupBox2->Width() + 4 * bw + 4 * g)) / 2;
    for (auto [upper, lower] : {std::pair<TCoolButton*, TCoolButton*>{AddSongsButton, AuditionButton},
                                {RemoveSongsButton, PauseButton},
                                {ClearListButton, StopButton}}) {
        upper->SetBounds(left, top, bw, bh);
        lower->SetBounds(left, top + 33, bw, bh);
        left += bw + g;
    }
    GroupBox2->SetBounds(left, top - 5, GroupBox2->Width(), GroupBox2->Height());
    left += GroupBox2->Width() + g;
    NormalizeAllBtn->SetBounds(left, top, bw, bh);
    BurnCDButton->SetBounds(left, top + 33, bw, bh);
    Edit1->SetBounds(left + bw + 3, top + 5, Edit1->Width(), Edit1->Height());
    // The row above the list, from "Check Free Space" on: the free-space panel, Move Up and Move Down.
    const int rowTop = FileListView->Top() - bh - 6;
    // This row is built from left to right, each control starting where the one before it ends.
    // The two left-hand ones keep their room in audio mode too, so Move Up and Move Down do not
    // jump when the mode changes.
    CheckFreeSpace->SetBounds(Label1->Left() + Label1->Width() + g, rowTop, CheckFreeSpace->Width(), bh);
    left = CheckFreeSpace->Left() + CheckFreeSpace->Width() + g;
    FreeSpaceInfoPanel->SetBounds(left, rowTop, FreeSpaceInfoPanel->Width(), bh);
    left += FreeSpaceInfoPanel->Width() + g;
    MoveUpButton->SetBounds(left, rowTop, bw, bh);
    MoveDownButton->SetBounds(left + bw + g, rowTop, bw, bh);
    Repaint();
    RepaintCoolButtons(this);
}
