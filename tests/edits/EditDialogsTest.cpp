// Mute, Trim Silence and Insert Silence through their dialogs, the dialogs' own rules and stored
// values, how the edit dialogs look, and the loading message.
#include <gtest/gtest.h>

#include "EditsFixture.h"
#include "TestSupport.h"
#include "WindowLook.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/EditDialogs.h"
#include "editor/Main.h"
#include "editor/RecSettings.h"
#include "vcl/Registry.h"
#include "vcl/StdCtrls.h"

namespace editstest {
namespace {

// The path starts with a backslash, which the dialogs' setting carries but the registry calls
// below have to skip.
const char* const kTestKey = "\\Software\\Arvane Audio\\Kestrune\\EditsTestSettings";

// Points the dialogs at a key of the test's own and answers them with a scripted action.
class DialogsTest : public EditsTest {
protected:
    // Deletes the key before the test, so that values left by a broken-off run cannot replace the
    // defaults the tests expect, such as 2 seconds and 0.03 percent. If the key is missing, the
    // delete fails and the result is ignored. The old key name is saved first, for TearDown to put
    // back.
    void SetUp() override {
        EditsTest::SetUp();
        savedKey_ = EditDialogsSettingsKey;
        EditDialogsSettingsKey = kTestKey;
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey + 1);
    }
    void TearDown() override {
        // Drops the scripted action before anything else: its lambda may hold references to locals
        // of a test body that has ended.
        ShowEditDialog = [](vcl::TForm& dialog) { return dialog.ShowModal(); };
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey + 1);
        EditDialogsSettingsKey = savedKey_;
        EditsTest::TearDown();
    }
    // Each dialog shown is answered by the action, which returns the modal result.
    void Answer(std::function<vcl::TModalResult(vcl::TForm&)> action) { ShowEditDialog = std::move(action); }

private:
    // The setting is a global that the tests share, so its old value has to be kept here.
    std::string savedKey_;
};

TEST_F(DialogsTest, InsertSilenceDialogRefusesOutOfRangeValuesAndStoresAccepted) {
    TInsertSilenceForm dialog(form);
    EXPECT_EQ(dialog.FSilenceTime, 2.0);
    EXPECT_EQ(dialog.SilenceTimeEdit->GetText(), "2");
    struct Case {
        const char* text;
        bool accepted;
    };
    // The refused texts come first, so each must fall back to the default 2; once 1.5 is accepted,
    // the fallback would be another value.
    for (const Case& c : std::vector<Case>{{"0.0005", false}, {"5000000000", false}, {"abc", false}, {"1.5", true}}) {
        // Reset for each text, so that the result checked below comes from this click on OK.
        dialog.SetModalResult(vcl::mrNone);
        dialog.SilenceTimeEdit->SetText(c.text);
        dialog.OkButtonClick();
        EXPECT_EQ(dialog.ModalResult() == vcl::mrOk, c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(dialog.SilenceTimeEdit->GetText(), "2") << c.text;
        }
    }
    EXPECT_EQ(dialog.FSilenceTime, 1.5);
    TInsertSilenceForm again(form);
    EXPECT_EQ(again.FSilenceTime, 1.5) << "read back from the registry";

    // One step down would give 0.0005, which is not above 0.001, so the step is refused. The field
    // keeps the 1.5 read from the registry, although the edit shows another number.
    again.SilenceTimeEdit->SetText("1.0005");
    again.SpinDown();
    EXPECT_EQ(again.FSilenceTime, 1.5) << "never down to 0.001 or below";
    // A step starts from the text and not from the field: 3 less 1 gives 2, while the field still
    // held 1.5.
    again.SilenceTimeEdit->SetText("3");
    again.SpinDown();
    EXPECT_EQ(again.FSilenceTime, 2.0);
    again.SpinUp();
    EXPECT_EQ(again.SilenceTimeEdit->GetText(), "3");
}

