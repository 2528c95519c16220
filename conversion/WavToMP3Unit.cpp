// The MP3 export: dialog, LAME encoding loop, LAME probe and code messages.
#include "conversion/WavToMP3Unit.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "conversion/CodecLibraries.h"
#include "conversion/ConversionHost.h"
#include "services/ErrorMessages.h"
#include "services/FileHandle.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "services/WaveRead.h"
#include "services/WaveWrite.h"
#include "vcl/Dialogs.h"
#include "vcl/Registry.h"
#include "vcl/SysUtils.h"

TWaveToMP3ConversionForm* WaveToMP3ConversionForm = nullptr;
std::string LameEncoderLibraryPath;

namespace {

constexpr const char* kSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kCodecValue = "MP3 Export Codec";
constexpr const char* kBitRateValue = "MP3 Export BitRate";
constexpr const char* kCodecPage = "?url=ktrmp3codec";
constexpr UINT WM_MP3_ENCODED = WM_APP + 0x133;
constexpr vcl::TColor kBarGreen = 0x008000;

// Codes of the encoding loop.
constexpr int32_t kRateRefused = 406;
constexpr int32_t kCreateFailed = 425;
constexpr int32_t kNoSpace = 496;
constexpr int32_t kSourceMissing = 500;
constexpr int32_t kNotPcm = 501;
constexpr int32_t kEncoderFailed = 502;
constexpr int32_t kNoMemory = 504;
constexpr int32_t kReadFailed = 505;
constexpr int32_t kEncodeFailed = 506;
constexpr int32_t kStopped = 507;
// The system codec's conversion call faulted (the worker's result, told by message 231).
constexpr int32_t kCodecCallFaulted = 231;

constexpr TStringId kMsgNoMp3Component{229};
constexpr TStringId kMsgCodecRefusesSource{230};
constexpr TStringId kMsgCodecCallFaulted{231};
constexpr TStringId kMsgRateRefused{233};
constexpr TStringId kMsgNoStatus{234};
constexpr TStringId kMsgNoResources{235};
constexpr TStringId kMsgUpgrade{557};
constexpr TStringId kMsgAborted{129};
constexpr TStringId kMsgNotConverted{313};
constexpr TStringId kMsgFormatNotSupported{108};
constexpr const char* kUpgradeCaption = "Changing Format...";

// The loop's shared values: the stop request (window thread writes) and the percent (loop writes).
volatile LONG stopRequest = 0;
volatile LONG publishedPercent = 0;

// The LAME encoder library's probe entry, from LameEncoderLibraryPath. A library that is missing is
// looked for again at the next probe, so an encoder the user installs while the program runs is found;
// one that was found stays loaded.
using TBeInitStream = uint32_t(__cdecl*)(BE_CONFIG*, DWORD*, DWORD*, void**);
using TBeCloseStream = uint32_t(__cdecl*)(void*);
struct TLameProbe {
    HMODULE module = nullptr;
    std::string path;
    TBeInitStream init = nullptr;
    TBeCloseStream close = nullptr;
    TFaultMark Fault;
};
const TLameProbe& LameProbe() {
    static TLameProbe probe;
    static const TLameProbe none;
    const std::string path =
        LameEncoderLibraryPath.empty() ? ProgramFolder() + kLameEncoderFileName : LameEncoderLibraryPath;
    if (probe.module && probe.path == path) return probe.Fault.Faulted() ? none : probe;
    if (probe.module) FreeLibrary(probe.module);
    probe = TLameProbe();
    HMODULE module = LoadLibraryQuietly(path);
    if (!module) return probe;
    const auto init = reinterpret_cast<TBeInitStream>(reinterpret_cast<void*>(GetProcAddress(module, "beInitStream")));
    if (!init) {
        FreeLibrary(module);
        return probe;
    }
    probe.module = module;
    probe.path = path;
    probe.init = init;
    probe.close = reinterpret_cast<TBeCloseStream>(reinterpret_cast<void*>(GetProcAddress(module, "beCloseStream")));
    return probe;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

int SelectedRate(vcl::TComboBox* box) {
    const int index = box->ItemIndex();
    if (index < 0 || index >= box->Items().Count()) return 0;
    return atoi(box->Items().Strings(index).c_str());
}

std::string SelectedText(vcl::TComboBox* box) {
    const int index = box->ItemIndex();
    return index >= 0 && index < box->Items().Count() ? box->Items().Strings(index) : std::string();
}

// The system's warning sign on the dialog's face colour.
void DrawWarningPicture(vcl::TBitmap& bitmap) {
    bitmap.SetSize(32, 32);
    vcl::TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().SetColor(vcl::clBtnFace);
    canvas.FillRect(RECT{0, 0, 32, 32});
    DrawIconEx(canvas.Handle(), 0, 0, LoadIconA(nullptr, IDI_WARNING), 32, 32, 0, nullptr, DI_NORMAL);
}

void AskForMp3Component(HWND owner) {
    const std::string text = LoadResourceString(kMsgNoMp3Component);
    if (vcl::ShowMessageBox(owner, text, kMessageCaption, MB_ICONWARNING | MB_YESNO) == IDYES && ConversionHost.OpenWebPage)
        ConversionHost.OpenWebPage(owner, kCodecPage);
}

}  // namespace

BE_CONFIG MakeLameProbeConfig(uint32_t sampleRate, uint16_t channels, uint32_t kbps) {
    BE_CONFIG config;
    std::memset(&config, 0, sizeof config);
    config.dwConfig = 256;
    config.dwStructVersion = 1;
    config.dwStructSize = sizeof config;
    config.dwSampleRate = sampleRate;
    config.dwReSampleRate = 0;
    config.nMode = channels == 1 ? 3 : 0;
    config.dwBitrate = kbps;
    config.dwMaxBitrate = kbps;
    config.nPreset = 2;
    config.dwMpegVersion = 1;
    config.bPrivate = -1;
    config.bCRC = -1;
    config.nVBRQuality = 4;
    return config;
}

TStringId Mp3EncodeErrorToMessageId(int32_t code) {
    if (code == 431) return TStringId(242);
    if (code >= 400 && code <= 435) return TStringId(320 + (code - 400));
    switch (code) {
    case 439: return TStringId(362);
    case 496: return TStringId(496);
    case 500: return TStringId(356);
    case 501: return TStringId(108);
    case 502: return TStringId(357);
    case 503: return TStringId(358);
    case 504: return TStringId(322);
    case 505: return TStringId(359);
    case 506: return TStringId(360);
    case 507: return TStringId(242);
    case 508: return TStringId(361);
    default: return TStringId::None;
    }
}

WAVEFORMATEX EncoderFormatFor(const WAVEFORMATEX& format) {
    WAVEFORMATEX target = format;
    target.nSamplesPerSec = std::clamp<DWORD>(format.nSamplesPerSec, 11025, 48000);
    if (target.wBitsPerSample == 8) target.wBitsPerSample = 16;
    target.nBlockAlign = static_cast<WORD>(target.nChannels * (target.wBitsPerSample / 8));
    target.nAvgBytesPerSec = target.nBlockAlign * target.nSamplesPerSec;
    return target;
}

void FormatMp3UpgradeWarning(const WAVEFORMATEX& format, std::string& text) {
    const int rate = static_cast<int>(EncoderFormatFor(format).nSamplesPerSec);
    std::string layout = format.nChannels == 1 ? "Mono" : format.nChannels == 2 ? "Stereo"
                                                                                : std::to_string(format.nChannels) + " Channels";
    text = vcl::Format(LoadResourceString(kMsgUpgrade), rate, 16, layout);
}

TMp3UpgradeSize Mp3UpgradeSize(uint64_t sourceDataBytes, const WAVEFORMATEX& source) {
    TMp3UpgradeSize size{};
    const uint64_t frameBytes = uint64_t(source.wBitsPerSample / 8) * source.nChannels;
    if (frameBytes == 0 || source.nSamplesPerSec == 0) return size;
    const uint64_t rate = EncoderFormatFor(source).nSamplesPerSec;
    size.sourceFrames = sourceDataBytes / frameBytes;
    // frames x rate / source rate, split so that no product can pass 64 bits, whatever the source rate.
    const uint64_t sourceRate = source.nSamplesPerSec;
    size.frames = size.sourceFrames / sourceRate * rate + size.sourceFrames % sourceRate * rate / sourceRate;
    size.dataBytes = size.frames * 2 * source.nChannels;
    size.fits = size.dataBytes <= 0xFFFFFFFFull - (kUpgradedHeaderBytes - 8);
    return size;
}

TMp3UpgradePosition Mp3UpgradeSourcePosition(uint64_t frame, uint32_t sourceRate, uint32_t rate) {
    if (rate == 0) return {};
    // frame x sourceRate / rate, without the product: rate is at most 48,000.
    const uint64_t whole = frame / rate, part = frame % rate;
    const uint64_t scaled = part * sourceRate;
    return {whole * sourceRate + scaled / rate, double(scaled % rate) / rate};
}

namespace {

// The source's frames read in order through a window of fixed size: the two frames an upgraded frame
// lies between are always in it, so memory does not grow with the file.
class TUpgradeSource {
public:
    TUpgradeSource(WAVE_FILE_RECORD& file, uint32_t frameBytes, uint64_t frames, uint32_t windowBytes,
                   const TMp3UpgradeReader& read)
        : file_(file), frameBytes_(frameBytes), frames_(frames),
          capacity_(std::max<uint32_t>(2, windowBytes / frameBytes)), window_(size_t(capacity_) * frameBytes),
          read_(read) {}

