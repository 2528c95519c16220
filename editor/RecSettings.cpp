// The recording format dialog: the format table probed from the recording device and the three
// lists that offer its rates, bits and channels.
#include "editor/RecSettings.h"

#include <mmsystem.h>

#include <algorithm>
#include <new>
#include <string>

#include "editor/Main.h"
#include "editor/Preferences.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

// Offers the recording formats that the chosen device accepts and keeps the user's choice in
// FSampleRate, FBitsPerSample and FChannels. FillFormatLists probes the device into FFormats, and
// the three lists are then built from that table in a chain: the rate decides the bits, and rate
// and bits decide the channels. A change higher up must therefore be followed by RateChange or
// BitChange before a lower list is read or set. The list texts themselves are parsed back into
// numbers, so their wording is part of the logic.
TRecSettingsForm* RecSettingsForm = nullptr;

namespace {

constexpr TStringId kMsgOutOfMemory{104};
// Each rate appears once and in rising order, which is also the order of the rate list on screen.
constexpr uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
constexpr UINT kHelpDisplayToc = 0x0001;
constexpr UINT kHelpContext = 0x000F;

bool QueryDevice(int device, const WAVEFORMATEX& format) {
    HWAVEIN handle = nullptr;
    const UINT id = device < 0 ? WAVE_MAPPER : static_cast<UINT>(device);
    // A query doesn't open the device, so handle stays null and there is nothing to close. A
    // negative device index stands for the system's default mapper.
    return waveInOpen(&handle, id, &format, 0, 0, WAVE_FORMAT_DIRECT_QUERY) == MMSYSERR_NOERROR;
}

// The number in front of the suffix (" Hz", " Bit"), or the fallback when the text holds none.
int LeadingNumber(const std::string& text, int fallback) {
    // "44100 Hz" grows digit by digit through 4, 44, 441 and 4410 to 44100 and stops at the space.
    // A text that doesn't start with a digit, the empty one included, gives the fallback.
    int value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    return i == 0 ? fallback : value;
}

std::string SelectedText(vcl::TComboBox* box) {
    const int index = box->ItemIndex();
    // No selection gives an empty text, which LeadingNumber then turns into the caller's fallback.
    return index >= 0 && index < box->Items().Count() ? box->Items().Strings(index) : std::string();
}

void SelectText(vcl::TComboBox* box, const std::string& text) {
    for (int i = 0; i < box->Items().Count(); ++i)
        if (box->Items().Strings(i) == text) {
            box->SetItemIndex(i);
            return;
        }
    // A text that isn't offered selects the first entry instead; an empty list is left without a
    // selection.
    if (box->Items().Count() > 0) box->SetItemIndex(0);
}

}  // namespace

// The constructor already probes through this pointer, so a replacement has to be in place before
// the form is made.
bool (*TRecSettingsForm::QueryRecordingFormat)(int device, const WAVEFORMATEX& format) = QueryDevice;

TRecSettingsForm::TRecSettingsForm(vcl::TComponent* owner) : vcl::TForm(owner, "TRecSettingsForm") {
    Name = "RecSettingsForm";
    SetCaption("Choose Format");
    SetBorderStyle(vcl::bsDialog);
    Position = vcl::poScreenCenter;
    SetClientSize(276, 140);
    auto label = [this](const char* name, const char* caption, int top) {
        auto* l = new vcl::TLabel(this);
        l->Name = name;
        l->SetParent(this);
        l->SetCaption(caption);
        // Labels sit 4 pixels below the top of their list, so a list at 12 has its label at 16.
        l->SetBounds(12, top + 4, 90, 16);
    };
    auto combo = [this](const char* name, int top) {
        auto* c = new vcl::TComboBox(this);
        c->Name = name;
        c->SetParent(this);
        c->SetStyle(vcl::csDropDownList);
        c->SetBounds(110, top, 150, 21);
        c->TabStop = true;
        return c;
    };
    label("SamplingRateLabel", "&Sampling Rate", 12);
    RecordingSamplingRateComboBox = combo("RecordingSamplingRateComboBox", 12);
    label("BitRateLabel", "&Bit Rate", 40);
    RecordingBitRateComboBox = combo("RecordingBitRateComboBox", 40);
    label("ChannelLabel", "&Channels", 68);
    RecordingChannelComboBox = combo("RecordingChannelComboBox", 68);
    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new vcl::TButton(this);
        b->Name = name;
        b->SetParent(this);
        b->SetCaption(caption);
        b->SetBounds(left, 104, 75, 25);
        b->TabStop = true;
        return b;
    };
    OkButton = button("OkButton", "Ok", 16);
    OkButton->SetDefault(true);
    CancelButton = button("CancelButton", "Cancel", 100);
    CancelButton->Cancel = true;
    HelpButton = button("HelpButton", "&Help", 184);
    OkButton->OnClick = [this](vcl::TObject*) { OkButtonClick(); };
    CancelButton->OnClick = [this](vcl::TObject*) { CancelButtonClick(); };
    HelpButton->OnClick = [this](vcl::TObject*) {
        if (!TPreferencesForm::ShowHtmlHelp) return;
        const std::string file = ProgramFolder() + "KTR.chm";
        TPreferencesForm::ShowHtmlHelp(Handle(), file, kHelpDisplayToc, 0);
        TPreferencesForm::ShowHtmlHelp(Handle(), file, kHelpContext, 37);
    };
    RecordingSamplingRateComboBox->OnChange = [this](vcl::TObject*) { RateChange(); };
    RecordingBitRateComboBox->OnChange = [this](vcl::TObject*) { BitChange(); };
    OnShow = [this](vcl::TObject*) { FormShow(); };
    // Runs however the dialog is closed, so the record source button doesn't stay disabled after
    // it.
    OnClose = [](vcl::TObject*, vcl::TCloseAction&) {
        if (!MainForm) return;
        MainForm->StandIns().RecSourceButton.SetEnabled(true);
    };
    // Comes last because it fills the three lists, which must exist by now.
    FillFormatLists();
}

