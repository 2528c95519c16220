// The editor's documents: new documents, opening files, showing a wave file as a new document, the
// temp names of working copies, and making a document current or closing it.
#include "editor/Documents.h"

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

constexpr int kMsgCannotCreateView = 141;
constexpr int kMsgInvalidDocumentIndex = 143;
constexpr int kMsgNoResource = 158;
constexpr int kMsgMenuItem = 159;
constexpr int kMsgFileMissing = 184;
constexpr int kMsgCannotCreateOverview = 190;
constexpr int kMsgTempFile = 177;
constexpr int kMsgMp3CodecMissing = 229;
constexpr int kMsgCopyProtected = 489;
constexpr int kMsgTagObjects = 484;

constexpr const char* kTitlePrefix = "Arvane Audio Kestrune: ";
constexpr const char* kLowSpaceText =
    "Warning : There is not enough free space on your temporary drive. It is recommended to make more free space "
    "available, and try again.?";
constexpr const char* kWmaCodecText =
    "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
    "Do you want to download this component now?\r\n"
    "Please make sure you are connected to the Internet before pressing the Yes button";
constexpr const char* kBuildingPeaks = "Building Peaks...";

bool DefaultNewDocumentFormat(uint32_t& rate, uint16_t& bits, uint16_t& channels) {
    // The recording format dialog once it exists; its defaults before.
    if (RecSettingsForm) {
        if (RecSettingsForm->ShowModal() != vcl::mrOk) return false;
        rate = static_cast<uint32_t>(RecSettingsForm->FSampleRate);
        bits = RecSettingsForm->FBitsPerSample;
        channels = RecSettingsForm->FChannels;
        return true;
    }
    rate = 44100;
    bits = 16;
    channels = 2;
    return true;
}

void DeleteIfExists(const std::string& path) {
    if (!path.empty()) DeleteFileA(path.c_str());
}

void CloseLock(HMMIO& lock) {
    if (lock) CloseWaveFileMmio(lock);
    lock = nullptr;
}

void OpenLink(HWND owner, const std::string& url) {
    std::string link;
    BuildWebLink(url, link);
    if (!link.empty()) ShellExecuteA(owner, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

bool (*TMainForm::ChooseNewDocumentFormat)(uint32_t& rate, uint16_t& bits, uint16_t& channels) =
    DefaultNewDocumentFormat;
bool (*TMainForm::OpenFileDialogHook)(vcl::TOpenDialog& dialog) = nullptr;

uint64_t EstimateDecodedSize(uint64_t fileSize, uint64_t bitsPerSecond) {
    if (bitsPerSecond == 0) return fileSize;
    return fileSize * kDecodedBitsPerSecond / bitsPerSecond;
}

bool GetFolderFreeSpace(const std::string& folder, uint64_t& freeBytes) {
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &totalFree)) return false;
    freeBytes = available.QuadPart;
    return true;
}

bool (*QueryTempFolderFreeSpace)(const std::string& folder, uint64_t& freeBytes) = GetFolderFreeSpace;

int ReadMp3DocumentTags(TLoadedFilesInfoStruct& document, const std::string& path) {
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
        v2->SetComposer("");
        v2->SetCopyright("");
        v2->SetLanguage("");
        v2->SetLink("");
    } else {
        return 0;
    }
    document.Id3v2 = v2.release();
    document.Id3v1 = v1.release();
    return 0;
}

std::string TMainForm::GetTempWaveFileName() {
    std::string folder = TempFilesFolder();
    char name[MAX_PATH + 1] = {};
    if (folder.empty() || GetTempFileNameA(folder.c_str(), "KTR32", 0, name) == 0) return std::string();
    return name;
}

int32_t TMainForm::NewDocumentId() { return ++FLastDocumentId; }

int TMainForm::FindDocumentByPath(const std::string& path) {
    if (!FCurrentDocument) return -1;
    for (size_t i = 0; i < FDocuments.size(); ++i)
        if (vcl::SameText(FDocuments[i]->SourcePath, path)) return static_cast<int>(i);
    return -1;
}

TLoadedFilesInfoStruct* TMainForm::FindDocumentById(int32_t id) {
    for (TLoadedFilesInfoStruct* document : FDocuments)
        if (document->Id == id) return document;
    return nullptr;
}

int TMainForm::IndexOfDocument(const TLoadedFilesInfoStruct* document) const {
    for (size_t i = 0; i < FDocuments.size(); ++i)
        if (FDocuments[i] == document) return static_cast<int>(i);
    return -1;
}

