// The "Choose Format" dialog: sample rate, bits and channels for a new document, offering only the
// formats the recording device accepts.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>
#include <vector>

#include "vcl/Forms.h"

namespace vcl {
class TButton;
class TComboBox;
class TLabel;
}  // namespace vcl

#pragma pack(push, 1)
struct TRecFormatEntry {
    uint32_t SampleRate;
    uint8_t Bits;
    uint8_t Channels;
};
#pragma pack(pop)
static_assert(sizeof(TRecFormatEntry) == 6, "a format entry is a rate, bits and channels");

class TRecSettingsForm : public vcl::TForm {
public:
    explicit TRecSettingsForm(vcl::TComponent* owner);
    ~TRecSettingsForm() override;

    void FillFormatLists();
    void ClearFormatLists();
    void RateChange();
    void BitChange();
    void OkButtonClick();
    void CancelButtonClick();
    void FormShow();

    int32_t FSampleRate = 44100;
    uint8_t FBitsPerSample = 16;
    uint8_t FChannels = 2;
    std::vector<TRecFormatEntry> FFormats;

    vcl::TComboBox* RecordingSamplingRateComboBox = nullptr;
    vcl::TComboBox* RecordingBitRateComboBox = nullptr;
    vcl::TComboBox* RecordingChannelComboBox = nullptr;
    vcl::TButton* OkButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;

    // Asks the device whether it records the format (waveInOpen with WAVE_FORMAT_DIRECT_QUERY); tests
    // replace it.
    static bool (*QueryRecordingFormat)(int device, const WAVEFORMATEX& format);

private:
    void TakeChosenValues();
    bool cancelledOnce_ = false;
    int savedIndexes_[3] = {-1, -1, -1};
};

// Made at program start, lives until the program ends.
extern TRecSettingsForm* RecSettingsForm;
