// The preferences window: its pages, the settings in the registry and the engine's device lists.
#include "editor/Preferences.h"

#include <shlobj.h>

#include <cstring>
#include <memory>
#include <new>

#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

// Keeps the user's settings in FPreferences, lets the user edit them and hands them on through
// SetSettings. FormCreate reads the registry, replaces folders that are gone, gives the engine its
// temp folder, then builds the device lists, fills the combo boxes and publishes. While the window
// is open the controls hold the edits; OkButtonClick checks them and copies them into
// FPreferences, and closing any other way puts controls back. The destructor writes FPreferences
// to the registry. Device vectors and combo boxes run in parallel, so they must be refilled
// together.
TPreferencesForm* PreferencesForm = nullptr;

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;

// HtmlHelpA commands.
constexpr UINT kHelpDisplayToc = 0x0001;
constexpr UINT kHelpContext = 0x000F;
// Passed as the data of kHelpContext: the context number of the page to open.
constexpr DWORD_PTR kHelpTopic = 16;

// These value names are shared by LoadSettings and SaveSettings. Renaming one makes the program
// lose what users have already stored under it.
constexpr const char* kTempPathValue = "Temp Path";
constexpr const char* kRipPathValue = "Rip To Music Library Path";
constexpr const char* kAlwaysTestLevelsValue = "Always Test Levels";
constexpr const char* kSongInfoValue = "Song Info Dialog";
constexpr const char* kCheckForUpdateValue = "Check For Update";
constexpr const char* kInputDeviceValue = "Last Input Device Selected";
constexpr const char* kOutputDeviceValue = "Last Output Device Selected";

constexpr const char* kUnknownDevice = "Unknown Device";

// Code 0 is success and shows nothing, so callers can pass an engine result straight in.
void ShowEngineError(int code) {
    if (code != 0) ShowResourceMessage(CorvashErrorToStringId(TEngineCode(code)), kErrorBox);
}

// The engine may be absent from the table (a test's partial fake): then it has no devices and
// every call fails.
constexpr int kNoEngine = CORVASH_BAD_PARAMETER;

int32_t InputDeviceCount() {
    return PlayerEngine.GetNumberOfInputDevices ? PlayerEngine.GetNumberOfInputDevices() : 0;
}
int32_t OutputDeviceCount() {
    return PlayerEngine.GetNumberOfOutputDevices ? PlayerEngine.GetNumberOfOutputDevices() : 0;
}
int SelectInput(int32_t index) {
    return PlayerEngine.SelectInputDevice ? PlayerEngine.SelectInputDevice(index) : kNoEngine;
}
int SelectOutput(int32_t index) {
    return PlayerEngine.SelectOutputDevice ? PlayerEngine.SelectOutputDevice(index) : kNoEngine;
}

// The description the engine gives, read only within its buffer, or "Unknown Device".
std::string DeviceDescription(uint16_t(WINAPI* describe)(int32_t, char*), int32_t index) {
    char buffer[CORVASH_DESCRIPTION_SIZE] = {};
    // A device that gives no description still gets an entry, which keeps its position in the list
    // equal to its engine index.
    if (!describe || describe(index, buffer) != 0) return kUnknownDevice;
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// Returns the position in the list, not the engine index. With entries 0, 1 and -1, looking for -1
// gives position 2; an index that is not listed gives -1.
template <class Device>
int IndexOfDevice(const std::vector<Device>& list, int32_t index) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Index == index) return static_cast<int>(i);
    return -1;
}

