// The progress window of the WMA import, and the program's binding of the WMA decoder Gorrimel.dll.
#pragma once

#include <windows.h>

#include <string>

#include "outside/gorrimel/Gorrimel.h"
#include "services/ResultCodes.h"

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// Gorrimel's entries as the program calls them.
struct TGorrimelEntries {
#define KESTRUNE_GORRIMEL_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    GORRIMEL_EXPORTS(KESTRUNE_GORRIMEL_POINTER)
#undef KESTRUNE_GORRIMEL_POINTER
};

class TWmatoWaveForm : public vcl::TForm {
public:
    explicit TWmatoWaveForm(vcl::TComponent* owner);
    ~TWmatoWaveForm() override;

    // 0, or 487 when the WMA engine or one of its entries is missing. The library is loaded once, by
    // its full path (LibraryPath), and stays loaded.
    int LoadWmaEngine();
    // Decodes source (a WMA file, or "@" and a play-list path) into the target wave; 0 on success,
    // 2 failed, 3 cancelled, 489 when the work could not be started.
    TStringId ConvertWmaToWave(const std::string& target, const std::string& source, const std::string& caption);
    // The engine's file information; 0 when the file could be read (the engine must be loaded).
    int32_t GetFileInfo(TWmaFileInfo* info);
    const TGorrimelEntries& Engine() const { return engine_; }

    // Gorrimel.dll in the program folder; a test may name another file.
    std::string LibraryPath;

    void FormShow(vcl::TObject* sender);
    void CancelButtonClick(vcl::TObject* sender);
    void ConversionTimerTimer(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);

    vcl::TProgressBar* ProgressBar = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TTimer* ConversionTimer = nullptr;

    // The job shared with the worker; the decoder writes percent and status, the window the cancel.
    struct TJob {
        std::string source, target;
        int32_t cancel = 0;
        int32_t percent = 0;
        int32_t status = GORRIMEL_STATUS_RUNNING;
        int32_t code = 0;  // the decoder's result
        TGorrimelEntries engine;
    };

private:
    void UnloadWmaEngine();
    void EndWorker();

    HMODULE library_ = nullptr;
    std::string loadedPath_;
    TGorrimelEntries engine_;
    HRESULT comInit_ = E_FAIL;
    TJob* job_ = nullptr;
    HANDLE worker_ = nullptr;
};

// Made at program start, lives until the program ends.
extern TWmatoWaveForm* WmatoWaveForm;