void TMainForm::CreateDocumentCommands() {
    FileNewMenu->OnClick = [this](vcl::TObject* sender) { FileNewMenuClick(sender); };
    FileOpenMenu->OnClick = [this](vcl::TObject* sender) { FileOpenMenuClick(sender); };
    FileCloseMenu->OnClick = [this](vcl::TObject* sender) { FileCloseMenuClick(sender); };
    FileCloseAllMenu->OnClick = [this](vcl::TObject* sender) { FileCloseAllMenuClick(sender); };
}

int TMainForm::CreateDocumentView(TKTR32WaveDisplay*& view) {
    view = nullptr;
    try {
        view = new TKTR32WaveDisplay(WaveformBase->Owner());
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
        delete view;
        view = nullptr;
        ShowResourceMessage(kMsgCannotCreateView, MB_ICONERROR | MB_OK);
        return kMsgCannotCreateView;
    }
    return 0;
}

int TMainForm::CreateDocumentOverview(TKTR32Overview*& overview) {
    overview = nullptr;
    try {
        overview = new TKTR32Overview(OverviewBase->Owner());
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
        overview->TabStop = false;
        overview->Tag = static_cast<int>(FDocuments.size()) + 1;
        overview->SetNoSamplePresentText("No sample present");
        overview->SetVisible(false);
    } catch (const std::exception&) {
        delete overview;
        overview = nullptr;
        ShowResourceMessage(kMsgCannotCreateOverview, MB_ICONERROR | MB_OK);
        return kMsgCannotCreateOverview;
    }
    return 0;
}

// The document's item in the Window menu, checked as the current one.
static int AddDocumentWindowItem(TMainForm* form, TLoadedFilesInfoStruct* document, const std::string& caption) {
    vcl::TMenuItem* item = nullptr;
    try {
        item = vcl::NewItem(form, caption);
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgMenuItem, MB_ICONERROR | MB_OK);
        return kMsgMenuItem;
    }
    item->SetRadioItem(true);
    item->SetGroupIndex(2);
    item->OnClick = [form, document](vcl::TObject*) {
        if (document == form->FCurrentDocument || form->FRecording) return;
        int index = form->IndexOfDocument(document);
        if (index < 0) return;
        if (form->ActivateDocument(index, false) != kMsgInvalidDocumentIndex && form->FPlaying) form->StopPlayBack();
    };
    form->WindowMenu->Add(item);
    item->SetChecked(true);
    document->WindowItem = item;
    return 0;
}

void TMainForm::TakeDocumentLocks(TLoadedFilesInfoStruct* document, bool working) {
    auto take = [](const std::string& path, HMMIO& lock) {
        if (!lock && !path.empty() && vcl::FileExists(path)) OpenWaveFileMmio(path, lock);
    };
    take(document->SourcePath, document->SourceLock);
    if (working) take(document->WorkingPath, document->WorkingLock);
    take(document->UndoPath, document->UndoLock);
    take(document->RedoPath, document->RedoLock);
}

void TMainForm::ReleaseDocumentLocks(TLoadedFilesInfoStruct* document) {
    CloseLock(document->SourceLock);
    CloseLock(document->WorkingLock);
    CloseLock(document->UndoLock);
    CloseLock(document->RedoLock);
}

// Frees what a document holds; with deleteFiles its working, undo and redo files (and the peak file
// the view wrote beside the working copy) go too. The caller removes it from FDocuments first.
void TMainForm::FreeDocument(TLoadedFilesInfoStruct* document, bool deleteFiles) {
    ReleaseDocumentLocks(document);
    delete document->View;
    document->View = nullptr;
    delete document->Overview;
    document->Overview = nullptr;
    delete document->Button;
    document->Button = nullptr;
    delete document->WindowItem;
    document->WindowItem = nullptr;
    delete document->Id3v2;
    document->Id3v2 = nullptr;
    delete document->Id3v1;
    document->Id3v1 = nullptr;
    if (deleteFiles) {
        DeleteIfExists(document->WorkingPath);
        if (!document->WorkingPath.empty()) DeleteIfExists(PeakFileNameBeside(document->WorkingPath));
        DeleteIfExists(document->UndoPath);
        DeleteIfExists(document->RedoPath);
    }
    delete document;
}

