// Format, number text, command line, file names and text helpers.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "vcl/SysUtils.h"

using namespace vcl;

// A tie goes to the even neighbour: 1.5 and 2.5 both give 2, while 2.5001 is no tie and gives 3.
// The last case is exact as a double and shows that the result is wider than 32 bits.
TEST(SysUtils, RoundHalvesToEven) {
    const struct { double x; int64_t r; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {1e10 + 0.5, 10000000000},
    };
    for (auto c : cases) EXPECT_EQ(vcl::Round(c.x), c.r) << c.x;
}

TEST(SysUtilsFormat, IntegersWithFlagsWidthAndPrecision) {
    EXPECT_EQ(Format("%d", 42), "42");
    EXPECT_EQ(Format("%d", -42), "-42");
    // Width pads on the left, a minus sign on the right, and a leading 0 fills with zeros. For
    // integers the precision is the least number of digits, so 7 with .3 becomes 007.
    EXPECT_EQ(Format("[%5d|%-5d|%05d|%.3d]", 42, 42, 42, 7), "[   42|42   |00042|007]");
    // The zeros go between the sign and the digits, and the sign counts towards the width of 5.
    EXPECT_EQ(Format("%05d", -42), "-0042");
    EXPECT_EQ(Format("%u", 4000000000u), "4000000000");
    EXPECT_EQ(Format("%x %X", 255, 255), "ff FF");
    EXPECT_EQ(Format("%.8X", 0x1F), "0000001F");
    // A negative value is shown in the width of its own type.
    EXPECT_EQ(Format("%x", -1), "ffffffff");
    EXPECT_EQ(Format("%u", -1), "4294967295");
    EXPECT_EQ(Format("%X", int64_t{-1}), "FFFFFFFFFFFFFFFF");
    // The argument must keep its 16-bit type on the way in. Promotion to int would give FFFFFFFF.
    EXPECT_EQ(Format("%X", static_cast<int16_t>(-1)), "FFFF");
    // The smallest value is written as a subtraction because 9223372036854775808 does not fit a
    // signed 64-bit literal.
    EXPECT_EQ(Format("%d", int64_t{-9223372036854775807LL - 1}), "-9223372036854775808");
    // Signedness follows the argument and not the letter, so %d with an unsigned value does not
    // show -1.
    EXPECT_EQ(Format("%d", uint64_t{18446744073709551615ULL}), "18446744073709551615");
    EXPECT_EQ(Format("100%% of %d%%", 5), "100% of 5%");
}

TEST(SysUtilsFormat, StringsAreNeverReadAsFormats) {
    // The argument is inserted as it is and never scanned again, so even its %% stays two
    // characters.
    EXPECT_EQ(Format("%s", "%d%s%n%%"), "%d%s%n%%");
    EXPECT_EQ(Format("<%s>", std::string("a%sb")), "<a%sb>");
    EXPECT_EQ(Format("%s|%s", std::string(), 'x'), "|x");
    // For text the precision is an upper limit: .2 cuts abcdef to ab, where for integers it would
    // add digits.
    EXPECT_EQ(Format("[%6s|%-6s|%.2s]", "ab", "ab", "abcdef"), "[    ab|ab    |ab]");
    EXPECT_EQ(Format("no conversions"), "no conversions");
    const char* null = nullptr;
    // A null char pointer counts as empty text.
    EXPECT_EQ(Format("[%s]", null), "[]");
}

