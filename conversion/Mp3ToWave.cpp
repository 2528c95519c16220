// The MP3 decoding into a PCM wave under a modal progress window.
#include "conversion/Mp3ToWave.h"

#include "conversion/CodecLibraries.h"
#include "services/ErrorMessages.h"

Tmp3towaveForm* mp3towaveForm = nullptr;

namespace {

constexpr int32_t kAborted = 431;
constexpr int32_t kNoResources = 235;
constexpr int32_t kCodecMissing = 404;
// A call into the decoder faulted (the worker's result), or its status poll did (shown at once).
constexpr int32_t kDecoderCallFaulted = 241;
constexpr int32_t kStatusFaulted = 234;
constexpr TStringId kMsgDecoderCallFaulted{241};
constexpr TStringId kMsgNoStatus{234};

}  // namespace

TStringId Mp3DecodeErrorToMessageId(int32_t code) {
    if (code == 0) return TStringId::None;
    if (code >= 400 && code <= 430) return TStringId(320 + (code - 400));
    switch (code) {
    case 431: return TStringId(242);
    case 432: return TStringId(352);
    case 439: return TStringId(360);
    case 442: return TStringId(549);
    case 443: return TStringId(550);
    case 444: return TStringId(551);
    default: return TStringId(364);
    }
}

Tmp3towaveForm::Tmp3towaveForm(vcl::TComponent* owner) : TDecodeProgressForm(owner, "Tmp3towaveForm", "mp3towaveForm") {
    SetCaption("Arvane Audio Kestrune MP3 To Wave Conversion");
    SetBorderIcons(0);
}

int32_t Tmp3towaveForm::Convert(const std::string& source, const std::string& target, const std::string& caption) {
    SetCaption(caption);
    statusFaulted_ = false;
    const bool ran = RunModal([source, target]() -> int32_t {
        const TNestovarLibrary& nestovar = NestovarLibrary();
        if (!nestovar.ConvertMP3FileIntoWaveUsingWMA || !nestovar.ConvertMP3FileIntoWave) return kCodecMissing;
        int32_t code = 0;
        const bool ran = GuardedCall(nestovar.Fault, [&] {
            code = nestovar.ConvertMP3FileIntoWaveUsingWMA(source.c_str(), target.c_str());
            // The Windows Media route is not there: the system codec route takes the job.
            if (code == 440 || code == 441) code = nestovar.ConvertMP3FileIntoWave(source.c_str(), target.c_str());
        });
        return ran ? code : kDecoderCallFaulted;
    });
    if (!ran) return kNoResources;
    // A failed status poll has been told; the decoder's answer to the stop that followed is not.
    if (statusFaulted_) return kStatusFaulted;
    const int32_t result = Cancelled() ? kAborted : Decoded();
    if (result == kDecoderCallFaulted) ShowResourceMessage(kMsgDecoderCallFaulted, MB_ICONERROR | MB_OK);
    else if (result != 0) ShowResourceMessage(Mp3DecodeErrorToMessageId(result), MB_ICONERROR | MB_OK);
    return result;
}

void Tmp3towaveForm::StopDecoder() {
    const TNestovarLibrary& nestovar = NestovarLibrary();
    if (nestovar.StopConversion) GuardedCall(nestovar.Fault, [&] { nestovar.StopConversion(); });
}

int Tmp3towaveForm::DecoderPercent() {
    const TNestovarLibrary& nestovar = NestovarLibrary();
    int percent = -1;
    if (!nestovar.GetStatus || GuardedCall(nestovar.Fault, [&] { percent = nestovar.GetStatus(); })) return percent;
    statusFaulted_ = true;
    Timer1->SetEnabled(false);
    ShowResourceMessage(kMsgNoStatus, MB_ICONERROR | MB_OK);
    // The decode still running in the library is asked to stop, this once, or its worker would never end.
    GuardedCall(nestovar.Fault, [&] { nestovar.StopConversion(); });
    Close();
    return -1;
}

int32_t Mp3FileBitRate(const std::string& path) {
    const TNestovarLibrary& nestovar = NestovarLibrary();
    return nestovar.GetBitRateOfMp3File ? nestovar.GetBitRateOfMp3File(path.c_str()) : 0;
}

bool Mp3FileDecodable(const std::string& path) {
    const TNestovarLibrary& nestovar = NestovarLibrary();
    return nestovar.IsConversionPossible && nestovar.IsConversionPossible(path.c_str()) != 0;
}

int32_t ConvertMp3ToWave(const std::string& source, const std::string& target, const std::string& caption) {
    if (!mp3towaveForm) return kCodecMissing;
    return mp3towaveForm->Convert(source, target, caption);
}
