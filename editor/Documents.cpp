// The editor's documents: new documents, opening files, showing a wave file as a new document, the
// temp names of working copies, and making a document current or closing it.
#include "editor/Documents.h"

#include <algorithm>
#include <memory>

#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "controls/Overview.h"
#include "controls/RectBtnEx.h"
#include "controls/Waveform.h"
#include "conversion/WmaToWave.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "editor/MediaImports.h"
#include "editor/RecSettings.h"
#include "editor/WebLink.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

#include <shellapi.h>

namespace {

// Creates, opens and discards the editor's documents, each a record that owns its views, its
// button, its menu item and its temporary files. OpenDocument puts the record in the list early,
// fills the working copy by decoding or copying the source, and hands later failures to FailOpen.
// CreateNewDocument finishes the record first and adds it last, and OpenWaveAsNewDocument builds
// on it by exchanging the empty working copy for a given file. The working, undo and redo files
// are held by locks while a document is open, so a lock has to be released before its file is
// moved or deleted.
constexpr TStringId kMsgCannotCreateView{141};
constexpr TStringId kMsgInvalidDocumentIndex{143};
constexpr TStringId kMsgNoResource{158};
constexpr TStringId kMsgMenuItem{159};
constexpr TStringId kMsgFileMissing{184};
constexpr TStringId kMsgCannotCreateOverview{190};
constexpr TStringId kMsgTempFile{177};
constexpr TStringId kMsgMp3CodecMissing{229};
constexpr TStringId kMsgCopyProtected{489};
constexpr TStringId kMsgTagObjects{484};

constexpr const char* kTitlePrefix = "Arvane Audio Kestrune: ";
constexpr const char* kLowSpaceText =
    "Warning : There is not enough free space on your temporary drive. It is recommended to make more free space "
    "available, and try again.?";
constexpr const char* kWmaCodecText =
    "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
    "Do you want to download this component now?\r\n"
    "Please make sure you are connected to the Internet before pressing the Yes button";
constexpr const char* kBuildingPeaks = "Building Peaks...";

// Accepts an empty path, so records that are only partly filled can be cleaned up with the same
// calls. A failed deletion is not reported.
void DeleteIfExists(const std::string& path) {
    if (!path.empty()) DeleteFileA(path.c_str());
}

void OpenLink(HWND owner, const std::string& url) {
    std::string link;
    BuildWebLink(url, link);
    if (!link.empty()) ShellExecuteA(owner, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

void TFileLock::Take(const std::string& path) {
    // A lock already held is kept, so taking the locks twice opens nothing twice; an empty path or
    // a missing file leaves the lock free.
    if (!handle_ && !path.empty() && vcl::FileExists(path)) OpenWaveFileMmio(path, handle_);
}

void TFileLock::Release() {
    if (handle_) CloseWaveFileMmio(handle_);
    // Cleared so that a second Release does nothing and a later Take can open a file again.
    handle_ = nullptr;
}

TLoadedFilesInfoStruct::TLoadedFilesInfoStruct() = default;

// The body of a destructor runs before the members are destroyed, which gives the order noted
// below. The files themselves stay on disk; DeleteFiles or CloseFiles has to be called first if
// they are to go.
TLoadedFilesInfoStruct::~TLoadedFilesInfoStruct() {
    // The locks go before the views, as a close has always done.
    ReleaseLocks();
}

// With working false the working copy stays unlocked. OpenDocument needs this because the copy of
// a WAV may still be writing to that file.
void TLoadedFilesInfoStruct::TakeLocks(bool working) {
    SourceLock.Take(SourcePath);
    if (working) WorkingLock.Take(WorkingPath);
    UndoLock.Take(UndoPath);
    RedoLock.Take(RedoPath);
}

void TLoadedFilesInfoStruct::ReleaseLocks() {
    SourceLock.Release();
    WorkingLock.Release();
    UndoLock.Release();
    RedoLock.Release();
}

// Removes what was made for a document that did not come about. The source file, its lock and the
// peak file beside it are left alone.
void TLoadedFilesInfoStruct::DeleteFiles() {
    WorkingLock.Release();
    UndoLock.Release();
    RedoLock.Release();
    DeleteIfExists(WorkingPath);
    if (!WorkingPath.empty()) DeleteIfExists(PeakFileNameBeside(WorkingPath));
    DeleteIfExists(UndoPath);
    DeleteIfExists(RedoPath);
}

// Ends the document's files according to its state. The temporary files go in every case; what
// differs is the fate of the peak files, which are kept only where they still describe the source.
void TLoadedFilesInfoStruct::CloseFiles() {
    // The locks go first: the source's date cannot be read while the document holds the file.
    ReleaseLocks();
    const std::string working = PeakFileNameBeside(WorkingPath);
    const bool isNew = FileState == fsNew;
    const bool isIsvarelle = Id3v2 && Id3v2->Genre() == "Isvarelle";
    // A new document's name has no folder: nothing beside it is ours, so nothing there is touched.
    const std::string source = isNew ? std::string() : PeakFileNameBeside(SourcePath);
    // Both peak files go. For a new document the source name is empty, so only the one beside the
    // working copy is touched.
    if (isNew || isIsvarelle) {
        DeleteIfExists(working);
        DeleteIfExists(source);
    } else if (FileState == fsModified) {
        // These peaks describe changes that were not saved; a peak file beside the source still
        // fits the source and stays.
        DeleteIfExists(working);
    } else if (FileState == fsSaved) {
        // The working copy matches the saved source, so its peaks move beside the source. An empty
        // peak file is not worth moving.
        if (vcl::FileExists(working) && GetFileSizeByName(working) != 0) {
            FILETIME sourceTime{};
            const bool dated = GetFileLastWriteTime(SourcePath, sourceTime);
            // The moved file gets the source's own write time; if that time could not be read, the
            // file keeps the one it has.
            if (MoveFileReplacing(working, source) && dated) SetFileLastWriteTime(source, sourceTime);
        }
        // Removes the peak file where it was empty or could not be moved; after a move there is
        // nothing left to delete.
        DeleteIfExists(working);
    }
    DeleteIfExists(WorkingPath);
    DeleteIfExists(UndoPath);
    DeleteIfExists(RedoPath);
}

// Moves the working copy to keepPath and takePath into its place. Undo passes the redo file as
// keepPath, redo the undo file. The result is 0 when both moves worked, 1 when the first failed
// and nothing changed, and 2 when the second failed and the first was reversed. No lock is
// released here, so callers do that beforehand.
int TLoadedFilesInfoStruct::SwapWorkingCopy(const std::string& keepPath, const std::string& takePath) {
    if (!MoveFileReplacing(WorkingPath, keepPath)) return 1;
    if (!MoveFileReplacing(takePath, WorkingPath)) {
        // Put the working copy back, so the document keeps its audio.
        MoveFileReplacing(keepPath, WorkingPath);
        return 2;
    }
    // Redo's step: the undo file holds the state before the current one again.
    if (keepPath == UndoPath) UndoStale = false;
    // Undo's step: the redo file holds the state after the current one again.
    if (keepPath == RedoPath) RedoStale = false;
    return 0;
}

// After a success there is no file at WorkingPath until the caller writes the new audio there.
bool TLoadedFilesInfoStruct::MoveWorkingToUndo() {
    // Replacing in one move: on failure the undo file and the working copy stay as they were.
    if (UndoPath.empty() || !MoveFileReplacing(WorkingPath, UndoPath)) return false;
    UndoStale = false;
    return true;
}

void TLoadedFilesInfoStruct::DropUndoStep() {
    // DeleteUndoFile leaves this flag alone, so it is set here; even if the file cannot be
    // deleted, HasUndoStep then answers false.
    UndoStale = true;
    DeleteUndoFile();
}

bool TLoadedFilesInfoStruct::HasUndoStep() const {
    // The undo file exists from the start as an empty temporary file, so its size, and not its
    // presence, shows whether it holds a step.
    return !UndoStale && !UndoPath.empty() && GetFileSizeByName(UndoPath) > 0;
}

bool TLoadedFilesInfoStruct::HasRedoStep() const {
    return !RedoStale && !RedoPath.empty() && GetFileSizeByName(RedoPath) > 0;
}

void TLoadedFilesInfoStruct::DeleteUndoFile() {
    if (UndoPath.empty()) return;
    UndoLock.Release();
    DeleteFileA(UndoPath.c_str());
}

void TLoadedFilesInfoStruct::DeleteRedoFile() {
    if (RedoPath.empty()) return;
    RedoLock.Release();
    // Another program may hold the file: what stays behind must never be taken for the next step.
    RedoStale = true;
    DeleteFileA(RedoPath.c_str());
}

// Compares addresses and never looks into the document, so a pointer to one already closed can be
// passed as well. Null gives -1 too.
int TDocumentList::IndexOf(const TLoadedFilesInfoStruct* document) const {
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].get() == document) return static_cast<int>(i);
    return -1;
}

TLoadedFilesInfoStruct* TDocumentList::Add(std::unique_ptr<TLoadedFilesInfoStruct>& document) {
    // The slot is made first because only this step can throw. If it does, the caller still owns
    // the document and can delete its files; the move that follows cannot fail.
    documents_.push_back(nullptr);
    documents_.back() = std::move(document);
    return documents_.back().get();
}

// Hands the document to the caller; the index must be valid. Later documents move down by one, so
// the buttons need ArrangeDocumentButtons afterwards.
std::unique_ptr<TLoadedFilesInfoStruct> TDocumentList::Take(size_t index) {
    std::unique_ptr<TLoadedFilesInfoStruct> document = std::move(documents_[index]);
    documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(index));
    return document;
}


