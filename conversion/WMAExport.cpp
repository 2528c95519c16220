// The WMA export dialog of the editor: lists the encoders and output formats Gusperra offers for the
// document's format, runs the conversion on a worker thread and polls its record with a timer.
#include "conversion/WMAExport.h"

#include <objbase.h>

#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

// Binds the Gusperra library, fills the dialog's encoder and format lists for the source's wave
// format, and converts the source file on a worker thread. LoadEncoders comes first and
// LoadOutputFormats second, because the formats are asked for the encoder then selected. The
// window and the worker share the record FParams: the worker's side reports Status, Progress and
// Error, the window sets CancelRequest. The timer watches Status, joins the worker when an end is
// reported, and only then shows the outcome or closes the dialog. The record belongs to the form,
// so the form must not go before its worker.
TWMAExportForm* WMAExportForm = nullptr;
// Left empty, it is filled with the program folder's Gusperra.dll at the first binding. A later
// change takes effect at the next call of BindGusperra, which then swaps the module.
std::string GusperraLibraryPath;
TWmaExportHost WmaExportHost;
std::string WmaExportSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";

namespace {

constexpr TStringId kMsgLowResources{235};
constexpr TStringId kMsgRegistryObject{183};
constexpr TStringId kMsgRegistryOpen{185};
constexpr TStringId kMsgRegistryWrite{187};
constexpr TStringId kMsgNoFormat{486};
constexpr TStringId kMsgNoCodec{537};
// The two failures of BindGusperra. Its callers here test only for non-zero and offer the codec
// download rather than showing these numbers as messages.
constexpr int kLoadFailed = 487;
constexpr int kEntryMissing = 485;
constexpr int kHelpTopic = 50;
constexpr vcl::TColor kBarGreen = 0x008000;

// The rate and the format index are stored as a pair: the index counts only for a source of the
// same sampling rate, as another rate can bring another list of formats.
constexpr const char* kRateValue = "Last WMA Sampling Rate Selected";
constexpr const char* kFormatValue = "Last WMA Format Index Selected";
constexpr const char* kEncoderValue = "Last WMA Encoder Index Selected";
constexpr const char* kCodecQuestion =
    "Windows Media Audio9 or later Codec is required to use this functionality.\r\n"
    "Do you want to download this component now?\r\n"
    "Please make sure you are connected to the Internet before pressing the Yes button";

// The worker's side and the window touch these cells at the same time without a lock. The volatile
// access forces a real load or store each time, so a polled value is not kept in a register; an
// aligned 32-bit access is not torn on Windows.
int32_t ReadShared(const int32_t& cell) { return *static_cast<const volatile int32_t*>(&cell); }
void WriteShared(int32_t& cell, int32_t value) { *static_cast<volatile int32_t*>(&cell) = value; }

// One module serves all the forms; the path it was loaded from is kept beside it so that a changed
// GusperraLibraryPath is noticed.
HMODULE gusperraModule = nullptr;
std::string gusperraLoadedPath;

// What the worker is started with. The entries are a copy, so a rebinding of the form's table does
// not change them under the worker, while params points into the form itself.
struct TWorkerArgs {
    TParamToWMAStruct* params;
    TGusperraEntries entries;
};

// Owns the heap block it is given: it copies the arguments and frees the block before the long
// call. The result goes to Error, and Status is brought to one of the three end states, since the
// timer acts on nothing else as an end.
DWORD WINAPI WmaExportWorker(void* param) {
    TWorkerArgs args = *static_cast<TWorkerArgs*>(param);
    delete static_cast<TWorkerArgs*>(param);
    TParamToWMAStruct& p = *args.params;
    const HRESULT com = CoInitialize(nullptr);
    int32_t result;
    // An exception that left the thread procedure would end the whole program, so it is turned
    // into a failed conversion here.
    try {
        result = args.entries.ConvertFileToWMA(p.SourcePath.c_str(), p.TargetPath.c_str(), p.FormatIndex,
                                               p.EncoderName.c_str(), &p.Progress, &p.Status, &p.CancelRequest,
                                               &p.Error);
    } catch (...) {
        result = GUSPERRA_WRITE_FAILED;
        WriteShared(p.Status, GUSPERRA_STATUS_FAILED);
    }
    WriteShared(p.Error, result);
    // A library that returns without reporting an end has failed: the window must not wait for ever.
    const int32_t status = ReadShared(p.Status);
    if (status != GUSPERRA_STATUS_STOPPED && status != GUSPERRA_STATUS_DONE && status != GUSPERRA_STATUS_FAILED)
        WriteShared(p.Status, GUSPERRA_STATUS_FAILED);
    // Only S_OK and S_FALSE took a reference on COM for this thread; after a failure such as
    // RPC_E_CHANGED_MODE there is nothing to give back.
    if (com == S_OK || com == S_FALSE) CoUninitialize();
    return 0;
}

// Picks the first item equal to the text, ignoring case. Without a match the selection stays as it
// was.
void SelectText(vcl::TComboBox* combo, const std::string& text) {
    for (int i = 0; i < combo->Items().Count(); ++i) {
        if (vcl::SameText(combo->Items().Get(i), text)) {
            combo->SetItemIndex(i);
            return;
        }
    }
}

}  // namespace

