// The workspace copy: completion, failure, cancellation, late and stale done messages, and the
// editability test with its modal wait.
#include <memory>

#include "MessageBoxAnswers.h"
#include "TasksFixture.h"
#include "controls/Overview.h"
#include "controls/ProgressBar.h"
#include "controls/Waveform.h"
#include "editor/Documents.h"
#include "services/ProgressTasks.h"
#include "services/Util.h"

namespace {

using namespace taskstest;

// The whole text of the second box a failed copy raises. It is compared in full, so any change of
// wording or spacing, even of the double space after "edit file.", fails the test that uses it.
constexpr const char* kReadOnlyMessage =
    "Error : Cannot create edit file.  The file will remain opened in read only mode. Please exit from other "
    "applications and try again. If the problem persists, please contact Arvane Audio technical support. Error "
    "code 182";

// The tests put records straight into the form's document list and start the copies themselves. A
// copy runs on its own thread and reports with WM_WORKSPACE_COPY_DONE, which waits in the queue
// until messages are pumped. A test therefore decides, by pumping or not, whether a finished copy
// has been taken in yet.
class WorkspaceTest : public MainFormFixture {
protected:
    // The order matters: copies are cancelled while their records can still give an Id, and the
    // window goes last, in the base TearDown. The loop also meets documents that Close took out of
    // the list, which is why closed is cleared only further down.
    void TearDown() override {
        // Copies still running are stopped before their documents go.
        for (TLoadedFilesInfoStruct* document : documents) form->CancelWorkspaceCopy(document->Id);
        // Done messages still queued are handled here, while the form and the records exist.
        testsupport::PumpPending();
        // The current pointer is dropped first, because clearing the list frees the record it
        // points to.
        form->SetCurrentDocument(nullptr);
        form->Documents().clear();
        closed.clear();
        MainFormFixture::TearDown();
    }

    // An opened WAV document whose working copy is still to be made.
    TLoadedFilesInfoStruct* AddDocument(int32_t id, const std::string& source, bool current = true) {
        auto document = std::make_unique<TLoadedFilesInfoStruct>();
        document->Id = id;
        document->SourcePath = source;
        // The working file exists and is empty from the start, so a test can tell "never written"
        // (reads as "") from "removed".
        document->WorkingPath = folder.WriteFile("working" + std::to_string(id) + ".tmp", "");
        document->FileState = fsSaved;
        // The state says copying although no task exists yet; the test has to call
        // StartWorkspaceCopy itself, or leave it out on purpose.
        document->WorkspaceState = wsCopying;
        document->View.reset(new TKTR32WaveDisplay(nullptr));
        // The view starts on the source. Its change to WorkingPath is how the tests see that a
        // copy was taken in.
        document->View->SetWaveFileName(source);
        TLoadedFilesInfoStruct* added = form->Documents().Add(document);
        if (current) form->SetCurrentDocument(added);
        documents.push_back(added);
        return added;
    }

    void Close(TLoadedFilesInfoStruct* document) {
        // Out of the list as a close takes it; the test keeps it, so a late message finds nothing.
        const int index = form->Documents().IndexOf(document);
        // Ownership moves from the list to closed, so raw pointers to the record stay good until
        // TearDown.
        if (index >= 0) closed.push_back(form->Documents().Take(static_cast<size_t>(index)));
        if (form->State().FCurrentDocument == document) form->SetCurrentDocument(nullptr);
    }

    // Pumps until the form has released every copy task. The end of a copy thread is not enough,
    // since its done message must be handled too. The limit turns a lost message into a failed
    // assertion.
    bool WaitForCopies() {
        return testsupport::PumpUntil([this] { return form->State().FWorkspaceCopies.empty(); }, 60000);
    }