// Scales the file size by the ratio of the decoded bit rate to the file's own: 1,000,000 bytes at
// a tenth of the decoded rate give 10,000,000. An unknown rate gives the file size itself, which
// is also what a WAV gets.
uint64_t EstimateDecodedSize(uint64_t fileSize, uint64_t bitsPerSecond) {
    if (bitsPerSecond == 0) return fileSize;
    // Multiplied before dividing, so that the ratio is not cut to a whole number first.
    return fileSize * kDecodedBitsPerSecond / bitsPerSecond;
}

// Length of the whole tag with its 10 header bytes, or 0 when the header does not start with
// "ID3".
uint64_t Id3v2TagLength(const uint8_t header[10]) {
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    uint64_t size = 0;
    // Each size byte carries seven bits, the highest bit being unused. The bytes 0, 0, 2, 1 give 2
    // * 128 + 1 = 257, so the tag is 267 bytes long, or 277 with a footer.
    for (int i = 6; i < 10; ++i) size = (size << 7) | (header[i] & 0x7Fu);
    // A footer (a flag of version 4) follows the body.
    return 10 + size + ((header[5] & 0x10u) ? 10 : 0);
}

// The smallest of the three is what can be read: with 5000 bytes declared, 3000 present and a tag
// of 267, the result is 267. A chunk header that claims too much therefore cannot lead past the
// end of the file.
uint64_t Id3ChunkReadLength(uint64_t declared, uint64_t present, uint64_t tagLength) {
    return std::min({declared, present, tagLength});
}

