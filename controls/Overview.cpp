// The overview strip: a waveform view without caret or input that owns the view frame.
#include "controls/Overview.h"

using namespace vcl;

TKTR32Overview::TKTR32Overview(TComponent* owner) : TKTR32WaveDisplay(owner) {
    SetShowCaret(false);
    SetEnableKeyboardSupport(false);
    SetEnableMouseSupport(false);
    FViewFrame = new TKTR32OViewFrame(this);
    FViewFrame->SetVisible(false);
    FViewFrame->SetParent(this);
    FViewFrame->SetBounds(0, -10, 1, 1);
    FViewFrame->OnPosSizeChange = [this](TObject* sender) { FramePosSizeChange(sender); };
}

TKTR32Overview::~TKTR32Overview() {
    // The frame may still report its window going away; nothing of the strip may hear it then.
    FViewFrame->OnPosSizeChange = nullptr;
    delete FViewFrame;
    FViewFrame = nullptr;
}

void TKTR32Overview::CreateParams(TCreateParams& params) {
    TKTR32WaveDisplay::CreateParams(params);
    params.WinClassName = "TKTR32Overview";
    // The frame is transparent and never paints its client: the strip must paint under it.
    params.Style &= ~static_cast<DWORD>(WS_CLIPCHILDREN);
}

int32_t TKTR32Overview::LoadWaveFile(const std::string& FileName) {
    // Top and bottom borders lie outside the strip, so only the side edges can be seen and grabbed.
    FViewFrame->SetBounds(0, -40, Width(), Height() + 80);
    FViewFrame->Show();
    return TKTR32WaveDisplay::LoadWaveFile(FileName);
}

void TKTR32Overview::FramePosSizeChange(TObject*) {
    if (OnFramePosSizeChange) OnFramePosSizeChange(this);
}