bool ShellBrowseForFolder(HWND owner, const std::string& title, std::string& folder) {
    // The shell writes the display name here and expects room for MAX_PATH characters, even though
    // the name is not used.
    char display[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST list = SHBrowseForFolderA(&info);
    if (!list) return false;
    char path[MAX_PATH] = {};
    bool found = SHGetPathFromIDListA(list, path) != FALSE;
    // The shell allocates the item list and the caller must free it, so this comes before the test
    // that may return early.
    CoTaskMemFree(list);
    // The caller's folder is left untouched unless a real path came back.
    if (!found || !path[0]) return false;
    folder = path;
    return true;
}

void CallHtmlHelp(HWND owner, const std::string& file, UINT command, DWORD_PTR data) {
    using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
    // HTML Help lives in hhctrl.ocx, loaded on first use and kept for the run.
    static HtmlHelpFunction function = [] {
        // The outcome is kept either way: if the library or its function cannot be found, the
        // pointer stays null for the run and help calls do nothing.
        HMODULE module = LoadLibraryA("hhctrl.ocx");
        return module ? reinterpret_cast<HtmlHelpFunction>(
                            reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpA")))
                      : nullptr;
    }();
    if (function) function(owner, file.c_str(), command, data);
}

}  // namespace

// With count 3 and wanted 1, a device 1 that fails leads to tries of 0 and then 2. A wanted of -1
// matches no loop index, so all of 0 to count - 1 are tried. When everything fails, *selected
// keeps its old value.
int SelectDeviceWithFallback(const std::function<int(int32_t index)>& select, int32_t count, int32_t wanted,
                             int32_t* selected) {
    int code = select(wanted);
    if (code == 0) {
        if (selected) *selected = wanted;
        return code;
    }
    for (int32_t index = 0; index < count; ++index) {
        if (index == wanted) continue;
        code = select(index);
        if (code == 0) {
            if (selected) *selected = index;
            return code;
        }
    }
    return code;
}

std::string TPreferencesForm::SettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
// Both hooks can be replaced, and an empty one is allowed: BrowseInto then just trims the typed
// text, and HelpButtonClick returns at once.
std::function<bool(HWND, const std::string&, std::string&)> TPreferencesForm::BrowseForFolder = ShellBrowseForFolder;
std::function<void(HWND, const std::string&, UINT, DWORD_PTR)> TPreferencesForm::ShowHtmlHelp = CallHtmlHelp;

TPreferencesForm::TPreferencesForm(vcl::TComponent* owner) : vcl::TForm(owner, "TPreferencesForm") {
    Name = "PreferencesForm";
    // The controls must exist before the handlers are attached, since FormCreate and FormShow use
    // them without a null check.
    BuildControls();
    OnCreate = [this](vcl::TObject*) { FormCreate(); };
    OnShow = [this](vcl::TObject*) { FormShow(); };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction& action) { FormClose(action); };
    // The lambda holds this, so the destructor has to take it back before the window is gone.
    SetSettingsOwner([this](const TSettings& settings) { TakeSettings(settings); });
}

// The loaded_ test keeps a window whose FormCreate never got as far as loading from overwriting
// the registry with default values.
TPreferencesForm::~TPreferencesForm() {
    // Written here rather than in OnDestroy, which runs after this object's members are gone.
    if (loaded_) SaveSettings();
    FreeDeviceLists();
    // The settings go with the window, as they came with it.
    SetSettingsOwner({});
    SetSettings(TSettings());
    // The global is cleared just when it points at this window, so destroying a second instance
    // leaves it alone.
    if (PreferencesForm == this) PreferencesForm = nullptr;
}

// Fills a fresh TSettings each time. A field added there must be copied here and in TakeSettings,
// or it goes out with its default value.
void TPreferencesForm::PublishSettings() {
    TSettings settings;
    settings.TempFilesPath = TempPathEdit->GetText();
    settings.RipPath = FPreferences.RipPath;
    settings.AlwaysTestLevels = FPreferences.AlwaysTestLevels;
    settings.ShowSongInfo = FPreferences.ShowSongInfo;
    settings.CheckForUpdate = FPreferences.CheckForUpdate;
    settings.RecordingDevice = FPreferences.RecordingDevice;
    settings.PlaybackDevice = FPreferences.PlaybackDevice;
    SetSettings(settings);
}

// Does not publish again, since the values come from the program's settings already. The
// song-information and update check boxes catch up at the next FormShow.
void TPreferencesForm::TakeSettings(const TSettings& settings) {
    TempPathEdit->SetText(settings.TempFilesPath);
    FPreferences.RipPath = settings.RipPath;
    FPreferences.AlwaysTestLevels = settings.AlwaysTestLevels;
    FPreferences.ShowSongInfo = settings.ShowSongInfo;
    FPreferences.CheckForUpdate = settings.CheckForUpdate;
    FPreferences.RecordingDevice = settings.RecordingDevice;
    FPreferences.PlaybackDevice = settings.PlaybackDevice;
}