bool GetFolderFreeSpace(const std::string& folder, uint64_t& freeBytes) {
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &totalFree)) return false;
    // This is the space open to the current user, which a quota can make smaller than the free
    // space of the volume. On failure freeBytes keeps its old value.
    freeBytes = available.QuadPart;
    return true;
}


// Gives the document both kinds of tag from whichever one the file has; the ID3v2 tag wins when
// both are there. A file without tags also returns None and leaves the document's tags as they
// were, so None does not mean that a tag was found.
TStringId ReadMp3DocumentTags(TLoadedFilesInfoStruct& document, const std::string& path) {
    std::unique_ptr<TID3v2> v2;
    std::unique_ptr<TID3v1> v1;
    try {
        v2.reset(new TID3v2());
        v1.reset(new TID3v1());
    } catch (const std::bad_alloc&) {
        return kMsgTagObjects;
    }
    v2->ReadTag(path);
    v1->ReadTag(path);
    // Limits the text handed to the ID3v1 object to 255 characters.
    auto cut = [](const std::string& text) { return text.substr(0, 255); };
    if (v2->TagFound()) {
        v1->SetTitle(cut(v2->Title()));
        v1->SetArtist(cut(v2->Artist()));
        v1->SetAlbum(cut(v2->Album()));
        v1->SetTrack(v2->Track());
        v1->SetYear(cut(v2->Year()));
        v1->SetComment(cut(v2->Comment()));
    } else if (v1->TagFound()) {
        std::string genre;
        v1->GenreName(genre);
        v2->SetTitle(v1->Title());
        v2->SetArtist(v1->Artist());
        v2->SetAlbum(v1->Album());
        v2->SetTrack(v1->Track());
        v2->SetYear(v1->Year());
        v2->SetGenre(genre);
        v2->SetComment(v1->Comment());
        // The older tag has no such fields, so they are set to empty explicitly.
        v2->SetComposer("");
        v2->SetCopyright("");
        v2->SetLanguage("");
        v2->SetLink("");
    } else {
        return TStringId::None;
    }
    // The tags move into the document only at the end, so it gets both or neither.
    document.Id3v2 = std::move(v2);
    document.Id3v1 = std::move(v1);
    return TStringId::None;
}

// Decodes an MP3 into the working file and then reads its bit rate and tags. The codec is checked
// first, so nothing is written when it is missing. The decoder comes in as a function, which keeps
// this step free of any window.
TStringId ReadMp3Document(TLoadedFilesInfoStruct& document, const std::string& path, const std::string& working,
                          const TMp3Decode& decode) {
    if (!IsConversionPossible(path.c_str())) return kMsgMp3CodecMissing;
    const int32_t code = decode(path, working);
    if (code != 0) return Mp3DecodeErrorToMessageId(code);
    document.BitRate = GetBitRateOfMp3File(path.c_str());
    return ReadMp3DocumentTags(document, path);
}

std::string TMainForm::GetTempWaveFileName() {
    std::string folder = TempFilesFolder();
    char name[MAX_PATH + 1] = {};
    // With 0 as its number the call picks an unused name and creates an empty file under it, which
    // reserves the name. Each successful call therefore leaves a file that somebody has to delete.
    // An empty result means failure.
    if (folder.empty() || GetTempFileNameA(folder.c_str(), "KTR32", 0, name) == 0) return std::string();
    // The name is the file the call made: a folder that takes no file (read-only, out of entries) has
    // given a name without one.
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) return std::string();
    return name;
}

std::string TMainForm::GetTempWaveFileNameOrRefuse() {
    const std::string name = GetTempWaveFileName();
    if (name.empty()) ShowResourceMessage(TStringId(123), MB_ICONERROR | MB_OK);
    return name;
}

// Numbers are not handed out again after a close, so an id kept by a workspace copy cannot come to
// mean a later document.
int32_t TMainForm::NewDocumentId() { return ++FLastDocumentId; }

// Ignores case, as Windows file names do. Without a current document the answer is -1 and the list
// is not searched.
int TMainForm::FindDocumentByPath(const std::string& path) {
    if (!FCurrentDocument) return -1;
    for (size_t i = 0; i < FDocuments.size(); ++i)
        if (vcl::SameText(FDocuments[i]->SourcePath, path)) return static_cast<int>(i);
    return -1;
}

// Null when the document has been closed since the id was noted, so callers have to check.
TLoadedFilesInfoStruct* TMainForm::FindDocumentById(int32_t id) {
    for (TLoadedFilesInfoStruct* document : FDocuments)
        if (document->Id == id) return document;
    return nullptr;
}

int TMainForm::IndexOfDocument(const TLoadedFilesInfoStruct* document) const { return FDocuments.IndexOf(document); }

void TMainForm::CreateDocumentCommands() {
    FileNewMenu->OnClick = [this](vcl::TObject* sender) { FileNewMenuClick(sender); };
    FileOpenMenu->OnClick = [this](vcl::TObject* sender) { FileOpenMenuClick(sender); };
    FileCloseMenu->OnClick = [this](vcl::TObject* sender) { FileCloseMenuClick(sender); };
    FileCloseAllMenu->OnClick = [this](vcl::TObject* sender) { FileCloseAllMenuClick(sender); };
}

