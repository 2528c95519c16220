// The preferences window against a fake engine and a registry key of its own: loading and writing
// the settings, stale folders, the device lists, OK and Cancel, the getters and the buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MessageBoxAnswers.h"
#include "TestSupport.h"
#include "editor/Main.h"
#include "editor/Preferences.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "update/AUCMsgUnit.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

namespace {

// This key lies below kTestRoot, so deleting the root key clears the settings and anything a test
// makes beneath them.
constexpr const char* kTestKey = "\\Software\\Arvane Audio\\Kestrune Tests\\Preferences\\Settings";
constexpr const char* kTestRoot = "\\Software\\Arvane Audio\\Kestrune Tests";
constexpr const char* kShellFolders = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The devices the fake engine reports and what it was asked.
struct FakeDevices {
    std::vector<std::string> inputs{"Line In (Card A)", "Microphone (Card B)"};
    std::vector<std::string> outputs{"Speakers (Card A)", "Headphones (Card B)"};
    // Indices whose description call fails. Describe serves both lists, so an index in here fails
    // for the input and the output device alike.
    std::set<int32_t> failingDescriptions;
    bool unterminatedDescriptions = false;
    // Indices that Select turns down even though they are below the device count. -1 can be put in
    // as well, to make the default device fail.
    std::set<int32_t> refusedInputs;
    std::set<int32_t> refusedOutputs;
    int32_t preferredInput = 1;
    int32_t preferredOutput = 0;
    uint16_t tempPathResult = 0;
    std::vector<std::string> tempPaths;
    std::vector<int32_t> selectedInputs;
    std::vector<int32_t> selectedOutputs;
};
// The fake entry points are free functions without a context argument, so they share their state
// through this one object. SetUp replaces it with a fresh one before each fixture test; a test
// outside the fixture has to do that itself.
FakeDevices fake;

// Plays the engine's description call for both lists. An index outside the list or in
// failingDescriptions returns an error and leaves the caller's buffer untouched.
uint16_t Describe(const std::vector<std::string>& list, int32_t index, char* description) {
    if (index < 0 || index >= static_cast<int32_t>(list.size()) || fake.failingDescriptions.count(index))
        return CORVASH_BAD_INPUT_INDEX;
    if (fake.unterminatedDescriptions) {
        // Fills the whole buffer without a closing null, so a reader that looks for the end of the
        // string would run past it.
        std::memset(description, 'x', CORVASH_DESCRIPTION_SIZE);
    } else {
        // strncpy fills what is left of its range with zeros, so the short names used here end
        // inside the buffer.
        std::strncpy(description, list[static_cast<size_t>(index)].c_str(), CORVASH_DESCRIPTION_SIZE - 1);
    }
    return 0;
}

// -1 stands for the default device and is accepted unless it is in the refused set. With two
// devices, -1, 0 and 1 return 0, while 5 returns badIndex, the code the caller chose for inputs or
// outputs.
uint16_t Select(int32_t count, const std::set<int32_t>& refused, int32_t index, uint16_t badIndex) {
    if (refused.count(index) || index < -1 || index >= count) return badIndex;
    return 0;
}

uint16_t WINAPI FakeSetTempPath(const char* folder) {
    fake.tempPaths.push_back(folder);
    return fake.tempPathResult;
}
int32_t WINAPI FakeInputCount() { return static_cast<int32_t>(fake.inputs.size()); }
int32_t WINAPI FakeOutputCount() { return static_cast<int32_t>(fake.outputs.size()); }
uint16_t WINAPI FakeInputDescription(int32_t index, char* description) {
    return Describe(fake.inputs, index, description);
}
uint16_t WINAPI FakeOutputDescription(int32_t index, char* description) {
    return Describe(fake.outputs, index, description);
}
// The index is recorded before it is judged, so selectedInputs also holds the attempts that were
// refused. The tests use this to check which devices were asked for and in what order.
uint16_t WINAPI FakeSelectInput(int32_t index) {
    fake.selectedInputs.push_back(index);
    return Select(FakeInputCount(), fake.refusedInputs, index, CORVASH_BAD_INPUT_INDEX);
}
uint16_t WINAPI FakeSelectOutput(int32_t index) {
    fake.selectedOutputs.push_back(index);
    return Select(FakeOutputCount(), fake.refusedOutputs, index, CORVASH_BAD_OUTPUT_INDEX);
}
uint16_t WINAPI FakePreferredInput(int32_t* index) {
    *index = fake.preferredInput;
    return 0;
}
uint16_t WINAPI FakePreferredOutput(int32_t* index) {
    *index = fake.preferredOutput;
    return 0;
}

// What the main window asks of the engine when it is made.
uint16_t WINAPI FakeSetCallbackWindow(HWND) { return 0; }
uint16_t WINAPI FakeSetUndoRedo(uint32_t) { return 0; }
uint32_t WINAPI FakeCanPaste() { return 0; }

// Builds the engine table the tests install through TPlayerEngineOverride. An entry point not
// assigned here keeps whatever a default-made TPlayerEngine holds, so a test that reaches a
// further engine call needs a fake for it here.
TPlayerEngine FakeEngine() {
    TPlayerEngine engine;
    engine.SetCallbackWindow = FakeSetCallbackWindow;
    engine.AudioEditSetUndoRedo = FakeSetUndoRedo;
    engine.AudioEditCanPaste = FakeCanPaste;
    engine.SetTempPath = FakeSetTempPath;
    engine.GetNumberOfInputDevices = FakeInputCount;
    engine.GetNumberOfOutputDevices = FakeOutputCount;
    engine.GetInputDeviceDescription = FakeInputDescription;
    engine.GetOutputDeviceDescription = FakeOutputDescription;
    engine.SelectInputDevice = FakeSelectInput;
    engine.SelectOutputDevice = FakeSelectOutput;
    engine.GetPreferredInputDeviceIndex = FakePreferredInput;
    engine.GetPreferredOutputDeviceIndex = FakePreferredOutput;
    return engine;
}

// Lets a test name a message by its bare number, such as 180 or 185; the overload below takes the
// id that CorvashErrorToStringId returns.
std::string Text(int id) { return LoadResourceString(TStringId(id)); }
std::string Text(TStringId id) { return LoadResourceString(id); }

std::vector<std::string> ItemsOf(vcl::TComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->Items().Count(); ++i) items.push_back(combo->Items().Strings(i));
    return items;
}

