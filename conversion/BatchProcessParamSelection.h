// The batch export options dialog: destination folder, format, overwrite and tag editing, remembered
// between showings until the program ends.
#pragma once

#include <string>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TBatchProcessParamSelectionForm : public vcl::TForm {
public:
    explicit TBatchProcessParamSelectionForm(vcl::TComponent* owner);

    void FormShow(vcl::TObject* sender);
    void FormatSelectionComboBoxChange(vcl::TObject* sender);
    void BrowseButtonClick(vcl::TObject* sender);
    void DefaultButtonClick(vcl::TObject* sender);
    void Button1Click(vcl::TObject* sender);
    void Button2Click(vcl::TObject* sender);
    void HelpButtonClick(vcl::TObject* sender);

    vcl::TComboBox* FormatSelectionComboBox = nullptr;
    vcl::TEdit* SaveLocationEditBox = nullptr;
    vcl::TButton* DefaultButton = nullptr;
    vcl::TButton* BrowseButton = nullptr;
    vcl::TCheckBox* Overwrightcheckbox = nullptr;
    vcl::TCheckBox* EditMp3TagInfoCheckBox = nullptr;
    vcl::TButton* Button1 = nullptr;
    vcl::TButton* Button2 = nullptr;
    vcl::TButton* HelpButton = nullptr;

    // Asks the user for a folder; false when none was chosen. Tests answer in the user's place.
    static bool (*BrowseForFolder)(HWND owner, const std::string& title, std::string& folder);
};

// Made at program start, lives until the program ends.
extern TBatchProcessParamSelectionForm* BatchProcessParamSelectionForm;
