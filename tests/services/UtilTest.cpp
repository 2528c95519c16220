// The shared utilities: texts, positions, balance, version classes, files, names, paths and the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "ServicesFixtures.h"
#include "TestSupport.h"
#include "services/Util.h"

namespace {

// The remaining fields stay zero, so average bytes per second is not usable. The block align of
// the defaults is 2 * 16 / 8 = 4.
WAVEFORMATEX Format(uint32_t rate, uint16_t bits = 16, uint16_t channels = 2) {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nChannels = channels;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    return f;
}

TEST(TimeTexts, PaddingAndParts) {
    EXPECT_EQ(PadWithZeros("7", 3), "007");
    // The width is a minimum: a longer text is returned uncut, which lets minutes grow past three
    // digits.
    EXPECT_EQ(PadWithZeros("1234", 3), "1234");
    EXPECT_EQ(PadWithZeros("", 2), "00");
    // The last row is the largest 32-bit value: 4294967295 / 60000 is 71582 minutes with 47295 ms
    // left, which is 47 seconds and 295 ms.
    const struct {
        uint32_t ms;
        const char* m;
        const char* s;
        const char* x;
    } cases[] = {
        {0, "000", "00", "000"},        {61001, "001", "01", "001"},     {59999, "000", "59", "999"},
        {59999999, "999", "59", "999"}, {60000000, "1000", "00", "000"}, {4294967295u, "71582", "47", "295"},
    };
    for (auto c : cases) {
        std::string m, s, x;
        MsToTimeParts(c.ms, m, s, x);
        EXPECT_EQ(m + ":" + s + ":" + x, std::string(c.m) + ":" + c.s + ":" + c.x) << c.ms;
    }
    // The way back: 1 * 60000 + 2 * 1000 + 3 = 62003. The next line uses the longest time that
    // three digits of minutes can show.
    EXPECT_EQ(TimePartsToMs(1, 2, 3), 62003);
    EXPECT_EQ(TimePartsToMs(999, 59, 999), 59999999);
}

// Rounding is to whole seconds first, then times 1000, so 0.5 gives 0 while 1.5 and 2.5 both give
// 2000. The cap is 2147483000 because one second more, 2147484000, no longer fits a signed 32-bit
// value; 2147483.6 would round up to exactly that. Negative lengths and NaN give 0.
TEST(WholeSecondsToMs, RoundsHalvesToEvenAndStaysWithin32Bits) {
    const struct {
        double seconds;
        int32_t ms;
    } cases[] = {
        {0, 0}, {0.4, 0}, {0.5, 0}, {1.5, 2000}, {2.5, 2000}, {2.51, 3000}, {180.2, 180000},
        // The last whole second 32 bits of milliseconds hold, and lengths at and past 2^31 and 2^32 ms.
        {2147483.0, 2147483000}, {2147483.4, 2147483000}, {2147483.6, 2147483000}, {2147483.648, 2147483000},
        {4294967.296, 2147483000}, {1e300, 2147483000}, {std::numeric_limits<double>::infinity(), 2147483000},
        // A length that is no length.
        {-0.4, 0}, {-2.0, 0}, {-4294967.296, 0}, {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WholeSecondsToMs(c.seconds), c.ms) << c.seconds;
}

// Time to samples rounds to the nearest, halves to even, while samples to time cuts: 44099 samples
// at 44100 Hz are 999.98 ms and give 999. Anyone changing one direction must not assume that the
// other rounds the same way.
TEST(ConvertPosition, Table) {
    const WAVEFORMATEX cd = Format(44100), hi = Format(96000), low = Format(8000, 8, 1);
    // Each copy lacks just one field. Bits and channels play no part in the arithmetic, yet a
    // format without them counts as invalid and gives 0.
    WAVEFORMATEX noRate = cd, noBits = cd, noChannels = cd;
    noRate.nSamplesPerSec = 0;
    noBits.wBitsPerSample = 0;
    noChannels.nChannels = 0;
    // Unit 2 is neither time nor samples, and it gives 0 even when both sides are 2, so the units
    // are checked before equal units return the value unchanged. For the long positions, 59999999
    // ms at 96 kHz would be 5759999904 samples and is held at 4294967295. 44739 ms is the last
    // whole millisecond whose product with 96000 still fits in 32 bits.
    const struct {
        uint32_t v;
        int from, to;
        const WAVEFORMATEX* f;
        uint32_t r;
    } cases[] = {
        {1000, kUnitTime, kUnitSamples, &cd, 44100},
        {44099, kUnitSamples, kUnitTime, &cd, 999},
        {441, kUnitSamples, kUnitTime, &cd, 10},  // exact, not 9.999...
        {1, kUnitTime, kUnitSamples, &cd, 44},
        {5, kUnitTime, kUnitSamples, &cd, 220},   // 220.5: half to even
        {15, kUnitTime, kUnitSamples, &cd, 662},  // 661.5: half to even
        {1000, kUnitTime, kUnitTime, &cd, 1000},
        {1000, kUnitSamples, kUnitSamples, &cd, 1000},
        {1000, kUnitTime, 2, &cd, 0},
        {1000, 2, 2, &cd, 0},
        {1000, kUnitTime, kUnitSamples, nullptr, 0},
        {1000, kUnitTime, kUnitSamples, &noRate, 0},
        {1000, kUnitTime, kUnitSamples, &noBits, 0},
        {1000, kUnitTime, kUnitSamples, &noChannels, 0},
        // Long positions: 64-bit intermediates, and a saturated rather than wrapped result.
        {59999999, kUnitTime, kUnitSamples, &hi, 4294967295u},
        {44739, kUnitTime, kUnitSamples, &hi, 4294944},
        {4294967295u, kUnitSamples, kUnitTime, &cd, 97391548},
        {4294967295u, kUnitSamples, kUnitTime, &low, 536870911},
        {4294967295u, kUnitSamples, kUnitTime, &hi, 44739242},
    };
    for (auto c : cases)
        EXPECT_EQ(ConvertPosition(c.v, c.from, c.to, c.f), c.r) << c.v << " " << c.from << "->" << c.to;
}

// The quieter side is taken as a share of the louder one: 100 and 50 give 50 * 50 / 100 = 25, and
// the mirrored volumes give 100 - 25 = 75. Silence on both sides counts as the centre. The result
// is rounded, so 1000 and 995 (49.75) still read as 50 while 1000 and 985 (49.25) read as 49.
TEST(Balance, FromVolumes) {
    const struct {
        int l, r, max, min, pos;
    } cases[] = {
        {100, 50, 100, 0, 25}, {50, 100, 100, 0, 75},      {0, 70, 100, 0, 100},    {70, 0, 100, 0, 0},
        {0, 0, 100, 0, 50},    {65535, 65535, 100, 0, 50}, {1000, 995, 100, 0, 50}, {1000, 985, 100, 0, 49},
    };
    for (auto c : cases)
        EXPECT_EQ(BalanceFromVolumes(c.l, c.r, c.max, c.min), c.pos) << c.l << "/" << c.r;
}

// The louder of the two present volumes becomes the level of the favoured side, and the other is
// scaled down. At 75 with 800 and 600 the right gets 800 and the left 800 * 25 / 50 = 400. At the
// centre both get 800, so moving the balance away and back does not keep an earlier difference
// between the sides.
TEST(Balance, ToVolumes) {
    const struct {
        int pos, max, min, a, b, l, r;
    } cases[] = {
        {50, 100, 0, 800, 600, 800, 800}, {75, 100, 0, 800, 600, 400, 800}, {25, 100, 0, 600, 800, 800, 400},
        {100, 100, 0, 800, 0, 0, 800},    {0, 100, 0, 800, 0, 800, 0},      {51, 100, 0, 1000, 1000, 980, 1000},
        {0, 0, 0, 500, 400, 500, 500},  // no range: no division by zero
    };
    for (auto c : cases) {
        // No row expects -1, so an output the function failed to write shows up.
        int l = -1, r = -1;
        VolumesFromBalance(c.pos, c.max, c.min, c.a, c.b, l, r);
        EXPECT_EQ(l, c.l) << c.pos;
        EXPECT_EQ(r, c.r) << c.pos;
    }
}

TEST(WindowsVersion, Classification) {
    const DWORD w9x = VER_PLATFORM_WIN32_WINDOWS, nt = VER_PLATFORM_WIN32_NT;
    // Exact versions matter within NT 5: 5.1 is class 5, while 5.0 and 5.2 share class 6. All the
    // 6.x rows are 7. An unlisted minor version of the 9x line, such as 4.3, falls into 5, but an
    // NT major version of 7 or 10 and an unknown platform give 0.
    const struct {
        DWORD p, major, minor;
        int cls;
    } cases[] = {
        {w9x, 4, 0, 1}, {w9x, 4, 10, 2}, {w9x, 4, 90, 3}, {w9x, 4, 3, 5}, {nt, 3, 51, 4}, {nt, 4, 0, 4},
        {nt, 5, 1, 5},  {nt, 5, 0, 6},   {nt, 5, 2, 6},   {nt, 6, 0, 7},  {nt, 6, 1, 7},  {nt, 6, 3, 7},
        {nt, 10, 0, 0}, {nt, 7, 0, 0},   {0, 4, 0, 0},    {3, 6, 1, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(ClassifyWindowsVersion(c.p, c.major, c.minor), c.cls) << c.p << " " << c.major << "." << c.minor;
}

// Run as a child with a pinned Windows version: writes the class it sees into the named file.
TEST(WindowsVersion, ProbeForParent) {
    // The variable carries the path of the answer file from ClassUnderPinnedVersion to the child.
    // It is not set in an ordinary run, where this test skips.
    const char* out = std::getenv("KESTRUNE_VERSION_PROBE");
    if (!out)
        GTEST_SKIP() << "only meaningful as the pinned child of PinnedVersions";
    WriteText(out, std::to_string(GetWindowsVersionClass()));
}

// Runs a copy of this program with the version that Wine reports pinned for it, and reads back the
// class it computed. Empty when the copy cannot be run.
std::string ClassUnderPinnedVersion(const TempFolder& folder, const std::string& version) {
    char self[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // Wine looks up per-program settings by the name of the executable. A name of its own keeps
    // the pinned version away from this process and from other test runs.
    const std::string exeName = "kestrune-version-probe-" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::string copy = folder / exeName;
    if (!CopyFileA(self, copy.c_str(), FALSE))
        return "";
    const std::string key = "Software\\Wine\\AppDefaults\\" + exeName;
    HKEY h = nullptr;
    // The registry functions return 0 for success, so any other value means that the key could not
    // be made.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
        return "";
    // The size of a REG_SZ value includes the closing zero, hence the + 1: "winxp" is stored as 6
    // bytes.
    RegSetValueExA(h, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   static_cast<DWORD>(version.size() + 1));
    RegCloseKey(h);

    const std::string result = folder / "class.txt";
    // All cases share one folder. Without this a child that failed to start would appear to answer
    // with the class of the case before it.
    DeleteFileA(result.c_str());
    // Set before the child starts, because the child inherits a copy of this process's environment
    // at that moment.
    SetEnvironmentVariableA("KESTRUNE_VERSION_PROBE", result.c_str());
    // The quotes are needed when the temp path contains spaces. The filter confines the child to
    // the probe; otherwise it would run PinnedVersions as well and start children of its own.
    std::string command = "\"" + copy + "\" --gtest_filter=WindowsVersion.ProbeForParent";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        // A child that hangs costs a minute at most. Its answer file is then missing or
        // incomplete, and the comparison in PinnedVersions fails.
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Cleared again so that the probe skips if it runs later in this process. This and the key's
    // removal happen whether or not the child started.
    SetEnvironmentVariableA("KESTRUNE_VERSION_PROBE", nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    Bytes text = ReadBytes(result);
    return std::string(text.begin(), text.end());
}

TEST(WindowsVersion, PinnedVersions) {
    TempFolder folder;
    // These rows go through GetWindowsVersionClass in a real process, not through bare numbers.
    // That is why win10 is expected as 7 although Classification gives 0 for version 10.0.
    const struct {
        const char* wine;
        const char* cls;
    } cases[] = {
        {"winxp", "5"}, {"win2k", "6"}, {"winxp64", "6"}, {"win2003", "6"},
        {"vista", "7"}, {"win7", "7"},  {"win10", "7"},
    };
    for (auto c : cases)
        EXPECT_EQ(ClassUnderPinnedVersion(folder, c.wine), c.cls) << c.wine;
}

TEST(Files, ReadWholeFileAndSize) {
    TempFolder folder;
    std::string text;
    // The explicit length keeps the zero byte inside the text. A reader that treated the content
    // as a C string would return only "ab".
    WriteText(folder / "a.txt", std::string("ab\0cd", 5));
    EXPECT_TRUE(ReadFileToString(folder / "a.txt", text));
    EXPECT_EQ(text, std::string("ab\0cd", 5));
    EXPECT_EQ(GetFileSizeByName(folder / "a.txt"), 5u);
    WriteText(folder / "empty.txt", "");
    // An empty file is reported just like a missing one, so a caller cannot tell them apart by the
    // result.
    EXPECT_FALSE(ReadFileToString(folder / "empty.txt", text));
    EXPECT_FALSE(ReadFileToString(folder / "missing.txt", text));
    EXPECT_EQ(GetFileSizeByName(folder / "missing.txt"), 0u);
    EXPECT_EQ(GetFileSize64ByName(folder / "a.txt"), 5u);
    EXPECT_EQ(GetFileSize64ByName(folder / "missing.txt"), 0u);
    EXPECT_EQ(GetFileSize64ByName(folder.Path()), 0u) << "a folder has no size";
    {
        // A file others hold open without sharing still tells its size.
        HANDLE held = CreateFileA((folder / "a.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        // Opened with share mode 0, so any further open for reading fails. The size therefore has
        // to come from a route that does not need read access to the content.
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetFileSize64ByName(folder / "a.txt"), 5u);
        CloseHandle(held);
    }
    // Files of 4 GiB and more (sparse here) keep the largest size, never their low 32 bits; the 64-bit
    // size is whole.
    for (uint64_t size : {0xFFFFFFFFull, 1ull << 32, (1ull << 32) + 5}) {
        const std::string big = folder / "big.bin";
        HANDLE f = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        LARGE_INTEGER end;
        // Moving the end of the file sets the size without writing gigabytes of data.
        end.QuadPart = LONGLONG(size);
        ASSERT_TRUE(f != INVALID_HANDLE_VALUE && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f));
        CloseHandle(f);
        // For 4294967301 the low 32 bits alone would be 5, and a huge file would pass for a tiny
        // one. The 32-bit function stays at its maximum instead.
        EXPECT_EQ(GetFileSizeByName(big), 0xFFFFFFFFu) << size;
        EXPECT_EQ(GetFileSize64ByName(big), size);
        DeleteFileA(big.c_str());
    }
}

TEST(Files, LastWriteTimeRoundTrip) {
    TempFolder folder;
    const std::string name = folder / "t.bin";
    WriteText(name, "x");
    FILETIME wanted{};
    wanted.dwHighDateTime = 0x01D00000;  // some day in 2014
    wanted.dwLowDateTime = 0x12345670;
    ASSERT_TRUE(SetFileLastWriteTime(name, wanted));
    FILETIME read{};
    ASSERT_TRUE(GetFileLastWriteTime(name, read));
    // The stored time must come back exactly, not merely to the second.
    EXPECT_EQ(CompareFileTime(&read, &wanted), 0);
    EXPECT_FALSE(GetFileLastWriteTime(folder / "missing", read));
    EXPECT_FALSE(SetFileLastWriteTime(folder / "missing", wanted));
}

TEST(Names, PeakFileNames) {
    TempFolder folder;
    // The dot in the folder name is there to catch a search for the extension that runs past the
    // last "\".
    CreateDirectoryA((folder / "a.b").c_str(), nullptr);
    // This folder is never created. The fallback expected below is therefore only a name, returned
    // without checking that a file can be made there.
    const std::string temp = folder / "temp\\";
    EXPECT_EQ(GetPeakFileName(folder / "a.b\\song.wav", temp), folder / "a.b\\song.kwp");
    // GetPeakFileName creates the cache as an empty file, which is also how it finds out whether
    // the folder of the wave can be written to.
    EXPECT_TRUE(Exists(folder / "a.b\\song.kwp"));
    EXPECT_TRUE(ReadBytes(folder / "a.b\\song.kwp").empty());
    // Only the last extension is exchanged, so song.mp3.wav and song.wav do not end up sharing a
    // cache.
    EXPECT_EQ(GetPeakFileName(folder / "song.mp3.wav", temp), folder / "song.mp3.kwp");
    // A cache that cannot be made beside the file goes to the temp folder.
    EXPECT_EQ(GetPeakFileName(folder / "gone\\song.wav", temp), temp + "song.kwp");
    // An existing cache is kept as it is.
    WriteText(folder / "kept.kwp", "peaks");
    EXPECT_EQ(GetPeakFileName(folder / "kept.wav", temp), folder / "kept.kwp");
    EXPECT_EQ(ReadBytes(folder / "kept.kwp").size(), 5u);
    // A name without an extension keeps its folder's dot.
    EXPECT_EQ(GetPeakFileName(folder / "a.b\\plain", temp), folder / "a.b\\plain.kwp");

    // The name alone, without making a file.
    const struct {
        const char* wave;
        const char* peaks;
    } beside[] = {{"C:\\a.b\\song.wav", "C:\\a.b\\song.kwp"},
                  {"C:\\x\\song.mp3.wav", "C:\\x\\song.mp3.kwp"},
                  {"C:\\a.b\\song", "C:\\a.b\\song.kwp"},
                  {"C:/a.b/song", "C:/a.b/song.kwp"},
                  {"song.wav", "song.kwp"}};
    // Works on the text alone, with "/" accepted as a separator too, so the folders in the table
    // need not exist.
    for (auto c : beside) EXPECT_EQ(PeakFileNameBeside(c.wave), c.peaks) << c.wave;
    EXPECT_FALSE(Exists(PeakFileNameBeside(folder / "never.wav")));
}

TEST(Names, TempFileNames) {
    TempFolder folder;
    std::string name = CreateTempFileName(folder.Path());
    ASSERT_FALSE(name.empty());
    // Compares the folder and the three characters after it; the rest of the name is left to the
    // function.
    EXPECT_EQ(name.compare(0, folder.Path().size() + 3, folder.Path() + "PNI"), 0) << name;
    EXPECT_TRUE(Exists(name));
    // The first file still exists, since the call creates it and does not merely suggest a name.
    // The second call must therefore find another one.
    EXPECT_NE(CreateTempFileName(folder.Path()), name);
    EXPECT_EQ(CreateTempFileName(folder / "missing\\"), "");
}

TEST(Names, SmallTextHelpers) {
    const struct {
        const char* in;
        const char* out;
    } slash[] = {{"C:\\a", "C:\\a\\"}, {"C:\\a\\", "C:\\a\\"}, {"", ""}};
    // The empty text stays empty. Turned into "\" it would name the root of the current drive.
    for (auto c : slash) {
        std::string s = c.in;
        AddTrailingBackslash(s);
        EXPECT_EQ(s, c.out);
    }
    const struct {
        const char* in;
        const char* out;
    } ext[] = {
        {"song.wav", "song"}, {"song.mp3.wav", "song"}, {"song", "song"}, {".hidden", ""}, {"C:\\a.b\\c.wav", "C:\\a"}};
    // The cut is at the first dot anywhere in the text, unlike for peak files: "song.mp3.wav"
    // becomes "song", and with the path C:\a.b\c.wav even the folder is cut. It suits bare names
    // without further dots.
    for (auto c : ext)
        EXPECT_EQ(RemoveExtension(c.in), c.out);
}

TEST(Files, FindFileExists) {
    TempFolder folder;
    WriteText(folder / "there.dll", "x");
    EXPECT_TRUE(FindFileExists(folder / "there.dll", true));
    EXPECT_FALSE(FindFileExists(folder / "absent.dll", true));
    // The current folder belongs to the whole process. It is restored before the TempFolder goes,
    // because Windows does not remove a folder that a process is running in.
    char old[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH, old);
    SetCurrentDirectoryA(folder.Path().c_str());
    EXPECT_TRUE(FindFileExists("there.dll", false));
    EXPECT_FALSE(FindFileExists("absent.dll", false));
    SetCurrentDirectoryA(old);
}

TEST(Files, MoveReplacesAndKeepsTheTargetOnFailure) {
    TempFolder folder;
    WriteText(folder / "new", "new");
    WriteText(folder / "old", "old");
    // Three things count as success: the new content is in place, the old content is gone and the
    // source name no longer exists.
    EXPECT_TRUE(MoveFileReplacing(folder / "new", folder / "old"));
    EXPECT_EQ(ReadBytes(folder / "old"), Bytes({'n', 'e', 'w'}));
    EXPECT_FALSE(Exists(folder / "new"));
    // A move that cannot happen leaves the target as it was.
    EXPECT_FALSE(MoveFileReplacing(folder / "missing", folder / "old"));
    EXPECT_EQ(ReadBytes(folder / "old"), Bytes({'n', 'e', 'w'}));
    // Replacing is optional: without an existing target it is a plain move.
    EXPECT_TRUE(MoveFileReplacing(folder / "old", folder / "fresh"));
    EXPECT_TRUE(Exists(folder / "fresh"));
}

// Runs in the given folder for its lifetime, as a program started there does.
class CurrentFolder {
public:
    // Declare it after the TempFolder it points into. Objects are destroyed in reverse order, so
    // the process leaves the folder before the folder is removed.
    explicit CurrentFolder(const std::string& folder) {
        GetCurrentDirectoryA(MAX_PATH, saved_);
        SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryA(saved_); }

private:
    char saved_[MAX_PATH] = {};
};

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can be.
    for (char& ch : s)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return s;
}

TEST(Paths, ExactCase) {
    TempFolder folder;
    CreateDirectoryA((folder / "MixedCase").c_str(), nullptr);
    CreateDirectoryA((folder / "MixedCase\\SubDir").c_str(), nullptr);
    WriteText(folder / "MixedCase\\SubDir\\Song.WAV", "x");
    // The temp path may itself be spelt differently from the folders on disk, so the expected
    // values are built on what the function makes of it and the test checks the part below.
    const std::string base = GetExactPathCase(folder.Path());
    ASSERT_FALSE(base.empty());
    // The rows below cut the drive off with substr(0, 2) and substr(3), which only makes sense for
    // a path that starts with a drive letter.
    ASSERT_EQ(base.substr(1, 2), ":\\");
    EXPECT_EQ(base.back(), '\\');
    const std::string root = Lower(folder.Path());
    // Relative names are looked up from inside MixedCase.
    CurrentFolder inside(folder / "MixedCase");
    const struct {
        std::string path;
        std::string exact;
    } cases[] = {
        {root + "mixedcase\\subdir\\song.wav", base + "MixedCase\\SubDir\\Song.WAV"},
        {root + "mixedcase\\subdir", base + "MixedCase\\SubDir\\"},
        {root + "mixedcase\\subdir\\", base + "MixedCase\\SubDir\\"},
        {root + "mixedcase/subdir/song.wav", base + "MixedCase\\SubDir\\Song.WAV"},
        {root + "mixedcase\\subdir\\missing.wav", ""},
        {root + "mixedcase\\subdir\\song.wav\\", ""},
        {root + "mixedcase\\subdir\\song.wav\\more", ""},
        {root + "mixedcase\\*", ""},
        {"c:\\", "C:\\"},
        {"c:", ""},
        {"", ""},
        // Relative to the current folder: the parts are spelt as stored and the path stays relative.
        {"subdir\\song.wav", "SubDir\\Song.WAV"},
        {"SUBDIR", "SubDir\\"},
        {".\\subdir\\song.wav", ".\\SubDir\\Song.WAV"},
        {"subdir\\..\\subdir\\song.wav", "SubDir\\..\\SubDir\\Song.WAV"},
        {"..\\mixedcase\\subdir", "..\\MixedCase\\SubDir\\"},
        {"song.wav", ""},
        {"s", ""},
        // From the root of the current drive, and from a drive's current folder.
        {"\\" + root.substr(3) + "mixedcase\\subdir\\song.wav", "\\" + base.substr(3) + "MixedCase\\SubDir\\Song.WAV"},
        {root.substr(0, 2) + "subdir\\song.wav", base.substr(0, 2) + "SubDir\\Song.WAV"},
        // A network path keeps its server and share as given; without a share it names nothing.
        {"\\\\?\\" + root + "mixedcase\\subdir\\song.wav",
         "\\\\?\\" + root.substr(0, 3) + base.substr(3) + "MixedCase\\SubDir\\Song.WAV"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server", ""},
        {"\\\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetExactPathCase(c.path), c.exact) << c.path;
}

// Only the Inner folder exists. The files and the other folders in the table do not, so the path
// is resolved as text, with "." and ".." removed and "/" turned into "\".
TEST(Paths, AbsoluteAgainstTheCurrentFolder) {
    TempFolder folder;
    CreateDirectoryA((folder / "Inner").c_str(), nullptr);
    CurrentFolder inside(folder / "Inner");
    // A path that starts with a single "\" takes the drive of the current folder, which may be any
    // letter.
    const std::string drive = folder.Path().substr(0, 2);
    const struct {
        std::string path;
        std::string absolute;
    } cases[] = {
        {"song.wav", folder / "Inner\\song.wav"},
        {".\\a b.wav", folder / "Inner\\a b.wav"},
        {"..\\song.wav", folder / "song.wav"},
        {"sub/../x.wav", folder / "Inner\\x.wav"},
        {"\\Music\\a.wav", drive + "\\Music\\a.wav"},
        {"C:/Music/./Old/../a.wav", "C:\\Music\\a.wav"},
        {"C:\\Music\\a.wav", "C:\\Music\\a.wav"},
        {"\\\\server\\share\\a.wav", "\\\\server\\share\\a.wav"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeAbsolutePath(c.path), c.absolute) << c.path;
}

// Folders are dropped from the left until the text fits. The full path has 34 characters and
// passes a limit of 34; at 30 the first folder gives way to "..." and 25 characters remain. The
// root and the file name are never cut, so the limit can be exceeded: with 5 the result still has
// 15 characters.
TEST(Paths, ShortenForDisplay) {
    const struct {
        const char* path;
        int max;
        const char* shown;
    } cases[] = {
        {"C:\\short\\name.wav", 100, "C:\\short\\name.wav"},
        {"C:\\first-folder\\two\\three\\name.wav", 34, "C:\\first-folder\\two\\three\\name.wav"},
        {"C:\\first-folder\\two\\three\\name.wav", 30, "C:\\...\\two\\three\\name.wav"},
        {"C:\\first-folder\\two\\three\\name.wav", 24, "C:\\...\\three\\name.wav"},
        {"C:\\first-folder\\two\\three\\name.wav", 20, "C:\\...\\name.wav"},
        {"C:\\first-folder\\two\\three\\name.wav", 5, "C:\\...\\name.wav"},
        {"\\\\server\\share\\first-folder\\two\\name.wav", 35, "\\\\server\\share\\...\\two\\name.wav"},
        {"\\\\server\\share\\first-folder\\two\\name.wav", 10, "\\\\server\\share\\...\\name.wav"},
        {"\\one\\two\\name.wav", 10, "\\...\\name.wav"},
        // Without a drive or a leading "\" the shortening ends when no folder is left.
        {"one\\two\\three\\name.wav", 20, "...\\three\\name.wav"},
        {"one\\two\\three\\name.wav", 10, "name.wav"},
        {"one\\two\\three\\name.wav", 5, "name.wav"},
        {"a-very-long-file-name-without-any-folder.wav", 10, "a-very-long-file-name-without-any-folder.wav"},
        {"C:name-after-drive-letter.wav", 5, "C:name-after-drive-letter.wav"},
    };
    for (auto c : cases)
        EXPECT_EQ(ShortenPathForDisplay(c.path, c.max), c.shown) << c.path << " " << c.max;
}

// The folder is taken from the -f argument, whose quotes may be complete, missing or present only
// at the end. It counts only if the file named there is Uninst.isu; any other uninstall command
// gives an empty text.
TEST(Programs, UninstallFolderParsing) {
    const struct {
        const char* s;
        const char* folder;
    } cases[] = {
        {"C:\\WINDOWS\\IsUninst.exe -f\"C:\\Program Files\\Kestrune\\Uninst.isu\"", "C:\\Program Files\\Kestrune\\"},
        {"IsUninst.exe -fC:\\Apps\\Tool\\Uninst.isu\"", "C:\\Apps\\Tool\\"},
        {"IsUninst.exe -fC:\\Apps\\Tool\\Uninst.isu", "C:\\Apps\\Tool\\"},
        {"\"C:\\Program Files\\Other\\uninstall.exe\"", ""},
        {"IsUninst.exe -f\"C:\\Apps\\Tool\\Remove.isu\"", ""},
        {"", ""},
    };
    for (auto c : cases)
        EXPECT_EQ(GetUninstallFolder(c.s), c.folder) << c.s;
}

// Uninstall entries made for one test under HKEY_LOCAL_MACHINE and removed afterwards.
class UninstallEntries : public ::testing::Test {
  protected:
    // These keys are visible to the whole machine, so the process id keeps runs at the same time
    // from matching each other's entries.
    const std::string tag = "KestruneSvcTest" + std::to_string(GetCurrentProcessId());
    std::vector<std::string> made;
    // With a null valueName the entry is created without any value. The method returns void
    // because ASSERT_EQ leaves by a plain return; a failure ends this method but not the calling
    // test.
    void Add(const std::string& suffix, const char* valueName, const std::string& value) {
        const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + tag + suffix;
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), 0);
        if (valueName)
            RegSetValueExA(h, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
        // Noted only after the key was really created, so TearDown deletes nothing that this test
        // did not make.
        made.push_back(key);
    }
    void TearDown() override {
        for (const std::string& key : made)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    }
};

// The tag is only the beginning of the entry names, so it matches all of them, without regard to
// case. When several match, the last one decides.
TEST_F(UninstallEntries, InstallLocationOfTheLastMatch) {
    EXPECT_EQ(GetUninstallInstallLocation(tag), "");
    Add("-A", "InstallLocation", "C:\\First\\");
    EXPECT_EQ(GetUninstallInstallLocation(tag), "C:\\First\\");
    Add("-B", "InstallLocation", "C:\\Second\\");
    std::string lower = tag;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(GetUninstallInstallLocation(lower), "C:\\Second\\");
    // The entry -C has no InstallLocation, yet it is the last match, so the answer becomes empty
    // and does not fall back to -B. The longer name in the last check matches -B alone.
    Add("-C", nullptr, "");
    EXPECT_EQ(GetUninstallInstallLocation(tag), "");
    EXPECT_EQ(GetUninstallInstallLocation(tag + "-B"), "C:\\Second\\");
}

TEST_F(UninstallEntries, ProgramFoundThroughTheUninstallString) {
    // Folder a has only Ktr.exe and b only Tool.exe, so each result tells both which entry was
    // used and whether the requested name or the substitute was found.
    TempFolder a, b;
    WriteText(b / "Tool.exe", "x");
    WriteText(a / "Ktr.exe", "x");
    // Builds the quoted -f form that UninstallFolderParsing covers, which leads back to the folder
    // itself.
    auto uninstall = [](const TempFolder& f) { return "IsUninst.exe -f\"" + f.Path() + "Uninst.isu\""; };
    EXPECT_EQ(FindProgramByUninstallEntry(tag, "Tool.exe"), "");
    Add("-A", "UninstallString", uninstall(a));
    EXPECT_EQ(FindProgramByUninstallEntry(tag, "Tool.exe"), a / "Ktr.exe");
    Add("-B", "UninstallString", uninstall(b));
    EXPECT_EQ(FindProgramByUninstallEntry(tag, "Tool.exe"), b / "Tool.exe");
    EXPECT_EQ(FindProgramByUninstallEntry(tag + "-A", "Tool.exe"), a / "Ktr.exe");
    // Neither folder has Absent.exe. The search must pass over b, which has no substitute, and
    // settle for Ktr.exe in a.
    EXPECT_EQ(FindProgramByUninstallEntry(tag, "Absent.exe"), a / "Ktr.exe");
}

TEST(Windows, SimulatedClickPostsDownThenUp) {
    // A message-only window is never shown and receives no real mouse input, so the queue holds
    // just what SimulateClick posts.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SimulateClick(window);
    std::vector<MSG> seen;
    MSG msg;
    // Reads the messages without dispatching them, so the window does not react to them and their
    // order is kept.
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE))
        seen.push_back(msg);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_LBUTTONUP));
    for (const MSG& m : seen) {
        // A wParam of 1 is MK_LBUTTON, here in the up message as well. The lParam of 1 is the
        // point x = 1, y = 0, just inside the window.
        EXPECT_EQ(m.wParam, 1u);
        EXPECT_EQ(m.lParam, 1);
    }
    DestroyWindow(window);
}

TEST(System, Mp3AcmCodecFile) {
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    const std::string codec = std::string(folder) + "\\l3codecp.acm";
    // The test writes and deletes this very file in the system folder, so it must not run where a
    // real codec is installed.
    if (Exists(codec))
        GTEST_SKIP() << "this system has the codec";
    EXPECT_FALSE(IsMp3AcmCodecInstalled());
    WriteText(codec, "stand-in");
    // A file with any content is enough: the check looks for the file and does not load it as a
    // codec.
    EXPECT_TRUE(IsMp3AcmCodecInstalled());
    DeleteFileA(codec.c_str());
}

TEST(System, ProductVersionOfTheProgramFile) {
    EXPECT_EQ(GetProductVersionText(), "9.8.7 test");
}

TEST(Files, MmioLockHandles) {
    TempFolder folder;
    // A value that no call returned, and not null, so it shows that a failed open leaves the
    // caller's handle alone. An empty name and a missing file both count as failures.
    HMMIO sentinel = reinterpret_cast<HMMIO>(static_cast<uintptr_t>(0x1234));
    HMMIO h = sentinel;
    OpenWaveFileMmio("", h);
    EXPECT_EQ(h, sentinel);
    OpenWaveFileMmio(folder / "missing.wav", h);
    EXPECT_EQ(h, sentinel);
    WriteText(folder / "locked.wav", "RIFF");
    OpenWaveFileMmio(folder / "locked.wav", h);
    ASSERT_NE(h, sentinel);
    ASSERT_NE(h, nullptr);
    // The lock keeps the file from being deleted until it is closed.
    EXPECT_FALSE(DeleteFileA((folder / "locked.wav").c_str()));
    // Closing returns 0 on success, and the deletion after it shows that the lock is really gone.
    EXPECT_EQ(CloseWaveFileMmio(h), 0u);
    EXPECT_TRUE(DeleteFileA((folder / "locked.wav").c_str()));
}

// ---- CopyFileWithProgress ----

struct CopyRun {
    TProgressTask task;
    // Not a result of the copy, so a run that never took place cannot pass for success, which is
    // 0.
    int code = -1;
    int Run(const std::string& from, const std::string& to, int32_t state = tsRunning) {
        task.Kind = tkFileCopy;
        task.State = state;
        // Starts at a value that the copy has to replace. An empty file must end at 0, which would
        // prove nothing if 0 were the start.
        task.Progress = -1;
        // The task goes in for its progress, and its State separately as the flag to stop on.
        // Because State is set above, a run can begin with the cancel already requested.
        code = CopyFileWithProgress(from, to, &task, task.State);
        return code;
    }
};

// Files of the folder that are not among the expected names (a leftover partial copy shows here).
std::vector<std::string> Strays(const std::string& folder, std::vector<std::string> expected) {
    std::vector<std::string> strays;
    for (const std::string& name : ListFolder(folder))
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            strays.push_back(name);
    return strays;
}

TEST(Copy, WholeFilesAndProgress) {
    TempFolder folder;
    // Nothing, one byte, exactly 65520, one byte more, and three times that plus one. A slip at a
    // multiple of 65520 would lose or repeat bytes, and Ramp makes that visible.
    const size_t sizes[] = {0, 1, 65520, 65521, 3 * 65520 + 1};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes data = Ramp(size);
        WriteBytes(folder / "src", data);
        CopyRun run;
        EXPECT_EQ(run.Run(folder / "src", folder / "dst"), 0);
        EXPECT_EQ(ReadBytes(folder / "dst"), data);
        // An empty file has no share to report, so it stays at 0 although the copy succeeded.
        EXPECT_EQ(run.task.Progress.load(), size ? 100 : 0);
        EXPECT_EQ(Strays(folder.Path(), {"src", "dst"}), std::vector<std::string>());
    }
}

TEST(Copy, OverExistingTargetReplacesIt) {
    TempFolder folder;
    WriteBytes(folder / "src", Ramp(100000));
    // The old target is three times as long as the source, so a tail left from it would show in
    // the comparison.
    WriteText(folder / "dst", std::string(300000, 'o'));
    CopyRun run;
    EXPECT_EQ(run.Run(folder / "src", folder / "dst"), 0);
    EXPECT_EQ(ReadBytes(folder / "dst"), Ramp(100000));
}

TEST(Copy, OntoItselfChangesNothing) {
    TempFolder folder;
    WriteText(folder / "same", "content");
    CopyRun run;
    // Counts as success. If the target were emptied before the source was read, the content would
    // be lost.
    EXPECT_EQ(run.Run(folder / "same", folder / "same"), 0);
    EXPECT_EQ(ReadBytes(folder / "same"), Bytes({'c', 'o', 'n', 't', 'e', 'n', 't'}));
}

TEST(Copy, MissingSourceAndBadTarget) {
    TempFolder folder;
    CopyRun run;
    // The three codes tell apart a source that does not exist (148), a target that cannot be made
    // (150) and a source that cannot be opened (149). They are also string ids, so they can be
    // shown directly.
    EXPECT_EQ(run.Run(folder / "missing", folder / "dst"), 148);
    EXPECT_FALSE(Exists(folder / "dst"));
    WriteText(folder / "src", "x");
    EXPECT_EQ(run.Run(folder / "src", folder / "no such folder\\dst"), 150);
    // A source held open without shared reading cannot be copied.
    HANDLE held = CreateFileA((folder / "src").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run.Run(folder / "src", folder / "dst"), 149);
    CloseHandle(held);
    EXPECT_EQ(Strays(folder.Path(), {"src"}), std::vector<std::string>());
}

TEST(Copy, CancelledCopyLeavesTheTargetAsItWas) {
    TempFolder folder;
    WriteBytes(folder / "src", Ramp(5 * 65520));
    CopyRun fresh;
    // The cancel is requested before the copy starts, so the outcome does not depend on timing.
    // 129 is the id of the text saying that the user aborted.
    EXPECT_EQ(fresh.Run(folder / "src", folder / "dst", tsCancelRequested), 129);
    EXPECT_FALSE(Exists(folder / "dst"));
    WriteText(folder / "old", "the user's file");
    CopyRun over;
    EXPECT_EQ(over.Run(folder / "src", folder / "old", tsCancelRequested), 129);
    EXPECT_EQ(ReadBytes(folder / "old").size(), 15u);
    EXPECT_EQ(Strays(folder.Path(), {"src", "old"}), std::vector<std::string>());
}

TEST(Copy, CancelFromTheWindowThreadStopsTheWorker) {
    TempFolder folder;
    // Forty megabytes make it likely, though not certain, that the cancel arrives while the copy
    // is still under way.
    WriteBytes(folder / "src", Ramp(40 * 1024 * 1024));
    WriteText(folder / "old", "keep me");
    CopyRun run;
    run.task.Kind = tkFileCopy;
    run.task.State = tsRunning;
    std::atomic<bool> started{false};
    std::thread worker([&] {
        // Set just before the copy, so the window thread cannot cancel before the worker is
        // running.
        started = true;
        run.code = CopyFileWithProgress(folder / "src", folder / "old", &run.task, run.task.State);
    });
    while (!started)
        std::this_thread::yield();
    run.task.State = tsCancelRequested;
    // After the join the worker no longer touches run, so code can be read without a lock.
    worker.join();
    // Either the cancel came in time (129) or the copy had already finished (0); never a mix.
    if (run.code == 129)
        EXPECT_EQ(ReadBytes(folder / "old").size(), 7u);
    else
        EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Strays(folder.Path(), {"src", "old"}), std::vector<std::string>());
}

// A target that cannot be replaced is never written over in place: a failure midway (a full disk, a
// killed program) would leave the user's file partly written. The copy fails and the file stays whole.
TEST(Copy, TargetHeldOpenByAnotherProgramStaysWhole) {
    // Each hold function takes hold of the file and returns a function that lets go of it. It
    // checks with EXPECT because ASSERT cannot be used in a function that returns a value.
    const struct {
        const char* holder;
        std::function<std::function<void()>(const std::string&)> hold;  // returns the release
    } cases[] = {
        {"a read lock of the editor",
         [](const std::string& path) -> std::function<void()> {
             HMMIO lock = nullptr;
             OpenWaveFileMmio(path, lock);
             EXPECT_NE(lock, nullptr);
             return [lock] { CloseWaveFileMmio(lock); };
         }},
        {"another program writing it",
         [](const std::string& path) -> std::function<void()> {
             // Sharing covers reading and writing but not deletion. Writing into the file would be
             // possible here, yet replacing it is not, so a copy that fell back to writing in
             // place would be caught.
             HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
             EXPECT_NE(h, INVALID_HANDLE_VALUE);
             return [h] { CloseHandle(h); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        TempFolder folder;
        WriteBytes(folder / "src", Ramp(3 * 65520 + 7));
        WriteText(folder / "locked", "the user's file");
        const std::function<void()> release = c.hold(folder / "locked");
        CopyRun run;
        EXPECT_EQ(run.Run(folder / "src", folder / "locked"), 150);
        // Let go before the content is read, and before the TempFolder tries to delete the file.
        release();
        EXPECT_EQ(ReadBytes(folder / "locked").size(), 15u);
        EXPECT_EQ(Strays(folder.Path(), {"src", "locked"}), std::vector<std::string>());
    }
}

TEST(Copy, FullDiskLeavesTheTargetIntact) {
    const std::string disk = testsupport::FullDiskFolder();
    if (disk.empty())
        GTEST_SKIP() << "no small disk was mounted (mounting needs root)";
    // The disk outlasts a single run. Files from an earlier one would change the free space, so
    // all but the marker file are removed.
    for (const std::string& name : ListFolder(disk))
        if (name != ".full-disk")
            DeleteFileA((disk + name).c_str());

    TempFolder folder;
    // One megabyte has to be more than the small disk can take, or the copy would succeed.
    WriteBytes(folder / "src", Ramp(1024 * 1024));
    WriteText(disk + "song.wav", "the user's only copy");
    CopyRun run;
    EXPECT_EQ(run.Run(folder / "src", disk + "song.wav"), 153);
    EXPECT_EQ(ReadBytes(disk + "song.wav").size(), 20u);
    // The unfinished copy must be removed as well, or it would go on filling the disk.
    EXPECT_EQ(Strays(disk, {".full-disk", "song.wav"}), std::vector<std::string>());
    // No TempFolder looks after this disk, so the file is deleted by hand.
    DeleteFileA((disk + "song.wav").c_str());
}

}  // namespace
