// The burn window: the burn list with its totals and list files, the audition of listed files, the
// recorder choice, the switches to the editor and rip windows, and the burn run.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AuditionSlider.h"
#include "controls/CoolButton.h"
#include "controls/CoolForm.h"
#include "controls/EQBmpBtn.h"
#include "controls/ProductLogo.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "services/ResultCodes.h"
#include "vcl/StdCtrls.h"

class TID3v2;

// One entry of the burn list.
struct TFILEINFOFORBURN {
    int32_t Index = 0;
    std::string Path;
    std::string TimeText;
    std::string SizeText;
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Genre;
    int32_t DurationMs = 0;  // with the truncation padding when it applies
    bool DeleteOnRemove = false;
};

// One track of an audio burn, placed for the run.
struct TFILEINFOFORNORMALIZE {
    int32_t Row = 0;
    std::string SourcePath;
    std::string WavePath;
    int32_t Kind = 1;  // 1 WAV and others, 2 MP3, 3 WMA, 5 Ogg Vorbis
    int32_t BitRate = 0;
    int32_t Reserved = 0;
    bool Prepared = false;
};

// The normalising effect as the burn run drives it. The editor's effect host fills it from the
// first loaded plug-in whose name holds "Normalize".
struct TNormalizeEngine {
    std::string Name;
    void* ParamBlock = nullptr;
    int32_t ParamBlockSize = 0;
    std::function<int32_t(const WAVEFORMATEX* format, const std::string& source, uint32_t caret, uint32_t selStart,
                          uint32_t selEnd, uint32_t blockSize)>
        SetParams;
    std::function<int32_t(const void* input, void* output, int32_t* inputBytes, int32_t* outputBytes)> Apply;
    std::function<void()> Abort;
    std::function<void()> FreeBuffers;
    std::function<TStringId(int32_t code)> ErrorToMessageId;
};

// What the burn window asks of the editor, which links this library and fills these at start-up.
struct TBurnEditorLink {
    bool* CommandBusy = nullptr;
    std::function<vcl::TCustomForm*()> MainWindow;
    std::function<void(const std::string& url)> OpenWebPage;
    std::function<void()> ReloadCurrentDocument;
    // The tag of a WAV file's "id3 " chunk; false when there is none.
    std::function<bool(const std::string& path, TID3v2& tag)> ReadId3ChunkFromWave;
    // The first normalising plug-in; false when none is loaded.
    std::function<bool(TNormalizeEngine& engine)> FindNormalizeEngine;
    // Runs the modal progress window over a poll until the poll reports an end state.
    std::function<void(const std::string& caption, bool showCancel,
                       std::function<int32_t(bool cancel, int32_t* state)> poll)>
        RunProgress;
    // Copies with the progress window; 0 or the message id already shown.
    std::function<int32_t(const std::string& source, const std::string& target, const std::string& caption)>
        CopyFileWithProgressDialog;
    std::function<std::string()> GetTempWaveFileName;
    // Lets go of the editor's locks on a file (an open document holds its files), so that the file can
    // be replaced; the call it gives back takes them again.
    std::function<std::function<void()>(const std::string& path)> ReleaseFileLocks;
    // The editor's loading window, shown over long list rebuilds.
    std::function<void(const std::string& text)> ShowLoadingMessage;
    std::function<void()> HideLoadingMessage;
};
extern TBurnEditorLink BurnEditorLink;

// Unit-level values of the burn run and its dialogs.
extern int32_t BurnSpeed;  // 1, 2, 0 the fastest, 99 the engine's default
extern bool BurnSpeedAccepted;
extern bool PreventTruncation;
extern bool TruncationPaddingApplied;
extern int32_t BurnDataDisc, BurnMultisession, BurnDataFlag;
extern std::string BurnVolumeLabel;
extern bool UseLobbarn;
extern bool AuditionPaused;
extern bool WmaEngineAvailable;
// The list's totals, in 64 bits: several long or large files pass what 32 bits hold.
extern uint64_t BurnListTotalMs;
extern uint64_t BurnListTotalBytes;

// Starts the thread of a burn through the Windows-path engine; null when it cannot be started. Tests
// put a starter that fails in its place.
extern HANDLE (*BurnThreadStarter)(LPTHREAD_START_ROUTINE proc, LPVOID argument);

// A string-table text in a box captioned "Arvane Audio Kestrune"; the box's answer.
int AskResourceMessage(HWND owner, TStringId id, unsigned flags, const std::vector<vcl::FormatArg>& args = {});

