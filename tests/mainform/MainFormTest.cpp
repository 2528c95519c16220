// The main window hosted in the test process: its menu read back from the real Win32 menu, the
// command states, the window-size commands, closing while busy, and the parameter hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostedMainForm.h"
#include "MessageBoxAnswers.h"
#include "TestSupport.h"
#include "editor/CommandBusy.h"
#include "editor/InstanceParams.h"
#include "editor/Main.h"
#include "services/PlayerEngine.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/SysUtils.h"

namespace {

// Runs the real main form inside the test process and checks it as Windows or a second program
// instance would see it. The fixture makes a form for each test on top of a fake player engine and
// a recorder for message boxes. Menu states come from the Win32 menu itself, where a hidden item
// is simply missing. Commands arrive mostly as window messages, and files that were opened are
// recognised by the error box a missing file raises. CommandBusy is a global shared by form and
// tests, so a test that sets it must clear it again.
HWND engineCallbackWindow = nullptr;
// Starts at 99, a value the form is not expected to pass, so a 0 found later proves that the
// engine was really called.
uint32_t engineUndoRedo = 99;
int processEnds = 0;

uint16_t WINAPI FakeSetCallbackWindow(HWND window) {
    engineCallbackWindow = window;
    return 0;
}
uint16_t WINAPI FakeSetUndoRedo(uint32_t enabled) {
    engineUndoRedo = enabled;
    return 0;
}
// Reports an empty clipboard to the form's own refresh, which keeps Paste grey whatever the
// machine's clipboard holds.
uint32_t WINAPI FakeCanPaste() { return 0; }

// Takes the place of the call that ends the process when a main form is destroyed. The position
// format test deletes five forms in a row and would not survive the first one without it.
class CountedProcessEnd : public TProcessControl {
    void End(UINT) override { ++processEnds; }
} countedProcessEnd;

// Fills in three entries and leaves the rest of the engine at its defaults. With no WMA entries
// set, opening a .WMA file leads to the codec offer that OpeningParameters expects.
TPlayerEngine FakeEngine() {
    TPlayerEngine engine;
    engine.SetCallbackWindow = FakeSetCallbackWindow;
    engine.AudioEditSetUndoRedo = FakeSetUndoRedo;
    engine.AudioEditCanPaste = FakeCanPaste;
    return engine;
}

// Compared character for character, including the line break at the end.
constexpr const char* kBusyText =
    "Kestrune is busy performing some task. Please make sure that Kestrune is idle, and try to open this file "
    "again.\r\n";

// Where an item stands in the Win32 menu: absent (hidden), enabled or greyed.
enum class Shown { Absent, Enabled, Grayed };

// The engine and the message box recorder are members, so they are in place before SetUp makes the
// form and are still there when TearDown destroys it. The form itself and the processEnd counter
// come from the HostedMainForm base.
class MainFormTest : public ::testing::Test, protected testsupport::HostedMainForm {
protected:
    // The two globals outlive each fixture, so they are reset first. This must happen before
    // MakeMainForm, because creating the form is what writes them.
    void SetUp() override {
        engineCallbackWindow = nullptr;
        engineUndoRedo = 99;
        MakeMainForm(true);
        hwnd = form->Handle();
    }

    // This check runs after every test of the fixture and expects exactly one end, so a test body
    // must not destroy the form itself. Destroying just its window handle is allowed.
    void TearDown() override {
        DestroyMainForm();
        EXPECT_EQ(processEnd.Ends, 1) << "the destruction of the main window ends the process";
    }

