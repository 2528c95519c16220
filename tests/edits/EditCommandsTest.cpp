// Cut, Copy, Paste, Clear and Crop with file Undo and Redo on ramp waves: the frames of the working
// copy, the caret, the command states, the files swapped back byte for byte, and the rollbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "EditsFixture.h"
#include "WhileProgressShown.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/ProgressBarForm.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace editstest {
namespace {

// The cancel test compares this with the whole text of the box, so a change of wording, down to
// the final full stop, fails that test.
constexpr const char* kAborted = "Warning: User has aborted the process.";

// Frame i holds the value i, so a wrong range shows up as a gap or a jump in the values and not
// just as a wrong length. The cast wraps to 0 after 65536 frames; longer ramps would repeat values
// and could hide a shift.
std::vector<uint16_t> Ramp(uint32_t frames) {
    std::vector<uint16_t> v(frames);
    for (uint32_t i = 0; i < frames; ++i) v[i] = static_cast<uint16_t>(i);
    return v;
}

// Works on its own copy of the vector, so the caller's ramp stays whole, and removes the half-open
// range from a up to but not including b. Without(Ramp(20000), 1000, 5000) drops 4000 frames, and
// frame 1000 then holds 5000. It needs a <= b <= size, because erase on a reversed range is
// undefined; tests of reversed selections pass the bounds sorted.
std::vector<uint16_t> Without(std::vector<uint16_t> v, uint32_t a, uint32_t b) {
    v.erase(v.begin() + a, v.begin() + b);
    return v;
}

using FileLock = testsupport::FileHeldOpen;
using testsupport::WhileProgressShown;

using EditCommandsTest = EditsTest;

TEST_F(EditCommandsTest, CutThenUndoAndRedoRestoreTheExactFiles) {
    doc = OpenRamp(20000);
    ASSERT_NE(doc, nullptr);
    // The bytes of the whole file, header included, so that Undo is held to the exact file and not
    // just to equal frames.
    const std::string before = ReadAll(doc->WorkingPath);
    Select(1000, 5000);
    form->EditCutMenuClick(nullptr);
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(WorkingFrames(), Without(Ramp(20000), 1000, 5000));
    EXPECT_EQ(doc->View->TotalSamples(), 16000u);
    EXPECT_EQ(doc->View->CaretPositionBySamples(), 1000u);
    // Equal ends mean an empty selection: the cut frames are gone, and the old range would now
    // cover other audio.
    EXPECT_EQ(doc->View->SelectionStartPos(), doc->View->SelectionEndPos());
    EXPECT_EQ(doc->FileState, fsModified);
    EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled());
    EXPECT_TRUE(form->MenuItems().EditPasteMenu->Enabled());
    EXPECT_TRUE(form->MenuItems().FileSaveMenu->Enabled());
    EXPECT_FALSE(CommandBusy);
    // The peaks were patched and written, not rescanned: the peak file is not older than the wave.
    {
        WIN32_FILE_ATTRIBUTE_DATA wave = {}, peaks = {};
        ASSERT_TRUE(GetFileAttributesExA(doc->WorkingPath.c_str(), GetFileExInfoStandard, &wave));
        ASSERT_TRUE(GetFileAttributesExA(GetPeakFileName(doc->WorkingPath, TempFilesFolder()).c_str(),
                                         GetFileExInfoStandard, &peaks));
        // Equal times pass too, since two writes in quick succession can carry the same time
        // stamp.
        EXPECT_GE(CompareFileTime(&peaks.ftLastWriteTime, &wave.ftLastWriteTime), 0);
    }
    // Taken before Undo moves the files, because Redo has to bring back these very bytes.
    const std::string after = ReadAll(doc->WorkingPath);

    form->EditUndoMenuClick(nullptr);
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(ReadAll(doc->WorkingPath), before);
    EXPECT_EQ(doc->View->TotalSamples(), 20000u);
    // There is one step back. Undo uses it up and turns it into the step forward, and Redo below
    // does the reverse.
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_TRUE(form->MenuItems().EditRedoMenu->Enabled());
    EXPECT_FALSE(ProgressCloseLocked);

