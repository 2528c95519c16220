// The rules of the conversions that need no codec: the maps from codes to messages, the upgrade
// warning, the LAME probe's record, and the batch export's target names and space estimate.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "conversion/Mp3ToWave.h"
#include "conversion/WavToMP3Unit.h"
#include "editor/BatchExport.h"
#include "services/ErrorMessages.h"
#include "services/WaveWrite.h"

namespace {

// Walks a table of decoder codes and checks the message each one leads to. In most rows from 400
// to 432 the id is the code less 80, so 407 gives 327, while 431, the user's abort, goes to 242.
// From 433 up that offset no longer holds, and 433, 440 and the unlisted 999 share message 364.
TEST(ConvRulesTest, DecodingCodesMapToTheirMessages) {
    const struct {
        int32_t code;
        int32_t id;
        const char* text;  // the start of the text, when it matters
    } rows[] = {
        {0, 0, ""},
        {400, 320, "Error: In order to use this functionality you must have an MP3 Codec installed."},
        {407, 327, "Error: Could not Open MP3 Input."},
        {429, 349, "Error processing input file. Please make sure that the input file is not corrupt."},
        {430, 350, ""},
        {431, 242, "Warning: User has aborted the process."},
        {432, 352, ""},
        {433, 364, "An unknown error has occured in Nestovar."},
        {439, 360, "Error: Could not complete the Conversion process."},
        {440, 364, ""},
        {442, 549, ""},
        {444, 551, ""},
        {999, 364, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Mp3DecodeErrorToMessageId(row.code), TStringId(row.id)) << row.code;
        // A match found by rfind at position 0 means the message starts with the row's text. An
        // empty text matches any message, so those rows check the id alone.
        EXPECT_EQ(LoadResourceString(TStringId(row.id)).rfind(row.text, 0), 0u) << row.code;
    }
}

// Here 0 means that no message belongs to the code, which holds for 436, 437 and 509 as well as
// for success. Two codes can share a message: 431 and 507 both lead to 242, the text for an abort
// by the user.
TEST(ConvRulesTest, EncodingCodesMapToTheirMessages) {
    const struct {
        int32_t code;
        int32_t id;
    } rows[] = {{0, 0},     {400, 320}, {406, 326}, {425, 345}, {430, 350}, {431, 242}, {435, 355}, {436, 0},
                {437, 0},   {439, 362}, {496, 496}, {500, 356}, {501, 108}, {502, 357}, {503, 358}, {504, 322},
                {505, 359}, {506, 360}, {507, 242}, {508, 361}, {509, 0}};
    for (const auto& row : rows) EXPECT_EQ(Mp3EncodeErrorToMessageId(row.code), TStringId(row.id)) << row.code;
    // The encode and decode maps part at 439.
    EXPECT_EQ(LoadResourceString(TStringId(362)), "Error : Invalid MP3 file.");
    EXPECT_EQ(LoadResourceString(TStringId(358)), "Cannot load LAME encoder.");
}

// The rows cover a rate above the range, brought down from 96000 to 48000, one below it, raised
// from 8000 to 11025, and two that stay as they are. The depth becomes 16 bits from both 8 and 24.
// The channel count is kept, with words for one and two channels and a number for six.
TEST(ConvRulesTest, TheUpgradeWarningNamesTheFormatTheEncoderGets) {
    const struct {
        uint32_t rate;
        uint16_t bits, channels;
        const char* tail;
    } rows[] = {
        {96000, 16, 2, "48000 Khz, 16 bits, Stereo."},
        {8000, 8, 1, "11025 Khz, 16 bits, Mono."},
        {22050, 8, 2, "22050 Khz, 16 bits, Stereo."},
        {44100, 24, 6, "44100 Khz, 16 bits, 6 Channels."},
    };
    for (const auto& row : rows) {
        std::string text;
        FormatMp3UpgradeWarning(MakePcmFormat(row.rate, row.bits, row.channels), text);
        EXPECT_EQ(text, std::string("Warning: In order to encode the selected file to MP3, the source format will "
                                    "first be upgraded to ") + row.tail);
    }
}

// Reads the record by byte offset rather than by field name, because the encoder library sees only
// the bytes: a changed field order, width or packing would fail here even if the code still
// compiled.
TEST(ConvRulesTest, TheProbeRecordHasTheEncoderLibraryLayout) {
    const BE_CONFIG c = MakeLameProbeConfig(44100, 1, 128);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    auto at = [&](size_t offset) {
        int32_t v = 0;
        // Copying the four bytes out avoids a misaligned or wrongly typed read through a cast
        // pointer.
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    EXPECT_EQ(at(0), 256);   // BE_CONFIG_LAME
    EXPECT_EQ(at(4), 1);     // version
    EXPECT_EQ(at(8), 331);   // size
    EXPECT_EQ(at(12), 44100);
    EXPECT_EQ(at(20), 3);    // mono
    EXPECT_EQ(at(24), 128);
    EXPECT_EQ(at(28), 128);
    EXPECT_EQ(at(32), 2);    // preset
    EXPECT_EQ(at(36), 1);    // MPEG-1
    EXPECT_EQ(at(48), -1);   // private
    EXPECT_EQ(at(52), -1);   // CRC
    EXPECT_EQ(at(64), 0);    // no VBR header
    EXPECT_EQ(at(72), 4);    // VBR quality
    // The rest of the record must be zero, so a field set there by mistake shows up with its
    // offset.
    for (size_t i = 76; i < sizeof c; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(MakeLameProbeConfig(22050, 2, 64).nMode, 0);
}

// The extension is matched without regard to case, and an unknown one such as .flac stays in front
// of the new one. The dot in the folder my.music must not be taken for the start of an extension.
TEST(ConvRulesTest, BatchTargetsDropOnlyTheKnownAudioExtensions) {
    const struct {
        const char* source;
        const char* extension;
        const char* target;
    } rows[] = {
        {"C:\\music\\a.wav", ".mp3", "D:\\out\\a.mp3"},
        {"C:\\music\\a.mp3", ".mp3", "D:\\out\\a.mp3"},  // a.wav and a.mp3 meet at one target
        {"C:\\music\\Song.WAV", ".wma", "D:\\out\\Song.wma"},
        {"C:\\music\\x.ogg", ".mp3", "D:\\out\\x.mp3"},
        {"C:\\music\\x.flac", ".mp3", "D:\\out\\x.flac.mp3"},
        {"C:\\my.music\\noext", ".mp3", "D:\\out\\noext.mp3"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(BatchExportTargetName("D:\\out", row.source, row.extension), row.target) << row.source;
        // A folder that already ends in a backslash must give the same target, without a doubled
        // separator.
        EXPECT_EQ(BatchExportTargetName("D:\\out\\", row.source, row.extension), row.target) << row.source;
    }
}

TEST(ConvRulesTest, BatchSpaceIsTheSizeAt320KbitPlusATenth) {
    // One minute of CD audio: 10,584,000 bytes; at 320 kbit/s 2,400 units of 1,000 bytes, plus 240.
    EXPECT_EQ(BatchExportSpaceNeeded({{10584000, 44100, 16, 2}}), 2640u);
    // Sizes beyond 32 bits are summed without wrapping; a format without a rate adds nothing.
    const uint64_t huge = 6ull * 1024 * 1024 * 1024;
    // The first file gives 32,212,254 units and a tenth of 3,221,225. The last one, 100 bytes at
    // 1,411,200 bits per second, comes to less than one unit and vanishes in the whole-number
    // division. The file with rate 0 has to be passed over before the division by its bit rate.
    EXPECT_EQ(BatchExportSpaceNeeded({{huge, 8000, 8, 1}, {huge, 0, 16, 2}, {100, 44100, 16, 2}}),
              huge * 320 / 64000 + huge * 320 / 64000 * 10 / 100);
}

}  // namespace
