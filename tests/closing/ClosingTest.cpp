// The document bar and the Window menu in document order, switching that keeps each view as it was,
// closing with the save question, the temp files and peak cache left behind, the recent-file list
// in the registry and the main window's close giving up when a document stays open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocsFixture.h"
#include "controls/Overview.h"
#include "controls/RectBtnEx.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/Util.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

namespace docstest {
namespace {

// Written with a leading backslash for TRegistry; DeleteTestKey has to cut it off.
const char* const kTestKey = "\\Software\\Arvane Audio\\Kestrune Closing Tests";

// The recent-file list of every form made in this program goes to a key of the tests' own.
const bool keyRedirected = (TMainForm::RecentFilesKey = kTestKey, true);

// RegDeleteKeyA takes a path relative to the root key, so the leading backslash is dropped with
// substr(1). The result is ignored: a key that is not there yet is no error here. The call fails
// on a key that has subkeys, so the tests must keep to plain values.
void DeleteTestKey() { RegDeleteKeyA(HKEY_CURRENT_USER, std::string(kTestKey).substr(1).c_str()); }

// Gives "" for a missing key, a missing value and a value stored as an empty string alike, so a
// test cannot tell these apart. The key is opened with false so that reading does not create it.
std::string ReadEntry(int n) {
    vcl::TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(kTestKey, false) || !registry.ValueExists("MRU " + std::to_string(n))) return "";
    return registry.ReadString("MRU " + std::to_string(n));
}

// Creates the key if needed. A failed ASSERT_TRUE leaves only this function, not the test that
// called it, so the test runs on with the entry unwritten.
void WriteEntry(int n, const std::string& path) {
    vcl::TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kTestKey, true));
    registry.WriteString("MRU " + std::to_string(n), path);
}

// A failed read is recorded with the path but does not stop the test; the time starts as zero so
// the comparison that follows has a defined value.
FILETIME FileTimeOf(const std::string& path) {
    FILETIME time{};
    EXPECT_TRUE(GetFileLastWriteTime(path, time)) << path;
    return time;
}

bool SameTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) == 0; }

// Collects what follows Exit in the File menu, the separator included. With recent files present,
// index 0 is therefore "-" and the first file is at index 1.
std::vector<std::string> FileMenuAfterExit(TMainForm* form) {
    std::vector<std::string> captions;
    const int exit = form->MenuItems().FileMenu->IndexOf(form->MenuItems().FileExitMenu);
    for (int i = exit + 1; i < form->MenuItems().FileMenu->Count(); ++i) captions.push_back(form->MenuItems().FileMenu->Items(i)->Caption());
    return captions;
}

// Adds an empty recent-file key and the helpers for opening and naming documents to the DocsTest
// fixture, which supplies form, files, boxes and tempDir.
class ClosingTest : public DocsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(keyRedirected);
        // The key is emptied and the pause set to 0 before the base SetUp, so that whatever the
        // base makes already meets an empty list and no pause.
        DeleteTestKey();
        TMainForm::CloseAllPause = 0;
        DocsTest::SetUp();
    }
    void TearDown() override {
        // The base goes first: an entry written while it takes things down is then deleted with
        // the key.
        DocsTest::TearDown();
        DeleteTestKey();
    }

    // Opens the named fixtures in order and waits for their workspace copies.
    std::vector<std::string> OpenWaves(const std::vector<std::string>& names, uint32_t frames = 22050) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(files.WriteFile(name, WaveBytes(22050, 16, 1, frames)));
            // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
            // value. A file that fails to open is reported by name and the rest are still tried.
            EXPECT_EQ(form->OpenDocument(paths.back()), TResult()) << name;
        }
        // One wait after the loop covers the files opened in it. Tests that look at working copies
        // or temp files rely on it having finished.
        EXPECT_TRUE(WaitForWorkspace());
        return paths;
    }

    // Names of the documents in FDocuments order.
    std::vector<std::string> DocumentNames() {
        std::vector<std::string> names;
        for (TLoadedFilesInfoStruct* d : form->Documents()) names.push_back(vcl::ExtractFileName(d->SourcePath));
        return names;
    }
};

