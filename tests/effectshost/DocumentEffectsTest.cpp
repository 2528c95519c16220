// Effects on an open document of a hosted main window: a plug-in effect and the vocal reducer's flows
// (its real effect libraries) worked as a user would, through the settings dialogs and the result
// windows; what becomes of the working copy, the undo step and the result files.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DocsFixture.h"
#include "ScriptEffect.h"
#include "editor/CCRUI.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/EffectCommands.h"
#include "editor/EffectHost.h"
#include "editor/MTSUI.h"
#include "editor/Main.h"
#include "editor/NSUI.h"
#include "editor/PlaybackResult.h"
#include "editor/ProgressBarForm.h"
#include "editor/VocalReducer.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

using testsupport::ReadAll;

using FileLock = testsupport::FileHeldOpen;

// Playback as the result windows ask for it, without sound: a start is taken and runs until stopped.
struct Played {
    std::vector<std::string> calls;
    std::string file;
} played;

uint16_t WINAPI FakePlay(const char* file, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    played.calls.push_back("play");
    played.file = file;
    return 0;
}
uint16_t WINAPI FakeStop() {
    played.calls.push_back("stop");
    return 0;
}

// The user: on a timer of this thread, which every modal loop runs, each step waits until its window
// shows and then acts on it. The progress windows met on the way are noted with their Cancel button.
class User {
public:
    struct Step {
        std::string className;  // "#32770" for an effect's settings dialog
        std::string title;
        std::function<void(HWND)> act;
    };
    explicit User(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.SetInterval(10);
        timer_.OnTimer = [this](vcl::TObject*) { Tick(); };
        timer_.SetEnabled(true);
    }
    size_t StepsDone() const { return next_; }
    // "caption" for a progress window with Cancel, "caption (no Cancel)" without.
    const std::vector<std::string>& ProgressSeen() const { return progress_; }

private:
    void Tick() {
        if (ProgressBarForm && ProgressBarForm->Modal()) {
            std::string seen = ProgressBarForm->Caption();
            if (!ProgressBarForm->CancelButton->Visible()) seen += " (no Cancel)";
            if (progress_.empty() || progress_.back() != seen) progress_.push_back(seen);
        }
        if (next_ >= steps_.size()) return;
        const Step& step = steps_[next_];
        for (HWND w : testsupport::FindTopWindows(step.className, step.title, GetCurrentProcessId()))
            if (IsWindowVisible(w) && IsWindowEnabled(w)) {
                ++next_;
                step.act(w);
                return;
            }
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    std::vector<std::string> progress_;
    vcl::TTimer timer_;
};

// Acts on a settings dialog: OK.
void PressOk(HWND dialog) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// Acts on a result window: clicks its button with this caption.
std::function<void(HWND)> Click(const std::string& caption) {
    return [caption](HWND window) {
        if (HWND button = testsupport::FindChildByText(window, caption)) PostMessageA(button, BM_CLICK, 0, 0);
        else ADD_FAILURE() << "no button \"" << caption << "\"";
    };
}

constexpr const char* kKeepCentre = "This is good - Ke&ep the Result";
constexpr const char* kKeep = "I like it - K&eep this one!";
constexpr const char* kToStereo = "C&onvert to Stereo";

class DocumentEffects : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        const std::string missing =
            testsupport::MissingBeside({"KWCCRUI.DLL", "KWCCR32.DLL", "KWNSUI.DLL", "KWNS32.DLL", "KWMTSUI.DLL",
                                        "KWMTS32.DLL"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        PlaybackForm = new TPlaybackForm(vcl::Application);
        CCRUIForm = new TCCRUIForm(vcl::Application);
        MTSUIForm = new TMTSUIForm(vcl::Application);
        NSUIForm = new TNSUIForm(vcl::Application);
        played = Played();
        TPlayerEngine fake = PlayerEngine;
        fake.AudioPlayWave = FakePlay;
        fake.AudioStop = FakeStop;
        engine.reset(new TPlayerEngineOverride(fake));
    }
    void TearDown() override {
        engine.reset();
        // The plug-ins the window found go with it.
        if (form) TEffectCommands::FreeMenuItems(*form);
        for (vcl::TForm** window : {reinterpret_cast<vcl::TForm**>(&PlaybackForm),
                                    reinterpret_cast<vcl::TForm**>(&CCRUIForm),
                                    reinterpret_cast<vcl::TForm**>(&MTSUIForm),
                                    reinterpret_cast<vcl::TForm**>(&NSUIForm)}) {
            delete *window;
            *window = nullptr;
        }
        DocsTest::TearDown();
    }

    // A one-second stereo wave whose channels differ; the document once its working copy is made.
    TLoadedFilesInfoStruct* OpenStereo() {
        const std::string path = files.WriteFile("duet.wav", testsupport::WaveBytes(44100, 16, 2, 44100));
        if (form->OpenDocument(path).Failed() || !WaitForWorkspace()) return nullptr;
        return form->State().FCurrentDocument;
    }

    // Runs the Effects-menu entry of a vocal-reducer effect as the menu does (locks released around it).
    TStringId RunFromMenu(int32_t selector) {
        CommandBusy = true;
        TEffectCommands::ReleaseLocks(*form);
        const TStringId id = RunVREffectFromMenu(*form, selector);
        TEffectCommands::TakeLocks(*form);
        CommandBusy = false;
        return id;
    }

    // The result file the window plays, read when the window shows it.
    std::function<void(HWND)> NoteResultThen(std::function<void(HWND)> act) {
        return [this, act](HWND window) {
            results.push_back(played.file);
            resultBytes.push_back(ReadAll(played.file));
            act(window);
        };
    }

    std::unique_ptr<TPlayerEngineOverride> engine;
    std::vector<std::string> results;
    std::vector<std::string> resultBytes;
};

TEST_F(DocumentEffects, NoteScrubberKeepsItsResultOnAWorkerUnderSavingEffect) {
    TLoadedFilesInfoStruct* doc = OpenStereo();
    ASSERT_NE(doc, nullptr);
    const std::string original = ReadAll(doc->WorkingPath);
    const size_t tempFiles = testsupport::Ktr32Files(tempDir.Path()).size();
    User user({{"#32770", "Note Scrubber", PressOk}, {"TNSUIForm", "Note Scrubber Removal", NoteResultThen(Click(kKeep))}});
    EXPECT_EQ(RunFromMenu(kVRNoteScrubber), TStringId::None);
    ASSERT_EQ(user.StepsDone(), 2u);
    EXPECT_TRUE(boxes->Boxes().empty());

    ASSERT_EQ(resultBytes.size(), 1u);
    EXPECT_TRUE(resultBytes[0] != original) << "the engine changed the sound";
    EXPECT_TRUE(ReadAll(doc->WorkingPath) == resultBytes[0]) << "the result is the working copy";
    EXPECT_EQ(GetFileAttributesA(results[0].c_str()), INVALID_FILE_ATTRIBUTES) << "moved, not copied";
    const std::vector<std::string> expected = {"Applying Note Scrubber effect...", "Saving effect... (no Cancel)",
                                               "Building Peaks..."};
    EXPECT_EQ(user.ProgressSeen(), expected);
    EXPECT_EQ(doc->FileState, fsModified);
    EXPECT_EQ(testsupport::Ktr32Files(tempDir.Path()).size(), tempFiles);
    ASSERT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    form->EditUndoMenuClick(nullptr);
    EXPECT_TRUE(ReadAll(doc->WorkingPath) == original);
}

TEST_F(DocumentEffects, ConvertToStereoKeepsTheStereoResultOfTheCentreChannelResult) {
    TLoadedFilesInfoStruct* doc = OpenStereo();
    ASSERT_NE(doc, nullptr);
    const std::string original = ReadAll(doc->WorkingPath);
    const size_t tempFiles = testsupport::Ktr32Files(tempDir.Path()).size();
    User user({{"#32770", "Center Channel Removal", PressOk},
               {"TCCRUIForm", "Center Channel Removal", NoteResultThen(Click(kToStereo))},
               {"#32770", "Mono to Stereo", PressOk},
               {"TMTSUIForm", "Mono to Stereo Convert", NoteResultThen(Click(kKeep))}});
    EXPECT_EQ(RunFromMenu(kVRCenterChannel), TStringId::None);
    ASSERT_EQ(user.StepsDone(), 4u);
    EXPECT_TRUE(boxes->Boxes().empty());

    ASSERT_EQ(resultBytes.size(), 2u);
    EXPECT_NE(results[0], results[1]);
    EXPECT_TRUE(resultBytes[1] != resultBytes[0]) << "mono to stereo ran on the centre-channel result";
    EXPECT_TRUE(ReadAll(doc->WorkingPath) == resultBytes[1]) << "the stereo result is kept";
    for (const std::string& file : results)
        EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
    EXPECT_EQ(testsupport::Ktr32Files(tempDir.Path()).size(), tempFiles) << "the intermediate file is gone";
    form->EditUndoMenuClick(nullptr);
    EXPECT_TRUE(ReadAll(doc->WorkingPath) == original);
}

// Cancel, or the close box while the result plays: playback stops, the result file goes and the
// document stays as it was, without a word.
TEST_F(DocumentEffects, LeavingAResultWindowStopsItsPlaybackAndDeletesTheResult) {
    TLoadedFilesInfoStruct* doc = OpenStereo();
    ASSERT_NE(doc, nullptr);
    const std::string original = ReadAll(doc->WorkingPath);
    const size_t tempFiles = testsupport::Ktr32Files(tempDir.Path()).size();
    struct Case {
        const char* what;
        std::function<void(HWND)> leave;
    } cases[] = {
        {"Cancel", Click("&Cancel")},
        {"close box", [](HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        played = Played();
        results.clear();
        resultBytes.clear();
        User user({{"#32770", "Note Scrubber", PressOk}, {"TNSUIForm", "Note Scrubber Removal", NoteResultThen(c.leave)}});
        EXPECT_EQ(RunFromMenu(kVRNoteScrubber), kMsgCancelled);
        ASSERT_EQ(user.StepsDone(), 2u);
        EXPECT_EQ(played.calls, (std::vector<std::string>{"play", "stop"})) << "the window stopped its playback";
        EXPECT_FALSE(NSUIForm->Playing());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(GetFileAttributesA(results[0].c_str()), INVALID_FILE_ATTRIBUTES) << "the result is deleted";
        EXPECT_TRUE(ReadAll(doc->WorkingPath) == original);
        EXPECT_EQ(doc->FileState, fsSaved);
        EXPECT_EQ(testsupport::Ktr32Files(tempDir.Path()).size(), tempFiles);
        EXPECT_TRUE(boxes->Boxes().empty());
    }
}

// The result cannot become the working copy while the undo file is held by another program: the
// keep is refused (177), and the document keeps its audio and its undo step.
TEST_F(DocumentEffects, AKeepWhoseUndoFileCannotBeWrittenIsRefused) {
    TLoadedFilesInfoStruct* doc = OpenStereo();
    ASSERT_NE(doc, nullptr);
    const std::string original = ReadAll(doc->WorkingPath);
    form->SetViewSelection(100, 200);
    form->EditCutMenuClick(nullptr);
    const std::string cut = ReadAll(doc->WorkingPath);
    ASSERT_TRUE(cut != original);
    const size_t tempFiles = testsupport::Ktr32Files(tempDir.Path()).size();
    {
        FileLock lock(doc->UndoPath);
        ASSERT_TRUE(lock.Held());
        User user({{"#32770", "Note Scrubber", PressOk}, {"TNSUIForm", "Note Scrubber Removal", NoteResultThen(Click(kKeep))}});
        EXPECT_EQ(RunFromMenu(kVRNoteScrubber), TStringId(177));
        ASSERT_EQ(user.StepsDone(), 2u);
    }
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_NE(boxes->Boxes()[0].text.find("Error code 177"), std::string::npos) << boxes->Boxes()[0].text;
    EXPECT_TRUE(ReadAll(doc->WorkingPath) == cut) << "the document keeps its audio";
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(GetFileAttributesA(results[0].c_str()), INVALID_FILE_ATTRIBUTES) << "the result is deleted";
    EXPECT_EQ(testsupport::Ktr32Files(tempDir.Path()).size(), tempFiles);
    ASSERT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    form->EditUndoMenuClick(nullptr);
    EXPECT_TRUE(ReadAll(doc->WorkingPath) == original) << "Undo still takes back the cut";
}

// A plug-in effect on a document: one step that Undo takes back. When the undo file is held by another
// program the effect still goes ahead (177), but Undo must not bring back the older state that file holds.
class PluginEffectOnDocument : public docstest::DocsTest {
protected:
    void SetUp() override {
        program = folder.Path();
        FreeEffectPlugins();
        const std::string bin = testsupport::BinFolder();
        CopyFileA((bin + "ScriptUi.dll").c_str(), (program + "KWSCRIPTUI.DLL").c_str(), FALSE);
        CopyFileA((bin + "ScriptEngine.dll").c_str(), (program + "KWSCRIPT32.DLL").c_str(), FALSE);
        ASSERT_EQ(LoadEffectPlugin(program + "KWSCRIPTUI.DLL"), 0);
        // The window lists the plug-in already loaded.
        DocsTest::SetUp();
    }
    void TearDown() override {
        if (form) TEffectCommands::FreeMenuItems(*form);
        DocsTest::TearDown();
        FreeEffectPlugins();
    }
    testsupport::TempFolder folder;
    std::string program;
};

TEST_F(PluginEffectOnDocument, IsOneUndoStepUnlessItsUndoFileCannotBeWritten) {
    const std::string path = files.WriteFile("speech.wav", testsupport::WaveBytes(8000, 16, 1, 8000));
    ASSERT_TRUE(form->OpenDocument(path).Ok());
    ASSERT_TRUE(WaitForWorkspace());
    TLoadedFilesInfoStruct* doc = form->State().FCurrentDocument;
    ASSERT_EQ(EffectPlugins.size(), 1u);
    TEffectPlugin* plugin = EffectPlugins[0];
    static_cast<script::Block*>(plugin->ParamBlock)->behaviour = script::Invert;
    vcl::TMenuItem* item = plugin->MenuItem;
    const std::string original = ReadAll(doc->WorkingPath);
    TEffectCommands::SampleEffectMenuItemClick(*form, item);
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_TRUE(ReadAll(doc->WorkingPath) != original);
    ASSERT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    form->EditUndoMenuClick(nullptr);
    EXPECT_TRUE(ReadAll(doc->WorkingPath) == original);

    form->SetViewSelection(100, 200);
    form->EditCutMenuClick(nullptr);
    const std::string cut = ReadAll(doc->WorkingPath);
    form->SetViewSelection(0, 0);
    {
        FileLock lock(doc->UndoPath);
        ASSERT_TRUE(lock.Held());
        TEffectCommands::SampleEffectMenuItemClick(*form, item);
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_NE(boxes->Boxes()[0].text.find("Error code 177"), std::string::npos) << boxes->Boxes()[0].text;
        const std::string inverted = ReadAll(doc->WorkingPath);
        EXPECT_TRUE(inverted != cut) << "the effect took place";
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
        form->RefreshCommandStates();
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled()) << "the older undo file is no step back";
        form->EditUndoMenuClick(nullptr);
        EXPECT_TRUE(ReadAll(doc->WorkingPath) == inverted);
    }
    EXPECT_EQ(doc->FileState, fsModified);
}

}  // namespace
