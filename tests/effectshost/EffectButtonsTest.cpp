// The effect shortcut buttons of the main window: which Effects item each one reaches, their states
// with the command states, and their place in the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "HostedMainForm.h"
#include "TestSupport.h"
#include "editor/EffectCommands.h"
#include "editor/EffectHost.h"
#include "editor/Main.h"
#include "services/PlayerEngine.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

uint16_t WINAPI NoCallbackWindow(HWND) { return 0; }
uint16_t WINAPI NoUndoRedo(uint32_t) { return 0; }
uint32_t WINAPI NothingToPaste() { return 0; }

// Replaces three engine entries with functions that do nothing and answer 0; the other entries
// keep what a default-made TPlayerEngine holds.
TPlayerEngine QuietEngine() {
    TPlayerEngine engine;
    engine.SetCallbackWindow = NoCallbackWindow;
    engine.AudioEditSetUndoRedo = NoUndoRedo;
    engine.AudioEditCanPaste = NothingToPaste;
    return engine;
}

// The plug-ins the window lists, in this order: the test plug-in loaded once per name.
const char* const kNames[] = {"Fade", "EQualize", "Echo", "Mix", "Echo", "Record Cleaner"};

class EffectButtons : public ::testing::Test, protected testsupport::HostedMainForm {
protected:
    void SetUp() override {
        program = folder.Path() + "prog\\";
        CreateDirectoryA(program.c_str(), nullptr);
        const std::string bin = testsupport::BinFolder();
        CopyFileA((bin + "ScriptEngine.dll").c_str(), (program + "KWSCRIPT32.DLL").c_str(), FALSE);
        // Each name gets a library file of its own, KW0UI.DLL to KW5UI.DLL, because Windows hands
        // back the module already loaded when the same path is loaded again. The name goes into
        // the environment before the load. The loading order fixes the indexes into EffectPlugins
        // that the tests rely on.
        for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
            const std::string ui = program + "KW" + std::to_string(i) + "UI.DLL";
            CopyFileA((bin + "ScriptUi.dll").c_str(), ui.c_str(), FALSE);
            SetEnvironmentVariableA("SCRIPT_EFFECT_NAME", kNames[i]);
            ASSERT_EQ(LoadEffectPlugin(ui), 0) << kNames[i];
        }
        // Removes the variable, so that a later load in this process does not take the last name.
        SetEnvironmentVariableA("SCRIPT_EFFECT_NAME", nullptr);
        // The window lists the plug-ins already loaded rather than those of the program folder.
        MakeMainForm(true);
    }
    // Goes in the reverse order of use: the menu items while the window still exists, then the
    // window, then the plug-ins. This also runs after a SetUp that stopped at a failed load, hence
    // the check of the form.
    void TearDown() override {
        if (form) TEffectCommands::FreeMenuItems(*form);
        DestroyMainForm();
        FreeEffectPlugins();
    }

    // The order matters to the callers: indexes 0 to 4 are buttons 1 to 5, and index 5 is the More
    // button.
    std::vector<vcl::TButton*> Buttons() {
        const TMainEffectButtons& b = form->EffectButtons();
        return {b.EffectsButton1, b.EffectsButton2, b.EffectsButton3,
                b.EffectsButton4, b.EffectsButton5, b.MoreEffectsButton};
    }
    // One digit per button in the order of Buttons(), 1 for enabled. "110111" thus means that the
    // third button, Normalize, is off and the others are on.
    std::string Enabled() {
        std::string shown;
        for (vcl::TButton* button : Buttons()) shown += button->Enabled() ? '1' : '0';
        return shown;
    }

    // As a member it is in place before SetUp makes the window and lasts until after TearDown has
    // destroyed it.
    TPlayerEngineOverride engine{QuietEngine()};
    testsupport::TempFolder folder;
    std::string program;
};