// Makes a document's wave view in the image of WaveformBase, which serves as the pattern for
// place, anchors and colours. The view starts hidden and is shown by ShowDocumentViews. Failures
// are reported here, so callers only pass the code on.
TStringId TMainForm::CreateDocumentView(std::unique_ptr<TKTR32WaveDisplay>& view) {
    view.reset();
    try {
        view.reset(new TKTR32WaveDisplay(WaveformBase->Owner()));
        view->SetParent(WaveformBase->Parent());
        view->SetBounds(WaveformBase->Left(), WaveformBase->Top(), WaveformBase->Width(), WaveformBase->Height());
        view->SetAnchors(WaveformBase->Anchors());
        view->SetBackGroundColor(WaveformBase->BackGroundColor());
        view->SetWaveFormColor(WaveformBase->WaveFormColor());
        view->SetSelectionBackGroundColor(WaveformBase->SelectionBackGroundColor());
        view->SetSelectionWaveFormColor(WaveformBase->SelectionWaveFormColor());
        view->SetAxisColor(WaveformBase->AxisColor());
        view->SetCaretColor(WaveformBase->CaretColor());
        view->OnClick = WaveformBase->OnClick;
        view->OnCaretPositionChange = [this](vcl::TObject* sender) { WaveformBaseCaretPositionChange(sender); };
        view->OnSelection = [this](vcl::TObject* sender, uint32_t a, uint32_t b) { WaveformBaseSelection(sender, a, b); };
        view->TabStop = true;
        view->TabOrder = static_cast<int>(FDocuments.size()) + 1;
        view->Tag = static_cast<int>(FDocuments.size()) + 1;
        view->SetNoSamplePresentText("No sample present");
        view->SetVisible(false);
    } catch (const std::exception&) {
        // Destroys a view that was only partly set up, so the caller never sees one.
        view.reset();
        ShowResourceMessage(kMsgCannotCreateView, MB_ICONERROR | MB_OK);
        return kMsgCannotCreateView;
    }
    return TStringId::None;
}

// Does for the overview what CreateDocumentView does for the wave view, with OverviewBase as the
// pattern.
TStringId TMainForm::CreateDocumentOverview(std::unique_ptr<TKTR32Overview>& overview) {
    overview.reset();
    try {
        overview.reset(new TKTR32Overview(OverviewBase->Owner()));
        overview->SetParent(OverviewBase->Parent());
        overview->SetBounds(OverviewBase->Left(), OverviewBase->Top(), OverviewBase->Width(), OverviewBase->Height());
        overview->SetAnchors(OverviewBase->Anchors());
        overview->SetBackGroundColor(OverviewBase->BackGroundColor());
        overview->SetWaveFormColor(OverviewBase->WaveFormColor());
        overview->SetSelectionBackGroundColor(OverviewBase->SelectionBackGroundColor());
        overview->SetSelectionWaveFormColor(OverviewBase->SelectionWaveFormColor());
        overview->SetAxisColor(OverviewBase->AxisColor());
        overview->SetCaretColor(OverviewBase->CaretColor());
        overview->OnFramePosSizeChange = [this](vcl::TObject* sender) { OverviewBaseFramePosSizeChange(sender); };
        overview->OnCaretPositionChange = [this](vcl::TObject* sender) { WaveformBaseCaretPositionChange(sender); };
        // The Tab key passes over the overview and stops at the wave view.
        overview->TabStop = false;
        overview->Tag = static_cast<int>(FDocuments.size()) + 1;
        overview->SetNoSamplePresentText("No sample present");
        overview->SetVisible(false);
    } catch (const std::exception&) {
        overview.reset();
        ShowResourceMessage(kMsgCannotCreateOverview, MB_ICONERROR | MB_OK);
        return kMsgCannotCreateOverview;
    }
    return TStringId::None;
}

// The document's item in the Window menu, checked as the current one.
static TStringId AddDocumentWindowItem(TMainForm* form, TLoadedFilesInfoStruct* document, const std::string& caption) {
    vcl::TMenuItem* item = nullptr;
    try {
        item = vcl::NewItem(form, caption);
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgMenuItem, MB_ICONERROR | MB_OK);
        return kMsgMenuItem;
    }
    item->SetRadioItem(true);
    item->SetGroupIndex(2);
    // The item looks its document up by address at the time of the click, so unlike the buttons it
    // needs no renumbering when others close. The document owns the item, which therefore does not
    // outlive the pointer it holds.
    item->OnClick = [form, document](vcl::TObject*) {
        if (document == form->State().FCurrentDocument || form->State().FRecording) return;
        int index = form->IndexOfDocument(document);
        if (index < 0) return;
        if (form->ActivateDocument(index, false) != TResult(kMsgInvalidDocumentIndex) && form->State().FPlaying) form->StopPlayBack();
    };
    form->MenuItems().WindowMenu->Add(item);
    // Done once the item is in the menu, because a radio item unchecks only the siblings it has
    // there.
    item->SetChecked(true);
    // From here on the item is destroyed together with the document.
    document->WindowItem.reset(item);
    return TStringId::None;
}

void TMainForm::TakeDocumentLocks(TLoadedFilesInfoStruct* document, bool working) { document->TakeLocks(working); }

void TMainForm::ReleaseDocumentLocks(TLoadedFilesInfoStruct* document) { document->ReleaseLocks(); }

// Exchanges the visible pair of views. A null document brings back the two base views; a null
// previous is for callers whose earlier document is already gone or has nothing to hide.
void TMainForm::ShowDocumentViews(TLoadedFilesInfoStruct* document, TLoadedFilesInfoStruct* previous) {
    if (previous && previous != document) {
        if (previous->View) {
            // A hidden view must not go on answering the keyboard in place of the visible one.
            previous->View->SetEnableKeyboardSupport(false);
            previous->View->SetVisible(false);
        }
        if (previous->Overview) previous->Overview->SetVisible(false);
    }
    if (document) {
        WaveformBase->SetVisible(false);
        OverviewBase->SetVisible(false);
        if (document->View) {
            document->View->SetEnableKeyboardSupport(true);
            document->View->SetVisible(true);
        }
        if (document->Overview) document->Overview->SetVisible(true);
    } else {
        WaveformBase->SetVisible(true);
        OverviewBase->SetVisible(true);
    }
}