    testsupport::TempFolder folder;
    testsupport::MessageBoxAnswers boxes;
    // Every record AddDocument made, closed ones included; these pointers do not own.
    std::vector<TLoadedFilesInfoStruct*> documents;
    std::vector<std::unique_ptr<TLoadedFilesInfoStruct>> closed;
};

TEST_F(WorkspaceTest, AFinishedCopyMakesTheDocumentEditable) {
    // 100000 frames of 4 bytes after a 44-byte header make 400,044 bytes.
    const std::string bytes = WaveBytes(100000);
    const std::string source = folder.WriteFile("song.wav", bytes);
    TLoadedFilesInfoStruct* document = AddDocument(5, source);
    ASSERT_EQ(form->StartWorkspaceCopy(source, document->WorkingPath, document->Id), TStringId::None);
    ASSERT_EQ(form->State().FWorkspaceCopies.size(), 1u);
    EXPECT_EQ(form->State().FWorkspaceCopies[0]->Kind, tkWorkspaceCopy);
    ASSERT_TRUE(WaitForCopies());

    EXPECT_EQ(document->WorkspaceState, wsReady);
    // Read while the document holds the working copy open, so the hold must still let the file be
    // opened for reading.
    EXPECT_EQ(ReadAll(document->WorkingPath), bytes);
    EXPECT_TRUE(document->WorkingLock.Held()) << "the working copy is held open";
    EXPECT_EQ(document->View->WaveFileName(), document->WorkingPath);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(ReadAll(source), bytes) << "the user's file is only read";
}

TEST_F(WorkspaceTest, AFailedCopyLeavesTheDocumentReadOnly) {
    // The file is never created. Starting the copy still returns None, and the failure shows only
    // when the done message is handled.
    const std::string source = folder.Path() + "gone.wav";
    TLoadedFilesInfoStruct* document = AddDocument(3, source);
    ASSERT_EQ(form->StartWorkspaceCopy(source, document->WorkingPath, document->Id), TStringId::None);
    ASSERT_TRUE(WaitForCopies());

    EXPECT_EQ(document->WorkspaceState, wsReadOnly);
    EXPECT_FALSE(document->WorkingLock.Held());
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    // rfind with position 0 finds a match only at the start, so this checks the prefix and leaves
    // the rest of the text free.
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("Error : File ", 0), 0u) << boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[1].text, kReadOnlyMessage);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune (Read Only)");
    EXPECT_FALSE(form->EnsureEditable(true)) << "a read-only document refuses every edit";
}

TEST_F(WorkspaceTest, ALateDoneMessageForAClosedDocumentTouchesNoOtherDocument) {
    const std::string source = folder.WriteFile("first.wav", WaveBytes(200000));
    // This local hides the fixture's member of the same name; Close still moves the record into
    // the member.
    TLoadedFilesInfoStruct* closed = AddDocument(7, source);
    // No CopyHold is needed: the test does not pump before Close, so even a copy that has already
    // ended finds its document gone when its message is handled.
    ASSERT_EQ(form->StartWorkspaceCopy(source, closed->WorkingPath, closed->Id), TStringId::None);
    // The document goes while its copy runs (its canceller gave up waiting); another one is opened.
    Close(closed);
    const std::string other = folder.WriteFile("second.wav", WaveBytes(1000));
    TLoadedFilesInfoStruct* next = AddDocument(8, other);

    ASSERT_TRUE(WaitForCopies());
    // No copy was started for this document, so a change in its state, lock or view could come
    // only from the message meant for the closed one.
    EXPECT_EQ(next->WorkspaceState, wsCopying);
    EXPECT_FALSE(next->WorkingLock.Held());
    EXPECT_EQ(next->View->WaveFileName(), other);
    EXPECT_EQ(closed->WorkspaceState, wsCopying) << "the closed record is not written";
    EXPECT_FALSE(Exists(closed->WorkingPath)) << "the orphaned working copy is removed";
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune");
}

TEST_F(WorkspaceTest, AStaleDoneMessageIsNotTakenForANewerCopy) {
    const std::string big = folder.WriteFile("big.wav", PatternBytes(64u << 20));
    TLoadedFilesInfoStruct* document = AddDocument(11, big);
    ASSERT_EQ(form->StartWorkspaceCopy(big, document->WorkingPath, document->Id), TStringId::None);
    TProgressTask* task = form->State().FWorkspaceCopies.at(0);
    // The serial tells apart two copies whose tasks happen to get the same address. It is
    // unsigned, so serial - 1 differs even for 0, where it gives 4294967295.
    const uint32_t serial = static_cast<TWorkspaceCopyParams*>(task->Params)->Serial;

    // The same address with an older copy's number: an earlier copy's message.
    SendMessageA(hwnd, WM_WORKSPACE_COPY_DONE, reinterpret_cast<WPARAM>(task), static_cast<LPARAM>(serial - 1));
    // SendMessageA returns only after the window has handled the message, so the result can be
    // checked at once.
    EXPECT_EQ(form->IndexOfWorkspaceCopy(task), 0) << "the running copy was not released";
    EXPECT_EQ(document->WorkspaceState, wsCopying);

    // The genuine message, with the right serial, must still be accepted after the stale one.
    ASSERT_TRUE(WaitForCopies());
    EXPECT_EQ(document->WorkspaceState, wsReady);
}