    form->EditRedoMenuClick(nullptr);
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(ReadAll(doc->WorkingPath), after);
    EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled());

    // A new edit after Undo drops the redo state.
    form->EditUndoMenuClick(nullptr);
    // The Undo just before made a redo step, so the disabled item and the missing redo file
    // checked below are the work of the clear.
    Select(0, 10);
    form->EditClearMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), Without(Ramp(20000), 0, 10));
    EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled());
    EXPECT_EQ(GetFileAttributesA(doc->RedoPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(EditCommandsTest, EachCommandGivesItsFramesAndCaret) {
    struct Case {
        const char* name;
        uint32_t a, b;  // the selection as the view stores it (b below a: dragged right to left)
        // A pointer to member lets one loop drive the different handlers. The call needs the
        // brackets in (form->*c.click)(nullptr), because the call operator binds tighter than ->*.
        void (TMainForm::*click)(vcl::TObject*);
        std::vector<uint16_t> expected;
        uint32_t caret;
    };
    const std::vector<uint16_t> ramp = Ramp(12000);
    // The end is exclusive: the crop keeps 1000 frames with the values 2000 to 2999.
    std::vector<uint16_t> cropped(ramp.begin() + 2000, ramp.begin() + 3000);
    // The clear from 100 to 11999 leaves 101 frames, 0 to 99 and the last one, which fails if the
    // end of a selection is taken as inclusive. The reversed rows expect the same frames and caret
    // as their forward twins.
    const std::vector<Case> cases = {
        {"cut", 2000, 3000, &TMainForm::EditCutMenuClick, Without(ramp, 2000, 3000), 2000},
        {"cut reversed", 3000, 2000, &TMainForm::EditCutMenuClick, Without(ramp, 2000, 3000), 2000},
        {"clear", 100, 11999, &TMainForm::EditClearMenuClick, Without(ramp, 100, 11999), 100},
        // The caret stays at the selection start, lowered to the new length.
        {"crop", 2000, 3000, &TMainForm::EditCropMenuClick, cropped, 1000},
        {"crop reversed", 3000, 2000, &TMainForm::EditCropMenuClick, cropped, 1000},
    };
    for (const Case& c : cases) {
        // Each case gets a file named after it, so no case starts from the edited audio of the one
        // before.
        doc = OpenRamp(12000, std::string(c.name) + ".wav");
        ASSERT_NE(doc, nullptr) << c.name;
        Select(c.a, c.b);
        (form->*c.click)(nullptr);
        EXPECT_TRUE(boxes->Boxes().empty()) << c.name;
        EXPECT_EQ(WorkingFrames(), c.expected) << c.name;
        EXPECT_EQ(doc->View->TotalSamples(), c.expected.size()) << c.name;
        EXPECT_EQ(doc->View->CaretPositionBySamples(), c.caret) << c.name;
        EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled()) << c.name;
        EXPECT_EQ(doc->FileState, fsModified) << c.name;
        // With the document closed, index 0 is free for the one the next case opens.
        form->CloseDocumentByIndex(0);
        // Emptied after the close, so that a box shown while a modified document closes cannot
        // count against the next case.
        boxes->Clear();
    }
}

TEST_F(EditCommandsTest, AnEmptySelectionDoesNothing) {
    doc = OpenRamp(4000);
    ASSERT_NE(doc, nullptr);
    const std::string before = ReadAll(doc->WorkingPath);
    // Equal ends select no frames, even though the caret stands inside the audio.
    Select(500, 500);
    // The handlers share one signature, which lets the braces deduce a single pointer type. They
    // run one after another on the same document, and the checks after the loop cover the four
    // together.
    for (auto click : {&TMainForm::EditCutMenuClick, &TMainForm::EditClearMenuClick, &TMainForm::EditCropMenuClick,
                       &TMainForm::EditCopyMenuClick})
        (form->*click)(nullptr);
    EXPECT_EQ(ReadAll(doc->WorkingPath), before);
    EXPECT_EQ(doc->FileState, fsSaved);
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(EditCommandsTest, CopyThenPasteAtTheCaretAndOverASelection) {
    doc = OpenRamp(10000);
    ASSERT_NE(doc, nullptr);
    Select(100, 300);
    form->EditCopyMenuClick(nullptr);
    EXPECT_EQ(doc->FileState, fsSaved) << "copy changes nothing";
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_TRUE(form->MenuItems().EditPasteMenu->Enabled());
    const std::vector<uint16_t> ramp = Ramp(10000);
    const std::vector<uint16_t> clip(ramp.begin() + 100, ramp.begin() + 300);

    // Sets the place for a paste without a selection. The 200 copied frames go in before frame
    // 5000, the result has 10200 frames, and the caret is expected at the start of the pasted
    // audio.
    form->MoveCaretTo(5000);
    form->EditPasteMenuClick(nullptr);
    std::vector<uint16_t> expected = ramp;
    expected.insert(expected.begin() + 5000, clip.begin(), clip.end());
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(WorkingFrames(), expected);
    EXPECT_EQ(doc->View->CaretPositionBySamples(), 5000u);
    EXPECT_EQ(doc->FileState, fsModified);

    // Dragged right to left over the result of the first paste: 1000 frames go and 200 come in at
    // 8000, which leaves 9400. The clip must have survived the first paste.
    Select(9000, 8000);
    form->EditPasteMenuClick(nullptr);
    // Erasing first keeps 8000 valid as the place to insert. The other order would need the erased
    // range moved up by the 200 new frames.
    expected.erase(expected.begin() + 8000, expected.begin() + 9000);
    expected.insert(expected.begin() + 8000, clip.begin(), clip.end());
    EXPECT_EQ(WorkingFrames(), expected);
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(EditCommandsTest, AWorkingCopyInUseLeavesTheDocumentUnchanged) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    const std::string before = ReadAll(doc->WorkingPath);
    // Counted with the document open, so its own files are in the number and a leftover output
    // would raise it.
    const size_t tempFiles = Ktr32Files(tempDir.Path()).size();
    Select(10, 20);
    {
        // Held for the click alone. The block ends the lock before the working copy is read back
        // for the comparison.
        FileLock lock(doc->WorkingPath);
        ASSERT_TRUE(lock.Held());
        form->EditCutMenuClick(nullptr);
    }
    // The order matters: first message 177, which the next test ties to an undo file that could
    // not be written, then the one about the file in use. ASSERT is needed because the two lines
    // below index the list.
    ASSERT_EQ(boxes->Boxes().size(), 2u);
    EXPECT_NE(boxes->Boxes()[0].text.find("177"), std::string::npos) << boxes->Boxes()[0].text;
    EXPECT_NE(boxes->Boxes()[1].text.find("file is in use"), std::string::npos) << boxes->Boxes()[1].text;
    EXPECT_EQ(ReadAll(doc->WorkingPath), before);
    EXPECT_EQ(doc->FileState, fsSaved);
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_EQ(Ktr32Files(tempDir.Path()).size(), tempFiles) << "the engine's output is deleted";
}

// With the undo file held by another program the edit still goes ahead (message 177), but Undo must
// not bring back the older state the undo file still holds.
TEST_F(EditCommandsTest, AnEditWhoseUndoFileCannotBeWrittenStaysWithoutUndo) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    Select(10, 20);
    // This cut leaves an undo file with the 6000 frames of the start. It is the older state that
    // the second, locked cut cannot replace.
    form->EditCutMenuClick(nullptr);
    // The second range counts in the shortened audio: frames 100 to 199 of the 5990 hold the
    // values 110 to 209, and 5890 frames remain.
    const std::vector<uint16_t> twice = Without(Without(Ramp(6000), 10, 20), 100, 200);
    Select(100, 200);
    {
        FileLock lock(doc->UndoPath);
        ASSERT_TRUE(lock.Held());
        form->EditCutMenuClick(nullptr);
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_NE(boxes->Boxes()[0].text.find("177"), std::string::npos) << boxes->Boxes()[0].text;
        EXPECT_EQ(WorkingFrames(), twice) << "the edit took place";
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
        // A refresh that went by the mere presence of the undo file would enable Undo again here.
        form->RefreshCommandStates();
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled()) << "the older undo file is no step back";
        // Calls the handler past its disabled menu item, so the handler itself has to refuse the
        // old state.
        form->EditUndoMenuClick(nullptr);
        EXPECT_EQ(WorkingFrames(), twice);
    }
    // Now nothing blocks a move of the undo file, so the refusal has to come from what the
    // document remembers and not from the lock.
    form->RefreshCommandStates();
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled()) << "nor once the file is free again";
    form->EditUndoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), twice);

    // The next edit has its undo step again.
    Select(0, 5);
    form->EditCutMenuClick(nullptr);
    EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    form->EditUndoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), twice);
    // Undo took back just the last of three cuts, so the audio still differs from the saved file.
    EXPECT_EQ(doc->FileState, fsModified);
}