void TMainForm::UpdateDocumentCaption() {
    if (!FCurrentDocument) {
        SetCaption(kMessageCaption);
        return;
    }
    // Built from the source path, so it has to be called again whenever that path or the workspace
    // state changes.
    std::string caption = kTitlePrefix + vcl::ExtractFileName(FCurrentDocument->SourcePath);
    if (FCurrentDocument->WorkspaceState == wsReadOnly) caption += " (Read Only)";
    SetCaption(caption);
}

// Undoes a failed open: the record and everything made for it go, the previous document is current
// again. Returns the code.
TResult TMainForm::FailOpen(TLoadedFilesInfoStruct* document, TLoadedFilesInfoStruct* previous, TResult code) {
    // The running copy writes to the working file that is deleted below, so it is stopped first.
    if (document->WorkspaceState == wsCopying) CancelWorkspaceCopy(document->Id);
    const int index = IndexOfDocument(document);
    std::unique_ptr<TLoadedFilesInfoStruct> failed;
    if (index >= 0) failed = FDocuments.Take(static_cast<size_t>(index));
    // Checked by address, so a previous document closed in the meantime is dropped instead of
    // used.
    if (IndexOfDocument(previous) < 0) previous = nullptr;
    if (failed) {
        // The files go while the record still knows their paths; destroying it then removes its
        // views, button and menu item.
        failed->DeleteFiles();
        failed.reset();
    }
    FCurrentDocument = previous;
    // The failed document's views no longer exist, so there is nothing to hide and null is passed.
    ShowDocumentViews(previous, nullptr);
    // The failed document's item had taken the check mark of the group.
    if (previous && previous->WindowItem) previous->WindowItem->SetChecked(true);
    MarkDocumentButtons(previous);
    ArrangeDocumentButtons();
    return code;
}

void TMainForm::FileNewMenuClick(vcl::TObject* sender) {
    if (FRecording) return;
    TCommandBusyScope busy;
    // Playback stops only once the new document exists, so a cancelled dialog leaves the sound
    // running.
    if (NewDocumentCommand() == TStringId::None && FPlaying) StopPlayBack();
}

TStringId TMainForm::NewDocumentCommand() {
    // These values are what the dialog starts from: 44100 Hz, 16 bits, stereo.
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t channels = 2;
    if (!dialogs_->ChooseNewDocumentFormat(rate, bits, channels)) {
        FileExportMenu->SetEnabled(false);
        return kMsgCancelled;
    }
    FNewDocumentFormat = MakePcmFormat(rate, bits, channels);
    // FDocumentsCreated grows only on success, so a failed attempt leaves its number for the next
    // one.
    const TStringId result = CreateNewDocument("Untitled" + vcl::IntToStr(FDocumentsCreated + 1) + ".wav");
    if (result != TStringId::None) return result;
    SetCommandState(2);
    // The engine's functions are pointers that may be null, so each is tested before it is called;
    // without the function, Paste stays off.
    EditPasteMenu->SetEnabled(PlayerEngine.AudioEditCanPaste && PlayerEngine.AudioEditCanPaste() != 0);
    FileExportMenu->SetEnabled(false);
    return TStringId::None;
}

// Makes an empty document in the format last put in FNewDocumentFormat and makes it current. The
// record stays outside the list until it is complete, so an earlier failure needs only its files
// deleted; the views, button and menu item go with the record on return.
TStringId TMainForm::CreateNewDocument(const std::string& name) {
    std::unique_ptr<TLoadedFilesInfoStruct> record;
    try {
        record.reset(new TLoadedFilesInfoStruct());
    } catch (const std::bad_alloc&) {
        ShowResourceMessage(kMsgOutOfMemory, MB_ICONERROR | MB_OK);
        return kMsgOutOfMemory;
    }
    TLoadedFilesInfoStruct* document = record.get();
    const WAVEFORMATEX format = FNewDocumentFormat;
    document->Id = NewDocumentId();
    document->WorkingPath = GetTempWaveFileName();
    document->WorkspaceState = wsReady;
    if (document->WorkingPath.empty()) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        return kMsgTempFile;
    }
    // Writes a wave file without sound over the empty file that reserved the name.
    TStringId code = CreateEmptyWaveFile(document->WorkingPath, format.nSamplesPerSec, format.wBitsPerSample,
                                         format.nChannels);
    if (code != TStringId::None) {
        ShowResourceMessage(code, MB_ICONERROR | MB_OK);
        DeleteIfExists(document->WorkingPath);
        return code;
    }
    document->SourcePath = name;
    document->UndoPath = GetTempWaveFileName();
    document->RedoPath = GetTempWaveFileName();
    document->FileState = fsNew;
    if (document->UndoPath.empty() || document->RedoPath.empty()) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        // Either name may be the missing one; DeleteFiles skips paths that are empty.
        record->DeleteFiles();
        return kMsgTempFile;
    }

    // Each step runs only if the one before it worked, and each shows its own message, so none is
    // added below.
    code = CreateDocumentView(document->View);
    if (code == TStringId::None) code = CreateDocumentOverview(document->Overview);
    if (code == TStringId::None) code = AddDocumentWindowItem(this, document, name);
    if (code == TStringId::None) code = CreateDocumentButton(document->Button, name, name);
    if (code != TStringId::None) {
        record->DeleteFiles();
        return code;
    }

    document->FileInfo.milliseconds = 0;
    document->FileInfo.rate = format.nSamplesPerSec;
    document->FileInfo.bits = format.wBitsPerSample;
    document->FileInfo.channels = format.nChannels;
    document->Format = format;

    // Noted before FCurrentDocument changes, since its views still have to be hidden.
    TLoadedFilesInfoStruct* previous = FCurrentDocument;
    try {
        FDocuments.Add(record);
    } catch (const std::bad_alloc&) {
        // The record is still whole here, because a failed Add does not take it over.
        record->DeleteFiles();
        ShowResourceMessage(kMsgNoResource, MB_ICONERROR | MB_OK);
        return kMsgNoResource;
    }
    ShowDocumentViews(document, previous);
    document->View->Repaint();
    // Set before the buttons are arranged, as ArrangeDocumentButtons does nothing without a
    // current document.
    FCurrentDocument = document;
    MarkDocumentButtons(document);
    ArrangeDocumentButtons();

    ShowViewInformation(document);
    UpdateDocumentCaption();
    FDocumentsCreated += 1;

    // The working copy is already complete, so it is locked along with the others.
    TakeDocumentLocks(document, true);
    songInfoMenu->SetEnabled(true);
    songInfoButton.SetEnabled(true);
    songInfoButton.SetCaption("Change Song Info...");
    return TStringId::None;
}

