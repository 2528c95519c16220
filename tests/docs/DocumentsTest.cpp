// Opening files, new documents and files shown as new documents: what the user sees (caption,
// documents, boxes) and what is left in the temp-files folder and of the user's own files.
#include <gtest/gtest.h>

#include <cstring>

#include "DocsFixture.h"
#include "controls/ID3v2.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/Menus.h"
#include "vcl/SysUtils.h"

namespace docstest {
namespace {

// Exercises opening, creating and closing documents through the main window and checks both what
// is shown and which files remain. Dialogs and the free-space query are replaced by hooks that
// answer from variables in this file, so a test sets the variables, runs a command and then reads
// the window, the recorded boxes and the two folders. A document's workspace is filled by a copy
// that runs on after the open returns, so tests wait for it before they read the working file.
// Closing a document removes its workspace files, and most tests end by checking that.
constexpr const char* kTitle = "Arvane Audio Kestrune";

// The dialog hook has no link to the test object, so its answers go in and its observations come
// out through these variables.
std::vector<std::string> chosenFiles;
std::string seenFilter;
bool seenMultiSelect = false;
bool busyDuringDialog = false;

// Stands in for the open dialog: no chosen files means the user cancelled, otherwise the whole
// list and its first name are filled in as a multiple selection would be.
bool AnswerOpenDialog(vcl::TOpenDialog& dialog) {
    seenFilter = dialog.Filter;
    seenMultiSelect = (dialog.Options & vcl::ofAllowMultiSelect) != 0;
    // Sampled here because the flag is down again by the time the command returns to the test.
    busyDuringDialog = CommandBusy;
    if (chosenFiles.empty()) return false;
    dialog.Files.Clear();
    for (const std::string& f : chosenFiles) dialog.Files.Add(f);
    dialog.FileName = chosenFiles.front();
    return true;
}

class OpenTest : public DocsTest {
protected:
    void SetUp() override {
        // When the base skips for lack of the engine, the lines after it still run; they touch
        // only the hook and the list, not the window, which does not exist then.
        DocsTest::SetUp();
        dialogs.Open = AnswerOpenDialog;
        // The list outlives a test, so files left from an earlier one would otherwise be opened
        // again.
        chosenFiles.clear();
    }
    void TearDown() override {
        dialogs.Open = nullptr;
        DocsTest::TearDown();
    }
};

TEST_F(OpenTest, OneWavBecomesTheCurrentDocumentAndItsWorkspaceIsACopy) {
    // 44100 mono frames at 22050 Hz last 2 seconds. The checks below follow from that: 2000 ms, 2
    // bytes per frame, 44100 bytes per second and a status bar time of 000:02:000.
    const std::string bytes = WaveBytes(22050, 16, 1, 22050 * 2);
    const std::string path = files.WriteFile("one.wav", bytes);
    ASSERT_EQ(form->OpenDocument(path), TResult());
    EXPECT_TRUE(boxes->Boxes().empty());
    ASSERT_EQ(form->Documents().size(), 1u);
    TLoadedFilesInfoStruct* doc = form->State().FCurrentDocument;
    ASSERT_EQ(doc, form->Documents()[0]);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: one.wav");
    EXPECT_EQ(doc->SourcePath, path);
    EXPECT_EQ(doc->FileState, fsSaved);
    EXPECT_EQ(doc->SourceFormat, sfWav);
    EXPECT_EQ(doc->FileInfo.rate, 22050u);
    EXPECT_EQ(doc->FileInfo.bits, 16);
    EXPECT_EQ(doc->FileInfo.channels, 1);
    EXPECT_EQ(doc->FileInfo.milliseconds, 2000u);
    EXPECT_EQ(doc->Format.nBlockAlign, 2);
    EXPECT_EQ(doc->Format.nAvgBytesPerSec, 44100u);
    ASSERT_NE(doc->View.get(), nullptr);
    EXPECT_TRUE(doc->View->Visible());
    // The base waveform is what the window shows without a document, so it has to give way to the
    // document's own view.
    EXPECT_FALSE(form->ViewControls().WaveformBase->Visible());
    EXPECT_EQ(doc->View->TotalSamples(), 44100u);
    EXPECT_EQ(form->ViewControls().StatusBar->Panels()[0]->Text(), "one.wav");
    EXPECT_EQ(form->ViewControls().StatusBar->Panels()[1]->Text(), "22050 Hz");
    EXPECT_EQ(form->ViewControls().StatusBar->Panels()[2]->Text(), "16 Bit");
    EXPECT_EQ(form->ViewControls().StatusBar->Panels()[3]->Text(), "Mono");
    EXPECT_EQ(form->ViewControls().StatusBar->Panels()[5]->Text(), "000:02:000");

    // The open returns while the copy may still be running; reading the working file before this
    // could find only part of it.
    ASSERT_TRUE(WaitForWorkspace());
    EXPECT_EQ(doc->WorkspaceState, wsReady);
    EXPECT_EQ(ReadAll(doc->WorkingPath), bytes) << "the working copy is a copy of the source";
    EXPECT_EQ(vcl::ExtractFilePath(doc->WorkingPath), tempDir.Path());
    EXPECT_EQ(Ktr32Files(tempDir.Path()).size(), 3u) << "working, undo and redo files";

    // Closing has to remove all three temp files and still leave the source alone, since the
    // document only ever worked on the copy.
    CloseAll();
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
    EXPECT_EQ(ReadAll(path), bytes) << "the user's file is untouched";
    EXPECT_EQ(form->Caption(), kTitle);
}

TEST_F(OpenTest, SeveralFilesFromTheDialogOpenInOrder) {
    chosenFiles = {files.WriteFile("first.wav", WaveBytes(44100, 16, 2, 4410)),
                   files.WriteFile("second.wav", WaveBytes(8000, 8, 1, 8000))};
    form->FileOpenMenuClick(nullptr);
    EXPECT_TRUE(busyDuringDialog) << "the command is busy while its dialog waits";
    EXPECT_FALSE(CommandBusy);
    EXPECT_TRUE(seenMultiSelect);
    EXPECT_EQ(seenFilter,
              "Wave Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3|All Supported Media Types |*.mp3;*.wav");
    ASSERT_EQ(form->Documents().size(), 2u);
    // Files open in the order chosen and each becomes current in turn, so the last one stays in
    // front and the first one's view is hidden.
    EXPECT_EQ(form->State().FCurrentDocument, form->Documents()[1]);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: second.wav");
    EXPECT_FALSE(form->Documents()[0]->View->Visible());
    EXPECT_TRUE(form->Documents()[1]->View->Visible());
    EXPECT_NE(form->Documents()[0]->Id, form->Documents()[1]->Id);
    // Two Window-menu items after the five fixed ones, the current one checked.
    ASSERT_EQ(form->MenuItems().WindowMenu->Count(), 7);
    EXPECT_EQ(form->MenuItems().WindowMenu->Items(5)->Caption(), "first.wav");
    EXPECT_TRUE(form->MenuItems().WindowMenu->Items(6)->Checked());
    EXPECT_TRUE(boxes->Boxes().empty());

    // An empty list makes the hook cancel. The busy flag must fall on this path too, and the two
    // open documents must stay.
    chosenFiles.clear();
    form->FileOpenMenuClick(nullptr);
    EXPECT_FALSE(CommandBusy) << "a cancelled dialog leaves the command";
    EXPECT_EQ(form->Documents().size(), 2u);
}

TEST_F(OpenTest, AnOpenFileInAnotherLetterCaseIsActivatedNotOpenedAgain) {
    const std::string first = files.WriteFile("Song.wav", WaveBytes(11025, 16, 1, 1000));
    const std::string second = files.WriteFile("other.wav", WaveBytes(11025, 16, 1, 1000));
    ASSERT_EQ(form->OpenDocument(first), TResult());
    ASSERT_EQ(form->OpenDocument(second), TResult());
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: other.wav");
    // The same file in capitals has to be matched without regard to case: the first document comes
    // to the front and keeps the caption in its original spelling.
    ASSERT_EQ(form->OpenDocument(vcl::UpperCase(first)), TResult());
    EXPECT_EQ(form->Documents().size(), 2u);
    EXPECT_EQ(form->State().FCurrentDocument, form->Documents()[0]);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: Song.wav");
    EXPECT_TRUE(form->Documents()[0]->View->Visible());
    EXPECT_FALSE(form->Documents()[1]->View->Visible());
    ASSERT_TRUE(WaitForWorkspace());
    // Two documents with three files each give 6; a third workspace would have made it 9.
    EXPECT_EQ(Ktr32Files(tempDir.Path()).size(), 6u);
}

TEST_F(OpenTest, FilesThatCannotBeOpenedShowTheirMessageAndLeaveNothingBehind) {
    const std::string kept = files.WriteFile("kept.wav", WaveBytes(22050, 16, 2, 2205));
    ASSERT_EQ(form->OpenDocument(kept), TResult());
    // The list of temp files is taken only after the copy has ended, so that a later difference
    // can only come from a failed open.
    ASSERT_TRUE(WaitForWorkspace());
    const auto tempBefore = Ktr32Files(tempDir.Path());

    // The first two are well-formed waves in formats the editor does not take, 24-bit samples and
    // format tag 3, while the last is no RIFF file at all.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"24bit.wav", WaveBytes(44100, 24, 2, 1000)},
        {"float.wav", WaveBytes(44100, 32, 2, 1000, 3)},
        {"vorbis.wav", OggBytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing at the start of each round makes the count of one box belong to this file
        // alone. It also leaves the last round's box in place for the check after the loop.
        boxes->Clear();
        chosenFiles = {files.WriteFile(c.name, c.bytes)};
        form->FileOpenMenuClick(nullptr);
        EXPECT_FALSE(CommandBusy) << "a failed single-file open ends its command";
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].caption, kTitle);
        EXPECT_FALSE(boxes->Boxes()[0].text.empty());
        EXPECT_NE(boxes->Boxes()[0].flags & MB_ICONERROR, 0u);
        EXPECT_EQ(form->Documents().size(), 1u);
        // A failed open may have put its own document in front for a while, so the earlier one has
        // to be current, visible and named in the caption again.
        EXPECT_EQ(form->State().FCurrentDocument, form->Documents()[0]) << "the previous document stays current";
        EXPECT_TRUE(form->Documents()[0]->View->Visible());
        EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: kept.wav");
        EXPECT_EQ(Ktr32Files(tempDir.Path()), tempBefore) << "no temp file of the failed open is left";
        EXPECT_EQ(ReadAll(chosenFiles[0]), c.bytes);
    }
    // The Ogg file is not a RIFF file: the view's code comes through the display table, naming the program.
    EXPECT_EQ(boxes->Boxes()[0].text, "File Format not Supported by Arvane Audio Kestrune.");
}

