// The batch export options dialog.
#include "conversion/BatchProcessParamSelection.h"

#include <shlobj.h>

#include "conversion/ConversionHost.h"
#include "services/Settings.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

// Lets the user choose format, folder, overwriting and tag editing for a batch export. The
// constructor builds the controls and connects their handlers, and FormShow loads the remembered
// choices into them. Button1Click checks the folder, stores the choices and ends the dialog with
// mrOk, while Button2Click ends it without storing. The choices live in file-level variables, so
// they outlast any one showing.
TBatchProcessParamSelectionForm* BatchProcessParamSelectionForm = nullptr;
// Hooks into the rest of the program. The handlers test each one before calling it, so an unset
// hook leads to a fallback folder or to no help.
TConversionHost ConversionHost;

namespace {

// The choices of the last "&Next", kept until the program ends.
std::string rememberedFolder;
// An index into the format list: 0 is MP3, 1 is WMA.
int rememberedFormat = 0;
bool rememberedEditTags = false;
bool rememberedOverwrite = false;
// True while the folder picker is open. Browse, Next and Cancel do nothing in that time, so the
// dialog cannot be ended underneath the picker.
bool browsing = false;

constexpr DWORD kHelpTopic = 61;

// Returns false both when the user cancels and when the chosen item has no file system path;
// folder is written only on success.
bool ShellBrowseForFolder(HWND owner, const std::string& title, std::string& folder) {
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
    if (!list) return false;
    char path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListA(list, path) && path[0];
    // The shell allocates the item list and the caller must free it, whether or not a path came
    // out of it.
    CoTaskMemFree(list);
    if (ok) folder = path;
    return ok;
}

}  // namespace

bool (*TBatchProcessParamSelectionForm::BrowseForFolder)(HWND, const std::string&, std::string&) = ShellBrowseForFolder;

// Controls are created with the form as their owner, which frees them; the member pointers only
// refer to them.
TBatchProcessParamSelectionForm::TBatchProcessParamSelectionForm(vcl::TComponent* owner)
    : vcl::TForm(owner, "TBatchProcessParamSelectionForm") {
    Name = "BatchProcessParamSelectionForm";
    SetBorderStyle(vcl::bsDialog);
    SetBorderIcons(0);
    Position = vcl::poMainFormCenter;
    SetClientSize(430, 176);

    auto label = [this](const char* name, const char* caption, int top) {
        auto* l = new vcl::TLabel(this);
        l->Name = name;
        l->SetParent(this);
        l->SetCaption(caption);
        l->SetBounds(10, top, 410, 16);
    };
    auto button = [this](const char* name, const char* caption, int left, int top, int width) {
        auto* b = new vcl::TButton(this);
        b->Name = name;
        b->SetParent(this);
        b->SetCaption(caption);
        b->SetBounds(left, top, width, 25);
        b->TabStop = true;
        return b;
    };
    auto check = [this](const char* name, const char* caption, int top) {
        auto* c = new vcl::TCheckBox(this);
        c->Name = name;
        c->SetParent(this);
        c->SetCaption(caption);
        c->SetBounds(10, top, 300, 18);
        c->TabStop = true;
        return c;
    };
    label("Label1", "Batch Export will save all the currently opened files to selected format:", 10);
    FormatSelectionComboBox = new vcl::TComboBox(this);
    FormatSelectionComboBox->Name = "FormatSelectionComboBox";
    FormatSelectionComboBox->SetParent(this);
    FormatSelectionComboBox->SetStyle(vcl::csDropDownList);
    FormatSelectionComboBox->SetBounds(10, 28, 100, 21);
    FormatSelectionComboBox->TabStop = true;
    // The order matters: the index is what gets remembered, and FormatSelectionComboBoxChange
    // takes index 0 for MP3.
    FormatSelectionComboBox->Items().Add("MP3");
    FormatSelectionComboBox->Items().Add("WMA");
    FormatSelectionComboBox->OnChange = [this](vcl::TObject* sender) { FormatSelectionComboBoxChange(sender); };

    label("Label2", "Destination Folder:", 58);
    SaveLocationEditBox = new vcl::TEdit(this);
    SaveLocationEditBox->Name = "SaveLocationEditBox";
    SaveLocationEditBox->SetParent(this);
    SaveLocationEditBox->SetBounds(10, 76, 292, 21);
    SaveLocationEditBox->TabStop = true;
    DefaultButton = button("DefaultButton", "Default", 308, 74, 64);
    DefaultButton->OnClick = [this](vcl::TObject* sender) { DefaultButtonClick(sender); };
    BrowseButton = button("BrowseButton", "...", 378, 74, 40);
    BrowseButton->OnClick = [this](vcl::TObject* sender) { BrowseButtonClick(sender); };

    Overwrightcheckbox = check("Overwrightcheckbox", "&Overwrite existing files", 106);
    EditMp3TagInfoCheckBox = check("EditMp3TagInfoCheckBox", "Edit &ID3 Tag for each file", 126);

    Button1 = button("Button1", "&Next", 180, 148, 75);
    Button1->SetDefault(true);
    Button1->OnClick = [this](vcl::TObject* sender) { Button1Click(sender); };
    Button2 = button("Button2", "&Cancel", 262, 148, 75);
    Button2->Cancel = true;
    Button2->OnClick = [this](vcl::TObject* sender) { Button2Click(sender); };
    HelpButton = button("HelpButton", "&Help", 344, 148, 75);
    HelpButton->OnClick = [this](vcl::TObject* sender) { HelpButtonClick(sender); };

    OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
}

