// The string table and the messages: the code tables, the texts as the program shows them, and the
// message function through the message-box seam.
#include <gtest/gtest.h>

#include <set>

#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"

namespace {

// Ids that are legal but have no text: showing them shows nothing.
const std::set<int> kSilentIds = {0, 1, 411, 412, 413, 414, 415, 417, 440};

// Several engine codes share one text: 103, 115, 116, 202, 304, 309 and 357 all give id 104. A
// code without a row of its own must land on 100, which the last line checks with numbers beyond
// the table (999), below it (-1) and in its gaps (111, 112, 200). Code 0 gives id 0, which has no
// text, so a successful call shows nothing.
TEST(ErrorTables, CorvashCodes) {
    const struct {
        int code, id;
    } cases[] = {
        {0, 0},     {100, 101}, {101, 102}, {102, 103}, {103, 104}, {115, 104}, {116, 104}, {202, 104}, {304, 104},
        {309, 104}, {357, 104}, {104, 105}, {107, 105}, {105, 106}, {106, 107}, {108, 109}, {353, 109}, {109, 110},
        {110, 111}, {355, 111}, {113, 112}, {114, 113}, {117, 114}, {150, 437}, {151, 372}, {152, 373}, {153, 438},
        {154, 380}, {155, 381}, {201, 115}, {203, 116}, {204, 117}, {205, 118}, {206, 119}, {207, 120}, {301, 121},
        {302, 122}, {303, 123}, {305, 124}, {306, 125}, {307, 126}, {308, 127}, {310, 128}, {311, 129}, {312, 130},
        {313, 131}, {314, 132}, {315, 133}, {316, 134}, {317, 135}, {318, 136}, {319, 137}, {320, 138}, {321, 139},
        {322, 439}, {350, 428}, {351, 429}, {352, 161}, {354, 430}, {356, 164}, {358, 431}, {359, 432}, {360, 440},
        {999, 100}, {111, 100}, {112, 100}, {-1, 100},  {200, 100},
    };
    // The cast lets the table hold plain numbers, including ones that stand for no engine code.
    // The code is streamed into the failure message because the line number alone would not tell
    // which row failed.
    for (auto c : cases)
        EXPECT_EQ(Value(CorvashErrorToStringId(TEngineCode(c.code))), c.id) << c.code;
}

// The fallback here is 168, checked with 122, 100 and -5. Codes 114, 115, 116, 118, 119 and 121
// lead to ids 411 to 415 and 417, which are listed in kSilentIds, and 112 shares id 0 with
// success. These mappings stay distinct even though their ids show nothing, so do not fold them
// into 0.
TEST(ErrorTables, DisplayCodes) {
    const struct {
        int code, id;
    } cases[] = {
        {0, 0},     {112, 0},   {101, 103}, {102, 108}, {103, 161}, {104, 109}, {105, 111}, {106, 104}, {107, 165},
        {108, 164}, {109, 158}, {110, 129}, {111, 166}, {113, 105}, {114, 411}, {115, 412}, {116, 413}, {117, 369},
        {118, 414}, {119, 415}, {120, 368}, {121, 417}, {122, 168}, {100, 168}, {-5, 168},
    };
    for (auto c : cases)
        EXPECT_EQ(Value(DisplayErrorToStringId(TDisplayCode(c.code))), c.id) << c.code;
}

// This mapper falls back to 385, for a small number such as 1 as well as for 100 and 117. Its ids
// overlap those of the engine table: code 102 gives 372 just as engine code 151 does, so a change
// to one text can alter what both sources report.
TEST(ErrorTables, OspalinCodes) {
    const struct {
        int code, id;
    } cases[] = {
        {0, 0},     {101, 104}, {102, 372}, {103, 373}, {104, 374}, {105, 375}, {106, 376},
        {107, 377}, {108, 378}, {109, 379}, {110, 380}, {111, 381}, {112, 382}, {113, 383},
        {114, 384}, {115, 435}, {116, 436}, {117, 385}, {100, 385}, {1, 385},
    };
    // The code goes in as a bare int, where the two mappers above need a cast to their own code
    // type.
    for (auto c : cases)
        EXPECT_EQ(Value(OspalinErrorToStringId(c.code)), c.id) << c.code;
}

// The ids are collected from the mappers themselves, not copied from the tables above, so a new
// mapping whose text was forgotten fails here without anyone adding a row. The set folds the many
// codes that fall back to 100, 168 or 385 into one check each.
TEST(StringTable, EveryIdTheCodeCanShowHasText) {
    std::set<int> ids;
    // The range starts below zero and runs well past the highest code in the tables, 999, so the
    // fallback ids are collected along with the mapped ones.
    for (int code = -10; code < 1200; ++code) {
        ids.insert(Value(CorvashErrorToStringId(TEngineCode(code))));
        ids.insert(Value(DisplayErrorToStringId(TDisplayCode(code))));
        ids.insert(Value(OspalinErrorToStringId(code)));
    }
    // The codes of the utilities and of the one-shot WAVE functions are ids themselves.
    for (int id :
         {104, 129, 148, 149, 150, 151, 152, 153, 160, 170, 171, 172, 173, 174, 175, 176, 103, 108, 161, 109, 111, 164})
        ids.insert(id);
    for (int id : ids) {
        // The check works in both directions. A reachable id without text must be listed in
        // kSilentIds, and an id listed there must not gain a text, or the message function would
        // begin to show a box for it.
        if (kSilentIds.count(id))
            EXPECT_EQ(LoadResourceString(TStringId(id)), "") << id;
        else
            EXPECT_NE(LoadResourceString(TStringId(id)), "") << id;
    }
}

// Texts are compared character for character, with their spelling, double spaces and line breaks,
// so an edit in the string table needs the same edit here. An error number inside a text is part
// of that text and is not worked out from the id: 380 prints 372 and 381 prints 373.
TEST(StringTable, TextsAreExact) {
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {100,
         "An unknown error has occured in CorvashDLL. \nPlease contact Arvane Audio technical support. Error code 100"},
        {104,
         "Error : Could not allocate enough memory. Your system might be low on resources.  Please close other "
         "applications and try again. Error code 104"},
        {108, "File Format not Supported by %s."},
        {110,
         "Error : Not a PCM Wave file. Non-PCM wave files are not supported. Please choose a PCM format wave file. "
         "\nFor more information please contact Arvane Audio technical support. \nError code 110"},
        {129, "Warning: User has aborted the process."},
        {148, "Error : File %s does not exists. Error code 148"},
        {184, "Error : The file %s does not exist."},
        {196,
         "Error: An unexpected error occurred during CD Ripping. If the problem persists, please contact Arvane Audio "
         "Support.\nError Code : %d"},
        {205, "Error: Could not make a required call into the ripping.dll. Error code : A004."},
        {215, "Error: Could not make a required call into the Dovrik.dll. Error code : B007."},
        {220, "Disc is not submited."},
        {245,
         "Error: No CD-Writer device detected.  A CD-Writer device is required for this feature to work. Either you "
         "don't have a CD-Writer device,it is not installed correctly, or your CD-Writer device is not compatible with "
         "Windows Media Player 7."},
        {248,
         "Error: Could not obtain CD-Writer capabilities. Your CD-Writer might not be compatible with with this "
         "program. Please contact ArvaneAudio Support."},
        {259,
         "Error: Could not initialize the disc. Pleas make sure there is a blank disc in the CD-Writer, and try "
         "again."},
        {266,
         "Error: Could not make a required call into the Dovrik.dll. Error code : C006. Please contact ArvaneAudio "
         "Support for more information."},
        {282,
         "Error: Could not make a required call into the Dovrik.dll. Error code : C022. Please contact ArvaneAudio "
         "Support for more information."},
        {311,
         "Error: No CD-Writer device detected.  A CD-Writer device is required for this feature to work. Either you "
         "don't have a CD-Writer device or it is not installed correctly. "},
        {374,
         "Mixer Error: No mixer found with the selected playback device. Either change the playback device from "
         "File->Preferences menu item or you will not been able to use mixer functionality."},
        {380,
         "Mixer Error : Could not get recording device description. Please contact Arvane Audio technical support. "
         "Error code 372"},
        {381,
         "Mixer Error : Invalid input device index. Please try choosing some other recording device from "
         "File->Preferences menu item. Please contact Arvane Audio technical support. Error code 373"},
        {390,
         "Error: Unable to show effect user interface dialog. The system might be low on resources  Please try again. "
         "If the problem persists, please contact Arvane Audio Support."},
        {408,
         "Error: Exception while getting effect infromation.  Please try again. If the problem persists, please "
         "contact Arvane Audio Support."},
        {421, "Please restart the program in order to set the temporary files path."},
        {426,
         "Do you want to add the file %s to the list of tracks to be burned? Save the file before loading for "
         "Burning! "},
        {433, "Do you wish to record in the currently open file?"},
        {434,
         "%s is busy performing some task. Please make sure that %s is idle, and try to open this file again.\r\n"},
        {441,
         "Error: Invalid Temporary file location. %s will store temp files at '%s'. To change Temporary file location "
         "go to File->Preferences."},
        {453,
         "Error: Could not create output file. Please make sure that there is enough room on disk for porcessing audio "
         "files. Error code 453"},
        {454,
         "Error processing input file. Please make sure that the input file is not corrupt. If the problem persists, "
         "please contact Arvane Audio Support. Error code 454"},
        {457,
         "Error : Could not suggest destination format. Please choose other fomrat. If the problem persists, please "
         "contact Arvane Audio Support. Error code 457"},
        {467,
         "Error Writing to Disk. Please make sure that there is enough room on disk for processing audio files. Error "
         "code 467"},
        {476,
         "Error Writing to Disk. Please make sure that there is enough room on disk for processing audio files. Error "
         "code 476"},
        {529, "Failed to create image for burning Error code : 6062"},
        {557,
         "Warning: In order to encode the selected file to MP3, the source format will first be upgraded to %d Khz, %d "
         "bits, %s."},
    };
    // The loaded text is still unformatted, which is why the rows contain raw %s and %d. Filling
    // them in is the work of ShowResourceMessage.
    for (auto c : cases)
        EXPECT_EQ(LoadResourceString(TStringId(c.id)), c.text) << c.id;
}