// Replaces the disk query, so the limit can be tested to the byte whatever room the real drive
// has.
uint64_t fakeFreeBytes = 0;
bool FakeFreeSpace(const std::string&, uint64_t& freeBytes) {
    freeBytes = fakeFreeBytes;
    return true;
}

TEST_F(OpenTest, AFullTempFolderRefusesTheOpen) {
    const std::string path = files.WriteFile("big.wav", WaveBytes(8000, 16, 1, 4000));
    const uint64_t size = ReadAll(path).size();
    disk.Answer = FakeFreeSpace;
    // One byte short must be refused and the exact size accepted, which pins the comparison: a
    // file of N bytes needs at least N free bytes.
    fakeFreeBytes = size - 1;
    const TResult result = form->OpenDocument(path);
    fakeFreeBytes = size;
    const TResult fits = form->OpenDocument(path);
    // Both results are stored and the hook is removed before any check runs, since a failing
    // ASSERT leaves the test at once and would keep the fake disk for later tests.
    disk.Answer = nullptr;
    EXPECT_EQ(result, TResult(TStringId(104)));
    ASSERT_FALSE(boxes->Boxes().empty());
    EXPECT_EQ(boxes->Boxes()[0].text,
              "Warning : There is not enough free space on your temporary drive. It is recommended to make more free "
              "space available, and try again.?");
    EXPECT_EQ(boxes->Boxes()[0].caption, kTitle);
    EXPECT_EQ(fits, TResult()) << "exactly the file's size is enough";
    EXPECT_EQ(form->Documents().size(), 1u);
    // Still one box, so the second open passed without a warning.
    EXPECT_EQ(boxes->Boxes().size(), 1u);
}