void TPreferencesForm::BuildControls() {
    SetCaption("Preferences");
    SetBorderStyle(vcl::bsDialog);
    SetBorderIcons(vcl::biSystemMenu);
    Position = vcl::poMainFormCenter;
    SetClientSize(420, 300);

    PageControl = new vcl::TPageControl(this);
    PageControl->Name = "PageControl";
    PageControl->SetParent(this);
    PageControl->SetBounds(8, 8, 404, 246);
    // The pages join the page control in the order of these calls, which gives the order of the
    // tabs.
    auto sheet = [this](const char* name, const char* caption) {
        auto* page = new vcl::TTabSheet(this);
        page->Name = name;
        page->SetCaption(caption);
        page->SetPageControl(PageControl);
        return page;
    };
    GeneralSheet = sheet("GeneralSheet", "General");
    DevicesSheet = sheet("DevicesSheet", "Devices");
    SaveSettingSheet = sheet("SaveSettingSheet", "Save Setting");
    RipSettingsSheet = sheet("RipSettingsSheet", "Rip Settings");
    UpdatesSheet = sheet("UpdatesSheet", "Updates");
    PageControl->SetActivePage(GeneralSheet);

    auto place = [](vcl::TControl* control, vcl::TWinControl* parent, const char* name, const std::string& caption,
                    int left, int top, int width, int height) {
        control->Name = name;
        control->SetParent(parent);
        // Edits, combo boxes and the bevel pass an empty caption, and theirs is left unset.
        if (!caption.empty()) control->SetCaption(caption);
        control->SetBounds(left, top, width, height);
    };
    auto button = [&](vcl::TWinControl* parent, const char* name, const char* caption, int left, int top) {
        auto* b = new vcl::TButton(this);
        place(b, parent, name, caption, left, top, 75, 25);
        b->TabStop = true;
        return b;
    };

    // General
    TempFilesGroupBox = new vcl::TGroupBox(this);
    place(TempFilesGroupBox, GeneralSheet, "TempFilesGroupBox", "Temporary Files", 8, 8, 380, 112);
    TempPathLabel = new vcl::TLabel(this);
    place(TempPathLabel, TempFilesGroupBox, "TempPathLabel", "Create &Temporary Files In :", 12, 24, 200, 16);
    TempPathEdit = new vcl::TEdit(this);
    place(TempPathEdit, TempFilesGroupBox, "TempPathEdit", "", 12, 44, 356, 22);
    TempPathEdit->TabStop = true;
    // Lets the label's accelerator key move the focus to the edit box.
    TempPathLabel->FocusControl = TempPathEdit;
    TempDefaultButton = button(TempFilesGroupBox, "TempDefaultButton", "&Default", 212, 76);
    TempBrowseButton = button(TempFilesGroupBox, "TempBrowseButton", "Browse...", 293, 76);
    AlwaysTestLevelsCheckBox = new vcl::TCheckBox(this);
    place(AlwaysTestLevelsCheckBox, GeneralSheet, "AlwaysTestLevelsCheckBox", "&Always Show Test Levels", 16, 132,
          260, 20);
    AlwaysTestLevelsCheckBox->TabStop = true;
    // This initial state is also the fallback of LoadSettings when the stored value cannot be
    // read.
    AlwaysTestLevelsCheckBox->SetChecked(true);

    // Devices
    OutputDevicesLabel = new vcl::TLabel(this);
    place(OutputDevicesLabel, DevicesSheet, "OutputDevicesLabel", "&Playback Device", 16, 16, 200, 16);
    OutputDevicesComboBox = new vcl::TComboBox(this);
    OutputDevicesComboBox->SetStyle(vcl::csDropDownList);
    place(OutputDevicesComboBox, DevicesSheet, "OutputDevicesComboBox", "", 16, 36, 364, 24);
    OutputDevicesComboBox->TabStop = true;
    OutputDevicesLabel->FocusControl = OutputDevicesComboBox;
    InputDevicesLabel = new vcl::TLabel(this);
    place(InputDevicesLabel, DevicesSheet, "InputDevicesLabel", "&Recording Device", 16, 76, 200, 16);
    InputDevicesComboBox = new vcl::TComboBox(this);
    InputDevicesComboBox->SetStyle(vcl::csDropDownList);
    place(InputDevicesComboBox, DevicesSheet, "InputDevicesComboBox", "", 16, 96, 364, 24);
    InputDevicesComboBox->TabStop = true;
    InputDevicesLabel->FocusControl = InputDevicesComboBox;

    // Save Setting
    SaveSettingBevel = new vcl::TBevel(this);
    place(SaveSettingBevel, SaveSettingSheet, "SaveSettingBevel", "", 8, 8, 380, 40);
    SongInfoCheckBox = new vcl::TCheckBox(this);
    place(SongInfoCheckBox, SaveSettingSheet, "SongInfoCheckBox", "Show Song Information Dialog Box", 16, 58, 300,
          20);
    SongInfoCheckBox->TabStop = true;

    // Rip Settings
    RipGroupBox = new vcl::TGroupBox(this);
    place(RipGroupBox, RipSettingsSheet, "RipGroupBox", "Rip To Music Library", 8, 8, 380, 112);
    RippedPathLabel = new vcl::TLabel(this);
    place(RippedPathLabel, RipGroupBox, "RippedPathLabel", "Save Ripped Files In :", 12, 24, 200, 16);
    RippedPathEdit = new vcl::TEdit(this);
    place(RippedPathEdit, RipGroupBox, "RippedPathEdit", "", 12, 44, 356, 22);
    RippedPathEdit->TabStop = true;
    RippedPathLabel->FocusControl = RippedPathEdit;
    RipBrowseButton = button(RipGroupBox, "RipBrowseButton", "&Browse...", 212, 76);
    RipDefaultButton = button(RipGroupBox, "RipDefaultButton", "&Default", 293, 76);

    // Updates
    CheckForUpdateCheckBox = new vcl::TCheckBox(this);
    place(CheckForUpdateCheckBox, UpdatesSheet, "CheckForUpdateCheckBox",
          "Always Check For &Updates at Starting of Program", 16, 16, 360, 20);
    CheckForUpdateCheckBox->TabStop = true;

    // Has no ModalResult, unlike Cancel: OkButtonClick sets it after the folders pass their
    // checks, so a wrong folder leaves the window open.
    OkButton = button(this, "OkButton", "OK", 176, 264);
    OkButton->SetDefault(true);
    CancelButton = button(this, "CancelButton", "Cancel", 256, 264);
    CancelButton->ModalResult = vcl::mrCancel;
    CancelButton->Cancel = true;
    HelpButton = button(this, "HelpButton", "&Help", 336, 264);

    OkButton->OnClick = [this](vcl::TObject*) { OkButtonClick(); };
    HelpButton->OnClick = [this](vcl::TObject*) { HelpButtonClick(); };
    TempBrowseButton->OnClick = [this](vcl::TObject*) { BrowseInto(TempPathEdit); };
    RipBrowseButton->OnClick = [this](vcl::TObject*) { BrowseInto(RippedPathEdit); };
    // The two Default buttons change just the edit box; FPreferences follows when OK is pressed.
    TempDefaultButton->OnClick = [this](vcl::TObject*) { TempPathEdit->SetText(GetDefaultTempPath()); };
    RipDefaultButton->OnClick = [this](vcl::TObject*) { RippedPathEdit->SetText(GetDefaultRipPath()); };
}

