// The MP3 export: the dialog that chooses encoder and bit rate, the LAME encoding loop, the probe of
// the LAME encoder, and the messages of the MP3 encoding codes.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/ProgressTask.h"
#include "services/ResultCodes.h"
#include "services/WaveRead.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// The LAME encoder library's configuration record (331 bytes, packed).
#pragma pack(push, 1)
struct BE_CONFIG {
    uint32_t dwConfig;
    uint32_t dwStructVersion;
    uint32_t dwStructSize;
    uint32_t dwSampleRate;
    uint32_t dwReSampleRate;
    int32_t nMode;
    uint32_t dwBitrate;
    uint32_t dwMaxBitrate;
    int32_t nPreset;
    uint32_t dwMpegVersion;
    uint32_t dwPsyModel;
    uint32_t dwEmphasis;
    int32_t bPrivate;
    int32_t bCRC;
    int32_t bCopyright;
    int32_t bOriginal;
    int32_t bWriteVBRHeader;
    int32_t bEnableVBR;
    int32_t nVBRQuality;
    uint8_t reserved[255];
};
#pragma pack(pop)
static_assert(sizeof(BE_CONFIG) == 331, "BE_CONFIG is 331 bytes");

// The probe's configuration for a file's rate and channels at a bit rate (kbit/s).
BE_CONFIG MakeLameProbeConfig(uint32_t sampleRate, uint16_t channels, uint32_t kbps);