TEST_F(OpenTest, AMissingFileIsNamedInTheMessage) {
    const std::string path = files.Path() + "gone.wav";
    EXPECT_EQ(form->OpenDocument(path), TResult(TStringId(184)));
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Error : The file " + path + " does not exist.");
    EXPECT_EQ(boxes->Boxes()[0].caption, kTitle);
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
    EXPECT_EQ(form->OpenDocument(""), TResult()) << "an empty path does nothing";
    // The count has not moved since the missing file, so the empty path raised no message of its
    // own.
    EXPECT_EQ(boxes->Boxes().size(), 1u);
}

TEST_F(OpenTest, CompressedFilesWithoutTheirDecoderOpenNothing) {
    // This build has no MP3 decoder: the command offers the component once and leaves no document.
    chosenFiles = {files.WriteFile("song.mp3", std::string(5000, '\x55')),
                   files.WriteFile("other.MP3", std::string(5000, '\x55'))};
    // The single queued No answers the offer. The second file, with its extension in capitals,
    // must be recognised as MP3 as well and must not ask again.
    boxes->Queue(IDNO);
    form->FileOpenMenuClick(nullptr);
    EXPECT_FALSE(CommandBusy);
    ASSERT_EQ(boxes->Boxes().size(), 1u) << "the offer comes once per command";
    EXPECT_EQ(boxes->Boxes()[0].text, LoadResourceString(TStringId(229)));
    EXPECT_EQ(boxes->Boxes()[0].caption, kTitle);
    EXPECT_EQ(boxes->Boxes()[0].flags & MB_YESNO, static_cast<unsigned>(MB_YESNO));
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());

    // Without the WMA engine the codec box is the answer, and its answer the result.
    boxes->Clear();
    boxes->Queue(IDNO);
    // Here the result carries the button the user pressed and not a message id, so a caller can
    // tell a declined offer from an error.
    EXPECT_EQ(form->OpenDocument(files.WriteFile("tune.wma", std::string(5000, '\x30'))), TResult(TModalAnswer(IDNO)));
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].caption, "Codec Not Found");
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
}

