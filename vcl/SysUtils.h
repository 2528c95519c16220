// Run-time helpers whose exact behaviour the program relies on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vcl {

// Base of every exception the program raises and shows; Message is what the user sees.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that is not a number, or a Format argument that does not suit its conversion.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Rounds to the nearest integer, halves to even (banker's rounding).
int64_t Round(double x);

// One argument of Format, keeping its kind so that %d, %s and %f can check what they get.
struct FormatArg {
    enum Kind { kSigned, kUnsigned, kFloat, kString };
    Kind kind;
    int bits = 64;  // width of an integer argument, for %x and %u of negative values
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string s;

    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                               !std::is_same_v<T, char>, int> = 0>
    FormatArg(T v) : bits(sizeof(T) * 8) {
        if constexpr (std::is_signed_v<T>) {
            kind = kSigned;
            i = v;
        } else {
            kind = kUnsigned;
            u = v;
        }
    }
    FormatArg(char c) : kind(kString), s(1, c) {}
    FormatArg(double v) : kind(kFloat), d(v) {}
    FormatArg(float v) : kind(kFloat), d(v) {}
    FormatArg(long double v) : kind(kFloat), d(static_cast<double>(v)) {}
    FormatArg(const char* v) : kind(kString), s(v ? v : "") {}
    FormatArg(const std::string& v) : kind(kString), s(v) {}
    FormatArg(std::string_view v) : kind(kString), s(v) {}
    FormatArg(bool) = delete;
    FormatArg(const void*) = delete;
};

// printf-like: %d %u %x %X %s %f %e %g %%, with "-" and "0" flags, width and .precision.
// Arguments are only ever data; a bad or missing argument raises EConvertError.
std::string FormatArgs(const std::string& format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string Format(const std::string& format, const Args&... args) {
    return FormatArgs(format, std::vector<FormatArg>{FormatArg(args)...});
}

std::string IntToStr(int64_t value);

// Upper-case hex with at least `digits` digits; a negative value is shown in its type's width.
std::string IntToHexBits(uint64_t value, int digits);
template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
std::string IntToHex(T value, int digits) {
    return IntToHexBits(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value)), digits);
}

// Decimal or "$"/"0x" hex with an optional sign and leading blanks; raises EConvertError.
// Hex may fill the type's width: StrToInt("$FFFFFFFF") is -1.
int StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
int StrToIntDef(const std::string& text, int defaultValue);
bool TryStrToInt(const std::string& text, int& value);

// Shortest general form with 15 significant digits and "." as decimal point: "0.03", "2", "1E20".
std::string FloatToStr(double value);
// Plain decimal notation with optional exponent; raises EConvertError.
double StrToFloat(const std::string& text);
bool TryStrToFloat(const std::string& text, double& value);

// Command-line parameters: blanks separate, quotes group and are removed,
// a backslash is an ordinary character. ParamStr(0) is the program's path.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
int ParamCount();
std::string ParamStr(int index);

std::string ExtractFilePath(const std::string& fileName);  // up to and with the last "\" or ":"
std::string ExtractFileDir(const std::string& fileName);   // the same without a trailing "\" (kept for a root)
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName);   // with the dot; empty when none
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& directory);
// windows.h maps the name to DeleteFileA; it is included above so every unit sees the same name.
bool DeleteFile(const std::string& fileName);

std::string UpperCase(const std::string& s);  // ASCII letters only
std::string LowerCase(const std::string& s);
bool SameText(const std::string& a, const std::string& b);
int CompareText(const std::string& a, const std::string& b);
std::string Trim(const std::string& s);  // removes control characters and blanks
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

}  // namespace vcl
