// Batch export of every open document to MP3 or WMA, with the options of the batch dialog.
#include "editor/BatchExport.h"

#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "controls/RectBtnEx.h"
#include "conversion/BatchProcessParamSelection.h"
#include "conversion/ConversionHost.h"
#include "conversion/WMAExportForBurn.h"
#include "conversion/WavToMP3Unit.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "editor/MediaImports.h"
#include "editor/OutsideServices.h"
#include "editor/Preferences.h"
#include "editor/SongInfo.h"
#include "editor/WebLink.h"
#include "services/PlayerEngine.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/Menus.h"
#include "vcl/SysUtils.h"

#include <shellapi.h>

namespace {

// Turns the choices of the batch dialog into one run over the open documents. The menu handler
// checks the free space, stops playback and hands over to the MP3 or the WMA loop. Both loops walk
// a snapshot of the document list, make each document current in turn, skip existing targets
// unless overwriting is on, and collect the names that failed for one closing message. They share
// FCurrentDocument, which is put back at the end if that document is still open. The MP3 loop
// turns each document into its new file, while the WMA loop leaves the source path and state
// alone. ConnectConversionHost separately installs the callbacks the conversion windows use.
constexpr TStringId kMsgSkipped{542};
constexpr TStringId kMsgAllConverted{543};
constexpr const char* kLowSpaceText =
    "Warning : There is not enough free space on your save location. It is recommended to make more free space "
    "available, and try again.?";

// Copies the pointers, not the documents, so a loop that opens dialogs does not hold an iterator
// into the live list. The list keeps ownership.
std::vector<TLoadedFilesInfoStruct*> Snapshot(TDocumentList& list) {
    std::vector<TLoadedFilesInfoStruct*> documents;
    for (TLoadedFilesInfoStruct* document : list) documents.push_back(document);
    return documents;
}

// The files of a batch that were not converted, by name, one numbered line each.
void ShowBatchFailures(HWND owner, const std::vector<std::string>& failures) {
    // An empty list shows nothing, so both loops can call this without a test of their own.
    if (failures.empty()) return;
    std::string text = "The following files couldnot be converted:";
    // Numbers start at 1 for the reader: the first entry comes out as "(1) song.wav".
    for (size_t i = 0; i < failures.size(); ++i) text += "\n(" + std::to_string(i + 1) + ") " + failures[i];
    const std::string title = vcl::Application ? vcl::Application->Title() : std::string(kMessageCaption);
    vcl::ShowMessageBox(owner, text, title + "Conversion Error.", MB_ICONWARNING | MB_OK);
}

}  // namespace

