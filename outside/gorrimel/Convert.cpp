// Gorrimel.dll: WMA files and play lists decoded into 16-bit PCM WAVE files, and a WMA file's
// information.
#include "Gorrimel.h"

#include "PcmWaveWriter.h"
#include "WmaDecoder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

// The most sample bytes a RIFF file holds after the 46-byte header, with a pad byte.
constexpr uint64_t kMaxWaveDataBytes = UINT64_C(0xFFFFFFFF) - (pcmwave::kHeaderBytes - 8) - 1;

// The fields the caller polls and sets while the call blocks; read and written whole.
int32_t ReadShared(const int32_t* cell) { return cell ? *static_cast<const volatile int32_t*>(cell) : 0; }
// Cells may be null, so a caller can leave out the ones it does not need. The volatile access
// makes the store happen here and now, where the polling thread can see it, instead of being kept
// back or merged.
void WriteShared(int32_t* cell, int32_t value) {
    if (cell) *static_cast<volatile int32_t*>(cell) = value;
}

// The WMA files of a play list, with paths relative to the list's folder made full.
bool ReadPlayList(const std::string& list, std::vector<std::string>& files) {
    // Binary mode leaves the carriage return of a CR LF line in place; the trimming below takes it
    // off along with trailing blanks.
    std::ifstream in(list, std::ios::binary);
    if (!in) return false;
    const size_t slash = list.find_last_of("\\/");
    // The folder keeps its last slash, so it can be joined to a name directly: "C:\music\a.txt"
    // gives "C:\music\". A list named without a folder gives an empty prefix, and its entries then
    // resolve against the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : list.substr(0, slash + 1);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        // A drive letter or a leading slash marks a path that is taken as it stands. The length
        // test keeps line[1] in range for a name of one character.
        const bool absolute = line.size() > 1 && (line[1] == ':' || line[0] == '\\' || line[0] == '/');
        files.push_back(absolute ? line : folder + line);
    }
    return true;
}

// Joins the sources into one wave by running a fresh decoder over each file in turn and appending
// to the same writer. Every return other than the two Commit ones leaves the writer uncommitted,
// and so no target appears.
int32_t Convert(const std::string& source, const std::string& target, int32_t* cancel, int32_t* percent) {
    std::vector<std::string> files;
    if (!source.empty() && source[0] == '@') {
        if (!ReadPlayList(source.substr(1), files)) return GORRIMEL_OPEN_INPUT;
        if (files.empty()) return GORRIMEL_CORRUPT_INPUT;
    } else {
        files.push_back(source);
    }
    pcmwave::TPcmWaveWriter out;
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> samples;
    for (size_t f = 0; f < files.size(); ++f) {
        gorrimel::TWmaDecoder decoder;
        const int32_t opened = decoder.Open(files[f]);
        if (opened != GORRIMEL_OK) return opened;
        // The first file that opens fixes the rate and channel count. The output is created only
        // then, so a source that cannot be decoded never gets as far as touching the target. Later
        // files must match, since a wave has one format for its whole length.
        if (!out.IsOpen()) {
            rate = decoder.Rate();
            channels = decoder.Channels();
            if (!out.Open(target, rate, channels, 16)) return GORRIMEL_CREATE_OUTPUT;
        } else if (decoder.Rate() != rate || decoder.Channels() != channels) {
            return GORRIMEL_MIXED_FORMATS;
        }
        for (;;) {
            // Cancel is looked at once per decoded block, which bounds the delay to one call of
            // Next and one write.
            if (ReadShared(cancel) == 1) return GORRIMEL_CANCELLED;
            samples.clear();
            const int32_t r = decoder.Next(samples);
            if (r == 0) break;
            if (r != 1) return r;
            const size_t bytes = samples.size() * sizeof(int16_t);
            if (out.DataBytes() + bytes > kMaxWaveDataBytes) {
                // A WAVE file ends at 4 GiB: keep what fits, in whole frames, and say so.
                const uint64_t frameBytes = uint64_t(channels) * sizeof(int16_t);
                // Dividing and multiplying back rounds down to a whole frame: with 10 bytes of
                // room and 4-byte stereo frames, 10 / 4 * 4 leaves 8.
                const uint64_t fit = (kMaxWaveDataBytes - out.DataBytes()) / frameBytes * frameBytes;
                if (fit > 0 && !out.Write(samples.data(), size_t(fit))) return GORRIMEL_CREATE_OUTPUT;
                return out.Commit() ? GORRIMEL_TOO_LARGE : GORRIMEL_CREATE_OUTPUT;
            }
            if (!out.Write(samples.data(), bytes)) return GORRIMEL_CREATE_OUTPUT;
            // Files count equally whatever their length: halfway through the second of four, (1 +
            // 0.5) / 4 gives 37.
            const double done = (double(f) + decoder.Fraction()) / double(files.size());
            // The maximum keeps the figure from moving backwards, and the cap of 99 leaves 100 to
            // the export, which writes it after the commit.
            WriteShared(percent, std::max(ReadShared(percent), int32_t(std::min(99.0, done * 100.0))));
        }
    }
    // Last chance to cancel: the commit that follows makes the target appear.
    if (ReadShared(cancel) == 1) return GORRIMEL_CANCELLED;
    return out.Commit() ? GORRIMEL_OK : GORRIMEL_CREATE_OUTPUT;
}