TEST_F(EffectButtons, EachButtonReachesTheFirstEffectOfItsKind) {
    const char* captions[] = {"EQ", "Fade", "Normalize", "Echo", "Mix", "More..."};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Buttons()[i]->Caption(), captions[i]);

    ASSERT_EQ(EffectPlugins.size(), 6u);
    // Buttons count from 1 and plug-ins from 0 in the order of kNames, so button 1 (EQ) reaches
    // plug-in 1, "EQualize", and button 2 reaches plug-in 0, "Fade". No name in the list is a
    // Normalize effect, so button 3 has no target.
    struct {
        int button;
        int plugin;  // index into the plug-ins; -1: none
        const char* caption;
    } cases[] = {
        {1, 1, "E&Qualize..."}, {2, 0, "Fade &In..."}, {3, -1, ""},
        {4, 2, "&Echo..."},  // not the second plug-in of the same caption
        {5, 3, "Mi&x..."},
    };
    for (const auto& c : cases) {
        vcl::TMenuItem* target = TEffectCommands::ShortcutTarget(*form, c.button);
        if (c.plugin < 0) {
            EXPECT_EQ(target, nullptr) << "button " << c.button;
            continue;
        }
        ASSERT_NE(target, nullptr) << "button " << c.button;
        // Compares the menu items themselves, since the two Echo plug-ins cannot be told apart by
        // caption.
        EXPECT_EQ(target, EffectPlugins[c.plugin]->MenuItem) << "button " << c.button;
        EXPECT_EQ(target->Caption(), c.caption);
    }
}

TEST_F(EffectButtons, ButtonsFollowTheEffectsItemsAndAMissingEffectKeepsItsButtonOff) {
    EXPECT_EQ(Enabled(), "000000") << "no document at start";
    form->SetCommandState(3);
    EXPECT_EQ(Enabled(), "110111") << "a loaded document; no Normalize plug-in";
    // Applied while the buttons are on, so an unchanged result shows that this state does not
    // switch them off.
    form->SetCommandState(10);
    EXPECT_EQ(Enabled(), "110111") << "a state that leaves the Effects items alone";
    form->SetCommandState(1);
    EXPECT_EQ(Enabled(), "000000");
    form->SetCommandState(2);
    EXPECT_EQ(Enabled(), "110111") << "a new empty document";

    // Without plug-ins no button has anything to reach.
    TEffectCommands::FreeMenuItems(*form);
    // The same state switched five buttons on above. With the menu items gone even More stays off.
    form->SetCommandState(3);
    EXPECT_EQ(Enabled(), "000000");
}

TEST_F(EffectButtons, ButtonsSitInsideTheWindowOverNoOtherControl) {
    form->SetBounds(0, 0, 840, 640);  // a size change lays the window out
    HWND window = form->Handle();
    RECT client;
    GetClientRect(window, &client);
    std::vector<HWND> buttons;
    for (vcl::TButton* button : Buttons()) buttons.push_back(button->Handle());
    // Turns a child's screen rectangle into the main window's client coordinates, so it can be
    // compared with the client area and with the other children. The rectangle is mapped as two
    // points, its corners.
    auto rectOf = [window](HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    for (HWND button : buttons) {
        const RECT r = rectOf(button);
        const std::string name = testsupport::TextOf(button);
        // The least sizes catch a button the layout has squeezed to almost nothing, which would
        // pass the position checks below.
        EXPECT_GT(r.right - r.left, 30) << name;
        EXPECT_GT(r.bottom - r.top, 15) << name;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom) << name;
        for (HWND other = GetWindow(window, GW_CHILD); other; other = GetWindow(other, GW_HWNDNEXT)) {
            // Looks at the child's own style bit. IsWindowVisible also asks about the parents, so
            // it would skip each child whenever the main window itself is not shown.
            if (other == button || !(GetWindowLongA(other, GWL_STYLE) & WS_VISIBLE)) continue;
            const RECT o = rectOf(other);
            RECT overlap;
            // Rectangles that merely share an edge do not intersect, so controls may touch.
            EXPECT_FALSE(IntersectRect(&overlap, &r, &o))
                << name << " overlaps " << testsupport::ClassNameOf(other) << " \"" << testsupport::TextOf(other)
                << "\"";
        }
    }
}

}  // namespace