// A new edit drops the redo file; when another program holds it, what stays behind is a state the
// document no longer leads to, and Redo must not bring it back.
TEST_F(EditCommandsTest, ARedoFileThatCannotBeDroppedIsNeverRedone) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    Select(10, 20);
    form->EditCutMenuClick(nullptr);
    // Cut and Undo together leave a redo file holding the 5990 frames of the first cut.
    form->EditUndoMenuClick(nullptr);
    ASSERT_TRUE(form->MenuItems().EditRedoMenu->Enabled());
    // Built from the full ramp, since the first cut was undone: 5900 frames are expected.
    const std::vector<uint16_t> edited = Without(Ramp(6000), 100, 200);
    {
        FileLock lock(doc->RedoPath);
        ASSERT_TRUE(lock.Held());
        Select(100, 200);
        form->EditCutMenuClick(nullptr);
        EXPECT_EQ(WorkingFrames(), edited);
    }
    // The file outlived the edit; neither the command states nor Redo may use it.
    ASSERT_NE(GetFileAttributesA(doc->RedoPath.c_str()), INVALID_FILE_ATTRIBUTES);
    form->RefreshCommandStates();
    EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled()) << "the old redo file is no step forward";
    form->EditRedoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), edited);

    // Undo writes the redo file again, and Redo then leads back to the edit.
    form->EditUndoMenuClick(nullptr);
    // Undo has to replace the stale redo file with the 5900 frames just left. If it kept the old
    // file, the Redo below would bring back the 5990 frames of the first cut.
    EXPECT_EQ(WorkingFrames(), Ramp(6000));
    EXPECT_TRUE(form->MenuItems().EditRedoMenu->Enabled());
    form->EditRedoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), edited);
}

