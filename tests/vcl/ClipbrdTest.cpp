// Clipboard text through the real system clipboard.
#include <gtest/gtest.h>

#include "vcl/Clipbrd.h"

using namespace vcl;

// Puts text on the real clipboard, reads it back and checks HasFormat after Clear, since AsText
// gives an empty string both for empty text and for none.
TEST(Clipboard, TextRoundTripAndClear) {
    const std::string text = "Version 1.0\r\nKestrune.exe\t2.3\r\n";
    Clipboard().SetAsText(text);
    EXPECT_TRUE(Clipboard().HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard().AsText(), text);
    Clipboard().SetAsText("");
    EXPECT_EQ(Clipboard().AsText(), "");
    Clipboard().Clear();
    EXPECT_FALSE(Clipboard().HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard().AsText(), "");
}