void TMainForm::ShowDocumentViews(TLoadedFilesInfoStruct* document, TLoadedFilesInfoStruct* previous) {
    if (previous && previous != document) {
        if (previous->View) {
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
    std::string caption = kTitlePrefix + vcl::ExtractFileName(FCurrentDocument->SourcePath);
    if (FCurrentDocument->WorkspaceState == wsReadOnly) caption += " (Read Only)";
    SetCaption(caption);
}

// Undoes a failed open: the record and everything made for it go, the previous document is current
// again. Returns the code.
int TMainForm::FailOpen(TLoadedFilesInfoStruct* document, TLoadedFilesInfoStruct* previous, int code) {
    if (document->WorkspaceState == wsCopying) CancelWorkspaceCopy(document->Id);
    int index = IndexOfDocument(document);
    if (index >= 0) FDocuments.erase(FDocuments.begin() + index);
    if (IndexOfDocument(previous) < 0) previous = nullptr;
    FreeDocument(document, true);
    FCurrentDocument = previous;
    ShowDocumentViews(previous, nullptr);
    if (previous && previous->WindowItem) previous->WindowItem->SetChecked(true);
    MarkDocumentButtons(previous);
    ArrangeDocumentButtons();
    return code;
}

void TMainForm::FileNewMenuClick(vcl::TObject* sender) {
    if (FRecording) return;
    TCommandBusyScope busy;
    if (NewDocumentCommand() == 0 && FPlaying) StopPlayBack();
}

int TMainForm::NewDocumentCommand() {
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t channels = 2;
    if (!ChooseNewDocumentFormat(rate, bits, channels)) {
        FileExportMenu->SetEnabled(false);
        return kMsgCancelled;
    }
    FNewDocumentFormat = MakePcmFormat(rate, bits, channels);
    int result = CreateNewDocument("Untitled" + vcl::IntToStr(FDocumentsCreated + 1) + ".wav");
    if (result != 0) return result;
    SetCommandState(2);
    EditPasteMenu->SetEnabled(PlayerEngine.AudioEditCanPaste && PlayerEngine.AudioEditCanPaste() != 0);
    FileExportMenu->SetEnabled(false);
    return 0;
}

int TMainForm::CreateNewDocument(const std::string& name) {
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
    int code = CreateEmptyWaveFile(document->WorkingPath, format.nSamplesPerSec, format.wBitsPerSample,
                                   format.nChannels);
    if (code != 0) {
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
        FreeDocument(record.release(), true);
        return kMsgTempFile;
    }

    code = CreateDocumentView(document->View);
    if (code == 0) code = CreateDocumentOverview(document->Overview);
    if (code == 0) code = AddDocumentWindowItem(this, document, name);
    if (code == 0) code = CreateDocumentButton(document->Button, name, name);
    if (code != 0) {
        FreeDocument(record.release(), true);
        return code;
    }

    document->FileInfo.milliseconds = 0;
    document->FileInfo.rate = format.nSamplesPerSec;
    document->FileInfo.bits = format.wBitsPerSample;
    document->FileInfo.channels = format.nChannels;
    document->Format = format;

    TLoadedFilesInfoStruct* previous = FCurrentDocument;
    try {
        FDocuments.push_back(document);
    } catch (const std::bad_alloc&) {
        FreeDocument(record.release(), true);
        ShowResourceMessage(kMsgNoResource, MB_ICONERROR | MB_OK);
        return kMsgNoResource;
    }
    record.release();
    ShowDocumentViews(document, previous);
    document->View->Repaint();
    FCurrentDocument = document;
    MarkDocumentButtons(document);
    ArrangeDocumentButtons();

    ShowViewInformation(document);
    UpdateDocumentCaption();
    FDocumentsCreated += 1;

    TakeDocumentLocks(document, true);
    songInfoMenu->SetEnabled(true);
    songInfoButton.SetEnabled(true);
    songInfoButton.SetCaption("Change Song Info...");
    return 0;
}

void TMainForm::FileOpenMenuClick(vcl::TObject* sender) {
    if (FRecording) return;
    TCommandBusyScope busy;
    vcl::TOpenDialog dialog(this);
    dialog.Filter = "Wave Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3|All Supported Media Types |*.mp3;*.wav";
    dialog.Options |= vcl::ofAllowMultiSelect;
    bool chosen = OpenFileDialogHook ? OpenFileDialogHook(dialog) : dialog.Execute(Handle());
    if (!chosen) return;

    if (FPlaying) StopPlayBack();
    const int count = dialog.Files.Count();
    bool offered = false;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        TLoadedFilesInfoStruct* remembered = FCurrentDocument;
        result = OpenDocument(dialog.Files.Get(i));
        if (result == 0) continue;
        if (IndexOfDocument(remembered) < 0) remembered = nullptr;
        FCurrentDocument = remembered;
        ShowDocumentViews(remembered, nullptr);
        if (result == kMsgMp3CodecMissing && !offered) {
            offered = true;
            std::string text = LoadResourceString(kMsgMp3CodecMissing);
            if (vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_YESNO) == IDYES)
                OpenLink(Handle(), "?url=ktrmp3codec");
        }
        if (count == 1) return;
    }
    if (result == 0 && FCurrentDocument) WaveformBase->SetVisible(false);
}

