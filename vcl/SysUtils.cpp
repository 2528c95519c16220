// Formatting, number parsing, command line, file names and text helpers.
#include "vcl/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vcl {

// Turns values into text and text into values, and takes command lines and file names apart.
// FormatArgs walks a format string, consumes one argument per specifier, builds its body with the
// digit helpers or snprintf, and lets Pad apply the width; a mismatch ends in an EConvertError.
// Integer parsing goes through ParseInt, so the throwing, defaulting and bool-returning forms
// share one set of rules. No state is kept between calls, so the functions can be called in any
// order.
int64_t Round(double x) {
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. nearbyint follows the current
    // rounding mode, so code that changes the mode changes this result.
    return static_cast<int64_t>(std::nearbyint(x));  // default FP mode rounds half to even
}

namespace {

[[noreturn]] void BadFormat(const std::string& format) {
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

// Widens body to width but never cuts it. Left alignment wins over zero fill, since zeros on the
// right would change the number. Zeros go behind a minus sign: "-5" at width 4 becomes "-005".
std::string Pad(std::string body, int width, bool left, char fill) {
    if (width <= static_cast<int>(body.size())) return body;
    size_t n = width - body.size();
    if (left) return body + std::string(n, ' ');
    if (fill == '0' && !body.empty() && body[0] == '-') return "-" + std::string(n, '0') + body.substr(1);
    return std::string(n, fill) + body;
}

// Builds the number from its last digit forward. The loop body runs before the test so that 0
// gives "0" and not an empty string.
std::string Digits(uint64_t v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), set[v % base]);
        v /= base;
    } while (v);
    return out;
}

// Fixed notation rounded half away from zero on the exact decimal value, so 0.125 with two
// decimals gives 0.13 (the C library would round that tie to even).
std::string FixedHalfAway(double v, int decimals) {
    // Infinities and NaN leave here because the steps below rely on finding a decimal point in the
    // printed digits.
    if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
    bool negative = std::signbit(v);
    double mag = std::fabs(v);
    // A double's exact expansion has at most 1074 decimals; 40 past the rounding digit show a tie.
    int extra = decimals + 40;
    // The first call only measures; the second writes into a buffer with one extra byte for the
    // terminator, which the resize then drops.
    int n = std::snprintf(nullptr, 0, "%.*f", extra, mag);
    std::string digits(n + 1, '\0');
    std::snprintf(&digits[0], digits.size(), "%.*f", extra, mag);
    digits.resize(n);
    size_t point = digits.find('.');
    std::string kept = digits.substr(0, point + 1 + decimals);
    // Looks at the first dropped digit of the magnitude. The sign is set aside, so negative values
    // round away from zero too: -0.125 with two decimals gives -0.13.
    bool roundUp = digits[point + 1 + decimals] >= '5';
    if (decimals == 0) kept.pop_back();  // the point
    if (roundUp) {
        // Carries the increment leftwards through nines, stepping over the point: 9.996 with two
        // decimals keeps "9.99", which turns into "0.00" here.
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '.') continue;
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
        // The carry ran off the front because all kept digits were 9, so a new leading 1 completes
        // it: "0.00" becomes "10.00".
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    // A result that shows only zeros loses its sign: -0.001 with two decimals gives "0.00".
    bool zero = kept.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + kept;
}

// Reinterprets a signed argument at its own width, so a 32-bit -1 gives 4294967295 rather than 64
// set bits. The test on bits avoids a shift by 64, which is undefined.
uint64_t AsUnsigned(const FormatArg& a) {
    if (a.kind == FormatArg::kUnsigned) return a.u;
    uint64_t v = static_cast<uint64_t>(a.i);
    if (a.bits < 64) v &= (uint64_t{1} << a.bits) - 1;
    return v;
}

}  // namespace