// The order matters: folders are corrected before the engine and the edit boxes get them, and the
// combo boxes are filled before a stored device is selected in them.
void TPreferencesForm::FormCreate() {
    // Puts the check box 10 pixels below the bevel: top 8 plus height 40 plus 10 gives 58.
    SongInfoCheckBox->SetTop(SaveSettingBevel->Top() + SaveSettingBevel->Height() + 10);
    // LoadSettings can return before it reads the devices; -1 then stands for the engine's
    // preferred device.
    FPreferences.RecordingDevice = -1;
    FPreferences.PlaybackDevice = -1;

    LoadSettings();
    // From here on the destructor writes the settings back.
    loaded_ = true;

    if (!vcl::DirectoryExists(FPreferences.TempPath)) {
        std::string systemTemp = GetDefaultTempPath();
        ShowResourceMessage(TStringId(441), {"Kestrune", systemTemp}, kErrorBox);
        // Both folders are replaced, so that SaveSettings does not write the missing one back.
        FPreferences.TempPath = systemTemp;
        FPreferences.PendingTempPath = systemTemp;
    }
    // The edit box is still empty at this point, so GetRipToPath falls through to the default
    // folder and puts it in the box.
    if (!vcl::DirectoryExists(FPreferences.RipPath)) FPreferences.RipPath = GetRipToPath();

    if (PlayerEngine.SetTempPath) ShowEngineError(PlayerEngine.SetTempPath(FPreferences.TempPath.c_str()));

    BuildDeviceLists();
    FillDeviceCombos();

    TempPathEdit->SetText(FPreferences.TempPath);
    RippedPathEdit->SetText(FPreferences.RipPath);
    AlwaysTestLevelsCheckBox->SetChecked(FPreferences.AlwaysTestLevels);

    SelectStoredDevice(InputDevicesComboBox, FInputDevices, FPreferences.RecordingDevice);
    SelectStoredDevice(OutputDevicesComboBox, FOutputDevices, FPreferences.PlaybackDevice);
    // PublishSettings reads the temp folder from the edit box, so the settings are complete only
    // after the box has been filled above.
    PublishSettings();
}

