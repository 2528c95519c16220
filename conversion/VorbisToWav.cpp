// The Ogg Vorbis decoding into a PCM wave, and the comments of an Ogg Vorbis file.
#include "conversion/VorbisToWav.h"

#include <algorithm>
#include <cstring>

#include "conversion/CodecLibraries.h"
#include "services/ErrorMessages.h"
#include "vcl/SysUtils.h"

// Decodes an Ogg Vorbis file to a wave on the worker of the base progress window, and separately
// reads a file's comments into a record. Both paths take the decoder's entries from QuendryLibrary
// and test them before use. A decode goes from ConvertVorbisToWave to the form's Convert, whose
// lambda runs on the worker while the base window polls DecoderPercent and calls StopDecoder.
// Comments are read directly on the caller's thread.
TVorbisToWavForm* VorbisToWavForm = nullptr;

namespace {

constexpr int32_t kCancelled = 300;
// An absent library entry and an absent form share the value of QUENDRY_NOT_VORBIS, so a caller
// cannot tell these cases apart by the code.
constexpr int32_t kMissingLibrary = QUENDRY_NOT_VORBIS;
constexpr size_t kMaxKeyChars = 50;

}  // namespace

TVorbisToWavForm::TVorbisToWavForm(vcl::TComponent* owner)
    : TDecodeProgressForm(owner, "TVorbisToWavForm", "VorbisToWavForm") {
    SetCaption("Arvane Audio Kestrune PLUS Vorbis To Wav Conversion");
}

// The window closes when the worker reports its end (or on Cancel): a progress of 100 alone may be an
// earlier run's, and the wave is complete only when the decoder has returned.
int32_t TVorbisToWavForm::Convert(const std::string& source, const std::string& target, uint32_t option) {
    ProgressBar1->SetVisible(true);
    const bool ran = RunModal([source, target, option]() -> int32_t {
        const TQuendryLibrary& quendry = QuendryLibrary();
        if (!quendry.ConvertVorbisToWav) return kMissingLibrary;
        return static_cast<int32_t>(quendry.ConvertVorbisToWav(source.c_str(), target.c_str(), option));
    });
    if (!ran) return QUENDRY_OUT_OF_MEMORY;
    if (Decoded() == QUENDRY_STOPPED) ShowResourceMessage(TStringId(242), MB_ICONWARNING | MB_OK);
    // A cancel wins over the decoder's result: 300 comes back even when the decoder still finished
    // with 0 after the window was closed.
    return Cancelled() ? kCancelled : Decoded();
}

// The base calls this when the window closes and again before it joins the worker, so also after
// the decoder has ended.
void TVorbisToWavForm::StopDecoder() {
    const TQuendryLibrary& quendry = QuendryLibrary();
    if (quendry.StopConversion) quendry.StopConversion();
}

int TVorbisToWavForm::DecoderPercent() {
    const TQuendryLibrary& quendry = QuendryLibrary();
    if (!quendry.GetProgress) return -1;
    const uint32_t percent = quendry.GetProgress();
    // The value is unsigned: 101 or more becomes -1, which the base timer ignores, leaving the bar
    // where it was.
    return percent <= 100 ? static_cast<int>(percent) : -1;
}

int32_t ConvertVorbisToWave(const std::string& source, const std::string& target, uint32_t option) {
    if (!VorbisToWavForm) return kMissingLibrary;
    return VorbisToWavForm->Convert(source, target, option);
}

int32_t ReadVorbisComments(const std::string& path, TVorbisFileComments& comments) {
    const TQuendryLibrary& quendry = QuendryLibrary();
    if (!quendry.GetNoOfVorbisComments || !quendry.GetComment) return kMissingLibrary;
    uint32_t count = 0;
    const int32_t counted = quendry.GetNoOfVorbisComments(path.c_str(), &count);
    if (counted != 0) return counted;
    comments = TVorbisFileComments();
    struct TKey {
        const char* name;
        std::string TVorbisFileComments::*field;
    };
    static const TKey kKeys[] = {
        {"title", &TVorbisFileComments::Title},         {"artist", &TVorbisFileComments::Artist},
        {"album", &TVorbisFileComments::Album},         {"Genre", &TVorbisFileComments::Genre},
        {"Language", &TVorbisFileComments::Language},   {"composer", &TVorbisFileComments::Composer},
        {"trackNumber", &TVorbisFileComments::TrackNumber}, {"year", &TVorbisFileComments::Year},
        {"link", &TVorbisFileComments::Link},           {"copyright", &TVorbisFileComments::Copyright},
        {"comment", &TVorbisFileComments::Comment},
    };
    for (uint32_t i = 0; i < count; ++i) {
        char line[QUENDRY_COMMENT_SIZE + 1] = {};
        const int32_t read = quendry.GetComment(path.c_str(), i, line);
        if (read != 0) return read;
        line[QUENDRY_COMMENT_SIZE] = '\0';  // a library that fills the whole buffer still ends here
        const std::string text(line);
        const size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        // The split falls at the first equals sign: "ARTIST=A=B" gives the key ARTIST, which fills
        // Artist whatever its case, and the value A=B. Cutting the key at 50 characters loses no
        // match, since the names in the table are far shorter.
        const std::string key = text.substr(0, std::min(equals, kMaxKeyChars));
        const std::string value = text.substr(equals + 1);
        bool known = false;
        for (const TKey& k : kKeys)
            if (vcl::SameText(key, k.name)) {
                // A key that occurs twice keeps its last value.
                comments.*k.field = value;
                known = true;
                break;
            }
        if (!known) comments.Other += text + '\r';
    }
    return 0;
}