// Cuts the text to fit and always terminates it. The size must be at least 1, or size - 1 wraps
// round.
void CopyText(char* to, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    memcpy(to, text.data(), n);
    to[n] = '\0';
}

}  // namespace

extern "C" {

// Turns every outcome, exceptions included, into a code, because no C++ exception may cross this C
// interface. Status is written last, after the final percent, so a caller that waits for it finds
// the percent settled.
int32_t WINAPI ConvertWmaFileIntoWave(const char* source, const char* target, int32_t* cancel, int32_t* percent,
                                      int32_t* status) {
    int32_t code;
    if (!source || !target || !*source || !*target) {
        code = GORRIMEL_BAD_ARGUMENT;
    } else {
        WriteShared(percent, 0);
        try {
            code = Convert(source, target, cancel, percent);
        } catch (const std::bad_alloc&) {
            code = GORRIMEL_OUT_OF_MEMORY;
        } catch (...) {
            code = GORRIMEL_CORRUPT_INPUT;
        }
    }
    if (code == GORRIMEL_OK || code == GORRIMEL_TOO_LARGE) WriteShared(percent, 100);
    WriteShared(status, code == GORRIMEL_OK || code == GORRIMEL_TOO_LARGE ? GORRIMEL_STATUS_DONE
                        : code == GORRIMEL_CANCELLED                      ? GORRIMEL_STATUS_CANCELLED
                                                                          : GORRIMEL_STATUS_FAILED);
    return code;
}

int32_t WINAPI GetFileInfo(TWmaFileInfo* info) {
    if (!info) return GORRIMEL_BAD_ARGUMENT;
    try {
        // The path is bounded by its field, so one that fills all 260 bytes without a terminator
        // is still read correctly. It is copied out before the structure is written to.
        const std::string path(info->FilePath, strnlen(info->FilePath, sizeof info->FilePath));
        gorrimel::TWmaDecoder decoder;
        const int32_t code = decoder.OpenInfo(path);
        if (code != GORRIMEL_OK) return code;
        // Values beyond 32 bits are held at INT32_MAX instead of wrapping to a negative number.
        info->BitRate = int32_t(std::min<int64_t>(decoder.BitRate(), INT32_MAX));
        info->DurationMs = int32_t(std::min<int64_t>(decoder.DurationMs(), INT32_MAX));
        CopyText(info->CodecName, sizeof info->CodecName, decoder.CodecName());
        const std::string text = decoder.BitRate() > 0 && decoder.Rate() > 0 && decoder.Channels() > 0
                                     ? wmacodec::FormatText(int32_t(decoder.BitRate()), decoder.Rate(), decoder.Channels())
                                     : std::string();
        CopyText(info->FormatDescription, sizeof info->FormatDescription, text);
        return GORRIMEL_OK;
    } catch (...) {
        return GORRIMEL_OUT_OF_MEMORY;
    }
}

}  // extern "C"
