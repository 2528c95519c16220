// The editor's WMA commands: export of the current document, the WMA half of Save and the import of a
// WMA file, and what the WMA dialogs ask of the editor.
#include <windows.h>

#include "conversion/WMAExport.h"
#include "conversion/WmaToWave.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/MediaImports.h"
#include "editor/OutsideServices.h"
#include "editor/Preferences.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

// Runs the WMA export dialog on a document's working wave, decodes a WMA file into a temporary
// wave that opens as a new document, and supplies the callbacks through which the dialog reaches
// the editor. Both export routes publish their document in exportingDocument through a scope
// object, and the CurrentSource callback picks the file to encode from it. That callback releases
// the lock on the working copy, and the end of the scope takes it again. An import passes from the
// temporary name through engine, file choice, file information and disk space to the conversion.
constexpr UINT kHelpDisplayToc = 0x0001;
constexpr UINT kHelpContext = 0x000F;
constexpr TStringId kMsgCopyProtected{489};
constexpr const char* kCodecQuestion =
    "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
    "Do you want to download this component now?\r\n"
    "Please make sure you are connected to the Internet before pressing the Yes button";
constexpr const char* kCopyProtection = "Warning: Cannot open file. The file has Copy protection";
constexpr const char* kLowSpaceText =
    "Warning : There is not enough free space on your temporary drive. It is recommended to make more free space "
    "available, and try again.?";

std::string CurrentFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    // When the buffer is too small the call returns the size it needs, not a length, so a result
    // of sizeof folder or more means that nothing usable was written.
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

// The document a WMA export reads: the one being saved, else the current one.
TLoadedFilesInfoStruct* exportingDocument = nullptr;

// While a WMA export of the document runs; when it is over the document holds its working copy again,
// whose lock the export let go of for the encoder.
class TExportingDocumentScope {
public:
    // The document must not be null and must outlive the scope, since the destructor uses it
    // without a test. The previous value is kept so that a nested scope gives the outer one its
    // document back.
    explicit TExportingDocumentScope(TLoadedFilesInfoStruct* document)
        : document_(document), saved_(exportingDocument) {
        exportingDocument = document;
    }
    // Runs on every way out of an export, including those where the dialog never asked for the
    // source and the lock was not released.
    ~TExportingDocumentScope() {
        exportingDocument = saved_;
        document_->WorkingLock.Take(document_->WorkingPath);
    }

private:
    TLoadedFilesInfoStruct* document_;
    TLoadedFilesInfoStruct* saved_;
};

}  // namespace

// Without the form the result is 1, which callers treat like any other non-zero failure.
int WmaGetFileInfo(TWmaFileInfo* info) { return WmatoWaveForm ? WmatoWaveForm->GetFileInfo(info) : 1; }

// The callbacks for the source and the web page capture this form, so it must still exist whenever
// the dialog calls them.
void TMainForm::InstallWmaExportHost() {
    WmaExportHost.CurrentSource = [this]() -> std::string {
        TLoadedFilesInfoStruct* document = exportingDocument ? exportingDocument : FCurrentDocument;
        if (!document) return std::string();
        // Waits, with a progress window, for a working copy still being made. If the document does
        // not become editable, the encoder gets its source file instead.
        const bool editable = EnsureEditable(document, true);
        // The encoder reads the working file while the document stays open.
        document->WorkingLock.Release();
        return editable ? document->WorkingPath : document->SourcePath;
    };
    WmaExportHost.OpenWebPage = [this](HWND, const std::string& path) { OpenWebPage(path); };
    WmaExportHost.ShowHelp = [](HWND owner, int topic) {
        if (!TPreferencesForm::ShowHtmlHelp) return;
        const std::string file = ProgramFolder() + "KTR.chm";
        // Two calls in this order: the first brings up the contents, the second moves to the
        // requested topic.
        TPreferencesForm::ShowHtmlHelp(owner, file, kHelpDisplayToc, 0);
        TPreferencesForm::ShowHtmlHelp(owner, file, kHelpContext, DWORD_PTR(topic));
    };
}

// Returns false whatever the answer, so that an export can return the call directly as its own
// failure; opening the page does not resume the command.
bool TMainForm::OfferWmaCodec() {
    const int answer = vcl::ShowMessageBox(Handle(), kCodecQuestion, "Codec Not Found", MB_ICONINFORMATION | MB_YESNO);
    if (answer == IDYES) OpenWebPage("/wmasupport/");
    return false;
}

void TMainForm::FileExportToWmaMenuClick(vcl::TObject*) {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || FRecording || !WMAExportForm) return;
    StopPlayBack();
    TCommandBusyScope busy;
    // Declared after busy and therefore destroyed before it: the working copy is locked again
    // before the busy scope ends.
    TExportingDocumentScope exporting(document);
    if (!EnsureEditable(document, true)) return;
    // A non-zero code is also the number of the message that explains it, hence the direct
    // conversion to TStringId.
    const int code = ReadWaveHeader(document->WorkingPath, nullptr, nullptr);
    if (code != 0) {
        ShowResourceMessage(TStringId(code), MB_ICONERROR | MB_OK);
        return;
    }
    if (WMAExportForm->LoadEncoders() != 0 || WMAExportForm->LoadOutputFormats() != 0) return;
    // The form is shared with ExportDocumentToWma, which disables these controls and hides the
    // button, so each export from the menu has to turn them on again.
    WMAExportForm->BrowseButton->SetEnabled(true);
    WMAExportForm->BrowseButton->SetVisible(true);
    WMAExportForm->exportFileNameEdit->SetEnabled(true);
    WMAExportForm->exportFileNameEdit->SetVisible(true);
    WMAExportForm->SetExportFileName(CurrentFolder() + "\\Untitled1.wma");
    WMAExportForm->ShowModal();
}