    // Makes the frames from..to present (to below the frame count); false when the file cannot be read.
    bool Hold(uint64_t from, uint64_t to) {
        while (to >= first_ + count_) {
            if (count_ == capacity_) {
                const uint64_t drop = std::min<uint64_t>(from > first_ ? from - first_ : 0, count_);
                if (drop == 0) return false;
                std::memmove(window_.data(), window_.data() + drop * frameBytes_, size_t((count_ - drop) * frameBytes_));
                first_ += drop;
                count_ -= drop;
            }
            const uint64_t want = std::min<uint64_t>(capacity_ - count_, frames_ - (first_ + count_));
            const uint32_t bytes = static_cast<uint32_t>(want * frameBytes_);
            if (want == 0 || !Read((first_ + count_) * frameBytes_, bytes, window_.data() + count_ * frameBytes_))
                return false;
            count_ += want;
        }
        return true;
    }
    // The sample as a 16-bit value (8-bit samples are unsigned and raised).
    double Sample(uint64_t frame, uint32_t channel, uint32_t bytes) const {
        const uint8_t* at = window_.data() + size_t((frame - first_) * frameBytes_) + channel * bytes;
        if (bytes == 1) return (static_cast<int>(at[0]) - 128) * 256.0;
        return static_cast<int16_t>(at[0] | (at[1] << 8));
    }

private:
    bool Read(uint64_t offset, uint32_t bytes, void* into) {
        if (read_) return read_(file_, offset, bytes, into);
        uint32_t got = 0;
        return ReadWaveData(file_, offset, bytes, got, into) == kWaveReadOk && got == bytes;
    }