    // A missing component and one of another class both give null here. The expectation records
    // the failure but does not stop the test, so callers have to cope with null.
    vcl::TMenuItem* Item(const std::string& name) {
        auto* item = dynamic_cast<vcl::TMenuItem*>(form->FindComponent(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }

    // Reads the item's state from the Win32 menu its parent shows.
    Shown State(const std::string& name) {
        vcl::TMenuItem* item = Item(name);
        if (!item) return Shown::Absent;
        // Items directly below the root sit in the window's menu bar; deeper ones sit in their
        // parent's popup. Only that one menu is searched, so an item counts as shown even when its
        // parent is hidden: the entries below FileExportMenu are found while FileExportMenu itself
        // is absent.
        HMENU menu = item->Parent() && item->Parent()->Parent() ? item->Parent()->Handle() : GetMenu(hwnd);
        int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            MENUITEMINFOA info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
            // TRUE makes the second argument a position instead of a command id, which lets the
            // loop reach submenus too.
            GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
            // An item with children is recognised by the handle of its popup, any other by its
            // command id.
            bool same = item->Count() > 0 ? info.hSubMenu == item->Handle() : info.wID == item->Command();
            if (same) return (info.fState & MFS_GRAYED) ? Shown::Grayed : Shown::Enabled;
        }
        // A hidden item is left out of the Win32 menu altogether, so running through the menu
        // without a match means hidden and is no error.
        return Shown::Absent;
    }

    void ExpectStates(const std::map<std::string, Shown>& expected, const std::string& situation) {
        // The casts make a failure print plain numbers: 0 is absent, 1 enabled, 2 greyed. The loop
        // goes on after a mismatch, so one run lists all the wrong items of a situation.
        for (const auto& e : expected)
            EXPECT_EQ(static_cast<int>(State(e.first)), static_cast<int>(e.second)) << situation << ": " << e.first;
    }

    // Every item of the menu tree with its state.
    std::map<std::string, Shown> Snapshot() {
        std::map<std::string, Shown> all;
        // Walks the tree with a list of parents still to visit instead of recursion. The root is
        // only a starting point and gets no entry. The order of the visits does not matter, since
        // the result is keyed and sorted by item name.
        std::vector<vcl::TMenuItem*> pending{form->MenuItems().MainMenu->Items()};
        while (!pending.empty()) {
            vcl::TMenuItem* parent = pending.back();
            pending.pop_back();
            for (int i = 0; i < parent->Count(); ++i) {
                vcl::TMenuItem* item = parent->Items(i);
                // Separators have no state worth comparing and are skipped.
                if (!item->IsLine()) all[item->Name] = State(item->Name);
                pending.push_back(item);
            }
        }
        return all;
    }

    TPlayerEngineOverride engine{FakeEngine()};
    // Records each message box the program raises instead of letting it wait for a user. Queue
    // sets the answer for a coming box, and Clear forgets the recorded ones between the steps of a
    // test.
    testsupport::MessageBoxAnswers boxes;
    // Valid only as long as the form keeps this window; after DestroyHandle it has to be fetched
    // again.
    HWND hwnd = nullptr;
};

TEST_F(MainFormTest, CreationSetsUpTheWindowAndTheEngine) {
    char className[64] = {};
    GetClassNameA(hwnd, className, sizeof className);
    EXPECT_STREQ(className, "TMainForm");
    EXPECT_EQ(testsupport::TextOf(hwnd), "Arvane Audio Kestrune");
    EXPECT_EQ(vcl::Application->Title(), "Kestrune");
    EXPECT_EQ(engineCallbackWindow, hwnd);
    EXPECT_EQ(engineUndoRedo, 0u);
    // The size at creation doubles as the smallest size allowed, and the Minimum Size command
    // later returns to it.
    EXPECT_EQ(form->Constraints.MinWidth, form->Width());
    EXPECT_EQ(form->Constraints.MinHeight, form->Height());
    // RegisterWindowMessageA returns 0 on failure. Without this check, two failed registrations
    // would compare equal on the next line and pass.
    EXPECT_NE(form->State().FChooseFormatHelpMessage, 0u);
    EXPECT_EQ(form->State().FChooseFormatHelpMessage, RegisterWindowMessageA("acmchoose_help"));
    EXPECT_FALSE(CommandBusy);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MainFormTest, ShowingMarksTheEditorInTheWindowMenu) {
    EXPECT_FALSE(form->MenuItems().WindowEditMenuItem->Checked());
    form->Show();
    // Handles the messages that showing the window left in the queue, so the checks see the state
    // after the form has reacted to them.
    testsupport::PumpPending();
    EXPECT_TRUE(form->MenuItems().WindowEditMenuItem->Checked());
    EXPECT_TRUE(form->State().FColorsApplied);
    EXPECT_EQ(State("ToolsPlusMenu"), Shown::Absent);
    EXPECT_FALSE(CommandBusy) << "the show is a command of its own and ends";
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MainFormTest, OnlyTheFormsDestructionEndsTheProcess) {
    form->DestroyHandle();
    EXPECT_EQ(processEnd.Ends, 0) << "a window made again for the same form is no end";
    // The old handle is dead after DestroyHandle. Asking the form for its handle makes a new
    // window, and the fixture's copy has to follow it.
    hwnd = form->Handle();
    EXPECT_TRUE(IsWindow(hwnd));
}

// Compares the built menu with a table of caption, shortcut text and visibility. An empty shortcut
// means none. The last column speaks of the item within its own parent, so an entry can be marked
// as shown below a parent marked as hidden.
TEST_F(MainFormTest, MenuCaptionsShortcutsAndHiddenItems) {
    const struct {
        const char* name;
        const char* caption;
        const char* shortCut;
        bool shown;
    } items[] = {
        {"FileMenu", "&File", "", true},
        {"FileNewMenu", "&New...", "Ctrl+N", true},
        {"FileOpenMenu", "&Open...", "Ctrl+O", true},
        {"FileLoadFromMenu", "&Load From", "", false},
        {"FileOpenFromPodcastMenu", "Open &From Podcast", "", false},
        {"LoadFromVoIPTape", "Load From VoIP Recorder ...", "", false},
        {"FileSaveMenu", "Save", "Ctrl+S", true},
        {"FileSaveAsMenu", "&Save As...", "", true},
        {"FileSaveAsIsvarelleMenu", "Save As Isvarelle", "", false},
        {"FileSaveAsPodcastMenu", "Save As &Podcast", "Ctrl+P", false},
        {"FileUploadPodcastMenu", "&Upload Podcast", "Ctrl+U", false},
        {"FileImportMenu", "I&mport", "", true},
        {"FileImportFromWMAMenu", "From &WMA..", "", true},
        {"OpenLogRecordingMenu", "Open Log Recordings ...", "", false},
        {"OpenScheduleRecordingsMenu", "Open Schedule Recordings ...", "", false},
        {"FileExportMenu", "&Export", "", false},
        {"FileExportToRealAudioMenu", "To &Real Audio...", "", true},
        {"FileExportToWmaMenu", "To &WMA...", "", true},
        {"BatchExportMenu", "&Batch Export", "", true},
        {"songInfoMenu", "Change Song &Information...", "Ctrl+I", true},
        {"MercoraMusicSearchMenu", "Mercora Music Searc&h...", "", false},
        {"FileCloseMenu", "&Close", "Ctrl+W", true},
        {"FileCloseAllMenu", "Close All", "Ctrl+T", true},
        {"FileRevertMenu", "&Revert", "", true},
        {"FilePreferencesMenu", "&Preferences...", "", true},
        {"CheckForUpdateMenu", "Check For &Update", "", true},
        {"FileExitMenu", "E&xit", "", true},
        {"EditMenu", "&Edit", "", true},
        {"EditUndoMenu", "&Undo", "Ctrl+Z", true},
        {"EditRedoMenu", "&Redo", "Ctrl+Y", true},
        {"EditSelectAllMenu", "Select &All", "Ctrl+A", true},
        {"EditSelectNoneMenu", "Select &None", "", true},
        {"EditCutMenu", "Cu&t", "Ctrl+X", true},
        {"EditCopyMenu", "&Copy", "Ctrl+C", true},
        {"EditPasteMenu", "&Paste", "Ctrl+V", true},
        {"EditClearMenu", "C&lear", "Del", true},
        {"EditCropMenu", "Cr&op", "", true},
        {"EditCutSelectionToFileMenu", "Cut Se&lection To File...", "", true},
        {"EditCopySelectionToFileMenu", "Cop&y &Selection To File...", "", true},
        {"EditMuteMenu", "&Mute...", "", true},
        {"EditTrimSilenceMenu", "Trim Sil&ence...", "", true},
        {"EditInsertSilenceMenu", "&Insert Silence...", "", true},
        {"EditChangeFormatMenu", "Change &Format...", "", true},
        {"ViewMenu", "&View", "", true},
        {"ViewZoomInMenu", "Zoom &In", "F2", true},
        {"ViewZoomOutMenu", "Zoom &Out", "F3", true},
        {"ViewZoomToSelectionMenu", "Zoom to &Selection", "F4", true},
        {"ViewZoomToExtentsMenu", "Zoom To E&xtents", "F5", true},
        {"ViewFillScreenMenu", "&Full Screen", "", true},
        {"ViewMinimumSizeMenu", "&Minimum Size", "", true},
        {"ViewPositionDisplayMenu", "&Position Displays", "", true},
        {"ViewPositionDisplayMinSecMenu", "&Minutes / Seconds", "", true},
        {"ViewPositionDisplaySamplesMenu", "&Sample Number", "", true},
        {"ViewSetColorsMenu", "Set &Colors...", "", true},
        {"EffectsMenu", "Effe&cts", "", true},
        {"ToolsMenu", "&Tools", "", true},
        {"ToolsSkarraVontMenu", "Split Files into Tracks...", "", false},
        {"RecordCleanerMenu", "Record &Cleaner...", "", true},
        {"ToolsVocalReducerMenu", "&Vocal Reducer...", "", false},
        {"ToolsQuarvishMenu", "&Quarvish...", "", true},
        {"RecordVoIPConversation", "Record Vo&IP Conversation...", "", false},
        {"ToolsRipMenu", "&Rip from CDs", "", false},
        {"ToolsBurnMenu", "&Burn to CDs", "", false},
        {"ToolsPlusMenu", "&Plus", "", false},
        {"WindowMenu", "&Window", "", true},
        {"WindowRipMenuItem", "&Rip", "Ctrl+R", true},
        {"WindowEditMenuItem", "&Edit", "", true},
        {"WindowBurnMenuItem", "&Burn", "Ctrl+B", true},
        {"WindowPlusMenuItem", "&Plus", "", false},
        {"InternetMenu", "&Internet", "", false},
        {"HelpMenu", "&Help", "", true},
        {"HelpHelpIndexMenu", "Help &Index", "F1", true},
        {"HelpContentsMenu", "Help &Contents", "", true},
        {"QuickHelpTips", "Quick Help Tips", "", false},
        {"HelpSupportMenu", "Contact Arvane Audio &Support...", "", true},
        {"HelpOnlineTutorialsMenu", "Online Tutorials...", "", true},
    };
    for (const auto& i : items) {
        vcl::TMenuItem* item = Item(i.name);
        // Item has already recorded the failure; going on spares the null pointer and still checks
        // the other rows.
        if (!item) continue;
        EXPECT_EQ(item->Caption(), i.caption) << i.name;
        EXPECT_EQ(vcl::ShortCutToText(item->ShortCut()), i.shortCut) << i.name;
        EXPECT_EQ(State(i.name) != Shown::Absent, i.shown) << i.name;
    }
    // The recent files follow E&xit: the File menu holds 27 items up to and including it.
    EXPECT_EQ(form->MenuItems().FileMenu->IndexOf(form->MenuItems().FileExitMenu), 26);

    // Some items wait for this call. Before it the table above finds these three hidden; after it
    // they are in the menu, whether enabled or grey.
    form->InitAfterFormsCreated();
    for (const char* name : {"ToolsVocalReducerMenu", "FileExportMenu", "ToolsSkarraVontMenu"})
        EXPECT_NE(State(name), Shown::Absent) << name << " is shown after all windows exist";
    EXPECT_EQ(State("MercoraMusicSearchMenu"), Shown::Absent);
}

// Leads one form through a chain of situations. A state number often changes just some of the
// items, so later expectations can rest on earlier steps and the blocks should not be reordered.
// Both ways of setting states are covered: ApplyCommandRefresh with a described situation, and
// SetCommandState with a number.
TEST_F(MainFormTest, CommandStatesOfSituationsReadFromTheMenu) {
    const Shown on = Shown::Enabled, off = Shown::Grayed;
    form->InitAfterFormsCreated();  // the Export menu is visible from here on

    // Without a document only commands that need none are on. Insert Silence is among them.
    ExpectStates({{"FileNewMenu", on}, {"FileOpenMenu", on}, {"FileSaveMenu", off}, {"FileSaveAsMenu", off},
                  {"FileExportMenu", off}, {"FileCloseMenu", off}, {"FileCloseAllMenu", off},
                  {"FileRevertMenu", off}, {"BatchExportMenu", off}, {"EditUndoMenu", off},
                  {"EditSelectAllMenu", off}, {"EditCutMenu", off}, {"EditPasteMenu", off},
                  {"EditChangeFormatMenu", off}, {"EditInsertSilenceMenu", on}, {"ViewZoomInMenu", off},
                  {"ViewZoomToExtentsMenu", off}, {"ViewFillScreenMenu", on}, {"ViewMinimumSizeMenu", off},
                  {"RecordCleanerMenu", off}, {"ToolsQuarvishMenu", off}, {"ToolsVocalReducerMenu", off},
                  {"FilePreferencesMenu", on}},
                 "no document");
    EXPECT_FALSE(form->StandIns().PlayButton.Enabled());
    EXPECT_FALSE(form->StandIns().StopButton.Enabled());
    EXPECT_FALSE(form->StandIns().PauseButton.Visible());

    // File state 3 stands for a new document here, and the length stays at its default. Saving,
    // exporting and closing are possible, but whatever needs sound to work on, such as Select All
    // or zooming, stays grey.
    TCommandSituation newEmpty;
    newEmpty.hasDocument = true;
    newEmpty.fileState = 3;
    form->ApplyCommandRefresh(newEmpty);
    ExpectStates({{"FileSaveMenu", on}, {"FileSaveAsMenu", on}, {"FileExportMenu", on}, {"FileCloseMenu", on},
                  {"FileCloseAllMenu", on}, {"BatchExportMenu", on}, {"FileRevertMenu", off},
                  {"EditInsertSilenceMenu", on}, {"EditCutMenu", off}, {"EditSelectAllMenu", off},
                  {"EditUndoMenu", off}, {"EditPasteMenu", off}, {"ViewZoomInMenu", off}, {"RecordCleanerMenu", on},
                  {"ToolsQuarvishMenu", on}},
                 "new empty document");
    EXPECT_FALSE(form->StandIns().PlayButton.Enabled());

    // File state 2 is a document without changes, so Save is grey while Save As is on. The length
    // of 5000 ms turns on Select All, Mute and the zoom commands; Cut and Copy still lack a
    // selection.
    TCommandSituation unmodified;
    unmodified.hasDocument = true;
    unmodified.fileState = 2;
    unmodified.lengthMs = 5000;
    form->ApplyCommandRefresh(unmodified);
    ExpectStates({{"FileSaveMenu", off}, {"FileSaveAsMenu", on}, {"FileCloseMenu", on}, {"EditSelectAllMenu", on},
                  {"EditSelectNoneMenu", off}, {"EditCutMenu", off}, {"EditCopyMenu", off}, {"EditMuteMenu", on},
                  {"EditTrimSilenceMenu", on}, {"EditChangeFormatMenu", on}, {"EditUndoMenu", off},
                  {"EditRedoMenu", off}, {"ViewZoomInMenu", on}, {"ViewZoomToSelectionMenu", on},
                  {"ViewMinimumSizeMenu", on}, {"ViewSetColorsMenu", on}},
                 "document loaded, no selection");
    EXPECT_TRUE(form->StandIns().PlayButton.Enabled());
    EXPECT_TRUE(form->StandIns().SkipToEndButton.Enabled());

    // Each changed field shows in the menu: file state 1 turns on Save and Revert, the selection
    // turns on Cut, Copy and Crop, the undo file turns on Undo, and canPaste turns on Paste. Redo
    // stays grey because its own flag was not set.
    TCommandSituation modified = unmodified;
    modified.fileState = 1;
    modified.hasSelection = true;
    modified.undoFileNotEmpty = true;
    modified.canPaste = true;
    form->ApplyCommandRefresh(modified);
    ExpectStates({{"FileSaveMenu", on}, {"FileRevertMenu", on}, {"EditCutMenu", on}, {"EditCopyMenu", on},
                  {"EditCropMenu", on}, {"EditClearMenu", on}, {"EditCutSelectionToFileMenu", on},
                  {"EditCopySelectionToFileMenu", on}, {"EditSelectNoneMenu", on}, {"EditUndoMenu", on},
                  {"EditRedoMenu", off}, {"EditPasteMenu", on}},
                 "modified document with a selection");

    // Starts from the unmodified situation, so selection, undo and paste are off again and only
    // Redo is on. Revert stays grey for file state 3 even though the document now has a length.
    TCommandSituation newWithLength = unmodified;
    newWithLength.fileState = 3;
    newWithLength.redoFileNotEmpty = true;
    form->ApplyCommandRefresh(newWithLength);
    ExpectStates({{"FileSaveMenu", on}, {"FileRevertMenu", off}, {"EditCutMenu", off}, {"EditUndoMenu", off},
                  {"EditRedoMenu", on}},
                 "new document with a length");

    // The playing flag and the state number are set separately, and both count: state 10 below
    // gives different results depending on the flags.
    form->SetPlaying(true);
    form->SetCommandState(4);
    ExpectStates({{"FilePreferencesMenu", off}, {"EditChangeFormatMenu", off}, {"FileExportMenu", off}}, "playing");
    EXPECT_FALSE(form->StandIns().PlayButton.Enabled());
    EXPECT_TRUE(form->StandIns().StopButton.Enabled());
    EXPECT_TRUE(form->StandIns().RewindButton.Enabled());
    // This item is hidden, so State could only answer Absent; its own Enabled flag is read
    // instead.
    EXPECT_FALSE(form->MenuItems().FileSaveAsPodcastMenu->Enabled());
    // State 10 announces a selection. Cut and Copy must stay grey while sound is playing.
    form->SetCommandState(10);
    ExpectStates({{"EditCutMenu", off}, {"EditCopyMenu", off}}, "a selection while playing");
    // Paused is set before playing is cleared, so the form does not pass through a stopped state
    // in between. Being paused alone is enough to keep Cut grey.
    form->SetPaused(true);
    form->SetPlaying(false);
    form->SetCommandState(10);
    ExpectStates({{"EditCutMenu", off}}, "a selection while paused");

    form->SetPaused(false);
    form->SetCommandState(5);
    ExpectStates({{"FilePreferencesMenu", on}, {"EditChangeFormatMenu", on}, {"FileExportMenu", on}}, "stopped");
    EXPECT_TRUE(form->StandIns().PlayButton.Enabled());
    EXPECT_FALSE(form->StandIns().StopButton.Enabled());
    EXPECT_TRUE(form->StandIns().RecordSimplePowerButton.Enabled());
    // The same state number as in the two steps before, now with both flags cleared: this time it
    // does enable Cut and Copy.
    form->SetCommandState(10);
    ExpectStates({{"EditCutMenu", on}, {"EditCopyMenu", on}}, "a selection when stopped");

    // While recording, nearly everything that would open, save or convert is off, yet Close stays
    // on.
    form->SetCommandState(6);
    ExpectStates({{"FileNewMenu", off}, {"FileOpenMenu", off}, {"FileSaveMenu", off}, {"FileSaveAsMenu", off},
                  {"FileExportMenu", off}, {"BatchExportMenu", off}, {"FilePreferencesMenu", off},
                  {"EditChangeFormatMenu", off}, {"FileCloseMenu", on}},
                 "recording");
    EXPECT_TRUE(form->StandIns().StopButton.Enabled());
    EXPECT_FALSE(form->StandIns().PlayButton.Enabled());

    form->SetCommandState(7);
    ExpectStates({{"FileNewMenu", on}, {"FileOpenMenu", on}, {"FileSaveMenu", on}, {"FileSaveAsMenu", on},
                  {"FileExportMenu", on}, {"FilePreferencesMenu", on}, {"EditChangeFormatMenu", on},
                  {"EditUndoMenu", off}},
                 "recorded");
    EXPECT_FALSE(form->StandIns().StopButton.Enabled());
    EXPECT_TRUE(form->StandIns().PlayButton.Enabled());

    form->SetCommandState(12);
    ExpectStates({{"FileSaveMenu", on}, {"FileCloseMenu", on}, {"EditSelectNoneMenu", off}}, "loaded, saveable");

    // Compares the whole menu before and after, so a change to an item that no list above names
    // would show up as well. The buttons are not part of the snapshot.
    auto before = Snapshot();
    for (unsigned state : {8u, 9u, 0u, 13u, 99u}) {
        form->SetCommandState(state);
        EXPECT_EQ(Snapshot(), before) << "state " << state << " changes nothing";
    }
}

// Hidden items are missing from the Win32 menu, so their Enabled flags are read from the form.
// State 1 disables one of the two items and state 6 the other; state 2 turns the first on again.
// Both stay out of the menu throughout.
TEST_F(MainFormTest, HiddenItemsFollowTheTableAllTheSame) {
    form->SetCommandState(1);
    EXPECT_FALSE(form->MenuItems().FileSaveAsIsvarelleMenu->Enabled());
    EXPECT_TRUE(form->MenuItems().FileLoadFromMenu->Enabled());
    form->SetCommandState(6);
    EXPECT_FALSE(form->MenuItems().FileLoadFromMenu->Enabled());
    form->SetCommandState(2);
    EXPECT_TRUE(form->MenuItems().FileSaveAsIsvarelleMenu->Enabled());
    EXPECT_EQ(State("FileSaveAsIsvarelleMenu"), Shown::Absent);
    EXPECT_EQ(State("FileLoadFromMenu"), Shown::Absent);
}

TEST_F(MainFormTest, RefreshWithoutADocumentIsStateOne) {
    // State 12 enables Save first. Without this step Save could be grey from the start, and the
    // test would pass even if the refresh did nothing.
    form->SetCommandState(12);
    form->RefreshCommandStates();
    EXPECT_EQ(State("FileSaveMenu"), Shown::Grayed);
    EXPECT_EQ(State("EditInsertSilenceMenu"), Shown::Enabled);
    EXPECT_FALSE(form->StandIns().PauseButton.Visible());
}

TEST_F(MainFormTest, WindowSizeCommandsThroughTheMenu) {
    form->Show();
    // Sends what Windows sends when a menu item is picked: the command id in the low word and zero
    // in the high word.
    SendMessageA(hwnd, WM_COMMAND, form->MenuItems().ViewFillScreenMenu->Command(), 0);
    testsupport::PumpPending();
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_EQ(State("ViewFillScreenMenu"), Shown::Grayed);
    EXPECT_EQ(State("ViewMinimumSizeMenu"), Shown::Enabled);

    // Moves the form away from the size it was created with. That size equals the minimum, so
    // otherwise the width and height checks could pass without the command having done anything.
    form->SetBounds(form->Left(), form->Top(), 1000, 700);
    SendMessageA(hwnd, WM_COMMAND, form->MenuItems().ViewMinimumSizeMenu->Command(), 0);
    testsupport::PumpPending();
    EXPECT_FALSE(IsZoomed(hwnd));
    EXPECT_EQ(form->Width(), form->Constraints.MinWidth);
    EXPECT_EQ(form->Height(), form->Constraints.MinHeight);
    EXPECT_EQ(State("ViewFillScreenMenu"), Shown::Enabled);
    EXPECT_EQ(State("ViewMinimumSizeMenu"), Shown::Grayed);

    // A disabled item's command does nothing.
    SendMessageA(hwnd, WM_COMMAND, form->MenuItems().ViewMinimumSizeMenu->Command(), 0);
    EXPECT_FALSE(IsZoomed(hwnd));
}

// Windows uses the low four bits of a WM_SYSCOMMAND value for itself, so the form must ignore
// them: $F032 without them is $F030, which is SC_MAXIMIZE. The steps run in order on one window,
// and the SC_MOVE row expects the menu states that the row before it left behind.
TEST_F(MainFormTest, SystemCommandsCompareWithoutTheLowBits) {
    form->Show();
    const struct {
        WPARAM command;
        bool maximizedAfter;
    } steps[] = {
        {SC_MAXIMIZE, true},       // system menu
        {SC_RESTORE, false},
        {SC_MAXIMIZE | 2, true},   // $F032: title-bar double-click
        {SC_RESTORE | 2, false},   // $F122
        {SC_MAXIMIZE | 2, true},
        {SC_MOVE, true},           // other commands leave the items alone
        {SC_RESTORE, false},
    };
    for (const auto& s : steps) {
        SendMessageA(hwnd, WM_SYSCOMMAND, s.command, 0);
        testsupport::PumpPending();
        EXPECT_EQ(State("ViewFillScreenMenu"), s.maximizedAfter ? Shown::Grayed : Shown::Enabled)
            << std::hex << s.command;
        EXPECT_EQ(State("ViewMinimumSizeMenu"), s.maximizedAfter ? Shown::Enabled : Shown::Grayed)
            << std::hex << s.command;
    }
    // The last step restored the window, so it can be maximized now only if this message gets
    // through. The loop looks at the menu items alone and would not notice a swallowed command.
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
    EXPECT_TRUE(IsZoomed(hwnd)) << "the command still reaches the default window procedure";
}

TEST_F(MainFormTest, MinimizingMinimizesTheApplication) {
    form->Show();
    for (WPARAM command : {WPARAM(SC_MINIMIZE), WPARAM(SC_MINIMIZE | 2)}) {
        SendMessageA(hwnd, WM_SYSCOMMAND, command, 0);
        testsupport::PumpPending();
        EXPECT_TRUE(vcl::Application->Minimized()) << std::hex << command;
        // Undoes the first round; otherwise the second command would find the application already
        // minimized and prove nothing.
        vcl::Application->Restore();
        testsupport::PumpPending();
    }
}

TEST_F(MainFormTest, ClosingWhileBusyShowsMessage434AndKeepsTheWindow) {
    form->Show();
    // Pretends that a command is running, which is what makes the form refuse to close.
    CommandBusy = true;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    testsupport::PumpPending();
    // A fatal check, because the lines below index the first box.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kBusyText);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Arvane Audio Kestrune");
    EXPECT_EQ(boxes.Boxes()[0].flags, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(boxes.Boxes()[0].owner, hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(CommandBusy);
    EXPECT_EQ(processEnd.Ends, 0);
    // Cleared before TearDown, since the flag is global and would reach into the following tests.
    CommandBusy = false;
}

TEST_F(MainFormTest, ApplicationErrorsAreShownAndTheProgramGoesOn) {
    // Hands the exception straight to the application's handler, as if a message handler had
    // thrown it. One error box is to appear, with the main window's title as its caption.
    vcl::Application->HandleException(form, vcl::Exception("Something broke"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Something broke");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Arvane Audio Kestrune");
    EXPECT_EQ(boxes.Boxes()[0].flags, static_cast<unsigned>(MB_ICONERROR | MB_OK));
}

// True from the hook means the message is dealt with and goes no further. F2 is used in both
// messages, so the result depends on the kind of message and not on the key.
TEST_F(MainFormTest, TheApplicationKeyNoticeIsSwallowed) {
    vcl::TMessage appKeyDown{vcl::CM_APPKEYDOWN, VK_F2, 0, 0};
    EXPECT_TRUE(form->AppKeyHook(appKeyDown));
    vcl::TMessage other{WM_KEYDOWN, VK_F2, 0, 0};
    EXPECT_FALSE(form->AppKeyHook(other));
}

// The parameters of a second start, sent as that instance sends them.
LRESULT SendBlock(HWND window, const void* data, DWORD size, ULONG_PTR count) {
    COPYDATASTRUCT copyData = {};
    // The count travels here a second time, beside the one inside the block. The refusal rows
    // always pass 1, so they are turned down for what the block and its size say and not for this
    // number.
    copyData.dwData = count;
    copyData.cbData = size;
    copyData.lpData = const_cast<void*>(data);
    // WM_COPYDATA has to be sent and not posted, because the data is valid only until the call
    // returns. The result is the window's answer: 1 for taken, 0 for refused.
    return SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData));
}

// Fills the block by the same rules as a real start, so /NoSplash is gone before the form sees it.
// Names that are too long would be dropped without notice.
TInstanceParamsPtr Block(const std::vector<std::string>& params) {
    TInstanceParamsPtr block = NewInstanceParams();
    FillInstanceParamsFrom(*block, params);
    return block;
}

// Paths that reached the document operations, read from their boxes (none of the files exists).
std::vector<std::string> OpenedPaths(const testsupport::MessageBoxAnswers& boxes) {
    const std::string before = "Error : The file ";
    const std::string after = " does not exist.";
    std::vector<std::string> paths;
    for (const auto& box : boxes.Boxes()) {
        // The length test keeps the subtraction in the last comparison from wrapping below zero
        // for a short text, and makes sure the two fixed parts do not overlap. Other boxes are
        // skipped, so a test that expects no box at all has to look at Boxes() itself.
        if (box.text.compare(0, before.size(), before) != 0 || box.text.size() < before.size() + after.size() ||
            box.text.compare(box.text.size() - after.size(), after.size(), after) != 0)
            continue;
        // Cuts out what lies between the fixed parts. For a.wav the text has 17 + 5 + 16 = 38
        // characters, and the 5 characters from position 17 on are the path.
        paths.push_back(box.text.substr(before.size(), box.text.size() - before.size() - after.size()));
    }
    return paths;
}

TEST_F(MainFormTest, CopyDataHandsParametersOverOnlyWhenSound) {
    form->Show();
    TInstanceParamsPtr good = Block({"C:\\music\\a.wav", "C:\\music\\b.wav"});
    EXPECT_EQ(SendBlock(hwnd, good.get(), sizeof(TInstanceParams), good->Count), 1);
    EXPECT_TRUE(boxes.Boxes().empty()) << "the block is only posted; opening comes later";
    // Runs the posted message. Only now are the files opened, in the order in which they stand in
    // the block.
    testsupport::PumpPending();
    EXPECT_EQ(OpenedPaths(boxes), (std::vector<std::string>{"C:\\music\\a.wav", "C:\\music\\b.wav"}));
    EXPECT_FALSE(CommandBusy);
    boxes.Clear();

    TInstanceParamsPtr count300 = Block({"a.wav"});
    count300->Count = 300;
    TInstanceParamsPtr unterminated = Block({"a.wav"});
    std::memset(unterminated->Slots[0], 'A', kInstanceParamSlotSize);
    // A valid block with one more byte after it, so the size is the only thing wrong with it.
    std::vector<char> tooLong(sizeof(TInstanceParams) + 1);
    std::memcpy(tooLong.data(), good.get(), sizeof(TInstanceParams));
    const struct {
        const char* name;
        const void* data;
        DWORD size;
    } refused[] = {
        {"count 300", count300.get(), sizeof(TInstanceParams)},
        {"cbData 10", good.get(), 10},
        {"cbData 0", good.get(), 0},
        {"no data", nullptr, sizeof(TInstanceParams)},
        {"slot without its zero", unterminated.get(), sizeof(TInstanceParams)},
        {"one byte too many", tooLong.data(), sizeof(TInstanceParams) + 1},
    };
    for (const auto& r : refused) EXPECT_EQ(SendBlock(hwnd, r.data, r.size, 1), 0) << r.name;
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, 0), 0) << "no COPYDATASTRUCT";
    // A refused block must not have posted anything either; pumping brings out any opening that
    // was still waiting in the queue.
    testsupport::PumpPending();
    EXPECT_TRUE(boxes.Boxes().empty());

