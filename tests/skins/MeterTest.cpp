// The LED bar, the gradient level meter and the picture group box: rules, layout and painted pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Host.h"
#include "MessageBoxAnswers.h"
#include "controls/CoolButton.h"
#include "controls/EQGroupBox.h"
#include "controls/EQMeter.h"
#include "controls/vled.h"

using namespace vcl;
using skins_test::Host;
using skins_test::Pixel;
using skins_test::Render;

// A segment that is only partly reached counts as lit: 28 * 0.51 = 14.28 gives 15, and 5 * 0.5 =
// 2.5 gives 3. Results stay within 0 and the segment count, and NaN counts as 0.
TEST(VerticalLEDs, LitSegments) {
    struct Case {
        int n;
        float progress;
        int lit;
    } cases[] = {
        {28, 0.5f, 14}, {28, 0.51f, 15}, {28, -0.2f, 0}, {28, std::numeric_limits<float>::quiet_NaN(), 0},
        {28, 1.0f, 28}, {28, 7.0f, 28},  {5, 0.5f, 3},   {5, 0.0f, 0},
        {0, 0.5f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VerticalLEDsLit(c.n, c.progress), c.lit) << c.n << " " << c.progress;
    EXPECT_EQ(ClampLEDProgress(3.0f), 1.0f);
    EXPECT_EQ(ClampLEDProgress(-1.0f), 0.0f);
    // NaN compares false with both limits, so a clamp made only of the two comparisons would let
    // it through.
    EXPECT_EQ(ClampLEDProgress(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(ClampLEDProgress(0.25f), 0.25f);
}

TEST(VerticalLEDs, PaintsSegmentsFromTheBottom) {
    Host host;
    auto* leds = new TKTR32VerticalLEDs(&host.Form());
    // The size has to be set before Add, which keeps the control's width and height and only
    // places it.
    leds->SetBounds(10, 10, 20, 100);
    host.Add(leds, 10, 10);
    EXPECT_EQ(leds->Caption(), "");
    leds->SetColor(clBlack);
    // 5 segments of round(92 / 5) = 18 pixels with a gap of 2; 0.5 lights ceil(2.5) = 3.
    auto b = Render(*leds);
    EXPECT_EQ(Pixel(*b, 10, 87), clLime);   // segment 1: rows 79..94
    EXPECT_EQ(Pixel(*b, 10, 50), clLime);   // segment 3: rows 43..58
    EXPECT_EQ(Pixel(*b, 10, 33), clGreen);  // segment 4: rows 25..40
    EXPECT_EQ(Pixel(*b, 10, 95), clBlack);  // gap below segment 1
    EXPECT_EQ(Pixel(*b, 0, 0), RGB(128, 128, 128));
    EXPECT_EQ(Pixel(*b, 19, 99), clWhite);
    // NaN replaces the 0.5, so even the lowest segment goes dark.
    leds->SetProgress(std::nanf(""));
    b = Render(*leds);
    EXPECT_EQ(Pixel(*b, 10, 87), clGreen);
    // With no segments there is no segment height to work out; painting still has to finish.
    leds->SetNumLEDs(0);
    Render(*leds);
}

// Each Decay takes 5 off the value and 1 off the peak, but a value above the peak lifts the peak
// to itself. From 90 the values run 85, 80, 75 while the peak runs 85, 84, 83.
TEST(EQMeter, ValuesDecayAndPeaks) {
    TEQMeter m;
    m.SetBarCount(1);
    m.SetMin(0);
    m.SetMax(100);
    m.SetValue(0, 90);
    EXPECT_EQ(m.GetPeak(0), 0);  // a new value never raises the peak itself
    m.Decay();
    EXPECT_EQ(m.GetValue(0), 85);
    EXPECT_EQ(m.GetPeak(0), 85);
    m.Decay();
    m.Decay();
    EXPECT_EQ(m.GetValue(0), 75);
    EXPECT_EQ(m.GetPeak(0), 83);
    m.SetValue(0, 3);
    m.Decay();
    EXPECT_EQ(m.GetValue(0), 3);  // Min + 3 no longer decays
    EXPECT_EQ(m.GetPeak(0), 82);
    // Writing 0, the minimum here, clears the peak at once instead of letting it sink step by
    // step.
    m.SetValue(0, 0);
    EXPECT_EQ(m.GetPeak(0), 0);
    m.SetValue(0, 500);
    EXPECT_EQ(m.GetValue(0), 100);
    m.SetValue(0, 4);
    m.Decay();
    EXPECT_EQ(m.GetValue(0), 0);  // 4 - 5 is below Min
}

// With one bar only index 0 exists. Reads elsewhere give -1, writes there do nothing, and the real
// bar must keep its 40.
TEST(EQMeter, IndexesOutsideTheBarsAreIgnored) {
    TEQMeter m;
    m.SetBarCount(1);
    m.SetMax(100);
    m.SetValue(0, 40);
    for (int index : {-1, -1000, 1, 5}) {
        m.SetValue(index, 70);
        EXPECT_EQ(m.GetValue(index), -1) << index;
    }
    EXPECT_EQ(m.GetValue(0), 40);
}

TEST(EQMeter, PropertyRules) {
    testsupport::MessageBoxAnswers boxes;
    TEQMeter m;
    m.SetBarCount(2);
    // A count of 0 is refused with a message box and the old count stays.
    m.SetBarCount(0);
    // An assertion that stops the test, because the lines below index the first box.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Invalid property");
    EXPECT_EQ(boxes.Boxes()[0].caption, "");
    EXPECT_EQ(boxes.Boxes()[0].flags, static_cast<unsigned>(MB_ICONINFORMATION));
    EXPECT_EQ(m.BarCount(), 2);
    m.SetSeparation(4);
    m.SetSeparation(0);
    EXPECT_EQ(m.Separation(), 4);
    // Unlike a bad count or separation, a negative width isn't refused but becomes 0.
    m.SetBarWidth(-3);
    EXPECT_EQ(m.BarWidth(), 0);

    // The two-bar rows fit a content 22 pixels wide: (100 - 22) / 2 = 39, and (31 - 22) / 2 = 4.5
    // gives 4. A single bar, or bars wider than the meter, gets margin 1.
    struct Margin {
        int width, count, barWidth, separation, margin;
    } margins[] = {{100, 2, 10, 4, 39}, {100, 1, 10, 4, 1}, {20, 3, 10, 4, 1}, {31, 2, 10, 4, 4}, {30, 2, 10, 4, 4}};
    for (const Margin& c : margins) EXPECT_EQ(EQMeterMargin(c.width, c.count, c.barWidth, c.separation), c.margin) << c.width;
}

TEST(EQMeter, BarsShowTheLowerGradientAndThePeakLine) {
    Host host;
    auto* m = new TEQMeter(&host.Form());
    m->SetBounds(10, 10, 20, 102);
    host.Add(m, 10, 10);
    m->SetBarCount(1);
    m->SetBarWidth(10);
    m->SetMin(0);
    m->SetMax(100);
    m->SetBgColor(clBlue);
    m->SetShowHistory(true);
    m->Loaded();
    // Setting the range and calling Loaded don't work out the scale; the next SetMax does, even
    // with an unchanged value.
    EXPECT_EQ(m->Scale(), 0.0);
    m->SetMax(100);  // the next re-layout
    // One pixel per unit, which is why the rows below can be read straight from the values.
    EXPECT_EQ(m->Scale(), 1.0);
    EXPECT_EQ(m->Margin(), 1);
    m->SetValue(0, 50);
    m->Decay();  // value 45, peak 45
    auto b = Render(*m);
    EXPECT_EQ(Pixel(*b, 0, 50), clBlack);
    EXPECT_EQ(Pixel(*b, 5, 30), clBlue);         // above the bar
    EXPECT_EQ(Pixel(*b, 5, 56), RGB(255, 255, 0));  // the peak line at 102 - 45 - 1
    // Kept so that the same pixel can be compared once the bar is empty.
    TColor lit = Pixel(*b, 5, 90);
    EXPECT_NE(lit, clBlue);
    EXPECT_NE(lit, clBlack);
    EXPECT_EQ(Pixel(*b, 15, 90), clBlue);  // right of the bar's BarWidth - 2 columns

    // The background now fills the part above the bar as well, so row 30 is no longer plain blue.
    m->SetShowBackground(true);
    b = Render(*m);
    EXPECT_NE(Pixel(*b, 5, 30), clBlue);
    // This clears the peak too, so the line has to disappear from row 56.
    m->SetValue(0, 0);
    b = Render(*m);
    EXPECT_NE(Pixel(*b, 5, 90), lit);
    EXPECT_NE(Pixel(*b, 5, 56), RGB(255, 255, 0));
}

TEST(EQGroupBox, ClientRectangleAndPainting) {
    Host host;
    host.Form().Show();
    auto* box = host.Add(new TEQGroupBox(&host.Form()));
    EXPECT_EQ(box->Width(), 185);
    EXPECT_EQ(box->Height(), 105);
    RECT with3d = box->ClientRect();
    // Turning the 3D look off makes the frame one pixel thinner on each side, which the four
    // comparisons below check.
    box->SetCtl3D(false);
    RECT flat = box->ClientRect();
    EXPECT_EQ(flat.left, 1);
    EXPECT_EQ(flat.right, 184);
    EXPECT_EQ(flat.bottom, 104);
    // The top also leaves room for the caption, so only a lower bound is checked.
    EXPECT_GT(flat.top, 1);
    EXPECT_EQ(with3d.left, flat.left + 1);
    EXPECT_EQ(with3d.top, flat.top + 1);
    EXPECT_EQ(with3d.right, flat.right - 1);
    EXPECT_EQ(with3d.bottom, flat.bottom - 1);

    TPicture picture;
    // The picture is only 4 by 4, so teal at (90, 60) shows that it fills the whole box and isn't
    // drawn just once.
    auto fill = std::make_unique<TBitmap>(4, 4, pf24bit);
    fill->Canvas().Brush().SetColor(clTeal);
    fill->Canvas().FillRect(RECT{0, 0, 4, 4});
    picture.SetGraphic(std::move(fill));
    box->SetbackPicture(picture);
    auto b = Render(*box);
    EXPECT_EQ(Pixel(*b, 90, 60), clTeal);
    EXPECT_EQ(Pixel(*b, 0, 60), RGB(240, 240, 240));
    EXPECT_EQ(Pixel(*b, 90, 0), RGB(240, 240, 240));
    EXPECT_EQ(Pixel(*b, 184, 60), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(Pixel(*b, 90, 104), ColorToRGB(cl3DDkShadow));
    host.Form().Hide();
}

TEST(EQGroupBox, AcceleratorFocusesTheFirstChild) {
    Host host;
    // Windows gives the focus only to a visible window, so the form has to be shown before
    // GetFocus can name the child.
    host.Form().Show();
    auto* box = host.Add(new TEQGroupBox(&host.Form()));
    box->SetCaption("&Mixer");
    auto* child = new TCoolButton(&host.Form());
    child->SetParent(box);
    child->Handle();
    // A letter that doesn't match is left unhandled with 0, so that other controls can still take
    // it.
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'q', 0), 0);
    EXPECT_EQ(host.Form().Perform(CM_DIALOGCHAR, 'm', 0), 1);
    EXPECT_EQ(GetFocus(), child->Handle());
    host.Form().Hide();
}