    WAVE_FILE_RECORD& file_;
    uint32_t frameBytes_;
    uint64_t frames_;
    uint32_t capacity_;
    std::vector<uint8_t> window_;
    const TMp3UpgradeReader& read_;
    uint64_t first_ = 0;  // the source frame at the window's start
    uint64_t count_ = 0;  // frames in the window
};

bool WriteUpgradedHeader(HANDLE file, uint32_t rate, uint16_t channels, uint32_t dataBytes) {
    const WAVEFORMATEX format = MakePcmFormat(rate, 16, channels);
    static_assert(sizeof(format) == 18, "the fmt chunk holds the 18-byte WAVEFORMATEX");
    uint8_t header[kUpgradedHeaderBytes];
    const uint32_t riffSize = dataBytes + (kUpgradedHeaderBytes - 8), fmtSize = sizeof format;
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 4, &riffSize, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    std::memcpy(header + 16, &fmtSize, 4);
    std::memcpy(header + 20, &format, sizeof format);
    std::memcpy(header + 38, "data", 4);
    std::memcpy(header + 42, &dataBytes, 4);
    DWORD put = 0;
    return WriteFile(file, header, sizeof header, &put, nullptr) && put == sizeof header;
}

}  // namespace

TMp3UpgradeResult UpgradeWaveForMp3(const std::string& source, const std::string& target, const TMp3UpgradeRun& run) {
    WAVE_FILE_RECORD in;
    if (OpenWaveFile(source, in, 0) != kWaveReadOk) return TMp3UpgradeResult::Failed;
    // Closed on every way out.
    struct TClose {
        WAVE_FILE_RECORD& r;
        ~TClose() { CloseWaveHandle(r.Handle); }
    } close{in};
    const WAVEFORMATEX f = in.Format;
    const uint32_t bytes = f.wBitsPerSample / 8;
    if ((bytes != 1 && bytes != 2) || f.nChannels == 0 || f.nSamplesPerSec == 0) return TMp3UpgradeResult::Failed;
    const TMp3UpgradeSize size = Mp3UpgradeSize(in.DataSize, f);
    if (!size.fits) return TMp3UpgradeResult::Failed;
    const uint32_t inRate = f.nSamplesPerSec;
    const uint32_t outRate = EncoderFormatFor(f).nSamplesPerSec;

    FileHandle to(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!to.Valid()) return TMp3UpgradeResult::Failed;

    TUpgradeSource audio(in, bytes * f.nChannels, size.sourceFrames, run.windowBytes, run.read);
    const uint32_t blockFrames = std::max<uint32_t>(1, run.windowBytes / (2u * f.nChannels));
    std::vector<int16_t> block;
    block.reserve(size_t(blockFrames) * f.nChannels);
    bool ok = WriteUpgradedHeader(to.Get(), outRate, f.nChannels, static_cast<uint32_t>(size.dataBytes));
    bool cancelled = false;
    for (uint64_t i = 0; ok && i < size.frames;) {
        // A cancel is taken between blocks; the percent grows with each.
        if (run.task) {
            if (run.task->State == tsCancelRequested) {
                cancelled = true;
                break;
            }
            run.task->Progress = static_cast<int32_t>(i * 100 / size.frames);
        }
        block.clear();
        for (const uint64_t end = std::min<uint64_t>(size.frames, i + blockFrames); ok && i < end; ++i) {
            // Linear interpolation between the two source frames around the output frame.
            const TMp3UpgradePosition p = Mp3UpgradeSourcePosition(i, inRate, outRate);
            const uint64_t a = std::min(p.frame, size.sourceFrames - 1);
            const uint64_t b = std::min(a + 1, size.sourceFrames - 1);
            ok = audio.Hold(a, b);
            for (uint32_t c = 0; ok && c < f.nChannels; ++c) {
                const double v = audio.Sample(a, c, bytes) * (1 - p.fraction) + audio.Sample(b, c, bytes) * p.fraction;
                block.push_back(static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v))));
            }
        }
        ok = ok && to.Write(block.data(), static_cast<DWORD>(block.size() * sizeof(int16_t)));
    }
    ok = to.Close() && ok && !cancelled;
    if (!ok) DeleteFileA(target.c_str());
    if (cancelled) return TMp3UpgradeResult::Cancelled;
    if (ok && run.task) run.task->Progress = 100;
    return ok ? TMp3UpgradeResult::Made : TMp3UpgradeResult::Failed;
}

bool UpgradeWaveForMp3(const std::string& source, const std::string& target) {
    return UpgradeWaveForMp3(source, target, TMp3UpgradeRun()) == TMp3UpgradeResult::Made;
}

namespace {

struct TUpgradeJob {
    std::string source, target;
    TProgressTask task;
    TMp3UpgradeResult result = TMp3UpgradeResult::Failed;
};

DWORD WINAPI UpgradeThread(void* param) {
    auto* job = static_cast<TUpgradeJob*>(param);
    TMp3UpgradeRun run;
    run.task = &job->task;
    job->result = UpgradeWaveForMp3(job->source, job->target, run);
    // A cancel asked for meanwhile stays: the window then closes on it.
    int32_t running = tsRunning;
    job->task.State.compare_exchange_strong(running, tsDone);
    return 0;
}

}  // namespace

HANDLE (*Mp3UpgradeThreadStarter)(LPTHREAD_START_ROUTINE proc, LPVOID argument) = [](LPTHREAD_START_ROUTINE proc,
                                                                                     LPVOID argument) {
    return CreateThread(nullptr, 0, proc, argument, 0, nullptr);
};

TMp3UpgradeResult UpgradeWaveForMp3WithProgress(const std::string& source, const std::string& target) {
    TUpgradeJob job;
    job.source = source;
    job.target = target;
    job.task.State = tsRunning;
    HANDLE thread = Mp3UpgradeThreadStarter(UpgradeThread, &job);
    if (!thread) {
        ShowResourceMessage(kMsgNoResources, MB_ICONERROR | MB_OK);
        return TMp3UpgradeResult::NotStarted;
    }
    if (ConversionHost.RunProgress)
        ConversionHost.RunProgress(kUpgradeCaption, [&job](bool cancel, int32_t* state) {
            if (cancel) {
                int32_t running = tsRunning;
                job.task.State.compare_exchange_strong(running, tsCancelRequested);
            }
            if (state) *state = job.task.State;
            return job.task.Progress.load();
        });
    // The copy is never used or removed while the worker still writes it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (job.task.State == tsCancelRequested) {
        DeleteFileA(target.c_str());
        return TMp3UpgradeResult::Cancelled;
    }
    return job.result;
}