TRecSettingsForm::~TRecSettingsForm() = default;

void TRecSettingsForm::FillFormatLists() {
    RecordingSamplingRateComboBox->Items().Clear();
    FFormats.clear();
    const int device = Settings().RecordingDeviceIndex();
    // Twelve rates, two sample sizes and two channel counts make 48 probes. The nesting sorts
    // FFormats by rate, then bits, then channels, and the list builders rely on that: they drop
    // repeats by comparing with the previous entry alone.
    for (uint32_t rate : kRates)
        for (uint16_t bits : {8, 16})
            for (uint16_t channels : {1, 2}) {
                WAVEFORMATEX format = {};
                format.wFormatTag = WAVE_FORMAT_PCM;
                format.nChannels = channels;
                format.nSamplesPerSec = rate;
                format.wBitsPerSample = bits;
                // Derived as PCM requires: 16 bit stereo gives 2 * (16 / 8) = 4 bytes a block, and
                // at 44100 Hz 4 * 44100 = 176400 bytes a second.
                format.nBlockAlign = static_cast<WORD>(channels * (bits / 8));
                format.nAvgBytesPerSec = format.nBlockAlign * rate;
                format.cbSize = 0;
                if (!QueryRecordingFormat(device, format)) continue;
                try {
                    FFormats.push_back({rate, static_cast<uint8_t>(bits), static_cast<uint8_t>(channels)});
                } catch (const std::bad_alloc&) {
                    ShowResourceMessage(kMsgOutOfMemory, MB_ICONERROR | MB_OK);
                    // Leaves all three loops at once; the formats found so far are kept and still
                    // fill the lists.
                    goto filled;
                }
            }
filled:
    uint32_t last = 0;
    for (const TRecFormatEntry& entry : FFormats)
        if (entry.SampleRate != last) {
            RecordingSamplingRateComboBox->Items().Add(vcl::IntToStr(static_cast<int>(entry.SampleRate)) + " Hz");
            last = entry.SampleRate;
        }
    if (RecordingSamplingRateComboBox->Items().Count() > 0) RecordingSamplingRateComboBox->SetItemIndex(0);
    RateChange();
    SelectText(RecordingSamplingRateComboBox, "44100 Hz");
    // The other lists follow the chosen rate, so the chosen format is one the device accepts.
    RateChange();
    SelectText(RecordingBitRateComboBox, "16 Bit");
    BitChange();
    SelectText(RecordingChannelComboBox, "Stereo");
    // With no accepted format the lists are empty and the fallbacks apply: 44100, 16 bits and two
    // channels.
    TakeChosenValues();
}

void TRecSettingsForm::ClearFormatLists() {
    FFormats.clear();
    RecordingSamplingRateComboBox->Items().Clear();
    RecordingBitRateComboBox->Items().Clear();
    RecordingChannelComboBox->Items().Clear();
}

