// Change Format: the format chooser with its default kept in the registry, the conversion through the
// format helper with its progress poll, the swap with an undo step, the conversion that prepares a
// document for MP3 encoding, and the chooser's help window.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/Overview.h"
#include "controls/Waveform.h"
#include "conversion/WavToMP3Unit.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/FormatHelper.h"
#include "editor/JobRunner.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/ProgressTasks.h"
#include "services/Util.h"
#include "vcl/Registry.h"
#include "vcl/StdCtrls.h"

namespace {

// Lets the user pick a PCM format, converts the working copy into a temp file through the format
// helper, and swaps that file in with the old sound kept for undo. The chosen format is held in
// FDefaultChangeFormat, which fills the chooser the next time and is read from and written to the
// registry by separate methods. After a swap, the peaks, view, overview and format fields are
// rebuilt from the new file. The MP3 preparation converts to a temp file as well but never swaps
// it in. Failures travel as message ids, with a cancel kept silent.
constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr const char* kChangeFormatKey = "\\Software\\Arvane Audio\\Kestrune\\Change Format";
constexpr const char* kChooserTitle = "Choose Format";
constexpr const char* kConvertCaption = "Changing Format...";
constexpr TStringId kMsgAborted{129};
constexpr TStringId kMsgFileInUse{137};
constexpr TStringId kMsgUndoFile{177};
constexpr TStringId kMsgNotConverted{313};
constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryKey{185};

// An abort shows nothing, but callers still get its id and so know that no conversion took place.
void ShowId(TStringId id) {
    if (id != TStringId::None && id != kMsgAborted) ShowResourceMessage(id, kErrorBox);
}

// The format helper's conversion jobs: a cancel is not reported as a failure.
const TJobRunCalls kConversionJob = {
    tkFormatConversion,
    [](uint32_t job) { return FormatHelper.AudioConvertProcessIsOver(job); },
    [](uint32_t job) { return FormatHelper.AudioConvertGetReasonForProcessExit(job); },
    [](uint32_t* job) { FormatHelper.AudioConvertCloseHandle(job); },
    FormatHelperErrorToMessageId,
    ShowId,
};

// The registry key of the default format; 0 or the failure's id (shown).
TStringId OpenFormatKey(std::unique_ptr<vcl::TRegistry>& registry) {
    // Creating the registry object can throw, and that is told with a different message from a key
    // that will not open. On success the caller owns the object through the pointer it passed in.
    try {
        registry.reset(new vcl::TRegistry());
    } catch (const std::exception&) {
        ShowResourceMessage(kMsgRegistryObject, kErrorBox);
        return kMsgRegistryObject;
    }
    registry->SetRootKey(HKEY_CURRENT_USER);
    // The true allows the key to be created, so a first start does not fail here; the missing
    // values are dealt with by the reader.
    if (!registry->OpenKey(kChangeFormatKey, true)) {
        ShowResourceMessage(kMsgRegistryKey, kErrorBox);
        return kMsgRegistryKey;
    }
    return TStringId::None;
}

}  // namespace

// --- The default format ---

void TMainForm::ReadDefaultChangeFormat() {
    std::unique_ptr<vcl::TRegistry> registry;
    if (OpenFormatKey(registry) != TStringId::None) return;
    try {
        // All three values are read before one is stored, so a missing value cannot leave a mix of
        // old and new. An exception sets the three fields to zero instead. If the key itself
        // cannot be opened, the current default stays as it is.
        const int32_t bits = registry->ReadInteger("Sample Size");
        const int32_t channels = registry->ReadInteger("Channels");
        const int32_t rate = registry->ReadInteger("Sampling Rate");
        FDefaultChangeFormat.wBitsPerSample = static_cast<WORD>(bits);
        FDefaultChangeFormat.nChannels = static_cast<WORD>(channels);
        FDefaultChangeFormat.nSamplesPerSec = static_cast<DWORD>(rate);
    } catch (const std::exception&) {
        FDefaultChangeFormat.wBitsPerSample = 0;
        FDefaultChangeFormat.nChannels = 0;
        FDefaultChangeFormat.nSamplesPerSec = 0;
    }
}

