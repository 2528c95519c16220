// The host's side of the plug-in contract, against the scriptable test plug-in copied into a program
// folder of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ScriptEffect.h"
#include "TestSupport.h"
#include "editor/EffectHost.h"

namespace {

// A program folder holding the test plug-in, with the engine also one level up and in a sub-folder,
// where a name reaching outside the folder would find it.
class PluginFolder {
public:
    PluginFolder() {
        program_ = root_.Path() + "prog\\";
        CreateDirectoryA(program_.c_str(), nullptr);
        CreateDirectoryA((program_ + "sub").c_str(), nullptr);
        const std::string bin = testsupport::BinFolder();
        CopyFileA((bin + "ScriptUi.dll").c_str(), (program_ + "KWSCRIPTUI.DLL").c_str(), FALSE);
        for (const std::string& to : {program_ + "KWSCRIPT32.DLL", program_ + "sub\\KWSCRIPT32.DLL",
                                      root_.Path() + "KWSCRIPT32.DLL"})
            CopyFileA((bin + "ScriptEngine.dll").c_str(), to.c_str(), FALSE);
        // An "engine" without the engine entries.
        CopyFileA((bin + "ScriptUi.dll").c_str(), (program_ + "KWBROKEN32.DLL").c_str(), FALSE);
    }
    // Runs before the members are destroyed, so the libraries are released before their folder
    // goes; Windows does not delete a library file that is still loaded. It also empties the
    // global plug-in list when a failed ASSERT leaves a test early.
    ~PluginFolder() { FreeEffectPlugins(); }
    // The path ends with a backslash, so file names are appended to it directly.
    const std::string& Program() const { return program_; }
    const std::string& Root() const { return root_.Path(); }
    std::string Ui() const { return program_ + "KWSCRIPTUI.DLL"; }

private:
    testsupport::TempFolder root_;
    std::string program_;
};

// Sets the test plug-in's answers for the scope.
class Script {
public:
    // The answers travel through the process environment, so the object has to exist before the
    // plug-in is loaded. Both variables are set each time, which keeps one case from inheriting
    // the engine name of another.
    Script(const char* info, const std::string& engine = "KWSCRIPT32.DLL") {
        SetEnvironmentVariableA("SCRIPT_EFFECT_INFO", info);
        SetEnvironmentVariableA("SCRIPT_EFFECT_ENGINE", engine.c_str());
    }
    // A null value removes the variable rather than leaving it empty.
    ~Script() {
        SetEnvironmentVariableA("SCRIPT_EFFECT_INFO", nullptr);
        SetEnvironmentVariableA("SCRIPT_EFFECT_ENGINE", nullptr);
    }
};

TEST(EffectHost, LoadsAGoodPluginAndLeavesOutBrokenOnes) {
    PluginFolder folder;
    struct {
        const char* what;
        const char* info;
        std::string engine;
        bool loaded;
    } cases[] = {
        {"a good plug-in", "", "KWSCRIPT32.DLL", true},
        {"GetEffectInfo fails", "fail", "KWSCRIPT32.DLL", false},
        {"no icon file", "no-icon", "KWSCRIPT32.DLL", false},
        {"a block of no bytes", "no-block", "KWSCRIPT32.DLL", false},
        {"the engine file is missing", "", "MISSING32.DLL", false},
        {"the engine lacks its entries", "", "KWBROKEN32.DLL", false},
        {"an engine name one folder up", "", "..\\KWSCRIPT32.DLL", false},
        {"an engine name in a sub-folder", "", "sub\\KWSCRIPT32.DLL", false},
        {"an engine name with forward slashes", "", "sub/KWSCRIPT32.DLL", false},
        {"a full engine path", "", folder.Root() + "KWSCRIPT32.DLL", false},
        {"a drive-relative engine name", "", "C:KWSCRIPT32.DLL", false},
        {"a wildcard engine name", "", "KWSCRIPT3?.DLL", false},
        {"a description without its end", "unterminated", "KWSCRIPT32.DLL", true},
    };
    // Each round starts with an empty list and ends by freeing what it loaded, which is why the
    // counts are 0 or 1 and a loaded plug-in gets Id 1 each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script script(c.info, c.engine);
        const int32_t code = LoadEffectPlugin(folder.Ui());
        // For a plug-in left out, the test asks just that nothing is listed; the code is printed
        // on a mismatch but not held to a value.
        ASSERT_EQ(EffectPlugins.size(), c.loaded ? 1u : 0u) << "code " << code;
        if (c.loaded) {
            EXPECT_EQ(code, 0);
            TEffectPlugin* p = EffectPlugins[0];
            EXPECT_EQ(p->Id, 1);
            EXPECT_STREQ(p->Name, "Script Effect");
            // This is for the description without its end: the plug-in is still accepted, but the
            // host's copy has to be terminated within its buffer.
            EXPECT_LT(std::strlen(p->Description), size_t(kEffectTextBytes));
            EXPECT_EQ(p->ParamBlockSize, 256);
            EXPECT_TRUE(p->ParamBlock && p->ApplyEffect && p->AbortEffectProcessing);
        }
        FreeEffectPlugins();
    }
}