TEST_F(WorkspaceTest, TheDoneMessageOfACopyReleasedByItsCancellerIsIgnored) {
    const std::string bytes = WaveBytes(50000);
    const std::string source = folder.WriteFile("song.wav", bytes);
    TLoadedFilesInfoStruct* document = AddDocument(4, source);
    ASSERT_EQ(form->StartWorkspaceCopy(source, document->WorkingPath, document->Id), TStringId::None);
    TProgressTask* task = form->State().FWorkspaceCopies.at(0);
    // The copy ends; its message waits in the queue.
    while (task->State == tsRunning) Sleep(1);
    // The bytes are all copied by now, yet a cancel before the message is handled still makes the
    // document read-only.
    EXPECT_TRUE(form->CancelWorkspaceCopy(document->Id)) << "the copy had ended, so its task is released";
    EXPECT_TRUE(form->State().FWorkspaceCopies.empty());
    EXPECT_EQ(document->WorkspaceState, wsReadOnly);

    // This delivers a message that carries the address of a task already released. It must be
    // recognised as unknown, without reading the task.
    testsupport::PumpPending();
    EXPECT_EQ(document->WorkspaceState, wsReadOnly);
    EXPECT_FALSE(document->WorkingLock.Held());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(form->CancelWorkspaceCopy(document->Id)) << "nothing left to cancel";
}

TEST_F(WorkspaceTest, CancellingARunningCopyStopsItWithinTheWait) {
    // Made before the copy starts, so the copy stops after its first block. The cancel changes the
    // task's state, which ends the hold without Release.
    CopyHold hold;
    const std::string big = folder.WriteFile("big.wav", PatternBytes(3 * 65520 + 17));
    TLoadedFilesInfoStruct* document = AddDocument(12, big);
    ASSERT_EQ(form->StartWorkspaceCopy(big, document->WorkingPath, document->Id), TStringId::None);
    EXPECT_TRUE(form->CancelWorkspaceCopy(document->Id));
    EXPECT_EQ(document->WorkspaceState, wsReadOnly);
    EXPECT_TRUE(form->State().FWorkspaceCopies.empty());
    testsupport::PumpPending();
    EXPECT_TRUE(boxes.Boxes().empty()) << "a cancelled copy shows nothing";
    EXPECT_EQ(ReadAll(document->WorkingPath), "") << "the working copy is not written";
    // The two files are big.wav and working12.tmp.
    EXPECT_EQ(FilesIn(folder.Path()).size(), 2u) << "no partial copy is left beside the working copy";
}