bool TMainForm::ExportCurrentDocumentToWma(bool newDocument) {
    return ExportDocumentToWma(FCurrentDocument, newDocument);
}

// Returns true only when the dialog closes with mrOk. Unlike the menu command, it does not wait
// for the working copy before reading its header.
bool TMainForm::ExportDocumentToWma(TLoadedFilesInfoStruct* document, bool newDocument) {
    if (!document || !WMAExportForm) return false;
    TExportingDocumentScope exporting(document);
    const int code = ReadWaveHeader(document->WorkingPath, nullptr, nullptr);
    if (code != 0) {
        ShowResourceMessage(TStringId(code), MB_ICONERROR | MB_OK);
        return false;
    }
    if (WMAExportForm->LoadEncoders() != 0 || WMAExportForm->LoadOutputFormats() != 0) return false;
    // The target is fixed to the document's own path here, so the user can neither browse nor type
    // another name.
    WMAExportForm->BrowseButton->SetEnabled(false);
    WMAExportForm->BrowseButton->SetVisible(false);
    WMAExportForm->exportFileNameEdit->SetEnabled(false);
    WMAExportForm->SetExportFileName(document->SourcePath);
    // A new document takes the dialog's selections as they are; only an existing file goes on to
    // have its encoder and format looked up, which needs the WMA engine.
    if (newDocument) return WMAExportForm->ShowModal() == vcl::mrOk;
    if (!WmatoWaveForm || WmatoWaveForm->LoadWmaEngine() != 0) return OfferWmaCodec();
    TWmaFileInfo info{};
    // Copies at most one character less than the array holds and always ends it with a zero, so a
    // longer path is cut short.
    lstrcpynA(info.FilePath, document->SourcePath.c_str(), sizeof info.FilePath);
    if (WmaGetFileInfo(&info) != 0) {
        vcl::ShowMessageBox(Handle(), kCopyProtection, kMessageCaption, MB_ICONERROR | MB_OK);
        return false;
    }
    // The file's own encoder and format are offered first.
    WMAExportForm->SelectEncoder(info.CodecName);
    WMAExportForm->SelectOutputFormat(info.FormatDescription);
    return WMAExportForm->ShowModal() == vcl::mrOk;
}

void TMainForm::FileImportFromWMAMenuClick(vcl::TObject*) {
    if (FRecording) return;
    TCommandBusyScope busy;
    StopPlayBack();
    // Once this name is obtained, every early return below has to delete the file, because no
    // document owns it yet.
    const std::string wave = GetTempWaveFileNameOrRefuse();
    if (wave.empty()) return;
    // Checked before the file dialog, so the user is not asked to choose a file that cannot be
    // decoded.
    if (!WmatoWaveForm || WmatoWaveForm->LoadWmaEngine() != 0) {
        OfferWmaCodec();
        DeleteFileA(wave.c_str());
        return;
    }
    vcl::TOpenDialog dialog;
    dialog.Filter = "WMA Files (*.WMA)|*.wma";
    if (!dialog.Execute(Handle())) {
        DeleteFileA(wave.c_str());
        return;
    }
    const std::string path = dialog.FileName;
    TWmaFileInfo info{};
    lstrcpynA(info.FilePath, path.c_str(), sizeof info.FilePath);
    if (WmaGetFileInfo(&info) != 0) {
        vcl::ShowMessageBox(Handle(), kCopyProtection, kMessageCaption, MB_ICONERROR | MB_OK);
        DeleteFileA(wave.c_str());
        return;
    }
    // A bit rate of 0 or less is unknown: the estimate then takes the file's size.
    const uint64_t needed =
        EstimateDecodedSize(GetFileSizeByName(path), info.BitRate > 0 ? uint64_t(info.BitRate) : 0);
    uint64_t freeBytes = 0;
    // The import is refused only when the free space is known and smaller than the estimate; if it
    // cannot be read, the conversion goes ahead. Exactly enough space passes.
    if (disk_->FreeBytes(TempFilesFolder(), freeBytes) && freeBytes < needed) {
        vcl::ShowMessageBox(Handle(), kLowSpaceText, kMessageCaption, MB_ICONERROR | MB_OK);
        DeleteFileA(wave.c_str());
        return;
    }
    // The target comes first and the source second. Only a result of None hands the wave over to a
    // document; after any other result it is deleted here.
    const TStringId converted = WmatoWaveForm->ConvertWmaToWave(wave, path, "Importing WMA File");
    // The decoded wave becomes the new document's working copy, which goes when the document closes.
    if (converted == TStringId::None)
        OpenWaveAsNewDocument(wave, std::string());
    else
        DeleteFileA(wave.c_str());
}
