// The song-information dialog on a hosted main window: tags written at once into a saved WAV's
// "id3 " chunk (keeping the frames the dialog does not show) and into an MP3's two tags, kept for the
// next save otherwise; the genre byte and the fields' limits. Also the Save As proposal.
#include <gtest/gtest.h>

#include "DocsFixture.h"
#include "controls/EQBmpBtn.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/SongInfo.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"

namespace {

// The position in ID3v1Genres is the number a version 1 tag stores. The match is exact, including
// case, and -1 means the name is not in the table.
int GenreByte(const char* name) {
    for (int i = 0; i < ID3v1GenreCount; ++i)
        if (std::string(ID3v1Genres[i]) == name) return i;
    return -1;
}

// An "MP3" file as far as its tags go: a version 2.3 tag with a title and a private frame, some bytes,
// and a version 1 tag.
std::string Mp3WithTags() {
    // The version 2 tag leads the file and the version 1 tag must be its last 128 bytes: 3 for
    // "TAG", three fields of 30, 4 for the year, 30 for the comment and 1 for the genre.
    std::string bytes = testsupport::ForeignId3Tag() + std::string(400, '\x55');
    std::string v1 = "TAG";
    // The title has 9 characters and is filled with 21 NULs to its fixed 30; any other length
    // would shift the fields behind it. It differs from the version 2 title, so a test can see
    // which tag filled the dialog.
    v1 += std::string("Old Title").append(30 - 9, '\0');
    v1 += std::string(30, '\0') + std::string(30, '\0') + "1999" + std::string(30, '\0');
    v1.push_back('\x0C');
    return bytes + v1;
}

class SongInfoTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        // The form has no owner, so TearDown has to delete it.
        dialog = new TSongInfoForm(nullptr);
    }
    void TearDown() override {
        // The pointer is still null when SetUp returned early, and deleting null does nothing.
        delete dialog;
        DocsTest::TearDown();
    }
    // Opens the file and waits for its workspace, so the tests work on a finished document. Null
    // stands for either step failing, and callers assert on it before they use the result.
    TLoadedFilesInfoStruct* Open(const std::string& path) {
        if (!form->OpenDocument(path).Ok() || !WaitForWorkspace()) return nullptr;
        return form->State().FCurrentDocument;
    }
    // Shows the dialog's fields for the current document, lets edit change them, and presses OK.
    void Confirm(const std::function<void()>& edit) {
        // The handlers are called directly, without a modal loop. The order matters: edit has to
        // come after FormShow has filled the fields and before OkButtonClick reads them.
        dialog->FormShow();
        edit();
        dialog->OkButtonClick();
    }
    TSongInfoForm* dialog = nullptr;
};

// "Change Song Info..." is a button of the main window: it says so while it is greyed without a
// document, and with one it shows the song information as the menu item does.
TEST_F(SongInfoTest, TheChangeSongInfoButtonOpensTheDialogOnceADocumentIsOpen) {
    auto* button = dynamic_cast<TEQBmpButton*>(form->StandIns().songInfoButton.Control());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Visible());
    EXPECT_FALSE(button->Enabled());
    EXPECT_EQ(button->Caption(), "Change Song Info...");
    int shown = 0;
    // Stands in for the dialog: it counts the call and answers OK, so nothing waits for a user.
    dialogs.SongInfo = [&] { return ++shown, static_cast<int>(vcl::mrOk); };

    ASSERT_NE(Open(files.WriteFile("song.wav", testsupport::WaveBytes(44100, 16, 2, 4410))), nullptr);
    EXPECT_TRUE(button->Enabled());
    EXPECT_EQ(button->Caption(), "Change Song Info...");
    button->Click();
    EXPECT_EQ(shown, 1);
}

TEST_F(SongInfoTest, ASavedWavGetsItsTagChunkAtOnceAndKeepsTheOtherFrames) {
    TLoadedFilesInfoStruct* document = Open(files.WriteFile("tagged.wav", testsupport::WaveWithForeignTag()));
    ASSERT_NE(document, nullptr);
    // The tag is there right after opening, so it was read from the file's own chunk.
    ASSERT_NE(document->Id3v2, nullptr);
    Confirm([&] {
        EXPECT_EQ(dialog->titleEdit->GetText(), "Harbour Lights");
        dialog->artistEdit->SetText("The Lighthouse Band");
        dialog->genreComboBox->SetText("Rock");
    });
    EXPECT_EQ(dialog->ModalResult(), vcl::mrOk);
    // Read straight after OK, with no save command between, so these bytes were written by the
    // dialog.
    const std::string file = testsupport::ReadAll(document->SourcePath);
    EXPECT_NE(file.find("The Lighthouse Band"), std::string::npos) << "the artist is in the file now";
    EXPECT_NE(file.find("tagger.example"), std::string::npos) << "the private frame is kept";
    EXPECT_NE(file.find("Harbour Lights"), std::string::npos);
    // A fresh tag object is filled from the file, so the values checked below cannot come from the
    // document's copy in memory.
    TID3v2 reread;
    std::string chunk;
    ASSERT_EQ(form->ReadId3ChunkFromWave(document->SourcePath, &reread, &chunk), TStringId::None);
    EXPECT_EQ(reread.Artist(), "The Lighthouse Band");
    EXPECT_EQ(reread.Genre(), "Rock");
    // Writing the tag at once leaves nothing to save, so the document must not count as modified.
    EXPECT_EQ(document->FileState, fsSaved);
}

