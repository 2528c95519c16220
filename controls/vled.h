// A vertical row of LED segments lit from the bottom up in proportion to a value between 0 and 1.
#pragma once

#include <memory>

#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"

// Segments lit for a progress: ceil(n * progress) in single precision, at most n.
int VerticalLEDsLit(int numLEDs, float progress);
// Progress as stored: 1 or more gives 1, anything not above 0 (NaN too) gives 0.
float ClampLEDProgress(float progress);

class TKTR32VerticalLEDs : public vcl::TCustomPanel {
public:
    explicit TKTR32VerticalLEDs(vcl::TComponent* owner = nullptr);

    vcl::TColor LEDOnColor() const { return onColor_; }
    void SetLEDOnColor(vcl::TColor v);
    vcl::TColor LEDOffColor() const { return offColor_; }
    void SetLEDOffColor(vcl::TColor v);
    float Progress() const { return progress_; }
    void SetProgress(float v);
    int NumLEDs() const { return numLEDs_; }
    void SetNumLEDs(int v);

protected:
    void Paint() override;

private:
    vcl::TColor onColor_ = vcl::clLime;
    vcl::TColor offColor_ = vcl::clGreen;
    float progress_ = 0.5f;
    int numLEDs_ = 5;
    std::unique_ptr<vcl::TBitmap> work_;
};