TEST(EffectHost, DiscoveryListsEveryMatchingLibraryInOrder) {
    PluginFolder folder;
    CopyFileA(folder.Ui().c_str(), (folder.Program() + "KWSECONDUI.DLL").c_str(), FALSE);
    // The folder now holds five libraries, and the two whose names end in UI.DLL are expected in
    // the list. The engines and this file have to be passed over.
    CopyFileA(folder.Ui().c_str(), (folder.Program() + "NOTAPLUGIN.DLL").c_str(), FALSE);
    Script script("");
    LoadEffectPlugins(folder.Program());
    ASSERT_EQ(EffectPlugins.size(), 2u);
    EXPECT_EQ(EffectPlugins[0]->Id, 1);
    EXPECT_EQ(EffectPlugins[1]->Id, 2);
    EXPECT_NE(EffectPlugins[0]->ParamBlock, EffectPlugins[1]->ParamBlock) << "each has its own block";
}

TEST(EffectHost, CaptionsComeFromThePredefinedNames) {
    // A name outside the table still gets a caption, with false as the answer: "Record Cleaner"
    // has the dots added, while "Foo..." already ends in them and stays as it is. The "normal" row
    // shows that the table's key can differ from the caption it gives.
    struct {
        const char* name;
        const char* caption;
        bool predefined;
    } cases[] = {
        {"Fade", "Fade &In...", true},         {"normal", "&Normalize...", true},
        {"Mix", "Mi&x...", true},              {"Sound Warmer", "Sound &Warmer...", true},
        {"Record Cleaner", "Record Cleaner...", false}, {"Foo...", "Foo...", false},
        {"Center Channel Removal", "Center C&hannel Removal...", true},
    };
    for (const auto& c : cases) {
        std::string caption;
        EXPECT_EQ(GetPredefinedEffectMenuItemName(c.name, caption), c.predefined) << c.name;
        EXPECT_EQ(caption, c.caption) << c.name;
    }
}

// A plug-in whose settings dialog faults, in the call or in the dialog it shows over its owner: the host
// answers 4097 (message 400), takes the dialog down, gives the owner back its input, and never calls
// that dialog again.
TEST(EffectHost, ADialogThatFaultsGives4097AndIsNotShownAgain) {
    PluginFolder folder;
    Script script("");
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    // The fields agree with each other: 2 channels of 16 bits make 4 bytes a frame, and 44,100
    // frames make 176,400 bytes a second.
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    for (const char* fault : {"fault", "fault-in-dialog"}) {
        SCOPED_TRACE(fault);
        // Loaded afresh for each kind of fault, because a plug-in whose dialog has faulted once is
        // refused from then on.
        ASSERT_EQ(LoadEffectPlugin(folder.Ui()), 0);
        TEffectPlugin* p = EffectPlugins.back();
        SetEnvironmentVariableA("SCRIPT_EFFECT_DIALOG", fault);
        EXPECT_EQ(EffectShowDialog(p, owner, owner, format), kEffectDialogException);
        EXPECT_EQ(EffectErrorToMessageId(kEffectDialogException), TStringId(400));
        // A modal dialog disables its owner while it shows. A fault skips the dialog's own
        // clean-up, so without the host's help the owner would stay disabled.
        EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner takes input again";
        EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", GetCurrentProcessId()).empty()) << "the dialog is gone";
        // The fault is no longer asked for, so the same code on the second call has to come from
        // the host remembering the first one.
        SetEnvironmentVariableA("SCRIPT_EFFECT_DIALOG", "0");
        EXPECT_EQ(EffectShowDialog(p, owner, owner, format), kEffectDialogException) << "not called again";
        FreeEffectPlugins();
    }
    // Script does not clear this variable, so it is removed here to keep it from later tests.
    SetEnvironmentVariableA("SCRIPT_EFFECT_DIALOG", nullptr);
    DestroyWindow(owner);
}

TEST(EffectHost, EffectCodesMapToTheirMessages) {
    // Pairs of an effect code and its message. Codes 0 and 1 both give 0, and 5, -1 and 420 share
    // message 399. Neighbouring codes need not have neighbouring messages: 268 gives 398 but 269
    // gives 477.
    const int32_t cases[][2] = {{0, 0},     {1, 0},     {2, 129},   {3, 418},    {4, 387},   {6, 419},
                                {257, 104}, {261, 391}, {268, 398}, {269, 477},  {4097, 400}, {4105, 408},
                                {4106, 410}, {4107, 448}, {5, 399}, {-1, 399}, {420, 399}};
    for (const auto& c : cases) EXPECT_EQ(EffectErrorToMessageId(c[0]), TStringId(c[1])) << c[0];
}

}  // namespace
