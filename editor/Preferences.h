// The preferences window, owner of the user settings: temp and rip folders, the level test, the
// song-information offer, the update check and the engine's playback and recording devices. It
// loads and writes them and publishes them as the program's settings (services/Settings.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/Settings.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// The settings the window owns, loaded when it is created and written when it goes.
struct TPreferences {
    std::string TempPath;         // temp-files folder of this run
    std::string PendingTempPath;  // temp-files folder written at the end (used from the next run)
    std::string RipPath;
    bool AlwaysTestLevels = true;
    int32_t RecordingDevice = -1;  // -1: the engine's preferred device
    int32_t PlaybackDevice = -1;
    bool ShowSongInfo = true;
    bool CheckForUpdate = true;
};

// One entry of a device list; Index -1 is the default entry.
struct TInputDeviceStruct {
    int32_t Index;
    std::string Description;
};
struct TOutputDeviceStruct {
    int32_t Index;
    std::string Description;
};

// Selects the wanted device; when that fails, indexes 0, 1, ... below count are tried in turn
// until one succeeds. Returns 0 with *selected set, or the last failure (also when count <= 0).
int SelectDeviceWithFallback(const std::function<int(int32_t index)>& select, int32_t count, int32_t wanted,
                             int32_t* selected = nullptr);

class TPreferencesForm : public vcl::TForm {
public:
    explicit TPreferencesForm(vcl::TComponent* owner);
    ~TPreferencesForm() override;

    // HKEY_CURRENT_USER key of the settings (tests point it elsewhere before creating the window).
    static std::string SettingsKey;
    // The shell's folder browser: true with the chosen folder, false when nothing was picked.
    static std::function<bool(HWND owner, const std::string& title, std::string& folder)> BrowseForFolder;
    // HTML Help, called as HtmlHelpA is.
    static std::function<void(HWND owner, const std::string& file, UINT command, DWORD_PTR data)> ShowHtmlHelp;

    // Getters and setters for the other windows.
    std::string GetTempFilesPath();
    std::string GetRipToPath();
    bool GetCheckForUpdate() const { return FPreferences.CheckForUpdate; }
    void SetCheckForUpdate(bool value) {
        FPreferences.CheckForUpdate = value;
        PublishSettings();
    }
    bool GetShowSongInfoDialog() const { return FPreferences.ShowSongInfo; }
    void SetShowSongInfoDialog(bool value) {
        FPreferences.ShowSongInfo = value;
        PublishSettings();
    }
    bool GetAlwaysTestLevels() const { return FPreferences.AlwaysTestLevels; }
    int GetRecordingDeviceIndex() const;
    int GetPlaybackDeviceIndex() const;
    static std::string GetDefaultTempPath();
    static std::string GetDefaultRipPath();

    // The stored settings (the record-source dialog of the rip window reads the recording device).
    TPreferences FPreferences;

    vcl::TPageControl* PageControl = nullptr;
    vcl::TTabSheet* GeneralSheet = nullptr;
    vcl::TTabSheet* DevicesSheet = nullptr;
    vcl::TTabSheet* SaveSettingSheet = nullptr;
    vcl::TTabSheet* RipSettingsSheet = nullptr;
    vcl::TTabSheet* UpdatesSheet = nullptr;

    vcl::TGroupBox* TempFilesGroupBox = nullptr;
    vcl::TLabel* TempPathLabel = nullptr;
    vcl::TEdit* TempPathEdit = nullptr;
    vcl::TButton* TempDefaultButton = nullptr;
    vcl::TButton* TempBrowseButton = nullptr;
    vcl::TCheckBox* AlwaysTestLevelsCheckBox = nullptr;

    vcl::TLabel* OutputDevicesLabel = nullptr;
    vcl::TComboBox* OutputDevicesComboBox = nullptr;
    vcl::TLabel* InputDevicesLabel = nullptr;
    vcl::TComboBox* InputDevicesComboBox = nullptr;

    vcl::TBevel* SaveSettingBevel = nullptr;
    vcl::TCheckBox* SongInfoCheckBox = nullptr;

    vcl::TGroupBox* RipGroupBox = nullptr;
    vcl::TLabel* RippedPathLabel = nullptr;
    vcl::TEdit* RippedPathEdit = nullptr;
    vcl::TButton* RipBrowseButton = nullptr;
    vcl::TButton* RipDefaultButton = nullptr;

    vcl::TCheckBox* CheckForUpdateCheckBox = nullptr;

    vcl::TButton* OkButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;

    const std::vector<TInputDeviceStruct>& InputDevices() const { return FInputDevices; }
    const std::vector<TOutputDeviceStruct>& OutputDevices() const { return FOutputDevices; }

    // Code 0, or a string id of the string table.
    int LoadSettings();
    int SaveSettings();
    int BuildDeviceLists();
    void FreeDeviceLists();
    void FillDeviceCombos();

private:
    // Hands the stored settings, with the temp folder of the edit box, to the program's settings.
    void PublishSettings();
    // A change made elsewhere (the update notice) comes back into the stored settings.
    void TakeSettings(const TSettings& settings);
    void BuildControls();
    void FormCreate();
    void FormShow();
    void FormClose(vcl::TCloseAction& action);
    void OkButtonClick();
    void HelpButtonClick();
    void BrowseInto(vcl::TEdit* edit);
    // Puts the controls back to the stored settings (Cancel).
    void RestoreControls();
    // Selects the combo entry of the stored device; a device no longer listed becomes -1.
    template <class Device>
    void SelectStoredDevice(vcl::TComboBox* combo, const std::vector<Device>& list, int32_t& stored);

    std::vector<TInputDeviceStruct> FInputDevices;
    std::vector<TOutputDeviceStruct> FOutputDevices;
    bool loaded_ = false;
};

// Made at program start, lives until the program ends.
extern TPreferencesForm* PreferencesForm;