// Without a temp name for the output the engine would edit the working copy itself: the edit is
// refused before the engine runs and the document stays as it was.
TEST_F(EditCommandsTest, AnEditWithoutATempNameIsRefusedBeforeTheEngineRuns) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    Select(10, 20);
    form->EditCopyMenuClick(nullptr);  // something to paste
    const std::string before = ReadAll(doc->WorkingPath);
    // A folder that is not there, inside the test's own temp folder, so a temp file cannot be made
    // in it.
    const std::string missing = tempDir.Path() + "gone\\";
    // Changed after the document was opened and the clip copied, which both need a working temp
    // folder. Windows looks at TMP first and then at TEMP, so both have to point to the missing
    // folder.
    SetEnvironmentVariableA("TMP", missing.c_str());
    SetEnvironmentVariableA("TEMP", missing.c_str());
    // Equal ends, as in 300 to 300, make Paste insert at the caret; the other rows act on a range.
    // No case changes the document, so they can share one.
    struct Case {
        const char* what;
        void (TMainForm::*click)(vcl::TObject*);
        uint32_t a, b;
    } cases[] = {
        {"cut", &TMainForm::EditCutMenuClick, 100, 200},
        {"clear", &TMainForm::EditClearMenuClick, 100, 200},
        {"crop", &TMainForm::EditCropMenuClick, 100, 200},
        {"paste at the caret", &TMainForm::EditPasteMenuClick, 300, 300},
        {"paste over a selection", &TMainForm::EditPasteMenuClick, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the boxes of the previous case, so the count of one below belongs to this command
        // alone.
        boxes->Clear();
        Select(c.a, c.b);
        (form->*c.click)(nullptr);
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_NE(boxes->Boxes()[0].text.find("Error code 123"), std::string::npos) << boxes->Boxes()[0].text;
        // Compared as a bool, so that a failure does not print the bytes of two wave files.
        EXPECT_TRUE(ReadAll(doc->WorkingPath) == before) << "the working copy is as it was";
        EXPECT_EQ(doc->FileState, fsSaved);
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
        EXPECT_FALSE(CommandBusy);
    }
}