// A value that cannot be written is passed over without a message; the default in memory stays in
// use for this run.
void TMainForm::WriteDefaultChangeFormat() {
    std::unique_ptr<vcl::TRegistry> registry;
    if (OpenFormatKey(registry) != TStringId::None) return;
    try {
        registry->WriteInteger("Sample Size", FDefaultChangeFormat.wBitsPerSample);
        registry->WriteInteger("Channels", FDefaultChangeFormat.nChannels);
        registry->WriteInteger("Sampling Rate", static_cast<int32_t>(FDefaultChangeFormat.nSamplesPerSec));
    } catch (const std::exception&) {
    }
}

// The last two fields are derived: 16 bits and 2 channels give a block of 2 * (16 / 8) = 4 bytes,
// and at 44,100 Hz that is 176,400 bytes a second. cbSize is not touched, which is why
// ChooseFormat passes a zeroed block.
void TMainForm::FillDefaultFormat(WAVEFORMATEX& format) {
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.wBitsPerSample = FDefaultChangeFormat.wBitsPerSample;
    format.nChannels = FDefaultChangeFormat.nChannels;
    format.nSamplesPerSec = FDefaultChangeFormat.nSamplesPerSec;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * (format.wBitsPerSample / 8));
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
}

// Changes only the copy in memory; the registry is written by WriteDefaultChangeFormat.
void TMainForm::StoreDefaultFormat(const WAVEFORMATEX& format) { FDefaultChangeFormat = format; }

const WAVEFORMATEX& TMainForm::DefaultChangeFormat() const { return FDefaultChangeFormat; }

// --- Chooser and conversion ---

TStringId TMainForm::ChooseFormat(WAVEFORMATEX& chosen, const std::string& title, uint32_t flag) {
    if (!BindFormatHelper()) return TStringId(449);
    uint32_t size = sizeof(WAVEFORMATEX);
    // A byte block rather than a plain WAVEFORMATEX, because the helper may ask for more room than
    // the base structure.
    std::vector<uint8_t> block(size, 0);
    FillDefaultFormat(*reinterpret_cast<WAVEFORMATEX*>(block.data()));
    uint32_t code = FormatHelper.AudioShowConvertDialog(Handle(), title.c_str(),
                                                        reinterpret_cast<WAVEFORMATEX*>(block.data()), &size, flag);
    // The size goes in and comes back: when the helper reports a larger one, the block is made
    // that big, filled with the defaults again because assign wiped it, and the chooser is called
    // once more. There is no third try.
    if (code == TINDREL_BLOCK_TOO_SMALL && size > sizeof(WAVEFORMATEX)) {
        block.assign(size, 0);
        FillDefaultFormat(*reinterpret_cast<WAVEFORMATEX*>(block.data()));
        code = FormatHelper.AudioShowConvertDialog(Handle(), title.c_str(),
                                                   reinterpret_cast<WAVEFORMATEX*>(block.data()), &size, flag);
    }
    WAVEFORMATEX format;
    // Only the base structure is taken over. Extra bytes behind it are dropped, which is enough
    // for PCM.
    std::copy_n(block.data(), sizeof format, reinterpret_cast<uint8_t*>(&format));
    // Only PCM can become a document's working copy: any other choice is refused here as well.
    if (code == 0 && format.wFormatTag != WAVE_FORMAT_PCM) code = TINDREL_NO_FORMAT;
    if (code != 0) {
        const TStringId id = FormatHelperErrorToMessageId(code);
        ShowId(id);
        return id;
    }
    // Reached only with an accepted format, so a cancelled chooser does not change the default.
    StoreDefaultFormat(format);
    chosen = format;
    return TStringId::None;
}

// The given format counts only when the chooser is not shown; otherwise ChooseFormat replaces it.
// ChooseFormat also binds the helper, so the other branch has to do that itself.
TStringId TMainForm::ConvertFormat(const std::string& source, const std::string& target, const WAVEFORMATEX& given,
                                   bool showChooser, const std::string& title, const std::string& caption) {
    WAVEFORMATEX format = given;
    if (showChooser) {
        if (TStringId id = ChooseFormat(format, title, TINDREL_PCM_ONLY); id != TStringId::None) return id;
    } else if (!BindFormatHelper()) {
        return TStringId(449);
    }
    // The lambda starts the job and refers to locals of this call, so it must not be kept after
    // RunJobWithProgress returns.
    return RunJobWithProgress(*this, kConversionJob, caption, [&](uint32_t* job) {
        return FormatHelper.AudioConvert(source.c_str(), target.c_str(), &format, job, 0);
    });
}

// --- The command ---