int32_t ConvertWaveToMp3File(const std::string& source, const std::string& target, int32_t kbps) {
    InterlockedExchange(&stopRequest, 0);
    InterlockedExchange(&publishedPercent, 0);
    // The source and the rate are checked before anything is written: a refused export never touches
    // an existing target.
    if (GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) return kSourceMissing;
    WAVE_FILE_RECORD wave;
    if (OpenWaveFile(source, wave, 0) != kWaveReadOk) return kNotPcm;
    struct TCloser {
        WAVE_FILE_RECORD& w;
        ~TCloser() { CloseWaveHandle(w.Handle); }
    } closeWave{wave};
    const WAVEFORMATEX format = wave.Format;
    if (format.wFormatTag != WAVE_FORMAT_PCM) return kNotPcm;
    if (format.nSamplesPerSec >= 8000 && format.nSamplesPerSec <= 22050 && kbps > 160) return kRateRefused;
    if (kbps <= 0) return kRateRefused;

    const TPavrinthLibrary& pavrinth = PavrinthLibrary();
    if (!pavrinth.InitLAMEWaveMP3Conversion) return 503;
    const TLameEncoderConfig config{kbps, 0, 0};
    HLAMESTREAM stream = nullptr;
    // Every call into the wrapper (and the lame_enc.dll behind it) is guarded: a fault ends the run
    // with the code of its step, and the wrapper counts as missing from then on.
    const TFaultMark& fault = pavrinth.Fault;
    int32_t code = 0;
    // The encoder comes from the program folder only, never from the current folder.
    const std::string folder = ProgramFolder();
    if (!GuardedCall(fault,
                     [&] { code = pavrinth.InitLAMEWaveMP3Conversion(folder.c_str(), format, &config, &stream); }) ||
        code != 0)
        return kEncoderFailed;
    struct TStream {
        const TPavrinthLibrary& p;
        HLAMESTREAM s;
        ~TStream() {
            if (!p.Fault.Faulted()) GuardedCall(p.Fault, [this] { p.UnInitLAMEWaveMP3Conversion(s); });
        }
    } releaseStream{pavrinth, stream};
    uint32_t mp3Size = 0, pcmSize = 0;
    if (!GuardedCall(
            fault, [&] { code = pavrinth.GetSuggestedLengthOfBuffersForLame(&config, format, &mp3Size, &pcmSize); }) ||
        code != 0 || pcmSize == 0)
        return kEncoderFailed;
    std::unique_ptr<uint8_t[]> pcm(new (std::nothrow) uint8_t[pcmSize]());
    std::unique_ptr<uint8_t[]> mp3(new (std::nothrow) uint8_t[mp3Size + 1]());
    if (!pcm || !mp3) return kNoMemory;

    // The MP3 grows under a temporary name beside the target and takes its place when complete.
    const DWORD existing = GetFileAttributesA(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return kCreateFailed;
    char temp[MAX_PATH] = {};
    if (!GetTempFileNameA(FolderOf(target).c_str(), "KTR", 0, temp)) return kCreateFailed;
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        return kCreateFailed;
    }
    auto write = [&](uint32_t count) {
        DWORD written = 0;
        return count == 0 || (WriteFile(file, mp3.get(), count, &written, nullptr) && written == count);
    };
    int32_t result = 0;
    const uint32_t total = wave.DataSize;
    uint32_t done = 0;
    bool flushed = false;
    while (result == 0 && !flushed) {
        const uint32_t want = std::min(pcmSize, total - done);
        uint32_t got = 0;
        if (want > 0 && (ReadWaveData(wave, done, want, got, pcm.get()) != kWaveReadOk || got != want)) {
            result = kReadFailed;
            break;
        }
        // A block shorter than the suggested size (also an empty one after the last full block) is
        // the last: the wrapper then also gives back the frames the encoder still holds.
        uint32_t produced = 0;
        if (!GuardedCall(fault,
                         [&] { code = pavrinth.LAMEConvertWaveMP3(stream, pcm.get(), mp3.get(), want, &produced); }) ||
            code != 0) {
            result = kEncodeFailed;
            break;
        }
        if (!write(produced)) {
            result = kNoSpace;
            break;
        }
        flushed = want < pcmSize;
        done += want;
        const LONG percent = total ? static_cast<LONG>(static_cast<uint64_t>(done) * 100 / total) : 100;
        if (percent > publishedPercent) InterlockedExchange(&publishedPercent, percent);
        if (stopRequest) result = kStopped;
    }
    CloseHandle(file);
    if (result == 0) {
        // The first frame gets the stream's length, so decoders give back exactly the source's frames.
        // A fault there may have left the file half rewritten: it is not kept.
        if (!GuardedCall(fault, [&] { pavrinth.LAMEWriteInfoTag(stream, temp); })) {
            DeleteFileA(temp);
            return kEncodeFailed;
        }
        // A read-only target is the user's to unlock: it is never replaced.
        const DWORD attributes = GetFileAttributesA(target.c_str());
        if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
            !MoveFileExA(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
            result = kCreateFailed;
    }
    if (result != 0) DeleteFileA(temp);
    return result;
}

void CheckMp3EncoderSettings(const std::string& source, int32_t kbps, uint8_t& accepted) {
    accepted = 0;
    const TLameProbe& probe = LameProbe();
    if (!probe.init) return;
    HANDLE file = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    unsigned char header[44] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(file, header, sizeof header, &got, nullptr);
    CloseHandle(file);
    if (!read || got < sizeof header) {
        // A header this short holds no format to probe with.
        vcl::ShowMessageBox(nullptr, "File Read Error", kMessageCaption, MB_OK);
        return;
    }
    if (std::memcmp(header + 8, "WAVE", 4) != 0) return;
    // The format comes from the "fmt " chunk wherever it lies, not from fixed offsets.
    WAVEFORMATEX format{};
    if (ReadWaveFormat(source, format) != kWaveReadOk) return;
    const uint32_t rate = format.nSamplesPerSec;
    if (kbps <= 20) return;
    if (rate >= 44100 && kbps <= 24) return;
    if (rate >= 8000 && rate <= 22050 && kbps > 160) return;
    BE_CONFIG config = MakeLameProbeConfig(rate, format.nChannels, static_cast<uint32_t>(kbps));
    DWORD samples = 0, bufferSize = 0;
    void* stream = nullptr;
    uint32_t init = 1;
    const bool ran = GuardedCall(probe.Fault, [&] {
        init = probe.init(&config, &samples, &bufferSize, &stream);
        if (init == 0 && probe.close && stream) probe.close(stream);
    });
    // A fault refuses the rate, and the LAME encoder counts as missing from then on.
    if (!ran) PavrinthLibrary().Fault.Mark();
    accepted = ran && init == 0 ? 1 : 0;
}

void StopMp3Conversion() { InterlockedExchange(&stopRequest, 1); }

TWaveToMP3ConversionForm::TWaveToMP3ConversionForm(vcl::TComponent* owner)
    : vcl::TForm(owner, "TWaveToMP3ConversionForm") {
    Name = "WaveToMP3ConversionForm";
    SetCaption("Arvane Audio Kestrune MP3 Conversion");
    SetBorderStyle(vcl::bsDialog);
    SetBorderIcons(0);
    Position = vcl::poMainFormCenter;
    SetBounds(0, 0, 340, 160);

    auto label = [this](const char* name, const char* caption, int left, int top, int width) {
        auto* l = new vcl::TLabel(this);
        l->Name = name;
        l->SetParent(this);
        l->SetCaption(caption);
        l->SetBounds(left, top, width, 16);
        return l;
    };
    auto combo = [this](const char* name, int top) {
        auto* c = new vcl::TComboBox(this);
        c->Name = name;
        c->SetParent(this);
        c->SetStyle(vcl::csDropDownList);
        c->SetBounds(130, top, 190, 21);
        c->TabStop = true;
        return c;
    };
    label("Label1", "Available Codecs ", 10, 12, 115);
    CodecNamesComboBox = combo("CodecNamesComboBox", 8);
    CodecNamesComboBox->OnChange = [this](vcl::TObject* sender) { CodecNamesComboBoxChange(sender); };
    label("Label2", "BitRate (kbit)", 10, 40, 115);
    BitRateComboBox = combo("BitRateComboBox", 36);

    ProgressBar1 = new vcl::TProgressBar(this);
    ProgressBar1->Name = "ProgressBar1";
    ProgressBar1->SetParent(this);
    ProgressBar1->SetBounds(10, 66, 310, 16);
    ProgressBar1->SetRange(0, 100);
    ProgressBar1->SetSmooth(true);

    StartButton = new vcl::TButton(this);
    StartButton->Name = "StartButton";
    StartButton->SetParent(this);
    StartButton->SetCaption("&Start");
    StartButton->SetDefault(true);
    StartButton->OnClick = [this](vcl::TObject* sender) { StartButtonClick(sender); };
    CancelBtn = new vcl::TButton(this);
    CancelBtn->Name = "CancelBtn";
    CancelBtn->SetParent(this);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->Cancel = true;
    CancelBtn->ModalResult = vcl::mrCancel;
    CancelBtn->OnClick = [this](vcl::TObject* sender) { CancelBtnClick(sender); };

    // The warning area: its picture, with the text and the link beside it.
    WarningImage = new vcl::TImage(this);
    WarningImage->Name = "WarningImage";
    WarningImage->SetParent(this);
    WarningImage->SetBounds(10, 96, 32, 32);
    DrawWarningPicture(WarningImage->Picture().Bitmap());
    Label3 = label("Label3",
                   "The currently selected MP3 encoder and bitrate does not provide optimum quality for music files. "
                   "To get a better quality MP3 file, please use a different MP3 converter.",
                   52, 90, 268);
    Label3->SetAutoSize(false);
    Label3->SetWordWrap(true);
    Label3->SetHeight(54);
    Label5 = label("Label5", "Click Here", 52, 145, 56);
    Label5->OnClick = [this](vcl::TObject* sender) { Label5Click(sender); };
    Label6 = label("Label6", "for more information.", 110, 145, 150);
    // "Click Here" looks like a link while the mouse is on it, and plain again once it is elsewhere.
    Label5->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int, int) { ShowLinkHot(true); };
    Label5->OnMouseLeave = [this](vcl::TObject*) { ShowLinkHot(false); };
    for (vcl::TControl* elsewhere : std::initializer_list<vcl::TControl*>{this, Label3, Label6, WarningImage})
        elsewhere->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int, int) { ShowLinkHot(false); };
    ShowLinkHot(false);
    // The link has the width of its text now: the rest of the sentence follows it after a blank.
    Label6->SetLeft(Label5->Left() + Label5->Width() + 4);

    PercentTimer = new vcl::TTimer(this);
    PercentTimer->Name = "PercentTimer";
    PercentTimer->SetEnabled(false);
    PercentTimer->SetInterval(500);
    PercentTimer->OnTimer = [this](vcl::TObject* sender) { PercentTimerTimer(sender); };

    OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
    OnClose = [this](vcl::TObject* sender, vcl::TCloseAction& action) { FormClose(sender, action); };
    SetMessageHandler(WM_MP3_ENCODED, [this](vcl::TMessage& m) {
        if (static_cast<LONG>(m.WParam) == run_) Finished(static_cast<int32_t>(m.LParam));
        return true;
    });
    ApplyLayout();
}

