// The WMA export dialog of the burn list and the batch export: the editor's dialog for a given WAVE
// file, with codes returned instead of shown while it prepares.
#include "conversion/WMAExportForBurn.h"

#include "services/ErrorMessages.h"
#include "vcl/SysUtils.h"

// Runs the WMA export of one given WAVE file as a modal dialog and hands the outcome back through
// globals and the modal result. ExportFile stores the names and prepares once, so a bad source
// ends with a code before any window appears; showing the dialog then prepares again on a fresh
// FParams. Start, called by the button or by the automatic start, fills FParams for the worker.
// From then on the timer polls the status in FParams and closes the dialog once the run has ended.
TWMAExportFormForBurn* WMAExportFormForBurn = nullptr;
bool WmaExportAutoStart = false;
bool WmaExportCancelled = false;
int WmaExportError = 0;
bool BatchExportRunning = false;

namespace {
// The worker changes these cells from another thread; the volatile read makes each call fetch the
// current value from memory.
int32_t ReadShared(const int32_t& cell) { return *static_cast<const volatile int32_t*>(&cell); }
}  // namespace

TWMAExportFormForBurn::TWMAExportFormForBurn(vcl::TComponent* owner)
    : TWMAExportForm(owner, "TWMAExportFormForBurn", true) {
    Name = "WMAExportFormForBurn";
    OnShow = [this](vcl::TObject* s) { BurnFormShow(s); };
    CancelButton->OnClick = [this](vcl::TObject* s) { BurnCancelButtonClick(s); };
}

// Tries the binding again if it failed earlier, then stops at the first nonzero code. The source
// must be read before the lists are filled, since both fills work from its format.
int TWMAExportFormForBurn::Prepare() {
    if (bindResult_ != 0) bindResult_ = BindGusperra(gusperra_);
    if (bindResult_ != 0) return bindResult_;
    std::string source;
    WAVEFORMATEX format;
    const int read = ReadSource(source, format);
    if (read != 0) return read;
    FParams.SourcePath = source;
    const int encoders = FillEncoders(format, false, false);
    if (encoders != 0) return encoders;
    return FillOutputFormats(format, false);
}

vcl::TModalResult TWMAExportFormForBurn::ExportFile(const std::string& target, const std::string& source,
                                                    const std::string& shownName) {
    target_ = target;
    shownName_ = shownName;
    burnSource_ = source;
    const int code = Prepare();
    if (code != 0) {
        WmaExportError = code;
        return vcl::mrCancel;
    }
    return ShowModal();
}

void TWMAExportFormForBurn::BurnFormShow(vcl::TObject*) {
    ProgressBar1->SetBarColor(0x008000);
    // Only a batch's later files start by themselves; a burn write-back always lets the user choose.
    if (!BatchExportRunning) WmaExportAutoStart = false;
    if (bindResult_ != 0) {
        AskForCodec();
        SetModalResult(vcl::mrCancel);
        return;
    }
    // Drops the previous export's paths, progress and status; Prepare then sets the source path
    // again from what it reads.
    FParams = TParamToWMAStruct();
    FParams.SourcePath = burnSource_;
    exportFileNameEdit->SetText(shownName_.empty() ? target_ : shownName_);
    const int code = Prepare();
    EnableControls(code == 0);
    conversionTimer->SetEnabled(false);
    ProgressBar1->SetPosition(0);
    if (BatchExportRunning || !shownName_.empty()) {
        exportFileNameEdit->SetEnabled(false);
        BrowseButton->SetEnabled(false);
    }
    if (WmaExportAutoStart && code == 0) Start();
}

void TWMAExportFormForBurn::Start() {
    FParams.SourcePath = burnSource_;
    // With a shown name the edit holds only that display name, so the real target comes from
    // target_; otherwise the user's edited path counts.
    FParams.TargetPath = shownName_.empty() ? exportFileNameEdit->GetText() : target_;
    FParams.FormatIndex = outputFormatCombo->ItemIndex();
    const std::string encoder = encoderCombo->GetText();
    // Keeps the text before the first NUL; without one, find gives npos and the whole name stays.
    FParams.EncoderName = encoder.substr(0, encoder.find('\0'));
    // Must precede StartConversion: a status 3 left from an earlier run would look to the timer
    // like a finished export.
    FParams.Progress = FParams.Status = FParams.CancelRequest = FParams.Error = 0;
    StartConversion();
}

void TWMAExportFormForBurn::ExportButtonClick(vcl::TObject*) {
    if (!vcl::SameText(vcl::ExtractFileExt(exportFileNameEdit->GetText()), ".wma")) {
        vcl::ShowMessageBox(Handle(), "Invalid FileName..Select other file to export!", "Error", MB_OK);
        return;
    }
    Start();
    // The later files of a batch start by themselves; the batch clears this before its run and after it.
    if (BatchExportRunning) WmaExportAutoStart = true;
}

void TWMAExportFormForBurn::BurnCancelButtonClick(vcl::TObject* sender) {
    WmaExportCancelled = true;
    encoderCombo->SetEnabled(true);
    CancelButtonClick(sender);
}

void TWMAExportFormForBurn::ConversionTimerTimer(vcl::TObject*) {
    const int32_t status = ReadShared(FParams.Status);
    if (status == GUSPERRA_STATUS_RUNNING) {
        ProgressBar1->SetPosition(ReadShared(FParams.Progress));
        return;
    }
    if (status != GUSPERRA_STATUS_FAILED && status != GUSPERRA_STATUS_STOPPED && status != GUSPERRA_STATUS_DONE) return;
    EndWorker();
    // Stopped before the message boxes below, whose message loops would otherwise deliver further
    // ticks and handle the same end twice.
    conversionTimer->SetEnabled(false);
    ProgressBar1->SetPosition(0);
    if (status == GUSPERRA_STATUS_FAILED) {
        const TStringId message = WmaErrorToMessageId(FParams.Error, true);
        ShowResourceMessage(message, MB_ICONERROR | MB_OK);
        // The caller learns of the failure too (a failure without a code still counts as one).
        WmaExportError = Value(message) != 0 ? Value(message) : 1;
        SetModalResult(vcl::mrCancel);
    } else if (status == GUSPERRA_STATUS_STOPPED) {
        vcl::ShowMessageBox(Handle(), "Conversion Process Aborted!", "Warning!", MB_OK);
        SetModalResult(vcl::mrCancel);
    } else if (WmaExportAutoStart) {
        SetModalResult(vcl::mrOk);  // a batch's later files end without the success box
    } else {
        vcl::ShowMessageBox(Handle(), "File: " + (shownName_.empty() ? FParams.TargetPath : shownName_) +
                                          " Exported Successfully!",
                            "Export Successful!", MB_OK);
        SetModalResult(vcl::mrOk);
    }
}
