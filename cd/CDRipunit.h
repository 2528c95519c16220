// The rip window: the CD drives, the audio tracks of the selected drive, the rip of the ticked tracks
// to new editor documents or to the burn list, the CD information lookup, and the switches to the
// editor and burn windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/CoolButton.h"
#include "controls/CoolForm.h"
#include "controls/EQBmpBtn.h"
#include "controls/ProductLogo.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

// Rows of the track list, and the title and tag slots of a disc (slot n is track n; 0 is unused).
constexpr int kMaxTrackRows = 99;
constexpr int kDiscSlots = kMaxTrackRows + 1;
constexpr uint32_t kTagBlockBytes = 4096;

struct TTRACKINFO {
    int32_t RowNumber;   // 1-based among the listed audio tracks
    int32_t State;       // 0 listed, 1 ripped into the work folder for the burn list
    std::string Path;
    int32_t DiscTrack;   // 0-based on the disc, data tracks counted
    int32_t Seconds;
};

class TCddbDisc;

struct TCDDBinfo {
    int32_t DriveNumber = 0;  // 1-based
    std::string Artist = "Not Available";
    std::string Album = "Not Available";
    std::string Titles[kDiscSlots];
    bool Valid = false;
    std::shared_ptr<TCddbDisc> Disc;
    bool LookupPending = false;
    std::unique_ptr<uint8_t[]> Tags[kDiscSlots];  // kTagBlockBytes each, or empty
    int32_t TrackCount = 0;
    // The disc key of the listing the lookup was made for: the results are shown again for that disc only.
    std::string Key;
};

struct TFILELISTS {
    std::string FileName;
    int32_t Row;  // 0-based
};

// What the rip window asks of the editor, which links this library and fills these at start-up.
struct TRipEditorLink {
    bool* CommandBusy = nullptr;
    std::function<vcl::TCustomForm*()> MainWindow;
    std::function<std::string()> GetTempWaveFileName;  // a new empty temp file
    std::function<void(const std::string& path, const std::string& title)> OpenWaveAsNewDocument;
    std::function<void(const std::string& path, const uint8_t* tag, uint32_t length)> WriteId3ChunkToWave;
    std::function<void(const std::string& url)> OpenWebPage;  // a maker's page through its web link
    std::function<void()> ShowRipPreferences;
    // Whether the mixer helper finds the record source selected (how class 7 tells the current device).
    std::function<bool(int index)> IsCurrentInputSourceSelected;
};
extern TRipEditorLink RipEditorLink;

// RipStatus values.
enum : int32_t {
    kRipOk = 0,
    kRipCancelled = 5,
    kRipUnreadable = 6,
    kRipRunning = 10,
    kRipLibraryDone = 11,
    kRipAnalogRecording = 12,
};

// Process-wide state of the rip window.
extern bool UseRippingLibrary, RippingLibraryReady, CDEngineReady, RipBusy, AuditionPlaying, ListingTracks,
    NewDiscPending, AnalogMethod, LowCddbVersion, RecordSourcePrepared, RipToEditMode, NotFirstTrack;
extern int32_t RipStatus, CurrentRecordSource, DriveCount;
// The record volume found when the record source was selected, and whether the CD line was muted then.
extern int32_t SavedRecordVolume;
extern bool CDLineWasMuted;
extern std::string WorkFolder, DiscKey;
extern std::vector<std::unique_ptr<TTRACKINFO>> TrackList;
extern std::vector<std::unique_ptr<TCDDBinfo>> DiscInfoList;
extern std::vector<TFILELISTS> RippedFiles;

// Whether a rip engine can be used; asks about downloading one when none can (editor, burn window).
bool IsRipEngineAvailable();
// Deletes every file the track list names (the burn window's clean-up of rip-to-burn files).
void DeleteRippedFiles();
int32_t TrackIndexOfRow(int row);
// The smallest N for which no file WorkFolder + "Disk" + N + "*.wav" exists.
int FindFreeDiskNumber();
// Kilobytes a rip of that many seconds of CD audio needs.
uint64_t RipRoomNeededKb(uint32_t seconds);
bool HasRoomInWorkFolder(uint32_t seconds);
bool HasRoomInTempFolder(uint32_t seconds);
// Free bytes on a drive ("C:\"); a test seam.
extern bool (*RipFreeBytes)(const std::string& root, uint64_t& freeBytes);
// "  hh:mm:ss" of a length in frames.
std::string TrackTimeText(int32_t frames);
// A caption without the characters a file name cannot hold.
std::string CleanTrackCaption(const std::string& caption);
// The file a rip to burn writes for a row's caption: the work folder's file of that name, with ".wav"
// added unless the name ends so.
std::string BurnTarget(const std::string& caption);

class TRippingProgressFrm;

class TCDRipForm : public TCoolForm {
public:
    explicit TCDRipForm(vcl::TComponent* owner);
    ~TCDRipForm() override;

    void RefreshList();
    void EnumerateDrives();
    int CheckedRowCount();
    int LastCheckedRow();
    uint32_t CheckedTracksSeconds();
    bool PrepareTrackFileName(int row);
    // The rip status of the track; empty when the rip never started (its message was shown).
    std::optional<int32_t> RipTrackDigitally(int drive, int index, int row, const std::string& path,
                                             const std::string& caption);