// Failure to make the registry object or open the key shows a message and returns before
// FPreferences is touched. A single unreadable value shows none and is reported through result
// 186.
int TPreferencesForm::LoadSettings() {
    std::unique_ptr<vcl::TRegistry> registry(new (std::nothrow) vcl::TRegistry);
    if (!registry) {
        ShowResourceMessage(TStringId(183), kErrorBox);
        return 183;
    }
    // The true asks for the key to be created when it is missing, as on a first run.
    if (!registry->OpenKey(SettingsKey, true)) {
        ShowResourceMessage(TStringId(185), kErrorBox);
        return 185;
    }
    int result = 0;
    // A value that cannot be read keeps its default; the load as a whole then answers 186.
    auto read = [&](auto readValue, auto fallback) {
        // Both returns must have the same type for the lambda to compile, which is why the device
        // fallbacks are written int32_t(-1).
        try {
            return readValue();
        } catch (const std::exception&) {
            result = 186;
            return fallback();
        }
    };
    FPreferences.TempPath = read([&] { return registry->ReadString(kTempPathValue); }, GetDefaultTempPath);
    // An empty stored path counts as no path, so the default also covers a value that reads
    // without error but holds nothing.
    if (FPreferences.TempPath.empty()) FPreferences.TempPath = GetDefaultTempPath();
    FPreferences.RipPath = read([&] { return registry->ReadString(kRipPathValue); }, GetDefaultRipPath);
    if (FPreferences.RipPath.empty()) FPreferences.RipPath = GetDefaultRipPath();
    FPreferences.AlwaysTestLevels = read([&] { return registry->ReadBool(kAlwaysTestLevelsValue); },
                                         [&] { return AlwaysTestLevelsCheckBox->Checked(); });
    FPreferences.ShowSongInfo = read([&] { return registry->ReadBool(kSongInfoValue); }, [] { return true; });
    FPreferences.CheckForUpdate = read([&] { return registry->ReadBool(kCheckForUpdateValue); }, [] { return true; });
    FPreferences.RecordingDevice =
        read([&] { return registry->ReadInteger(kInputDeviceValue); }, [] { return int32_t(-1); });
    FPreferences.PlaybackDevice =
        read([&] { return registry->ReadInteger(kOutputDeviceValue); }, [] { return int32_t(-1); });
    // Starts equal to the folder in use, so a run without a change writes the same folder back.
    FPreferences.PendingTempPath = FPreferences.TempPath;
    PublishSettings();
    return result;
}

