// Vertical level bars filled from a gradient picture in proportion to integer values, with a decay
// step and a peak-hold line.
#pragma once

#include <memory>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

// Left margin of the first bar: the bars centred across the width, at least 1.
int EQMeterMargin(int width, int barCount, int barWidth, int separation);

class TEQMeter : public vcl::TCustomControl {
public:
    explicit TEQMeter(vcl::TComponent* owner = nullptr);
    ~TEQMeter() override;

    void SetValue(int index, int value);
    int GetValue(int index) const;
    int GetPeak(int index) const;
    void Decay();

    int BarCount() const { return barCount_; }
    void SetBarCount(int v);
    int BarWidth() const { return barWidth_; }
    void SetBarWidth(int v);
    int Separation() const { return separation_; }
    void SetSeparation(int v);
    bool ShowBackground() const { return showBackground_; }
    void SetShowBackground(bool v);
    vcl::TColor BgColor() const { return bgColor_; }
    void SetBgColor(vcl::TColor v);
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    bool ShowHistory() const { return showHistory_; }
    void SetShowHistory(bool v) { showHistory_ = v; }

    int Margin() const { return margin_; }
    double Scale() const { return scale_; }

    // Called once the window definition has set the properties: the layout starts over.
    void Loaded();
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void Paint() override;
    void Resize() override;

private:
    void Relayout();

    int barCount_ = 0;
    int barWidth_ = 0;
    int separation_ = 0;
    bool showBackground_ = false;
    vcl::TColor bgColor_ = 0;
    int min_ = 0;
    int max_ = 0;
    bool showHistory_ = false;
    std::vector<int> values_, peaks_;
    int margin_ = 0;
    double scale_ = 0;
    bool prepared_ = false;
    vcl::TBitmap back_, background_, foreground_, bar_;
};