void TMainForm::EditChangeFormatMenuClick(vcl::TObject*) {
    // The frame marks the command busy before anything waits, so no drop or second start can slip in
    // while the workspace copy is awaited, and the document is the one the command began with.
    EditMenuFrame(false, false, [this] {
        TLoadedFilesInfoStruct* document = FCurrentDocument;
        // The order matters: EnsureEditable may wait, and the document may be closed meanwhile, so
        // its place in the list is looked up afterwards and before it is used again.
        if (!document || !EnsureEditable(document, true) || IndexOfDocument(document) < 0) return;
        ChangeFormatOfDocument(document);
    });
}

// Peaks, view, overview, caret and format of a document whose working copy was replaced.
bool TMainForm::RefreshAfterFormatChange(TLoadedFilesInfoStruct* document) {
    // Stops at the first step that fails and returns false, leaving the later steps undone. The
    // format fields come last, so they change only when the peaks, the drawing and the file
    // information have all succeeded.
    TKTR32WaveDisplay* view = document->View.get();
    const std::string& working = document->WorkingPath;
    if (BuildPeaksWithProgress(view, working, false, "Building Peaks...", false).Failed()) return false;
    const TDisplayCode rendered = RenderView(view, view->MaxZoomLevel(), view->LeftSamplePos());
    if (rendered != TDisplayCode::Ok) {
        ShowResourceMessage(DisplayErrorToStringId(rendered), kErrorBox);
        return false;
    }
    // Raised only around the rebuild, so that frame changes reported by the overview during it are
    // not acted on.
    FIgnoreFrameChange = true;
    BuildOverview(document->Overview.get(), working);
    FIgnoreFrameChange = false;
    // Selection and caret are sample positions in the old sound. At another sampling rate they
    // would point to other moments, so both start afresh.
    view->ClearSelection();
    MoveCaretTo(0);
    ShowPosition(0, kUnitSamples);
    UpdateOverviewFrame();
    // The format is read back from the file instead of being taken from the chooser, so the
    // document describes what is really on disk.
    const TEngineCode info = TEngineCode(PlayerEngine.AudioGetFileInfo(&document->FileInfo, working.c_str(), 0, 1));
    if (info != TEngineCode::Ok) {
        ShowResourceMessage(CorvashErrorToStringId(info), kErrorBox);
        return false;
    }
    WAVEFORMATEX& f = document->Format;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = document->FileInfo.channels;
    f.nSamplesPerSec = document->FileInfo.rate;
    f.wBitsPerSample = document->FileInfo.bits;
    f.nBlockAlign = static_cast<WORD>(f.nChannels * (f.wBitsPerSample / 8));
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.cbSize = 0;
    ShowDocumentStatus(document->SourcePath, document->FileInfo.milliseconds, false, document->FileInfo.channels,
                       document->FileInfo.bits, document->FileInfo.rate);
    return true;
}

// The conversion goes to a temp file first, so a cancel or failure there leaves the working copy
// untouched. Then the old working file becomes the undo file and the temp file takes its place.
void TMainForm::ChangeFormatOfDocument(TLoadedFilesInfoStruct* document) {
    const std::string working = document->WorkingPath;
    const std::string out = GetTempWaveFileNameOrRefuse();
    if (out.empty()) return;
    if (ConvertFormat(working, out, WAVEFORMATEX{}, true, kChooserTitle, kConvertCaption) != TStringId::None) {
        // An aborted conversion may have left a partial file behind.
        DeleteFileA(out.c_str());
        return;
    }
    // A failure here is told but does not stop the command: the change goes through without an
    // undo step.
    const bool undoTaken = MoveWorkingToUndo() == TStringId::None;
    if (!undoTaken) ShowResourceMessage(kMsgUndoFile, kErrorBox);
    if (!MoveFileReplacing(out, working)) {
        // If the new file cannot take its place, the old sound is brought back from the undo file,
        // provided it was moved there. The temp file is then deleted, and the document's state is
        // not changed.
        if (undoTaken) MoveFileReplacing(document->UndoPath, working);
        ShowResourceMessage(kMsgFileInUse, kErrorBox);
        DeleteFileA(out.c_str());
        RefreshCommandStates();
        return;
    }
    // With no undo file from this change, an older step must not be offered as the way back from
    // it.
    if (!undoTaken) document->DropUndoStep();
    // Only a saved document becomes modified; the other states already stand for something else
    // and are kept.
    if (document->FileState == fsSaved) document->FileState = fsModified;
    // The redo file belongs to the sound before the conversion and would no longer fit.
    DeleteRedoFile();
    // The result is not needed: the swap is already done, and the command states are refreshed
    // either way.
    RefreshAfterFormatChange(document);
    RefreshCommandStates();
}

