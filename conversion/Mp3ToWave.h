// The MP3 decoding into a PCM wave under a modal progress window, and the messages of its codes.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/DecodeProgress.h"
#include "services/ResultCodes.h"

class Tmp3towaveForm : public TDecodeProgressForm {
public:
    explicit Tmp3towaveForm(vcl::TComponent* owner);

    // Decodes on a worker while the window shows its progress; returns when the window has closed
    // and the worker has ended. A non-zero result has been shown.
    int32_t Convert(const std::string& source, const std::string& target, const std::string& caption);

protected:
    void StopDecoder() override;
    // A fault in the poll is told (234) and closes the window.
    int DecoderPercent() override;

private:
    bool statusFaulted_ = false;
};

// Made at program start, lives until the program ends.
extern Tmp3towaveForm* mp3towaveForm;

// Decodes the MP3 file into the target wave: 0 on success, else the decoder's code (already shown).
int32_t ConvertMp3ToWave(const std::string& source, const std::string& target, const std::string& caption);
// What the MP3 decoder says of a file: its bit rate in kbit/s (0 unknown), and whether it can be
// decoded here (false also when the decoder is missing).
int32_t Mp3FileBitRate(const std::string& path);
bool Mp3FileDecodable(const std::string& path);
// The string id of an MP3 decoding code.
TStringId Mp3DecodeErrorToMessageId(int32_t code);