void TMainForm::FileOpenMenuClick(vcl::TObject* sender) {
    if (FRecording) return;
    TCommandBusyScope busy;
    vcl::TOpenDialog dialog(this);
    dialog.Filter = "Wave Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3|All Supported Media Types |*.mp3;*.wav";
    dialog.Options |= vcl::ofAllowMultiSelect;
    const bool chosen = dialogs_->ExecuteOpenDialog(dialog, Handle());
    if (!chosen) return;

    // Playback goes on while the dialog is open and stops only when files have been chosen.
    if (FPlaying) StopPlayBack();
    const int count = dialog.Files.Count();
    bool offered = false;
    TResult result;
    for (int i = 0; i < count; ++i) {
        // Noted anew for each file, so a failure goes back to the last file that opened and not to
        // the document from before the dialog.
        TLoadedFilesInfoStruct* remembered = FCurrentDocument;
        result = OpenDocument(dialog.Files.Get(i));
        if (result.Ok()) continue;
        if (IndexOfDocument(remembered) < 0) remembered = nullptr;
        FCurrentDocument = remembered;
        ShowDocumentViews(remembered, nullptr);
        // With several MP3 files and no codec the question is asked once, and the loop goes on
        // with the remaining files.
        if (result == TResult(kMsgMp3CodecMissing) && !offered) {
            offered = true;
            std::string text = LoadResourceString(kMsgMp3CodecMissing);
            if (vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_YESNO) == IDYES)
                OpenLink(Handle(), "?url=ktrmp3codec");
        }
        if (count == 1) return;
    }
    if (result.Ok() && FCurrentDocument) WaveformBase->SetVisible(false);
}