TEST_F(EditCommandsTest, UndoWhoseSecondMoveFailsIsRolledBack) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    Select(10, 20);
    form->EditCutMenuClick(nullptr);
    const std::string edited = ReadAll(doc->WorkingPath);
    // Kept along with the working copy, because a rollback has to leave both files as they were.
    const std::string undo = ReadAll(doc->UndoPath);
    {
        // The lock is on the file that Undo has to move into place. By then the working copy has
        // been moved aside, so Undo must bring it back rather than just stop.
        FileLock lock(doc->UndoPath);
        ASSERT_TRUE(lock.Held());
        form->EditUndoMenuClick(nullptr);
    }
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_NE(boxes->Boxes()[0].text.find("178"), std::string::npos) << boxes->Boxes()[0].text;
    EXPECT_EQ(ReadAll(doc->WorkingPath), edited) << "the working copy is back";
    EXPECT_EQ(ReadAll(doc->UndoPath), undo);
    // The step back must still be offered, and no step forward, since a failed Undo has undone
    // nothing.
    EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled());

    // Nothing was lost: Undo works once the file is free.
    boxes->Clear();
    form->EditUndoMenuClick(nullptr);
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(WorkingFrames(), Ramp(6000));
}

TEST_F(EditCommandsTest, RedoWhoseSecondMoveFailsIsRolledBack) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    Select(10, 20);
    form->EditCutMenuClick(nullptr);
    form->EditUndoMenuClick(nullptr);
    // Read after the Undo, as this is the state that the failed Redo has to leave in place.
    const std::string undone = ReadAll(doc->WorkingPath);
    {
        // The mirror of the test above: the redo file cannot be moved into place once the working
        // copy has left it.
        FileLock lock(doc->RedoPath);
        ASSERT_TRUE(lock.Held());
        form->EditRedoMenuClick(nullptr);
    }
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_NE(boxes->Boxes()[0].text.find("133"), std::string::npos) << boxes->Boxes()[0].text;
    EXPECT_EQ(ReadAll(doc->WorkingPath), undone);
    EXPECT_TRUE(form->MenuItems().EditRedoMenu->Enabled());
    boxes->Clear();
    form->EditRedoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), Without(Ramp(6000), 10, 20));
}

// --- A fake engine job: over only after Cancel, or writing a file no scan can read ---

uint32_t fakeCancelled = 0;
// Filled by SlowCrop, so the cancel test can check that this very file is deleted. A string of its
// own is needed because the pointer passed in may not outlive the call.
std::string fakeOutput;

