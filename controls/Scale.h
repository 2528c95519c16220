// The time ruler under the waveform view: a base line with labelled ticks in time or in frame numbers.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Controls.h"

enum TFormat { Time = 0, Samples = 1 };

// One drawing step of the ruler: a line from (x1, y1) to (x2, y2), or a text at (x1, y1).
struct TScaleMark {
    enum Kind { Line, Text } kind;
    int x1, y1, x2, y2;
    std::string text;
};

// The time step of the ruler rounded to a comfortable value.
uint64_t RoundStep(uint64_t ms);
// "mm:ss:mmm", minutes keeping all their digits above 99.
std::string ScaleTimeLabel(uint64_t ms);

// The ruler counts frames, milliseconds and pixels in 64 bits: a file of 2^32 frames at a low rate
// lasts more than 2^32 milliseconds, and the ticks run on past its end. Values beyond this limit (far
// beyond anything a wave file holds) are taken as the limit, so that steps can still be added.
constexpr uint64_t kScaleValueLimit = 1ull << 53;

class TKTR32Scale : public vcl::TGraphicControl {
public:
    explicit TKTR32Scale(vcl::TComponent* owner = nullptr);
    ~TKTR32Scale() override;

    int32_t GapInPixels() const { return FGapInPixels; }
    void SetGapInPixels(int32_t v);
    uint32_t ZoomLevel() const { return FZoomLevel; }
    void SetZoomLevel(uint32_t v);
    uint32_t LeftSamplePos() const { return FLeftSamplePos; }
    void SetLeftSamplePos(uint32_t v);
    TFormat Format() const { return FFormat; }
    void SetFormat(TFormat v);
    bool ShowSmallDivisons() const { return FShowSmallDivisons; }
    void SetShowSmallDivisons(bool v);
    int32_t NumSmallDivisons() const { return FNumSmallDivisons; }
    void SetNumSmallDivisons(int32_t v);
    bool IsDataAvailable() const { return FIsDataAvailable; }
    void SetIsDataAvailable(bool v);
    const WAVEFORMATEX& WaveFormat() const { return FWaveFormat; }
    void SetWaveFormat(const WAVEFORMATEX& format);

    // Conversions of the drawing.
    int64_t FrameAt(int64_t px) const;
    int64_t PixelOfFrame(uint64_t s) const;
    uint64_t MsToFrames(uint64_t ms) const;
    uint64_t FramesToMs(uint64_t frames) const;
    int64_t PixelOf(uint64_t value) const;

    // What Paint draws, measured with textWidth (the canvas's own measure when painting).
    std::vector<TScaleMark> Layout(const std::function<int(const std::string&)>& textWidth) const;

protected:
    void Paint() override;
    // A size change repaints at once.
    void Resize() override;

private:
    int32_t FGapInPixels = 100;
    uint32_t FZoomLevel = 1;
    uint32_t FLeftSamplePos = 0;
    WAVEFORMATEX FWaveFormat{};
    TFormat FFormat = Time;
    bool FShowSmallDivisons = true;
    int32_t FNumSmallDivisons = 10;
    bool FIsDataAvailable = false;
};