// Opens a file as a document or activates it if it is already open. The order is: check codec and
// space, enter the record in the list, fill the working copy, make the views, build the peaks,
// then show it. The previous document's views are hidden only after everything has worked.
TResult TMainForm::OpenDocument(const std::string& path) {
    // An empty path is not an error; nothing is opened and the result counts as success.
    if (path.empty()) return TResult();
    if (!vcl::FileExists(path)) {
        ShowResourceMessage(kMsgFileMissing, {path}, MB_ICONERROR | MB_OK);
        return kMsgFileMissing;
    }
    int open = FindDocumentByPath(path);
    // The same file is never opened as a second document, which would compete with the first for
    // it.
    if (open >= 0) return ActivateDocument(open, false);

    const std::string extension = vcl::ExtractFileExt(path);
    const bool isWma = vcl::SameText(extension, ".wma");
    const bool isMp3 = vcl::SameText(extension, ".mp3");

    // The space check: the decoded size against the free space of the temp folder's own volume.
    uint64_t bitsPerSecond = 0;
    int32_t wmaBitRate = 0;
    if (isWma) {
        if (!WmatoWaveForm || WmatoWaveForm->LoadWmaEngine() != 0) {
            int answer = vcl::ShowMessageBox(Handle(), kWmaCodecText, "Codec Not Found", MB_ICONINFORMATION | MB_YESNO);
            if (answer == IDYES) OpenLink(Handle(), "/wmasupport/");
            return TModalAnswer(answer);
        }
        TWmaFileInfo info{};
        // Cuts a longer path to the size of the field and always ends it with a zero.
        lstrcpynA(info.FilePath, path.c_str(), sizeof(info.FilePath));
        if (WmaGetFileInfo(&info) != 0) {
            vcl::ShowMessageBox(Handle(), "Warning: Cannot open file. The file has Copy protection", kMessageCaption,
                                MB_ICONERROR | MB_OK);
            return kMsgCopyProtected;
        }
        // Kept aside because the document that will carry it does not exist yet.
        wmaBitRate = info.BitRate;
        if (info.BitRate > 0) bitsPerSecond = static_cast<uint64_t>(info.BitRate);
    } else if (isMp3) {
        int32_t kbits = GetBitRateOfMp3File(path.c_str());
        // The MP3 rate comes in thousands: 128 becomes 128000 bits per second. The WMA rate above
        // is used as it is.
        if (kbits > 0) bitsPerSecond = static_cast<uint64_t>(kbits) * 1000u;
    }
    const uint64_t estimate = EstimateDecodedSize(GetFileSizeByName(path), bitsPerSecond);
    uint64_t freeBytes = 0;
    // When the free space cannot be found out, the check is left out and the opening goes on.
    if (disk_->FreeBytes(TempFilesFolder(), freeBytes) && freeBytes < estimate) {
        vcl::ShowMessageBox(Handle(), kLowSpaceText, kMessageCaption, MB_ICONERROR | MB_OK);
        return kMsgOutOfMemory;
    }

    TLoadedFilesInfoStruct* previous = FCurrentDocument;
    TLoadedFilesInfoStruct* document = nullptr;
    {
        std::unique_ptr<TLoadedFilesInfoStruct> record;
        try {
            record.reset(new TLoadedFilesInfoStruct());
        } catch (const std::bad_alloc&) {
            ShowResourceMessage(kMsgOutOfMemory, MB_ICONERROR | MB_OK);
            return kMsgOutOfMemory;
        }
        try {
            // From here on the list owns the record, so every later failure has to go through
            // FailOpen to take it out again. If Add throws, the record is still owned here and is
            // freed on return.
            document = FDocuments.Add(record);
        } catch (const std::bad_alloc&) {
            ShowResourceMessage(kMsgNoResource, MB_ICONERROR | MB_OK);
            return kMsgNoResource;
        }
    }
    document->Id = NewDocumentId();
    const std::string working = GetTempWaveFileName();
    document->WorkingPath = working;
    if (working.empty()) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        return FailOpen(document, previous, kMsgTempFile);
    }

    // A WAV needs neither branch; its working copy is started further down, once its peaks are
    // built.
    if (isWma) {
        const TStringId code = WmatoWaveForm->ConvertWmaToWave(working, path, "Importing WMA File");
        if (code != TStringId::None) return FailOpen(document, previous, code);
    } else if (isMp3) {
        const TStringId read = ReadMp3Document(*document, path, working, [](const std::string& source, const std::string& target) {
            return ConvertMp3ToWave(source, target, "Arvane Audio Kestrune MP3 To Wave Conversion");
        });
        if (read == kMsgTagObjects) ShowResourceMessage(kMsgTagObjects, MB_ICONERROR | MB_OK);
        if (read != TStringId::None) return FailOpen(document, previous, read);
    }

    document->SourcePath = path;
    document->UndoPath = GetTempWaveFileName();
    document->RedoPath = GetTempWaveFileName();
    // The working copy will match the source, and CloseFiles relies on this state to keep the
    // peaks.
    document->FileState = fsSaved;
    document->SourceFormat = isWma ? sfWma : isMp3 ? sfMp3 : sfWav;
    if (document->UndoPath.empty() || document->RedoPath.empty()) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        return FailOpen(document, previous, kMsgTempFile);
    }
    if (isWma) document->BitRate = wmaBitRate;
    // --- save: a WAV's tag lives in its "id3 " chunk; without one the document has no tag ---
    if (!isMp3 && !isWma) {
        std::unique_ptr<TID3v2> tag;
        try {
            tag.reset(new TID3v2());
        } catch (const std::exception&) {
            ShowResourceMessage(kMsgTagObjects, MB_ICONERROR | MB_OK);
            return FailOpen(document, previous, kMsgTagObjects);
        }
        // Without a readable chunk the tag object is dropped and Id3v2 stays null.
        if (ReadId3ChunkFromWave(path, tag.get(), &document->Id3ChunkTag) == TStringId::None)
            document->Id3v2 = std::move(tag);
    }
    // --- end save ---

    TStringId made = CreateDocumentView(document->View);
    if (made != TStringId::None) return FailOpen(document, previous, made);
    FCurrentDocument = document;
    made = CreateDocumentOverview(document->Overview);
    if (made == TStringId::None) made = AddDocumentWindowItem(this, document, vcl::ExtractFileName(path));
    if (made == TStringId::None) made = CreateDocumentButton(document->Button, vcl::ExtractFileName(path), std::string());
    // Hidden while the file loads; ArrangeDocumentButtons shows it at the end.
    if (made == TStringId::None) document->Button->SetVisible(false);
    if (made != TStringId::None) return FailOpen(document, previous, made);

    // A WAV is shown from its source while its working copy is made; a decoded file is its own copy.
    const std::string shown = document->SourceFormat == sfWav ? path : working;
    const TResult peaks = BuildPeaksWithProgress(document->View.get(), shown, true, kBuildingPeaks, true);
    if (peaks.Failed()) return FailOpen(document, previous, peaks);
    const TDisplayCode rendered = RenderView(document->View.get(), document->View->MaxZoomLevel(), 0);
    if (rendered != TDisplayCode::Ok) {
        ShowResourceMessage(DisplayErrorToStringId(rendered), MB_ICONERROR | MB_OK);
        return FailOpen(document, previous, rendered);
    }
    BuildOverview(document->Overview.get(), shown);

    if (document->SourceFormat == sfWav) {
        // Set before the copy starts; set afterwards, it could overwrite a state that the end of a
        // quick copy had already put there.
        document->WorkspaceState = wsCopying;
        const TStringId started = StartWorkspaceCopy(path, working, document->Id);
        if (started != TStringId::None) {
            // FailOpen cancels a copy only in the state wsCopying, and here none was started.
            document->WorkspaceState = wsReadOnly;
            return FailOpen(document, previous, started);
        }
    } else {
        document->WorkspaceState = wsReady;
    }

    const TEngineCode info = TEngineCode(
        PlayerEngine.AudioGetFileInfo ? PlayerEngine.AudioGetFileInfo(&document->FileInfo, shown.c_str(), 0, 1) : 100);
    if (info != TEngineCode::Ok) {
        // Cleaned up before the message, so the previous document is already back while the box is
        // open.
        FailOpen(document, previous, info);
        ShowResourceMessage(CorvashErrorToStringId(info), MB_ICONERROR | MB_OK);
        return info;
    }
    document->Format = MakePcmFormat(document->FileInfo.rate, document->FileInfo.bits, document->FileInfo.channels);

    ShowDocumentViews(document, previous);
    MarkDocumentButtons(document);
    ArrangeDocumentButtons();
    FocusView();
    ShowViewInformation(document);
    UpdateDocumentCaption();
    SetCommandState(3);
    EditPasteMenu->SetEnabled(PlayerEngine.AudioEditCanPaste && PlayerEngine.AudioEditCanPaste() != 0);

    // The working copy of a WAV may still be in the making, so it is left unlocked.
    TakeDocumentLocks(document, false);
    // Temporary files end in .tmp and would soon be dead entries in the list.
    if (!vcl::SameText(extension, ".tmp")) {
        // The menu is rebuilt right after the write, because its items refer to the registry
        // values by number. A failure here does not undo the opening.
        AddRecentFile(path);
        RebuildRecentFilesMenu();
    }
    songInfoMenu->SetEnabled(true);
    songInfoButton.SetEnabled(true);
    songInfoButton.SetCaption("Change Song Info...");
    return TResult();
}