TEST(StringTable, SilentIdsHaveNoText) {
    for (int id : kSilentIds)
        EXPECT_EQ(LoadResourceString(TStringId(id)), "") << id;
    EXPECT_EQ(LoadResourceString(TStringId(-1)), "");
    // 70000 does not fit in 16 bits and would become 4464 if it were cut to them, as -1 would
    // become 65535. Both must come back empty instead of finding the text of some other id.
    EXPECT_EQ(LoadResourceString(TStringId(70000)), "");
}

// Records the boxes shown through the seam; answers IDOK.
class MessageBoxes : public ::testing::Test {
  protected:
    // One recorded call of the hook. The window handle is dropped, so these tests say nothing
    // about the owner window of a box.
    struct Box {
        std::string text, caption;
        unsigned flags;
    };
    // Filled in the order of the calls. The framework builds a new fixture for each test, so it
    // starts empty.
    std::vector<Box> boxes;
    void SetUp() override {
        // While the hook is set the boxes are recorded and the test run does not stop to wait for
        // a click. The lambda holds this, so it must not stay installed longer than the fixture
        // lives.
        vcl::SetMessageBoxHook([this](HWND, const std::string& text, const std::string& caption, unsigned flags) {
            boxes.push_back({text, caption, flags});
            return IDOK;
        });
    }
    // Runs even after a failed ASSERT in the test body, so the hook is taken out before the object
    // it points to is destroyed.
    void TearDown() override { vcl::SetMessageBoxHook(nullptr); }
};

