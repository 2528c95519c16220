// The song-information dialog of the current document.
#include "editor/SongInfo.h"

#include <ctime>
#include <memory>

#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "editor/DialogParts.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/Preferences.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

// Shows and edits the tag fields of the current document in a modal dialog. Showing the form fills
// the fields from the document's tags or with defaults; OK checks the track number, stores the
// fields in the tag objects and, for a saved document with changes, writes them to its file at
// once. For other documents the tags stay in memory. A flag set by the edit fields tells the two
// cases apart, and it has to be cleared after the form has filled itself.
TSongInfoForm* SongInfoForm = nullptr;

namespace {

// Must stay the same text as kIsvarelle in SaveRevert.cpp, where this genre turns a Save As into
// an MP3. The dialog shows it as an empty genre.
constexpr const char* kIsvarelle = "Isvarelle";
constexpr const char* kCaptionPrefix = "Enter Song Information : ";
constexpr DWORD kSongInfoHelpTopic = 62;
// Limits both the spin buttons and the check on OK, and keeps the number within the uint8_t that
// StoreFields casts it to.
constexpr int kMaxTrack = 100;

std::string CurrentYear() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return std::to_string(now.wYear);
}

}  // namespace

TSongInfoForm::TSongInfoForm(vcl::TComponent* owner) : vcl::TForm(owner, "TSongInfoForm") {
    Name = "SongInfoForm";
    SetCaption("Enter Song Information");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(400, 372);
    // edit points at the form's member, so the loop below can fill it in; a null edit marks the
    // row that gets the genre combo box.
    struct Row {
        vcl::TEdit** edit;
        const char* name;
        const char* label;
    };
    const Row rows[] = {
        {&titleEdit, "titleEdit", "Title"},       {&artistEdit, "artistEdit", "Artist"},
        {&albumEdit, "albumEdit", "Album"},       {nullptr, "genreComboBox", "Genre"},
        {&yearEdit, "yearEdit", "Year"},          {&TrackEdit, "TrackEdit", "Track No"},
        {&commentEdit, "commentEdit", "Description"}, {&composerEdit, "composerEdit", "Composer"},
        {&languageEdit, "languageEdit", "Language"},  {&linkEdit, "linkEdit", "Link"},
        {&copyrightEdit, "copyrightEdit", "Copyright"},
    };
    // Eleven rows of 26 pixels take top from 8 to 294. The check box then sits at 296 and the
    // buttons at 324, ending at 349 within the client height of 372, so an added row needs a
    // taller form.
    int top = 8;
    for (const Row& row : rows) {
        auto* label = PlaceControl<vcl::TLabel>(this, this, (std::string(row.name) + "Label").c_str(), row.label, 8, top + 3, 80, 16);
        (void)label;
        if (row.edit) {
            *row.edit = PlaceControl<vcl::TEdit>(this, this, row.name, "", 96, top, 296, 21);
            (*row.edit)->OnChange = [this](vcl::TObject*) { changed_ = true; };
        } else {
            genreComboBox = PlaceControl<vcl::TComboBox>(this, this, row.name, "", 96, top, 296, 21);
            genreComboBox->SetSorted(true);
            genreComboBox->OnChange = [this](vcl::TObject*) { changed_ = true; };
        }
        top += 26;
    }
    // The track number does not count as a change of its own.
    TrackEdit->OnChange = nullptr;
    // A spin field: the buttons (and the arrow keys) step the number within 0 to 100.
    TrackEdit->SetWidth(80);
    TrackSpin = PlaceControl<vcl::TUpDown>(this, this, "TrackSpin", "", 0, 0, 17, 21);
    TrackSpin->SetMin(0);
    TrackSpin->SetMax(kMaxTrack);
    TrackSpin->SetAssociate(TrackEdit);
    SongInfoCheckBox = PlaceControl<vcl::TCheckBox>(this, this, "SongInfoCheckBox", "Do not show song information dialog box again",
                                            8, top + 2, 384, 20);
    top += 30;
    Button1 = PlaceControl<vcl::TButton>(this, this, "Button1", "&OK", 72, top, 75, 25);
    Button1->SetDefault(true);
    cancelButton = PlaceControl<vcl::TButton>(this, this, "cancelButton", "&Cancel", 162, top, 75, 25);
    cancelButton->Cancel = true;
    HelpButton = PlaceControl<vcl::TButton>(this, this, "HelpButton", "&Help", 252, top, 75, 25);
    // OK sets the modal result only after its check, so a bad track number keeps the dialog open.
    // Cancel stores nothing.
    Button1->OnClick = [this](vcl::TObject*) { OkButtonClick(); };
    cancelButton->OnClick = [this](vcl::TObject*) { SetModalResult(vcl::mrCancel); };
    HelpButton->OnClick = [this](vcl::TObject*) { OpenHelpTopic(Handle(), kSongInfoHelpTopic); };
    OnShow = [this](vcl::TObject*) { FormShow(); };
}

