// The vertical skinned slider: Min at the top, Max at the bottom; reports OnChange and OnScroll on each press or key.
#pragma once

#include "CoolSlider.h"

class TCoolSliderV : public TCoolSlider {
public:
    explicit TCoolSliderV(vcl::TComponent* owner = nullptr);
    void WndProc(vcl::TMessage& message) override;
};
