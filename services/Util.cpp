// Small stateless helpers shared by the program's windows.
#include "services/Util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "services/FileHandle.h"
#include "services/ReplacementFile.h"
#include "services/RiffWalk.h"
#include "services/WaveWrite.h"
#include "vcl/SysUtils.h"

// Gathers the helpers for copying and reading files, converting times and sound positions,
// deriving volumes from a balance, tidying paths, finding installed programs and handling WAVE
// headers. Failure comes back through the result, as false, an empty text, 0 or a non-zero code
// depending on the function. CopyFileWithProgress is the long-running one: it reports through a
// task and watches a state word for cancellation. The WAVE header reader has RiffChunkWalkEnds
// check the chunk sizes before it lets the multimedia functions search the file.
int WindowsVersionClass = 0;
// When set, it runs after each block of CopyFileWithProgress, on the copying thread and before the
// state is checked again, so a state change made here stops the copy at the next block.
void (*CopyBlockWritten)(const TTaskWord& state) = nullptr;

namespace {

// Also the step at which a copy notices cancellation and updates its progress: a larger block
// makes both coarser.
constexpr DWORD kCopyBlockSize = 65520;
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

bool IsExistingFile(const std::string& name) {
    DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A write that succeeds but takes fewer bytes than asked counts as a failure too.
bool WriteAll(HANDLE file, const void* data, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, data, count, &written, nullptr) && written == count;
}

// Reads a string value; a missing or non-string value gives an empty text.
std::string ReadRegistryString(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    // The first query only asks for type and size, so the buffer can be made to fit.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return "";
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return "";
    // The extra zero byte ends the text when the stored value has no terminator of its own. If the
    // value grows between the two queries, the second one fails and the result is empty.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return "";
    return std::string(data.data());  // stops at the first NUL, which the stored value may lack
}

// Calls visit(subkey) for every uninstall entry whose name contains the text (ignoring case), in
// the order the registry lists them; visit returns false to stop the walk.
template <typename Visit>
void ForEachUninstallEntry(const std::string& text, Visit visit) {
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return;
    // The names are collected and the root key closed before any visit, so the enumeration is not
    // held open while visit runs.
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        // Registry key names have at most 255 characters, so 256 leaves room for the terminator.
        // The length is set again on each turn because the call overwrites it with the name's
        // length.
        char name[256];
        DWORD length = sizeof(name);
        LONG rc = RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc == ERROR_SUCCESS)
            names.emplace_back(name, length);
    }
    RegCloseKey(root);
    const std::string wanted = vcl::UpperCase(text);
    for (const std::string& name : names) {
        if (vcl::UpperCase(name).find(wanted) == std::string::npos)
            continue;
        HKEY entry = nullptr;
        const std::string path = std::string(kUninstallKey) + "\\" + name;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &entry) != ERROR_SUCCESS)
            continue;
        // The key is open only during the visit; a visitor must copy out what it needs and not
        // keep the handle.
        bool goOn = visit(entry);
        RegCloseKey(entry);
        if (!goOn)
            return;
    }
}

// Replaces the first folder by "...", keeping a leading backslash. "\one\two\" becomes
// "\...\two\", and a second call gives "\...\".
std::string DropFirstFolder(std::string folder) {
    if (folder == "\\")
        return "";
    bool rooted = !folder.empty() && folder[0] == '\\';
    if (rooted)
        folder.erase(0, 1);
    // Takes off the "...\" that an earlier call put in front, so that the next real folder is the
    // one dropped.
    if (!folder.empty() && folder[0] == '.')
        folder.erase(0, std::min<size_t>(4, folder.size()));
    size_t slash = folder.find('\\');
    folder = slash == std::string::npos ? std::string() : "...\\" + folder.substr(slash + 1);
    return rooted ? "\\" + folder : folder;
}

}  // namespace

bool ReadFileToString(const std::string& fileName, std::string& text) {
    text.clear();
    FileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return false;
    LARGE_INTEGER size;
    // An empty file counts as a failure, like a missing one. The upper bound keeps the size within
    // what a single ReadFile call can be asked for.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > 0x7FFFFFFF)
        return false;
    text.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &got, nullptr)) {
        text.clear();
        return false;
    }
    // A read may deliver less than the size asked for earlier, so the text is cut to the bytes
    // that really arrived.
    text.resize(got);
    return got > 0;
}