TEST_F(MessageBoxes, TextCaptionAndFlags) {
    ShowResourceMessage(TStringId(129), MB_ICONERROR);
    // An ASSERT and not an EXPECT, because the next lines index the vector and would read past its
    // end if no box had been shown.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Warning: User has aborted the process.");
    EXPECT_EQ(boxes[0].caption, "Arvane Audio Kestrune");
    EXPECT_EQ(boxes[0].flags, static_cast<unsigned>(MB_ICONERROR));
    ShowResourceMessage(TStringId(421), MB_ICONINFORMATION | MB_OK);
    ASSERT_EQ(boxes.size(), 2u);
    // MB_OK is 0, so the expected value equals MB_ICONINFORMATION alone. The flags must arrive as
    // given, with nothing added.
    EXPECT_EQ(boxes[1].flags, static_cast<unsigned>(MB_ICONINFORMATION | MB_OK));
}

// An empty text has to suppress the box altogether, since a box with a caption and no message
// would only puzzle the user.
TEST_F(MessageBoxes, IdsWithoutTextShowNothing) {
    for (int id : kSilentIds)
        ShowResourceMessage(TStringId(id), MB_ICONERROR);
    // Engine code 360 maps to id 440, which has no text. Passing arguments must not bring up a box
    // for it either.
    ShowResourceMessage(CorvashErrorToStringId(TEngineCode(360)), {"ignored"}, MB_ICONERROR);
    // These codes map to 411, 412, 413, 414, 415, 417, 0 and 0, in that order, and all of them are
    // silent.
    for (int code : {114, 115, 116, 118, 119, 121, 112, 0})
        ShowResourceMessage(DisplayErrorToStringId(TDisplayCode(code)), MB_ICONERROR);
    EXPECT_TRUE(boxes.empty());
    // The counter-check: code 117 maps to 369, which has text. Without it the test would also pass
    // if the hook recorded nothing at all.
    ShowResourceMessage(DisplayErrorToStringId(TDisplayCode(117)), MB_ICONERROR);
    EXPECT_EQ(boxes.size(), 1u);
}

