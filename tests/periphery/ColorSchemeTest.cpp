// The colour scheme: its registry texts both ways, the dialog's choices, and the colours a document's
// view is painted with once the scheme is applied.
#include <gtest/gtest.h>

#include "DocsFixture.h"
#include "controls/EQMeter.h"
#include "controls/Waveform.h"
#include "editor/ColorScheme.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "vcl/Registry.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

constexpr const char* kTestSchemeKey = "\\Software\\Arvane Audio\\Kestrune Color Tests";

// The scheme's key of the tests' own, emptied before and removed after; the table back to its defaults.
class SchemeKey {
public:
    // The old key name is copied before the global is replaced, so the destructor can put it back.
    // Declaring this object first in a test makes the redirection cover each later load and save.
    SchemeKey() : saved_(ColorSchemeKey) {
        ColorSchemeKey = kTestSchemeKey;
        Remove();
    }
    ~SchemeKey() {
        Remove();
        ColorSchemeKey = saved_;
        // The table is global and outlives the test, so colours loaded from the test key would
        // otherwise carry over into the next one.
        for (TColorScheme& row : ColorSchemeTable) {
            row.CustomColor = row.DefaultColor;
            row.UseDefault = true;
        }
    }
    static void Remove() {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        registry.DeleteKey(kTestSchemeKey);
    }
    static void Write(const std::string& name, const std::string& text) {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        // The constructor removed the key, so it has to be opened with permission to create it. A
        // failed assertion leaves this helper only; the calling test goes on.
        ASSERT_TRUE(registry.OpenKey(kTestSchemeKey, true));
        registry.WriteString(name, text);
    }
    static std::string Read(const std::string& name) {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        // The marker text tells a value that was not written from one stored as an empty text. The
        // key is opened without creating it, so reading leaves the registry unchanged.
        if (!registry.OpenKey(kTestSchemeKey, false) || !registry.ValueExists(name)) return "(missing)";
        return registry.ReadString(name);
    }

private:
    std::string saved_;
};