TWaveToMP3ConversionForm::~TWaveToMP3ConversionForm() {
    StopRun();
    JoinWorker();
    ReleaseJob();
}

void TWaveToMP3ConversionForm::ReleaseJob() {
    if (job_ && !job_->upgraded.empty()) DeleteFileA(job_->upgraded.c_str());
    delete job_;
    job_ = nullptr;
}

bool TWaveToMP3ConversionForm::NeedsUpgrade(const WAVEFORMATEX& format) const {
    return IsMp3AcmCodecInstalled() &&
           (format.nSamplesPerSec > 48000 || format.nSamplesPerSec < 11025 || format.wBitsPerSample == 8);
}

// The encoders then read a 16-bit copy at a rate they take; the given source itself is never changed.
// A failed or cancelled copy leaves nothing in the temp folder.
TMp3UpgradeResult TWaveToMP3ConversionForm::UpgradeSource() {
    const std::string temp =
        CreateTempFileName(ConversionHost.TempFilesPath ? ConversionHost.TempFilesPath() : TempFilesFolder());
    const TMp3UpgradeResult result =
        temp.empty() ? TMp3UpgradeResult::Failed : UpgradeWaveForMp3WithProgress(job_->source, temp);
    if (result != TMp3UpgradeResult::Made) {
        if (!temp.empty()) DeleteFileA(temp.c_str());
        return result;
    }
    job_->upgraded = temp;
    job_->source = temp;
    return result;
}