std::string FormatArgs(const std::string& format, const std::vector<FormatArg>& args) {
    std::string out;
    size_t next = 0;
    for (size_t p = 0; p < format.size(); ++p) {
        char c = format[p];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++p >= format.size()) BadFormat(format);
        if (format[p] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        char fill = ' ';
        for (; p < format.size() && (format[p] == '-' || format[p] == '0'); ++p) {
            if (format[p] == '-') left = true; else fill = '0';
        }
        int width = 0, precision = -1;
        for (; p < format.size() && isdigit(static_cast<unsigned char>(format[p])); ++p) {
            // The cap keeps the accumulation from overflowing int, however many digits the format
            // holds.
            width = std::min(width * 10 + (format[p] - '0'), 100000);
        }
        if (p < format.size() && format[p] == '.') {
            // A point without digits means precision 0, while -1 stands for no precision and lets
            // each conversion choose its default.
            precision = 0;
            for (++p; p < format.size() && isdigit(static_cast<unsigned char>(format[p])); ++p) {
                precision = std::min(precision * 10 + (format[p] - '0'), 1000);
            }
        }
        if (p >= format.size()) BadFormat(format);
        char conv = format[p];
        if (next >= args.size()) BadFormat(format);
        const FormatArg& a = args[next++];
        std::string body;
        switch (conv) {
            case 'd': case 'D': case 'u': case 'U': case 'x': case 'X': {
                if (a.kind != FormatArg::kSigned && a.kind != FormatArg::kUnsigned) BadFormat(format);
                bool negative = false;
                uint64_t mag;
                if (conv == 'd' || conv == 'D') {
                    if (a.kind == FormatArg::kSigned && a.i < 0) {
                        negative = true;
                        // Negating in unsigned arithmetic also works for the smallest int64_t,
                        // whose magnitude has no signed counterpart.
                        mag = 0 - static_cast<uint64_t>(a.i);
                    } else {
                        mag = a.kind == FormatArg::kSigned ? static_cast<uint64_t>(a.i) : a.u;
                    }
                } else {
                    mag = AsUnsigned(a);
                }
                body = Digits(mag, (conv == 'x' || conv == 'X') ? 16 : 10, conv == 'X');
                // For integers the precision is a minimum digit count. The sign is added
                // afterwards and doesn't count: "%.3d" with -5 gives "-005".
                if (precision > static_cast<int>(body.size())) body.insert(0, precision - body.size(), '0');
                if (negative) body.insert(body.begin(), '-');
                break;
            }
            case 'f': case 'F':
                if (a.kind != FormatArg::kFloat) BadFormat(format);
                body = FixedHalfAway(a.d, precision < 0 ? 2 : precision);
                break;
            case 'e': case 'E': case 'g': case 'G': {
                if (a.kind != FormatArg::kFloat) BadFormat(format);
                // The conversion letter is passed on to snprintf, so its case decides the case of
                // the exponent letter.
                char pattern[8] = {'%', '.', '*', conv, 0};
                int prec = precision < 0 ? ((conv == 'g' || conv == 'G') ? 15 : 2) : precision;
                int n = std::snprintf(nullptr, 0, pattern, prec, a.d);
                if (n < 0) BadFormat(format);
                body.resize(n + 1);
                std::snprintf(&body[0], body.size(), pattern, prec, a.d);
                body.resize(n);
                break;
            }
            case 's': case 'S':
                if (a.kind != FormatArg::kString) BadFormat(format);
                // For text the precision is a maximum length: "%.2s" with "abc" gives "ab". The
                // fill is reset below so that a 0 flag pads text with blanks.
                body = precision >= 0 ? a.s.substr(0, precision) : a.s;
                fill = ' ';
                break;
            default:
                BadFormat(format);
        }
        out += Pad(body, width, left, fill);
    }
    return out;
}

std::string IntToStr(int64_t value) {
    return value < 0 ? "-" + Digits(0 - static_cast<uint64_t>(value), 10, false) : Digits(value, 10, false);
}

// digits is a minimum, never a limit: 10 with 4 digits gives "000A", while 0xABC with 2 still
// gives "ABC".
std::string IntToHexBits(uint64_t value, int digits) {
    std::string s = Digits(value, 16, true);
    if (digits > static_cast<int>(s.size())) s.insert(0, digits - s.size(), '0');
    return s;
}

