// The modal progress window of long editor tasks: it polls its task every 100 ms through a callback
// and closes itself when the task has left the running state.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// The poll: with cancel false it returns the percent and stores the task state into *state (when
// state is given); with cancel true it asks the work to stop.
using TProgressPollCallback = int32_t (*)(void* owner, bool cancel, int32_t* state);

// While set, the progress window refuses to close unless its task has ended (Undo and Redo).
extern bool ProgressCloseLocked;

class TProgressBarForm : public vcl::TForm {
public:
    explicit TProgressBarForm(vcl::TComponent* owner);

    void StartProgress(const std::string& caption, bool showCancel, TProgressPollCallback poll, void* owner);

    void FormCreate(vcl::TObject* sender);
    void FormShow(vcl::TObject* sender);
    void CancelButtonClick(vcl::TObject* sender);
    void ProgressStatusTimerTimer(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);

    vcl::TProgressBar* ProgressBar = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TTimer* ProgressStatusTimer = nullptr;

private:
    bool cancelPressed_ = false;
};

// Made at program start, lives until the program ends.
extern TProgressBarForm* ProgressBarForm;