TEST_F(WorkspaceTest, EnsureEditableWaitsUnderTheProgressWindowForTheCopy) {
    const std::string bytes = PatternBytes(3 * 65520 + 17);
    const std::string source = folder.WriteFile("big.wav", bytes);
    TLoadedFilesInfoStruct* document = AddDocument(9, source);
    CopyHold hold;
    ASSERT_EQ(form->StartWorkspaceCopy(source, document->WorkingPath, document->Id), TStringId::None);

    bool busy = false;
    std::string caption;
    bool cancelShown = false;
    // Runs inside the EnsureEditable call below. It notes what the window shows and then lets the
    // copy go on, which ends the wait. The values are checked afterwards, and they are declared
    // before look so that they outlive it.
    WhileProgressShown look([&] {
        busy = CommandBusy;
        caption = ProgressBarForm->Caption();
        cancelShown = ProgressBarForm->CancelButton->Visible();
        hold.Release();
    });
    EXPECT_TRUE(form->EnsureEditable(true));
    EXPECT_EQ(document->WorkspaceState, wsReady);
    EXPECT_EQ(document->View->WaveFileName(), document->WorkingPath);
    EXPECT_EQ(ReadAll(document->WorkingPath), bytes);
    EXPECT_TRUE(form->State().FWorkspaceCopies.empty());
    EXPECT_EQ(form->State().FWaitedCopy, nullptr);
    EXPECT_TRUE(look.Done());
    EXPECT_TRUE(busy) << "CommandBusy is set during the modal wait";
    EXPECT_EQ(caption, "Preparing file for editing...");
    EXPECT_TRUE(cancelShown);
    EXPECT_FALSE(CommandBusy);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WorkspaceTest, EnsureEditableFinishesACopyWhoseMessageIsStillOnItsWay) {
    const std::string bytes = WaveBytes(20000);
    const std::string source = folder.WriteFile("song.wav", bytes);
    TLoadedFilesInfoStruct* document = AddDocument(13, source);
    ASSERT_EQ(form->StartWorkspaceCopy(source, document->WorkingPath, document->Id), TStringId::None);
    TProgressTask* task = form->State().FWorkspaceCopies.at(0);
    // Waiting on the thread handle pumps nothing, so the done message stays in the queue.
    ASSERT_EQ(WaitForSingleObject(static_cast<TWorkspaceCopyParams*>(task->Params)->Thread, 30000), WAIT_OBJECT_0);
    // The copy has ended but its message has not been handled when the window looks.
    MSG message;
    // Taking the message out of the queue leaves EnsureEditable to finish the copy from the ended
    // task alone. The parameters are kept to send it again later.
    ASSERT_TRUE(PeekMessageA(&message, hwnd, WM_WORKSPACE_COPY_DONE, WM_WORKSPACE_COPY_DONE, PM_REMOVE));

    EXPECT_TRUE(form->EnsureEditable(true));
    EXPECT_EQ(document->WorkspaceState, wsReady);
    EXPECT_TRUE(document->WorkingLock.Held());
    EXPECT_TRUE(form->State().FWorkspaceCopies.empty());

    // The message, handled late, finds nothing.
    SendMessageA(hwnd, WM_WORKSPACE_COPY_DONE, message.wParam, message.lParam);
    EXPECT_EQ(document->WorkspaceState, wsReady);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WorkspaceTest, CancelInThePreparingWindowLeavesTheDocumentReadOnly) {
    CopyHold hold;
    const std::string source = folder.WriteFile("big.wav", PatternBytes(3 * 65520 + 17));
    TLoadedFilesInfoStruct* document = AddDocument(10, source);
    form->SetCaption("Arvane Audio Kestrune: big.wav");
    ASSERT_EQ(form->StartWorkspaceCopy(source, document->WorkingPath, document->Id), TStringId::None);

    // Nothing releases the hold here: the click itself has to stop the copy, and the state change
    // then frees the copy thread.
    WhileProgressShown cancel([] { ProgressBarForm->CancelButton->Click(); });
    EXPECT_FALSE(form->EnsureEditable(true));
    EXPECT_TRUE(cancel.Done());
    EXPECT_EQ(document->WorkspaceState, wsReadOnly);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: big.wav (Read Only)");
    EXPECT_TRUE(form->State().FWorkspaceCopies.empty());
    EXPECT_EQ(form->State().FWaitedCopy, nullptr);
    EXPECT_FALSE(CommandBusy);

    testsupport::PumpPending();
    EXPECT_EQ(document->WorkspaceState, wsReadOnly) << "no later message makes it editable";
    EXPECT_FALSE(form->EnsureEditable(true));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WorkspaceTest, EditabilityByWorkspaceState) {
    struct Case {
        int32_t workspaceState;
        int32_t fileState;
        bool wait;
        bool editable;
    };
    // A read-only workspace blocks saved and modified files but not a new one. Waiting changes
    // nothing in these rows, as no copy task exists.
    const Case cases[] = {
        {wsReady, fsSaved, false, true},      {wsReady, fsModified, true, true},
        {wsReadOnly, fsNew, false, true},     {wsReadOnly, fsSaved, true, false},
        {wsReadOnly, fsModified, true, false}, {wsCopying, fsSaved, false, false},
        {wsCopying, fsSaved, true, false},  // no copy task for it: nothing to wait for
    };
    const std::string source = folder.WriteFile("song.wav", WaveBytes(10));
    TLoadedFilesInfoStruct* document = AddDocument(20, source);
    for (const Case& c : cases) {
        document->WorkspaceState = c.workspaceState;
        document->FileState = c.fileState;
        // A ready row moves the view to the working copy, so each row puts it back on the source
        // first.
        document->View->SetWaveFileName(source);
        EXPECT_EQ(form->EnsureEditable(c.wait), c.editable) << c.workspaceState << " " << c.fileState;
        if (c.workspaceState == wsReady) {
            EXPECT_EQ(document->View->WaveFileName(), document->WorkingPath) << "the view reads the working copy";
        }
    }
    form->SetCurrentDocument(nullptr);
    EXPECT_FALSE(form->EnsureEditable(true)) << "no document";
    // A given document, not the current one.
    document->WorkspaceState = wsReady;
    // There is no current document at this point, so the answer must come from the record passed
    // in.
    EXPECT_TRUE(form->EnsureEditable(document, false));
}

}  // namespace