// The lambdas capture nothing and look up PreferencesForm and MainForm when they are called, so
// this may run before those windows exist. A call made while a form is missing does nothing or
// gives an empty path.
void ConnectConversionHost() {
    ConversionHost.OpenWebPage = [](HWND owner, const std::string& url) {
        std::string link;
        BuildWebLink(url, link);
        // An empty link after BuildWebLink means there is nothing to open, and the shell is not
        // called.
        if (!link.empty()) ShellExecuteA(owner, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    ConversionHost.ShowHelpTopic = [](HWND owner, DWORD topic) {
        if (!TPreferencesForm::ShowHtmlHelp) return;
        const std::string file = ProgramFolder() + "KTR.chm";
        TPreferencesForm::ShowHtmlHelp(owner, file, 0x0001, 0);
        TPreferencesForm::ShowHtmlHelp(owner, file, 0x000F, topic);
    };
    ConversionHost.TempFilesPath = [] { return PreferencesForm ? PreferencesForm->GetTempFilesPath() : std::string(); };
    ConversionHost.RunProgress = [](const std::string& caption, const std::function<int32_t(bool, int32_t*)>& poll) {
        if (!MainForm) return;
        // The progress dialog takes a plain callback and an untyped owner, so the address of the
        // poll travels as the owner and is cast back inside. The const_cast only fits the
        // parameter type; the callback restores the const. The poll belongs to the caller and must
        // live until the dialog has finished with it.
        MainForm->RunProgressDialog(caption, true, [](void* owner, bool cancel, int32_t* state) {
            return (*static_cast<const std::function<int32_t(bool, int32_t*)>*>(owner))(cancel, state);
        }, const_cast<std::function<int32_t(bool, int32_t*)>*>(&poll));
    };
}

// Example: folder "D:\Out", source "C:\Music\Song.WAV" and extension ".mp3" give
// "D:\Out\Song.mp3". An unknown ending is kept as part of the name, so "Song.v2" becomes
// "Song.v2.mp3".
std::string BatchExportTargetName(const std::string& folder, const std::string& sourcePath, const std::string& extension) {
    std::string target = folder;
    // The separator is added only where it is missing; an empty folder stays empty and the result
    // is a bare file name.
    if (!target.empty() && target.back() != '\\' && target.back() != '/') target += '\\';
    std::string name = vcl::ExtractFileName(sourcePath);
    const size_t dot = name.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (const char* known : {".wav", ".mp3", ".wma", ".ogg"})
        if (vcl::SameText(ext, known)) {
            // Cutting four characters is right because each extension in the list is a dot and
            // three letters. A longer one added there would need its own length here.
            name.resize(name.size() - 4);
            break;
        }
    return target + name + extension;
}

// Worked example: 10,584,000 bytes at 44,100 Hz, 16 bits, 2 channels is one minute. The rate is
// 1,411,200 bits a second, so f = 10,584,000 * 320 / 1,411,200 = 2,400, and with the tenth on top
// the document counts 2,640 units. Dividing bytes by bits a second gives an eighth of the seconds,
// which is what turns kilobits into units of 1,000 bytes.
uint64_t BatchExportSpaceNeeded(const std::vector<TBatchSpaceItem>& documents) {
    uint64_t sum = 0;
    for (const TBatchSpaceItem& d : documents) {
        // The cast comes first so that the whole product is worked out in 64 bits.
        const uint64_t perSecond = static_cast<uint64_t>(d.channels) * d.rate * d.bits;
        if (perSecond == 0) continue;  // a format without a rate has no length to estimate
        const uint64_t f = d.workingBytes * 320 / perSecond;
        sum += f + f * 10 / 100;
    }
    return sum;
}

// Does nothing without the dialog, without documents or during a recording. Playback is stopped
// only once the dialog was accepted and the space check passed, so backing out leaves it running.
void TMainForm::BatchExportMenuClick(vcl::TObject*) {
    TBatchProcessParamSelectionForm* options = BatchProcessParamSelectionForm;
    if (!options || FDocuments.empty() || FRecording) return;
    if (options->ShowModal() != vcl::mrOk) return;
    const std::string folder = options->SaveLocationEditBox->GetText();

    // Every open document is counted, including those the loops will later skip because their
    // target exists.
    std::vector<TBatchSpaceItem> items;
    for (TLoadedFilesInfoStruct* document : FDocuments)
        items.push_back({GetFileSizeByName(document->WorkingPath), document->Format.nSamplesPerSec,
                         document->Format.wBitsPerSample, document->Format.nChannels});
    uint64_t freeBytes = 0;
    // The free bytes are divided by 1,000 to match the unit of the estimate. If the free space
    // cannot be read, the check is passed over and the batch goes ahead.
    if (disk_->FreeBytes(folder, freeBytes) && freeBytes / 1000 < BatchExportSpaceNeeded(items)) {
        vcl::ShowMessageBox(Handle(), kLowSpaceText, kMessageCaption, MB_ICONERROR | MB_OK);
        return;
    }
    if (FPlaying) StopPlayBack();
    // Only index 1 means WMA; any other index, including no selection, goes to MP3.
    if (options->FormatSelectionComboBox->ItemIndex() == 1)
        BatchExportToWma(folder, options->Overwrightcheckbox->Checked());
    else
        BatchExportToMp3(folder, options->Overwrightcheckbox->Checked(), options->EditMp3TagInfoCheckBox->Checked());
}

namespace {

// The song-information window's "do not show again" box is off limits while a batch runs; it comes back
// however the batch ends.
class TSongInfoCheckBoxLock {
public:
    // The form and its box are tested here and again in the destructor, since either may not
    // exist.
    TSongInfoCheckBoxLock() {
        if (SongInfoForm && SongInfoForm->SongInfoCheckBox) SongInfoForm->SongInfoCheckBox->SetEnabled(false);
    }
    ~TSongInfoCheckBoxLock() {
        if (SongInfoForm && SongInfoForm->SongInfoCheckBox) SongInfoForm->SongInfoCheckBox->SetEnabled(true);
    }
    // A copy would enable the box again when it was destroyed, while the batch was still running.
    TSongInfoCheckBoxLock(const TSongInfoCheckBoxLock&) = delete;
    TSongInfoCheckBoxLock& operator=(const TSongInfoCheckBoxLock&) = delete;
};

}  // namespace

// Each document passes through the target check, the optional tag window, preparation and
// encoding. Only after a successful encoding does it take on the MP3 as its source. A cancel or a
// missing encoder leaves the loop for good, while a failure of one file only adds its name to the
// list.
void TMainForm::BatchExportToMp3(const std::string& folder, bool overwrite, bool editTags) {
    TCommandBusyScope busy;
    TSongInfoCheckBoxLock songInfoLock;
    TLoadedFilesInfoStruct* const remembered = FCurrentDocument;
    bool skipped = false;
    bool ended = false;
    bool first = true;
    std::vector<std::string> failures;
    for (TLoadedFilesInfoStruct* document : Snapshot(FDocuments)) {
        const std::string target = BatchExportTargetName(folder, document->SourcePath, ".mp3");
        if (!overwrite && vcl::FileExists(target)) {
            skipped = true;
            continue;
        }
        // Made current before the song window opens, because ShowSongInfo is not told which
        // document is meant.
        FCurrentDocument = document;
        if (editTags) dialogs_->ShowSongInfo();
        // Taken now because SourcePath is replaced by the target further down, and the failure
        // list should show the name the user knows.
        const std::string name = vcl::ExtractFileName(document->SourcePath);
        // If no editable working copy can be had, the encoder reads the source file itself.
        const std::string audio = EnsureEditable(document, true) ? document->WorkingPath : document->SourcePath;
        const int prepared = PrepareMp3Conversion(audio, target, document->SourcePath);
        // A cancel of the copy made for the encoders ends the batch as a cancel in the MP3 dialog does; so
        // does a machine without an MP3 encoder, which the user has been told once.
        if (prepared == kMp3PrepareCancelled || prepared == kMp3PrepareNoEncoder) {
            ended = true;
            break;
        }
        // A file that cannot be prepared (its failure, if any, has been told) is named with the others at
        // the end; the batch goes on with the rest.
        if (prepared != 0) {
            failures.push_back(name);
            continue;
        }
        int cancelled = 0;
        // The first conversion runs as "SaveAs" with a bit rate of 0; later ones run as "Save"
        // with the rate held by the conversion form.
        const int written = RunMp3Conversion(first ? "SaveAs" : "Save", cancelled,
                                             first || !WaveToMP3ConversionForm ? 0 : WaveToMP3ConversionForm->FBitRate);
        if (cancelled) {
            ended = true;
            break;
        }
        // Cleared even when the conversion failed, since only a cancel leaves before this line.
        // Files skipped or not prepared do not use up the first turn.
        first = false;
        // A conversion that failed has shown its message; the document keeps its source, and an
        // earlier file of the target's name is left as it was. The batch names it at its end.
        if (written != 0) {
            failures.push_back(name);
            continue;
        }
        document->SourcePath = target;
        if (!vcl::FileExists(target)) {
            vcl::ShowMessageBox(Handle(), "Can not save tag to the file!", kMessageCaption, MB_OK);
            failures.push_back(name);
            continue;
        }
        // An ID3v2 tag takes precedence; ID3v1 is written only when the document has no v2 tag.
        // This comes before the document's lock moves to the target.
        if (editTags) {
            if (document->Id3v2)
                document->Id3v2->WriteTag(target);
            else if (document->Id3v1)
                document->Id3v1->WriteTag(target);
        }
        document->SourceFormat = sfMp3;
        document->BitRate = GetBitRateOfMp3File(target.c_str());
        document->FileState = fsSaved;
        if (document->Button) document->Button->SetCaption(vcl::ExtractFileName(target));
        // The old source is let go before the lock is taken on the new one, as the document now
        // stands for the MP3.
        document->SourceLock.Release();
        document->SourceLock.Take(target);
    }
    // The remembered document may have been closed during the run, so it is looked up before it
    // becomes current again.
    FCurrentDocument = IndexOfDocument(remembered) >= 0 ? remembered : FCurrentDocument;
    if (ended) {
        // The encoder writes under another name and replaces the target only when complete, so there
        // is no partly written target to delete.
        Sleep(100);
        return;
    }
    for (TLoadedFilesInfoStruct* document : FDocuments)
        if (document->WindowItem) document->WindowItem->SetCaption(vcl::ExtractFileName(document->SourcePath));
    if (FCurrentDocument) {
        SetCaption(std::string(kMessageCaption) + ": " + FCurrentDocument->SourcePath);
        ShowViewInformation(FCurrentDocument);
    }
    ShowBatchFailures(Handle(), failures);
    // The skipped notice wins over the success notice. Success is announced only when nothing was
    // skipped and nothing failed; with failures alone, the list above is the only message.
    if (skipped)
        ShowResourceMessage(kMsgSkipped, MB_ICONINFORMATION | MB_OK);
    else if (failures.empty())
        ShowResourceMessage(kMsgAllConverted, MB_ICONINFORMATION | MB_OK);
}

// Unlike the MP3 loop, this one changes neither the documents' source paths nor their locks, so no
// captions need refreshing afterwards.
void TMainForm::BatchExportToWma(const std::string& folder, bool overwrite) {
    TCommandBusyScope busy;
    TLoadedFilesInfoStruct* const remembered = FCurrentDocument;
    BatchExportRunning = true;
    // Cleared at both ends of the run, so the first file starts with it off and no value set in
    // between outlasts the batch.
    WmaExportAutoStart = false;
    bool skipped = false;
    bool cancelled = false;
    std::vector<std::string> failures;
    for (TLoadedFilesInfoStruct* document : Snapshot(FDocuments)) {
        const std::string target = BatchExportTargetName(folder, document->SourcePath, ".wma");
        if (!overwrite && vcl::FileExists(target)) {
            skipped = true;
            continue;
        }
        FCurrentDocument = document;
        const std::string audio = EnsureEditable(document, true) ? document->WorkingPath : document->SourcePath;
        // Reset before each file so that an error read afterwards belongs to this export.
        WmaExportError = 0;
        // Without the export window the result is mrCancel, yet the cancel flag is not raised
        // here, so the file is listed as failed and the loop goes on.
        const vcl::TModalResult result =
            WMAExportFormForBurn ? WMAExportFormForBurn->ExportFile(target, audio) : vcl::mrCancel;
        // The flag, not the modal result, ends the batch. It is cleared here so that the next
        // export does not find it still set.
        if (WmaExportCancelled) {
            WmaExportCancelled = false;
            cancelled = true;
            break;
        }
        // Only a finished export counts: an earlier file of the target's name proves nothing.
        if (result != vcl::mrOk || WmaExportError != 0 || !vcl::FileExists(target))
            failures.push_back(vcl::ExtractFileName(document->SourcePath));
        WmaExportError = 0;
    }
    BatchExportRunning = false;
    WmaExportAutoStart = false;
    FCurrentDocument = IndexOfDocument(remembered) >= 0 ? remembered : FCurrentDocument;
    if (cancelled) return;
    ShowBatchFailures(Handle(), failures);
    if (skipped)
        ShowResourceMessage(kMsgSkipped, MB_ICONINFORMATION | MB_OK);
    else if (failures.empty())
        ShowResourceMessage(kMsgAllConverted, MB_ICONINFORMATION | MB_OK);
}
