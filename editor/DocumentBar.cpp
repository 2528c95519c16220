// Document bar, Window menu and recent files of the main window.
#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

#include "controls/RectBtnEx.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/WebLink.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

#include <shellapi.h>

// Shows the open documents as a row of buttons and keeps the list of recently opened files in the
// registry and at the end of the File menu. A document button carries its index into FDocuments in
// its Tag, and a click turns that index into a call of ActivateDocument, so ArrangeDocumentButtons
// must run after every change of the document list. A recent file's item carries the number of its
// registry value in the same way, and RecentFileClick reads the path back from the registry by
// that number. The menu therefore has to be rebuilt after AddRecentFile has rewritten the values.
std::string TMainForm::RecentFilesKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";

namespace {

constexpr TStringId kMsgButtonNotCreated{144};
constexpr TStringId kMsgNotAdded{158};
constexpr TStringId kMsgItemNotCreated{159};
constexpr TStringId kMsgRecentRegistryObject{183};
constexpr TStringId kMsgRecentRegistryKey{185};
constexpr TStringId kMsgRecentRead{186};
constexpr TStringId kMsgRecentWrite{187};
constexpr TStringId kMsgInvalidIndex{143};
constexpr TStringId kMsgNoMp3Codec{229};

// The registry values are numbered from 0 to 9, while the menu captions count from 1.
constexpr int kRecentEntries = 10;
constexpr int kMaxButtonWidth = 162;
constexpr int kRecentCaptionLength = 100;
// The five fixed items of the Window menu come before the documents.
constexpr int kWindowFixedItems = 5;

// Opens nothing when BuildWebLink leaves the link empty.
void OpenMakerPage(HWND owner, const std::string& url) {
    std::string link;
    BuildWebLink(url, link);
    if (!link.empty()) ShellExecuteA(owner, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string RecentValueName(int n) { return "MRU " + std::to_string(n); }

// Opens the recent-files key; 0 or the code of the failure.
TStringId OpenRecentKey(std::unique_ptr<vcl::TRegistry>& registry) {
    try {
        registry.reset(new vcl::TRegistry());
    } catch (const std::exception&) {
        return kMsgRecentRegistryObject;
    }
    // The path given to OpenKey is looked up below this root, so the root is set first.
    registry->SetRootKey(HKEY_CURRENT_USER);
    // The second argument lets the key be created, so a first run starts with an empty list
    // instead of an error.
    if (!registry->OpenKey(TMainForm::RecentFilesKey, true)) return kMsgRecentRegistryKey;
    return TStringId::None;
}

// One entry; false when it cannot be read (a missing value reads as empty).
bool ReadRecentEntry(vcl::TRegistry& registry, int n, std::string& path) {
    // Cleared first, so that a missing value gives an empty path and not the text of the caller's
    // previous entry.
    path.clear();
    const std::string name = RecentValueName(n);
    try {
        if (!registry.ValueExists(name)) return true;
        const long type = registry.GetDataType(name);
        // A value of another type counts as a missing one, so a single odd entry does not end the
        // reading of the whole list.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return true;
        path = registry.ReadString(name);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

// Adds an item to the top-level menu at submenuIndex, which is the File menu when recent files are
// loaded. It shows the message for a failure itself, so callers need not report the code again.
// The out pointer may be null and is written only on success.
TStringId TMainForm::AddWindowMenuItem(int submenuIndex, const std::string& caption, vcl::TNotifyEvent onClick, int tag,
                                 vcl::TMenuItem** created) {
    vcl::TMenuItem* item = nullptr;
    try {
        item = new vcl::TMenuItem(this);
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgItemNotCreated, MB_ICONERROR | MB_OK);
        return kMsgItemNotCreated;
    }
    item->SetCaption(caption);
    // Checking a radio item unchecks the others of its group. Callers that want a plain item undo
    // this and the group index afterwards.
    item->SetRadioItem(true);
    item->OnClick = std::move(onClick);
    item->SetGroupIndex(2);
    item->Tag = tag;
    vcl::TMenuItem* parent = nullptr;
    // An index outside the menu, such as the -1 of a failed IndexOf, leaves parent null and ends
    // in the same failure path as an Add that throws.
    if (submenuIndex >= 0 && submenuIndex < MainMenu->Items()->Count()) parent = MainMenu->Items()->Items(submenuIndex);
    try {
        if (!parent) throw std::runtime_error("no such menu");
        parent->Add(item);
    } catch (const std::exception&) {
        delete item;
        ShowResourceMessage(kMsgNotAdded, MB_ICONERROR | MB_OK);
        return kMsgNotAdded;
    }
    if (created) *created = item;
    return TStringId::None;
}

// The bar above the view and the pop-up menu of its buttons, made on first need.
void TMainForm::EnsureButtonBar() {
    if (ButtonBarPanel) return;
    TMainForm* form = this;
    vcl::TPanel* bar = new vcl::TPanel(form);
    bar->SetParent(form);
    bar->SetBevelOuter(vcl::bvNone);
    bar->SetColor(static_cast<vcl::TColor>(0x606060));
    // Leaves 8 pixels free on both sides: a client width of 800 gives a bar of 784. A very narrow
    // form still gets a bar of 16.
    bar->SetBounds(8, kDocumentBarTop, std::max(form->ClientWidth() - 16, 16), 26);
    bar->SetAnchors(vcl::akLeft | vcl::akTop | vcl::akRight);
    bar->SetCaption("");
    ButtonBarPanel = bar;

    vcl::TPopupMenu* popup = new vcl::TPopupMenu(form);
    popup->Items()->Add(vcl::NewItem(popup, "Select", vcl::scNone,
                                     [form](vcl::TObject* sender) { form->SelectWavefilePopupMenuClick(sender); }));
    popup->Items()->Add(vcl::NewItem(popup, "Close", vcl::scNone,
                                     [form](vcl::TObject* sender) { form->CloseWavefilePopupMenuClick(sender); }));
    WavefileButtonsPopupMenu = popup;
}

// Fills the document's own button pointer; on failure the pointer is empty again and the message
// has been shown.
TStringId TMainForm::CreateDocumentButton(std::unique_ptr<TKTR32RectBtnEx>& button, const std::string& caption,
                                           const std::string& hint) {
    button.reset();
    try {
        EnsureButtonBar();
        button.reset(new TKTR32RectBtnEx(ButtonBarPanel));
        button->SetParent(ButtonBarPanel);
    } catch (const std::exception&) {
        button.reset();
        ShowResourceMessage(kMsgButtonNotCreated, MB_ICONERROR | MB_OK);
        return kMsgButtonNotCreated;
    }
    button->ToggleButton = true;
    button->SetDown(true);
    button->OnClick = [this](vcl::TObject* sender) { DocumentButtonClick(sender); };
    // This is the right index only when the document is already in the list, as in OpenDocument.
    // CreateNewDocument makes the button before it adds the document, so there the number is one
    // too low until ArrangeDocumentButtons sets it.
    button->Tag = static_cast<int>(FDocuments.size()) - 1;
    button->SetImageLeftPos(3);
    // The pictures come from the program's own resources; a build without them draws none.
    HINSTANCE module = GetModuleHandleA(nullptr);
    try {
        if (FindResourceA(module, MAKEINTRESOURCEA(104), MAKEINTRESOURCEA(2))) {
            vcl::TPicture up;
            up.Bitmap().LoadFromResourceID(module, 104);
            button->SetUpImage(up);
            button->SetDisabledImage(up);
        }
        if (FindResourceA(module, MAKEINTRESOURCEA(103), MAKEINTRESOURCEA(2))) {
            vcl::TPicture down;
            down.Bitmap().LoadFromResourceID(module, 103);
            button->SetDownImage(down);
        }
    } catch (const std::exception&) {
        // A picture that is present but cannot be loaded costs the whole button, unlike one that
        // is absent.
        button.reset();
        ShowResourceMessage(kMsgNotAdded, MB_ICONERROR | MB_OK);
        return kMsgNotAdded;
    }
    button->SetDrawBorder(true);
    button->SetColor(vcl::clBtnFace);
    button->SetDownColor(static_cast<vcl::TColor>(0xF5F5F5));
    button->SetCaption(caption);
    button->SetCaptionLeftPos(24);
    button->SetCaptionTopPos(2);
    button->SetButtonUpCaptionColor(vcl::clBlack);
    button->SetButtonDownCaptionColor(vcl::clBlack);
    button->ShowHint = true;
    button->Hint = hint;
    button->PopupMenu = WavefileButtonsPopupMenu;
    return TStringId::None;
}

// Gives the buttons equal widths that fit the bar. With a bar of 784, four documents need 648 and
// get the full 162 each; five would need 810, so each gets 784 / 5 = 156.
int TMainForm::DocumentButtonWidth() {
    if (!FCurrentDocument || !ButtonBarPanel) return 0;
    const int width = ButtonBarPanel->Width();
    const int count = static_cast<int>(FDocuments.size());
    if (count <= 0) return 0;
    if (count * kMaxButtonWidth >= width) return width / count;
    return kMaxButtonWidth;
}

void TMainForm::ArrangeDocumentButtons() {
    if (!FCurrentDocument || !ButtonBarPanel) return;
    for (size_t i = 0; i < FDocuments.size(); ++i) {
        TKTR32RectBtnEx* button = FDocuments[i]->Button.get();
        if (!button) continue;
        const int width = DocumentButtonWidth();
        button->SetBounds(static_cast<int>(i) * width, 1, width, ButtonBarPanel->Height() - 1);
        // Closing a document moves the later ones down by one, so the stored index is renewed
        // together with the position.
        button->Tag = static_cast<int>(i);
        // OpenDocument keeps a new button hidden while the file loads; this is where it appears.
        button->SetVisible(true);
    }
}

// Shows one document as current in the bar. A null argument matches no document and leaves all the
// buttons up.
void TMainForm::MarkDocumentButtons(TLoadedFilesInfoStruct* current) {
    for (TLoadedFilesInfoStruct* document : FDocuments) {
        TKTR32RectBtnEx* button = document->Button.get();
        if (!button) continue;
        const bool isCurrent = document == current;
        button->Font()->SetStyle(isCurrent ? vcl::TFontStyles(vcl::fsBold) : vcl::TFontStyles(0));
        button->SetDown(isCurrent);
        button->CanChangeState = !isCurrent;
        button->Repaint();
    }
}

void TMainForm::DocumentButtonClick(vcl::TObject* sender) {
    auto* button = dynamic_cast<TKTR32RectBtnEx*>(sender);
    if (!button) return;
    const int index = button->Tag;
    if (index >= 0 && index < static_cast<int>(FDocuments.size()) && FDocuments[static_cast<size_t>(index)] == FCurrentDocument)
        return;
    if (FRecording) {
        // The document cannot change during a recording, so the button that was clicked is raised
        // again.
        button->SetDown(false);
        return;
    }
    if (FPlaying) StopPlayBack();
    // Only an invalid index ends the click here; after any other result the menus are still set
    // from whichever document is now current.
    if (ActivateDocument(index, false) == TResult(kMsgInvalidIndex)) return;
    if (!FCurrentDocument) return;
    FileExportMenu->SetEnabled(FCurrentDocument->FileInfo.milliseconds != 0);
    FileRevertMenu->SetEnabled(FCurrentDocument->FileState == fsModified);
}

void TMainForm::WindowMenuDocumentClick(vcl::TObject* sender) {
    auto* item = dynamic_cast<vcl::TMenuItem*>(sender);
    if (!item) return;
    // The item's position gives the document: position 7 less the 5 fixed items is document 2.
    // This holds only while the items stand in the order of FDocuments.
    const int index = item->MenuIndex() - kWindowFixedItems;
    if (index >= 0 && index < static_cast<int>(FDocuments.size()) && FDocuments[static_cast<size_t>(index)] == FCurrentDocument)
        return;
    if (FRecording) return;
    item->SetChecked(true);
    // Playback stops after the switch, and goes on when the index turns out to be invalid.
    if (ActivateDocument(index, false) != TResult(kMsgInvalidIndex) && FPlaying) StopPlayBack();
}

void TMainForm::SelectWavefilePopupMenuClick(vcl::TObject*) {
    if (!WavefileButtonsPopupMenu) return;
    // PopupComponent is the control the menu was opened on, here the document's button.
    auto* button = dynamic_cast<TKTR32RectBtnEx*>(WavefileButtonsPopupMenu->PopupComponent);
    if (button) DocumentButtonClick(button);
}

void TMainForm::CloseWavefilePopupMenuClick(vcl::TObject*) {
    if (!WavefileButtonsPopupMenu) return;
    auto* button = dynamic_cast<TKTR32RectBtnEx*>(WavefileButtonsPopupMenu->PopupComponent);
    if (!button) return;
    const int index = button->Tag;
    // Closing the document destroys its button, so the menu lets go of it first; the index has
    // already been read.
    WavefileButtonsPopupMenu->PopupComponent = nullptr;
    // Playback and recording belong to the current document, so closing another one leaves them
    // running.
    if (index >= 0 && index < static_cast<int>(FDocuments.size()) && FDocuments[static_cast<size_t>(index)] == FCurrentDocument) {
        if (FPlaying) StopPlayBack();
        if (FRecording) StopRecording();
    }
    CloseDocumentByIndex(index);
    ArrangeDocumentButtons();
}

void TMainForm::BuildRecentFileMenuItems() { LoadRecentFilesMenu(); }

TStringId TMainForm::LoadRecentFilesMenu() {
    std::unique_ptr<vcl::TRegistry> registry;
    const TStringId code = OpenRecentKey(registry);
    if (code != TStringId::None) return code;
    const int fileMenuIndex = MainMenu->Items()->IndexOf(FileMenu);
    bool separatorAdded = false;
    for (int n = 0; n < kRecentEntries; ++n) {
        std::string path;
        if (!ReadRecentEntry(*registry, n, path)) return kMsgRecentRead;
        // Gaps are skipped without renumbering: if value 1 is empty, the items read 1, 3 and so
        // on, and each Tag still names its own registry value.
        if (path.empty()) continue;
        // The separator comes with the first item shown, whichever entry that is.
        if (!separatorAdded) {
            vcl::TMenuItem* separator = nullptr;
            // The failure has already been shown by AddWindowMenuItem, so it is not passed on as a
            // second one.
            if (AddWindowMenuItem(fileMenuIndex, "-", nullptr, -1, &separator) != TStringId::None) return TStringId::None;
            separator->SetRadioItem(false);
            separator->SetGroupIndex(0);
            separator->Name = "RecentFilesSeparator";
            separatorAdded = true;
        }
        const std::string caption = "&" + std::to_string(n + 1) + " " + ShortenPathForDisplay(path, kRecentCaptionLength);
        vcl::TMenuItem* item = nullptr;
        if (AddWindowMenuItem(fileMenuIndex, caption, [this](vcl::TObject* sender) { RecentFileClick(sender); }, n,
                              &item) != TStringId::None)
            return TStringId::None;
        // Recent files are plain items, not a radio group.
        item->SetRadioItem(false);
        item->SetGroupIndex(0);
        item->Name = "RecentFileMenuItem" + std::to_string(n);
        FRecentFileItems.push_back(item);
    }
    return TStringId::None;
}

// Puts the path first and the other entries behind it in their old order: with A, B, C stored,
// opening B gives B, A, C. The whole list is read before anything is written, since writing value
// 0 would otherwise overwrite an entry still to be read.
TStringId TMainForm::AddRecentFile(const std::string& path) {
    std::unique_ptr<vcl::TRegistry> registry;
    const TStringId code = OpenRecentKey(registry);
    if (code != TStringId::None) return code;
    std::vector<std::string> list{path};
    // Ends at ten paths, the new one included, so a full list without that path loses its last
    // entry.
    for (int n = 0; n < kRecentEntries && list.size() < static_cast<size_t>(kRecentEntries); ++n) {
        std::string entry;
        if (!ReadRecentEntry(*registry, n, entry)) return kMsgRecentRead;
        if (!entry.empty() && entry != path) list.push_back(entry);
    }
    for (size_t k = 0; k < list.size(); ++k) {
        try {
            registry->WriteString(RecentValueName(static_cast<int>(k)), list[k]);
        } catch (const std::exception&) {
            return kMsgRecentWrite;
        }
    }
    return TStringId::None;
}

void TMainForm::RebuildRecentFilesMenu() {
    // Emptied before the items leave the menu, so that it does not keep pointers to items already
    // removed.
    FRecentFileItems.clear();
    // Everything below Exit is taken for recent files and removed, so a new fixed item has to
    // stand above it.
    const int exitIndex = FileMenu->IndexOf(FileExitMenu);
    while (FileMenu->Count() > exitIndex + 1) FileMenu->Delete(FileMenu->Count() - 1);
    LoadRecentFilesMenu();
}

void TMainForm::RecentFileClick(vcl::TObject* sender) {
    auto* item = dynamic_cast<vcl::TMenuItem*>(sender);
    if (!item) return;
    std::string path;
    {
        // The registry object lives only in this block, so the key is closed before OpenDocument
        // opens it again to rewrite the list.
        std::unique_ptr<vcl::TRegistry> registry;
        if (OpenRecentKey(registry) != TStringId::None) return;
        if (!ReadRecentEntry(*registry, item->Tag, path)) return;
    }
    if (FRecording) return;
    if (FPlaying) StopPlayBack();
    CommandBusy = true;
    TLoadedFilesInfoStruct* remembered = FCurrentDocument;
    const TResult result = OpenDocument(path);
    if (result.Failed()) {
        // The remembered document is looked up by address alone, which works even if it has been
        // closed in the meantime.
        if (IndexOfDocument(remembered) < 0) remembered = nullptr;
        if (remembered) {
            const int index = IndexOfDocument(remembered);
            if (FCurrentDocument != remembered) ActivateDocument(index, false);
        } else {
            FCurrentDocument = nullptr;
        }
        CommandBusy = false;
        // OpenDocument returns this code without a message, so the question here is what tells the
        // user.
        if (result == TResult(kMsgNoMp3Codec)) {
            if (vcl::ShowMessageBox(Handle(), LoadResourceString(kMsgNoMp3Codec), kMessageCaption, MB_YESNO) == IDYES)
                OpenMakerPage(Handle(), "?url=ktrmp3codec");
        }
        return;
    }
    CommandBusy = false;
    WaveformBase->SetVisible(false);
}