// Runs from the destructor, so it relies on FPreferences alone and reads no control.
int TPreferencesForm::SaveSettings() {
    std::unique_ptr<vcl::TRegistry> registry(new (std::nothrow) vcl::TRegistry);
    if (!registry) {
        ShowResourceMessage(TStringId(183), kErrorBox);
        return 183;
    }
    if (!registry->OpenKey(SettingsKey, true)) {
        ShowResourceMessage(TStringId(185), kErrorBox);
        return 185;
    }
    int result = 0;
    // A value that cannot be written is skipped; the others are still written.
    auto write = [&](auto writeValue) {
        try {
            writeValue();
        } catch (const std::exception&) {
            result = 187;
        }
    };
    const std::string& temp = FPreferences.PendingTempPath.empty() ? FPreferences.TempPath : FPreferences.PendingTempPath;
    write([&] { registry->WriteString(kTempPathValue, temp); });
    // An empty rip folder means that none was found; skipping it leaves the earlier registry value
    // in place.
    if (!FPreferences.RipPath.empty()) write([&] { registry->WriteString(kRipPathValue, FPreferences.RipPath); });
    write([&] { registry->WriteBool(kAlwaysTestLevelsValue, FPreferences.AlwaysTestLevels); });
    write([&] { registry->WriteBool(kSongInfoValue, FPreferences.ShowSongInfo); });
    write([&] { registry->WriteBool(kCheckForUpdateValue, FPreferences.CheckForUpdate); });
    // A device of -1 is stored as it is, so the choice of the preferred device survives to the
    // next run.
    write([&] { registry->WriteInteger(kInputDeviceValue, FPreferences.RecordingDevice); });
    write([&] { registry->WriteInteger(kOutputDeviceValue, FPreferences.PlaybackDevice); });
    return result;
}

// Lists the engine's devices at positions 0 to n - 1 and the default entry last: two inputs give
// indexes 0, 1, -1. Having no inputs shows a message but the outputs are still listed; having no
// outputs ends with 194. The result otherwise is the code of the output selection, while a failed
// input selection is just shown.
int TPreferencesForm::BuildDeviceLists() {
    FreeDeviceLists();
    try {
        int32_t inputs = InputDeviceCount();
        if (inputs > 0) {
            for (int32_t index = 0; index < inputs; ++index)
                FInputDevices.push_back({index, DeviceDescription(PlayerEngine.GetInputDeviceDescription, index)});
            FInputDevices.push_back({-1, "Default Recording Device"});
            ShowEngineError(SelectInput(FPreferences.RecordingDevice));
        } else {
            ShowResourceMessage(TStringId(192), kErrorBox);
        }

        int32_t outputs = OutputDeviceCount();
        if (outputs < 1) {
            ShowResourceMessage(TStringId(194), kErrorBox);
            return 194;
        }
        for (int32_t index = 0; index < outputs; ++index)
            FOutputDevices.push_back({index, DeviceDescription(PlayerEngine.GetOutputDeviceDescription, index)});
        FOutputDevices.push_back({-1, "Default Playback Device"});
        int code = SelectOutput(FPreferences.PlaybackDevice);
        ShowEngineError(code);
        return code;
    } catch (const std::bad_alloc&) {
        ShowResourceMessage(TStringId(104), kErrorBox);
        return 104;
    }
}

void TPreferencesForm::FreeDeviceLists() {
    FInputDevices.clear();
    FOutputDevices.clear();
}

// Items are added in list order, because OkButtonClick uses the selected position as an index into
// the vectors. Sorting a combo box or adding an item to it alone would select the wrong device.
void TPreferencesForm::FillDeviceCombos() {
    InputDevicesComboBox->Clear();
    for (const TInputDeviceStruct& device : FInputDevices) InputDevicesComboBox->Items().Add(device.Description);
    OutputDevicesComboBox->Clear();
    for (const TOutputDeviceStruct& device : FOutputDevices) OutputDevicesComboBox->Items().Add(device.Description);
}