// Starts a job in name only: it hands out job number 7, creates an empty output file and returns
// 0. The caller then learns the course of the job from the other fakes, where OverAfterCancel
// answers 0 until PressCancel has set fakeCancelled. The signature and WINAPI must match the
// engine table's entry.
uint16_t WINAPI SlowCrop(const char*, uint32_t, uint32_t, uint32_t, uint32_t* job, uint32_t, const char* dst) {
    *job = 7;
    fakeOutput = dst;
    // CREATE_ALWAYS also succeeds when a file of that name is already there, and empties it.
    HANDLE f = CreateFileA(dst, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return 0;
}
// Reports a good start, and with OverAtOnce and an exit reason of 0 the job looks like a success.
// The output is plain text without a wave header, so the trouble comes only after the edit, when
// its peaks are built.
uint16_t WINAPI BrokenCrop(const char*, uint32_t, uint32_t, uint32_t, uint32_t* job, uint32_t, const char* dst) {
    *job = 7;
    HANDLE f = CreateFileA(dst, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (f != INVALID_HANDLE_VALUE) {
        // 22 is the length of the text without its closing zero.
        WriteFile(f, "not a wave file at all", 22, &written, nullptr);
        CloseHandle(f);
    }
    return 0;
}
// Without a Cancel this stays 0 and the wait for the job has no end, so a test that uses it must
// press the button.
uint32_t WINAPI OverAfterCancel(uint32_t) { return fakeCancelled ? 1 : 0; }
uint32_t WINAPI OverAtOnce(uint32_t) { return 1; }
// Serves as the progress and, in the test of the unreadable output, also as the exit reason, where
// 0 stands for no error. The two entries share one signature.
uint32_t WINAPI NoProgress(uint32_t) { return 0; }
// Gives a nonzero reason once PressCancel has run; the test expects it to end in the warning
// kAborted and not in an error box.
uint32_t WINAPI ReasonAfterCancel(uint32_t) { return fakeCancelled ? 311 : 0; }
// Sets the flag that OverAfterCancel and ReasonAfterCancel read: one press both ends the job and
// gives its reason. The flag stays set, so a test has to reset it first.
uint16_t WINAPI PressCancel(uint32_t) {
    fakeCancelled = 1;
    return 0;
}
// Takes the address of the job number, since closing also sets the caller's copy to 0.
uint16_t WINAPI CloseJob(uint32_t* job) {
    *job = 0;
    return 0;
}

TEST_F(EditCommandsTest, CancelOfAnEditShowsTheWarningAndChangesNothing) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    const std::string before = ReadAll(doc->WorkingPath);
    const size_t tempFiles = Ktr32Files(tempDir.Path()).size();
    // Starts from a copy of the current table, so the entries not replaced below keep working for
    // whatever else the editor calls.
    TPlayerEngine fake = PlayerEngine;
    fake.AudioCrop = SlowCrop;
    fake.AudioEditProcessIsOver = OverAfterCancel;
    fake.AudioEditGetProcessProgress = NoProgress;
    fake.AudioEditGetReasonForProcessExit = ReasonAfterCancel;
    fake.AudioEditCancelPressed = PressCancel;
    fake.AudioEditCloseHandle = CloseJob;
    // The flag is global. Left at 1 by an earlier run, it would end the job before the button is
    // pressed.
    fakeCancelled = 0;
    {
        TPlayerEngineOverride engine(fake);
        Select(100, 200);
        // Must be in place before the click on Crop: the handler waits for the job, and the job
        // ends only through this press.
        WhileProgressShown cancel([] { ProgressBarForm->CancelButton->Click(); });
        form->EditCropMenuClick(nullptr);
        // Proves that the button was really pressed; a crop that failed early could also leave the
        // document unchanged.
        EXPECT_TRUE(cancel.Done());
    }
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, kAborted);
    EXPECT_EQ(ReadAll(doc->WorkingPath), before);
    EXPECT_EQ(GetFileAttributesA(fakeOutput.c_str()), INVALID_FILE_ATTRIBUTES) << "the partial output is deleted";
    EXPECT_EQ(Ktr32Files(tempDir.Path()).size(), tempFiles);
    EXPECT_EQ(doc->FileState, fsSaved);
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_EQ(form->State().FCurrentTask, nullptr);
    EXPECT_FALSE(CommandBusy);
}