namespace {

// Decimal must fit the signed range of `bits`; hex may use the whole width and wraps, as "$FFFFFFFF" is -1.
bool ParseInt(const std::string& text, int bits, int64_t& result) {
    // Leading blanks are skipped, but trailing ones fail in the digit loop: " 12" parses and "12 "
    // does not.
    size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    bool negative = false;
    // The sign comes before the hex prefix, so "-$10" is -16.
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    unsigned base = 10;
    if (p < text.size() && text[p] == '$') {
        base = 16;
        ++p;
    } else if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Empty text, a lone sign and a bare prefix are refused here; result is written only on
    // success.
    if (p >= text.size()) return false;
    const uint64_t widthMax = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    const uint64_t signedMax = widthMax >> 1;
    // For 32 bits the limit is 2147483647, one more after a minus sign, and 4294967295 for hex.
    const uint64_t limit = base == 16 ? widthMax : (negative ? signedMax + 1 : signedMax);
    uint64_t v = 0;
    for (; p < text.size(); ++p) {
        char c = text[p];
        unsigned d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // Tests before multiplying, so v never passes the limit or wraps. At 32 bits, 214748364
        // followed by 8 is refused because (2147483647 - 8) / 10 is 214748363; with a minus sign
        // it passes.
        if (v > (limit - d) / base) return false;
        v = v * base + d;
    }
    if (negative) v = 0 - v;
    v &= widthMax;
    // Back to a signed value of the given width.
    result = (v > signedMax) ? static_cast<int64_t>(v - widthMax - 1) : static_cast<int64_t>(v);
    return true;
}

[[noreturn]] void NotInteger(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

}  // namespace

// Leaves value untouched when the text is refused.
bool TryStrToInt(const std::string& text, int& value) {
    int64_t v;
    if (!ParseInt(text, 32, v)) return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const std::string& text) {
    int v;
    if (!TryStrToInt(text, v)) NotInteger(text);
    return v;
}

int64_t StrToInt64(const std::string& text) {
    int64_t v;
    if (!ParseInt(text, 64, v)) NotInteger(text);
    return v;
}

// An out-of-range number yields the default just as malformed text does.
int StrToIntDef(const std::string& text, int defaultValue) {
    int v;
    return TryStrToInt(text, v) ? v : defaultValue;
}

std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buffer[64];
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as "0.3"; the text need
    // not read back as the identical double.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string s = buffer;
    size_t e = s.find('e');
    if (e == std::string::npos) return s;
    // "1.5e-05" becomes "1.5E-5", "1e+20" becomes "1E20".
    std::string mantissa = s.substr(0, e), exponent;
    size_t p = e + 1;
    if (s[p] == '-') exponent = "-";
    if (s[p] == '-' || s[p] == '+') ++p;
    while (p + 1 < s.size() && s[p] == '0') ++p;
    return mantissa + "E" + exponent + s.substr(p);
}

bool TryStrToFloat(const std::string& text, double& value) {
    // Blanks at both ends are accepted, unlike in the integer parser.
    std::string t = Trim(text);
    if (t.empty()) return false;
    // Only sign, digits, one point and an exponent: strtod would also take "inf", "nan" and hex.
    size_t p = 0, digits = 0;
    if (t[p] == '+' || t[p] == '-') ++p;
    while (p < t.size() && isdigit(static_cast<unsigned char>(t[p]))) ++p, ++digits;
    if (p < t.size() && t[p] == '.') {
        ++p;
        while (p < t.size() && isdigit(static_cast<unsigned char>(t[p]))) ++p, ++digits;
    }
    // Digits may stand on either side of the point, so "5." and ".5" pass, but "." and "+" do not.
    if (digits == 0) return false;
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
        size_t expDigits = 0;
        while (p < t.size() && isdigit(static_cast<unsigned char>(t[p]))) ++p, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (p != t.size()) return false;
    value = std::strtod(t.c_str(), nullptr);
    // Well-formed text can still overflow: "1e999" becomes infinity and returns false, with value
    // already overwritten.
    return std::isfinite(value);
}

