// The modal progress window of long editor tasks.
#include "editor/ProgressBarForm.h"

#include <commctrl.h>

#include "services/ErrorMessages.h"
#include "services/ProgressStrip.h"

// Runs one modal window over a task that works elsewhere and is seen here through its poll
// callback. StartProgress stores the callback with its owner and starts the timer; a tick then
// either moves the bar or, once the task has left the running state, closes the window. Cancel and
// closing by hand both become a poll call with cancel set. StartProgress has to come before the
// window is shown, since it resets what the previous task left behind.
TProgressBarForm* ProgressBarForm = nullptr;
bool ProgressCloseLocked = false;

namespace {

// The poll and its owner are process-wide: one progress window runs at a time.
TProgressPollCallback pollCallback = nullptr;
void* pollOwner = nullptr;

}  // namespace

TProgressBarForm::TProgressBarForm(vcl::TComponent* owner) : vcl::TForm(owner, "TProgressBarForm") {
    Name = "ProgressBarForm";
    SetBorderIcons(0);
    SetCaption(kMessageCaption);
    const TProgressStrip strip =
        BuildProgressStrip(this, {"ProgressBar", "CancelButton", "Cancel", "ProgressStatusTimer", 100});
    ProgressBar = strip.bar;
    CancelButton = strip.cancel;
    ProgressStatusTimer = strip.timer;
    CancelButton->ModalResult = vcl::mrCancel;
    CancelButton->OnClick = [this](vcl::TObject* sender) { CancelButtonClick(sender); };
    ProgressStatusTimer->OnTimer = [this](vcl::TObject* sender) { ProgressStatusTimerTimer(sender); };

    OnCreate = [this](vcl::TObject* sender) { FormCreate(sender); };
    OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
    OnClose = [this](vcl::TObject* sender, vcl::TCloseAction& action) { FormClose(sender, action); };
}

void TProgressBarForm::FormCreate(vcl::TObject*) { ProgressStatusTimer->SetInterval(100); }

void TProgressBarForm::StartProgress(const std::string& caption, bool showCancel, TProgressPollCallback poll,
                                     void* owner) {
    pollCallback = poll;
    pollOwner = owner;
    cancelPressed_ = false;
    SetCaption(caption);
    // Without Cancel the bar takes the button's room.
    if (CancelButton->Visible() && !showCancel)
        ProgressBar->SetWidth(ProgressBar->Width() + CancelButton->Width());
    else if (!CancelButton->Visible() && showCancel)
        ProgressBar->SetWidth(ProgressBar->Width() - CancelButton->Width());
    // Set after the widths, which are worked out from the old visibility. So the bar doesn't drift
    // over repeated tasks: 200 wide beside a 75 wide button, it becomes 275 without Cancel, stays
    // 275 for the next such task and is 200 again when Cancel returns.
    CancelButton->SetVisible(showCancel);
    ProgressBar->SetPosition(0);
    ProgressStatusTimer->SetInterval(100);
    ProgressStatusTimer->SetEnabled(true);
}

void TProgressBarForm::FormShow(vcl::TObject*) {
    if (vcl::TCustomForm* main = vcl::Application ? vcl::Application->MainForm() : nullptr) {
        SetLeft(main->Left() + main->Width() / 2 - Width() / 2);
        SetTop(main->Top() + main->Height() / 2 - Height() / 2);
    }
    ProgressBar->SetBarColor(kProgressBarGreen);
}

void TProgressBarForm::ProgressStatusTimerTimer(vcl::TObject*) {
    int32_t state = 0;
    const int32_t percent = pollCallback ? pollCallback(pollOwner, false, &state) : 0;
    // State 1 alone keeps the window open; any other state, or a null callback, ends it.
    if (pollCallback && state == 1) {
        try {
            ShowProgressPercent(ProgressBar, percent);
        } catch (...) {
        }
        return;
    }
    // The timer stops first, or FormClose would take this close for the user's and cancel a task
    // that has ended. The lock goes too, since FormClose would refuse while it is set.
    ProgressStatusTimer->SetEnabled(false);
    ProgressCloseLocked = false;
    Close();
}

void TProgressBarForm::CancelButtonClick(vcl::TObject*) {
    // With the timer off, a FormClose that follows doesn't ask the task to stop a second time.
    ProgressStatusTimer->SetEnabled(false);
    cancelPressed_ = true;
    if (pollCallback) pollCallback(pollOwner, true, nullptr);
}

void TProgressBarForm::FormClose(vcl::TObject*, vcl::TCloseAction& action) {
    // Cancel has asked the work to stop, so it may close even while closing is locked.
    if (ProgressCloseLocked && !cancelPressed_) {
        action = vcl::caNone;
        return;
    }
    if (ProgressStatusTimer->Enabled()) {
        ProgressStatusTimer->SetEnabled(false);
        cancelPressed_ = true;
        if (pollCallback) pollCallback(pollOwner, true, nullptr);
    }
}