// Each test gets an empty settings key, a fresh fake engine, recorded message boxes and a
// documents folder of its own. Tests that need stored values call Store first, then Create,
// because the window reads the registry while it is made; DestroyAndOpen then shows what it wrote
// on its way out.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeDevices();
        // SettingsKey is shared by the whole class, so it must point at the test key before a
        // window exists; otherwise making and deleting the window would read and write the user's
        // own settings.
        TPreferencesForm::SettingsKey = kTestKey;
        DeleteTestKey();
        savedBrowse = TPreferencesForm::BrowseForFolder;
        savedHelp = TPreferencesForm::ShowHtmlHelp;
        TPreferencesForm::BrowseForFolder = [](HWND, const std::string&, std::string&) {
            ADD_FAILURE() << "the folder browser is not expected here";
            return false;
        };
        TPreferencesForm::ShowHtmlHelp = [](HWND, const std::string&, UINT, DWORD_PTR) {
            ADD_FAILURE() << "help is not expected here";
        };
        // The documents folder has to be redirected before a window is made, since the default rip
        // folder is the "My Music" folder below it and is created on disk.
        RedirectDocuments();
        systemTemp = TPreferencesForm::GetDefaultTempPath();
        defaultRip = documents.Path() + "My Music\\";
    }

    // The order matters: deleting the form writes the settings, so this comes first, while
    // SettingsKey still names the test key. Deleting the test key before that would let the window
    // create it again, and restoring SettingsKey before that would write test values into the
    // user's settings.
    void TearDown() override {
        delete form;
        form = nullptr;
        RestoreDocuments();
        // Removes the folder the window may have made. RemoveDirectoryA fails without harm if the
        // folder isn't there, and it doesn't delete a folder that still has files in it.
        RemoveDirectoryA(defaultRip.c_str());
        DeleteTestKey();
        TPreferencesForm::BrowseForFolder = savedBrowse;
        TPreferencesForm::ShowHtmlHelp = savedHelp;
        TPreferencesForm::SettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
    }

    static void DeleteTestKey() {
        vcl::TRegistry registry;
        registry.DeleteKey(kTestRoot);
    }

    // The user's documents folder is pointed at a folder of the test, so "My Music" is made there.
    void RedirectDocuments() {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kShellFolders, true));
        // Whether the value existed and with which type is remembered, so RestoreDocuments can
        // delete it again or write it back as the same kind of string, expandable or plain.
        hadPersonal = registry.ValueExists("Personal");
        if (hadPersonal) {
            personalType = registry.GetDataType("Personal");
            savedPersonal = registry.ReadString("Personal");
        }
        registry.WriteExpandString("Personal", vcl::ExcludeTrailingPathDelimiter(documents.Path()));
    }

    void RestoreDocuments() {
        vcl::TRegistry registry;
        if (!registry.OpenKey(kShellFolders, false)) return;
        if (!hadPersonal)
            registry.DeleteValue("Personal");
        else if (personalType == REG_EXPAND_SZ)
            registry.WriteExpandString("Personal", savedPersonal);
        else
            registry.WriteString("Personal", savedPersonal);
    }

    // Stored values, written before the window is made.
    template <class Write>
    void Store(Write write) {
        // Opens the test key, creating it if needed, and hands it to the caller's function. This
        // has no effect on a window that already exists, and deleting such a window would write
        // its own values over these.
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kTestKey, true));
        write(registry);
    }

    // The fixture owns the window through the raw pointer, and TearDown deletes it. A test that
    // calls this in a loop must delete the form and clear the pointer on each round, or the
    // earlier window is lost.
    void Create() {
        form = new TPreferencesForm(nullptr);
        form->DoCreate();
    }

    // Destroys the window (which writes the settings) and opens the key to read them.
    void DestroyAndOpen(vcl::TRegistry& registry) {
        // The pointer is cleared so that TearDown's delete does nothing the second time.
        delete form;
        form = nullptr;
        // Opened without creating it, so the check fails if the window didn't write its key.
        ASSERT_TRUE(registry.OpenKey(kTestKey, false));
    }

    // Queues a step that runs once inside the modal loop, after the window is shown.
    void RunModalStep(std::function<void()> step) {
        // A message number from the application's private range, posted rather than sent: it waits
        // in the queue until a message loop takes it, which is the one ShowModal runs. The handler
        // removes itself after the step, so a later run on the same window starts with its own
        // step.
        constexpr UINT kStep = WM_APP + 77;
        form->SetMessageHandler(kStep, [this, step](vcl::TMessage&) {
            step();
            form->SetMessageHandler(kStep, nullptr);
            return true;
        });
        PostMessageA(form->Handle(), kStep, 0, 0);
    }

    // Runs the window modally with the step inside its loop.
    vcl::TModalResult RunModal(std::function<void()> step) {
        // The step must be queued before ShowModal, which doesn't return until the window is
        // closed. The step therefore has to end the dialog itself, by a button or a close message,
        // or the test hangs.
        RunModalStep(std::move(step));
        return form->ShowModal();
    }

    // Compares one recorded message box by text, caption and icon. The index is checked first
    // because reading past the recorded boxes would be undefined; the assertion leaves just this
    // helper, and the test goes on.
    void ExpectBox(size_t index, const std::string& text, unsigned icon) {
        ASSERT_LT(index, boxes.Boxes().size());
        EXPECT_EQ(boxes.Boxes()[index].text, text);
        EXPECT_EQ(boxes.Boxes()[index].caption, "Arvane Audio Kestrune");
        EXPECT_EQ(boxes.Boxes()[index].flags & MB_ICONMASK, icon);
    }

    // Installed before SetUp runs and removed after TearDown, so the window finds the fake engine
    // both when it is made and when it is destroyed.
    TPlayerEngineOverride engine{FakeEngine()};
    testsupport::MessageBoxAnswers boxes;
    testsupport::TempFolder documents;
    testsupport::TempFolder folders;
    TPreferencesForm* form = nullptr;
    std::string systemTemp;
    // The "My Music" folder below the redirected documents folder, with its trailing backslash, as
    // the window is expected to report it.
    std::string defaultRip;

private:
    bool hadPersonal = false;
    long personalType = REG_EXPAND_SZ;
    std::string savedPersonal;
    decltype(TPreferencesForm::BrowseForFolder) savedBrowse;
    decltype(TPreferencesForm::ShowHtmlHelp) savedHelp;
};