TEST_F(SongInfoTest, AnMp3WithoutChangesGetsBothTagsAtOnce) {
    // A WAV is opened to get a real document, which is then pointed at the MP3 by hand. The dialog
    // code sees an MP3 document although no MP3 audio was ever decoded.
    TLoadedFilesInfoStruct* document = Open(files.WriteFile("carrier.wav", docstest::WaveBytes(8000, 16, 1, 800)));
    ASSERT_NE(document, nullptr);
    const std::string mp3 = files.WriteFile("song.mp3", Mp3WithTags());
    document->SourcePath = mp3;
    document->SourceFormat = sfMp3;
    document->Id3v2.reset(new TID3v2());
    document->Id3v1.reset(new TID3v1());
    // Both tags are loaded from the file, as the dialog edits the document's tag objects and the
    // test has replaced them with empty ones.
    ASSERT_TRUE(document->Id3v2->ReadTag(mp3));
    ASSERT_TRUE(document->Id3v1->ReadTag(mp3));
    Confirm([&] {
        // The version 1 tag says "Old Title", so this text can come from the version 2 tag alone.
        EXPECT_EQ(dialog->titleEdit->GetText(), "Harbour Lights") << "filled from the version 2 tag";
        dialog->albumEdit->SetText("Night Shore");
        dialog->genreComboBox->SetText("Rock");
    });
    TID3v2 v2;
    TID3v1 v1;
    ASSERT_TRUE(v2.ReadTag(mp3));
    ASSERT_TRUE(v1.ReadTag(mp3));
    EXPECT_EQ(v2.Album(), "Night Shore");
    EXPECT_EQ(v2.Title(), "Harbour Lights");
    EXPECT_EQ(v1.Album(), "Night Shore");
    // The title was not edited, yet "Old Title" is gone: OK writes the dialog's fields into both
    // tags, not just the changed ones.
    EXPECT_EQ(v1.Title(), "Harbour Lights");
    // The genre table's number for "Rock", not its place in the sorted list.
    EXPECT_EQ(v1.GenreIndex(), GenreByte("Rock"));
    EXPECT_NE(testsupport::ReadAll(mp3).find("tagger.example"), std::string::npos) << "the private frame is kept";
    // The document goes back to the WAV it was opened from before the fixture closes down.
    document->SourcePath = files.Path() + "carrier.wav";
    document->SourceFormat = sfWav;
}

// Another program's tag whose last frame runs past the tag's end: the dialog shows what could be read, and
// an edit leaves the file as it was, the box saying why.
TEST_F(SongInfoTest, AnMp3TagThatCannotBeRewrittenSafelyIsLeftAndTheBoxSaysWhy) {
    TLoadedFilesInfoStruct* document = Open(files.WriteFile("carrier.wav", docstest::WaveBytes(8000, 16, 1, 800)));
    ASSERT_NE(document, nullptr);
    // Ten bytes: 1 for the encoding, 3 for the language, 1 NUL ending an empty description and 5
    // for the text.
    const std::string comment = std::string(1, '\0') + "eng" + '\0' + "kept?";
    // The comment frame is sound: a 10-byte header and 10 bytes of content. The title frame claims
    // 0x0190 = 400 bytes, but only 5 follow before the tag ends. Together they take 20 + 15 = 35
    // bytes.
    const std::string frames = "COMM" + std::string(3, '\0') + char(comment.size()) + std::string(2, '\0') + comment +
                               "TIT2" + std::string(2, '\0') + "\x01\x90" + std::string(2, '\0') + '\0' + "Song";
    // The header's size field is four bytes with 7 bits used in each. The literal supplies nine
    // bytes, the last three being zeros of that field, and the tenth is 35, which fits because it
    // is below 128.
    const std::string tag = std::string("ID3\x03\0\0\0\0\0", 9) + char(frames.size()) + frames;
    // The 400 filler bytes mean the title frame's claimed length stays inside the file and runs
    // past the tag alone.
    const std::string mp3 = files.WriteFile("foreign.mp3", tag + std::string(400, '\x55'));
    const std::string before = testsupport::ReadAll(mp3);
    document->SourcePath = mp3;
    document->SourceFormat = sfMp3;
    document->Id3v2.reset(new TID3v2());
    document->Id3v1.reset(new TID3v1());
    // Reading succeeds although the second frame is unusable; the sound frame before it is kept
    // and shown.
    ASSERT_TRUE(document->Id3v2->ReadTag(mp3));
    boxes->Clear();
    Confirm([&] {
        EXPECT_EQ(dialog->commentEdit->GetText(), "kept?");
        dialog->artistEdit->SetText("Someone");
    });
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text,
              "Can not save tag to the file!\r\nThis file's ID3v2 tag could not be read to its end, so it was left "
              "unchanged rather than lose what could not be read.");
    // Comparing to a bool keeps a failure from printing the whole binary content.
    EXPECT_TRUE(testsupport::ReadAll(mp3) == before) << "the file is as it was";
    document->SourcePath = files.Path() + "carrier.wav";
    document->SourceFormat = sfWav;
}