    // A WM_OPEN_FILES that this window did not post carries nothing to open.
    PostMessageA(hwnd, WM_OPEN_FILES, 0x12345678, 0);
    PostMessageA(hwnd, WM_OPEN_FILES, 0, 0);
    // Both posted messages are handled here, and the form must come through them without treating
    // the numbers as a block.
    testsupport::PumpPending();
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A busy form refuses both kinds of request. A hidden form refuses files but still takes a burn
// request, which does not need the editor window. The switch is written /burn here and /Burn in
// OpeningParameters, and both spellings count.
TEST_F(MainFormTest, CopyDataIsRefusedWhileBusyOrWhileTheEditorIsHidden) {
    form->Show();
    TInstanceParamsPtr files = Block({"a.wav"});
    TInstanceParamsPtr burn = Block({"/burn", "x.mp3"});

    CommandBusy = true;
    EXPECT_EQ(SendBlock(hwnd, files.get(), sizeof(TInstanceParams), 1), 0);
    EXPECT_EQ(SendBlock(hwnd, burn.get(), sizeof(TInstanceParams), 2), 0);
    CommandBusy = false;

    form->Hide();
    EXPECT_EQ(SendBlock(hwnd, files.get(), sizeof(TInstanceParams), 1), 0) << "rip or burn window shown";
    EXPECT_EQ(SendBlock(hwnd, burn.get(), sizeof(TInstanceParams), 2), 1) << "a burn request is taken";
    testsupport::PumpPending();
    EXPECT_TRUE(boxes.Boxes().empty()) << "burn requests never open documents";
    EXPECT_FALSE(CommandBusy);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

// Calls the opening step directly, without the message in between. /Unsaved is a switch only as
// the last of several parameters; alone or in the middle it is taken as a file name. In the row
// with /Unsaved in the middle, the third name is not opened.
TEST_F(MainFormTest, OpeningParameters) {
    form->Show();
    const struct {
        const char* name;
        std::vector<std::string> params;
        std::vector<std::string> opened;
        int answer;
    } cases[] = {
        {"files in order", {"a.wav", "b.mp3"}, {"a.wav", "b.mp3"}, IDOK},
        {"unsaved mode", {"a.wav", "b.wav", "/Unsaved"}, {"a.wav", "b.wav"}, IDOK},
        {"Unsaved alone is a file name", {"/Unsaved"}, {"/Unsaved"}, IDOK},
        {"Unsaved not last", {"a.wav", "/Unsaved", "b.wav"}, {"a.wav", "/Unsaved"}, IDOK},
        {"NoSplash only", {"/NoSplash"}, {}, IDOK},
        {"a burn request opens nothing", {"/Burn", "a.wav"}, {}, IDOK},
    };
    for (const auto& c : cases) {
        // Forgets the boxes of the row before; their paths would otherwise be counted again.
        boxes.Clear();
        form->OpenFilesFromArguments(Block(c.params));
        EXPECT_EQ(OpenedPaths(boxes), c.opened) << c.name;
        EXPECT_FALSE(CommandBusy) << c.name;
    }

    boxes.Clear();
    // Answers No to the coming question. The capital letters in song.WMA show that the case of the
    // extension does not matter, and the single box shows that later.wav was not tried any more.
    boxes.Queue(IDNO);
    form->OpenFilesFromArguments(Block({"song.WMA", "later.wav"}));
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "no WMA engine: the codec offer ends the opening";
    EXPECT_EQ(boxes.Boxes()[0].caption, "Codec Not Found");
    EXPECT_EQ(boxes.Boxes()[0].flags, static_cast<unsigned>(MB_ICONINFORMATION | MB_YESNO));
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
              "Do you want to download this component now?\r\n"
              "Please make sure you are connected to the Internet before pressing the Yes button");
    EXPECT_FALSE(CommandBusy);

    boxes.Clear();
    // Only the recording flag is set and no recording runs; the flag alone has to stop the
    // opening.
    form->SetRecording(true);
    form->OpenFilesFromArguments(Block({"a.wav"}));
    EXPECT_TRUE(boxes.Boxes().empty()) << "a running recording drops the parameters";
    EXPECT_FALSE(CommandBusy);
    form->SetRecording(false);

    // The flag must still be set afterwards. Clearing it at the end of a refused opening would
    // release the command that owns it.
    CommandBusy = true;
    form->OpenFilesFromArguments(Block({"a.wav"}));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(CommandBusy) << "a busy window leaves the running command alone";
    CommandBusy = false;
    // A null block is allowed; it opens nothing and leaves the busy flag clear.
    form->OpenFilesFromArguments(nullptr);
    EXPECT_FALSE(CommandBusy);
}

// The position format setting lives under the program's Settings key; the test puts the value
// back as it found it.
class PositionSetting {
public:
    // Opens the key, or creates it if it does not exist yet, and saves the present value before
    // the test changes it.
    PositionSetting() {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Arvane Audio\\Kestrune\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key_, nullptr);
        // Goes in as the room in the buffer and comes back as the number of bytes stored, which
        // the destructor needs to write the same bytes again.
        DWORD size = sizeof saved_;
        had_ = RegQueryValueExA(key_, kName, nullptr, &savedType_, saved_, &size) == ERROR_SUCCESS;
        savedSize_ = size;
    }
    // Writes the saved bytes back with their original type, or deletes the value if there was
    // none, so that an absent setting is absent again afterwards.
    ~PositionSetting() {
        if (had_)
            RegSetValueExA(key_, kName, 0, savedType_, saved_, savedSize_);
        else
            RegDeleteValueA(key_, kName);
        RegCloseKey(key_);
    }
    void SetDword(DWORD value) { RegSetValueExA(key_, kName, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4); }
    void SetString(const char* text) {
        // The size in bytes includes the closing zero, as REG_SZ data requires.
        RegSetValueExA(key_, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1));
    }
    void Remove() { RegDeleteValueA(key_, kName); }

private:
    static constexpr const char* kName = "Position Display in Sample Format";
    HKEY key_ = nullptr;
    // Tells a value that was present from one that was absent; this decides between writing back
    // and deleting.
    bool had_ = false;
    DWORD savedType_ = 0;
    BYTE saved_[256] = {};
    DWORD savedSize_ = 0;
};