TEST(ColorSchemeTest, AFirstStartUsesTheDefaultsAndWritesEveryElement) {
    SchemeKey key;
    testsupport::MessageBoxAnswers boxes;
    ASSERT_EQ(LoadColorScheme(), TStringId::None);
    for (int i = 0; i < kDisplayElementCount; ++i) {
        EXPECT_TRUE(ColorSchemeTable[i].UseDefault) << ColorSchemeTable[i].ElementName;
        EXPECT_EQ(GetDisplayElementColor(i), ColorSchemeTable[i].DefaultColor);
    }
    // An index one past the end and a negative one both give 0 instead of reading outside the
    // table. 0 is also black, so a caller cannot tell the two apart by the result.
    EXPECT_EQ(GetDisplayElementColor(kDisplayElementCount), 0u);
    EXPECT_EQ(GetDisplayElementColor(-1), 0u);
    ASSERT_EQ(SaveColorScheme(), TStringId::None);
    // The texts follow the order of the elements. Colours with a name are written by name, the
    // others as hexadecimal with blue in the high byte: $000080FF is red 255, green 128, blue 0.
    const char* expected[kDisplayElementCount] = {"clBlack",   "$00FFB56A", "$00FFB56A", "clLime",
                                                  "$00A0A0A0", "$00643C32", "clBlack",   "$00FFB56A",
                                                  "clBlack",   "$000080FF", "clGray"};
    for (int i = 0; i < kDisplayElementCount; ++i)
        EXPECT_EQ(SchemeKey::Read(ColorSchemeTable[i].ElementName), expected[i]) << ColorSchemeTable[i].ElementName;
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(ColorSchemeTest, StoredTextsBecomeColoursAndUnreadableOnesTheDefault) {
    SchemeKey key;
    // Colours hold red in the low byte, so "clRed" is 0x0000FF, and the decimal "255" gives the
    // same value. Names are matched without regard to case, and a text that cannot be read falls
    // back to the element's default colour.
    struct Case {
        int element;
        const char* stored;
        vcl::TColor color;
        bool useDefault;
    } cases[] = {
        {deCursor, "clRed", 0x0000FF, false},
        {deWaveform, "CLYELLOW", 0x00FFFF, false},
        {deAxis, "$00123456", 0x123456, false},
        {deSelectionBackground, "255", 0x0000FF, false},
        {deWaveformBackground, "", 0x000000, true},
        {deOverviewWaveform, "not a colour", 0xFFB56A, true},
        // The default colour written as a number still counts as the default.
        {deClippingLightOn, "$000080FF", 0x0080FF, true},
    };
    // The texts are all stored before a single load, so an unreadable one must not disturb the
    // elements beside it.
    for (const Case& c : cases) SchemeKey::Write(ColorSchemeTable[c.element].ElementName, c.stored);
    ASSERT_EQ(LoadColorScheme(), TStringId::None);
    for (const Case& c : cases) {
        EXPECT_EQ(GetDisplayElementColor(c.element), c.color) << c.stored;
        EXPECT_EQ(ColorSchemeTable[c.element].UseDefault, c.useDefault) << c.stored;
    }
}

TEST(ColorSchemeTest, TheDialogsChoicesAreWrittenOnOkAndDroppedOnCancel) {
    SchemeKey key;
    testsupport::MessageBoxAnswers boxes;
    SchemeKey::Write("Cursor", "clRed");
    {
        // The test does not load the scheme itself, so the stored clRed can reach the radio group
        // only through the dialog.
        TColorForm dialog(nullptr);
        dialog.DisplayElementsListBox->SetItemIndex(deCursor);
        // The click handler is called by hand after the selection is set, so that the radio group
        // shows the element just chosen.
        dialog.DisplayElementsListBoxClick();
        EXPECT_EQ(dialog.ColorRadioGroup->ItemIndex(), 1) << "a stored custom colour shows as Customize";
        dialog.ColorRadioGroup->SetItemIndex(0);  // back to Default
        dialog.DisplayElementsListBox->SetItemIndex(deLedBackground);
        dialog.DisplayElementsListBoxClick();
        // The replacement stands for the system's colour dialog: it writes the pick through the
        // reference, and true means the user accepted it. Picking a colour must also move the
        // radio group to Customize.
        dialog.ChooseColor = [](uint32_t& color) {
            color = 0x00336699;
            return true;
        };
        dialog.ChangeColorButtonClick();
        EXPECT_EQ(dialog.ColorRadioGroup->ItemIndex(), 1);
        dialog.OkButtonClick();
    }
    // Going back to Default stores the default colour's own text, clLime, in place of the earlier
    // clRed.
    EXPECT_EQ(SchemeKey::Read("Cursor"), "clLime");
    EXPECT_EQ(SchemeKey::Read("LED Background"), "$00336699");
    {
        TColorForm dialog(nullptr);
        dialog.DisplayElementsListBox->SetItemIndex(deAxis);
        dialog.ChooseColor = [](uint32_t& color) {
            color = 0x00FFFFFF;
            return true;
        };
        dialog.ChangeColorButtonClick();
        dialog.CancelButtonClick();
    }
    EXPECT_EQ(GetDisplayElementColor(deAxis), 0xFFB56Au) << "Cancel reloads the stored scheme";
    // The colour confirmed in the first dialog must survive the second one's Cancel, which drops
    // only the unsaved white.
    EXPECT_EQ(GetDisplayElementColor(deLedBackground), 0x336699u);
}

// Pixels of the view's painting that have exactly the colour.
int CountPixels(TKTR32WaveDisplay* view, COLORREF color) {
    const int w = view->Width(), h = view->Height();
    // A view without an area gives -1 and not 0, so a test expecting no pixels of a colour cannot
    // pass on a view that was never painted.
    if (w <= 0 || h <= 0) return -1;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context because a new memory context holds a monochrome
    // bitmap, and one compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    view->PaintTo(dc);
    int count = 0;
    // Every second pixel is read in both directions, about a quarter of the picture, because
    // GetPixel is slow. A 200 by 100 view gives 100 * 50 = 5000 samples, and the callers'
    // thresholds count these samples.
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
            if (GetPixel(dc, x, y) == color) ++count;
    // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected
    // into a context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return count;
}

class ColorViewTest : public docstest::DocsTest {};

TEST_F(ColorViewTest, AnAppliedSchemePaintsTheOpenDocumentsView) {
    SchemeKey key;
    const std::string path = files.WriteFile("colours.wav", docstest::WaveBytes(8000, 16, 1, 4000));
    ASSERT_TRUE(form->OpenDocument(path).Ok());
    ASSERT_TRUE(WaitForWorkspace());
    TKTR32WaveDisplay* view = form->State().FCurrentDocument->View.get();
    ASSERT_NE(view, nullptr);
    // A fixed size makes the pixel counts predictable, and the view is then rendered again for
    // that size at its present zoom and position.
    view->SetBounds(0, 0, 200, 100);
    form->RenderView(view, view->ZoomLevel(), view->LeftSamplePos());
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    // No red may be there beforehand, so the red counted later must come from the scheme.
    ASSERT_EQ(CountPixels(view, red), 0);

    SchemeKey::Write("Waveform Background", "clRed");
    SchemeKey::Write("Waveform", "clLime");
    // Loading brings the registry texts into the table; applying then carries the table to the
    // view. The order matters, as applying first would paint the earlier colours.
    ASSERT_EQ(LoadColorScheme(), TStringId::None);
    form->ApplyColorScheme();
    EXPECT_EQ(view->BackGroundColor(), red);
    const int background = CountPixels(view, red);
    const int waveform = CountPixels(view, green);
    EXPECT_GT(background, 200) << "the background is painted in the stored colour";
    EXPECT_GT(waveform, 10) << "the waveform is painted in the stored colour";
}

TEST_F(ColorViewTest, TheMetersAndClippingLightsTakeTheSchemesColours) {
    SchemeKey key;
    // The two light colours are globals outside the scheme table, so SchemeKey does not reset
    // them. A destructor does it even when an assertion ends the test early.
    struct Restore {
        ~Restore() {
            ClippingLightOnColor = 0x0080FF;
            ClippingLightOffColor = 0x808080;
        }
    } restore;
    const TMainTransportControls& meters = form->TransportControls();
    ASSERT_EQ(LoadColorScheme(), TStringId::None);
    // The left meter still shows clipping when the scheme is applied.
    meters.EQMeter1->SetValue(0, 97);
    meters.EQMeter2->SetValue(0, 95);
    form->ApplyColorScheme();
    EXPECT_TRUE(meters.EQMeter1->ShowBackground() && meters.EQMeter2->ShowBackground()) << "the meters' picture";
    EXPECT_EQ(meters.LeftChannelClipping->Brush().Color(), vcl::TColor(0x0080FF));
    EXPECT_EQ(meters.RightChannelClipping->Brush().Color(), vcl::TColor(0x808080));

    SchemeKey::Write("LED Background", "clNavy");
    SchemeKey::Write("Clipping Light On", "clRed");
    SchemeKey::Write("Clipping Light Off", "clGreen");
    ASSERT_EQ(LoadColorScheme(), TStringId::None);
    // The sides are swapped, so each lamp has to change state as well as colour when the scheme is
    // applied.
    meters.EQMeter1->SetValue(0, 10);
    meters.EQMeter2->SetValue(0, 96);
    form->ApplyColorScheme();
    for (TEQMeter* meter : {meters.EQMeter1, meters.EQMeter2}) {
        EXPECT_FALSE(meter->ShowBackground()) << "a plain background";
        EXPECT_EQ(meter->BgColor(), vcl::clNavy);
    }
    EXPECT_EQ(meters.LeftChannelClipping->Brush().Color(), vcl::clGreen);
    EXPECT_EQ(meters.RightChannelClipping->Brush().Color(), vcl::clRed);
    EXPECT_EQ(ClippingLightOnColor, vcl::clRed) << "the transport lights up in the scheme's colour";
    EXPECT_EQ(ClippingLightOffColor, vcl::clGreen);
}

}  // namespace
