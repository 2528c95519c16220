// The tags an MP3 document starts with: an ID3v1-only file gets an ID3v2 object filled from it.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "editor/Documents.h"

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
    delete document.Id3v2.get();
    delete document.Id3v1.get();
}

TEST(Mp3DocumentTags, AFileWithoutTagsKeepsNoTagObjects) {
    testsupport::TempFolder folder;
    const std::string path = folder.WriteFile("bare.mp3", std::string(3000, '\x55'));
    TLoadedFilesInfoStruct document;
    ASSERT_EQ(ReadMp3DocumentTags(document, path), TStringId::None);
    EXPECT_EQ(document.Id3v2.get(), nullptr);
    EXPECT_EQ(document.Id3v1.get(), nullptr);
}

}  // namespace
