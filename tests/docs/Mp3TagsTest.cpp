// The tags an MP3 document starts with: an ID3v1-only file gets an ID3v2 object filled from it, and MP3
// files tagged by other programs open through the editor's own open, whatever shape their tag has.
#include <gtest/gtest.h>

#include <string>

#include "CodecTest.h"
#include "DocsFixture.h"
#include "TaggedMp3.h"
#include "TestSupport.h"
#include "Watchdog.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "conversion/Mp3ToWave.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "vcl/Forms.h"

namespace {

std::string Field(const std::string& text, size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    return field;
}

// Some audio bytes and an ID3v1.1 tag.
std::string Mp3WithId3v1() {
    std::string bytes(2000, '\x55');
    bytes += "TAG" + Field("Title One", 30) + Field("Some Artist", 30) + Field("An Album", 30) + Field("1999", 4) +
             Field("a comment", 28);
    bytes.push_back('\0');
    bytes.push_back('\x07');  // track
    bytes.push_back('\x01');  // genre byte
    return bytes;
}

TEST(Mp3DocumentTags, AnId3v1TagFillsTheId3v2Object) {
    testsupport::TempFolder folder;
    const std::string path = folder.WriteFile("v1only.mp3", Mp3WithId3v1());
    TLoadedFilesInfoStruct document;
    ASSERT_EQ(ReadMp3DocumentTags(document, path), TStringId::None);
    ASSERT_NE(document.Id3v2.get(), nullptr);
    ASSERT_NE(document.Id3v1.get(), nullptr);
    EXPECT_FALSE(document.Id3v2->TagFound());
    EXPECT_EQ(document.Id3v2->Title(), "Title One");
    EXPECT_EQ(document.Id3v2->Artist(), "Some Artist");
    EXPECT_EQ(document.Id3v2->Album(), "An Album");
    EXPECT_EQ(document.Id3v2->Year(), "1999");
    EXPECT_EQ(document.Id3v2->Comment(), "a comment");
    EXPECT_EQ(document.Id3v2->Track(), 7);
    std::string genre;
    document.Id3v1->GenreName(genre);
    EXPECT_EQ(document.Id3v2->Genre(), genre);
    EXPECT_EQ(document.Id3v2->Composer(), "");
    EXPECT_EQ(document.Id3v2->Link(), "");
}

TEST(Mp3DocumentTags, AFileWithoutTagsKeepsNoTagObjects) {
    testsupport::TempFolder folder;
    const std::string path = folder.WriteFile("bare.mp3", std::string(3000, '\x55'));
    TLoadedFilesInfoStruct document;
    ASSERT_EQ(ReadMp3DocumentTags(document, path), TStringId::None);
    EXPECT_EQ(document.Id3v2.get(), nullptr);
    EXPECT_EQ(document.Id3v1.get(), nullptr);
}

class TaggedMp3OpenTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        if (!testsupport::MissingBeside({"Nestovar.dll"}).empty()) GTEST_SKIP() << "Nestovar.dll is not built beside the test";
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
    }
    void TearDown() override {
        DocsTest::TearDown();
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
    }
};

// Each shape through File > Open's own path: the decoding under its progress window, the bit rate and the
// tags. Every file becomes a document of the stream's length within a bound, its comment and title read,
// and no message is shown.
TEST_F(TaggedMp3OpenTest, EveryTagShapeOpensAsADocumentWithItsSongInformation) {
    codectest::EncodeMp3(files.Path() + "stream.mp3", codectest::Sine(44100, 2, 44100 * 2, 1000.0, 0.5), 128);
    testsupport::Watchdog dog(60000);
    int n = 0;
    for (const codectest::TaggedMp3& shape : codectest::TaggedMp3Shapes(testsupport::ReadAll(files.Path() + "stream.mp3"))) {
        SCOPED_TRACE(shape.name);
        const std::string path = files.WriteFile("tagged " + std::to_string(++n) + ".mp3", shape.bytes);
        dog.Arm("opening an MP3 with " + shape.name);
        const TResult opened = form->OpenDocument(path);
        dog.Disarm();
        ASSERT_TRUE(opened.Ok()) << opened.Code();
        const TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->SourcePath, path);
        EXPECT_EQ(document->SourceFormat, sfMp3);
        EXPECT_NEAR(double(document->FileInfo.milliseconds), 2000.0, 80.0);
        EXPECT_NEAR(document->BitRate, 128, 4);
        ASSERT_NE(document->Id3v2, nullptr);
        ASSERT_NE(document->Id3v1, nullptr);
        EXPECT_TRUE(document->Id3v2->TagFound());
        EXPECT_EQ(document->Id3v2->Comment(), shape.comment);
        EXPECT_EQ(document->Id3v2->Title(), shape.title);
        EXPECT_EQ(document->Id3v1->Comment(), shape.comment);
        EXPECT_TRUE(boxes->Boxes().empty()) << boxes->Boxes().front().text;
        boxes->Clear();
        CloseAll();
    }
}

}  // namespace