TEST_F(OpenTest, TheWindowMenuSwitchesDocumentsAndTheCaptionFollows) {
    ASSERT_EQ(form->OpenDocument(files.WriteFile("a.wav", WaveBytes(8000, 16, 1, 800))), TResult());
    ASSERT_EQ(form->OpenDocument(files.WriteFile("b.wav", WaveBytes(8000, 16, 1, 800))), TResult());
    ASSERT_TRUE(WaitForWorkspace());
    // Goes through the menu item itself, so the link from an item to its document is tested along
    // with the switch.
    form->MenuItems().WindowMenu->Items(5)->Click();
    EXPECT_EQ(form->State().FCurrentDocument, form->Documents()[0]);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: a.wav");
    EXPECT_TRUE(form->MenuItems().WindowMenu->Items(5)->Checked());
    EXPECT_FALSE(form->MenuItems().WindowMenu->Items(6)->Checked());
    EXPECT_TRUE(form->Documents()[0]->View->Visible());
    EXPECT_FALSE(form->Documents()[1]->View->Visible());

    // A read-only document says so in the caption.
    form->Documents()[1]->WorkspaceState = wsReadOnly;
    form->MenuItems().WindowMenu->Items(6)->Click();
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: b.wav (Read Only)");

    // Closing the current document makes the last one current; closing all empties the window.
    form->MenuItems().FileCloseMenu->Click();
    EXPECT_FALSE(CommandBusy);
    ASSERT_EQ(form->Documents().size(), 1u);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: a.wav");
    // Five fixed items and one document: the closed document's item has gone as well.
    EXPECT_EQ(form->MenuItems().WindowMenu->Count(), 6);
    form->MenuItems().FileCloseMenu->Click();
    EXPECT_EQ(form->Caption(), kTitle);
    EXPECT_TRUE(form->ViewControls().WaveformBase->Visible());
    EXPECT_EQ(form->ViewControls().StatusBar->Panels()[0]->Text(), "");
}