TEST_F(DialogsTest, TrimSilenceDialogSpinsAndFallsBackToZero) {
    TTrimSilenceForm dialog(form);
    EXPECT_DOUBLE_EQ(dialog.FSilencePercent, 0.03);
    // One step down would give -0.5, so the text stays as typed.
    dialog.SilencePercentageEdit->SetText("0.5");
    dialog.SpinDown();
    EXPECT_EQ(dialog.SilencePercentageEdit->GetText(), "0.5") << "never negative";
    dialog.SilencePercentageEdit->SetText("1.5");
    dialog.SpinDown();
    EXPECT_DOUBLE_EQ(dialog.FSilencePercent, 0.5);
    // One step up would reach 100, and the step is refused.
    dialog.SilencePercentageEdit->SetText("99");
    dialog.SpinUp();
    EXPECT_EQ(dialog.SilencePercentageEdit->GetText(), "99");
    // Unlike Insert Silence, this dialog accepts a text that is no number: it closes with OK and
    // takes 0.
    dialog.SilencePercentageEdit->SetText("letters");
    dialog.OkButtonClick();
    EXPECT_EQ(dialog.ModalResult(), vcl::mrOk);
    EXPECT_EQ(dialog.FSilencePercent, 0.0);
    EXPECT_EQ(dialog.SilencePercentageEdit->GetText(), "0.0");
}

TEST_F(DialogsTest, MuteOfAMonoDocumentOffersNoChannelAndMutesTheWholeFile) {
    doc = OpenRamp(4000);
    ASSERT_NE(doc, nullptr);
    // Both start with values that fail the checks below, so the test cannot pass if the dialog is
    // never shown.
    bool radiosEnabled = true;
    int32_t mode = 0;
    Answer([&](vcl::TForm& f) {
        auto& dialog = static_cast<TMuteForm&>(f);
        // The action replaces ShowModal, so the preparation for showing has to be called by hand
        // before the radio buttons are read.
        dialog.FormShow();
        radiosEnabled = dialog.BothChannelsRadioButton->Enabled() || dialog.LeftChannelRadioButton->Enabled() ||
                        dialog.RightChannelRadioButton->Enabled();
        dialog.OkButtonClick();
        mode = dialog.FChannelMode;
        return dialog.ModalResult();
    });
    form->EditMuteMenuClick(nullptr);
    EXPECT_FALSE(radiosEnabled);
    EXPECT_EQ(mode, 3);
    EXPECT_TRUE(boxes->Boxes().empty());
    // Nothing was selected, so the mute has to cover all 4000 frames.
    EXPECT_EQ(WorkingFrames(), std::vector<uint16_t>(4000, 0));
    EXPECT_EQ(doc->FileState, fsModified);
    form->EditUndoMenuClick(nullptr);
    std::vector<uint16_t> ramp(4000);
    for (uint32_t i = 0; i < 4000; ++i) ramp[i] = static_cast<uint16_t>(i);
    EXPECT_EQ(WorkingFrames(), ramp);
}

TEST_F(DialogsTest, InsertSilenceAtTheCaretSelectsTheSilence) {
    doc = OpenRamp(4000);
    ASSERT_NE(doc, nullptr);
    Answer([](vcl::TForm& f) {
        auto& dialog = static_cast<TInsertSilenceForm&>(f);
        // Typing the text and clicking OK takes the dialog's own path, so the time goes through
        // its checks before the command uses it.
        dialog.SilenceTimeEdit->SetText("0.25");
        dialog.OkButtonClick();
        return dialog.ModalResult();
    });
    form->MoveCaretTo(1000);
    form->EditInsertSilenceMenuClick(nullptr);
    EXPECT_TRUE(boxes->Boxes().empty());
    std::vector<uint16_t> expected(4000);
    for (uint32_t i = 0; i < 4000; ++i) expected[i] = static_cast<uint16_t>(i);
    expected.insert(expected.begin() + 1000, 2000, 0);  // 0.25 s at 8000 Hz
    EXPECT_EQ(WorkingFrames(), expected);
    // Compared through min and max, since the test does not fix which end the view stores as the
    // start. The 2000 new frames run from 1000 to 3000, end exclusive.
    EXPECT_EQ(std::min(doc->View->SelectionStartPos(), doc->View->SelectionEndPos()), 1000u);
    EXPECT_EQ(std::max(doc->View->SelectionStartPos(), doc->View->SelectionEndPos()), 3000u);
}