// Opening makes the new document current, so after a, b and c the mark must be on index 2 alone.
// Button, Window item and current document are compared with each other to catch one of them
// lagging behind.
TEST_F(ClosingTest, EveryDocumentHasItsButtonAndWindowItemInOrderAndOnlyTheCurrentIsMarked) {
    OpenWaves({"a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(form->Documents().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        TLoadedFilesInfoStruct* d = form->Documents()[static_cast<size_t>(i)];
        ASSERT_NE(d->Button.get(), nullptr);
        EXPECT_EQ(d->Button->Caption(), std::string(1, static_cast<char>('a' + i)) + ".wav");
        EXPECT_EQ(d->Button->Tag, i);
        EXPECT_TRUE(d->Button->Visible());
        EXPECT_EQ(d->Button->Hint, "");
        // Five fixed items come first in the Window menu, so document 0 is at index 5 and document
        // 2 at index 7.
        EXPECT_EQ(form->MenuItems().WindowMenu->IndexOf(d->WindowItem.get()), i + 5);
        EXPECT_EQ(d->WindowItem->Caption(), d->Button->Caption());
        const bool current = d == form->State().FCurrentDocument;
        EXPECT_EQ(current, i == 2);
        EXPECT_EQ(d->Button->Down(), current);
        // The down button is the one that may not change state, so this is the exact opposite of
        // Down.
        EXPECT_EQ(d->Button->CanChangeState, !current);
        EXPECT_EQ((d->Button->Font()->Style() & vcl::fsBold) != 0, current);
        EXPECT_EQ(d->WindowItem->Checked(), current);
    }

    struct WidthCase {
        // bar is the panel width to set, keep the number of documents to leave open and width the
        // expected button width. The values fit bar / keep in whole pixels, capped at 162: 400 / 3
        // gives 133, 1000 / 3 gives 333 and so 162, 400 / 2 gives 200 and so 162, 100 / 1 gives
        // 100. Documents are only ever closed between cases, so keep must not rise from one case
        // to the next.
        int bar;
        size_t keep;
        int width;
    };
    // Three buttons share a narrow bar; fewer get their full 162 pixels; one takes a bar narrower than that.
    for (const WidthCase& c : {WidthCase{400, 3, 133}, WidthCase{1000, 3, 162}, WidthCase{400, 2, 162},
                               WidthCase{100, 1, 100}}) {
        while (form->Documents().size() > c.keep) form->CloseDocumentByIndex(static_cast<int>(form->Documents().size()) - 1);
        form->ViewControls().ButtonBarPanel->SetWidth(c.bar);
        // Called directly, so that the checks do not depend on SetWidth laying out the buttons by
        // itself.
        form->ArrangeDocumentButtons();
        EXPECT_EQ(form->DocumentButtonWidth(), c.width) << c.bar << " " << c.keep;
        for (size_t i = 0; i < form->Documents().size(); ++i) {
            EXPECT_EQ(form->Documents()[i]->Button->Width(), c.width);
            // Buttons stand edge to edge: at width 133 they start at 0, 133 and 266.
            EXPECT_EQ(form->Documents()[i]->Button->Left(), static_cast<int>(i) * c.width);
            EXPECT_EQ(form->Documents()[i]->Button->Height(), form->ViewControls().ButtonBarPanel->Height() - 1);
        }
    }
}

TEST_F(ClosingTest, SwitchingByButtonOrWindowMenuKeepsEachViewAsItWas) {
    OpenWaves({"a.wav", "b.wav", "c.wav"}, 44100);
    // The four values that must survive a switch, in samples except for the zoom level.
    struct ViewState {
        uint32_t caret, start, end, zoom;
    };
    const ViewState wanted[3] = {{1000, 200, 900, 1}, {5000, 3000, 7000, 2}, {30000, 100, 40000, 4}};
    ViewState states[3] = {};
    for (int i = 0; i < 3; ++i) {
        TLoadedFilesInfoStruct* d = form->Documents()[static_cast<size_t>(i)];
        // Each document is made current before its view is changed, as a user would do it. The
        // loop ends with c current.
        form->DocumentButtonClick(d->Button.get());
        ASSERT_EQ(form->State().FCurrentDocument, d);
        form->RenderView(d->View.get(), wanted[i].zoom, 0);
        d->View->SetSelection(wanted[i].start, wanted[i].end);
        d->View->SetCaretPositionBySamples(wanted[i].caret);
        // The state is read back instead of taken from wanted, so a value the view rounds or
        // clamps while setting it does not later count as lost.
        states[i] = {d->View->CaretPositionBySamples(), d->View->SelectionStartPos(), d->View->SelectionEndPos(),
                     d->View->ZoomLevel()};
    }
    // Every document has a state of its own to keep.
    EXPECT_NE(states[0].caret, states[1].caret);
    // Without these differences a switch that carried one view's state over to the next could pass
    // unnoticed.
    EXPECT_NE(states[1].zoom, states[2].zoom);
    EXPECT_NE(states[0].end, states[2].end);
    // Button, Window item, button again, in an order that leaves every document once.
    const int order[] = {0, 2, 1, 0};
    // Flipped after each step: a by button, c by menu, b by button, a by menu. As c is current at
    // the start, no step picks the document that is already showing.
    bool byMenu = false;
    for (int index : order) {
        TLoadedFilesInfoStruct* d = form->Documents()[static_cast<size_t>(index)];
        if (byMenu)
            d->WindowItem->Click();
        else
            form->DocumentButtonClick(d->Button.get());
        byMenu = !byMenu;
        ASSERT_EQ(form->State().FCurrentDocument, d) << index;
        EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: " + vcl::ExtractFileName(d->SourcePath));
        for (TLoadedFilesInfoStruct* other : form->Documents()) {
            // Views and overviews of the other documents must be hidden too, not just covered by
            // the current one.
            EXPECT_EQ(other->View->Visible(), other == d);
            EXPECT_EQ(other->Overview->Visible(), other == d);
            EXPECT_EQ(other->Button->Down(), other == d);
            EXPECT_EQ(other->WindowItem->Checked(), other == d);
        }
        EXPECT_EQ(d->View->CaretPositionBySamples(), states[index].caret);
        EXPECT_EQ(d->View->SelectionStartPos(), states[index].start);
        EXPECT_EQ(d->View->SelectionEndPos(), states[index].end);
        EXPECT_EQ(d->View->ZoomLevel(), states[index].zoom);
    }
    // The current document's own button changes nothing.
    TLoadedFilesInfoStruct* current = form->State().FCurrentDocument;
    // The button is already down, and a further click must neither release it nor leave the form
    // without a current document.
    form->DocumentButtonClick(current->Button.get());
    EXPECT_EQ(form->State().FCurrentDocument, current);
    EXPECT_TRUE(current->Button->Down());
    EXPECT_TRUE(boxes->Boxes().empty());
}

// Goes from three documents to none by two routes, the File menu and the button pop-up, and checks
// after each step that tags, positions and menu items have closed the gap.
TEST_F(ClosingTest, ClosingTheCurrentOfThreeMakesTheLastCurrentAndRenumbersTheBar) {
    OpenWaves({"a.wav", "b.wav", "c.wav"});
    form->DocumentButtonClick(form->Documents()[0]->Button.get());
    form->FileCloseMenuClick(nullptr);
    EXPECT_EQ(DocumentNames(), (std::vector<std::string>{"b.wav", "c.wav"}));
    // With a closed, b moves to index 0 and c to index 1; the last one, c, becomes current rather
    // than the neighbour b.
    EXPECT_EQ(form->State().FCurrentDocument, form->Documents()[1]);
    EXPECT_EQ(form->Documents()[0]->Button->Tag, 0);
    EXPECT_EQ(form->Documents()[1]->Button->Tag, 1);
    // Five fixed items and two documents make 7; c as document 1 is then at index 5 + 1.
    EXPECT_EQ(form->MenuItems().WindowMenu->Count(), 7);
    EXPECT_EQ(form->MenuItems().WindowMenu->IndexOf(form->Documents()[1]->WindowItem.get()), 6);
    EXPECT_FALSE(CommandBusy);

    // The pop-up's Close on a button closes that button's document.
    form->MenuItems().WavefileButtonsPopupMenu->PopupComponent = form->Documents()[0]->Button.get();
    // The handler is given no sender and finds its document through PopupComponent, which must be
    // set first. Here that is b while c is current, so closing the current document instead would
    // leave the wrong name.
    form->CloseWavefilePopupMenuClick(nullptr);
    EXPECT_EQ(DocumentNames(), (std::vector<std::string>{"c.wav"}));
    EXPECT_EQ(form->Documents()[0]->Button->Tag, 0);
    EXPECT_EQ(form->Documents()[0]->Button->Left(), 0);

    // Closing the last document must bring back the empty state: plain caption, WaveformBase
    // showing, only the five fixed Window items, and Close disabled.
    form->FileCloseMenuClick(nullptr);
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_EQ(form->State().FCurrentDocument, nullptr);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune");
    EXPECT_TRUE(form->ViewControls().WaveformBase->Visible());
    EXPECT_EQ(form->MenuItems().WindowMenu->Count(), 5);
    EXPECT_FALSE(form->MenuItems().FileCloseMenu->Enabled());
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
    EXPECT_TRUE(boxes->Boxes().empty());
}

// Cancel here applies to one document and does not end the walk: after b is kept, a is still asked
// about and closed.
TEST_F(ClosingTest, CloseAllAsksForEachChangedDocumentAndCancelKeepsOnlyThatOne) {
    const std::vector<std::string> paths = OpenWaves({"a.wav", "b.wav", "c.wav"});
    std::vector<std::string> before;
    for (const std::string& p : paths) before.push_back(ReadAll(p));
    // Setting FileState is enough to bring up the save question; the audio itself is untouched.
    for (TLoadedFilesInfoStruct* d : form->Documents()) d->FileState = fsModified;
    TLoadedFilesInfoStruct* kept = form->Documents()[1];
    // Copied now, because the paths are still needed after the second Close All, when the document
    // itself is gone.
    const std::string working = kept->WorkingPath, undo = kept->UndoPath, redo = kept->RedoPath;
    // Last to first: c answered No, b Cancel, a No.
    boxes->Queue(IDNO);
    boxes->Queue(IDCANCEL);
    boxes->Queue(IDNO);
    form->FileCloseAllMenuClick(nullptr);

    ASSERT_EQ(boxes->Boxes().size(), 3u);
    const char* order[] = {"c.wav", "b.wav", "a.wav"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& box = boxes->Boxes()[i];
        EXPECT_EQ(box.text, std::string("Warning: The file ") + order[i] + " has changed. Do you want to save it?");
        EXPECT_EQ(box.caption, "Arvane Audio Kestrune");
        // The low four bits of the flags hold the button set and the next four the icon, so each
        // is masked out and compared alone.
        EXPECT_EQ(box.flags & 0x0F, static_cast<unsigned>(MB_YESNOCANCEL));
        EXPECT_EQ(box.flags & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
        EXPECT_EQ(box.owner, form->Handle());
    }
    ASSERT_EQ(form->Documents().size(), 1u);
    EXPECT_EQ(form->Documents()[0], kept);
    EXPECT_EQ(form->State().FCurrentDocument, kept);
    EXPECT_EQ(kept->FileState, fsModified);
    EXPECT_NE(kept->View.get(), nullptr);
    EXPECT_NE(kept->Button.get(), nullptr);
    EXPECT_TRUE(vcl::FileExists(working));
    EXPECT_TRUE(vcl::FileExists(undo));
    EXPECT_TRUE(vcl::FileExists(redo));
    // One each for the working copy, undo and redo of b; those of a and c must have gone.
    EXPECT_EQ(Ktr32Files(tempDir.Path()).size(), 3u);
    // Nothing was saved: every source is as it was.
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadAll(paths[i]), before[i]);
    EXPECT_FALSE(CommandBusy);

    // Answered No this time, the document goes with all its temp files and its source stays.
    boxes->Queue(IDNO);
    form->FileCloseAllMenuClick(nullptr);
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_FALSE(vcl::FileExists(working));
    EXPECT_FALSE(vcl::FileExists(undo));
    EXPECT_FALSE(vcl::FileExists(redo));
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
    EXPECT_EQ(ReadAll(paths[1]), before[1]);
}

// Follows the peak file through a whole round: built from the working copy, moved beside the
// source on closing, given the source's date, and used again on the next open.
TEST_F(ClosingTest, AnUnchangedDocumentLeavesItsPeaksBesideTheSourceDatedLikeIt) {
    // An old source date, so a peak file dated "now" cannot pass for one dated like the source.
    const std::string source = files.WriteFile("keep.wav", WaveBytes(22050, 16, 1, 44100));
    FILETIME old{};
    // 3 February 2001, 04:05:06. The third field is the day of the week, which
    // SystemTimeToFileTime ignores, so 0 will do.
    SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 0};
    SystemTimeToFileTime(&st, &old);
    // Set before the document is opened, so that the program sees the old date from the start.
    ASSERT_TRUE(SetFileLastWriteTime(source, old));
    ASSERT_EQ(form->OpenDocument(source), TResult());
    ASSERT_TRUE(WaitForWorkspace());
    const std::string sourcePeaks = vcl::ChangeFileExt(source, ".kwp");
    // Peaks built from the working copy (as after a save) are the ones that move beside the source.
    ASSERT_EQ(form->ActivateDocument(0, true), TResult());
    const std::string workingPeaks = vcl::ChangeFileExt(form->State().FCurrentDocument->WorkingPath, ".kwp");
    ASSERT_TRUE(vcl::FileExists(workingPeaks));
    ASSERT_GT(GetFileSizeByName(workingPeaks), 0u);
    // Takes away peaks that opening may have left beside the source. The file found there after
    // closing can then only have come from the close.
    DeleteFileA(sourcePeaks.c_str());

    form->FileCloseMenuClick(nullptr);
    ASSERT_TRUE(form->Documents().empty());
    EXPECT_TRUE(boxes->Boxes().empty());
    ASSERT_TRUE(vcl::FileExists(sourcePeaks));
    EXPECT_GT(GetFileSizeByName(sourcePeaks), 0u);
    EXPECT_TRUE(SameTime(FileTimeOf(sourcePeaks), old));
    // Dating the peak file must not touch the source's own date.
    EXPECT_TRUE(SameTime(FileTimeOf(source), old));
    EXPECT_FALSE(vcl::FileExists(workingPeaks));
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());

    // Opened again, the peaks are taken as they are: a scan would have written the file anew.
    ASSERT_EQ(form->OpenDocument(source), TResult());
    EXPECT_TRUE(SameTime(FileTimeOf(sourcePeaks), old));
    EXPECT_EQ(form->State().FCurrentDocument->View->TotalSamples(), 44100u);
}

