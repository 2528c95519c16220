// The Ogg Vorbis decoding into a PCM wave under a modal progress window, and the reading of an Ogg
// Vorbis file's comments.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/DecodeProgress.h"

class TVorbisToWavForm : public TDecodeProgressForm {
public:
    explicit TVorbisToWavForm(vcl::TComponent* owner);

    // Decodes on a worker while the window shows its progress; returns when the window has closed
    // and the worker has ended: 0, 300 when cancelled, else the decoder's code.
    int32_t Convert(const std::string& source, const std::string& target, uint32_t option);

protected:
    void StopDecoder() override;
    int DecoderPercent() override;
};

// Made at program start, lives until the program ends.
extern TVorbisToWavForm* VorbisToWavForm;

// Decodes the Ogg Vorbis file into the target wave (option: bits per sample, 16): 0 on success, 300
// when the user cancelled, else the decoder's code. The caller deletes the target on failure.
int32_t ConvertVorbisToWave(const std::string& source, const std::string& target, uint32_t option);

// The comments of an Ogg Vorbis file by their keys; lines of other keys are kept whole, each ended
// by a carriage return, in Other.
struct TVorbisFileComments {
    std::string Title, Artist, Album, Genre, Language, TrackNumber, Year, Link, Composer, Copyright, Comment, Other;
};

// 0, or the decoder's code (the record is then left as it was, or holds the comments read so far).
int32_t ReadVorbisComments(const std::string& path, TVorbisFileComments& comments);