TEST_F(EditCommandsTest, AnEditWhosePeaksCannotBeBuiltStillCountsAsAChange) {
    doc = OpenRamp(6000);
    ASSERT_NE(doc, nullptr);
    TPlayerEngine fake = PlayerEngine;
    // Cancel has no fake here, because OverAtOnce ends the job at the first question.
    fake.AudioCrop = BrokenCrop;
    fake.AudioEditProcessIsOver = OverAtOnce;
    fake.AudioEditGetProcessProgress = NoProgress;
    fake.AudioEditGetReasonForProcessExit = NoProgress;
    fake.AudioEditCloseHandle = CloseJob;
    {
        TPlayerEngineOverride engine(fake);
        Select(100, 200);
        form->EditCropMenuClick(nullptr);
    }
    EXPECT_FALSE(boxes->Boxes().empty()) << "the failed rebuild is shown";
    // The output has already replaced the working copy when the peaks fail. If the document still
    // counted as saved, it could be closed without a question about the change.
    EXPECT_EQ(doc->FileState, fsModified) << "the edit is in the working copy";
    EXPECT_TRUE(form->MenuItems().FileSaveMenu->Enabled());
    EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    // Undo brings the audio back.
    boxes->Clear();
    // Runs after the block with the fakes has ended. The undo file was made before the output took
    // its place, so it still holds the full ramp.
    form->EditUndoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), Ramp(6000));
}

// Empty means that the user cancels the dialog; otherwise it is the path the dialog returns.
std::string chosenClip;
// Answers the save dialog in place of a user. On a cancel it returns false and leaves fileName
// alone. The path comes from a global because a plain function cannot capture one.
bool AnswerClipDialog(std::string& fileName) {
    if (chosenClip.empty()) return false;
    fileName = chosenClip;
    return true;
}

TEST_F(EditCommandsTest, SelectionToFileWritesTheClipAndCutAlsoRemovesIt) {
    doc = OpenRamp(5000);
    ASSERT_NE(doc, nullptr);
    dialogs.ClipFile = AnswerClipDialog;
    const std::vector<uint16_t> ramp = Ramp(5000);
    const std::vector<uint16_t> clip(ramp.begin() + 1000, ramp.begin() + 1500);

    // Cleared here because the global keeps its path between tests, and both commands must first
    // meet a cancelled dialog.
    chosenClip.clear();
    Select(1000, 1500);
    form->EditCopySelectionToFileMenuClick(nullptr);
    form->EditCutSelectionToFileMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), ramp) << "a cancelled save dialog changes nothing";

    chosenClip = files.Path() + "copied.wav";
    form->EditCopySelectionToFileMenuClick(nullptr);
    EXPECT_EQ(Frames(chosenClip), clip);
    EXPECT_EQ(doc->FileState, fsSaved);

    chosenClip = files.Path() + "cut.wav";
    // Selected right to left this time: the clip must still hold frames 1000 to 1499 in rising
    // order.
    Select(1500, 1000);
    form->EditCutSelectionToFileMenuClick(nullptr);
    dialogs.ClipFile = nullptr;
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(Frames(chosenClip), clip);
    EXPECT_EQ(WorkingFrames(), Without(ramp, 1000, 1500));
    EXPECT_EQ(doc->FileState, fsModified);
    EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
}