TEST(SysUtilsFormat, FixedDecimalsRoundHalfAwayFromZero) {
    // Here ties move away from zero, unlike in Round: 0.125 is exact in binary and gives 0.13, and
    // 2.5 gives 3. A result that rounds to zero loses its minus sign, 9.999 carries into a new
    // digit, and %f without a precision shows two decimals.
    const struct { const char* format; double value; const char* expected; } cases[] = {
        {"%.2f", 3.14159, "3.14"}, {"%.2f", 0.125, "0.13"}, {"%.2f", -0.125, "-0.13"}, {"%.0f", 2.5, "3"},
        {"%.0f", 0.4, "0"},        {"%.2f", 9.999, "10.00"}, {"%.1f", 1234.5678, "1234.6"}, {"%.2f", 0.001, "0.00"},
        {"%.2f", -0.001, "0.00"},  {"%f", 1.5, "1.50"},     {"%8.3f", 2.0, "   2.000"}, {"%.3f", 1e9, "1000000000.000"},
    };
    for (auto c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format << " " << c.value;
}

// Format does not convert between kinds of argument: %f refuses the integer 12 just as %d refuses
// 1.0. Too few arguments and unfinished or unknown conversions raise as well, so %5 fails for want
// of a letter.
TEST(SysUtilsFormat, BadFormatsOrArgumentsRaise) {
    EXPECT_THROW(Format("%d", "12"), EConvertError);
    EXPECT_THROW(Format("%s", 12), EConvertError);
    EXPECT_THROW(Format("%f", 12), EConvertError);
    EXPECT_THROW(Format("%d", 1.0), EConvertError);
    EXPECT_THROW(Format("%d %d", 1), EConvertError);
    EXPECT_THROW(Format("%d"), EConvertError);
    EXPECT_THROW(Format("ends with %", 1), EConvertError);
    EXPECT_THROW(Format("%q", 1), EConvertError);
    EXPECT_THROW(Format("%5", 1), EConvertError);
}

TEST(SysUtils, IntToStrAndIntToHex) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // digits is a minimum and never cuts: 0x12345678 with 4 keeps all eight digits, and 0 adds no
    // padding. Negative values show every digit of their type, so -1 is FFFFFFFF.
    const struct { int value; int digits; const char* expected; } cases[] = {
        {255, 2, "FF"}, {255, 4, "00FF"}, {0, 1, "0"}, {0x1F, 0, "1F"}, {0xABCDEF, 8, "00ABCDEF"}, {-1, 2, "FFFFFFFF"},
        {0x12345678, 4, "12345678"},
    };
    for (auto c : cases) EXPECT_EQ(IntToHex(c.value, c.digits), c.expected) << c.value;
    EXPECT_EQ(IntToHex(int64_t{-2}, 1), "FFFFFFFFFFFFFFFE");
    EXPECT_EQ(IntToHex(uint8_t{0xAB}, 4), "00AB");
}

TEST(SysUtils, StrToIntAcceptsDecimalAndDollarHex) {
    // Hex text may fill all 32 bits and is then read as a signed pattern, so $FFFFFFFF is -1.
    // Decimal text has to lie within the signed range. A sign may stand before the hex prefix.
    const struct { const char* text; int value; } good[] = {
        {"123", 123}, {"-45", -45}, {"+7", 7}, {"$1F", 31}, {"$ff", 255}, {"0x10", 16}, {"  9", 9},
        {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN}, {"-$10", -16}, {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN}, {"007", 7},
    };
    for (auto c : good) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    // Leading blanks are allowed but a trailing one is not, as "7 " shows. Values one past either
    // limit are refused instead of wrapping, and so is a prefix or sign without digits.
    const char* bad[] = {"", " ", "abc", "12a", "7 ", "2147483648", "-2147483649", "$", "$1FFFFFFFF", "1.5", "+", "-",
                         "0x", "$G", "1 2"};
    for (const char* text : bad) {
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
        // The same texts must yield the default. No accepted text above stands for -99, so it
        // cannot be mistaken for a parsed value.
        EXPECT_EQ(StrToIntDef(text, -99), -99) << text;
    }
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    try {
        StrToInt("x1");
        // Reached when nothing was thrown; without it the message check in the handler could be
        // skipped unnoticed.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
    }
}

TEST(SysUtils, FloatTextBothWays) {
    // Exponents are written with a capital E, without a plus sign or leading zeros. Each text must
    // also read back as the value it came from.
    const struct { double value; const char* text; } cases[] = {
        {0.03, "0.03"}, {2, "2"}, {-1.5, "-1.5"}, {1e20, "1E20"}, {1.5e-5, "1.5E-5"}, {0.1, "0.1"},
        {123456.789, "123456.789"}, {0, "0"},
    };
    for (auto c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.text);
        EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text;
    }
    // Output stops at 15 significant digits, so a third does not show the digits beyond a double's
    // reliable precision.
    EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
    // Unlike StrToInt, blanks are accepted on both sides here.
    EXPECT_DOUBLE_EQ(StrToFloat(" 2.5 "), 2.5);
    EXPECT_DOUBLE_EQ(StrToFloat("1e3"), 1000);
    EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
    // inf, nan and 0x10 would pass the C library's strtod, so they need refusing separately. 1e999
    // is well formed but too large for a double.
    for (const char* bad : {"", "abc", "1,5", "inf", "nan", "0x10", "1e", "1e999", ".", "-", "1.2.3"}) {
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    }
}

