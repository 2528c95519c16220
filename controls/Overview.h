// The overview strip under the waveform view: the whole file at its largest zoom, with the view frame
// that marks and moves the part shown in the view.
#pragma once

#include <string>

#include "controls/OViewFrame.h"
#include "controls/Waveform.h"

class TKTR32Overview : public TKTR32WaveDisplay {
public:
    explicit TKTR32Overview(vcl::TComponent* owner = nullptr);
    ~TKTR32Overview() override;

    int32_t LoadWaveFile(const std::string& FileName) override;

    // Raised with the overview as sender whenever the frame was moved or sized.
    vcl::TNotifyEvent OnFramePosSizeChange;
    // The main window reads and writes the frame's Left and Width directly.
    TKTR32OViewFrame* FViewFrame = nullptr;

protected:
    void CreateParams(vcl::TCreateParams& params) override;

private:
    void FramePosSizeChange(vcl::TObject* sender);
};
