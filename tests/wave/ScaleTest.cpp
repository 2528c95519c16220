// The time ruler: step rounding, tick placement and labels in time and in frames, measured with a fixed
// text width so the results do not depend on the fonts at hand.
#include <gtest/gtest.h>

#include "WaveFixtures.h"
#include "controls/Scale.h"

using namespace wave_test;
using namespace vcl;

namespace {

// Every text is 60 pixels wide, like "00:00:000" in the ruler's font.
int Sixty(const std::string&) { return 60; }
int SixPerChar(const std::string& s) { return 6 * static_cast<int>(s.size()); }

struct Label {
    int tickX;
    std::string text;
    bool operator==(const Label& o) const { return tickX == o.tickX && text == o.text; }
};
std::ostream& operator<<(std::ostream& os, const Label& l) { return os << l.tickX << ":" << l.text; }

// Labels with the x of their tick (the text sits 4 pixels right of it).
std::vector<Label> Labels(const std::vector<TScaleMark>& marks) {
    std::vector<Label> labels;
    for (const TScaleMark& m : marks)
        if (m.kind == TScaleMark::Text) labels.push_back({m.x1 - 4, m.text});
    return labels;
}

std::vector<int> Ticks(const std::vector<TScaleMark>& marks, int bottom) {
    std::vector<int> xs;
    for (const TScaleMark& m : marks)
        if (m.kind == TScaleMark::Line && m.y1 == 2 && m.y2 == bottom) xs.push_back(m.x1);
    return xs;
}

WAVEFORMATEX Format(uint32_t rate, uint16_t channels = 2, uint16_t bits = 16) {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

}  // namespace

TEST(Scale, RoundStep) {
    const std::pair<uint32_t, uint32_t> cases[] = {{8, 8},       {10, 10},       {11, 10},         {57, 50},
                                                   {100, 100},   {350, 300},     {999, 900},       {2345, 2000},
                                                   {5999, 5000}, {7800, 5000},   {59999, 55000},   {73000, 60000},
                                                   {299999, 240000}, {412000, 300000}, {1000000, 900000}};
    for (auto c : cases) EXPECT_EQ(RoundStep(c.first), c.second) << c.first;
}

TEST(Scale, TimeLabels) {
    EXPECT_EQ(ScaleTimeLabel(0), "00:00:000");
    EXPECT_EQ(ScaleTimeLabel(61004), "01:01:004");
    EXPECT_EQ(ScaleTimeLabel(6000000), "100:00:000");
    EXPECT_EQ(ScaleTimeLabel(5999999), "99:59:999");
}

TEST(Scale, DefaultsAndConversions) {
    TKTR32Scale scale;
    EXPECT_EQ(scale.Width(), 500);
    EXPECT_EQ(scale.Height(), 20);
    EXPECT_EQ(scale.GapInPixels(), 100);
    EXPECT_EQ(scale.Color(), clBlack);
    EXPECT_EQ(scale.Format(), Time);
    EXPECT_EQ(scale.WaveFormat().nSamplesPerSec, 44100u);
    EXPECT_EQ(scale.WaveFormat().nBlockAlign, 4);
    EXPECT_EQ(scale.MsToFrames(2), 88u);    // 88.2
    EXPECT_EQ(scale.MsToFrames(4), 176u);   // 176.4
    EXPECT_EQ(scale.FramesToMs(100), 2u);   // 2.27, truncated
    scale.SetLeftSamplePos(1000);
    scale.SetZoomLevel(10);
    EXPECT_EQ(scale.PixelOfFrame(1995), 99);
    EXPECT_EQ(scale.PixelOfFrame(5), -99);
    EXPECT_EQ(scale.FrameAt(-3), 970);
    scale.SetZoomLevel(0);
    EXPECT_EQ(scale.PixelOfFrame(5000), 0);
}

TEST(Scale, ConversionsPast2To32) {
    TKTR32Scale scale;
    EXPECT_EQ(scale.MsToFrames(4294967290u), 189408057489ull);  // 27 hours at 44.1 kHz
    EXPECT_EQ(scale.FramesToMs(0x100000000ull), 97391548ull);
    scale.SetWaveFormat(Format(1));
    EXPECT_EQ(scale.FramesToMs(0xFFFFFFFFu), 4294967295000ull);
    EXPECT_EQ(scale.PixelOfFrame(5000000000ull), 5000000000ll);
    scale.SetLeftSamplePos(0xFFFFFF00u);
    EXPECT_EQ(scale.PixelOfFrame(0), -4294967040ll);
    EXPECT_EQ(scale.FrameAt(1000), 4294968040ll);
    // Values far beyond any file are taken as the limit rather than wrapped.
    EXPECT_EQ(scale.FramesToMs(~0ull), kScaleValueLimit);
    EXPECT_EQ(scale.MsToFrames(~0ull), kScaleValueLimit);
}

// The largest 8-bit mono file at 8 kHz (2^32 - 48 frames, 149 hours), wholly in a view of 500 pixels:
// the ticks run on past 2^32 frames and 2^32 milliseconds at the right end.
TEST(Scale, TicksOfTheLargestFileStayEvenToTheRightEdge) {
    TKTR32Scale scale;
    scale.SetIsDataAvailable(true);
    scale.SetWaveFormat(Format(8000, 1, 8));
    scale.SetZoomLevel(0xFFFFFFD0u / 500 + 1);
    // 100 pixels are 107,374,187 ms, rounded to 1,785 minutes and doubled for the labels' room.
    EXPECT_EQ(Labels(scale.Layout(Sixty)),
              (std::vector<Label>{{0, "00:00:000"}, {199, "3570:00:000"}, {398, "7140:00:000"}}));
    scale.SetFormat(Samples);
    EXPECT_EQ(Labels(scale.Layout(SixPerChar)),
              (std::vector<Label>{{0, "0"}, {100, "858993500"}, {200, "1717987000"}, {300, "2576980500"},
                                  {400, "3435974000"}}));
}

TEST(Scale, TimeStepIsDoubledWhenLabelsWouldCrowd) {
    TKTR32Scale scale;
    scale.SetIsDataAvailable(true);
    // 100 frames at 44.1 kHz are 2 ms; 60 + 45 pixels of text do not fit in the 88 between 2 and 4 ms.
    const auto marks = scale.Layout(Sixty);
    EXPECT_EQ(Labels(marks), (std::vector<Label>{{0, "00:00:000"}, {176, "00:00:004"}, {353, "00:00:008"}}));
    // With narrow labels the 2 ms step stays.
    const auto narrow = scale.Layout([](const std::string&) { return 40; });
    ASSERT_GE(Labels(narrow).size(), 2u);
    EXPECT_EQ(Labels(narrow)[1], (Label{88, "00:00:002"}));
}

TEST(Scale, SampleLabelsShowTheFrameUnderTheirTick) {
    TKTR32Scale scale;
    scale.SetIsDataAvailable(true);
    scale.SetFormat(Samples);
    scale.SetZoomLevel(10);
    auto labels = Labels(scale.Layout(SixPerChar));
    ASSERT_EQ(labels.size(), 5u);
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i], (Label{static_cast<int>(i) * 100, std::to_string(i * 1000)}));
    // Scrolled: the ticks stay on multiples of the step.
    scale.SetLeftSamplePos(2500);
    labels = Labels(scale.Layout(SixPerChar));
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], (Label{-50, "2000"}));
    EXPECT_EQ(labels[1], (Label{50, "3000"}));
    EXPECT_EQ(labels[2], (Label{150, "4000"}));
    // Crowded labels double the step.
    scale.SetLeftSamplePos(0);
    scale.SetGapInPixels(20);
    labels = Labels(scale.Layout(SixPerChar));
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[1], (Label{40, "400"}));
}