bool TWaveToMP3ConversionForm::LameSelected() { return vcl::SameText(SelectedText(CodecNamesComboBox), kLameEncoderName); }

int TWaveToMP3ConversionForm::Prepare(const std::string& sourceWave, const std::string& targetMp3,
                                      const std::string& shownSource) {
    JoinWorker();
    const TPavrinthLibrary& pavrinth = PavrinthLibrary();
    char folder[MAX_PATH] = {};
    lstrcpynA(folder, ProgramFolder().c_str(), sizeof folder);
    lamePresent_ = pavrinth.FindLAMEEncoder && pavrinth.FindLAMEEncoder(folder) == 0;
    PercentTimer->SetEnabled(false);
    ProgressBar1->SetPosition(0);

    ReleaseJob();
    job_ = new TJob;
    job_->source = sourceWave;
    job_->given = shownSource.empty() ? sourceWave : shownSource;
    WAVEFORMATEX format{};
    if (ReadWaveHeader(sourceWave, nullptr, &format) != 0) {
        ReleaseJob();
        return -1;
    }
    if (NeedsUpgrade(format)) {
        std::string text;
        FormatMp3UpgradeWarning(format, text);
        vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_OK);
        // Without the copy the encoders are asked about the source as it is.
        switch (UpgradeSource()) {
        case TMp3UpgradeResult::Made: break;
        case TMp3UpgradeResult::NotStarted: break;
        case TMp3UpgradeResult::Failed: ShowResourceMessage(kMsgNotConverted, MB_ICONERROR | MB_OK); break;
        // The user stopped the export: nothing was made, nothing is offered.
        case TMp3UpgradeResult::Cancelled:
            ShowResourceMessage(kMsgAborted, MB_ICONERROR | MB_OK);
            ReleaseJob();
            return kMp3PrepareCancelled;
        }
    }
    job_->target = targetMp3;
    CodecNamesComboBox->Items().Clear();
    // The LAME encoder is offered wherever it is installed, also on the newest systems (class 7), where
    // the program installs it through its copy helper and where it is the only MP3 encoder there is.
    if (lamePresent_) CodecNamesComboBox->Items().Add(kLameEncoderName);

    const TKelsprinLibrary& kelsprin = KelsprinLibrary();
    // Without the system codec library the system has no MP3 codec to offer.
    const int32_t codec = kelsprin.IsValidMP3CodecFound ? kelsprin.IsValidMP3CodecFound(job_->source.c_str()) : 438;
    if (codec == 438 || codec == 436) {
        if (!lamePresent_) {
            AskForMp3Component(Handle());
            ReleaseJob();
            return kMp3PrepareNoEncoder;
        }
    } else if (codec != 0 && !lamePresent_) {
        ShowResourceMessage(kMsgCodecRefusesSource, MB_ICONERROR | MB_OK);
        ReleaseJob();
        return -1;
    }

    FillMp3CodecLists();
    if (CodecNamesComboBox->Items().Count() == 0 && BitRateComboBox->Items().Count() == 0) {
        AskForMp3Component(vcl::Application && vcl::Application->MainForm() ? vcl::Application->MainForm()->Handle() : Handle());
        ReleaseJob();
        return kMp3PrepareNoEncoder;
    }
    FillBitRates(true);

    std::string name;
    int bitRate = 0;
    if (LoadLastMp3Choice(name, bitRate) == 0) {
        for (int i = 0; i < CodecNamesComboBox->Items().Count(); ++i)
            if (CodecNamesComboBox->Items().Strings(i) == name) {
                CodecNamesComboBox->SetItemIndex(i);
                CodecNamesComboBoxChange(CodecNamesComboBox);
                break;
            }
        for (int i = 0; i < BitRateComboBox->Items().Count(); ++i)
            if (atoi(BitRateComboBox->Items().Strings(i).c_str()) == bitRate) {
                BitRateComboBox->SetItemIndex(i);
                break;
            }
    }
    return 0;
}

void TWaveToMP3ConversionForm::FillMp3CodecLists() {
    BitRateComboBox->Items().Clear();
    acmRates_.clear();
    lameRates_.clear();
    WAVEFORMATEX format{};
    // A source still out of range here is one whose copy the preparation could not make: trying the same
    // copy again would only fail again.
    if (!job_ || ReadWaveHeader(job_->source, nullptr, &format) != 0) return;
    const TPavrinthLibrary& pavrinth = PavrinthLibrary();
    const TKelsprinLibrary& kelsprin = KelsprinLibrary();
    for (int rate : kMp3BitRates) {
        const TLameEncoderConfig config{rate, 0, 0};
        if (pavrinth.LAMEIsBitRateSupportedForThisFormat && pavrinth.LAMEIsBitRateSupportedForThisFormat(&config, &format) == 0)
            lameRates_.push_back(rate);
        uint8_t supported = 0;
        if (kelsprin.IsBitrateSupported) kelsprin.IsBitrateSupported(job_->source.c_str(), static_cast<uint32_t>(rate) * 1000, &supported);
        if (supported) acmRates_.push_back(rate);
    }
    if (!acmRates_.empty()) CodecNamesComboBox->Items().Add(kSystemEncoderName);
    if (CodecNamesComboBox->Items().Count() > 0) CodecNamesComboBox->SetItemIndex(0);
    FillBitRates(false);
    ApplyLayout();
}

// The bit-rate list from the selected encoder's accepted rates; Start is enabled only with rates.
void TWaveToMP3ConversionForm::FillBitRates(bool selectHighest) {
    const std::vector<int>& rates = LameSelected() || acmRates_.empty() ? lameRates_ : acmRates_;
    BitRateComboBox->Items().Clear();
    if (CodecNamesComboBox->Items().Count() > 0)
        for (int rate : rates) BitRateComboBox->Items().Add(std::to_string(rate));
    const int count = BitRateComboBox->Items().Count();
    StartButton->SetEnabled(count > 0);
    if (count > 0) BitRateComboBox->SetItemIndex(selectHighest ? count - 1 : 0);
}