TEST(SysUtils, CommandLineSplitsOnBlanksAndQuotes) {
    using V = std::vector<std::string>;
    // Quotes are dropped and merely switch whether blanks separate, so they may open in mid-word:
    // "a"b"c d" becomes abc d. A backslash does not escape a quote, an empty pair of quotes yields
    // no parameter, and an unclosed quote runs to the end of the line.
    const struct { const char* line; V params; } cases[] = {
        {R"("C:\Prog Files\k.exe" a b)", V{R"(C:\Prog Files\k.exe)", "a", "b"}},
        {R"(k.exe "a b" c\"d e")", V{"k.exe", "a b", R"(c\d e)"}},
        {R"(k "" x)", V{"k", "x"}},
        {R"(k a""b)", V{"k", "ab"}},
        {R"(k "unterminated text)", V{"k", "unterminated text"}},
        {"k \t  a  ", V{"k", "a"}},
        {R"(k "a"b"c d")", V{"k", "abc d"}},
        {R"(k C:\path\ end)", V{"k", R"(C:\path\)", "end"}},
        {"", V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.params) << c.line;
}

TEST(SysUtils, ParamStrZeroIsTheProgram) {
    EXPECT_TRUE(SameText(ExtractFileName(ParamStr(0)), "vcl_tests.exe")) << ParamStr(0);
    EXPECT_TRUE(FileExists(ParamStr(0)));
    // Indexes past the last parameter or below zero give empty text and do not raise.
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
    EXPECT_EQ(ParamStr(-1), "");
}

TEST(SysUtils, FileNameHelpers) {
    const struct { const char* name; const char* path; const char* dir; const char* file; const char* ext; } cases[] = {
        {R"(C:\a\b.txt)", R"(C:\a\)", R"(C:\a)", "b.txt", ".txt"},
        {R"(C:\b.txt)", R"(C:\)", R"(C:\)", "b.txt", ".txt"},
        {R"(C:\a.b\c)", R"(C:\a.b\)", R"(C:\a.b)", "c", ""},
        {"x.tar.gz", "", "", "x.tar.gz", ".gz"},
        {"C:x.wav", "C:", "C:", "x.wav", ".wav"},
        {R"(\\server\share\f.mp3)", R"(\\server\share\)", R"(\\server\share)", "f.mp3", ".mp3"},
        {R"(C:\dir\)", R"(C:\dir\)", R"(C:\dir)", "", ""},
    };
    for (auto c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
        EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    }
    // With no extension to replace, the new one is appended, and the dot in the folder name is
    // left alone.
    EXPECT_EQ(ChangeFileExt(R"(C:\a.b\c)", ".wav"), R"(C:\a.b\c.wav)");
    EXPECT_EQ(ChangeFileExt("song.mp3", ".wav"), "song.wav");
    EXPECT_EQ(ChangeFileExt("song.mp3", ""), "song");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a\\"), "C:\\a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a"), "C:\\a");
}

TEST(SysUtils, FileAndDirectoryExistence) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string file = IncludeTrailingPathDelimiter(dir) + "vclgfx-exists-test.tmp";
    // The temporary stream closes at the end of the statement. A file still open there could block
    // the deletion below.
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    // The folder name from GetTempPathA ends in a backslash, which DirectoryExists must accept.
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(FileExists(file));
    // The file is already gone, so the second deletion returns false.
    EXPECT_FALSE(DeleteFile(file));
}

TEST(SysUtils, CaseAndTrim) {
    // Only ASCII letters change case; the byte E9 passes through as it is.
    EXPECT_EQ(UpperCase("abc-Xyz1\xe9"), "ABC-XYZ1\xe9");
    EXPECT_EQ(LowerCase("ABC-xYZ"), "abc-xyz");
    EXPECT_TRUE(SameText("Kestrune", "KESTRUNE"));
    EXPECT_FALSE(SameText("Kestrune", "Kestrun"));
    // The sign alone is promised: ignoring case, c sorts before d, so the result is below zero.
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("   "), "");
}