std::string PadWithZeros(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width)
        return text;
    // The test above guarantees that width is the larger, which keeps this unsigned subtraction
    // from wrapping.
    return std::string(width - text.size(), '0') + text;
}

// 123045 ms gives "002", "03" and "045". The widths are minimums: from 1000 minutes on, the
// minutes simply take more digits.
void MsToTimeParts(uint32_t ms, std::string& minutes, std::string& seconds, std::string& milliseconds) {
    minutes = PadWithZeros(std::to_string(ms / 60000), 3);
    seconds = PadWithZeros(std::to_string(ms % 60000 / 1000), 2);
    milliseconds = PadWithZeros(std::to_string(ms % 1000), 3);
}

int32_t TimePartsToMs(int32_t minutes, int32_t seconds, int32_t milliseconds) {
    // Summed in 64 bits so that the intermediate products cannot overflow; 2, 3 and 45 give 120000
    // + 3000 + 45 = 123045.
    int64_t total = int64_t(minutes) * 60000 + int64_t(seconds) * 1000 + milliseconds;
    return static_cast<int32_t>(static_cast<uint32_t>(total));  // a 32-bit result, as stored everywhere
}

int32_t WholeSecondsToMs(double seconds) {
    constexpr double kLastWholeSecond = double(INT32_MAX / 1000);
    // Compared before rounding: a NaN fails both tests, and no value is converted that does not fit.
    if (!(seconds > 0)) return 0;
    // INT32_MAX / 1000 is 2147483, so the largest result is 2147483000, the last whole second that
    // fits the return type.
    if (seconds >= kLastWholeSecond) return int32_t(INT32_MAX / 1000) * 1000;
    // 2.5 gives 2000 and 3.5 gives 4000.
    return int32_t(std::nearbyint(seconds)) * 1000;  // the default rounding mode: halves to even
}

// Copies block by block into a file beside the target, lets finish complete it, then renames it
// over the target. On any failure or cancellation the uncommitted file goes with the destructor of
// out and the target keeps its old content.
int CopyFileWithProgress(const std::string& source,
                         const std::string& target,
                         TProgressTask* task,
                         const TTaskWord& state,
                         const std::function<void(HANDLE)>& finish) {
    // Copying a file onto itself has work to do only when finish is given; then the file is
    // rebuilt beside itself and replaced.
    if (source == target && !finish)
        return 0;
    if (!IsExistingFile(source))
        return 148;

    // All paths from here on lead to the GlobalFree at the end. A new early return below would
    // leak the buffer.
    char* buffer = static_cast<char*>(GlobalAlloc(GPTR, kCopyBlockSize));
    if (!buffer)
        return Value(kMsgOutOfMemory);

    int result = 0;
    TReplacementFile out(target);  // the copy under construction, beside the target
    {
        // The inner block closes the source before Commit. When source and target are the same
        // file, a handle still open without delete sharing would make the rename fail.
        FileHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size{};
        if (!in.Valid())
            result = 149;
        else if (!out.Valid())
            result = 150;
        if (result == 0 && !GetFileSizeEx(in.Get(), &size))
            result = 151;
        if (result == 0) {
            if (task)
                task->Progress.store(0);
            uint64_t copied = 0;
            const uint64_t total = static_cast<uint64_t>(size.QuadPart);
            // An empty source skips the loop, so the division by total below is never by zero, and
            // an empty target is committed.
            while (copied < total) {
                if (state.load() != tsRunning) {
                    result = Value(kMsgCancelled);
                    break;
                }
                DWORD want = static_cast<DWORD>(std::min<uint64_t>(kCopyBlockSize, total - copied));
                DWORD got = 0;
                // The size was taken before the loop, so a short read means the source shrank
                // meanwhile; the copy would be incomplete and is given up.
                if (!ReadFile(in.Get(), buffer, want, &got, nullptr) || got != want) {
                    result = 152;
                    break;
                }
                if (!WriteAll(out.Handle(), buffer, got)) {
                    result = 153;
                    break;
                }
                copied += got;
                // The product is formed in 64 bits, so large files do not overflow it: 65520 of
                // 131040 bytes gives 50.
                if (task)
                    task->Progress.store(static_cast<int32_t>(copied * 100 / total));
                if (CopyBlockWritten)
                    CopyBlockWritten(state);
            }
        }
    }
    // Runs before Commit, which flushes the file, so whatever finish writes reaches the disk
    // before the rename.
    if (result == 0 && finish)
        finish(out.Handle());
    // A target that cannot be replaced (held open by another program, read-only) is never written over
    // in place: a failure midway would leave it partly written. It stays whole and the copy fails.
    if (result == 0 && !out.Commit())
        result = 150;
    GlobalFree(buffer);
    return result;
}