// The position in ID3v1Genres is the number an ID3v1 tag stores, and 255 stands for no match. An
// empty genre never matches, and case is ignored.
uint8_t TSongInfoForm::GenreNumber(const std::string& genre) {
    for (int i = 0; i < ID3v1GenreCount; ++i)
        if (!genre.empty() && vcl::SameText(genre, ID3v1Genres[i])) return static_cast<uint8_t>(i);
    return 255;
}

// Runs at every showing, so it first puts all fields back to their defaults; otherwise the values
// of the last document would remain.
void TSongInfoForm::FormShow() {
    for (vcl::TEdit* edit : {titleEdit, artistEdit, albumEdit, commentEdit, composerEdit, languageEdit, linkEdit,
                             copyrightEdit})
        edit->SetText("");
    genreComboBox->SetText("");
    yearEdit->SetText(CurrentYear());
    TrackEdit->SetText("1");
    // The box asks not to show the dialog, so it is the opposite of the preference. Without a
    // preferences form it is unchecked.
    SongInfoCheckBox->SetChecked(PreferencesForm && !PreferencesForm->GetShowSongInfoDialog());

    TLoadedFilesInfoStruct* document = MainForm ? MainForm->State().FCurrentDocument : nullptr;
    SetCaption(kCaptionPrefix + (document ? vcl::ExtractFileName(document->SourcePath) : std::string()));
    // Cleared first, or each showing would add the whole genre list once more.
    genreComboBox->Items().Clear();
    for (int i = 0; i < ID3v1GenreCount; ++i) genreComboBox->Items().Add(ID3v1Genres[i]);

    // An MP3 needs both tags to fill the fields, a WAVE document just ID3v2; format 0 is handled
    // as WAVE. In other cases the defaults stay: the current year, track 1 and empty text.
    const bool fromMp3 = document && document->SourceFormat == sfMp3 && document->Id3v2 && document->Id3v1;
    const bool fromWave = document && (document->SourceFormat == sfWav || document->SourceFormat == 0) && document->Id3v2;
    if (fromMp3 || fromWave) {
        const TID3v2& tag = *document->Id3v2;
        titleEdit->SetText(tag.Title());
        artistEdit->SetText(tag.Artist());
        albumEdit->SetText(tag.Album());
        genreComboBox->SetText(tag.Genre());
        yearEdit->SetText(tag.Year());
        TrackEdit->SetText(std::to_string(tag.Track()));
        commentEdit->SetText(tag.Comment());
        composerEdit->SetText(tag.Composer());
        languageEdit->SetText(tag.Language());
        linkEdit->SetText(tag.Link());
        copyrightEdit->SetText(tag.Copyright());
    }
    if (vcl::SameText(genreComboBox->GetText(), kIsvarelle)) {
        genreComboBox->SetItemIndex(-1);
        genreComboBox->SetText("");
    }
    // Must come last, since setting the texts above can fire the OnChange handlers, and that would
    // count as a user's change.
    changed_ = false;
}