// Opens the same file twice, so path and content are equal and only the id separates the closed
// document from the new one. Messages that arrive late carry an id, and a reused one would lead
// them to the wrong document.
TEST_F(OpenTest, DocumentIdsAreNeverReused) {
    const std::string a = files.WriteFile("a.wav", WaveBytes(8000, 16, 1, 800));
    ASSERT_EQ(form->OpenDocument(a), TResult());
    const int32_t firstId = form->State().FCurrentDocument->Id;
    CloseAll();
    ASSERT_EQ(form->OpenDocument(a), TResult());
    EXPECT_NE(form->State().FCurrentDocument->Id, firstId);
    EXPECT_EQ(form->FindDocumentById(firstId), nullptr) << "a late message for the closed document finds nothing";
    EXPECT_EQ(form->FindDocumentById(form->State().FCurrentDocument->Id), form->State().FCurrentDocument);
}

// Answers for the format dialog: the test picks the rate, the hook always gives 8 bits and mono,
// and a cancel leaves the caller's values untouched.
uint32_t chosenRate = 0;
bool cancelFormat = false;
bool AnswerFormat(uint32_t& rate, uint16_t& bits, uint16_t& channels) {
    if (cancelFormat) return false;
    rate = chosenRate;
    bits = 8;
    channels = 1;
    return true;
}

class NewTest : public DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        dialogs.NewDocumentFormat = AnswerFormat;
        // Set again for every test because a test may change these, as the cancel below does.
        chosenRate = 22050;
        cancelFormat = false;
    }
    void TearDown() override {
        dialogs.NewDocumentFormat = nullptr;
        DocsTest::TearDown();
    }
};

TEST_F(NewTest, NamesKeepRisingAfterDocumentsWereClosed) {
    form->FileNewMenuClick(nullptr);
    EXPECT_FALSE(CommandBusy);
    ASSERT_EQ(form->Documents().size(), 1u);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: Untitled1.wav");
    form->FileNewMenuClick(nullptr);
    ASSERT_EQ(form->Documents().size(), 2u);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: Untitled2.wav");
    // The second document is examined, which shows that the chosen format reaches every new
    // document and not just the first.
    TLoadedFilesInfoStruct* doc = form->State().FCurrentDocument;
    EXPECT_EQ(doc->SourcePath, "Untitled2.wav");
    EXPECT_EQ(doc->FileState, fsNew);
    // There is no source to copy, so the workspace is ready as soon as the command returns and no
    // wait is needed.
    EXPECT_EQ(doc->WorkspaceState, wsReady);
    EXPECT_EQ(doc->Format.nSamplesPerSec, 22050u);
    EXPECT_EQ(doc->Format.wBitsPerSample, 8);
    EXPECT_EQ(doc->Format.nChannels, 1);
    const std::string empty = ReadAll(doc->WorkingPath);
    ASSERT_EQ(empty.size(), 46u) << "an empty wave of the chosen format";
    uint32_t rate = 0;
    // The sample rate lies at offset 24: 12 bytes of RIFF header, 8 of chunk header, then 2 each
    // for the format tag and the channel count.
    memcpy(&rate, empty.data() + 24, 4);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(Ktr32Files(tempDir.Path()).size(), 6u);

    CloseAll();
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
    // No document is open now, yet the name is Untitled3: numbers come from a running count and
    // not from the documents present, so a closed name does not come back.
    form->FileNewMenuClick(nullptr);
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: Untitled3.wav");

    cancelFormat = true;
    form->FileNewMenuClick(nullptr);
    EXPECT_EQ(form->Documents().size(), 1u) << "a cancelled format dialog makes nothing";
    EXPECT_FALSE(CommandBusy);
    EXPECT_TRUE(boxes->Boxes().empty());
}