// Hours (two digits at least), minutes and seconds joined by ":".
std::string FormatDuration(uint64_t ms);
// An entry's share of the total time: a negative duration (a reader's failure) counts as none.
uint64_t BurnTotalMsPart(int32_t durationMs);
// An entry's duration with the truncation padding added (or taken off), kept within 0..INT32_MAX: a
// long duration stays at the largest one, and taking the padding off one that never had it gives 0.
int32_t PadDurationMs(int32_t durationMs, int32_t changeMs);
// The duration of a RIFF WAVE file. True when its format is not supported (also a rate of 0); false
// otherwise, with hasDuration telling whether the file gave one.
bool ReadWaveLengthMs(const std::string& path, int32_t& durationMs, bool* hasDuration = nullptr);
// The rounded milliseconds of dataBytes of frames of bytesPerFrame at rate, at most what leaves room for
// the truncation padding in an int32; 0 without a frame size or a rate.
int32_t WaveDurationMs(uint64_t dataBytes, uint32_t bytesPerFrame, uint32_t rate);
// The ASX playlist line of a wave path, its path written with XML's character references.
std::string AsxPlaylistLine(const std::string& wavePath);
// Writes the playlist into the temp-files folder; the file's name, or empty on failure.
std::string WriteAsxPlaylist(int32_t count, char** paths);
// Deletes a written playlist with the empty file that reserved its name.
void DeleteAsxPlaylist(const std::string& playlist);
// The command line that starts the burning program on a playlist, both paths quoted.
std::string LobbarnCommandLine(const std::string& program, const std::string& playlist);

// Every burning engine writes only the disc's own audio, 44,100 Hz 16-bit stereo PCM, and fails on
// any other wave after the tracks before it are written. The format of a wave that an audio CD
// cannot take as it is, in words ("22,050 Hz 8-bit mono"); empty when it can.
std::string CdAudioFormatProblem(const WAVEFORMATEX& format);
// Why a wave file cannot be burned as it is ("is 22,050 Hz 8-bit mono", or for a decoded track
// "decodes to ..."); empty when it can.
std::string CdAudioRefusal(const std::string& wave, bool decoded = false);
struct TRefusedTrack {
    std::string Path;  // the listed file
    std::string Why;
};
// The box that names the refused files and why.
std::string CdAudioRefusalMessage(const std::vector<TRefusedTrack>& refused);
// The box that names the listed files the normalised audio could not be written back to.
std::string WriteBackFailureMessage(const std::vector<std::string>& files);

// Adds one file to the burn list; true when added or already listed, false when refused.
bool AddFileToBurnList(const std::string& path, bool deleteOnRemove);
// What the burn list shows of an MP3 file: title, artist, album and genre from its ID3v2 tag (its ID3v1 tag
// when it has none) and the decoder's length (0 without the decoder). False when the decoder finds no sound.
bool ReadMp3ForBurnList(const std::string& path, std::string& title, std::string& artist, std::string& album,
                        std::string& genre, int32_t& durationMs);

// Whether the CD engine's class is registered with an existing server file.
bool IsCDEngineRegistered();
// The outside burning program's registered path when that file exists, else empty.
std::string GetLobbarnPath();
// Whether some burning path can be used; asks about downloading one when none can.
bool IsBurnEngineAvailable();

class TCDBurnForm : public TCoolForm {
public:
    explicit TCDBurnForm(vcl::TComponent* owner);
    ~TCDBurnForm() override;

    // The burn list.
    std::vector<std::unique_ptr<TFILEINFOFORBURN>> BurnList;
    bool IsFileInBurnList(const std::string& path);
    bool AddFile(const std::string& path, bool deleteOnRemove);
    bool DataMode() const;
    void RefreshBurnListRows();
    void FreeBurnList();
    void DeleteMarkedBurnFiles();
    void RemoveMarkedEntries();
    void ApplyTruncationPadding();
    // False when the chosen file could not be written (the user is told); a cancelled dialog is true.
    bool SaveBurnList();
    void LoadBurnList();
    // The list files without their dialogs.
    bool SaveBurnListTo(const std::string& file);
    void LoadBurnListFrom(const std::string& file);
    void SetListMode(bool data);
    bool HasNonAudioFiles();
    void UpdateTotalLabel();

    void AddSongsButtonClick();
    void RemoveSongsButtonClick();
    void ClearListButtonClick();
    void MoveUpButtonClick();
    void MoveDownButtonClick();
    void ModeClick(bool data);

    // Audition.
    void AuditionButtonClick();
    void PauseButtonClick();
    void StopButtonClick();
    void FileListViewDblClick();
    bool FAuditionPlaying = false;

    // Recorders.
    void EnumerateRecorders();
    void comboDevicesClick();
    void comboDevicesDrawItem(int index, const RECT& rect, vcl::TOwnerDrawState state);

    // Window switching and keys.
    void RipButtonClick();
    void EditButtonClick();
    void RipMenuItemClick();
    void EditMenuItemClick();
    void FormKeyDown(WORD& key, vcl::TShiftState shift);
    void FormResize();