// Works on the stored value by reference. With entries 0, 1, -1 and a stored 3, nothing matches,
// so stored becomes -1 and position 2 is selected. An empty list has no default entry either, and
// the item index becomes -1, no selection.
template <class Device>
void TPreferencesForm::SelectStoredDevice(vcl::TComboBox* combo, const std::vector<Device>& list, int32_t& stored) {
    int position = IndexOfDevice(list, stored);
    if (position < 0) {
        stored = -1;
        position = IndexOfDevice(list, -1);
    }
    combo->SetItemIndex(position);
}

void TPreferencesForm::FormShow() {
    // Takes the text as it stands when the window opens; this is what RestoreControls puts back on
    // Cancel.
    FPreferences.TempPath = TempPathEdit->GetText();
    FPreferences.AlwaysTestLevels = AlwaysTestLevelsCheckBox->Checked();
    // Refreshed at each showing, because other windows can change these two through the setters.
    SongInfoCheckBox->SetChecked(FPreferences.ShowSongInfo);
    CheckForUpdateCheckBox->SetChecked(FPreferences.CheckForUpdate);
    PublishSettings();
}

// Both folders are checked before anything is stored, so a refusal leaves FPreferences as it was
// and the window open for a correction.
void TPreferencesForm::OkButtonClick() {
    std::string tempText = TempPathEdit->GetText();
    if (!vcl::DirectoryExists(tempText)) {
        ShowResourceMessage(TStringId(180), kErrorBox);
        return;
    }
    std::string ripText = RippedPathEdit->GetText();
    // The default folder passes without a check. That includes an empty text when
    // GetDefaultRipPath finds no documents folder.
    if (ripText != GetDefaultRipPath() && !vcl::DirectoryExists(ripText)) {
        ShowResourceMessage(TStringId(180), kErrorBox);
        return;
    }

    FPreferences.AlwaysTestLevels = AlwaysTestLevelsCheckBox->Checked();
    FPreferences.ShowSongInfo = SongInfoCheckBox->Checked();
    FPreferences.CheckForUpdate = CheckForUpdateCheckBox->Checked();

    // An empty rip folder gets no delimiter and stays empty, which SaveSettings takes as nothing
    // to write.
    if (!ripText.empty()) {
        ripText = vcl::IncludeTrailingPathDelimiter(ripText);
        RippedPathEdit->SetText(ripText);
    }
    FPreferences.RipPath = ripText;

    tempText = vcl::IncludeTrailingPathDelimiter(tempText);
    TempPathEdit->SetText(tempText);
    // Compared with the folder in the same form, so a stored folder without its "\" is no change.
    if (tempText != vcl::IncludeTrailingPathDelimiter(FPreferences.TempPath)) {
        // TempPath is left alone here, and the engine, given its folder in FormCreate, is not told
        // of the new one. The message informs the user.
        FPreferences.PendingTempPath = tempText;
        ShowResourceMessage(TStringId(421), kInfoBox);
    }

    int input = InputDevicesComboBox->ItemIndex();
    // The item index is -1 when nothing is selected, as with an empty list; the stored device is
    // then kept.
    if (input >= 0 && input < static_cast<int>(FInputDevices.size())) {
        FPreferences.RecordingDevice = FInputDevices[static_cast<size_t>(input)].Index;
        // The choice is stored before the engine is asked, so it remains even when the engine
        // reports an error.
        ShowEngineError(SelectInput(FPreferences.RecordingDevice));
    }
    int output = OutputDevicesComboBox->ItemIndex();
    if (output >= 0 && output < static_cast<int>(FOutputDevices.size())) {
        FPreferences.PlaybackDevice = FOutputDevices[static_cast<size_t>(output)].Index;
        ShowEngineError(SelectOutput(FPreferences.PlaybackDevice));
    }
    PublishSettings();
    // Set last: it closes the window, and FormClose sees mrOk and leaves the controls as they are.
    SetModalResult(vcl::mrOk);
}

void TPreferencesForm::FormClose(vcl::TCloseAction& action) {
    // Covers Cancel and the close box alike, since neither gives mrOk.
    if (ModalResult() != vcl::mrOk) RestoreControls();
}