double StrToFloat(const std::string& text) {
    double v;
    if (!TryStrToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

// Splits at blanks and control characters outside quotes. Quotes are dropped and may sit inside a
// parameter: app "a b"c gives "app" and "a bc".
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> params;
    const char* p = commandLine.c_str();
    // The terminator is excluded, or skipping blanks would run past the end of the string.
    auto blank = [](char ch) { return ch != 0 && static_cast<unsigned char>(ch) <= ' '; };
    for (;;) {
        // Empty quote pairs between parameters are skipped, not taken as empty parameters.
        for (;;) {
            while (blank(*p)) ++p;
            if (p[0] == '"' && p[1] == '"') p += 2; else break;
        }
        if (*p == 0) break;
        std::string param;
        while (static_cast<unsigned char>(*p) > ' ') {
            if (*p == '"') {
                ++p;
                while (*p != 0 && *p != '"') param += *p++;
                // An unclosed quote takes the rest of the line; the test keeps p on the
                // terminator.
                if (*p) ++p;
            } else {
                param += *p++;
            }
        }
        params.push_back(param);
    }
    return params;
}

int ParamCount() {
    size_t n = SplitCommandLine(GetCommandLineA()).size();
    // The first element is the program itself and isn't counted.
    return n > 0 ? static_cast<int>(n - 1) : 0;
}

// Index 0 asks the system for the module's path instead of using the command line. Other indexes
// split the line again on each call, and one out of range gives an empty string.
std::string ParamStr(int index) {
    if (index == 0) {
        char path[MAX_PATH * 4];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        // A full buffer means the path was cut, and 0 means the call failed; both give an empty
        // string.
        return std::string(path, n < sizeof path ? n : 0);
    }
    std::vector<std::string> params = SplitCommandLine(GetCommandLineA());
    return index > 0 && index < static_cast<int>(params.size()) ? params[index] : std::string();
}

namespace {

size_t LastDelimiter(const std::string& s, const char* set) {
    return s.find_last_of(set);
}

}  // namespace

// Keeps the delimiter, so the result followed by ExtractFileName gives back the whole name.
std::string ExtractFilePath(const std::string& fileName) {
    size_t p = LastDelimiter(fileName, "\\:");
    return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string& fileName) {
    size_t p = LastDelimiter(fileName, "\\:");
    if (p == std::string::npos) return std::string();
    // Drops the final backslash except at a root: "C:\a\b.txt" gives "C:\a", but "C:\b.txt" gives
    // "C:\".
    if (p > 0 && fileName[p] == '\\' && fileName[p - 1] != '\\' && fileName[p - 1] != ':') return fileName.substr(0, p);
    return fileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& fileName) {
    size_t p = LastDelimiter(fileName, "\\:");
    return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
    // Path delimiters are in the set so that a point in a directory name isn't taken for an
    // extension: "a.b\c" has none.
    size_t p = LastDelimiter(fileName, ".\\:");
    return p != std::string::npos && fileName[p] == '.' ? fileName.substr(p) : std::string();
}

// The new extension brings its own point, and an empty one removes the old extension.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    size_t p = LastDelimiter(fileName, ".\\:");
    if (p == std::string::npos || fileName[p] != '.') return fileName + extension;
    return fileName.substr(0, p) + extension;
}

// An empty path becomes a single backslash.
std::string IncludeTrailingPathDelimiter(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
}

// A failed attribute query counts as not existing, whatever the reason.
bool FileExists(const std::string& fileName) {
    DWORD a = GetFileAttributesA(fileName.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& directory) {
    DWORD a = GetFileAttributesA(directory.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFile(const std::string& fileName) {
    return ::DeleteFileA(fileName.c_str()) != 0;
}

// Changes only ASCII letters, byte by byte, so the length stays the same whatever the locale.
std::string UpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return r;
}

std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return r;
}

// Orders by byte value after folding to upper case, so "apple" comes before "Banana" and an
// underscore sorts after the letters.
int CompareText(const std::string& a, const std::string& b) {
    std::string ua = UpperCase(a), ub = UpperCase(b);
    return ua < ub ? -1 : (ua == ub ? 0 : 1);
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

namespace {

// The cast matters: with a signed char, bytes from 128 up would be negative and count as blanks.
bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string TrimLeft(const std::string& s) {
    size_t b = 0;
    while (b < s.size() && Blank(s[b])) ++b;
    return s.substr(b);
}

std::string TrimRight(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && Blank(s[e - 1])) --e;
    return s.substr(0, e);
}

std::string Trim(const std::string& s) {
    return TrimLeft(TrimRight(s));
}

}  // namespace vcl
