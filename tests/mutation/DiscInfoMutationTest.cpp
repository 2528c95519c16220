// Mutated answers of the CD information service for the control's readers: the match list of a query
// and a disc's entry. What they claim must be in the bytes: matches whose words are in the answer, and an
// entry that holds no more text than the answer and at most 99 titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiscInfo.h"
#include "Mutation.h"
#include "TestSupport.h"

using namespace mutation;

namespace {

Seed TextSeed(const std::string& name, const std::string& text) { return Seed{name, Bytes(text.begin(), text.end()), {}}; }

std::vector<Seed> AnswerSeeds() {
    return {TextSeed("one match", "200 rock 10000e03 The Band / First Record\r\n"),
            TextSeed("list", "211 close matches\r\nrock 10000e03 A / B\r\njazz 10000e04 C / D\r\n.\r\n"),
            TextSeed("entry", "210 rock 10000e03 CD database entry follows\r\n# xmcd\r\nDTITLE=The Band / First\r\n"
                              "DTITLE= Record\r\nDYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=Opening\r\nTTITLE1=Two \\\\ a\\nb\r\n"
                              "TTITLE98=Last\r\n.\r\n"),
            // UTF-8 at the service's protocol level: mutations make invalid sequences too.
            TextSeed("entry in UTF-8", "210 misc 20000e02 CD database entry follows\r\n"
                                       "DTITLE=Caf\xc3\xa9 / \xc3\x91and\xc3\xba\r\nTTITLE0=\xe2\x82\xac uno\r\n.\r\n")};
}

class DiscInfoMutation : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
};

TEST_F(DiscInfoMutation, ServiceAnswers) {
    std::vector<Parser> parsers;
    parsers.push_back({"CD information query answer", [](const Bytes& in, const std::string&) {
        const std::string text(in.begin(), in.end());
        std::vector<cdinfo::TMatch> matches;
        if (cdinfo::ParseQueryAnswer(text, matches) < 0) return Verdict::Refused();
        for (const cdinfo::TMatch& m : matches)
            if (m.category.empty() || text.find(m.category) == std::string::npos || text.find(m.discId) == std::string::npos)
                return Verdict::Wrong("a match whose words are not in the answer");
        return Verdict::Accepted();
    }});
    parsers.push_back({"CD information disc entry", [](const Bytes& in, const std::string&) {
        cdinfo::TDiscEntry e;
        if (!cdinfo::ParseDiscEntry(std::string(in.begin(), in.end()), e)) return Verdict::Refused();
        if (e.titles.size() > cdinfo::kMaxTracks) return Verdict::Wrong(std::to_string(e.titles.size()) + " titles");
        // A disc title without " / " is both the artist and the album.
        size_t text = e.artist.size() + (e.album == e.artist ? 0 : e.album.size()) + e.genre.size() + e.year.size();
        for (const std::string& t : e.titles) text += t.size();
        if (text > in.size()) return Verdict::Wrong("more text than the answer holds");
        // The rows and tags get each text in the code page: a character takes at most two bytes there.
        std::vector<std::string> fields = e.titles;
        for (const std::string* f : {&e.artist, &e.album, &e.genre, &e.year}) fields.push_back(*f);
        for (const std::string& f : fields)
            if (cdinfo::CodePageText(cdinfo::ServiceText(f)).size() > 2 * f.size())
                return Verdict::Wrong("a text grew in the code page");
        return Verdict::Accepted();
    }});
    ExpectNothingWrong(RunParsers(AnswerSeeds(), InputsPerParser(), folder.Path(), parsers));
}

}  // namespace
