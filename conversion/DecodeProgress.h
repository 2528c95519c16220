// The modal progress window a decoding runs under: a worker thread runs the decoder while the window
// shows its percent, Cancel (or closing the window) asks the decoder to stop, and the call returns
// only once the worker has ended, so the target is never still being written when the caller has it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TDecodeProgressForm : public vcl::TForm {
public:
    TDecodeProgressForm(vcl::TComponent* owner, const std::string& className, const std::string& name);
    ~TDecodeProgressForm() override;

    void FormShow(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void CancelBtnClick(vcl::TObject* sender);
    void Timer1Timer(vcl::TObject* sender);

    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TButton* CancelBtn = nullptr;
    vcl::TTimer* Timer1 = nullptr;

protected:
    // Runs the decode on a worker under the shown window; false when the worker could not start.
    bool RunModal(std::function<int32_t()> decode);
    // Asks the running decoder to stop (nothing when none runs), and its percent (negative: unknown).
    virtual void StopDecoder() = 0;
    virtual int DecoderPercent() = 0;
    // The user ended the run before the decoder did.
    bool Cancelled() const { return cancelled_; }
    int32_t Decoded() const { return decoded_; }

private:
    static DWORD WINAPI Worker(void* self);
    void StopAndJoin();

    std::function<int32_t()> decode_;
    HWND window_ = nullptr;
    HANDLE thread_ = nullptr;
    volatile LONG decoded_ = 0;
    bool cancelled_ = false;
    bool reported_ = false;
    LONG run_ = 0;
};
