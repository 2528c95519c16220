// One burn run at a time: while a run is on, up to the end of its engine and its clean-up, the window's
// commands that change the list, start a burn or leave the window are greyed and refused, and they come
// back as they were however the run ends.
#include "BurnRunFixture.h"

#include <stdexcept>

namespace {

using namespace burn_test;

// The commands a run holds, with whether each is enabled now.
std::vector<std::pair<std::string, bool>> HeldCommands(TCDBurnForm& f) {
    std::vector<std::pair<std::string, bool>> out;
    for (TCoolButton* b : {f.BurnCDButton, f.AddSongsButton, f.RemoveSongsButton, f.ClearListButton, f.MoveUpButton,
                           f.MoveDownButton, f.NormalizeAllBtn, f.CheckFreeSpace})
        out.push_back({b->Caption(), b->Enabled()});
    for (vcl::TWinControl* c :
         std::initializer_list<vcl::TWinControl*>{f.radioAudioCD, f.radioDataCD, f.MultisessionCheck, f.comboDevices})
        out.push_back({c->Name, c->Enabled()});
    out.push_back({"Rip tab", f.RipButton->Enabled()});
    out.push_back({"Edit tab", f.EditButton->Enabled()});
    for (vcl::TMenuItem* m : {f.ClearMenuItem, f.OpenListMenuItem, f.ExitMenuItem, f.RipMenuItem, f.EditMenuItem})
        out.push_back({m->Caption(), m->Enabled()});
    return out;
}

std::vector<std::pair<std::string, bool>> AllAs(std::vector<std::pair<std::string, bool>> commands, bool enabled) {
    for (auto& c : commands) c.second = enabled;
    return commands;
}

// Aborts the burn once it records, as the user's Abort does (the question is answered Yes).
std::function<bool()> AbortWhenRecording(bool& aborted) {
    return [&aborted] {
        TBurnProgressDialog* p = ShownProgress();
        if (!p || p->StatusLabel->Caption().find("Recording Track") == std::string::npos) return false;
        p->CancelBtnClick();
        aborted = true;
        return true;
    };
}

// After Abort the progress window closes at once, while the engine's thread still ends its write: the
// window takes input again meanwhile. Burn CD, Clear, their keys and closing the window are refused
// then, so the run's normalised waves are still there for the write-back it offers once the engine
// has ended.
TEST_F(BurnRunTest, BurnAndClearAreRefusedWhileTheEngineOfAnAbortedBurnEnds) {
    // Two blocks a second: the engine's first write of eight blocks takes four seconds.
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "1"}}, 2);
    const std::string quiet = Quiet(BLOCK * 20, 7);
    const std::string song = temp.WriteFile("song.wav", CdWave(quiet));
    LateGainEngine engine;
    engine.Install();
    Open();
    ASSERT_TRUE(AddFileToBurnList(song, false));
    form->NormalizeAllBtn->SetDown(true);
    const auto idle = HeldCommands(*form);

    int speedAsked = 0;
    WhileModal speed([&] {
        if (OKBottomDlg->Modal()) {
            ++speedAsked;
            OKBottomDlg->OKBtnClick();
        }
        return false;
    });
    bool aborted = false;
    WhileModal abort(AbortWhenRecording(aborted));
    std::vector<std::pair<std::string, bool>> waiting;
    size_t rowsAfterClear = 0;
    bool shownAfterClose = false;
    bool tried = false;  // once: a second run that did start would call this again inside its own dialogs
    WhileModal meanwhile([&] {
        if (tried || !aborted || ShownProgress() || OKBottomDlg->Modal()) return false;
        tried = true;
        waiting = HeldCommands(*form);
        form->BurnCDButtonClick();
        form->ClearListButtonClick();
        for (auto [key, shift] : {std::pair<WORD, vcl::TShiftState>{'B', vcl::ssCtrl}, {'C', vcl::ssAlt}}) {
            WORD k = key;
            form->FormKeyDown(k, shift);
        }
        testsupport::PumpPending();
        rowsAfterClear = form->BurnList.size();
        form->Close();  // refused: closing would delete what the run may still read
        shownAfterClose = form->Visible();
        return false;
    });
    boxes.Clear();
    form->BurnCDButtonClick();  // every box is answered Yes: stop, and write back

    ASSERT_TRUE(aborted);
    ASSERT_FALSE(waiting.empty()) << "the window took input before the engine had ended";
    EXPECT_EQ(waiting, AllAs(idle, false));
    EXPECT_EQ(speedAsked, 1) << "no second run started";
    EXPECT_EQ(rowsAfterClear, 1u);
    EXPECT_TRUE(shownAfterClose);
    bool writeBackAsked = false, closeTold = false;
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.text.find("Error"), std::string::npos) << box.text;
        writeBackAsked = writeBackAsked || box.text.rfind("Do you want to replace your original files", 0) == 0;
        closeTold = closeTold || box.text.rfind("A CD is being burned.", 0) == 0;
    }
    EXPECT_TRUE(writeBackAsked);
    EXPECT_TRUE(closeTold);
    EXPECT_TRUE(Same(DataOf(song), Louder(quiet))) << "the song took the normalised audio";
    EXPECT_TRUE(FilesIn(temp.Path(), "PNI*.wav").empty());

    EXPECT_EQ(HeldCommands(*form), idle) << "the window is usable again";
    EXPECT_FALSE(commandBusy);
    EXPECT_EQ(form->BurnList.size(), 1u);
}

