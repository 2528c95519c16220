// The horizontal skinned slider with its selection band: OnScroll on every move, OnChange when a
// press or key is released.
#pragma once

#include "CoolSlider.h"

class TCoolSliderH : public TCoolSlider {
public:
    explicit TCoolSliderH(vcl::TComponent* owner = nullptr);

    int SelStart() const { return selStart_; }
    void SetSelStart(int v);
    int SelEnd() const { return selEnd_; }
    void SetSelEnd(int v);
    bool IsButtonDown() const { return buttonDown_; }

    void WndProc(vcl::TMessage& message) override;

protected:
    void PaintSelection(vcl::TBitmap& buffer) override;
    void CaptureLost() override;

private:
    int selStart_ = 0;
    int selEnd_ = 0;
    bool buttonDown_ = false;
    bool keyHeld_ = false;
};