// --- Preparation for MP3 encoding ---

// The copy is made as the MP3 export makes its own, from the file's own format (8 or 16 bits).
std::string TMainForm::ConvertToEncoderFormat(const std::string& working, const WAVEFORMATEX&) {
    // Returns the path of a new temp file, or an empty string after the message has been shown.
    // Removing the file after a success is left to the caller.
    const std::string out = GetTempWaveFileName();
    if (!out.empty() && UpgradeWaveForMp3(working, out)) return out;
    if (!out.empty()) DeleteFileA(out.c_str());
    ShowResourceMessage(kMsgNotConverted, kErrorBox);
    return std::string();
}

std::string TMainForm::ConvertForMp3Encoding(TLoadedFilesInfoStruct* document, const WAVEFORMATEX& format) {
    // The document's own sound, once its workspace copy is complete; the document itself is left as it
    // is (its working copy, undo step and state), the encoder reads the converted temp file.
    if (!document || IndexOfDocument(document) < 0 || !EnsureEditable(document, true)) return std::string();
    // The document's own lock is released so that the converter can open the working file. The
    // locks are taken again whether or not the conversion worked, and an empty path passes the
    // failure on.
    document->WorkingLock.Release();
    std::string out = ConvertToEncoderFormat(document->WorkingPath, format);
    TakeDocumentLocks(document, true);
    return out;
}

// --- The chooser's help ---

class TChooseFormatHelpForm : public vcl::TForm {
public:
    // The controls are created with the form as their owner, so it frees them and no delete is
    // needed. FormCreate is called by hand at the end, because it writes into HelpMemo, which must
    // exist by then.
    explicit TChooseFormatHelpForm(vcl::TComponent* owner) : vcl::TForm(owner, "TChooseFormatHelpForm") {
        Name = "ChooseFormatHelpForm";
        SetCaption("Help");
        SetBorderStyle(vcl::bsDialog);
        Position = vcl::poScreenCenter;
        SetClientSize(389, 307);
        HelpMemo = new vcl::TMemo(this);
        HelpMemo->Name = "HelpMemo";
        HelpMemo->SetParent(this);
        HelpMemo->SetBounds(6, 6, 377, 256);
        HelpMemo->SetReadOnly(true);
        HelpMemo->SetScrollBars(vcl::ssVertical);
        OkButton = new vcl::TButton(this);
        OkButton->Name = "OkButton";
        OkButton->SetParent(this);
        OkButton->SetCaption("&Ok");
        OkButton->SetBounds(157, 272, 75, 25);
        OkButton->SetDefault(true);
        // Setting the modal result is what ends ShowModal; as the default button, Ok also answers
        // the Enter key.
        OkButton->OnClick = [this](vcl::TObject*) { SetModalResult(vcl::mrOk); };
        FormCreate();
    }
    void FormCreate() {
        static const char* const paragraphs[] = {
            "Name list shows audio formats you can use. Each name refers to a format and a set of attributes. "
            "You can add your own names to the list by changing the values under Format and Attributes, and then "
            "clicking Save As.",
            "Save As button allow you to save your current format and attribute settings under a new name.",
            "Format list shows the audio formats that your computer supports.",
            "Attributes list shows the available attributes for the selected format. These attributes include the "
            "sampling frequency, number of channels, and other settings.",
            "Ok button closes the dialog box and saves any changes you have made.",
            "Cancel button closes the dialog box without saving any changes you have made.",
        };
        // The count follows from the array, so a paragraph can be added without a change here.
        const size_t count = sizeof paragraphs / sizeof paragraphs[0];
        for (size_t i = 0; i < count; ++i) {
            HelpMemo->Lines().Add(paragraphs[i]);
            // A blank line goes between paragraphs but not after the last: six paragraphs make
            // eleven lines.
            if (i + 1 < count) HelpMemo->Lines().Add("");
        }
    }
    vcl::TMemo* HelpMemo = nullptr;
    vcl::TButton* OkButton = nullptr;
};

void TMainForm::ShowChooseFormatHelp() {
    // Lives on the stack, so the window and its controls are gone once the user closes it.
    TChooseFormatHelpForm help(this);
    help.ShowModal();
}