// Gives 0 for a missing format, for one with a zero rate, sample width or channel count, and for
// an unknown pair of units, so 0 does not by itself mean the start of the sound.
uint32_t ConvertPosition(uint32_t value, int fromUnit, int toUnit, const WAVEFORMATEX* format) {
    if (!format || format->nSamplesPerSec == 0 || format->wBitsPerSample == 0 || format->nChannels == 0)
        return 0;
    const uint64_t rate = format->nSamplesPerSec;
    uint64_t result;
    if (fromUnit == kUnitTime && toUnit == kUnitSamples) {
        // value x rate / 1000 rounded half to even, exactly in integers
        uint64_t product = uint64_t(value) * rate;
        result = product / 1000;
        uint64_t rest = product % 1000;
        // At 44100 Hz, 5 ms is 220.5 samples and gives the even 220, while 15 ms is 661.5 and
        // gives 662.
        if (rest > 500 || (rest == 500 && (result & 1)))
            ++result;
    } else if (fromUnit == kUnitSamples && toUnit == kUnitTime) {
        // This direction truncates, so a round trip can lose a millisecond: 5 ms gives 220
        // samples, and 220 samples give 4 ms.
        result = uint64_t(value) * 1000 / rate;
    } else if (fromUnit == toUnit && (fromUnit == kUnitTime || fromUnit == kUnitSamples)) {
        result = value;
    } else {
        return 0;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(result, UINT32_MAX));  // saturate, never wrap
}

uint32_t GetFileSizeByName(const std::string& fileName) {
    // Sharing is for reading only, so a file that someone holds open for writing cannot be opened
    // here and gives 0.
    FileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.Valid() || !GetFileSizeEx(file.Get(), &size))
        return 0;
    // A file of 4 GiB or more keeps the largest size rather than its low 32 bits, which would call a
    // file of exactly 4 GiB empty and make sums of sizes too small.
    return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(size.QuadPart), 0xFFFFFFFFull));
}

uint64_t GetFileSize64ByName(const std::string& fileName) {
    // Asks for the attributes without opening the file, so the size is available even while
    // another handle denies sharing.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (fileName.empty() || !GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

uint32_t ReadFileAt(HANDLE file, uint64_t at, void* buffer, uint32_t count) {
    // The position travels with the request, split into two halves, so no separate seek is needed
    // and offsets past 4 GiB work: 0x100000010 becomes OffsetHigh 1 and Offset 0x10.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    // The end of the file and a read error both give 0; a caller cannot tell them apart here.
    return ReadFile(file, buffer, count, &got, &where) ? got : 0;
}

// The louder side is the reference, and the position moves from the centre by the percentage the
// other side lacks. With a range of 0 to 100, left 100 and right 50 differ by 50 percent, so the
// position is 50 - 25 = 25.
int BalanceFromVolumes(int left, int right, int maximum, int minimum) {
    const int64_t centre = (int64_t(maximum) - minimum) / 2;
    if (left == right)
        return static_cast<int>(centre);
    if (left > right) {
        int64_t p = vcl::Round(double(int64_t(left) - right) / left * 100);
        return static_cast<int>(centre - centre * p / 100);
    }
    int64_t p = vcl::Round(double(int64_t(right) - left) / right * 100);
    return static_cast<int>(centre + centre * p / 100);
}

// The counterpart of BalanceFromVolumes: the louder volume stays on the side the position leans to
// and the other is lowered. Position 25 in 0 to 100 with volumes 100 and 50 lies 50 percent off
// the centre, giving left 100 and right 50.
void VolumesFromBalance(int position, int maximum, int minimum, int volumeA, int volumeB, int& left, int& right) {
    const int64_t v = std::max(volumeA, volumeB);
    const int64_t centre = (int64_t(maximum) - minimum) / 2;
    const int64_t distance = position > centre ? position - centre : centre - position;
    // A range too narrow to have a centre above 0 counts as balanced, which avoids dividing by
    // zero.
    const int64_t p = centre == 0 ? 0 : vcl::Round(double(distance) / centre * 100);
    left = right = static_cast<int>(v);
    if (p == 0)
        return;
    if (position > centre)
        left = static_cast<int>(v - v * p / 100);
    else
        right = static_cast<int>(v - v * p / 100);
}

// Under the first platform only the minor number decides; under NT the major number comes first.
// Combinations with no case here give 0, the same value GetWindowsVersionClass returns when the
// query fails.
int ClassifyWindowsVersion(DWORD platformId, DWORD major, DWORD minor) {
    if (platformId == VER_PLATFORM_WIN32_WINDOWS) {
        switch (minor) {
            case 0:
                return 1;
            case 10:
                return 2;
            case 90:
                return 3;
            default:
                return 5;
        }
    }
    if (platformId == VER_PLATFORM_WIN32_NT) {
        if (major <= 4)
            return 4;
        if (major == 5)
            return minor == 1 ? 5 : 6;
        if (major == 6)
            return 7;
    }
    return 0;
}

int GetWindowsVersionClass() {
    OSVERSIONINFOA info{};
    static_assert(sizeof(info) == 148, "the version structure the classification was made for");
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info))
        return 0;
    return ClassifyWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