// Does not use the fixture, because SetUp would create the form before the setting is in place.
// The string row stores the text 1 and still expects minutes and seconds, so the type of the value
// counts as well as its content.
TEST(PositionFormatSetting, ChoosesSamplesOnlyForATrueValue) {
    // Declared first and therefore destroyed last, after every form of the test is gone.
    PositionSetting setting;
    const struct {
        const char* name;
        int kind;  // 0 absent, 1 DWORD, 2 string
        DWORD value;
        bool samples;
    } cases[] = {
        {"absent", 0, 0, false}, {"0", 1, 0, false}, {"1", 1, 1, true},
        {"other non-zero", 1, 7, true}, {"a string", 2, 0, false},
    };
    TPlayerEngineOverride engine(FakeEngine());
    testsupport::MessageBoxAnswers boxes;
    for (const auto& c : cases) {
        if (c.kind == 0) setting.Remove();
        if (c.kind == 1) setting.SetDword(c.value);
        if (c.kind == 2) setting.SetString("1");
        // The setting is read while the form is created, so each row needs a new form, made after
        // the value has been written.
        auto* form = new TMainForm(vcl::Application);
        // Must be set before the delete at the end of the row, which would otherwise end the test
        // process.
        form->SetProcessControl(&countedProcessEnd);
        form->DoCreate();
        EXPECT_EQ(form->State().FPositionInSamples, c.samples) << c.name;
        // The two menu items exclude each other: exactly one of them is checked in every row.
        EXPECT_EQ(form->MenuItems().ViewPositionDisplaySamplesMenu->Checked(), c.samples) << c.name;
        EXPECT_EQ(form->MenuItems().ViewPositionDisplayMinSecMenu->Checked(), !c.samples) << c.name;
        // The edit mask is the box mask of the next check with ;0; and a blank added, so both have
        // to change together when the format does.
        EXPECT_EQ(form->State().PositionEditMask, c.samples ? "00000000;0; " : "000:00:000;0; ") << c.name;
        EXPECT_EQ(form->State().PositionBoxMask, c.samples ? "00000000" : "000:00:000") << c.name;
        delete form;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    // The forms are deleted, so the global pointer is cleared to keep later tests from reaching a
    // dead one.
    MainForm = nullptr;
}

}  // namespace