    void RefreshButtonClick();
    void RipToEditButtonClick();
    void RipToBurnButtonClick();
    void AuditionButtonClick();
    void StopButtonClick();
    void RippingMethodClick();
    // Selects Digital (0) or Analog (1) and runs RippingMethodClick once, as the keys do.
    void ChooseRippingMethod(int index);
    void SelectAllButtonClick();
    void ClearAllButtonClick();
    void EditButtonClick();
    void EditMenuItemClick();
    void BurnButtonClick();
    void BurnMenuItemClick();
    void RipExitClick();
    void LookupDisc();
    void LookupDiscClick();
    void downloadTracksBtnClick();
    void AutoLookupClick();
    void ExtendedInfoClick();
    void CDDBOptionsClick();
    void AboutCDDBClick();
    // Whether a disc can be looked up with the engine in use.
    bool LookupPossible() const;
    void FormKeyUp(WORD& key, vcl::TShiftState shift);
    void FormResize();
    // The device-change message, as the system sends it.
    bool WMDeviceChange(vcl::TMessage& message);

    // The record source and record volume of the analog rip.
    void SelectCDRecordSource();
    void ShowRecordVolume();
    void RecSourceComboBoxChange();
    bool MixerControlChange(vcl::TMessage& message);
    // Puts back the record volume and the CD line's mute as they were before the first analog rip.
    void RestoreRecordSource();

    // The progress window of the rip running now (null between tracks).
    TRippingProgressFrm* RippingProgress() const { return progress_; }
    int SelectedDrive() { return DriveListComboBox->ItemIndex(); }

    vcl::TLabel* DrivesLabel = nullptr;
    vcl::TComboBox* DriveListComboBox = nullptr;
    vcl::TListView* TrackListView = nullptr;
    vcl::TLabel* ArtistLabel = nullptr;
    vcl::TLabel* AlbumLabel = nullptr;
    vcl::TEdit* ArtistNameEditBox = nullptr;
    vcl::TEdit* AlbumNameEditBox = nullptr;
    vcl::TRadioGroup* RippingMethod = nullptr;
    vcl::TLabel* RecordingSourceLabel = nullptr;
    vcl::TComboBox* RecSourceComboBox = nullptr;
    TCoolButton* RefreshButton = nullptr;
    TCoolButton* downloadTracksBtn = nullptr;
    TCoolButton* AuditionButton = nullptr;
    TCoolButton* StopButton = nullptr;
    TCoolButton* RipToEditButton = nullptr;
    TCoolButton* RipToBurnButton = nullptr;
    TCoolButton* RipToMusicLibrary = nullptr;
    TEQBmpButton* RipButton = nullptr;
    TEQBmpButton* EditButton = nullptr;
    TEQBmpButton* BurnButton = nullptr;
    TEQBmpButton* PlusButton = nullptr;
    TLogoImage* KTRImage = nullptr;
    TEQBmpButton* SelectAllButton = nullptr;
    TEQBmpButton* ClearAllButton = nullptr;
    vcl::TTimer* CDRefreshTimer = nullptr;

    vcl::TMainMenu* RipFormMainMenu = nullptr;
    vcl::TMenuItem* RipMenuItem = nullptr;
    vcl::TMenuItem* EditMenuItem = nullptr;
    vcl::TMenuItem* BurnMenuItem = nullptr;
    vcl::TMenuItem* PlusMenuItem = nullptr;
    vcl::TMenuItem* LookupDiscItem = nullptr;
    vcl::TMenuItem* ExtendedInfoItem = nullptr;
    vcl::TMenuItem* AutoLookupItem = nullptr;
    vcl::TMenuItem* CDDBOptionsItem = nullptr;

    int FSelectedDrive = 0;
    bool FLookupAllowed = false;
    bool FRipToWorkFolder = false;

private:
    void BuildControls();
    void BuildMenu();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void InitRippingLibrary();
    void InitCDEngine();
    void StopAudition();
    void ResetDiscInfo(TCDDBinfo& d);
    void ClearTrackList();
    void AddTrack(int32_t row, int32_t discTrack, const std::string& caption, int32_t frames);
    void DisableRipButtons();
    TCDDBinfo* SelectedDiscInfo();
    void ListTracks();
    // Shows again what an earlier lookup found for the drive's disc, just listed anew.
    void ShowFoundDiscInfo(TCDDBinfo& d);
    void RipSelectedTracks(bool toEdit);
    // Whether another ticked row's file in a rip to burn is the file: an earlier row's as it will be
    // written, and with laterRows, a later row's as its caption cleans.
    bool TakenByAnotherRow(int row, const std::string& file, bool laterRows);
    void ShowRipMessage(bool toEdit, int id, const std::vector<vcl::FormatArg>& args = {});
    bool CheckBurnEngine();
    void SwitchTo(vcl::TCustomForm* other, bool copyBounds);
    void CreateCddbControl();
    void ReleaseCddbControl();
    bool comInitialised_ = false;
    bool destroyed_ = false;
    TRippingProgressFrm* progress_ = nullptr;
    // Per row of the job in hand: the empty temp file that reserves the name its track is written under
    // (every track of a rip to edit; a track of a rip to burn that replaces an existing file).
    std::vector<std::string> jobTemps_;
    // The drive whose tracks the rows show; -1 before the first listing.
    int listedDrive_ = -1;
};

// Made at program start, lives until the program ends.
extern TCDRipForm* CDRipForm;

// The per-track progress window of the ripping library's extraction.
class TRippingProgressFrm : public vcl::TForm {
public:
    explicit TRippingProgressFrm(vcl::TComponent* owner);
    void RippingTimer32Timer();
    void CancelButtonClick();

    vcl::TProgressBar* RippingProgressBar = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TTimer* RippingTimer32 = nullptr;
};