void TRecSettingsForm::RateChange() {
    if (RecordingSamplingRateComboBox->ItemIndex() < 0 && RecordingSamplingRateComboBox->Items().Count() > 0)
        RecordingSamplingRateComboBox->SetItemIndex(0);
    // The fallback 0 matches no entry, so without a rate the bit list stays empty.
    const uint32_t rate = static_cast<uint32_t>(LeadingNumber(SelectedText(RecordingSamplingRateComboBox), 0));
    const int previous = RecordingBitRateComboBox->ItemIndex();
    RecordingBitRateComboBox->Items().Clear();
    int lastBits = -1;
    for (const TRecFormatEntry& entry : FFormats)
        if (entry.SampleRate == rate && entry.Bits != lastBits) {
            RecordingBitRateComboBox->Items().Add(vcl::IntToStr(entry.Bits) + " Bit");
            lastBits = entry.Bits;
        }
    const int count = RecordingBitRateComboBox->Items().Count();
    // The selection is carried over by position, not by value, and falls back to the first entry
    // when the new list is too short. With "8 Bit" and "16 Bit" the second stays chosen; if the
    // new rate has one size, that one is taken.
    if (count > 0) RecordingBitRateComboBox->SetItemIndex(previous >= 0 && previous < count ? previous : 0);
    // The channel list depends on the rate as well, so it is rebuilt even if the bits look
    // unchanged.
    BitChange();
}

void TRecSettingsForm::BitChange() {
    const uint32_t rate = static_cast<uint32_t>(LeadingNumber(SelectedText(RecordingSamplingRateComboBox), 0));
    const int bits = LeadingNumber(SelectedText(RecordingBitRateComboBox), 0);
    const int previous = RecordingChannelComboBox->ItemIndex();
    RecordingChannelComboBox->Items().Clear();
    // No check for repeats is needed: the probe adds a channel count at most once for a given rate
    // and bits.
    for (const TRecFormatEntry& entry : FFormats)
        if (entry.SampleRate == rate && entry.Bits == bits)
            RecordingChannelComboBox->Items().Add(entry.Channels == 1 ? "Mono" : "Stereo");
    const int count = RecordingChannelComboBox->Items().Count();
    if (count > 0) RecordingChannelComboBox->SetItemIndex(previous >= 0 && previous < count ? previous : 0);
}

void TRecSettingsForm::TakeChosenValues() {
    FSampleRate = LeadingNumber(SelectedText(RecordingSamplingRateComboBox), 44100);
    FBitsPerSample = static_cast<uint8_t>(LeadingNumber(SelectedText(RecordingBitRateComboBox), 16));
    // Anything but "Mono", an empty selection included, counts as stereo.
    FChannels = SelectedText(RecordingChannelComboBox) == "Mono" ? 1 : 2;
}

void TRecSettingsForm::OkButtonClick() {
    TakeChosenValues();
    // These positions are what FormShow returns to once the dialog has been cancelled.
    savedIndexes_[0] = RecordingSamplingRateComboBox->ItemIndex();
    savedIndexes_[1] = RecordingBitRateComboBox->ItemIndex();
    savedIndexes_[2] = RecordingChannelComboBox->ItemIndex();
    SetModalResult(vcl::mrOk);
}

void TRecSettingsForm::CancelButtonClick() {
    // Stays set from here on, so each later showing starts from the saved positions. The chosen
    // values are left alone, but the lists still show what the user picked before cancelling.
    cancelledOnce_ = true;
    if (MainForm) MainForm->StandIns().RecSourceButton.SetEnabled(true);
    SetModalResult(vcl::mrCancel);
}

void TRecSettingsForm::FormShow() {
    if (cancelledOnce_) {
        // The order matters: RateChange rebuilds the bit list and BitChange the channel list, so
        // each saved position is set only after its list has been rebuilt. A position of -1 means
        // there was nothing to save.
        if (savedIndexes_[0] >= 0) {
            RecordingSamplingRateComboBox->SetItemIndex(savedIndexes_[0]);
            RateChange();
            RecordingBitRateComboBox->SetItemIndex(savedIndexes_[1]);
            BitChange();
            RecordingChannelComboBox->SetItemIndex(savedIndexes_[2]);
        }
    } else {
        // Until the first Cancel, the selection at showing is noted as the one to go back to.
        savedIndexes_[0] = RecordingSamplingRateComboBox->ItemIndex();
        savedIndexes_[1] = RecordingBitRateComboBox->ItemIndex();
        savedIndexes_[2] = RecordingChannelComboBox->ItemIndex();
    }
    if (OkButton->HandleAllocated() || Visible()) OkButton->SetFocus();
}