// The song-information and update check boxes are not reset here, because FormShow fills them from
// FPreferences at the next showing.
void TPreferencesForm::RestoreControls() {
    TempPathEdit->SetText(FPreferences.TempPath);
    RippedPathEdit->SetText(FPreferences.RipPath);
    AlwaysTestLevelsCheckBox->SetChecked(FPreferences.AlwaysTestLevels);
    SelectStoredDevice(InputDevicesComboBox, FInputDevices, FPreferences.RecordingDevice);
    SelectStoredDevice(OutputDevicesComboBox, FOutputDevices, FPreferences.PlaybackDevice);
    // The temp folder is published from the edit box, so putting the old text back has to be
    // followed by this.
    PublishSettings();
}

// A picked folder replaces the text. When nothing is picked the user's typing stays, less the
// spaces around it.
void TPreferencesForm::BrowseInto(vcl::TEdit* edit) {
    std::string folder;
    if (BrowseForFolder && BrowseForFolder(Handle(), "Select Folder for Temp Files", folder))
        edit->SetText(folder);
    else
        edit->SetText(vcl::Trim(edit->GetText()));
}

void TPreferencesForm::HelpButtonClick() {
    if (!ShowHtmlHelp) return;
    std::string file = ProgramFolder() + "KTR.chm";
    // The first call opens the contents, the second moves to the topic.
    ShowHtmlHelp(Handle(), file, kHelpDisplayToc, 0);
    ShowHtmlHelp(Handle(), file, kHelpContext, kHelpTopic);
}

// The folder is checked at each call because it can vanish during the run. The replacement goes
// into TempPath and the edit box but not into PendingTempPath, so the folder the user chose is
// still the one written at the end.
std::string TPreferencesForm::GetTempFilesPath() {
    if (!vcl::DirectoryExists(TempPathEdit->GetText())) {
        std::string folder = GetDefaultTempPath();
        TempPathEdit->SetText(folder);
        FPreferences.TempPath = folder;
        PublishSettings();
    }
    return TempPathEdit->GetText();
}

// Unlike the temp folder, a replacement here is what SaveSettings writes. The result is empty when
// there is no default folder, so callers must be ready for that.
std::string TPreferencesForm::GetRipToPath() {
    if (!vcl::DirectoryExists(RippedPathEdit->GetText())) {
        std::string folder = GetDefaultRipPath();
        RippedPathEdit->SetText(folder);
        FPreferences.RipPath = folder;
        PublishSettings();
    }
    return RippedPathEdit->GetText();
}

// Resolves -1 on a local copy, so the stored choice stays "preferred" and follows the engine at
// each call. Without the engine function the answer remains -1.
int TPreferencesForm::GetPlaybackDeviceIndex() const {
    int32_t index = FPreferences.PlaybackDevice;
    if (index == -1 && PlayerEngine.GetPreferredOutputDeviceIndex) PlayerEngine.GetPreferredOutputDeviceIndex(&index);
    return index;
}

int TPreferencesForm::GetRecordingDeviceIndex() const {
    int32_t index = FPreferences.RecordingDevice;
    if (index == -1 && PlayerEngine.GetPreferredInputDeviceIndex) PlayerEngine.GetPreferredInputDeviceIndex(&index);
    return index;
}

std::string TPreferencesForm::GetDefaultTempPath() { return SystemTempFolder(); }

// Has a side effect: it creates the music folder when it is missing. The result ends with a
// delimiter or is empty, the form in which OkButtonClick compares it.
std::string TPreferencesForm::GetDefaultRipPath() {
    std::string documents;
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &list)) && list) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(list, path)) documents = path;
        // The shell's item list belongs to the caller and is freed whether or not it gave a path.
        CoTaskMemFree(list);
    }
    // Without a documents folder there is no default; "My Music\" alone would land in the
    // current folder.
    if (documents.empty()) return std::string();
    documents = vcl::IncludeTrailingPathDelimiter(documents);
    std::string music = documents + "My Music\\";
    if (!vcl::DirectoryExists(music)) CreateDirectoryA(music.c_str(), nullptr);
    return vcl::DirectoryExists(music) ? music : documents;
}