// A ripped or decoded wave handed to the editor becomes the new document's working copy, with the
// song information of its "id3 " chunk; closing the document removes it, so nothing stays behind.
TEST_F(NewTest, AWaveShownAsANewDocumentBecomesItsWorkingCopyWithItsTag) {
    const std::string tagged = testsupport::WaveWithForeignTag();
    const std::string path = files.WriteFile("ripped.wav", tagged);

    // The call takes the file over. No copy is made, so the caller must not use or delete the path
    // afterwards.
    ASSERT_EQ(form->OpenWaveAsNewDocument(path, "Track 01.wav"), TResult());
    ASSERT_EQ(form->Documents().size(), 1u);
    TLoadedFilesInfoStruct* doc = form->State().FCurrentDocument;
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: Track 01.wav");
    EXPECT_EQ(doc->SourcePath, "Track 01.wav");
    EXPECT_EQ(doc->FileState, fsNew) << "closing asks to save";
    EXPECT_EQ(doc->WorkingPath, path) << "the file itself is the working copy";
    EXPECT_EQ(ReadAll(path), tagged);
    EXPECT_EQ(doc->View->TotalSamples(), 900u);
    EXPECT_EQ(doc->Format.nSamplesPerSec, 8000u);
    EXPECT_TRUE(form->MenuItems().FileSaveMenu->Enabled());
    ASSERT_NE(doc->Id3v2.get(), nullptr) << "the song information comes with the file";
    EXPECT_EQ(doc->Id3v2->Title(), "Harbour Lights");
    EXPECT_FALSE(doc->Id3ChunkTag.empty()) << "a save carries the frames the song information does not show";
    // The working copy stays in the fixtures folder where it was handed over, so the temp folder
    // holds two files instead of the usual three.
    EXPECT_EQ(Ktr32Files(tempDir.Path()).size(), 2u) << "only the undo and redo files are made";
    CloseAll();
    EXPECT_FALSE(vcl::FileExists(path)) << "the working copy goes with the document";
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());

    // Without a tag chunk the document has no tag objects; without a title it is numbered.
    const std::string plain = files.WriteFile("plain.wav", WaveBytes(44100, 16, 2, 44100));
    ASSERT_EQ(form->OpenWaveAsNewDocument(plain, ""), TResult());
    // Fetched again because closing has destroyed the document the pointer named before.
    doc = form->State().FCurrentDocument;
    // The titled document before it has used up number 1, so the first one without a title is
    // number 2.
    EXPECT_EQ(doc->SourcePath, "Untitled2.wav");
    EXPECT_EQ(doc->Id3v2.get(), nullptr);
    EXPECT_EQ(doc->Id3v1.get(), nullptr);
}

TEST_F(NewTest, AWaveThatCannotBeShownGoesWithTheDocumentAndLeavesNothing) {
    const std::string ogg = OggBytes();
    const std::string path = files.WriteFile("notwave.wav", ogg);
    // The file is taken over even when it cannot be shown, so a failed call deletes it as well and
    // the caller has nothing to tidy up.
    EXPECT_NE(form->OpenWaveAsNewDocument(path, ""), TResult());
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_FALSE(vcl::FileExists(path)) << "the handed-over file is deleted once, with the document";
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
    EXPECT_EQ(form->Caption(), kTitle);
    EXPECT_FALSE(boxes->Boxes().empty());
}

// The command line's unsaved mode names the user's own files: the document works on a copy.
TEST_F(NewTest, AnUnsavedFileFromTheCommandLineWorksOnACopy) {
    const std::string bytes = WaveBytes(22050, 16, 1, 22050);
    const std::string path = files.WriteFile("mine.wav", bytes);
    // Unlike OpenWaveAsNewDocument, this leaves the given file with its owner: the document gets a
    // copy, and only that copy is deleted on closing.
    ASSERT_EQ(form->OpenCopyAsNewDocument(path), TResult());
    TLoadedFilesInfoStruct* doc = form->State().FCurrentDocument;
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(doc->WorkingPath, path);
    EXPECT_EQ(ReadAll(doc->WorkingPath), bytes);
    // The state is that of a new document although a file was named, so the copy counts as unsaved
    // work.
    EXPECT_EQ(doc->FileState, fsNew);
    CloseAll();
    EXPECT_EQ(ReadAll(path), bytes) << "the user's file stays as it was";
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());

    // Not a wave: refused, the user's file kept, the copy gone.
    const std::string ogg = files.WriteFile("song.ogg.wav", OggBytes());
    // The copy has already been made when the content proves unusable, so the refusal must remove
    // it while the user's file stays byte for byte the same.
    EXPECT_NE(form->OpenCopyAsNewDocument(ogg), TResult());
    EXPECT_EQ(ReadAll(ogg), OggBytes());
    EXPECT_TRUE(form->Documents().empty());
    EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
}

}  // namespace
}  // namespace docstest