void TWaveToMP3ConversionForm::ApplyLayout() {
    const int count = BitRateComboBox->Items().Count();
    const int highest = count > 0 ? atoi(BitRateComboBox->Items().Strings(count - 1).c_str()) : 0;
    const bool warn = CodecNamesComboBox->Items().Count() == 1 && highest <= 56;
    SetHeight(warn ? 235 : 160);
    const int top = warn ? 165 : 94;
    StartButton->SetBounds(80, top, 75, 25);
    CancelBtn->SetBounds(175, top, 75, 25);
    Label3->SetVisible(warn);
    Label5->SetVisible(warn);
    Label6->SetVisible(warn);
    WarningImage->SetVisible(warn);
}

void TWaveToMP3ConversionForm::CodecNamesComboBoxChange(vcl::TObject*) { FillBitRates(true); }

int TWaveToMP3ConversionForm::Run(const std::string& mode, int& cancelled, int bitRate) {
    cancelled_ = false;
    lastResult_ = -1;
    const bool save = mode == "Save";
    CodecNamesComboBox->SetEnabled(!save);
    BitRateComboBox->SetEnabled(!save);
    mode_ = mode;
    saveBitRate_ = bitRate;
    window_ = Handle();
    if (job_) ShowModal();
    StopRun();
    // The worker is waited for, so no encoding still writes when the caller goes on (or starts the
    // next export); a result it gave after the window closed is told now.
    JoinWorker();
    const int32_t late = workerResult_;
    if (lastResult_ == -1 && job_ && late != -1) {
        lastResult_ = late;
        if (late != 0) ShowEncodeError(late);
    }
    mode_.clear();
    cancelled = cancelled_ ? 1 : 0;
    ReleaseJob();
    return cancelled_ || lastResult_ != 0 ? 1 : 0;
}

void TWaveToMP3ConversionForm::FormShow(vcl::TObject*) {
    ProgressBar1->SetBarColor(kBarGreen);
    if (mode_ != "Save" || !job_) return;
    // The rate is checked with the encoder that will run: the one the list shows.
    uint8_t accepted = 0;
    if (LameSelected()) {
        CheckMp3EncoderSettings(job_->source, saveBitRate_, accepted);
    } else {
        const TKelsprinLibrary& kelsprin = KelsprinLibrary();
        if (kelsprin.IsBitrateSupported && saveBitRate_ > 0)
            kelsprin.IsBitrateSupported(job_->source.c_str(), static_cast<uint32_t>(saveBitRate_) * 1000, &accepted);
    }
    const int index = BitRateComboBox->Items().IndexOf(std::to_string(saveBitRate_));
    if (accepted && index >= 0) {
        job_->bitRate = saveBitRate_;
        BitRateComboBox->SetItemIndex(index);
        StartButtonClick(StartButton);
    } else {
        CodecNamesComboBox->SetEnabled(true);
        BitRateComboBox->SetEnabled(true);
    }
}

void TWaveToMP3ConversionForm::StartButtonClick(vcl::TObject*) {
    if (!job_ || thread_) return;
    // A target that cannot be replaced ends the export before anything is encoded.
    const std::string refusal = MakeMp3TargetWritable(job_->target);
    if (!refusal.empty()) {
        PercentTimer->SetEnabled(false);
        vcl::ShowMessageBox(Handle(), refusal, kMessageCaption, MB_ICONERROR | MB_OK);
        lastResult_ = kCreateFailed;
        SetModalResult(vcl::mrAbort);
        return;
    }
    PercentTimer->SetEnabled(true);
    ProgressBar1->SetPosition(0);
    const std::string name = SelectedText(CodecNamesComboBox);
    const int bitRate = SelectedRate(BitRateComboBox);
    job_->bitRate = bitRate;
    FBitRate = bitRate;
    SaveLastMp3Choice(name, bitRate);
    lameRun_ = vcl::SameText(name, kLameEncoderName);
    StartButton->SetEnabled(false);
    CodecNamesComboBox->SetEnabled(false);
    BitRateComboBox->SetEnabled(false);
    workerResult_ = -1;
    ++run_;
    thread_ = CreateThread(nullptr, 0, Worker, this, 0, nullptr);
    if (!thread_) {
        PercentTimer->SetEnabled(false);
        StartButton->SetEnabled(true);
        CodecNamesComboBox->SetEnabled(true);
        BitRateComboBox->SetEnabled(true);
        ShowResourceMessage(kMsgNoResources, MB_ICONERROR | MB_OK);
    }
}

DWORD WINAPI TWaveToMP3ConversionForm::Worker(void* param) {
    auto* self = static_cast<TWaveToMP3ConversionForm*>(param);
    const TJob& job = *self->job_;
    int32_t result = kRateRefused;
    if (self->lameRun_) {
        result = ConvertWaveToMp3File(job.source, job.target, job.bitRate);
    } else if (job.bitRate > 0) {
        const TKelsprinLibrary& kelsprin = KelsprinLibrary();
        result = 438;
        if (kelsprin.ConvertWaveFileToMp3 && !GuardedCall(kelsprin.Fault, [&] {
                result = kelsprin.ConvertWaveFileToMp3(job.source.c_str(), job.target.c_str(),
                                                       static_cast<uint32_t>(job.bitRate) * 1000);
            }))
            result = kCodecCallFaulted;
    }
    InterlockedExchange(&self->workerResult_, result);
    PostMessageA(self->window_, WM_MP3_ENCODED, static_cast<WPARAM>(self->run_), static_cast<LPARAM>(result));
    return 0;
}