// Closes two kinds of document that must not leave peaks: one changed and not saved, and a new
// one.
TEST_F(ClosingTest, ChangedAndNewDocumentsLeaveNoPeakFilesBehind) {
    const std::vector<std::string> paths = OpenWaves({"changed.wav"});
    ASSERT_EQ(form->ActivateDocument(0, true), TResult());
    const std::string workingPeaks = vcl::ChangeFileExt(form->State().FCurrentDocument->WorkingPath, ".kwp");
    // Makes sure the peak file exists first; otherwise its absence after closing would prove
    // nothing.
    ASSERT_TRUE(vcl::FileExists(workingPeaks));
    form->State().FCurrentDocument->FileState = fsModified;
    boxes->Queue(IDNO);
    form->FileCloseMenuClick(nullptr);
    EXPECT_FALSE(vcl::FileExists(workingPeaks));
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());

    // A new document shown from a file: asked about (it has a length), answered No, nothing stays.
    const std::string shown = files.WriteFile("shown.wav", WaveBytes(22050, 16, 1, 22050));
    ASSERT_EQ(form->OpenWaveAsNewDocument(shown, ""), TResult());
    TLoadedFilesInfoStruct* created = form->State().FCurrentDocument;
    ASSERT_EQ(created->FileState, fsNew);
    // A new document shows its path as the button's hint, while one opened from its own file has
    // an empty hint.
    EXPECT_EQ(created->Button->Hint, created->SourcePath);
    const std::string newPeaks = vcl::ChangeFileExt(created->WorkingPath, ".kwp");
    // Drops the box from the first close, so the count of 1 below belongs to this close alone.
    boxes->Clear();
    boxes->Queue(IDNO);
    form->FileCloseMenuClick(nullptr);
    EXPECT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_FALSE(vcl::FileExists(newPeaks));
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
    EXPECT_FALSE(vcl::FileExists(shown)) << "the shown file was the document's working copy";
}