// With an empty key the window takes its defaults without a message: flags on, devices -1, system
// temp folder and music folder. -1 is kept as the setting, and the getter turns it into a real
// index by asking the engine, here 1 for recording and 0 for playback.
TEST_F(PreferencesTest, FirstStartTakesTheDefaultsAndWritesThemAtTheEnd) {
    Create();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(systemTemp.empty());
    EXPECT_EQ(form->FPreferences.TempPath, systemTemp);
    EXPECT_EQ(form->FPreferences.PendingTempPath, systemTemp);
    EXPECT_EQ(form->FPreferences.RipPath, defaultRip);
    EXPECT_TRUE(vcl::DirectoryExists(defaultRip)) << "the music folder is made under the documents folder";
    EXPECT_TRUE(form->GetAlwaysTestLevels());
    EXPECT_TRUE(form->GetShowSongInfoDialog());
    EXPECT_TRUE(form->GetCheckForUpdate());
    EXPECT_EQ(form->FPreferences.RecordingDevice, -1);
    EXPECT_EQ(form->FPreferences.PlaybackDevice, -1);
    EXPECT_EQ(form->GetRecordingDeviceIndex(), fake.preferredInput) << "-1 asks the engine";
    EXPECT_EQ(form->GetPlaybackDeviceIndex(), fake.preferredOutput);
    // One entry means that the engine was told its temp folder exactly once while the window was
    // made.
    EXPECT_EQ(fake.tempPaths, std::vector<std::string>{systemTemp});
    EXPECT_EQ(form->TempPathEdit->GetText(), systemTemp);
    EXPECT_EQ(form->RippedPathEdit->GetText(), defaultRip);
    EXPECT_TRUE(form->AlwaysTestLevelsCheckBox->Checked());
    // The check box is placed from the bevel's measured position, 10 pixels below its lower edge,
    // so moving the bevel must move the check box too.
    EXPECT_EQ(form->SongInfoCheckBox->Top(), form->SaveSettingBevel->Top() + form->SaveSettingBevel->Height() + 10);

    vcl::TRegistry registry;
    DestroyAndOpen(registry);
    EXPECT_EQ(registry.ReadString("Temp Path"), systemTemp);
    EXPECT_EQ(registry.ReadString("Rip To Music Library Path"), defaultRip);
    // The flags are stored as DWORD values with 1 for true, and the type is checked because a flag
    // stored as text would be refused at the next load.
    for (const char* flag : {"Always Test Levels", "Song Info Dialog", "Check For Update"}) {
        EXPECT_EQ(registry.GetDataType(flag), REG_DWORD) << flag;
        EXPECT_EQ(registry.ReadInteger(flag), 1) << flag;
    }
    EXPECT_EQ(registry.ReadInteger("Last Input Device Selected"), -1);
    EXPECT_EQ(registry.ReadInteger("Last Output Device Selected"), -1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Every stored value differs from its default, so a value that was ignored would show up as a
// default. The two setters called later check that a change made by the program reaches the
// registry while the other values stay as they were.
TEST_F(PreferencesTest, StoredSettingsSurviveARoundTrip) {
    std::string temp = folders.Path();
    std::string rip = documents.Path();
    Store([&](vcl::TRegistry& r) {
        r.WriteString("Temp Path", temp);
        r.WriteString("Rip To Music Library Path", rip);
        r.WriteBool("Always Test Levels", false);
        r.WriteBool("Song Info Dialog", false);
        r.WriteBool("Check For Update", false);
        r.WriteInteger("Last Input Device Selected", 1);
        r.WriteInteger("Last Output Device Selected", 0);
    });
    Create();
    // The window has already loaded once in Create; calling LoadSettings again gives access to its
    // return code, where 0 means that every value could be read.
    EXPECT_EQ(form->LoadSettings(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(form->GetTempFilesPath(), temp);
    EXPECT_EQ(form->GetRipToPath(), rip);
    EXPECT_FALSE(form->GetAlwaysTestLevels());
    EXPECT_FALSE(form->AlwaysTestLevelsCheckBox->Checked());
    EXPECT_FALSE(form->GetShowSongInfoDialog());
    EXPECT_FALSE(form->GetCheckForUpdate());
    EXPECT_EQ(form->GetRecordingDeviceIndex(), 1);
    EXPECT_EQ(form->GetPlaybackDeviceIndex(), 0);
    EXPECT_EQ(form->InputDevicesComboBox->ItemIndex(), 1);
    EXPECT_EQ(form->OutputDevicesComboBox->ItemIndex(), 0);
    // Still a single entry after the second LoadSettings: loading reads the values, and the engine
    // selection is a separate step made when the window is created.
    EXPECT_EQ(fake.selectedInputs, std::vector<int32_t>{1}) << "the stored device is selected in the engine";
    EXPECT_EQ(fake.selectedOutputs, std::vector<int32_t>{0});

    form->SetCheckForUpdate(true);
    form->SetShowSongInfoDialog(true);
    vcl::TRegistry registry;
    DestroyAndOpen(registry);
    EXPECT_EQ(registry.ReadString("Temp Path"), temp);
    EXPECT_EQ(registry.ReadString("Rip To Music Library Path"), rip);
    EXPECT_FALSE(registry.ReadBool("Always Test Levels"));
    EXPECT_TRUE(registry.ReadBool("Song Info Dialog"));
    EXPECT_TRUE(registry.ReadBool("Check For Update"));
    EXPECT_EQ(registry.ReadInteger("Last Input Device Selected"), 1);
    EXPECT_EQ(registry.ReadInteger("Last Output Device Selected"), 0);
}

// One value at a time is stored with the wrong type, text for a number or a number for text.
// LoadSettings returns 186 for it, that value takes its default and the other six keep what was
// stored.
TEST_F(PreferencesTest, UnreadableValuesTakeTheirDefaultsSilently) {
    const struct {
        const char* value;
        bool asText;  // stored with the wrong type
    } cases[] = {
        {"Always Test Levels", true},
        {"Song Info Dialog", true},
        {"Check For Update", true},
        {"Last Input Device Selected", true},
        {"Last Output Device Selected", true},
        {"Temp Path", false},
        {"Rip To Music Library Path", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Deleting the form at the end of the previous round wrote its settings, so the key is
        // emptied before the next round.
        DeleteTestKey();
        Store([&](vcl::TRegistry& r) {
            // The good values are chosen to differ from the defaults: flags false instead of true,
            // devices 0 and 1 instead of -1. In the "Song Info Dialog" round, ShowSongInfo alone
            // is therefore true and the other two flags stay false.
            r.WriteString("Temp Path", folders.Path());
            r.WriteString("Rip To Music Library Path", folders.Path());
            r.WriteBool("Always Test Levels", false);
            r.WriteBool("Song Info Dialog", false);
            r.WriteBool("Check For Update", false);
            r.WriteInteger("Last Input Device Selected", 0);
            r.WriteInteger("Last Output Device Selected", 1);
            // Written last, so it replaces the good value of the same name with one of the wrong
            // type.
            if (c.asText)
                r.WriteString(c.value, "1");
            else
                r.WriteInteger(c.value, 1);
        });
        Create();
        EXPECT_EQ(form->LoadSettings(), 186);
        const TPreferences& p = form->FPreferences;
        std::string name = c.value;
        EXPECT_EQ(p.AlwaysTestLevels, name == "Always Test Levels");
        EXPECT_EQ(p.ShowSongInfo, name == "Song Info Dialog");
        EXPECT_EQ(p.CheckForUpdate, name == "Check For Update");
        EXPECT_EQ(p.RecordingDevice, name == "Last Input Device Selected" ? -1 : 0);
        EXPECT_EQ(p.PlaybackDevice, name == "Last Output Device Selected" ? -1 : 1);
        EXPECT_EQ(p.TempPath, name == "Temp Path" ? systemTemp : folders.Path());
        EXPECT_EQ(p.RipPath, name == "Rip To Music Library Path" ? defaultRip : folders.Path());
        EXPECT_EQ(p.PendingTempPath, p.TempPath);
        EXPECT_TRUE(boxes.Boxes().empty()) << "186 is not shown";
        delete form;
        form = nullptr;
    }
}

// An empty folder text has the right type, so it counts as read and LoadSettings returns 0; the
// defaults are filled in afterwards. This differs from a value of the wrong type, which gives 186.
TEST_F(PreferencesTest, EmptyFoldersTakeTheirDefaultsWithoutAFailure) {
    Store([&](vcl::TRegistry& r) {
        r.WriteString("Temp Path", "");
        r.WriteString("Rip To Music Library Path", "");
        r.WriteBool("Always Test Levels", true);
        r.WriteBool("Song Info Dialog", true);
        r.WriteBool("Check For Update", true);
        r.WriteInteger("Last Input Device Selected", -1);
        r.WriteInteger("Last Output Device Selected", -1);
    });
    Create();
    EXPECT_EQ(form->LoadSettings(), 0);
    EXPECT_EQ(form->FPreferences.TempPath, systemTemp);
    EXPECT_EQ(form->FPreferences.RipPath, defaultRip);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PreferencesTest, EmptyFieldsAreNotWrittenAsFolders) {
    Create();
    // The fields are set directly, bypassing the edit boxes, to reach the saving code with empty
    // folders. An empty PendingTempPath makes it write TempPath, and an empty RipPath makes it
    // skip the value, which is absent here because the key started out empty.
    form->FPreferences.TempPath = folders.Path();
    form->FPreferences.PendingTempPath.clear();
    form->FPreferences.RipPath.clear();
    vcl::TRegistry registry;
    DestroyAndOpen(registry);
    EXPECT_EQ(registry.ReadString("Temp Path"), folders.Path()) << "no pending folder: the folder of this run";
    EXPECT_FALSE(registry.ValueExists("Rip To Music Library Path"));
    EXPECT_TRUE(registry.ValueExists("Check For Update"));
}

// A stored folder that no longer exists is replaced in both the current and the pending path, in
// the edit box and in the engine, and the user is told. The replacement is also saved, so the
// message doesn't come back at the next start.
TEST_F(PreferencesTest, StaleTempFolderFallsBackToTheSystemTempFolder) {
    std::string gone = folders.Path() + "gone\\";
    Store([&](vcl::TRegistry& r) { r.WriteString("Temp Path", gone); });
    Create();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectBox(0,
              "Error: Invalid Temporary file location. Kestrune will store temp files at '" + systemTemp +
                  "'. To change Temporary file location go to File->Preferences.",
              MB_ICONERROR);
    EXPECT_EQ(form->FPreferences.TempPath, systemTemp);
    EXPECT_EQ(form->FPreferences.PendingTempPath, systemTemp);
    EXPECT_EQ(fake.tempPaths, std::vector<std::string>{systemTemp}) << "the engine gets the fallback";
    EXPECT_EQ(form->TempPathEdit->GetText(), systemTemp);

    vcl::TRegistry registry;
    DestroyAndOpen(registry);
    EXPECT_EQ(registry.ReadString("Temp Path"), systemTemp);
}

// A missing rip folder is replaced without a message, unlike a missing temp folder.
TEST_F(PreferencesTest, StaleRipFolderFallsBackToTheMusicFolder) {
    Store([&](vcl::TRegistry& r) { r.WriteString("Rip To Music Library Path", folders.Path() + "gone\\"); });
    Create();
    EXPECT_EQ(form->FPreferences.RipPath, defaultRip);
    EXPECT_EQ(form->RippedPathEdit->GetText(), defaultRip);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Here the folder exists but the engine turns it down. The engine's code is translated to a string
// id, and that text is what the user sees.
TEST_F(PreferencesTest, EngineRefusingTheTempFolderIsShown) {
    fake.tempPathResult = CORVASH_BAD_TEMP_PATH;
    Create();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectBox(0, Text(CorvashErrorToStringId(TEngineCode(CORVASH_BAD_TEMP_PATH))), MB_ICONERROR);
}

// Index 1 fails in both lists. Its entry is kept as "Unknown Device" with index 1, so the
// positions in the box still match the engine's indices, and the default entry with index -1 comes
// after the real devices.
TEST_F(PreferencesTest, DeviceListsFollowTheEngine) {
    fake.failingDescriptions = {1};
    Create();
    EXPECT_EQ(ItemsOf(form->InputDevicesComboBox),
              (std::vector<std::string>{"Line In (Card A)", "Unknown Device", "Default Recording Device"}));
    EXPECT_EQ(ItemsOf(form->OutputDevicesComboBox),
              (std::vector<std::string>{"Speakers (Card A)", "Unknown Device", "Default Playback Device"}));
    ASSERT_EQ(form->InputDevices().size(), 3u);
    EXPECT_EQ(form->InputDevices()[0].Index, 0);
    EXPECT_EQ(form->InputDevices()[1].Index, 1);
    EXPECT_EQ(form->InputDevices()[2].Index, -1);
    EXPECT_EQ(form->InputDevicesComboBox->ItemIndex(), 2) << "the default entry for -1";
    EXPECT_EQ(form->OutputDevicesComboBox->ItemIndex(), 2);
    EXPECT_EQ(fake.selectedInputs, std::vector<int32_t>{-1});
    EXPECT_EQ(fake.selectedOutputs, std::vector<int32_t>{-1});
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The text must stop at the size of the buffer when no null is found, giving exactly
// CORVASH_DESCRIPTION_SIZE characters.
TEST_F(PreferencesTest, DescriptionWithoutAnEndIsReadWithinItsBuffer) {
    fake.unterminatedDescriptions = true;
    Create();
    ASSERT_EQ(form->InputDevices().size(), 3u);
    EXPECT_EQ(form->InputDevices()[0].Description, std::string(CORVASH_DESCRIPTION_SIZE, 'x'));
}

// With two devices in each list, the stored indices 5 and 9 point at nothing. The engine refuses
// them, which gives one message for each, input first, and the settings then fall back to -1,
// which is also what gets saved.
TEST_F(PreferencesTest, DeviceNoLongerListedBecomesTheDefault) {
    Store([&](vcl::TRegistry& r) {
        r.WriteInteger("Last Input Device Selected", 5);
        r.WriteInteger("Last Output Device Selected", 9);
    });
    Create();
    EXPECT_EQ(form->FPreferences.RecordingDevice, -1);
    EXPECT_EQ(form->FPreferences.PlaybackDevice, -1);
    EXPECT_EQ(form->InputDevicesComboBox->Items().Strings(form->InputDevicesComboBox->ItemIndex()),
              "Default Recording Device");
    EXPECT_EQ(form->OutputDevicesComboBox->Items().Strings(form->OutputDevicesComboBox->ItemIndex()),
              "Default Playback Device");
    EXPECT_EQ(form->GetRecordingDeviceIndex(), fake.preferredInput);
    // The engine was asked for the stored devices first and refused them.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    ExpectBox(0, Text(CorvashErrorToStringId(TEngineCode(CORVASH_BAD_INPUT_INDEX))), MB_ICONERROR);
    ExpectBox(1, Text(CorvashErrorToStringId(TEngineCode(CORVASH_BAD_OUTPUT_INDEX))), MB_ICONERROR);

    vcl::TRegistry registry;
    DestroyAndOpen(registry);
    EXPECT_EQ(registry.ReadInteger("Last Input Device Selected"), -1);
    EXPECT_EQ(registry.ReadInteger("Last Output Device Selected"), -1);
}

// Each row gives the device counts, the messages expected while the window is made, and what
// BuildDeviceLists returns. A missing input is shown but leaves the result at 0, while a missing
// output makes it 194, even when both are missing.
TEST_F(PreferencesTest, MissingDevicesAreReported) {
    const struct {
        size_t inputs, outputs;
        std::vector<int> shown;
        int build;
    } cases[] = {
        {0, 2, {192}, 0},
        {2, 0, {194}, 194},
        {0, 0, {192, 194}, 194},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputs) + " inputs, " + std::to_string(c.outputs) + " outputs");
        // Each round starts from a fresh fake and an empty list of boxes, so selections and
        // messages of the previous row aren't counted.
        fake = FakeDevices();
        fake.inputs.resize(c.inputs);
        fake.outputs.resize(c.outputs);
        boxes.Clear();
        Create();
        ASSERT_EQ(boxes.Boxes().size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) ExpectBox(i, Text(c.shown[i]), MB_ICONERROR);
        EXPECT_EQ(form->InputDevices().empty(), c.inputs == 0);
        EXPECT_EQ(form->OutputDevices().empty(), c.outputs == 0);
        // With two devices the default entry sits at position 2, after 0 and 1. An empty list gets
        // no default entry either, so nothing is selected and the position is -1.
        EXPECT_EQ(form->InputDevicesComboBox->ItemIndex(), c.inputs ? 2 : -1);
        EXPECT_EQ(fake.selectedInputs.empty(), c.inputs == 0) << "no device, no selection";
        boxes.Clear();
        EXPECT_EQ(form->BuildDeviceLists(), c.build);
        delete form;
        form = nullptr;
    }
}

// Clicking OK takes over the controls, with one delay: the new temp folder becomes the pending
// one, which the program's own files use at once, while TempPath and the engine keep the old
// folder until the next start.
TEST_F(PreferencesTest, OkTakesTheNewSettings) {
    Create();
    std::string newTemp = folders.Path();
    // Given without its trailing backslash to check that OK adds one before the folder is kept and
    // saved.
    std::string newRip = vcl::ExcludeTrailingPathDelimiter(documents.Path());
    // Making the window already selected the default devices. Clearing the records leaves just the
    // selections made by OK.
    fake.selectedInputs.clear();
    fake.selectedOutputs.clear();
    auto result = RunModal([&] {
        form->TempPathEdit->SetText(newTemp);
        form->RippedPathEdit->SetText(newRip);
        form->AlwaysTestLevelsCheckBox->SetChecked(false);
        form->SongInfoCheckBox->SetChecked(false);
        form->CheckForUpdateCheckBox->SetChecked(false);
        form->InputDevicesComboBox->SetItemIndex(1);
        form->OutputDevicesComboBox->SetItemIndex(0);
        form->OkButton->Click();
    });
    EXPECT_EQ(result, vcl::mrOk);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectBox(0, "Please restart the program in order to set the temporary files path.", MB_ICONINFORMATION);
    EXPECT_EQ(form->FPreferences.PendingTempPath, newTemp);
    EXPECT_EQ(form->FPreferences.TempPath, systemTemp) << "this run keeps its folder";
    EXPECT_EQ(form->GetTempFilesPath(), newTemp) << "the program's own temp files go to the new folder at once";
    EXPECT_EQ(TempFilesFolder(), newTemp);
    EXPECT_EQ(fake.tempPaths.size(), 1u) << "the engine keeps its folder until the next start";
    EXPECT_EQ(form->FPreferences.RipPath, newRip + "\\");
    EXPECT_EQ(form->GetRipToPath(), newRip + "\\");
    EXPECT_FALSE(form->GetAlwaysTestLevels());
    EXPECT_FALSE(form->GetShowSongInfoDialog());
    EXPECT_FALSE(form->GetCheckForUpdate());
    EXPECT_EQ(form->GetRecordingDeviceIndex(), 1);
    EXPECT_EQ(form->GetPlaybackDeviceIndex(), 0);
    EXPECT_EQ(fake.selectedInputs, std::vector<int32_t>{1});
    EXPECT_EQ(fake.selectedOutputs, std::vector<int32_t>{0});

    vcl::TRegistry registry;
    DestroyAndOpen(registry);
    EXPECT_EQ(registry.ReadString("Temp Path"), newTemp);
    EXPECT_EQ(registry.ReadString("Rip To Music Library Path"), newRip + "\\");
    EXPECT_FALSE(registry.ReadBool("Always Test Levels"));
    EXPECT_EQ(registry.ReadInteger("Last Input Device Selected"), 1);
}

// The folder is stored without its trailing backslash and gains it on the way to the edit box. The
// two spellings must compare as the same folder, or OK would ask for a restart although nothing
// changed.
TEST_F(PreferencesTest, OkWithTheSameTempFolderAsksForNoRestart) {
    std::string stored = vcl::ExcludeTrailingPathDelimiter(folders.Path());
    Store([&](vcl::TRegistry& r) { r.WriteString("Temp Path", stored); });
    Create();
    RunModal([&] { form->OkButton->Click(); });
    EXPECT_TRUE(boxes.Boxes().empty()) << "the folder only gained its trailing backslash";
    EXPECT_EQ(form->TempPathEdit->GetText(), folders.Path());
}

TEST_F(PreferencesTest, OkWithAFailingDeviceShowsTheEngineError) {
    Create();
    // Refused after the window was made, so the single message expected below comes from OK and
    // not from the start.
    fake.refusedOutputs = {1};
    RunModal([&] {
        form->OutputDevicesComboBox->SetItemIndex(1);
        form->OkButton->Click();
    });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectBox(0, Text(CorvashErrorToStringId(TEngineCode(CORVASH_BAD_OUTPUT_INDEX))), MB_ICONERROR);
    // The choice is kept even though the engine refused it; the message is the sole reaction.
    EXPECT_EQ(form->FPreferences.PlaybackDevice, 1);
}

// OK checks the folders before it takes anything over. With an invalid folder it shows message
// 180, leaves ModalResult at mrNone and keeps the window open, so even the check box changed in
// the same step has no effect.
TEST_F(PreferencesTest, InvalidFolderKeepsTheWindowOpen) {
    const struct {
        const char* field;
        bool temp;
    } cases[] = {{"temp folder", true}, {"rip folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Create();
        boxes.Clear();
        // The parent folder doesn't exist either, so the path can't become valid by creating a
        // single folder.
        std::string invalid = folders.Path() + "missing\\deeper";
        bool stillShown = false;
        // Starts at a value other than mrNone, so the check below passes only if the step really
        // ran and read the result after the click.
        vcl::TModalResult afterClick = -1;
        auto result = RunModal([&] {
            (c.temp ? form->TempPathEdit : form->RippedPathEdit)->SetText(invalid);
            form->AlwaysTestLevelsCheckBox->SetChecked(false);
            form->OkButton->Click();
            afterClick = form->ModalResult();
            stillShown = form->Visible();
            // The window is still open at this point, and without this click the modal loop would
            // never end.
            form->CancelButton->Click();
        });
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        ExpectBox(0, Text(180), MB_ICONERROR);
        EXPECT_EQ(afterClick, vcl::mrNone);
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(result, vcl::mrCancel);
        EXPECT_EQ(form->TempPathEdit->GetText(), systemTemp);
        EXPECT_EQ(form->RippedPathEdit->GetText(), defaultRip);
        EXPECT_TRUE(form->GetAlwaysTestLevels()) << "nothing was taken";
        delete form;
        form = nullptr;
    }
}

// Both ways out give mrCancel and must restore the controls from the settings. The device boxes
// are moved from positions 0 and 1 to 2 and 0 and have to come back to 0 and 1.
TEST_F(PreferencesTest, CancelAndClosingPutTheControlsBack) {
    Store([&](vcl::TRegistry& r) {
        r.WriteInteger("Last Input Device Selected", 0);
        r.WriteInteger("Last Output Device Selected", 1);
    });
    Create();
    // Making the window selected the stored device 0; with that record cleared, any entry left at
    // the end would come from cancelling.
    fake.selectedInputs.clear();
    // The second round uses the same window, so it also checks that it can be shown, changed and
    // cancelled again after a first Cancel.
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "Cancel" : "closed");
        auto result = RunModal([&] {
            form->TempPathEdit->SetText(folders.Path());
            form->RippedPathEdit->SetText(folders.Path());
            form->AlwaysTestLevelsCheckBox->SetChecked(false);
            form->SongInfoCheckBox->SetChecked(false);
            form->InputDevicesComboBox->SetItemIndex(2);
            form->OutputDevicesComboBox->SetItemIndex(0);
            if (byButton)
                form->CancelButton->Click();
            else
                PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(result, vcl::mrCancel);
        EXPECT_EQ(form->TempPathEdit->GetText(), systemTemp);
        EXPECT_EQ(form->RippedPathEdit->GetText(), defaultRip);
        EXPECT_TRUE(form->AlwaysTestLevelsCheckBox->Checked());
        EXPECT_EQ(form->InputDevicesComboBox->ItemIndex(), 0);
        EXPECT_EQ(form->OutputDevicesComboBox->ItemIndex(), 1);
        EXPECT_TRUE(form->GetShowSongInfoDialog());
        EXPECT_EQ(form->FPreferences.RecordingDevice, 0);
        EXPECT_TRUE(fake.selectedInputs.empty()) << "Cancel selects nothing in the engine";
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The setters change the flags while the window is hidden, and showing it must copy them into the
// check boxes. Without that copy the boxes would still be checked, and OK would turn both flags on
// again.
TEST_F(PreferencesTest, ShowingTakesTheFlagsIntoTheCheckBoxes) {
    Create();
    form->SetShowSongInfoDialog(false);
    form->SetCheckForUpdate(false);
    bool songInfoChecked = true, updateChecked = true;
    RunModal([&] {
        songInfoChecked = form->SongInfoCheckBox->Checked();
        updateChecked = form->CheckForUpdateCheckBox->Checked();
        form->OkButton->Click();
    });
    EXPECT_FALSE(songInfoChecked);
    EXPECT_FALSE(updateChecked);
    EXPECT_FALSE(form->GetShowSongInfoDialog());
    EXPECT_FALSE(form->GetCheckForUpdate());
}

// The notice doesn't know the preferences window; its check box reaches it through the shared
// settings. The window must be alive at that moment, since it keeps the flag and writes it when it
// is destroyed.
TEST_F(PreferencesTest, TheUpdateNoticeTurnsTheCheckOffThroughTheSettings) {
    Create();
    EXPECT_TRUE(Settings().CheckForUpdate);
    EXPECT_EQ(TempFilesFolder(), systemTemp);
    {
        TAUCMsgUnitForm notice(nullptr);
        notice.DoNotCheckBox->SetChecked(true);
        notice.ShowModal();  // closes itself on its timer
    }
    EXPECT_FALSE(form->GetCheckForUpdate());
    vcl::TRegistry registry;
    DestroyAndOpen(registry);
    EXPECT_FALSE(registry.ReadBool("Check For Update")) << "the window writes the change with the others";
    EXPECT_FALSE(Settings().CheckForUpdate) << "the settings go with the window";
    // While the window existed, the same settings gave the system temp folder. An empty path shows
    // that they no longer draw on the deleted window.
    EXPECT_TRUE(Settings().TempFilesPath.empty());
}

// The getters look at the edit box, not just at the stored fields. If the folder there doesn't
// exist, they put the default into the edit box and into the field and return it, without a
// message; an existing folder is returned as typed.
TEST_F(PreferencesTest, FolderGettersRepairAnInvalidEditBox) {
    Create();
    form->TempPathEdit->SetText(folders.Path() + "gone");
    EXPECT_EQ(form->GetTempFilesPath(), systemTemp);
    EXPECT_EQ(form->TempPathEdit->GetText(), systemTemp);
    EXPECT_EQ(form->FPreferences.TempPath, systemTemp);

    form->RippedPathEdit->SetText(folders.Path() + "gone");
    // Set to a wrong value on purpose: without it RipPath would already hold the default, and the
    // check below couldn't tell whether the getter had repaired the field.
    form->FPreferences.RipPath = "elsewhere";
    EXPECT_EQ(form->GetRipToPath(), defaultRip);
    EXPECT_EQ(form->RippedPathEdit->GetText(), defaultRip);
    EXPECT_EQ(form->FPreferences.RipPath, defaultRip);

    form->TempPathEdit->SetText(folders.Path());
    EXPECT_EQ(form->GetTempFilesPath(), folders.Path()) << "a valid folder in the edit box is used as it is";
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The texts "x" and "y" are no valid folders; the buttons replace them without looking at what was
// there. The other tests build on the trailing backslash of the temp folder checked here.
TEST_F(PreferencesTest, DefaultButtonsPutTheDefaultFolders) {
    Create();
    form->TempPathEdit->SetText("x");
    form->RippedPathEdit->SetText("y");
    form->TempDefaultButton->Click();
    form->RipDefaultButton->Click();
    EXPECT_EQ(form->TempPathEdit->GetText(), systemTemp);
    EXPECT_EQ(systemTemp.back(), '\\');
    EXPECT_EQ(form->RippedPathEdit->GetText(), defaultRip);
}

TEST_F(PreferencesTest, BrowseButtonsUseTheFolderBrowser) {
    Create();
    std::vector<std::string> titles;
    std::vector<HWND> owners;
    std::string answer;
    TPreferencesForm::BrowseForFolder = [&](HWND owner, const std::string& title, std::string& folder) {
        owners.push_back(owner);
        titles.push_back(title);
        if (answer.empty()) return false;
        folder = answer;
        return true;
    };
    answer = "C:\\Picked";
    form->TempBrowseButton->Click();
    EXPECT_EQ(form->TempPathEdit->GetText(), "C:\\Picked");
    form->RipBrowseButton->Click();
    EXPECT_EQ(form->RippedPathEdit->GetText(), "C:\\Picked");

    // From here on the browser acts as cancelled. The edit boxes then keep what was typed, without
    // the spaces and tabs around it.
    answer.clear();
    form->TempPathEdit->SetText("  C:\\Typed  ");
    form->TempBrowseButton->Click();
    EXPECT_EQ(form->TempPathEdit->GetText(), "C:\\Typed") << "nothing picked keeps the trimmed text";
    form->RippedPathEdit->SetText("\tD:\\Music ");
    form->RipBrowseButton->Click();
    EXPECT_EQ(form->RippedPathEdit->GetText(), "D:\\Music");

    // Four clicks, two on each button: the rip folder's button passes the same title as the temp
    // folder's.
    EXPECT_EQ(titles, std::vector<std::string>(4, "Select Folder for Temp Files"));
    for (HWND owner : owners) EXPECT_EQ(owner, form->Handle());
}

// One click makes two calls, and their order counts: first the table of contents, then topic 16.
// The file is expected beside the program and is compared without regard to case, as Windows does
// with file names.
TEST_F(PreferencesTest, HelpOpensTheContentsThenTheTopic) {
    Create();
    struct Call {
        std::string file;
        UINT command;
        DWORD_PTR data;
    };
    std::vector<Call> calls;
    TPreferencesForm::ShowHtmlHelp = [&](HWND, const std::string& file, UINT command, DWORD_PTR data) {
        calls.push_back({file, command, data});
    };
    form->HelpButton->Click();
    ASSERT_EQ(calls.size(), 2u);
    std::string expected = testsupport::BinFolder() + "KTR.chm";
    EXPECT_TRUE(vcl::SameText(calls[0].file, expected)) << calls[0].file;
    EXPECT_EQ(calls[0].command, 0x0001u);  // table of contents
    EXPECT_EQ(calls[1].command, 0x000Fu);  // context
    EXPECT_EQ(calls[1].data, 16u);
}

// Pins the page order and the captions with their "&" shortcut marks, so a change to the layout or
// to a text shows up here.
TEST_F(PreferencesTest, PagesAndCaptions) {
    Create();
    ASSERT_EQ(form->PageControl->PageCount(), 5);
    const char* pages[] = {"General", "Devices", "Save Setting", "Rip Settings", "Updates"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form->PageControl->Pages(i)->Caption(), pages[i]);
    EXPECT_EQ(form->TempFilesGroupBox->Caption(), "Temporary Files");
    EXPECT_EQ(form->TempPathLabel->Caption(), "Create &Temporary Files In :");
    EXPECT_EQ(form->TempDefaultButton->Caption(), "&Default");
    EXPECT_EQ(form->TempBrowseButton->Caption(), "Browse...");
    EXPECT_EQ(form->AlwaysTestLevelsCheckBox->Caption(), "&Always Show Test Levels");
    EXPECT_EQ(form->OutputDevicesLabel->Caption(), "&Playback Device");
    EXPECT_EQ(form->InputDevicesLabel->Caption(), "&Recording Device");
    // A drop-down list lets the user pick an entry but not type one, so a chosen position always
    // belongs to an entry of the list.
    EXPECT_EQ(form->OutputDevicesComboBox->Style(), vcl::csDropDownList);
    EXPECT_EQ(form->SongInfoCheckBox->Caption(), "Show Song Information Dialog Box");
    EXPECT_EQ(form->RipGroupBox->Caption(), "Rip To Music Library");
    EXPECT_EQ(form->RippedPathLabel->Caption(), "Save Ripped Files In :");
    EXPECT_EQ(form->RipBrowseButton->Caption(), "&Browse...");
    EXPECT_EQ(form->RipDefaultButton->Caption(), "&Default");
    EXPECT_EQ(form->CheckForUpdateCheckBox->Caption(), "Always Check For &Updates at Starting of Program");
    EXPECT_EQ(form->OkButton->Caption(), "OK");
    EXPECT_TRUE(form->OkButton->Default());
    EXPECT_EQ(form->CancelButton->Caption(), "Cancel");
    EXPECT_EQ(form->HelpButton->Caption(), "&Help");
    EXPECT_FALSE(form->Visible()) << "made hidden";
}

TEST_F(PreferencesTest, UnopenableKeyIsShownAtLoadAndAtSave) {
    // A key name longer than the registry allows cannot be created.
    TPreferencesForm::SettingsKey = std::string(kTestKey) + "\\" + std::string(300, 'k');
    Create();
    // The number of boxes at load is left open and the first one is checked. The later call to
    // SaveSettings must show exactly one and return 185. TearDown deletes the window while the key
    // is still unusable, so it relies on the recorded boxes still being in place then.
    ASSERT_GE(boxes.Boxes().size(), 1u);
    ExpectBox(0, Text(185), MB_ICONERROR);
    EXPECT_EQ(form->FPreferences.TempPath, systemTemp) << "the defaults stand";
    EXPECT_TRUE(form->GetCheckForUpdate());
    boxes.Clear();
    EXPECT_EQ(form->SaveSettings(), 185);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    ExpectBox(0, Text(185), MB_ICONERROR);
}

#include "OutsideAnswers.h"

// Runs the real menu command of the main window, which shows the window held in the global
// PreferencesForm. RunModalStep is used alone, since the command itself starts the modal loop that
// the queued step needs.
TEST_F(PreferencesTest, MainWindowPreferencesCommandShowsItModally) {
    testsupport::RecordedProcessEnd processEnd;
    auto* main = new TMainForm(vcl::Application);
    main->SetProcessControl(&processEnd);
    main->DoCreate();
    main->SkipCommandLine();
    Create();
    // The command finds the window through this global, so it has to be set before the click.
    // Deleting the window clears it again, which is what makes the second click harmless.
    PreferencesForm = form;
    bool shownModally = false;
    RunModalStep([&] {
        shownModally = form->Modal() && form->Visible();
        form->CancelButton->Click();
    });
    main->MenuItems().FilePreferencesMenu->Click();
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(form->Visible());
    delete form;
    form = nullptr;
    EXPECT_EQ(PreferencesForm, nullptr) << "the global goes with the window";
    main->MenuItems().FilePreferencesMenu->Click();  // no window: nothing happens
    delete main;
    // Cleared by hand so that later tests don't find a pointer to the deleted window.
    MainForm = nullptr;
}

// The main window and the rip window fall back over the devices when the chosen one fails.
TEST(DeviceFallbackTest, TriesEachIndexBelowTheCountOnce) {
    // The wanted index is tried first, then 0 and upwards to below the count, skipping the wanted
    // one. With count 4, wanted 3 and devices 1 and 2 working, the tries are 3, 0, 1 and device 1
    // is taken. A count of zero or less leaves just the first try.
    const struct {
        const char* name;
        int32_t count, wanted;
        std::set<int32_t> working;
        int result;
        int32_t selected;
        std::vector<int32_t> tried;
    } cases[] = {
        {"wanted works", 3, 2, {2}, 0, 2, {2}},
        {"default works", 3, -1, {-1}, 0, -1, {-1}},
        {"first working index", 4, 3, {1, 2}, 0, 1, {3, 0, 1}},
        {"wanted not retried", 3, 1, {2}, 0, 2, {1, 0, 2}},
        {"none works", 3, -1, {}, 155, 99, {-1, 0, 1, 2}},
        {"no device", 0, 0, {}, 155, 99, {0}},
        {"negative count", -5, 4, {}, 155, 99, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> tried;
        // 99 is no index used in the table, so finding it afterwards shows that a failed search
        // leaves the caller's variable alone.
        int32_t selected = 99;
        int result = SelectDeviceWithFallback(
            [&](int32_t index) {
                tried.push_back(index);
                return c.working.count(index) ? 0 : 155;
            },
            c.count, c.wanted, &selected);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(tried, c.tried);
    }
}

TEST(DeviceFallbackTest, StopsAtTheCountOfAFakeEngine) {
    // This test doesn't use the fixture, so it must clear the state left by earlier tests and
    // install the fake engine itself.
    fake = FakeDevices();
    // Refuses the default and both devices, so the search has to run to its end. A try at index 2,
    // the count itself, would show up in selectedInputs.
    fake.refusedInputs = {-1, 0, 1};
    TPlayerEngineOverride engine{FakeEngine()};
    int result = SelectDeviceWithFallback(PlayerEngine.SelectInputDevice, PlayerEngine.GetNumberOfInputDevices(), -1);
    EXPECT_EQ(result, CORVASH_BAD_INPUT_INDEX);
    EXPECT_EQ(fake.selectedInputs, (std::vector<int32_t>{-1, 0, 1})) << "no index at or above the count is tried";
}

}  // namespace