// The call without an argument list shows the text as stored, so box 0 keeps its %s. With a list
// the placeholders are filled from left to right, as the two of text 441 show: first the program,
// then the folder.
TEST_F(MessageBoxes, FormattedOnlyWithArguments) {
    ShowResourceMessage(TStringId(108), MB_ICONERROR);
    ShowResourceMessage(TStringId(108), {"Arvane Audio Kestrune"}, MB_ICONERROR);
    ShowResourceMessage(TStringId(184), {"C:\\Music\\song.wav"}, MB_ICONERROR);
    // A number in the list fills a %d, so one argument list can carry both strings and integers.
    ShowResourceMessage(TStringId(196), {42}, MB_ICONERROR);
    ShowResourceMessage(TStringId(441), {"Kestrune", "C:\\TEMP\\"}, MB_ICONERROR);
    ShowResourceMessage(TStringId(104), MB_ICONERROR);
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0].text, "File Format not Supported by %s.");
    EXPECT_EQ(boxes[1].text, "File Format not Supported by Arvane Audio Kestrune.");
    EXPECT_EQ(boxes[2].text, "Error : The file C:\\Music\\song.wav does not exist.");
    EXPECT_EQ(boxes[3].text,
              "Error: An unexpected error occurred during CD Ripping. If the problem persists, please contact Arvane "
              "Audio Support.\nError Code : 42");
    EXPECT_EQ(boxes[4].text,
              "Error: Invalid Temporary file location. Kestrune will store temp files at 'C:\\TEMP\\'. To change "
              "Temporary file location go to File->Preferences.");
    EXPECT_EQ(boxes[5].text, LoadResourceString(TStringId(104)));
}

// An argument is inserted once and the result is not scanned again. With a second pass the %% in
// the file name would shrink to %, and %s or %n would reach for arguments that do not exist. File
// names come from the user and may contain such sequences.
TEST_F(MessageBoxes, ArgumentsAreNeverFormats) {
    ShowResourceMessage(TStringId(184), {"C:\\odd %s %d %n %x %% name.wav"}, MB_ICONERROR);
    ShowResourceMessage(TStringId(108), {"%s%s%s%s%s%s%s%s"}, MB_ICONERROR);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Error : The file C:\\odd %s %d %n %x %% name.wav does not exist.");
    EXPECT_EQ(boxes[1].text, "File Format not Supported by %s%s%s%s%s%s%s%s.");
}

// When the list does not fit the text, the raw text is shown and the message is not lost. The two
// cases are a string offered to %d and one argument offered to two %s.
TEST_F(MessageBoxes, UnsuitableArgumentsStillShowTheText) {
    ShowResourceMessage(TStringId(196), {"not a number"}, MB_ICONERROR);
    ShowResourceMessage(TStringId(441), {"only one"}, MB_ICONERROR);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, LoadResourceString(TStringId(196)));
    // Neither placeholder is filled: the one argument that was supplied does not appear either, so
    // the text is formatted completely or not at all.
    EXPECT_EQ(boxes[1].text, LoadResourceString(TStringId(441)));
}

}  // namespace