TEST_F(DialogsTest, InsertSilenceLongerThanThirtyTwoBitFramesIsRefused) {
    doc = OpenRamp(2000);
    ASSERT_NE(doc, nullptr);
    const std::string before = ReadAll(doc->WorkingPath);
    // At 8000 Hz the first value means 34359736000 frames, far beyond the 4294967295 that 32 bits
    // hold. A count that wrapped round would insert a much shorter silence instead of refusing.
    // Both values are below the 5000000000 that the dialog refuses in the test above.
    for (const char* seconds : {"4294967", "4000000000"}) {
        Answer([seconds](vcl::TForm& f) {
            auto& dialog = static_cast<TInsertSilenceForm&>(f);
            dialog.SilenceTimeEdit->SetText(seconds);
            dialog.OkButtonClick();
            return dialog.ModalResult();
        });
        boxes->Clear();
        form->EditInsertSilenceMenuClick(nullptr);
        EXPECT_EQ(boxes->Boxes().size(), 1u) << seconds;
        EXPECT_EQ(ReadAll(doc->WorkingPath), before) << seconds;
        EXPECT_EQ(doc->FileState, fsSaved) << seconds;
    }
}

TEST_F(DialogsTest, ACancelledDialogRunsNothing) {
    doc = OpenRamp(2000);
    ASSERT_NE(doc, nullptr);
    const std::string before = ReadAll(doc->WorkingPath);
    // The commands must go by the modal result alone, as the values in the dialogs are valid
    // defaults.
    Answer([](vcl::TForm&) { return vcl::mrCancel; });
    form->EditMuteMenuClick(nullptr);
    form->EditTrimSilenceMenuClick(nullptr);
    form->EditInsertSilenceMenuClick(nullptr);
    EXPECT_EQ(ReadAll(doc->WorkingPath), before);
    EXPECT_EQ(doc->FileState, fsSaved);
    EXPECT_FALSE(CommandBusy);
}

// The dialogs as a user sees them, the mono Mute with its channels disabled and Choose Format with its
// lists filled: every control inside, none over another, and every text whole and readable, the items of
// the lists too.
TEST_F(DialogsTest, EveryDialogShowsItsTextsWholeAndReadable) {
    TMuteForm mute(form), monoMute(form);
    // Set before the dialog is shown, so that its radio buttons are already disabled when the look
    // is checked.
    monoMute.FMonoDocument = 1;
    TInsertSilenceForm insertSilence(form);
    TTrimSilenceForm trimSilence(form);
    // The query is a static shared by the forms of this class. It is replaced so that the format
    // lists fill whatever sound devices the machine has, and put back as soon as the form is
    // built.
    bool (*query)(int, const WAVEFORMATEX&) = TRecSettingsForm::QueryRecordingFormat;
    TRecSettingsForm::QueryRecordingFormat = [](int, const WAVEFORMATEX&) { return true; };
    TRecSettingsForm chooseFormat(form);
    TRecSettingsForm::QueryRecordingFormat = query;
    // With a list of one entry or none, the check of the list items below would prove little.
    ASSERT_GT(chooseFormat.RecordingSamplingRateComboBox->Items().Count(), 1);
    for (vcl::TForm* dialog : std::initializer_list<vcl::TForm*>{&mute, &monoMute, &insertSilence, &trimSilence,
                                                                  &chooseFormat}) {
        dialog->Show();
        // Handles the waiting messages first, so the window has been laid out and painted before
        // it is examined.
        testsupport::PumpPending();
        testsupport::TWindowLook look(*dialog);
        EXPECT_TRUE(look.Problems().empty()) << dialog->Caption() << (dialog == &monoMute ? ", mono" : "") << ":\n"
                                             << look.Report();
        dialog->Hide();
    }
    EXPECT_FALSE(monoMute.LeftChannelRadioButton->Enabled());
}

TEST_F(DialogsTest, TheLoadingMessageShowsOneWindowAtATime) {
    ShowLoadingMessage("Loading file, Please wait ...");
    EXPECT_EQ(LoadingMessageText(), "Loading file, Please wait ...");
    // Shown without a Hide in between: the new text replaces the old one, and a single Hide then
    // has to leave no message at all.
    ShowLoadingMessage("Updating list, Please wait ...");
    EXPECT_EQ(LoadingMessageText(), "Updating list, Please wait ...");
    HideLoadingMessage();
    EXPECT_EQ(LoadingMessageText(), "");
    // A second Hide with nothing on screen must do no harm.
    HideLoadingMessage();
}

}  // namespace
}  // namespace editstest