TEST(Scale, OnlyTheOriginWithoutDataOrWithoutARate) {
    TKTR32Scale scale;
    auto marks = scale.Layout(Sixty);
    EXPECT_EQ(Labels(marks), (std::vector<Label>{{0, "00:00:000"}}));
    EXPECT_EQ(Ticks(marks, 10), (std::vector<int>{0}));
    scale.SetFormat(Samples);
    EXPECT_EQ(Labels(scale.Layout(Sixty)), (std::vector<Label>{{0, "0"}}));
    scale.SetFormat(Time);
    scale.SetIsDataAvailable(true);
    scale.SetWaveFormat(Format(0));
    marks = scale.Layout(Sixty);
    EXPECT_EQ(Labels(marks), (std::vector<Label>{{0, "00:00:000"}}));
    EXPECT_EQ(marks.size(), 3u);  // base line, origin tick, origin text
}

TEST(Scale, ALabelThatDoesNotFitGoesWithItsTickButKeepsItsSmallTicks) {
    TKTR32Scale scale;
    scale.SetIsDataAvailable(true);
    scale.SetFormat(Samples);
    scale.SetBounds(0, 0, 230, 20);
    // Step 100 frames, 100 pixels (40 + 30 fit); the label at 200 would need 40 of the 30 left.
    const auto marks = scale.Layout([](const std::string&) { return 40; });
    EXPECT_EQ(Ticks(marks, 10), (std::vector<int>{0, 100}));
    EXPECT_EQ(Labels(marks).size(), 2u);
    // Small ticks of the interval from 200: every 10 pixels.
    const auto small = Ticks(marks, 5);
    EXPECT_NE(std::find(small.begin(), small.end(), 200), small.end());
    EXPECT_NE(std::find(small.begin(), small.end(), 290), small.end());
    EXPECT_EQ(std::count_if(small.begin(), small.end(), [](int x) { return x >= 0 && x < 100; }), 10);
}

TEST(Scale, HundredMinuteTicksKeepAllTheirDigits) {
    TKTR32Scale scale;
    scale.SetIsDataAvailable(true);
    scale.SetWaveFormat(Format(1000));
    scale.SetZoomLevel(60000);  // a minute per pixel
    const auto labels = Labels(scale.Layout([](const std::string&) { return 40; }));
    bool found = false;
    for (const Label& l : labels) found |= l.text == "100:00:000";
    EXPECT_TRUE(found);
}

TEST(Scale, TickLoopEndsWhenAStepRoundsToNoPixels) {
    TKTR32Scale scale;
    scale.SetIsDataAvailable(true);
    scale.SetFormat(Samples);
    scale.SetGapInPixels(-1);  // the frame span wraps and ticks fall at or before the last one
    const auto marks = scale.Layout(Sixty);
    EXPECT_LE(marks.size(), 5u * 500u);
    scale.SetGapInPixels(100);
    scale.SetNumSmallDivisons(0);
    EXPECT_FALSE(scale.Layout(Sixty).empty());
}

TEST(Scale, PaintsIntoItsParent) {
    Host host;
    auto* scale = new TKTR32Scale(&host.Form());
    scale->SetParent(&host.Form());
    scale->SetIsDataAvailable(true);
    scale->SetColor(clRed);
    TBitmap bitmap(500, 20, pf32bit);
    bitmap.Canvas().Brush().SetColor(clWhite);
    bitmap.Canvas().FillRect(RECT{0, 0, 500, 20});
    scale->PaintTo(bitmap.Canvas().Handle());
    EXPECT_EQ(bitmap.Canvas().Pixels(250, 2), clRed);  // base line
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 9), clRed);    // origin tick
    EXPECT_EQ(bitmap.Canvas().Pixels(250, 15), clWhite);
}