// Code 11 is the one whose message depends on the use: 495 for an export, 1 for a burn. Codes not
// listed also give 1.
TStringId WmaErrorToMessageId(int32_t code, bool forBurn) {
    switch (code) {
        case 0: return TStringId(0);
        case 2: return TStringId(482);
        case 3: return TStringId(485);
        case 4: return TStringId(486);
        case 6: return TStringId(483);
        case 7: return TStringId(484);
        case 8: return TStringId(487);
        case 11: return TStringId(forBurn ? 1 : 495);
        default: return TStringId(1);
    }
}

// Returns 0 with a full table, or 487 or 485 with an empty one; a half-filled table never reaches
// the caller. Calling it again is cheap while the path is unchanged, as only the entries are
// looked up anew.
int BindGusperra(TGusperraEntries& entries) {
    entries = TGusperraEntries();
    if (GusperraLibraryPath.empty()) GusperraLibraryPath = ProgramFolder() + "Gusperra.dll";
    // Once the old module is freed, tables filled from it point at unloaded code, so a form must
    // bind again before it calls through its table.
    if (gusperraModule && gusperraLoadedPath != GusperraLibraryPath) {
        FreeLibrary(gusperraModule);
        gusperraModule = nullptr;
    }
    if (!gusperraModule) {
        // By full path, once: a Gusperra.dll elsewhere on the search path is never picked up.
        const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
        // The altered search path makes Windows look for the library's own dependencies in the
        // library's folder, which requires a full path here. The error mode around the call keeps
        // system error boxes away; it holds for the whole process and is therefore put back at
        // once.
        gusperraModule = LoadLibraryExA(GusperraLibraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        SetErrorMode(previous);
        if (!gusperraModule) return kLoadFailed;
        gusperraLoadedPath = GusperraLibraryPath;
    }
    // Entries are gathered in a local table because the macro returns at the first one missing.
    // The module stays loaded then, and the next call repeats only the lookups.
    TGusperraEntries bound;
#define KESTRUNE_GUSPERRA_BIND(ret, name, params)                                                                  \
    bound.name = reinterpret_cast<ret(WINAPI*) params>(reinterpret_cast<void*>(GetProcAddress(gusperraModule, #name))); \
    if (!bound.name) return kEntryMissing;
    GUSPERRA_EXPORTS(KESTRUNE_GUSPERRA_BIND)
#undef KESTRUNE_GUSPERRA_BIND
    entries = bound;
    return 0;
}

TWMAExportForm::TWMAExportForm(vcl::TComponent* owner) : TWMAExportForm(owner, "TWMAExportForm", false) {
    Name = "WMAExportForm";
}

// The burn variant takes its source from burnSource_, has no border icons, lets the encoder be
// typed and polls every 500 ms instead of 100.
TWMAExportForm::TWMAExportForm(vcl::TComponent* owner, const std::string& className, bool forBurn)
    : vcl::TForm(owner, className), forBurn_(forBurn) {
    Build();
    // FormCreate: COM for the window thread, the library bound once.
    comInit_ = CoInitialize(nullptr);
    // A failed binding does not stop the construction. The code is kept, LoadEncoders and the
    // Export button try again, and a showing without the library ends with mrCancel.
    bindResult_ = BindGusperra(gusperra_);
    FParams = TParamToWMAStruct();
}

// The cancel request comes first so that the wait in EndWorker need not last for the whole
// conversion. The join must precede the end of the members, because the worker writes into
// FParams.
TWMAExportForm::~TWMAExportForm() {
    if (FParams.Status == GUSPERRA_STATUS_RUNNING) WriteShared(FParams.CancelRequest, 1);
    EndWorker();
    if (comInit_ == S_OK || comInit_ == S_FALSE) CoUninitialize();
}

// Creates the controls with the form as owner and parent, then connects the handlers last, when
// every control they use exists.
void TWMAExportForm::Build() {
    SetBorderStyle(vcl::bsDialog);
    if (forBurn_) SetBorderIcons(0);
    SetCaption("Export Sound to WMA");
    SetClientSize(400, 178);
    auto label = [this](const char* name, const char* caption, int x, int y) {
        auto* l = new vcl::TLabel(this);
        l->Name = name;
        l->SetParent(this);
        l->SetBounds(x, y, 100, 16);
        l->SetCaption(caption);
        return l;
    };
    auto button = [this](const char* name, const char* caption, int x, int y) {
        auto* b = new vcl::TButton(this);
        b->Name = name;
        b->SetParent(this);
        b->SetBounds(x, y, 75, 25);
        b->SetCaption(caption);
        return b;
    };
    FileNameLabel = label("FileNameLabel", "WMA Filename ", 8, 12);
    exportFileNameEdit = new vcl::TEdit(this);
    exportFileNameEdit->Name = "exportFileNameEdit";
    exportFileNameEdit->SetParent(this);
    exportFileNameEdit->SetBounds(104, 8, 208, 21);
    BrowseButton = button("BrowseButton", "&Browse...", 318, 6);
    EncoderLabel = label("EncoderLabel", forBurn_ ? "Encoder: " : "Encoder", 8, 44);
    encoderCombo = new vcl::TComboBox(this);
    encoderCombo->Name = "encoderCombo";
    encoderCombo->SetParent(this);
    encoderCombo->SetStyle(forBurn_ ? vcl::csDropDown : vcl::csDropDownList);
    encoderCombo->SetBounds(104, 40, 289, 21);
    OutputFormatLabel = label("OutputFormatLabel", "Output Format", 8, 76);
    outputFormatCombo = new vcl::TComboBox(this);
    outputFormatCombo->Name = "outputFormatCombo";
    outputFormatCombo->SetParent(this);
    outputFormatCombo->SetStyle(vcl::csDropDownList);
    outputFormatCombo->SetBounds(104, 72, 289, 21);
    ProgressBar1 = new vcl::TProgressBar(this);
    ProgressBar1->Name = "ProgressBar1";
    ProgressBar1->SetParent(this);
    ProgressBar1->SetBounds(8, 108, 385, 18);
    ProgressBar1->SetRange(0, 100);
    ProgressBar1->SetSmooth(true);
    ExportButton = button("ExportButton", "&Export", 156, 142);
    ExportButton->SetDefault(true);
    CancelButton = button("CancelButton", "&Cancel", 237, 142);
    CancelButton->Cancel = true;  // Esc presses it
    HelpButton = button("HelpButton", "&Help", 318, 142);
    SaveDialog = new vcl::TSaveDialog(this);
    SaveDialog->Title = "Choose an Output Filename";
    SaveDialog->Filter = "WMA Files(*.wma)|*.wma";
    conversionTimer = new vcl::TTimer(this);
    conversionTimer->Name = "conversionTimer";
    // The timer's enabled state doubles as the sign that a conversion is in progress:
    // CancelButtonClick decides by it, so it must be on only between the start and the handled end
    // of a run.
    conversionTimer->SetEnabled(false);
    conversionTimer->SetInterval(forBurn_ ? 500 : 100);

    BrowseButton->OnClick = [this](vcl::TObject* s) { BrowseButtonClick(s); };
    ExportButton->OnClick = [this](vcl::TObject* s) { ExportButtonClick(s); };
    CancelButton->OnClick = [this](vcl::TObject* s) { CancelButtonClick(s); };
    HelpButton->OnClick = [this](vcl::TObject* s) { HelpButtonClick(s); };
    encoderCombo->OnChange = [this](vcl::TObject* s) { EncoderComboChange(s); };
    conversionTimer->OnTimer = [this](vcl::TObject* s) { ConversionTimerTimer(s); };
    OnShow = [this](vcl::TObject* s) { FormShow(s); };
    OnCloseQuery = [this](vcl::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
}

// The extension is added, not exchanged: "song.wav" becomes "song.wav.wma", while "song.WMA" stays
// as it is.
std::string TWMAExportForm::WithWmaExtension(const std::string& name) {
    return vcl::SameText(vcl::ExtractFileExt(name), ".wma") ? name : name + ".wma";
}

// Gives 0 or a message id, which the callers show directly. The path is set even when the header
// cannot be read; without a CurrentSource hook it is empty.
int TWMAExportForm::ReadSource(std::string& path, WAVEFORMATEX& format) {
    path = forBurn_ ? burnSource_ : WmaExportHost.CurrentSource ? WmaExportHost.CurrentSource() : std::string();
    format = WAVEFORMATEX{};
    return ReadWaveHeader(path, nullptr, &format);
}

// Lists only the encoders that offer at least one output format for the source, and returns 0 or
// the id of the message, shown or not. A failure in the middle leaves the encoders added so far in
// the list.
int TWMAExportForm::FillEncoders(const WAVEFORMATEX& format, bool showMessages, bool checkEmpty) {
    auto fail = [&](TStringId id) {
        if (showMessages) ShowResourceMessage(id, MB_ICONERROR | MB_OK);
        return Value(id);
    };
    int32_t count = 0;
    int32_t r = gusperra_.GetNumEncodersSupported(&count);
    if (r != 0) return fail(WmaErrorToMessageId(r, forBurn_));
    encoderCombo->Clear();
    for (int32_t i = 0; i < count; ++i) {
        char name[GUSPERRA_TEXT_SIZE] = {};
        r = gusperra_.GetEncoderDetail(i, name);
        if (r != 0) return fail(WmaErrorToMessageId(r, forBurn_));
        name[GUSPERRA_TEXT_SIZE - 1] = '\0';
        // Set back to 0 for each encoder, so the count of the one before cannot let an unsuitable
        // encoder in.
        int32_t formats = 0;
        // The count decides; the result itself is not relied on.
        gusperra_.GetNumDestFormatsSupported(name, &format, &formats);
        if (formats > 0) encoderCombo->Items().Add(name);
    }
    if (checkEmpty && encoderCombo->Items().Count() == 0) return fail(kMsgNoCodec);
    vcl::TRegistry registry;
    if (!registry.OpenKey(WmaExportSettingsKey, true)) return fail(kMsgRegistryOpen);
    // The value is never written by this program: its presence alone selects the last encoder.
    const bool remembered = registry.GetDataType(kEncoderValue) == REG_DWORD;
    // With three encoders listed, a present value selects index 2, an absent one index 0.
    encoderCombo->SetItemIndex(remembered ? encoderCombo->Items().Count() - 1 : 0);
    return 0;
}

// Needs an encoder already selected, since its text is the key of each query. Returns 0 or a
// message id like FillEncoders, and also settles lastSamplingRate_, which is stored when the
// dialog is asked to close.
int TWMAExportForm::FillOutputFormats(const WAVEFORMATEX& format, bool showMessages) {
    auto fail = [&](TStringId id) {
        if (showMessages) ShowResourceMessage(id, MB_ICONERROR | MB_OK);
        return Value(id);
    };
    const std::string encoder = encoderCombo->GetText();
    int32_t count = 0;
    gusperra_.GetNumDestFormatsSupported(encoder.c_str(), &format, &count);
    if (count <= 0) return fail(kMsgNoFormat);
    outputFormatCombo->Clear();
    for (int32_t i = 0; i < count; ++i) {
        char text[GUSPERRA_TEXT_SIZE] = {};
        const int32_t r = gusperra_.GetDestFormatDetail(encoder.c_str(), &format, i, text);
        if (r != 0) return fail(WmaErrorToMessageId(r, forBurn_));
        text[GUSPERRA_TEXT_SIZE - 1] = '\0';
        // Every format is added in the library's order and none is skipped, so the position in the
        // list is the library's format index. ExportButtonClick relies on this; sorting or
        // filtering the list would convert to the wrong format.
        outputFormatCombo->Items().Add(text);
    }
    vcl::TRegistry registry;
    if (!registry.OpenKey(WmaExportSettingsKey, true)) return fail(kMsgRegistryOpen);
    const int last = outputFormatCombo->Items().Count() - 1;
    const int32_t sourceRate = int32_t(format.nSamplesPerSec);
    // With 44100 and 3 stored and five formats listed, a 44100 source selects index 3, while a
    // 48000 source falls through to the last, index 4. A stored index beyond the list falls
    // through too.
    if (registry.GetDataType(kRateValue) == REG_DWORD && registry.GetDataType(kFormatValue) == REG_DWORD) {
        lastSamplingRate_ = registry.ReadInteger(kRateValue);
        int32_t index = registry.ReadInteger(kFormatValue);
        // A negative index, as is stored when no format was selected, counts as the first format.
        if (index < 0) index = 0;
        if (lastSamplingRate_ == sourceRate && index <= last) {
            outputFormatCombo->SetItemIndex(index);
            return 0;
        }
    }
    // Another rate (or nothing remembered): the best format, and this rate is remembered on closing.
    outputFormatCombo->SetItemIndex(last);
    lastSamplingRate_ = sourceRate;
    return 0;
}

// Only opens the web page; nothing is bound again here, so the callers still treat the library as
// absent afterwards.
void TWMAExportForm::AskForCodec() {
    const int answer = vcl::ShowMessageBox(Handle(), kCodecQuestion, "Codec Not Found", MB_ICONINFORMATION | MB_YESNO);
    if (answer == IDYES && WmaExportHost.OpenWebPage) WmaExportHost.OpenWebPage(Handle(), "/wmasupport/");
}

int TWMAExportForm::LoadEncoders() {
    // Tries once more after an earlier failure, as the library may have been installed since the
    // form was made.
    if (bindResult_ != 0) bindResult_ = BindGusperra(gusperra_);
    if (bindResult_ != 0) {
        // Without the library there is nothing to list: the user is offered the codec instead.
        AskForCodec();
        return bindResult_;
    }
    std::string source;
    WAVEFORMATEX format;
    const int read = ReadSource(source, format);
    if (read != 0) {
        encoderCombo->Clear();
        ShowResourceMessage(TStringId(read), MB_ICONERROR | MB_OK);
        return read;
    }
    return FillEncoders(format, true, true);
}

int TWMAExportForm::LoadOutputFormats() {
    // Returns without a message, unlike LoadEncoders, which offers the codec for the same failure.
    if (bindResult_ != 0) return bindResult_;
    std::string source;
    WAVEFORMATEX format;
    const int read = ReadSource(source, format);
    if (read != 0) {
        ShowResourceMessage(TStringId(read), MB_ICONERROR | MB_OK);
        return read;
    }
    // Set only after the header was read. FormShow carries this path over its reset, and the
    // export converts this file.
    FParams.SourcePath = source;
    return FillOutputFormats(format, true);
}

void TWMAExportForm::SetExportFileName(const std::string& path) { exportFileNameEdit->SetText(path); }

void TWMAExportForm::SelectEncoder(const std::string& name) { SelectText(encoderCombo, name); }

void TWMAExportForm::SelectOutputFormat(const std::string& text) { SelectText(outputFormatCombo, text); }

// Cancel and Help stay usable, as Cancel is the way to stop a running conversion.
void TWMAExportForm::EnableControls(bool enabled) {
    exportFileNameEdit->SetEnabled(enabled);
    BrowseButton->SetEnabled(enabled);
    encoderCombo->SetEnabled(enabled);
    outputFormatCombo->SetEnabled(enabled);
    ExportButton->SetEnabled(enabled);
}

void TWMAExportForm::FormShow(vcl::TObject*) {
    ProgressBar1->SetBarColor(kBarGreen);
    if (bindResult_ != 0) {
        AskForCodec();
        SetModalResult(vcl::mrCancel);
        return;
    }
    // The record is cleared so that the status and cancel request of an earlier run cannot act on
    // this showing. The source path was set before the showing by LoadOutputFormats and has to
    // survive.
    const std::string source = FParams.SourcePath;
    FParams = TParamToWMAStruct();
    FParams.SourcePath = source;
    // A choice made before the showing (the Save of a WMA document picks the file's own) is kept.
    if (encoderCombo->ItemIndex() < 0 && encoderCombo->Items().Count() > 0) encoderCombo->SetItemIndex(0);
    FParams.EncoderName = encoderCombo->GetText();
    encoderCombo->SetEnabled(true);
    outputFormatCombo->SetEnabled(true);
    ExportButton->SetEnabled(true);
    conversionTimer->SetEnabled(false);
    ProgressBar1->SetPosition(0);
}

void TWMAExportForm::BrowseButtonClick(vcl::TObject*) {
    if (!BrowseButton->Enabled()) return;
    SaveDialog->FileName = exportFileNameEdit->GetText();
    if (SaveDialog->Execute(Handle())) exportFileNameEdit->SetText(WithWmaExtension(SaveDialog->FileName));
}

// Expects the record to be filled and its counters reset. Returns false when no thread could be
// made, with the controls usable again.
bool TWMAExportForm::StartConversion() {
    EnableControls(false);
    conversionTimer->SetEnabled(true);
    // The block passes to the worker once the thread exists, and the worker frees it; only when
    // the creation fails is it still this method's to delete.
    auto* args = new TWorkerArgs{&FParams, gusperra_};
    worker_ = CreateThread(nullptr, 0, WmaExportWorker, args, 0, nullptr);
    if (worker_) return true;
    // Nothing runs: say so and let the user try again.
    delete args;
    conversionTimer->SetEnabled(false);
    FParams.Status = GUSPERRA_STATUS_IDLE;
    ShowResourceMessage(kMsgLowResources, MB_ICONERROR | MB_OK);
    EnableControls(true);
    return false;
}

void TWMAExportForm::ExportButtonClick(vcl::TObject*) {
    // Bound anew on each press, so a library path changed or a library installed while the dialog
    // is open is taken up.
    bindResult_ = BindGusperra(gusperra_);
    if (bindResult_ != 0) {
        AskForCodec();
        return;
    }
    std::string name = exportFileNameEdit->GetText();
    if (name.empty()) {
        vcl::ShowMessageBox(Handle(), "Enter File Name to export!", "Error", MB_OK);
        exportFileNameEdit->SetFocus();
        return;
    }
    // The extension is settled before the test for an existing file, so that the question concerns
    // the very file that will be written.
    if (!vcl::SameText(vcl::ExtractFileExt(name), ".wma")) {
        name += ".wma";
        exportFileNameEdit->SetText(name);
    }
    if (vcl::FileExists(name)) {
        const int answer = vcl::ShowMessageBox(Handle(), name + " already exists.\r\nDo you want to replace it?",
                                               "Choose an Output Filename", MB_ICONWARNING | MB_YESNO);
        // A refusal leads to the choice of another name but does not start the conversion: Export
        // has to be pressed again, and the new name then passes the same tests.
        if (answer != IDYES) {
            SaveDialog->FileName = name;
            if (SaveDialog->Execute(Handle())) exportFileNameEdit->SetText(WithWmaExtension(SaveDialog->FileName));
            return;
        }
    }
    // Covers a dialog shown without a successful LoadOutputFormats. The result is not looked at
    // here, as only the path is wanted.
    if (FParams.SourcePath.empty()) {
        WAVEFORMATEX format;
        ReadSource(FParams.SourcePath, format);
    }
    FParams.TargetPath = name;
    FParams.FormatIndex = outputFormatCombo->ItemIndex();
    const std::string encoder = encoderCombo->GetText();
    // Cuts the text at an embedded zero character. Without one, find gives npos and the whole text
    // is kept.
    FParams.EncoderName = encoder.substr(0, encoder.find('\0'));
    // Must happen before the worker starts: an end state left from the run before would make the
    // first timer tick finish the new one.
    FParams.Progress = FParams.Status = FParams.CancelRequest = FParams.Error = 0;
    StartConversion();
}

// Blocks the window thread until the worker is gone. The timer calls it only after an end was
// reported, when little is left to do; a second call does nothing, as the handle is cleared.
void TWMAExportForm::EndWorker() {
    if (!worker_) return;
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
    worker_ = nullptr;
}

// The wait of zero milliseconds only asks for the thread's state and does not block.
bool TWMAExportForm::WorkerRunning() const { return worker_ && WaitForSingleObject(worker_, 0) == WAIT_TIMEOUT; }

// Each tick acts on the state it finds, and an idle one changes nothing. In every end state the
// worker is joined before the outcome is told.
void TWMAExportForm::ConversionTimerTimer(vcl::TObject*) {
    const int32_t status = ReadShared(FParams.Status);
    if (status == GUSPERRA_STATUS_RUNNING) {
        ProgressBar1->SetPosition(ReadShared(FParams.Progress));
    } else if (status == GUSPERRA_STATUS_FAILED) {
        // Joining first makes Error final: the worker stores it only after the library has
        // returned, which can be later than the failed status seen here.
        EndWorker();
        // The timer is stopped before the message box, whose own message loop would otherwise
        // deliver further ticks and handle the same end again.
        conversionTimer->SetEnabled(false);
        ProgressBar1->SetPosition(0);
        // Back to idle, the dialog stays open and the user can change the choices and export
        // again.
        FParams.Status = GUSPERRA_STATUS_IDLE;
        ShowResourceMessage(WmaErrorToMessageId(FParams.Error), MB_ICONERROR | MB_OK);
        EnableControls(true);
    } else if (status == GUSPERRA_STATUS_STOPPED || status == GUSPERRA_STATUS_DONE) {
        if (status == GUSPERRA_STATUS_DONE) ProgressBar1->SetPosition(100);
        EndWorker();
        conversionTimer->SetEnabled(false);
        ProgressBar1->SetPosition(0);
        if (status == GUSPERRA_STATUS_STOPPED) {
            vcl::ShowMessageBox(Handle(), "Conversion Process Aborted!", "Warning!", MB_OK);
            SetModalResult(vcl::mrAbort);
        } else {
            vcl::ShowMessageBox(Handle(), "Exported to file " + FParams.TargetPath + " Successfully!",
                                "Export Successful!", MB_OK);
            SetModalResult(vcl::mrOk);
        }
    }
}

void TWMAExportForm::CancelButtonClick(vcl::TObject*) {
    // During a run the button only leaves a request. The dialog stays until the library reports an
    // end, and the timer then closes it, with mrAbort for a stopped conversion.
    if (conversionTimer->Enabled()) {
        WriteShared(FParams.CancelRequest, 1);
        return;
    }
    FParams.CancelRequest = 0;
    SetModalResult(vcl::mrCancel);
}

void TWMAExportForm::HelpButtonClick(vcl::TObject*) {
    if (WmaExportHost.ShowHelp) WmaExportHost.ShowHelp(Handle(), kHelpTopic);
}

// The formats depend on the encoder, so the list is filled again on each change; the source's
// header is read again as well.
void TWMAExportForm::EncoderComboChange(vcl::TObject*) { LoadOutputFormats(); }

// Refuses to close while the worker lives: with a message when no cancel was requested, silently
// when one was. The settings are written on every query, a refused one included, and a failure to
// store them is told but does not change whether the dialog closes.
void TWMAExportForm::FormCloseQuery(vcl::TObject*, bool& canClose) {
    if (ReadShared(FParams.Status) == GUSPERRA_STATUS_RUNNING && ReadShared(FParams.CancelRequest) == 0) {
        vcl::ShowMessageBox(Handle(), "Conversion Process is active. You can not close!", "Warning!", MB_OK);
        canClose = false;
    } else if (WorkerRunning()) {
        // A cancelled conversion is still ending: the timer closes the dialog once it has.
        canClose = false;
    }
    vcl::TRegistry registry;
    if (!registry.OpenKey(WmaExportSettingsKey, true)) {
        ShowResourceMessage(kMsgRegistryOpen, MB_ICONERROR | MB_OK);
        return;
    }
    try {
        // Both values are written together, since FillOutputFormats uses them only as a pair.
        registry.WriteInteger(kRateValue, lastSamplingRate_);
        registry.WriteInteger(kFormatValue, outputFormatCombo->ItemIndex());
    } catch (const vcl::ERegistryException&) {
        ShowResourceMessage(kMsgRegistryWrite, MB_ICONERROR | MB_OK);
    }
}