// However a run ends (a message, the speed dialog cancelled, an exception), the window's commands are
// held while it is on and come back as they were, in either mode.
TEST_F(BurnRunTest, TheCommandsComeBackAsTheyWereHoweverTheRunEnds) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    const std::string song = Wave("song.wav", 300, 1);
    enum class End { EmptyList, SpeedCancelled, Exception };
    const struct {
        const char* name;
        bool data;
        End end;
    } cases[] = {
        {"empty list", false, End::EmptyList},
        {"speed cancelled", false, End::SpeedCancelled},
        {"speed cancelled, data CD", true, End::SpeedCancelled},
        {"an exception", false, End::Exception},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        if (c.data) form->radioDataCD->SetChecked(true);
        if (c.end == End::SpeedCancelled) ASSERT_TRUE(AddFileToBurnList(song, false));
        const auto before = HeldCommands(*form);
        EXPECT_EQ(before[6].second, !c.data) << "Normalize All is off for a data CD";

        std::vector<std::pair<std::string, bool>> during;
        auto lookAndTryAgain = [&] {
            during = HeldCommands(*form);
            form->BurnCDButtonClick();  // refused: no second box or dialog
            form->ClearListButtonClick();
        };
        vcl::SetMessageBoxHook([&](HWND, const std::string& text, const std::string&, unsigned) -> int {
            if (!during.empty()) {
                ADD_FAILURE() << "a second box: " << text;
                return IDOK;
            }
            lookAndTryAgain();
            if (c.end == End::Exception) throw std::runtime_error("thrown from a box");
            return IDOK;
        });
        WhileModal speed([&] {
            if (!OKBottomDlg->Modal() || !during.empty()) return false;
            lookAndTryAgain();
            OKBottomDlg->CancelBtnClick();
            return true;
        });
        if (c.end == End::Exception)
            EXPECT_THROW(form->BurnCDButtonClick(), std::runtime_error);  // from the empty list's message
        else
            form->BurnCDButtonClick();
        vcl::SetMessageBoxHook(nullptr);

        ASSERT_FALSE(during.empty());
        EXPECT_EQ(during, AllAs(before, false));
        EXPECT_EQ(form->BurnList.size(), c.end == End::SpeedCancelled ? 1u : 0u) << "Clear was refused";
        EXPECT_EQ(HeldCommands(*form), before);
        EXPECT_FALSE(commandBusy);
        EXPECT_EQ(form->radioDataCD->Checked(), c.data);
        delete form;
        form = nullptr;
    }
}

}  // namespace