std::string GetProductVersionText() {
    const std::string none = "No Version Information Found";
    // version.dll is loaded here so that nothing else of the program links it.
    HMODULE version = LoadLibraryA("version.dll");
    if (!version)
        return none;
    using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    auto getSize =
        reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoSizeA")));
    auto getInfo = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoA")));
    auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueA")));
    std::string text = none;
    char path[MAX_PATH + 1] = {};
    DWORD handle = 0;
    if (getSize && getInfo && query && GetModuleFileNameA(nullptr, path, MAX_PATH)) {
        DWORD size = getSize(path, &handle);
        std::vector<char> data(size);
        void* value = nullptr;
        UINT length = 0;
        // Only this one string block is looked up, so a program whose version resource uses
        // another key gives the fallback text. The size test comes first, because an empty buffer
        // must not be passed on.
        if (size && getInfo(path, 0, size, data.data()) &&
            query(data.data(), "\\StringFileInfo\\040904e4\\ProductVersion", &value, &length) && value && length)
            text.assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), length));
    }
    // Must follow the last use of the three function pointers, which point into this library.
    FreeLibrary(version);
    return text;
}

std::string PeakFileNameBeside(const std::string& waveName) {
    const size_t dot = waveName.rfind('.');
    const size_t slash = waveName.find_last_of("\\/:");
    // The dot counts only when it lies after the last separator: "C:\a.b\take" has no extension
    // and becomes "C:\a.b\take.kwp", while "C:\a.b\take.wav" gives the same name by replacement.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return waveName.substr(0, dot) + ".kwp";
    return waveName + ".kwp";
}

std::string GetPeakFileName(const std::string& waveName, const std::string& tempFilesPath) {
    const std::string name = PeakFileNameBeside(waveName);
    // Opening for writing tests whether the folder accepts the file. OPEN_ALWAYS keeps an existing
    // file's content but creates an empty one when there is none, and that file stays behind. With
    // no sharing allowed, a file in use elsewhere also sends the caller to the temp folder.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return name;
    }
    // The folder is joined as it stands, so tempFilesPath must already end in a backslash.
    return tempFilesPath + vcl::ExtractFileName(name);
}