// The bit rates offered, in kbit/s.
constexpr int kMp3BitRates[16] = {20, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr const char* kLameEncoderName = "Lame Encoder";
constexpr const char* kSystemEncoderName = "Windows ACM Default";

// Encodes the PCM wave into the MP3 file through the LAME wrapper: 0 when the MP3 file is complete,
// else a code for Mp3EncodeErrorToMessageId. The MP3 is written beside the target under another name
// and replaces the target only when complete; a failure leaves an existing target as it was.
int32_t ConvertWaveToMp3File(const std::string& source, const std::string& target, int32_t kbps);
// Whether the LAME encoder accepts the bit rate (kbit/s) for the wave file: accepted becomes 1 or 0.
// Without the encoder every rate is refused; an encoder installed later is found by the next call.
void CheckMp3EncoderSettings(const std::string& source, int32_t kbps, uint8_t& accepted);
// The LAME encoder library the probe loads: lame_enc.dll in the program folder when empty; a test may
// name another file.
extern std::string LameEncoderLibraryPath;
// Asks a running encoding to stop; it then ends with 507 at its next block.
void StopMp3Conversion();
// The string id of an MP3 encoding code (0 when the code has none).
TStringId Mp3EncodeErrorToMessageId(int32_t code);
// The text of message 557 for a source format.
void FormatMp3UpgradeWarning(const WAVEFORMATEX& format, std::string& text);
// The format the MP3 encoders are given for a source's format: the rate clamped to 11,025..48,000 Hz,
// 8 bits raised to 16, the channels kept.
WAVEFORMATEX EncoderFormatFor(const WAVEFORMATEX& format);
// Writes the source (8 or 16 bits) as 16-bit PCM at the rate of EncoderFormatFor; false when the source
// cannot be read, the copy would not fit a WAVE file, or the target cannot be written. The source is read
// in blocks, so memory does not grow with its length. The MP3 export and the editor's preparation both use it.
bool UpgradeWaveForMp3(const std::string& source, const std::string& target);
// What the copy holds of the source at once (and of its output before a write), in bytes.
constexpr uint32_t kMp3UpgradeWindowBytes = 1 << 20;
// Reads bytes of the source's audio at an offset in its data into the buffer; false when it cannot.
using TMp3UpgradeReader = std::function<bool(WAVE_FILE_RECORD& file, uint64_t offset, uint32_t bytes, void* into)>;
// How one copy runs: its window; the reader of the source (empty: the wave reader; a test may bound or
// count the reads); the task it publishes its percent into and whose cancel request it takes between
// blocks (none: it runs to its end).
struct TMp3UpgradeRun {
    uint32_t windowBytes = kMp3UpgradeWindowBytes;
    TMp3UpgradeReader read;
    TProgressTask* task = nullptr;
};
// NotStarted: the worker could not be started, which has been told (message 235).
enum class TMp3UpgradeResult { Made, Failed, Cancelled, NotStarted };
// As above; a failed or cancelled copy leaves no target.
TMp3UpgradeResult UpgradeWaveForMp3(const std::string& source, const std::string& target, const TMp3UpgradeRun& run);
// The copy on a worker under the program's progress window ("Changing Format...") with Cancel; returns when
// the worker has ended. Without a progress window from the host it just waits for the worker.
TMp3UpgradeResult UpgradeWaveForMp3WithProgress(const std::string& source, const std::string& target);
// Starts the copy's worker: CreateThread; a test may refuse.
extern HANDLE (*Mp3UpgradeThreadStarter)(LPTHREAD_START_ROUTINE proc, LPVOID argument);
// The copy's header: RIFF, an 18-byte fmt chunk and the data chunk's header.
constexpr uint32_t kUpgradedHeaderBytes = 46;
// The sizes of an upgraded copy of sourceDataBytes bytes of the source's audio, and whether its data
// fits a WAVE file (a 32-bit RIFF size). All in 64 bits: a source near 4 GiB can double.
struct TMp3UpgradeSize {
    uint64_t sourceFrames;
    uint64_t frames;
    uint64_t dataBytes;
    bool fits;
};
TMp3UpgradeSize Mp3UpgradeSize(uint64_t sourceDataBytes, const WAVEFORMATEX& source);
// The source frame that an upgraded frame lies after, and how far it lies towards the next (0 <= fraction < 1).
struct TMp3UpgradePosition {
    uint64_t frame;
    double fraction;
};
TMp3UpgradePosition Mp3UpgradeSourcePosition(uint64_t frame, uint32_t sourceRate, uint32_t rate);

class TWaveToMP3ConversionForm : public vcl::TForm {
public:
    explicit TWaveToMP3ConversionForm(vcl::TComponent* owner);
    ~TWaveToMP3ConversionForm() override;

    int Prepare(const std::string& sourceWave, const std::string& targetMp3,
                const std::string& shownSource = std::string());
    int Run(const std::string& mode, int& cancelled, int bitRate);

    void FormShow(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void CodecNamesComboBoxChange(vcl::TObject* sender);
    void StartButtonClick(vcl::TObject* sender);
    void CancelBtnClick(vcl::TObject* sender);
    void PercentTimerTimer(vcl::TObject* sender);
    void Label5Click(vcl::TObject* sender);
    // "Click Here" blue and underlined (the mouse is on it) or black and plain.
    void ShowLinkHot(bool hot);

    // Registry: the encoder name and bit rate of the last Start. 0, or 183, 185, 186.
    int LoadLastMp3Choice(std::string& name, int& bitRate);
    int SaveLastMp3Choice(const std::string& name, int bitRate);

    vcl::TComboBox* CodecNamesComboBox = nullptr;
    vcl::TComboBox* BitRateComboBox = nullptr;
    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TButton* StartButton = nullptr;
    vcl::TButton* CancelBtn = nullptr;
    vcl::TTimer* PercentTimer = nullptr;
    vcl::TLabel* Label3 = nullptr;
    vcl::TLabel* Label5 = nullptr;
    vcl::TLabel* Label6 = nullptr;
    vcl::TImage* WarningImage = nullptr;

    // kbit/s chosen at the last Start.
    int FBitRate = 0;

private:
    struct TJob {
        std::string source;
        std::string target;
        int32_t bitRate = 0;
        std::string upgraded;  // a temporary 16-bit copy of the source, deleted with the job
        std::string given;     // the source as the caller named it, for messages
    };

    void FillMp3CodecLists();
    void FillBitRates(bool selectHighest);
    void ApplyLayout();
    bool NeedsUpgrade(const WAVEFORMATEX& format) const;
    TMp3UpgradeResult UpgradeSource();
    void ReleaseJob();
    void StopRun();
    void JoinWorker();
    void Finished(int32_t code);
    void ShowEncodeError(int32_t code);
    bool LameSelected();
    static DWORD WINAPI Worker(void* self);

    std::vector<int> acmRates_;
    std::vector<int> lameRates_;
    std::string mode_;
    int saveBitRate_ = 0;
    bool cancelled_ = false;
    bool lamePresent_ = false;
    bool lameRun_ = false;
    TJob* job_ = nullptr;
    HWND window_ = nullptr;
    HANDLE thread_ = nullptr;
    LONG run_ = 0;
    volatile LONG workerResult_ = 0;
    int32_t lastResult_ = -1;
};

// Made at program start, lives until the program ends.
extern TWaveToMP3ConversionForm* WaveToMP3ConversionForm;

// What the preparation gives besides 0 and -1: the user cancelled the copy made for the encoders, or the
// machine has no MP3 encoder at all (the user was offered one). Either way there is nothing to run.
constexpr int kMp3PrepareCancelled = -2;
constexpr int kMp3PrepareNoEncoder = -3;
// Makes the dialog ready to turn the source WAV into the target MP3: 0; -1 (the failure was shown);
// kMp3PrepareCancelled or kMp3PrepareNoEncoder. Messages name the source by shownSource when one is
// given (an editor document's own file rather than its working copy).
int PrepareMp3Conversion(const std::string& sourceWave, const std::string& targetMp3,
                         const std::string& shownSource = std::string());
// Why the MP3 cannot be written over the existing target, naming it; empty when it can. A target marked
// only read-only (with or without archive) is first made normal: the user chose to replace it.
std::string MakeMp3TargetWritable(const std::string& target);
// Runs the prepared conversion: mode "Save" starts at once with the bit rate (kbit/s) when it is
// accepted, any other mode lets the user choose. Returns 0 when the MP3 file was written; cancelled
// becomes 1 when the user cancelled.
int RunMp3Conversion(const std::string& mode, int& cancelled, int bitRate);
