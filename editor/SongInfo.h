// The song-information dialog of the current document: its tags, written to the file at once when the
// document has no unsaved changes, else kept for the next save.
#pragma once

#include <string>

#include "vcl/Forms.h"

namespace vcl {
class TEdit;
class TComboBox;
class TCheckBox;
class TButton;
class TUpDown;
}  // namespace vcl
struct TLoadedFilesInfoStruct;

class TSongInfoForm : public vcl::TForm {
public:
    explicit TSongInfoForm(vcl::TComponent* owner);

    void FormShow();
    void OkButtonClick();
    // The ID3v1 genre byte of a genre text: its number in the genre table, 255 when it has none.
    static uint8_t GenreNumber(const std::string& genre);

    vcl::TEdit* titleEdit = nullptr;
    vcl::TEdit* artistEdit = nullptr;
    vcl::TEdit* albumEdit = nullptr;
    vcl::TComboBox* genreComboBox = nullptr;
    vcl::TEdit* yearEdit = nullptr;
    vcl::TEdit* TrackEdit = nullptr;
    // The spin buttons of the track number, 0 to 100.
    vcl::TUpDown* TrackSpin = nullptr;
    vcl::TEdit* commentEdit = nullptr;
    vcl::TEdit* composerEdit = nullptr;
    vcl::TEdit* languageEdit = nullptr;
    vcl::TEdit* linkEdit = nullptr;
    vcl::TEdit* copyrightEdit = nullptr;
    vcl::TCheckBox* SongInfoCheckBox = nullptr;
    vcl::TButton* Button1 = nullptr;
    vcl::TButton* cancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;
    bool Changed() const { return changed_; }

private:
    // Puts the fields into the document's tag objects (made when missing).
    void StoreFields(TLoadedFilesInfoStruct* document);
    // Writes the tags into the document's source file now; false (shown) when that failed.
    bool WriteTagsNow(TLoadedFilesInfoStruct* document);
    bool changed_ = false;
};

// Made at program start, lives until the program ends.
extern TSongInfoForm* SongInfoForm;
