// The masked edit box in the two masks of the position boxes: laying values in, reading them out,
// typing over the mask and the change handler that writes the text back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host.h"
#include "vcl/Mask.h"

using namespace vcl;
using vclstd_test::Host;

namespace {

const char kTimeMask[] = "000:00:000;0; ";
const char kSampleMask[] = "00000000;0; ";

struct FormatCase {
    const char* mask;
    const char* value;
    const char* editText;
    const char* text;
};

TEST(EditMaskFormat, LaysValuesIntoTheMask) {
    const std::vector<FormatCase> cases = {
        {kTimeMask, "", "   :  :   ", "        "},
        {kTimeMask, "01234567", "012:34:567", "01234567"},
        {kTimeMask, "012:34:567", "012:34:567", "01234567"},  // literals in place are accepted
        {kTimeMask, "0123", "012:3 :   ", "0123    "},
        {kTimeMask, "01a34567", "01 :34:567", "01 34567"},  // a wrong character leaves a blank
        {kTimeMask, "0123456789", "012:34:567", "01234567"},  // extra characters are dropped
        {kSampleMask, "12345678", "12345678", "12345678"},
        {kSampleMask, "42", "42      ", "42      "},
        {"000:00:000;1;_", "", "___:__:___", "___:__:___"},  // literals saved: Text keeps them
        {"000:00:000;1;_", "1234", "123:4_:___", "123:4_:___"},
    };
    for (const auto& c : cases) {
        TEditMaskFormat format(c.mask);
        std::string edit = format.Format(c.value);
        EXPECT_EQ(edit, c.editText) << c.mask << " <- " << c.value;
        EXPECT_EQ(format.Strip(edit), c.text) << c.mask << " <- " << c.value;
    }
}

TEST(EditMaskFormat, ParsesFieldsAndEscapes) {
    TEditMaskFormat time(kTimeMask);
    EXPECT_EQ(time.Length(), 10);
    EXPECT_FALSE(time.SaveLiterals());
    EXPECT_EQ(time.Blank(), ' ');
    EXPECT_TRUE(time.IsLiteral(3));
    EXPECT_TRUE(time.IsLiteral(6));
    EXPECT_FALSE(time.IsLiteral(0));
    EXPECT_EQ(time.NextInput(3), 4);
    EXPECT_EQ(time.PrevInput(6), 5);
    EXPECT_EQ(time.NextInput(10), 10);

    TEditMaskFormat escaped("\\0\\;00;1;_");  // an escaped digit and an escaped separator are literals
    EXPECT_EQ(escaped.Length(), 4);
    EXPECT_EQ(escaped.EmptyText(), "0;__");
    EXPECT_TRUE(escaped.SaveLiterals());

    TEditMaskFormat plain("000");  // without fields: literals saved, '_' blanks
    EXPECT_TRUE(plain.SaveLiterals());
    EXPECT_EQ(plain.EmptyText(), "___");
}

class MaskEditTest : public ::testing::Test {
protected:
    TMaskEdit* NewEdit(const char* mask) {
        auto* edit = host_.Add(new TMaskEdit(&host_.Form()));
        edit->SetMaxLength(10);
        edit->SetEditMask(mask);
        return edit;
    }
    static void Type(TMaskEdit& edit, const std::string& keys) {
        for (char c : keys) SendMessageA(edit.Handle(), WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    static void Caret(TMaskEdit& edit, int pos) {
        SendMessageA(edit.Handle(), EM_SETSEL, static_cast<WPARAM>(pos), static_cast<LPARAM>(pos));
    }
    Host host_;
};

TEST_F(MaskEditTest, TextAndEditTextInBothMasks) {
    TMaskEdit* time = NewEdit(kTimeMask);
    EXPECT_EQ(time->EditText(), "   :  :   ");
    time->SetText("000:01:250");
    EXPECT_EQ(time->EditText(), "000:01:250");
    EXPECT_EQ(time->Text(), "00001250");
    time->SetText("12345678");
    EXPECT_EQ(time->EditText(), "123:45:678");

    TMaskEdit* samples = NewEdit(kSampleMask);
    samples->SetText("00044100");
    EXPECT_EQ(samples->EditText(), "00044100");
    EXPECT_EQ(samples->Text(), "00044100");
    // The window shows the edit text.
    char buffer[32] = {};
    GetWindowTextA(time->Handle(), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "123:45:678");
}

TEST_F(MaskEditTest, TypingOverwritesAndStepsOverLiterals) {
    TMaskEdit* edit = NewEdit(kTimeMask);
    edit->SetText("00000000");
    Caret(*edit, 0);
    Type(*edit, "1234");
    EXPECT_EQ(edit->EditText(), "123:40:000");
    EXPECT_EQ(edit->SelStart(), 5);
    Type(*edit, "x");  // not a digit: refused
    EXPECT_EQ(edit->EditText(), "123:40:000");
    Type(*edit, "59");
    EXPECT_EQ(edit->EditText(), "123:45:900");
    // Typing the literal that stands at the caret steps over it.
    Caret(*edit, 3);
    Type(*edit, ":");
    EXPECT_EQ(edit->SelStart(), 4);
    EXPECT_EQ(edit->EditText(), "123:45:900");
    // Backspace blanks the input position before the caret, skipping literals.
    Caret(*edit, 7);
    Type(*edit, "\b");
    EXPECT_EQ(edit->EditText(), "123:4 :900");
    EXPECT_EQ(edit->SelStart(), 5);
    // Delete blanks the position at the caret and keeps the length.
    Caret(*edit, 0);
    SendMessageA(edit->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(edit->EditText(), " 23:4 :900");
    // A full field: typing at the end changes nothing.
    Caret(*edit, 10);
    Type(*edit, "7");
    EXPECT_EQ(edit->EditText(), " 23:4 :900");
}

TEST_F(MaskEditTest, SelectionIsBlankedByTyping) {
    TMaskEdit* edit = NewEdit(kSampleMask);
    edit->SetText("12345678");
    SendMessageA(edit->Handle(), EM_SETSEL, 2, 6);
    Type(*edit, "9");
    EXPECT_EQ(edit->EditText(), "129   78");
}

TEST_F(MaskEditTest, ChangeHandlerMayWriteTheTextBack) {
    // The position boxes replace every blank by "0" on each change.
    TMaskEdit* edit = NewEdit(kTimeMask);
    int changes = 0;
    edit->OnChange = [&](TObject*) {
        ++changes;
        ASSERT_LT(changes, 20) << "the change handler runs away";
        std::string text = edit->Text();
        for (char& c : text)
            if (c == ' ') c = '0';
        edit->SetText(text);
    };
    edit->SetText("12");
    EXPECT_EQ(edit->EditText(), "120:00:000");
    EXPECT_EQ(edit->Text(), "12000000");
    int before = changes;
    Caret(*edit, 2);
    Type(*edit, "\b");  // the 2 becomes a blank, which is written back as 0
    EXPECT_EQ(edit->EditText(), "100:00:000");
    EXPECT_GT(changes, before);
    EXPECT_LT(changes, 20);
}

TEST_F(MaskEditTest, SwitchingTheMaskKeepsTheDigits) {
    TMaskEdit* edit = NewEdit(kSampleMask);
    edit->SetText("00012345");
    edit->SetEditMask(kTimeMask);
    EXPECT_EQ(edit->EditText(), "000:12:345");
    edit->SetEditMask(kSampleMask);
    EXPECT_EQ(edit->EditText(), "00012345");
    EXPECT_EQ(edit->EditMask(), kSampleMask);
}

TEST_F(MaskEditTest, KeyEventsStillReachTheOwner) {
    TMaskEdit* edit = NewEdit(kTimeMask);
    std::vector<WORD> keys;
    edit->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
    edit->OnKeyPress = [&](TObject*, char& key) {
        if (key == '9') key = 0;  // the owner may eat a key before the mask sees it
    };
    edit->SetText("00000000");
    Caret(*edit, 0);
    Type(*edit, "91");
    EXPECT_EQ(edit->EditText(), "100:00:000");
    SendMessageA(edit->Handle(), WM_KEYUP, VK_RETURN, 0);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], VK_RETURN);
}

TEST_F(MaskEditTest, MaskAndTextBeforeTheWindowExists) {
    auto* edit = new TMaskEdit(&host_.Form());
    edit->SetMaxLength(10);
    edit->SetEditMask(kTimeMask);
    edit->SetText("00012345");
    EXPECT_EQ(edit->EditText(), "000:12:345");
    host_.Add(edit);
    EXPECT_EQ(edit->EditText(), "000:12:345");
    EXPECT_EQ(edit->Text(), "00012345");
    EXPECT_EQ(SendMessageA(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 10);
}

TEST_F(MaskEditTest, WithoutMaskItIsAPlainEdit) {
    TMaskEdit* edit = host_.Add(new TMaskEdit(&host_.Form()));
    edit->SetText("free text");
    EXPECT_EQ(edit->Text(), "free text");
    EXPECT_EQ(edit->EditText(), "free text");
    EXPECT_FALSE(edit->IsMasked());
}

}  // namespace