bool GetFileLastWriteTime(const std::string& fileName, FILETIME& time) {
    // No sharing is granted, so this fails while another program has the file open; time is then
    // left as it was.
    FileHandle file(
        CreateFileA(fileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && GetFileTime(file.Get(), nullptr, nullptr, &time);
}

bool SetFileLastWriteTime(const std::string& fileName, const FILETIME& time) {
    FileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && SetFileTime(file.Get(), nullptr, nullptr, &time);
}

std::string CreateTempFileName(const std::string& tempFilesPath) {
    char name[MAX_PATH] = {};
    // With 0 as the number, Windows picks a free name and creates an empty file to reserve it. The
    // caller has to delete that file when done.
    if (GetTempFileNameA(tempFilesPath.c_str(), "PNI", 0, name) == 0)
        return "";
    return name;
}

void AddTrailingBackslash(std::string& path) {
    // An empty path stays empty: a lone "\" would name the root of the current drive.
    if (!path.empty() && path.back() != '\\')
        path += '\\';
}

std::string RemoveExtension(const std::string& text) {
    return text.substr(0, text.find('.'));
}

bool FindFileExists(const std::string& name, bool fullPath) {
    std::string pattern = name;
    if (!fullPath) {
        char folder[MAX_PATH + 1] = {};
        DWORD length = GetCurrentDirectoryA(sizeof(folder), folder);
        if (length == 0 || length > MAX_PATH)
            return false;
        pattern = std::string(folder) + "\\" + name;
    }
    // The search also matches folders, and it takes wildcards in the name, so true means that
    // something fits the pattern.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

// Takes the folder out of an uninstall command. For -f"C:\App\Uninst.isu" the text after the flag
// loses its last character, is cut after the backslash before Uninst.is, and loses the opening
// quote, leaving C:\App\. A command without the flag or the marker gives an empty text.
std::string GetUninstallFolder(const std::string& uninstallString) {
    size_t flag = uninstallString.find("-f");
    if (flag == std::string::npos)
        return "";
    std::string rest = uninstallString.substr(flag + 2);
    if (!rest.empty())
        rest.pop_back();
    size_t marker = rest.find("\\Uninst.is");
    if (marker == std::string::npos)
        return "";
    std::string folder = rest.substr(0, marker + 1);
    size_t quote = folder.find('"');
    if (quote != std::string::npos)
        folder = folder.substr(quote + 1);
    return folder;
}

std::string GetUninstallInstallLocation(const std::string& text) {
    std::string result;
    ForEachUninstallEntry(text, [&](HKEY entry) {
        result = ReadRegistryString(entry, "InstallLocation");
        // The walk never stops early, so the last matching entry decides the result.
        return true;
    });
    return result;
}

std::string FindProgramByUninstallEntry(const std::string& text, const std::string& programFile) {
    std::string result;
    ForEachUninstallEntry(text, [&](HKEY entry) {
        std::string folder = GetUninstallFolder(ReadRegistryString(entry, "UninstallString"));
        if (folder.empty())
            return true;  // unparsable entry: never probe the current folder
        if (IsExistingFile(folder + programFile)) {
            result = folder + programFile;
            return false;
        }
        // Only a fallback: the walk goes on, and a later entry that holds programFile itself
        // replaces it.
        if (IsExistingFile(folder + "Ktr.exe"))
            result = folder + "Ktr.exe";
        return true;
    });
    return result;
}

bool MoveFileReplacing(const std::string& source, const std::string& target) {
    // Allowing a copy lets the move cross to another volume, where Windows copies the file and
    // then deletes the source instead of renaming it.
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

namespace {

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The part of a path that names where it starts and is not looked up, with "\\" as its separators:
// "C:\", "C:" (that drive's current folder), "\\server\share\", "\" (the current drive's root), or
// nothing for a path relative to the current folder; length is how much of the path it takes. False
// when a network path lacks its share.
bool SplitPathRoot(const std::string& path, std::string& root, size_t& length) {
    length = 0;
    if (path.size() >= 2 && path[1] == ':') {
        length = path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        // Server and share (also "\\?\C:" and "\\.\device"): names a directory search cannot list.
        length = 2;
        // Takes two names with the separator after each. For "\\srv\share\x" the length goes from
        // 2 to 6 and then to 12, leaving "x" to be looked up.
        for (int names = 0; names < 2; ++names) {
            const size_t nameStart = length;
            while (length < path.size() && !IsPathSeparator(path[length])) ++length;
            if (length == nameStart) return false;
            if (length < path.size()) ++length;
        }
    } else if (!path.empty() && IsPathSeparator(path[0])) {
        length = 1;
    }
    root = vcl::UpperCase(path.substr(0, length));
    // Only network roots are longer than three characters, and they keep the case they were
    // written in; drive letters stay in capitals, so "c:/" becomes "C:\".
    if (length > 3) root = path.substr(0, length);
    std::replace(root.begin(), root.end(), '/', '\\');
    if (length > 3 && root.back() != '\\') root += '\\';
    return true;
}

}  // namespace

std::string MakeAbsolutePath(const std::string& path) {
    if (path.empty()) return "";
    // This call returns the size including the terminator, the second one the length without it. A
    // result that no longer fits, as when the current folder changes in between, is refused.
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return "";
    std::string full(needed, '\0');
    const DWORD got = GetFullPathNameA(path.c_str(), needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return "";
    full.resize(got);
    return full;
}

// Rebuilds the path from its root, replacing each part by the name the folder listing stores for
// it. A folder comes back with a trailing backslash, a file without one, and a part that cannot be
// found gives an empty text.
std::string GetExactPathCase(const std::string& path) {
    std::string result;
    size_t rootLength = 0;
    if (!SplitPathRoot(path, result, rootLength)) return "";
    if (rootLength == path.size()) {
        // A drive alone ("C:") is that drive's current folder, not a name to look up.
        return result.size() >= 3 || (!result.empty() && result[0] == '\\') ? result : "";
    }
    size_t start = rootLength;
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        const bool lastPart = end == path.size();
        std::string part = path.substr(start, end - start);
        // A wildcard would match some other file and report it as this path.
        if (part.empty() || part.find_first_of("*?") != std::string::npos)
            return "";
        if (part == "." || part == "..") {
            // Not a stored name: kept as written, and it must lead to a folder.
            result += part + "\\";
            if (lastPart || end + 1 == path.size())
                return result;
            start = end + 1;
            continue;
        }
        WIN32_FIND_DATAA data;
        // The result so far ends in a backslash or is empty or a bare drive, so the part can be
        // appended directly. The name found is the stored long name, so a short 8.3 part is
        // expanded as well.
        HANDLE find = FindFirstFileA((result + part).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return "";
        FindClose(find);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            result += std::string(data.cFileName) + "\\";
            if (lastPart || end + 1 == path.size())
                return result;
            start = end + 1;
        } else {
            // A file can only be the last part; anything after it, even a trailing separator,
            // makes the path invalid.
            return lastPart ? result + data.cFileName : "";
        }
    }
    return result;
}

void SimulateClick(HWND control) {
    // Posted rather than sent, so the function returns at once and the control sees the click when
    // its thread next takes messages.
    PostMessageA(control, WM_LBUTTONDOWN, 1, 1);
    PostMessageA(control, WM_LBUTTONUP, 1, 1);
}

std::string ShortenPathForDisplay(const std::string& path, int maximumLength) {
    std::string drive;
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
    } else if (path.compare(0, 2, "\\\\") == 0) {
        size_t server = path.find('\\', 2);
        size_t share = server == std::string::npos ? std::string::npos : path.find('\\', server + 1);
        drive = path.substr(0, share);
    }
    size_t last = path.find_last_of("\\:");
    std::string folder = last == std::string::npos ? "" : path.substr(0, last + 1);
    const std::string name = last == std::string::npos ? path : path.substr(last + 1);
    // The folder still begins with the drive or share held in drive, which is put in front again
    // below, so it is taken off here.
    if (folder.size() >= 2 && folder[1] == ':')
        folder.erase(0, 2);
    else if (!folder.empty() && folder[0] == '\\')
        folder.erase(0, std::min(drive.size(), folder.size()));

    std::string result = path;
    // With a limit of 16, "C:\one\two\song.wav" (19 characters) becomes "C:\...\two\song.wav",
    // still 19, and then "C:\...\song.wav" with 15. The file name is never cut, so the result can
    // stay longer than the limit.
    while (static_cast<int>(result.size()) > maximumLength) {
        // An empty folder part cannot get shorter (a bare or relative name): stop there.
        if (folder.empty() || vcl::SameText(folder, "\\...\\") || folder == "\\")
            break;
        folder = DropFirstFolder(folder);
        result = drive + folder + name;
    }
    return result;
}

bool IsMp3AcmCodecInstalled() {
    char folder[MAX_PATH] = {};
    UINT length = GetSystemDirectoryA(folder, sizeof(folder));
    if (length == 0 || length >= sizeof(folder))
        return false;
    return vcl::FileExists(std::string(folder) + "\\" + "l3codecp.acm");
}

void OpenWaveFileMmio(const std::string& fileName, HMMIO& handle) {
    // The handle is not touched in this case, so the caller must set it to null beforehand to
    // recognise the failure.
    if (fileName.empty() || !vcl::FileExists(fileName))
        return;
    // mmioOpenA takes a pointer to writable characters, hence the copy with its own terminator.
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    handle = mmioOpenA(name.data(), nullptr, MMIO_READ);
}

MMRESULT CloseWaveFileMmio(HMMIO handle) {
    return mmioClose(handle, 0);
}

TStringId CreateEmptyWaveFile(const std::string& fileName, uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels) {
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!file)
        return TStringId(160);
    WAVEFORMATEX format = MakePcmFormat(sampleRate, bitsPerSample, channels);
    static_assert(sizeof(format) == 18, "the fmt chunk holds the 18-byte WAVEFORMATEX");

    MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    fmt.cksize = sizeof(format);
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    int32_t result = 0;
    // The order of the calls is the layout of the file, and each ascend closes its chunk and
    // settles its size field, so riff, the outer one, comes last. A full run leaves 46 bytes: 12
    // for the RIFF header, 26 for the format chunk and 8 for the empty data chunk. The first
    // failure ends the chain.
    if (mmioCreateChunk(file, &riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        result = 170;
    else if (mmioCreateChunk(file, &fmt, 0) != MMSYSERR_NOERROR)
        result = 171;
    else if (mmioWrite(file, reinterpret_cast<const char*>(&format), sizeof(format)) != sizeof(format))
        result = 172;
    else if (mmioAscend(file, &fmt, 0) != MMSYSERR_NOERROR)
        result = 173;
    else if (mmioCreateChunk(file, &data, 0) != MMSYSERR_NOERROR)
        result = 174;
    else if (mmioAscend(file, &data, 0) != MMSYSERR_NOERROR)
        result = 175;
    else if (mmioAscend(file, &riff, 0) != MMSYSERR_NOERROR)
        result = 176;
    mmioClose(file, 0);
    return TStringId(result);
}

int ReadWaveHeader(const std::string& fileName, uint32_t* frameCount, WAVEFORMATEX* format) {
    // Cleared first, so each failure leaves a count of 0; format is written only on success.
    if (frameCount)
        *frameCount = 0;
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_READ);
    if (!file)
        return 103;

    MMCKINFO riff{}, fmt{}, data{};
    unsigned char head[18] = {};
    int result = 0;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // Must come before the first descend, which could otherwise circle through the chunks without
    // end. It leaves the file at its start, where the search for the form has to begin.
    if (!RiffChunkWalkEnds(file)) {
        result = 109;  // a size field that would send the chunk walk round forever
    } else if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        result = 108;
    } else if (mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        result = 161;
    } else if (fmt.cksize < 16) {
        result = 109;  // too short to hold the format's fields
    } else {
        // The whole chunk is read, in pieces, so that an outsized size field costs no memory.
        char piece[4096];
        DWORD done = 0;
        while (result == 0 && done < fmt.cksize) {
            LONG want = static_cast<LONG>(std::min<DWORD>(sizeof(piece), fmt.cksize - done));
            if (mmioRead(file, piece, want) != want) {
                result = 109;
                break;
            }
            // Only the first 18 bytes are kept; a 16-byte chunk leaves the last two at zero.
            if (done < sizeof(head))
                memcpy(head + done, piece, std::min<size_t>(sizeof(head) - done, want));
            done += want;
        }
        // Steps to the end of the format chunk, pad byte included. The search for the data chunk
        // goes on from there, so one lying before the format is not found.
        if (result == 0 && mmioAscend(file, &fmt, 0) != MMSYSERR_NOERROR)
            result = 109;
    }
    WAVEFORMATEX found{};
    if (result == 0) {
        memcpy(&found, head, sizeof(found));
        // Such a chunk ends before the extra-size field is complete, so a 17th byte must not be
        // taken for its value.
        if (fmt.cksize < 18)
            found.cbSize = 0;
        if (found.nBlockAlign == 0)
            result = 109;  // no frame size: the format is unusable
    }
    if (result == 0 && mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        result = 111;
    if (result == 0) {
        // Only the bytes really in the file count (a truncated file claims more than it holds).
        const uint32_t frames = FramesPresent(
            data.cksize, BytesPresentAfter(GetFileSize64ByName(fileName), data.dwDataOffset), found.nBlockAlign);
        // A chunk declaring 1000 bytes with 402 present and 4 bytes a frame counts 100 frames.
        // With less than one whole frame the file is refused, which includes a fresh one from
        // CreateEmptyWaveFile.
        if (frames == 0) {
            result = 164;
        } else {
            if (frameCount)
                *frameCount = frames;
            if (format)
                *format = found;
        }
    }
    mmioClose(file, 0);
    return result;
}