    // The burn run. One at a time: from "Burn CD" until its engine has ended and its clean-up is done,
    // the commands that change the list, start a burn or leave the window are disabled and refused.
    void BurnCDButtonClick();
    bool CheckDataDisc();
    std::string PrepareMp3Track(const std::string& source);
    std::string PrepareWmaTrack(const std::string& source);
    std::string ConvertOGGFileToWave(const std::string& source);
    int32_t NormalizeFile(const std::string& source, const std::string& target);
    // The write-backs give 0 when the listed file took the normalised audio, 129 when the user
    // cancelled (the write-back stops), and any other value when the file stays as it was.
    int32_t WriteBackWav(const std::string& listed, const std::string& wave);
    int32_t WriteBackMp3(const std::string& listed, const std::string& wave, int32_t bitRate);
    int32_t WriteBackWma(const std::string& listed, const std::string& wave);
    int32_t WriteBackOgg(const std::string& listed, const std::string& wave);
    // 0 once the burning program ran (burned tells whether it reported the disc written), else 422,
    // 423 or 424.
    int32_t BurnWithLobbarn(int32_t count, char** paths, bool* burned = nullptr);
    void ReadDeleteRippedFilesSetting();
    bool FDeleteRippedFiles = false;
    std::vector<std::unique_ptr<TFILEINFOFORNORMALIZE>> FNormalizeList;

    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    vcl::TLabel* TotalTimeLable = nullptr;
    vcl::TListView* FileListView = nullptr;
    TCoolButton* AddSongsButton = nullptr;
    TCoolButton* RemoveSongsButton = nullptr;
    TCoolButton* ClearListButton = nullptr;
    TCoolButton* MoveUpButton = nullptr;
    TCoolButton* MoveDownButton = nullptr;
    TCoolButton* AuditionButton = nullptr;
    TCoolButton* PauseButton = nullptr;
    TCoolButton* StopButton = nullptr;
    TAuditionSlider* AuditionSlider = nullptr;
    TCoolButton* BurnCDButton = nullptr;
    TCoolButton* NormalizeAllBtn = nullptr;
    vcl::TEdit* Edit1 = nullptr;
    vcl::TGroupBox* GroupBox2 = nullptr;
    vcl::TRadioButton* radioAudioCD = nullptr;
    vcl::TRadioButton* radioDataCD = nullptr;
    vcl::TCheckBox* MultisessionCheck = nullptr;
    TCoolButton* CheckFreeSpace = nullptr;
    vcl::TPanel* FreeSpaceInfoPanel = nullptr;
    vcl::TLabel* RecorderLabel = nullptr;
    vcl::TComboBox* comboDevices = nullptr;
    HIMAGELIST ComboImageList = nullptr;  // image 0: the recorder
    TEQBmpButton* RipButton = nullptr;
    TEQBmpButton* EditButton = nullptr;
    TEQBmpButton* BurnButton = nullptr;
    TEQBmpButton* PlusButton = nullptr;
    TLogoImage* KTRImage = nullptr;
    vcl::TOpenDialog* FileOpenDialog = nullptr;
    vcl::TSaveDialog* FileSaveDialog = nullptr;
    vcl::TMainMenu* BrunFormMainMenu = nullptr;
    vcl::TMenuItem* PlusMenuItem = nullptr;
    vcl::TMenuItem* ClearMenuItem = nullptr;
    vcl::TMenuItem* OpenListMenuItem = nullptr;
    vcl::TMenuItem* ExitMenuItem = nullptr;
    vcl::TMenuItem* RipMenuItem = nullptr;
    vcl::TMenuItem* EditMenuItem = nullptr;

private:
    void BuildControls();
    void BuildMenu();
    void ShowModeControls(bool data);
    void FormShow();
    void FormActivate();
    void FormClose();
    void StopRunningAudition();
    void WriteRow(size_t index);
    void SwitchTo(vcl::TCustomForm* other, bool copyBounds);
    bool RunBurn();
    // Burns through the engine of this system; true only when the engine reported the disc written.
    // engineResult is 0 once an engine ran.
    bool StartEngine(int32_t count, char** paths, int32_t& engineResult);
    int32_t RunNormalizeTask(TNormalizeEngine& engine, const std::string& source, const std::string& target,
                             const std::string& caption);
    struct TRecorder {
        char RecorderName[260];
        char Description[260];
        char RecorderId[260];
    };
    std::vector<std::unique_ptr<TRecorder>> recorders_;
    bool dataModeShown_ = false;  // the mode the list was last built for

    // Holds the window's commands for a burn run and gives them back, as they were, on every way out.
    class TRunScope {
    public:
        explicit TRunScope(TCDBurnForm& form);
        ~TRunScope();
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        struct THeld {
            std::function<void(bool)> SetEnabled;
            bool WasEnabled;
        };
        TCDBurnForm& form_;
        std::vector<THeld> held_;
    };
    bool burnRunning_ = false;
};

// Made at program start, lives until the program ends.
extern TCDBurnForm* CDBurnForm;