// Turns a finished wave file into a new, unsaved document and takes the file over: it becomes the
// working copy and is deleted with the document. Callers that want to keep their file use
// OpenCopyAsNewDocument. An empty title gives the next "Untitled" name.
TResult TMainForm::OpenWaveAsNewDocument(const std::string& path, const std::string& title) {
    if (!vcl::FileExists(path)) {
        ShowResourceMessage(kMsgFileMissing, {path}, MB_ICONERROR | MB_OK);
        return kMsgFileMissing;
    }
    std::string name = title.empty() ? "Untitled" + vcl::IntToStr(FDocumentsCreated + 1) + ".wav" : title;
    const TStringId result = CreateNewDocument(name);
    if (result != TStringId::None) {
        // The file was handed over to become a document; with none made it would stay behind for good.
        DeleteIfExists(path);
        return result;
    }
    // CreateNewDocument adds at the end of the list, so the last document is the one just made.
    TLoadedFilesInfoStruct* document = FDocuments.back();

    // From here on the file is the document's working copy: closing the document, also after a
    // failure below, deletes it.
    document->WorkingLock.Release();
    DeleteIfExists(document->WorkingPath);
    document->WorkingPath = path;

    // Closes the document again and passes the code on. The document is gone afterwards, so each
    // use returns at once.
    auto closeAgain = [this, document](TResult code) {
        int index = IndexOfDocument(document);
        if (index >= 0) CloseDocumentByIndex(index);
        ArrangeDocumentButtons();
        return code;
    };

    try {
        document->Id3v2.reset(new TID3v2());
        document->Id3v1.reset(new TID3v1());
    } catch (const std::exception&) {
        document->Id3v2.reset();
        document->Id3v1.reset();
        ShowResourceMessage(kMsgTagObjects, MB_ICONERROR | MB_OK);
        return closeAgain(kMsgTagObjects);
    }
    // A ripped track carries the song information of its disc in its "id3 " chunk.
    if (ReadId3ChunkFromWave(path, document->Id3v2.get(), &document->Id3ChunkTag) != TStringId::None) {
        // All three are cleared, so that nothing half read is left as the document's tag.
        document->Id3v2.reset();
        document->Id3v1.reset();
        document->Id3ChunkTag.clear();
    }

    const TResult peaks = BuildPeaksWithProgress(document->View.get(), path, false, kBuildingPeaks, true);
    if (peaks.Failed()) return closeAgain(peaks);
    const TDisplayCode rendered = RenderView(document->View.get(), document->View->MaxZoomLevel(), 0);
    if (rendered != TDisplayCode::Ok) {
        ShowResourceMessage(DisplayErrorToStringId(rendered), MB_ICONERROR | MB_OK);
        return closeAgain(rendered);
    }
    BuildOverview(document->Overview.get(), path);
    const TEngineCode info = TEngineCode(
        PlayerEngine.AudioGetFileInfo ? PlayerEngine.AudioGetFileInfo(&document->FileInfo, path.c_str(), 0, 1) : 100);
    if (info != TEngineCode::Ok) {
        ShowResourceMessage(CorvashErrorToStringId(info), MB_ICONERROR | MB_OK);
        return closeAgain(info);
    }
    // Replaces the format chosen for the empty document by that of the actual file.
    document->Format = MakePcmFormat(document->FileInfo.rate, document->FileInfo.bits, document->FileInfo.channels);
    // The other locks are still held from CreateNewDocument and are kept; this call adds the one
    // on the exchanged working copy.
    TakeDocumentLocks(document, true);

    ShowViewInformation(document);
    WaveformBaseCaretPositionChange(document->View.get());
    SetCommandState(7);
    FileSaveMenu->SetEnabled(true);
    EditPasteMenu->SetEnabled(PlayerEngine.AudioEditCanPaste && PlayerEngine.AudioEditCanPaste() != 0);
    return TResult();
}

// Leaves the given file untouched by working on a temporary copy of it.
TResult TMainForm::OpenCopyAsNewDocument(const std::string& path) {
    if (!vcl::FileExists(path)) {
        ShowResourceMessage(kMsgFileMissing, {path}, MB_ICONERROR | MB_OK);
        return kMsgFileMissing;
    }
    const std::string copy = GetTempWaveFileName();
    if (copy.empty()) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        return kMsgTempFile;
    }
    const TStringId copied = CopyFileWithProgressDialog(path, copy, "Creating Workspace...");
    if (copied != TStringId::None) {
        // The file exists even if nothing was copied, since asking for the name created it.
        DeleteIfExists(copy);
        ShowResourceMessage(copied, MB_ICONERROR | MB_OK);
        return copied;
    }
    // The copy now belongs to the new document, which also deletes it on failure, so nothing is
    // cleaned up here.
    return OpenWaveAsNewDocument(copy, std::string());
}
