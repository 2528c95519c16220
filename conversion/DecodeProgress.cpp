// The modal progress window of the decodings.
#include "conversion/DecodeProgress.h"

#include "services/ErrorMessages.h"
#include "services/ProgressStrip.h"

namespace {

// Posted by the worker when the decoder has returned; wParam holds the run it belongs to, so a late
// post of an earlier run never closes the window of a later one.
constexpr UINT WM_DECODED = WM_APP + 0x131;
constexpr TStringId kMsgNoResources{235};

}  // namespace

TDecodeProgressForm::TDecodeProgressForm(vcl::TComponent* owner, const std::string& className, const std::string& name)
    : vcl::TForm(owner, className) {
    Name = name;
    Position = vcl::poMainFormCenter;
    const TProgressStrip strip = BuildProgressStrip(this, {"ProgressBar1", "CancelBtn", "&Cancel", "Timer1", 500});
    ProgressBar1 = strip.bar;
    CancelBtn = strip.cancel;
    Timer1 = strip.timer;
    CancelBtn->Cancel = true;
    CancelBtn->OnClick = [this](vcl::TObject* sender) { CancelBtnClick(sender); };
    Timer1->OnTimer = [this](vcl::TObject* sender) { Timer1Timer(sender); };

    OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
    OnClose = [this](vcl::TObject* sender, vcl::TCloseAction& action) { FormClose(sender, action); };
    SetMessageHandler(WM_DECODED, [this](vcl::TMessage& m) {
        if (static_cast<LONG>(m.WParam) != run_) return true;
        reported_ = true;
        if (Modal()) Close();
        return true;
    });
}

// A subclass's decoder is gone by now; the worker has been joined at the end of every run.
TDecodeProgressForm::~TDecodeProgressForm() = default;

DWORD WINAPI TDecodeProgressForm::Worker(void* param) {
    auto* self = static_cast<TDecodeProgressForm*>(param);
    InterlockedExchange(&self->decoded_, self->decode_());
    PostMessageA(self->window_, WM_DECODED, static_cast<WPARAM>(self->run_), 0);
    return 0;
}

bool TDecodeProgressForm::RunModal(std::function<int32_t()> decode) {
    decode_ = std::move(decode);
    decoded_ = 0;
    cancelled_ = false;
    reported_ = false;
    ++run_;
    ProgressBar1->SetPosition(0);
    window_ = Handle();  // the worker posts to the window, which must exist before it starts
    thread_ = CreateThread(nullptr, 0, Worker, this, 0, nullptr);
    if (!thread_) {
        ShowResourceMessage(kMsgNoResources, MB_ICONERROR | MB_OK);
        return false;
    }
    Timer1->SetEnabled(true);
    ShowModal();
    Timer1->SetEnabled(false);
    StopAndJoin();
    return true;
}

void TDecodeProgressForm::StopAndJoin() {
    if (!thread_) return;
    StopDecoder();
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void TDecodeProgressForm::FormShow(vcl::TObject*) { ProgressBar1->SetBarColor(kProgressBarGreen); }

void TDecodeProgressForm::FormClose(vcl::TObject*, vcl::TCloseAction&) {
    Timer1->SetEnabled(false);
    // Closed before the decoder told its end: that is a cancel, whichever way the window was closed.
    if (thread_ && !reported_) cancelled_ = true;
    StopDecoder();
}

void TDecodeProgressForm::CancelBtnClick(vcl::TObject*) {
    cancelled_ = true;
    Close();
}

void TDecodeProgressForm::Timer1Timer(vcl::TObject*) {
    const int percent = DecoderPercent();
    if (percent >= 0 && percent < 100) ProgressBar1->SetPosition(percent);
}