int TMainForm::OpenDocument(const std::string& path) {
    if (path.empty()) return 0;
    if (!vcl::FileExists(path)) {
        ShowResourceMessage(kMsgFileMissing, {path}, MB_ICONERROR | MB_OK);
        return kMsgFileMissing;
    }
    int open = FindDocumentByPath(path);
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
            return answer;
        }
        TWmaFileInfo info{};
        lstrcpynA(info.FilePath, path.c_str(), sizeof(info.FilePath));
        if (WmaGetFileInfo(&info) != 0) {
            vcl::ShowMessageBox(Handle(), "Warning: Cannot open file. The file has Copy protection", kMessageCaption,
                                MB_ICONERROR | MB_OK);
            return kMsgCopyProtected;
        }
        wmaBitRate = info.BitRate;
        if (info.BitRate > 0) bitsPerSecond = static_cast<uint64_t>(info.BitRate);
    } else if (isMp3) {
        int32_t kbits = GetBitRateOfMp3File(path.c_str());
        if (kbits > 0) bitsPerSecond = static_cast<uint64_t>(kbits) * 1000u;
    }
    const uint64_t estimate = EstimateDecodedSize(GetFileSizeByName(path), bitsPerSecond);
    uint64_t freeBytes = 0;
    if (QueryTempFolderFreeSpace(TempFilesFolder(), freeBytes) && freeBytes < estimate) {
        vcl::ShowMessageBox(Handle(), kLowSpaceText, kMessageCaption, MB_ICONERROR | MB_OK);
        return kMsgOutOfMemory;
    }

    TLoadedFilesInfoStruct* previous = FCurrentDocument;
    TLoadedFilesInfoStruct* document = nullptr;
    try {
        document = new TLoadedFilesInfoStruct();
        FDocuments.push_back(document);
    } catch (const std::bad_alloc&) {
        if (!document) {
            ShowResourceMessage(kMsgOutOfMemory, MB_ICONERROR | MB_OK);
            return kMsgOutOfMemory;
        }
        delete document;
        ShowResourceMessage(kMsgNoResource, MB_ICONERROR | MB_OK);
        return kMsgNoResource;
    }
    document->Id = NewDocumentId();
    const std::string working = GetTempWaveFileName();
    document->WorkingPath = working;
    if (working.empty()) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        return FailOpen(document, previous, kMsgTempFile);
    }

    if (isWma) {
        int code = WmatoWaveForm->ConvertWmaToWave(working, path, "Importing WMA File");
        if (code != 0) return FailOpen(document, previous, code);
    } else if (isMp3) {
        if (!IsConversionPossible(path.c_str())) return FailOpen(document, previous, kMsgMp3CodecMissing);
        int code = ConvertMp3ToWave(path, working, "Arvane Audio Kestrune MP3 To Wave Conversion");
        if (code != 0) return FailOpen(document, previous, code);
    }

    document->SourcePath = path;
    document->UndoPath = GetTempWaveFileName();
    document->RedoPath = GetTempWaveFileName();
    document->FileState = fsSaved;
    document->SourceFormat = isWma ? sfWma : isMp3 ? sfMp3 : sfWav;
    if (document->UndoPath.empty() || document->RedoPath.empty()) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        return FailOpen(document, previous, kMsgTempFile);
    }
    if (isWma) document->BitRate = wmaBitRate;
    if (isMp3) {
        document->BitRate = GetBitRateOfMp3File(path.c_str());
        if (ReadMp3DocumentTags(*document, path) != 0) {
            ShowResourceMessage(kMsgTagObjects, MB_ICONERROR | MB_OK);
            return FailOpen(document, previous, kMsgTagObjects);
        }
    }
    // --- save: a WAV's tag lives in its "id3 " chunk; without one the document has no tag ---
    if (!isMp3 && !isWma) {
        std::unique_ptr<TID3v2> tag(new TID3v2());
        if (ReadId3ChunkFromWave(path, tag.get()) == 0) document->Id3v2 = tag.release();
    }
    // --- end save ---

    int code = CreateDocumentView(document->View);
    if (code != 0) return FailOpen(document, previous, code);
    FCurrentDocument = document;
    code = CreateDocumentOverview(document->Overview);
    if (code == 0) code = AddDocumentWindowItem(this, document, vcl::ExtractFileName(path));
    if (code == 0) code = CreateDocumentButton(document->Button, vcl::ExtractFileName(path), std::string());
    if (code == 0) document->Button->SetVisible(false);
    if (code != 0) return FailOpen(document, previous, code);

    // A WAV is shown from its source while its working copy is made; a decoded file is its own copy.
    const std::string shown = document->SourceFormat == sfWav ? path : working;
    code = BuildPeaksWithProgress(document->View, shown, true, kBuildingPeaks, true);
    if (code != 0) return FailOpen(document, previous, code);
    code = RenderView(document->View, document->View->MaxZoomLevel(), 0);
    if (code != 0) {
        ShowResourceMessage(DisplayErrorToStringId(code), MB_ICONERROR | MB_OK);
        return FailOpen(document, previous, code);
    }
    BuildOverview(document->Overview, shown);

    if (document->SourceFormat == sfWav) {
        document->WorkspaceState = wsCopying;
        code = StartWorkspaceCopy(path, working, document->Id);
        if (code != 0) {
            document->WorkspaceState = wsReadOnly;
            return FailOpen(document, previous, code);
        }
    } else {
        document->WorkspaceState = wsReady;
    }

    code = PlayerEngine.AudioGetFileInfo ? PlayerEngine.AudioGetFileInfo(&document->FileInfo, shown.c_str(), 0, 1) : 100;
    if (code != 0) {
        FailOpen(document, previous, code);
        ShowResourceMessage(CorvashErrorToStringId(code), MB_ICONERROR | MB_OK);
        return code;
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

    TakeDocumentLocks(document, false);
    if (!vcl::SameText(extension, ".tmp")) {
        AddRecentFile(path);
        RebuildRecentFilesMenu();
    }
    songInfoMenu->SetEnabled(true);
    songInfoButton.SetEnabled(true);
    songInfoButton.SetCaption("Change Song Info...");
    return 0;
}

