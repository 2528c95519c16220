// The WMA export dialog of the editor, the program's binding of the WMA encoder Gusperra.dll, and the
// map of the WMA libraries' codes to messages.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <functional>
#include <string>

#include "outside/gusperra/Gusperra.h"
#include "services/ResultCodes.h"

#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// The string id of a WMA library code; 0 and codes without a message give ids that show nothing.
// The burn dialog's map has no row for 11.
TStringId WmaErrorToMessageId(int32_t code, bool forBurn = false);

// Gusperra's entries as the program calls them.
struct TGusperraEntries {
#define KESTRUNE_GUSPERRA_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    GUSPERRA_EXPORTS(KESTRUNE_GUSPERRA_POINTER)
#undef KESTRUNE_GUSPERRA_POINTER
};

// Binds Gusperra.dll, loaded once by its full path (GusperraLibraryPath) and kept: 0, 487 when it
// cannot be loaded, 485 when an entry is missing.
int BindGusperra(TGusperraEntries& entries);
// Gusperra.dll in the program folder; a test may name another file.
extern std::string GusperraLibraryPath;

// The conversion record shared with the worker: the library writes progress, status and error, the
// window the cancel request.
struct TParamToWMAStruct {
    std::string SourcePath;
    std::string TargetPath;
    int32_t FormatIndex = 0;
    std::string EncoderName;
    int32_t Progress = 0;
    int32_t Status = 0;  // 0 idle, 1 running, 2 stopped on request, 3 done, 4 failed
    int32_t CancelRequest = 0;
    int32_t Error = 0;
};

// What the WMA dialogs need from the editor, set by the editor at start-up.
struct TWmaExportHost {
    // The current document's sound to export, once it is editable (its working file); empty when
    // there is none.
    std::function<std::string()> CurrentSource;
    // Opens one of the maker's web pages by its path.
    std::function<void(HWND owner, const std::string& path)> OpenWebPage;
    // Opens the help file at a topic.
    std::function<void(HWND owner, int topic)> ShowHelp;
};
extern TWmaExportHost WmaExportHost;

// The registry key of the remembered choices.
extern std::string WmaExportSettingsKey;

class TWMAExportForm : public vcl::TForm {
public:
    explicit TWMAExportForm(vcl::TComponent* owner);
    ~TWMAExportForm() override;

    // Fill the encoder and output-format lists for the current document: 0 or the code shown.
    int LoadEncoders();
    int LoadOutputFormats();
    void SetExportFileName(const std::string& path);
    // Select the first entry equal to the text (ignoring case); no such entry keeps the selection.
    void SelectEncoder(const std::string& name);
    void SelectOutputFormat(const std::string& text);

    void FormShow(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void BrowseButtonClick(vcl::TObject* sender);
    virtual void ExportButtonClick(vcl::TObject* sender);
    void CancelButtonClick(vcl::TObject* sender);
    void HelpButtonClick(vcl::TObject* sender);
    void EncoderComboChange(vcl::TObject* sender);
    virtual void ConversionTimerTimer(vcl::TObject* sender);

    vcl::TLabel* FileNameLabel = nullptr;
    vcl::TEdit* exportFileNameEdit = nullptr;
    vcl::TButton* BrowseButton = nullptr;
    vcl::TLabel* EncoderLabel = nullptr;
    vcl::TComboBox* encoderCombo = nullptr;
    vcl::TLabel* OutputFormatLabel = nullptr;
    vcl::TComboBox* outputFormatCombo = nullptr;
    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TButton* ExportButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;
    vcl::TSaveDialog* SaveDialog = nullptr;
    vcl::TTimer* conversionTimer = nullptr;

    TParamToWMAStruct FParams;
    // Whether a conversion worker runs now.
    bool WorkerRunning() const;

protected:
    TWMAExportForm(vcl::TComponent* owner, const std::string& className, bool forBurn);
    // The source's format into *format; its path into *path. 0 or a code (not shown).
    int ReadSource(std::string& path, WAVEFORMATEX& format);
    int FillEncoders(const WAVEFORMATEX& format, bool showMessages, bool checkEmpty);
    int FillOutputFormats(const WAVEFORMATEX& format, bool showMessages);
    void AskForCodec();
    void EnableControls(bool enabled);
    bool StartConversion();
    void EndWorker();
    static std::string WithWmaExtension(const std::string& name);

    bool forBurn_ = false;
    std::string burnSource_;  // the burn dialog's given source
    TGusperraEntries gusperra_;
    int bindResult_ = 0;
    HRESULT comInit_ = E_FAIL;
    HANDLE worker_ = nullptr;
    int32_t lastSamplingRate_ = 0;

private:
    void Build();
};

// Made at program start, lives until the program ends.
extern TWMAExportForm* WMAExportForm;