// Runs at each showing and overwrites the controls, so edits left from a cancelled showing do not
// come back.
void TBatchProcessParamSelectionForm::FormShow(vcl::TObject*) {
    SetCaption("Arvane Audio Kestrune Batch Processing");
    if (rememberedFolder.empty())
        rememberedFolder = ConversionHost.TempFilesPath ? ConversionHost.TempFilesPath() : TempFilesFolder();
    SaveLocationEditBox->SetText(rememberedFolder);
    EditMp3TagInfoCheckBox->SetChecked(rememberedEditTags);
    Overwrightcheckbox->SetChecked(rememberedOverwrite);
    FormatSelectionComboBox->SetItemIndex(rememberedFormat);
    // Called directly so that the tag box matches the restored format without relying on
    // SetItemIndex to raise OnChange.
    FormatSelectionComboBoxChange(FormatSelectionComboBox);
}

void TBatchProcessParamSelectionForm::FormatSelectionComboBoxChange(vcl::TObject*) {
    // Only the enabled state changes. A tick made for MP3 survives a switch to WMA and is still
    // stored by Button1Click.
    EditMp3TagInfoCheckBox->SetEnabled(FormatSelectionComboBox->ItemIndex() == 0);
}

void TBatchProcessParamSelectionForm::BrowseButtonClick(vcl::TObject*) {
    if (browsing) return;
    browsing = true;
    std::string folder;
    if (BrowseForFolder && BrowseForFolder(Handle(), "Select a folder to save your files.", folder))
        SaveLocationEditBox->SetText(folder);
    browsing = false;
}

// Unlike the other choices, this folder is remembered at once, so it stays even if the dialog is
// then cancelled.
void TBatchProcessParamSelectionForm::DefaultButtonClick(vcl::TObject*) {
    rememberedFolder = ConversionHost.TempFilesPath ? ConversionHost.TempFilesPath() : TempFilesFolder();
    SaveLocationEditBox->SetText(rememberedFolder);
}

void TBatchProcessParamSelectionForm::Button1Click(vcl::TObject*) {
    if (browsing) return;
    const std::string folder = SaveLocationEditBox->GetText();
    // On a missing folder the modal result is left unset, so the dialog stays open with the user's
    // entries.
    if (folder.empty() || !vcl::DirectoryExists(folder)) {
        const std::string title = vcl::Application ? vcl::Application->Title() : std::string();
        vcl::ShowMessageBox(Handle(), "Error: Output file path does not exist, please choose another location.", title,
                            MB_ICONERROR | MB_OK);
        return;
    }
    rememberedFolder = folder;
    // No selection is reported as a negative index and is stored as 0, the first format.
    rememberedFormat = FormatSelectionComboBox->ItemIndex() < 0 ? 0 : FormatSelectionComboBox->ItemIndex();
    rememberedEditTags = EditMp3TagInfoCheckBox->Checked();
    rememberedOverwrite = Overwrightcheckbox->Checked();
    SetModalResult(vcl::mrOk);
}

void TBatchProcessParamSelectionForm::Button2Click(vcl::TObject*) {
    if (browsing) return;
    SetModalResult(vcl::mrCancel);
}

void TBatchProcessParamSelectionForm::HelpButtonClick(vcl::TObject*) {
    if (ConversionHost.ShowHelpTopic) ConversionHost.ShowHelpTopic(Handle(), kHelpTopic);
}