TEST_F(SongInfoTest, NothingIsWrittenWithoutATextChangeOrBeforeANewDocumentIsSaved) {
    TLoadedFilesInfoStruct* document = Open(files.WriteFile("tagged.wav", testsupport::WaveWithForeignTag()));
    ASSERT_NE(document, nullptr);
    const std::string before = testsupport::ReadAll(document->SourcePath);
    // The track goes into the document's tag but does not count as a text change, so the file is
    // not touched.
    Confirm([&] { dialog->TrackEdit->SetText("7"); });
    EXPECT_EQ(document->Id3v2->Track(), 7) << "kept for the next save";
    EXPECT_EQ(testsupport::ReadAll(document->SourcePath), before) << "a track number alone writes nothing now";

    // With both tags gone and the document modified, OK has to create the tag objects itself and
    // keep the title in them for the next save.
    document->Id3v2.reset();
    document->Id3v1.reset();
    document->FileState = fsModified;
    Confirm([&] { dialog->titleEdit->SetText("Later"); });
    ASSERT_NE(document->Id3v2, nullptr);
    ASSERT_NE(document->Id3v1, nullptr);
    EXPECT_EQ(document->Id3v2->Title(), "Later");
    EXPECT_EQ(document->Id3v1->Title(), "Later");
    EXPECT_EQ(testsupport::ReadAll(document->SourcePath), before);
    // The state was changed by hand, so it is put back before the fixture closes the document.
    document->FileState = fsSaved;
}

TEST_F(SongInfoTest, FieldLimitsAndTheHiddenGenre) {
    TLoadedFilesInfoStruct* document = Open(files.WriteFile("plain.wav", docstest::WaveBytes(8000, 16, 1, 800)));
    ASSERT_NE(document, nullptr);
    document->Id3v2.reset(new TID3v2());
    // A tag holding this genre is shown with an empty genre field, as the check below expects.
    document->Id3v2->SetGenre("ISVARELLE");
    dialog->FormShow();
    EXPECT_EQ(dialog->genreComboBox->GetText(), "");
    // No track was set in the new tag, and the field then shows 0, which is within the allowed
    // range.
    EXPECT_EQ(dialog->TrackEdit->GetText(), "0");
    EXPECT_EQ(dialog->Caption(), "Enter Song Information : plain.wav");
    // One value just above the range, one just below it and one that is no number; all three get
    // the same message.
    for (const char* track : {"101", "-1", "x"}) {
        boxes->Clear();
        // The result is cleared each time, so an mrOk seen below can only come from this press.
        dialog->SetModalResult(vcl::mrNone);
        dialog->TrackEdit->SetText(track);
        dialog->OkButtonClick();
        EXPECT_NE(dialog->ModalResult(), vcl::mrOk) << track;
        ASSERT_EQ(boxes->Boxes().size(), 1u) << track;
        EXPECT_EQ(boxes->Boxes()[0].text, "Please fill valid track no. from 0 to 100.");
    }
    // The lookup ignores case, unlike GenreByte, and gives 255 for a name outside the table.
    EXPECT_EQ(TSongInfoForm::GenreNumber("rock"), GenreByte("Rock"));
    EXPECT_EQ(TSongInfoForm::GenreNumber("no such genre"), 255);
}

TEST_F(SongInfoTest, SaveAsProposesTheNameWithoutTheFilesExtensionOnly) {
    // The dot in the folder name is the point: cutting at the wrong dot would damage the path,
    // while the right proposal for "a.b\song.wav" is "a.b\song".
    CreateDirectoryA((files.Path() + "a.b").c_str(), nullptr);
    const std::string path = files.Path() + "a.b\\song.wav";
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const std::string bytes = docstest::WaveBytes(8000, 16, 1, 800);
        DWORD done = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(h);
    }
    ASSERT_NE(Open(path), nullptr);
    std::string proposal;
    // Notes the proposed name and answers false, as a cancelled dialog does, so no file is saved.
    dialogs.Save = [&](vcl::TSaveDialog& d) {
        proposal = d.FileName;
        return false;
    };
    // The sender tells the shared handler which item was clicked, here Save As.
    form->FileSaveMenuClick(form->MenuItems().FileSaveAsMenu);
    dialogs.Save = nullptr;
    EXPECT_EQ(proposal, files.Path() + "a.b\\song");
    // The document is closed before its file is deleted, and the file goes before the folder,
    // because only an empty folder can be removed.
    CloseAll();
    DeleteFileA(path.c_str());
    RemoveDirectoryA((files.Path() + "a.b").c_str());
}

}  // namespace