int TMainForm::OpenWaveAsNewDocument(const std::string& path, const std::string& title) {
    if (!vcl::FileExists(path)) {
        ShowResourceMessage(kMsgFileMissing, {path}, MB_ICONERROR | MB_OK);
        return kMsgFileMissing;
    }
    std::string name = title.empty() ? "Untitled" + vcl::IntToStr(FDocumentsCreated + 1) + ".wav" : title;
    int result = CreateNewDocument(name);
    if (result != 0) return result;
    TLoadedFilesInfoStruct* document = FDocuments.back();

    auto closeAgain = [this, document](int code) {
        int index = IndexOfDocument(document);
        if (index >= 0) CloseDocumentByIndex(index);
        return code;
    };

    // The document works on its own copy: the caller's file is neither moved nor deleted.
    CloseLock(document->WorkingLock);
    int code = CopyFileWithProgressDialog(path, document->WorkingPath, "Creating Workspace...");
    if (code != 0) {
        ShowResourceMessage(code, MB_ICONERROR | MB_OK);
        return closeAgain(code);
    }
    const std::string& working = document->WorkingPath;
    code = BuildPeaksWithProgress(document->View, working, false, kBuildingPeaks, true);
    if (code != 0) return closeAgain(code);
    code = RenderView(document->View, document->View->MaxZoomLevel(), 0);
    if (code != 0) {
        ShowResourceMessage(DisplayErrorToStringId(code), MB_ICONERROR | MB_OK);
        return closeAgain(code);
    }
    BuildOverview(document->Overview, working);
    code = PlayerEngine.AudioGetFileInfo ? PlayerEngine.AudioGetFileInfo(&document->FileInfo, working.c_str(), 0, 1)
                                         : 100;
    if (code != 0) {
        ShowResourceMessage(CorvashErrorToStringId(code), MB_ICONERROR | MB_OK);
        return closeAgain(code);
    }
    document->Format = MakePcmFormat(document->FileInfo.rate, document->FileInfo.bits, document->FileInfo.channels);
    TakeDocumentLocks(document, true);

    ShowViewInformation(document);
    SetCommandState(7);
    FileSaveMenu->SetEnabled(true);
    EditPasteMenu->SetEnabled(PlayerEngine.AudioEditCanPaste && PlayerEngine.AudioEditCanPaste() != 0);
    return 0;
}