void TWaveToMP3ConversionForm::JoinWorker() {
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void TWaveToMP3ConversionForm::Finished(int32_t code) {
    if (!Modal()) return;  // told by Run once the window has closed
    JoinWorker();
    workerResult_ = -1;  // told here, not again when the window closes
    PercentTimer->SetEnabled(false);
    lastResult_ = code;
    if (code == kRateRefused) {
        StartButton->SetEnabled(true);
        CodecNamesComboBox->SetEnabled(true);
        BitRateComboBox->SetEnabled(true);
        lastResult_ = -1;
        vcl::ShowMessageBox(Handle(), LoadResourceString(kMsgRateRefused), kMessageCaption, MB_OK);
        return;
    }
    ProgressBar1->SetPosition(0);
    StartButton->SetEnabled(true);
    if (code != 0) ShowEncodeError(code);
    SetModalResult(code == 0 ? vcl::mrOk : vcl::mrAbort);
}

// Message 108 names the source the encoder could not open or found not to be PCM.
void TWaveToMP3ConversionForm::ShowEncodeError(int32_t code) {
    // A fault has a message of its own before the code's (the table has no text for it).
    if (code == kCodecCallFaulted) ShowResourceMessage(kMsgCodecCallFaulted, MB_ICONERROR | MB_OK);
    const TStringId id = Mp3EncodeErrorToMessageId(code);
    if (id == kMsgFormatNotSupported)
        ShowResourceMessage(id, {vcl::ExtractFileName(job_ ? job_->given : std::string())}, MB_ICONERROR | MB_OK);
    else
        ShowResourceMessage(id, MB_ICONERROR | MB_OK);
}

void TWaveToMP3ConversionForm::StopRun() {
    PercentTimer->SetEnabled(false);
    if (!thread_) return;
    if (lameRun_) {
        StopMp3Conversion();
    } else {
        const TKelsprinLibrary& kelsprin = KelsprinLibrary();
        if (kelsprin.StopConversionWavToMP3) GuardedCall(kelsprin.Fault, [&] { kelsprin.StopConversionWavToMP3(); });
    }
}

void TWaveToMP3ConversionForm::CancelBtnClick(vcl::TObject*) {
    cancelled_ = true;
    StopRun();
}

void TWaveToMP3ConversionForm::FormClose(vcl::TObject*, vcl::TCloseAction&) { StopRun(); }

void TWaveToMP3ConversionForm::PercentTimerTimer(vcl::TObject*) {
    int percent = 0;
    if (lameRun_) {
        percent = publishedPercent;
    } else {
        const TKelsprinLibrary& kelsprin = KelsprinLibrary();
        if (kelsprin.GetStatusWavToMP3 &&
            !GuardedCall(kelsprin.Fault, [&] { percent = kelsprin.GetStatusWavToMP3(); })) {
            PercentTimer->SetEnabled(false);
            ShowResourceMessage(kMsgNoStatus, MB_ICONERROR | MB_OK);
            // Then as Cancel. The conversion still running in the library is asked to stop, this once,
            // or its worker would never end; its stop code is not told after the message.
            cancelled_ = true;
            lastResult_ = Value(kMsgNoStatus);
            GuardedCall(kelsprin.Fault, [&] { kelsprin.StopConversionWavToMP3(); });
            SetModalResult(vcl::mrCancel);
            return;
        }
    }
    if (percent < 100) ProgressBar1->SetPosition(percent);
}

void TWaveToMP3ConversionForm::ShowLinkHot(bool hot) {
    vcl::TFont* font = Label5->Font();
    if (font->Color() == (hot ? vcl::clBlue : vcl::clBlack) && font->Style() == (hot ? vcl::fsUnderline : 0u)) return;
    font->SetColor(hot ? vcl::clBlue : vcl::clBlack);
    font->SetStyle(hot ? vcl::fsUnderline : 0u);
}

void TWaveToMP3ConversionForm::Label5Click(vcl::TObject*) {
    if (ConversionHost.OpenWebPage) ConversionHost.OpenWebPage(Handle(), "/wmp7/");
}

namespace {

// Runs the body on the open "Settings" key: 0, 185 (shown) when the key cannot be opened, or 186 when a
// value cannot be read or written.
int WithSettingsKey(const std::function<bool(vcl::TRegistry&)>& body) {
    try {
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (!registry.OpenKey(kSettingsKey, true)) {
            ShowResourceMessage(TStringId(185), MB_ICONERROR | MB_OK);
            return 185;
        }
        return body(registry) ? 0 : 186;
    } catch (const std::exception&) {
        return 186;
    }
}

}  // namespace

int TWaveToMP3ConversionForm::LoadLastMp3Choice(std::string& name, int& bitRate) {
    name.clear();
    bitRate = 0;
    return WithSettingsKey([&](vcl::TRegistry& registry) {
        if (!registry.ValueExists(kCodecValue) || !registry.ValueExists(kBitRateValue)) return false;
        name = registry.ReadString(kCodecValue);
        bitRate = registry.ReadInteger(kBitRateValue);
        return true;
    });
}

int TWaveToMP3ConversionForm::SaveLastMp3Choice(const std::string& name, int bitRate) {
    return WithSettingsKey([&](vcl::TRegistry& registry) {
        registry.WriteString(kCodecValue, name);
        registry.WriteInteger(kBitRateValue, bitRate);
        return true;
    });
}

int PrepareMp3Conversion(const std::string& sourceWave, const std::string& targetMp3, const std::string& shownSource) {
    return WaveToMP3ConversionForm ? WaveToMP3ConversionForm->Prepare(sourceWave, targetMp3, shownSource) : -1;
}

int RunMp3Conversion(const std::string& mode, int& cancelled, int bitRate) {
    cancelled = 0;
    return WaveToMP3ConversionForm ? WaveToMP3ConversionForm->Run(mode, cancelled, bitRate) : 1;
}

std::string MakeMp3TargetWritable(const std::string& target) {
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
    if ((attributes == FILE_ATTRIBUTE_READONLY || attributes == (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE)) &&
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL))
        attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "Error : The MP3 file cannot be written as " + target + ": a folder has that name.";
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return std::string();
    // The user's other marks on the file are the user's to take off.
    std::string marks = "read-only";
    if (attributes & FILE_ATTRIBUTE_HIDDEN) marks += ", hidden";
    if (attributes & FILE_ATTRIBUTE_SYSTEM) marks += ", system";
    return "Error : The file " + target + " cannot be replaced: it is marked " + marks +
           ". Please clear its marks or choose another name, and try again.";
}