void TSongInfoForm::StoreFields(TLoadedFilesInfoStruct* document) {
    // OkButtonClick has already limited the number to 0 to 100, so the cast loses nothing.
    const uint8_t track = static_cast<uint8_t>(vcl::StrToIntDef(TrackEdit->GetText(), 0));
    const bool mp3 = document->SourceFormat == sfMp3;
    // An existing ID3v2 tag is updated, and for an MP3 the ID3v1 tag too, created below if
    // missing. A document with only ID3v1 keeps just that one, and a document with neither gets
    // both.
    bool setV2 = true, setV1 = mp3;
    if (!document->Id3v2 && document->Id3v1) {
        setV2 = false;
        setV1 = true;
    } else if (!document->Id3v2 && !document->Id3v1) {
        document->Id3v2.reset(new TID3v2());
        document->Id3v1.reset(new TID3v1());
        setV1 = true;
    }
    if (setV2) {
        TID3v2& tag = *document->Id3v2;
        tag.SetTitle(titleEdit->GetText());
        tag.SetArtist(artistEdit->GetText());
        tag.SetAlbum(albumEdit->GetText());
        tag.SetGenre(genreComboBox->GetText());
        tag.SetYear(yearEdit->GetText());
        tag.SetTrack(track);
        tag.SetComment(commentEdit->GetText());
        tag.SetComposer(composerEdit->GetText());
        tag.SetLanguage(languageEdit->GetText());
        tag.SetLink(linkEdit->GetText());
        tag.SetCopyright(copyrightEdit->GetText());
    }
    if (setV1) {
        if (!document->Id3v1) document->Id3v1.reset(new TID3v1());
        TID3v1& tag = *document->Id3v1;
        tag.SetTitle(titleEdit->GetText());
        tag.SetArtist(artistEdit->GetText());
        tag.SetAlbum(albumEdit->GetText());
        tag.SetComment(commentEdit->GetText());
        tag.SetYear(yearEdit->GetText());
        tag.SetTrack(track);
        tag.SetGenreIndex(GenreNumber(genreComboBox->GetText()));
    }
}

// Writes the tags into the saved file itself, without saving the audio again. True also covers a
// document with nothing to write here, such as a WAVE without an ID3v2 tag.
bool TSongInfoForm::WriteTagsNow(TLoadedFilesInfoStruct* document) {
    const std::string& source = document->SourcePath;
    if (document->SourceFormat == sfMp3) {
        document->SourceLock.Release();
        bool written = true;
        if (document->Id3v2) written = document->Id3v2->WriteTag(source);
        // Skipped when the ID3v2 write failed, so the file does not end up with just one of its
        // tags updated.
        if (written && document->Id3v1) written = document->Id3v1->WriteTag(source);
        // Taken back before the message box, so the file is not left unlocked while the box waits
        // for an answer.
        document->SourceLock.Take(source);
        // A tag another program wrote that this one cannot rewrite safely is left as it is, and the box says why.
        const std::string why = document->Id3v2 ? document->Id3v2->LastError() : std::string();
        if (!written)
            vcl::ShowMessageBox(Handle(), "Can not save tag to the file!" + (why.empty() ? std::string() : "\r\n" + why),
                                kMessageCaption, MB_ICONERROR | MB_OK);
        return written;
    }
    if ((document->SourceFormat == sfWav || document->SourceFormat == 0) && document->Id3v2) {
        if (!MainForm->EnsureEditable(document, true)) return false;
        std::string bytes;
        uint32_t length = 0;
        // Built while the lock is still held, so a failure can return without having to restore
        // it. The lock comes off just for the write, which opens the file without sharing.
        if (!MainForm->BuildId3TagBytes(document->Id3v2.get(), bytes, length, document->Id3ChunkTag)) return false;
        document->SourceLock.Release();
        const bool written = MainForm->WriteId3ChunkToWave(source, bytes, length) == TStringId::None;
        document->SourceLock.Take(source);
        // Later writes carry the foreign frames from the chunk as it now is.
        if (written) document->Id3ChunkTag = bytes;
        return written;
    }
    return true;
}

void TSongInfoForm::OkButtonClick() {
    // The default of -1 makes text that is no number fail the range check: "abc" gives -1 and is
    // refused like 101, while 0 and 100 pass.
    const int track = vcl::StrToIntDef(TrackEdit->GetText(), -1);
    if (track > kMaxTrack || track < 0) {
        vcl::ShowMessageBox(Handle(), "Please fill valid track no. from 0 to 100.", kMessageCaption,
                            MB_ICONERROR | MB_OK);
        return;
    }
    TLoadedFilesInfoStruct* document = MainForm ? MainForm->State().FCurrentDocument : nullptr;
    if (document) {
        StoreFields(document);
        // A document that is new or modified keeps its tags in memory until it is saved.
        if (document->FileState == fsSaved && changed_) WriteTagsNow(document);
    }
    if (PreferencesForm) PreferencesForm->SetShowSongInfoDialog(!SongInfoCheckBox->Checked());
    SetModalResult(vcl::mrOk);
}