// A seeded run of edits, undos and redos against a model of the frames.
TEST_F(EditCommandsTest, RandomEditsUndosAndRedosFollowTheModel) {
    doc = OpenRamp(3000);
    ASSERT_NE(doc, nullptr);
    // The model: current mirrors the working copy. The undo and redo states count only while their
    // flags are set, and each holds a single step.
    std::vector<uint16_t> current = Ramp(3000), undoState, redoState, clipboard;
    bool hasUndo = false, hasRedo = false;
    // A fixed seed, and plain remainders in place of a library distribution, give the same steps
    // with every standard library, so the step number in a failure can be reached again.
    std::mt19937 random(20261217u);
    for (int step = 0; step < 200; ++step) {
        const int op = static_cast<int>(random() % 7);
        const uint32_t total = static_cast<uint32_t>(current.size());
        // The remainder by total + 1 lets a bound fall on the end of the audio itself. With no
        // audio left, both bounds are 0.
        uint32_t a = total ? random() % (total + 1) : 0, b = total ? random() % (total + 1) : 0;
        if (current.size() < 200 && op == 2) continue;  // keep some audio to work on
        std::vector<uint16_t> next = current;
        bool edit = false;
        const uint32_t lo = std::min(a, b), hi = std::max(a, b);
        // Passes the bounds as drawn, so about half the selections run right to left, while the
        // model works with the sorted lo and hi.
        Select(a, b);
        switch (op) {
        case 0:  // cut
            form->EditCutMenuClick(nullptr);
            if (lo != hi) {
                // Taken from current, which is still whole; next is about to lose these frames.
                clipboard.assign(current.begin() + lo, current.begin() + hi);
                next.erase(next.begin() + lo, next.begin() + hi);
                edit = true;
            }
            break;
        case 1:  // copy
            form->EditCopyMenuClick(nullptr);
            if (lo != hi) clipboard.assign(current.begin() + lo, current.begin() + hi);
            break;
        case 2:  // crop
            form->EditCropMenuClick(nullptr);
            if (lo != hi) {
                next.assign(current.begin() + lo, current.begin() + hi);
                edit = true;
            }
            break;
        case 3:  // paste
            // Paste has nothing to insert until a cut or copy has filled the clipboard, so the
            // step ends without touching the model.
            if (clipboard.empty()) continue;
            if (lo == hi) form->MoveCaretTo(lo);
            form->EditPasteMenuClick(nullptr);
            if (lo != hi) next.erase(next.begin() + lo, next.begin() + hi);
            next.insert(next.begin() + lo, clipboard.begin(), clipboard.end());
            edit = true;
            break;
        case 4:  // clear
            form->EditClearMenuClick(nullptr);
            if (lo != hi) {
                next.erase(next.begin() + lo, next.begin() + hi);
                edit = true;
            }
            break;
        case 5:  // undo
            // Called also when there is no step back. The model then stays as it is, and the
            // checks below demand no box and no change.
            form->EditUndoMenuClick(nullptr);
            if (hasUndo) {
                // The two states trade places: after a cut from A to B, Undo gives A and keeps B
                // for Redo. The redo case below does the same the other way round.
                redoState = current;
                next = undoState;
                hasUndo = false;
                hasRedo = true;
            }
            break;
        case 6:  // redo
            form->EditRedoMenuClick(nullptr);
            if (hasRedo) {
                undoState = current;
                next = redoState;
                hasRedo = false;
                hasUndo = true;
            }
            break;
        }
        // An edit replaces the single undo state and drops the redo step. Cut, crop or clear with
        // an empty selection is no edit and leaves both flags as they were.
        if (edit) {
            undoState = current;
            hasUndo = true;
            hasRedo = false;
        }
        current = next;
        // ASSERT stops at the first step that differs, since the later ones build on it. The
        // message reads box 0 only when the check has failed, and then there is one.
        ASSERT_TRUE(boxes->Boxes().empty()) << "step " << step << " op " << op << ": " << boxes->Boxes()[0].text;
        ASSERT_EQ(WorkingFrames(), current) << "step " << step << " op " << op << " [" << lo << "," << hi << ")";
        ASSERT_EQ(doc->View->TotalSamples(), current.size()) << "step " << step;
        ASSERT_EQ(form->MenuItems().EditUndoMenu->Enabled(), hasUndo) << "step " << step;
        ASSERT_EQ(form->MenuItems().EditRedoMenu->Enabled(), hasRedo) << "step " << step;
    }
}

}  // namespace
}  // namespace editstest
