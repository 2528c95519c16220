// The vocal reducer's help window as a user sees it: its heading, its three pages of text (with the
// product's name in two of their lines and no gap of blank lines), every control inside and readable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowLook.h"
#include "editor/VOCReducerHelp.h"
#include "vcl/ComCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

// Splits at CR LF and returns at least one line. A break at the very end yields an empty last
// line, which the test's check of the last line relies on.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

TEST(VocalReducerHelp, ShowsItsHeadingAndThreeReadablePagesNamingTheProduct) {
    TVOCReducerHelpForm form(nullptr);
    ASSERT_NE(form.HeadingLabel, nullptr);
    EXPECT_EQ(form.HeadingLabel->Caption(), "Arvane Audio Vocal Reducer");
    EXPECT_EQ(form.Caption(), "Arvane Audio Vocal Reducer");

    struct Page {
        const char* name;
        size_t productLine;  // counted from 1
        const char* text;
    };
    const Page pages[] = {
        {"Center Channel Removal", 17, "monophonic version of the song.  Kestrune's Vocal Reducer"},
        {"Note Scrubber Removal", 0, nullptr},
        {"Mono to Stereo Convert", 21, "Kestrune's effects can be applied to one channel at a time, so you can"},
    };
    form.Show();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pages[i].name);
        EXPECT_EQ(form.Pages->Pages(i)->Caption(), pages[i].name);
        const std::vector<std::string> lines = LinesOf(form.Texts[i]->Caption());
        ASSERT_GE(lines.size(), pages[i].productLine + 1) << "the product's line is followed by more text";
        if (pages[i].text) EXPECT_EQ(lines[pages[i].productLine - 1], pages[i].text);
        // Starts at 1, since each line is compared with the one before it; a single blank line
        // between paragraphs passes.
        for (size_t n = 1; n < lines.size(); ++n)
            EXPECT_FALSE(lines[n].empty() && lines[n - 1].empty()) << "blank lines " << n << " and " << n + 1;
        EXPECT_FALSE(lines.back().empty());

        form.Pages->SetActivePageIndex(i);
        // Handles the messages the page change left waiting, so the look is taken of the new page.
        testsupport::PumpPending();
        testsupport::TWindowLook look(form);
        EXPECT_TRUE(look.Problems().empty()) << look.Report();
    }
    form.Hide();
}

}  // namespace
