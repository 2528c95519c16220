// The recording format dialog against a fake device: the lists offer only what the device accepts.
#include <gtest/gtest.h>

#include "editor/RecSettings.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace editstest {
namespace {

// Accepts every 16-bit format except at 44100 Hz, where it records 8-bit mono and stereo only.
bool EightBitAt44100(int, const WAVEFORMATEX& f) {
    // The derived fields must agree with the basic ones, so a dialog that fills them in wrongly is
    // offered nothing. 16-bit stereo at 8000 Hz passes only with a block of 4 bytes and 32000
    // bytes per second.
    if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8) || f.nAvgBytesPerSec != f.nBlockAlign * f.nSamplesPerSec)
        return false;
    if (f.nSamplesPerSec == 44100) return f.wBitsPerSample == 8;
    // Rates above 22050 Hz other than 44100 are refused, which is why 44100 Hz ends the expected
    // list.
    return f.wBitsPerSample == 16 && f.nSamplesPerSec <= 22050;
}
bool Nothing(int, const WAVEFORMATEX&) { return false; }

std::vector<std::string> Texts(vcl::TComboBox* box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box->Items().Count(); ++i) texts.push_back(box->Items().Strings(i));
    return texts;
}

class RecSettingsTest : public ::testing::Test {
protected:
    // The query is a static pointer shared by every dialog, so a fake left in place would answer
    // in later tests too.
    void TearDown() override { TRecSettingsForm::QueryRecordingFormat = saved_; }
    // Read while the fixture is constructed, before a test body puts its fake in.
    bool (*saved_)(int, const WAVEFORMATEX&) = TRecSettingsForm::QueryRecordingFormat;
};

TEST_F(RecSettingsTest, OnlyTheAcceptedBitsAreOfferedForARate) {
    TRecSettingsForm::QueryRecordingFormat = EightBitAt44100;
    TRecSettingsForm dialog(vcl::Application);
    EXPECT_EQ(Texts(dialog.RecordingSamplingRateComboBox),
              (std::vector<std::string>{"8000 Hz", "11025 Hz", "12000 Hz", "16000 Hz", "22050 Hz", "44100 Hz"}));
    // Six rates, each with one accepted bit depth in mono and stereo: 6 x 1 x 2 = 12. Mono comes
    // before stereo within a rate.
    ASSERT_EQ(dialog.FFormats.size(), 12u);
    EXPECT_EQ(dialog.FFormats[0].SampleRate, 8000u);
    EXPECT_EQ(dialog.FFormats[0].Channels, 1);
    EXPECT_EQ(dialog.FFormats[1].Channels, 2);
    // 44100 Hz was chosen at creation; its only bits are 8.
    EXPECT_EQ(dialog.FSampleRate, 44100);
    EXPECT_EQ(Texts(dialog.RecordingBitRateComboBox), (std::vector<std::string>{"8 Bit"}));
    EXPECT_EQ(dialog.FBitsPerSample, 8);
    EXPECT_EQ(dialog.FChannels, 2);

    // Index 1 is 11025 Hz, where the fake takes 16 bits only, so the bit list has to change from 8
    // to 16.
    dialog.RecordingSamplingRateComboBox->SetItemIndex(1);
    dialog.RateChange();
    EXPECT_EQ(Texts(dialog.RecordingBitRateComboBox), (std::vector<std::string>{"16 Bit"}));
    EXPECT_EQ(Texts(dialog.RecordingChannelComboBox), (std::vector<std::string>{"Mono", "Stereo"}));
    // Index 0 is Mono. FChannels was 2 until now, so the 1 checked below proves that the choice
    // was taken over.
    dialog.RecordingChannelComboBox->SetItemIndex(0);
    dialog.OkButtonClick();
    EXPECT_EQ(dialog.ModalResult(), vcl::mrOk);
    EXPECT_EQ(dialog.FSampleRate, 11025);
    EXPECT_EQ(dialog.FBitsPerSample, 16);
    EXPECT_EQ(dialog.FChannels, 1);
}

TEST_F(RecSettingsTest, ADeviceWithoutFormatsYieldsTheDefaults) {
    // The fake goes in before the dialog is built, because the lists are already filled when the
    // constructor returns.
    TRecSettingsForm::QueryRecordingFormat = Nothing;
    TRecSettingsForm dialog(vcl::Application);
    EXPECT_TRUE(Texts(dialog.RecordingSamplingRateComboBox).empty());
    // With nothing to select in the lists, OK must still leave a complete format behind.
    dialog.OkButtonClick();
    EXPECT_EQ(dialog.FSampleRate, 44100);
    EXPECT_EQ(dialog.FBitsPerSample, 16);
    EXPECT_EQ(dialog.FChannels, 2);
}

}  // namespace
}  // namespace editstest