// Closes a document that is not current and answers Yes, so a save that works on the current
// document would write to the wrong file.
TEST_F(ClosingTest, YesSavesTheDocumentAskedAboutNotTheCurrentOne) {
    const std::vector<std::string> paths = OpenWaves({"first.wav", "second.wav"}, 22050);
    TLoadedFilesInfoStruct* first = form->Documents()[0];
    ASSERT_NE(form->State().FCurrentDocument, first);
    const std::string secondBefore = ReadAll(paths[1]);
    // The first document's working copy now holds other audio, as after an edit.
    const std::string edited = WaveBytes(22050, 16, 1, 11025);
    // The open below asks for write access and shares nothing, which fails while another handle
    // holds the file. The document's lock therefore has to go first.
    first->WorkingLock.Release();
    {
        // CREATE_ALWAYS empties the file first. The new audio has 11025 frames against 22050
        // before, so writing over it in place would leave old samples at the end.
        HANDLE f = CreateFileA(first->WorkingPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(f, edited.data(), static_cast<DWORD>(edited.size()), &written, nullptr);
        // Closed before the document is, because this handle shares nothing and would keep the
        // save from reading the working copy.
        CloseHandle(f);
    }
    first->FileState = fsModified;

    boxes->Queue(IDYES);
    EXPECT_EQ(form->CloseDocumentByIndex(0), TResult());
    // Stops here if no box came up, since both the first and the last box are read below.
    ASSERT_GE(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Warning: The file first.wav has changed. Do you want to save it?");
    EXPECT_EQ(boxes->Boxes().size(), 1u) << boxes->Boxes().back().text;
    EXPECT_EQ(form->Documents().size(), 1u);
    const std::string firstAfter = ReadAll(paths[0]);
    // Asks only that the file differs from the original, not that it equals the edited bytes; the
    // RIFF check then rules out an empty or cut-off file.
    EXPECT_NE(firstAfter, WaveBytes(22050, 16, 1, 22050)) << "the first document was not saved";
    EXPECT_EQ(firstAfter.substr(0, 4), "RIFF");
    EXPECT_EQ(ReadAll(paths[1]), secondBefore) << "the current document was saved in its place";
}

TEST_F(ClosingTest, ReloadClosesOnlyTheCurrentDocumentAndOpensItsSourceAgain) {
    const std::vector<std::string> paths = OpenWaves({"stay.wav", "again.wav"});
    TLoadedFilesInfoStruct* stay = form->Documents()[0];
    TLoadedFilesInfoStruct* before = form->State().FCurrentDocument;
    ASSERT_NE(before, stay);
    // Closes the document that before points to, so that pointer must not be followed after this
    // call.
    form->ReloadCurrentDocument();
    ASSERT_EQ(form->Documents().size(), 2u);
    EXPECT_EQ(form->Documents()[0], stay);
    // The reopened document is added at the end, which is index 1 again, and becomes current.
    EXPECT_EQ(form->State().FCurrentDocument, form->Documents()[1]);
    EXPECT_EQ(form->State().FCurrentDocument->SourcePath, paths[1]);
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_TRUE(WaitForWorkspace());
}

// The main window's close: any document that stays open keeps the program running.
TEST_F(ClosingTest, TheMainWindowStaysOpenWhenADocumentCannotBeClosed) {
    // what labels the case in failure output, answer is the reply to the save question, and
    // failSave makes the source unwritable so that even Yes cannot close the document.
    struct Case {
        const char* what;
        int answer;
        bool failSave;
    };
    for (const Case& c : {Case{"cancel", IDCANCEL, false}, Case{"failed save", IDYES, true}}) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> paths = OpenWaves({"x.wav", "y.wav"});
        TLoadedFilesInfoStruct* changed = form->Documents()[0];
        // Only x is changed. y is closed without a question, which is why the cancel case expects
        // exactly one box.
        changed->FileState = fsModified;
        if (c.failSave) {
            // The source cannot be written: the save fails.
            changed->SourceLock.Release();
            // Two obstacles to the save: the read-only attribute refuses opening for writing, and
            // the handle opened next shares nothing, so no other open succeeds while it is held.
            // The document's own lock had to be released first for that handle to be granted.
            SetFileAttributesA(paths[0].c_str(), FILE_ATTRIBUTE_READONLY);
            HANDLE hold = CreateFileA(paths[0].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            boxes->Clear();
            boxes->Queue(c.answer);
            // Starts as caFree, so caNone afterwards can only have been set by FormClose.
            vcl::TCloseAction action = vcl::caFree;
            form->FormClose(nullptr, action);
            if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
            // Set back to normal so that the file can be written or deleted again.
            SetFileAttributesA(paths[0].c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_EQ(action, vcl::caNone);
            // At least two boxes: the save question and the message about the failed save.
            EXPECT_GE(boxes->Boxes().size(), 2u) << "the failure was not shown";
        } else {
            boxes->Clear();
            boxes->Queue(c.answer);
            vcl::TCloseAction action = vcl::caFree;
            form->FormClose(nullptr, action);
            EXPECT_EQ(action, vcl::caNone);
            EXPECT_EQ(boxes->Boxes().size(), 1u);
        }
        // Last to first: y went, x stays with its changes.
        ASSERT_EQ(form->Documents().size(), 1u);
        EXPECT_EQ(form->Documents()[0], changed);
        EXPECT_TRUE(vcl::FileExists(changed->WorkingPath));
        EXPECT_FALSE(CommandBusy);
        // Answers the question for x, which still counts as changed. The form must be empty before
        // the next case opens its files and looks at Documents()[0].
        boxes->Queue(IDNO);
        CloseAll();
        boxes->Clear();
    }
}

// Checks the order straight in the registry after each addition, then the menu built from it.
TEST_F(ClosingTest, RecentFilesKeepTheNewestFirstWithoutDuplicatesAndAtMostTen) {
    // One path to add and the whole list expected after it, newest first.
    struct Step {
        const char* path;
        std::vector<std::string> expected;
    };
    // The third step moves a.wav to the front instead of listing it twice. The fourth shows that
    // paths are compared with case: C:\A.WAV is a new entry beside C:\a.wav.
    const std::vector<Step> steps = {
        {"C:\\a.wav", {"C:\\a.wav"}},
        {"C:\\b.wav", {"C:\\b.wav", "C:\\a.wav"}},
        {"C:\\a.wav", {"C:\\a.wav", "C:\\b.wav"}},
        {"C:\\A.WAV", {"C:\\A.WAV", "C:\\a.wav", "C:\\b.wav"}},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(form->AddRecentFile(s.path), TStringId::None);
        // Reads all ten places, so an entry left behind past the end of the expected list is found
        // as well.
        for (size_t n = 0; n < 10; ++n)
            EXPECT_EQ(ReadEntry(static_cast<int>(n)), n < s.expected.size() ? s.expected[n] : "") << s.path << n;
    }
    // Ten new paths push out the three left from the steps above. The last one added comes first:
    // entry 0 is f9 and entry 9 is f0.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(form->AddRecentFile("C:\\f" + std::to_string(i) + ".wav"), TStringId::None);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(ReadEntry(n), "C:\\f" + std::to_string(9 - n) + ".wav");

    form->RebuildRecentFilesMenu();
    std::vector<std::string> menu = FileMenuAfterExit(form);
    // The separator and ten files. Labels count from 1, so entry 0 shows as &1 and entry 9 as &10.
    ASSERT_EQ(menu.size(), 11u);
    EXPECT_EQ(menu[0], "-");
    EXPECT_EQ(menu[1], "&1 C:\\f9.wav");
    EXPECT_EQ(menu[10], "&10 C:\\f0.wav");
    // Rebuilding again does not pile the items up.
    form->RebuildRecentFilesMenu();
    EXPECT_EQ(FileMenuAfterExit(form).size(), 11u);
}

// The list must come back from the registry in a new form, and each item must stay tied to its
// entry number rather than to its place in the menu.
TEST_F(ClosingTest, RecentFilesSurviveARestartAndTheirItemsOpenTheirOwnEntry) {
    const std::vector<std::string> paths = OpenWaves({"one.wav", "two.wav"});
    EXPECT_EQ(ReadEntry(0), paths[1]);
    EXPECT_EQ(ReadEntry(1), paths[0]);
    CloseAll();
    // A gap in the list: the items still open the entry they show.
    WriteEntry(0, "");
    // The list is now entry 0 empty, 1 one.wav, 2 missing and 3 two.wav. Only entries 1 and 3 get
    // items, labelled &2 and &4.
    WriteEntry(3, paths[1]);
    // The new form has only the registry to take the list from.
    DestroyMainForm();
    MakeMainForm(true);

    std::vector<std::string> menu = FileMenuAfterExit(form);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0], "-");
    EXPECT_EQ(menu[1], "&2 " + ShortenPathForDisplay(paths[0], 100));
    EXPECT_EQ(menu[2], "&4 " + ShortenPathForDisplay(paths[1], 100));
    const int exit = form->MenuItems().FileMenu->IndexOf(form->MenuItems().FileExitMenu);
    // Past Exit come the separator, &2 and &4, so exit + 3 is the second file item. It stands for
    // entry 3, and counting by menu position would pick entry 1 and open nothing or the wrong
    // file.
    form->MenuItems().FileMenu->Items(exit + 3)->Click();
    ASSERT_EQ(form->Documents().size(), 1u);
    EXPECT_EQ(form->State().FCurrentDocument->SourcePath, paths[1]);
    EXPECT_FALSE(form->ViewControls().WaveformBase->Visible());
    EXPECT_FALSE(CommandBusy);
    // Opened again, it is entry 0 and the menu follows.
    EXPECT_EQ(ReadEntry(0), paths[1]);
    // Opening the file put it in front, and the menu was rebuilt without the test asking for it.
    EXPECT_EQ(FileMenuAfterExit(form)[1], "&1 " + ShortenPathForDisplay(paths[1], 100));
    EXPECT_TRUE(WaitForWorkspace());
}

// Three entries that cannot be opened: a missing file, a path of over 40000 characters and a bare
// name of 30000. Each must give one message and leave the open document current and visible.
TEST_F(ClosingTest, AMissingOrAbsurdlyLongRecentEntryShowsItsMessageAndOpensNothing) {
    const std::vector<std::string> paths = OpenWaves({"open.wav"});
    TLoadedFilesInfoStruct* current = form->State().FCurrentDocument;
    std::string deep = "C:";
    while (deep.size() < 40000) deep += "\\folder";
    deep += "\\gone.wav";
    // deep grows by 7 characters a pass to at least 40000, past the roughly 32767 that Windows
    // allows for a path.
    const std::vector<std::string> entries = {files.Path() + "gone.wav", deep, std::string(30000, 'x') + ".wav"};
    for (size_t i = 0; i < entries.size(); ++i) WriteEntry(static_cast<int>(i), entries[i]);
    form->RebuildRecentFilesMenu();
    const int exit = form->MenuItems().FileMenu->IndexOf(form->MenuItems().FileExitMenu);
    // The count is one more than the last index: exit + 1 items up to Exit, one separator and then
    // the entries.
    ASSERT_EQ(form->MenuItems().FileMenu->Count(), exit + 2 + static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        boxes->Clear();
        form->MenuItems().FileMenu->Items(exit + 2 + static_cast<int>(i))->Click();
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        // The third entry has no gone.wav in its name, so only the number of boxes is checked for
        // it.
        if (i < 2) {
            EXPECT_NE(boxes->Boxes()[0].text.find("gone.wav"), std::string::npos);
        }
        EXPECT_EQ(form->Documents().size(), 1u);
        EXPECT_EQ(form->State().FCurrentDocument, current);
        EXPECT_TRUE(current->View->Visible());
        EXPECT_FALSE(CommandBusy);
    }
    // The long entry's caption was shortened to the display length.
    EXPECT_LE(form->MenuItems().FileMenu->Items(exit + 3)->Caption().size(), 104u);
}

}  // namespace
}  // namespace docstest
