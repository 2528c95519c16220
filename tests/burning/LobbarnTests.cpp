// Lobbarn.exe started as a program: the playlist it was given, as it read it, and the disc it burned.
#include "BurnSim.h"

#include <gtest/gtest.h>

namespace {

using namespace burn_test;
using testsupport::ReadAll;

// A playlist line for a path, its characters escaped as XML wants them in an attribute.
std::string RefLine(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '"': escaped += "&quot;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return "<Ref href = \"" + escaped + "\"/>\r\n";
}

struct Outcome {
    DWORD exitCode;
    std::string log;
};

// Starts Lobbarn with the playlist text (written under a name with a blank) and waits for it.
Outcome StartLobbarn(const Machine& m, const std::string& playlist) {
    std::string asx = m.folder.WriteFile("burn list.asx", playlist);
    std::string log = m.folder.Path() + "lobbarn.log";
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("KESTRUNE_LOBBARN_LOG", log.c_str());
    testsupport::ChildProcess lobbarn;
    EXPECT_TRUE(lobbarn.Start(testsupport::BinFolder() + "Lobbarn.exe", {asx}));
    EXPECT_TRUE(lobbarn.WaitForExit(30000));
    SetEnvironmentVariableA("KESTRUNE_LOBBARN_LOG", nullptr);
    EXPECT_EQ(ReadAll(log + ".asx"), playlist) << "the playlist as received";
    return {lobbarn.ExitCode(), ReadAll(log)};
}

TEST(Lobbarn, BurnsTheTracksOfAnEscapedPlaylistWithAmpersandsAndBlanks) {
    Machine m({{'F', "Sim CD-RW", "8"}});
    CreateDirectoryA((m.folder.Path() + "Rock & Roll").c_str(), nullptr);
    const std::vector<std::string> audio = {Pattern(BLOCK * 3 + 4, 11), Pattern(BLOCK, 12), Pattern(BLOCK * 2, 13)};
    const std::vector<std::string> paths = {
        m.folder.WriteFile("Rock & Roll\\Side A & B.wav", CdWave(audio[0])),
        m.folder.WriteFile("R&amp;B is literal.wav", CdWave(audio[1])),
        m.folder.WriteFile("it's here.wav", CdWave(audio[2]))};

    Outcome run = StartLobbarn(m, RefLine(paths[0]) + RefLine(paths[1]) + RefLine(paths[2]));
    EXPECT_EQ(run.exitCode, 0u);
    const std::string asx = m.folder.Path() + "burn list.asx";
    const size_t firstLineEnd = run.log.find("\r\n");
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_EQ(run.log.substr(0, 8), "command ");
    EXPECT_TRUE(run.log.substr(0, firstLineEnd).find("Lobbarn.exe \"" + asx + "\"") != std::string::npos) << run.log;
    EXPECT_EQ(run.log.substr(firstLineEnd + 2), "playlist " + asx + "\r\n" + "track " + paths[0] + "\r\ntrack " +
                                                    paths[1] + "\r\ntrack " + paths[2] + "\r\nresult 0\r\n");
    EXPECT_EQ(ReadAll(m.Image('F') + "\\image.bin"), Padded(audio[0]) + Padded(audio[1]) + Padded(audio[2]));
}

TEST(Lobbarn, ReadsReferencesAndRefusesMalformedPlaylistsWhole) {
    Machine m({{'F', "Sim CD-RW", "8"}});
    const std::string a = m.folder.WriteFile("a & b.wav", CdWave(Pattern(BLOCK, 1)));
    const std::string dir = m.folder.Path();
    struct Case {
        std::string playlist;
        std::string outcome;  // the log's last line
        std::vector<std::string> tracks;
        DWORD exitCode;
    } cases[] = {
        // Numeric references, other spacing and letter case, single quotes, a wrapping element.
        {"<asx version=\"3.0\">\n<entry><REF HREF='" + dir + "a &#38; b.wav'/></entry>\n</asx>\n", "result 0", {a}, 0},
        {"<Ref href = \"" + dir + "a &#x26; b.wav\"/>", "result 0", {a}, 0},
        // The raw name: a bare "&" is not XML, and a part of a list is never burned.
        {RefLine(a) + "<Ref href = \"" + a + "\"/>\r\n", "refused bad character reference", {}, 2},
        {"<Ref href = \"" + dir + "a &unknown; b.wav\"/>", "refused bad character reference", {}, 2},
        {"<Ref href = \"" + a + "/>", "refused unterminated href", {}, 2},
        {"<asx></asx>", "refused no tracks", {}, 2},
        // A listed file that cannot be burned reaches the burn and fails there.
        {RefLine(dir + "gone.wav"), "result " + std::to_string(FRELLIX_INVALID_FILE), {dir + "gone.wav"}, 1},
    };
    for (const Case& c : cases) {
        DeleteFileA((m.Image('F') + "\\image.bin").c_str());
        Outcome run = StartLobbarn(m, c.playlist);
        std::string tracks;
        for (const std::string& t : c.tracks) tracks += "track " + t + "\r\n";
        EXPECT_NE(run.log.find("\r\n" + tracks + c.outcome + "\r\n"), std::string::npos) << c.playlist << "\n" << run.log;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.playlist;
        EXPECT_EQ(GetFileAttributesA((m.Image('F') + "\\image.bin").c_str()) != INVALID_FILE_ATTRIBUTES, c.exitCode == 0)
            << c.playlist;
    }
}

}  // namespace
