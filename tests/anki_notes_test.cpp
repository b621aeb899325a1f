// What both Anki files take from the library: the deck's name and the note ids.
#include "formats/anki_notes.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace ciku {
namespace {

TEST(AnkiNoteGuid, IsTheSameOnEveryExportAndDiffersByDeckWordAndOccurrence)
{
    // A fixed value, worked out apart from this code: an id that changed
    // between versions would make a second import add copies.
    EXPECT_EQ(ankiNoteGuid("CET4", "abandon", 1), "ciku-34052eb566cdae80");
    // Two libraries whose first entries are the same are two notes.
    EXPECT_EQ(ankiNoteGuid("CET6", "abandon", 1), "ciku-c0a18d21055f8923");
    const std::set<std::string> ids = {
        ankiNoteGuid("CET4", "abandon", 1), ankiNoteGuid("CET4", "abandon", 2), ankiNoteGuid("CET6", "abandon", 1),
        ankiNoteGuid("CET4", "abando", 1),  ankiNoteGuid("CET", "4abandon", 1),
    };
    EXPECT_EQ(ids.size(), 5u);
}

// A deck's cards take a region at least twice their number, never less than
// 2^21 ids, with room after it for the cards moved past its end, all within
// Anki's range; notes and decks stay in the range too, around its end.
TEST(AnkiIds, RegionsAndNumbersStayWithinAnkisRange)
{
    const std::int64_t end = ankiFirstId + ankiIdSpan;
    for (const auto& [deck, cards, size] : std::vector<std::tuple<std::string, std::uint64_t, std::int64_t>>{
             {"CET4", 0, 1 << 21},
             {"CET4", 4500, 1 << 21},
             {"CET6", std::uint64_t{1} << 20, 1 << 21},
             {"big", (std::uint64_t{1} << 20) + 1, 1 << 22},
             {"huge", 33'554'429, std::int64_t{1} << 26},
         }) {
        SCOPED_TRACE(deck + " " + std::to_string(cards));
        const TAnkiIdRegion region = ankiCardRegion(deck, cards);
        EXPECT_EQ(region.size, size);
        EXPECT_GE(region.first, ankiFirstId);
        EXPECT_LE(region.first + region.size + static_cast<std::int64_t>(cards), end);
    }
    EXPECT_EQ(ankiCardRegion("CET4", 10).first, ankiCardRegion("CET4", 4500).first);
    EXPECT_NE(ankiCardRegion("CET4", 10).first, ankiCardRegion("CET6", 10).first);
    EXPECT_GE(ankiCardOffset("ciku-34052eb566cdae80"), 0);
    for (const std::int64_t position : {std::int64_t{1}, ankiIdSpan, 3 * ankiIdSpan + 7}) {
        const std::int64_t id = ankiNoteNumber("CET4", position);
        EXPECT_GE(id, ankiFirstId);
        EXPECT_LT(id, end);
    }
    EXPECT_EQ(ankiNoteNumber("CET4", 2), ankiNoteNumber("CET4", 1) + 1);
    EXPECT_GE(ankiDeckNumber("CET4"), ankiFirstId);
    EXPECT_LT(ankiDeckNumber("CET4"), end);
}

struct DeckCase {
    std::string title; // UTF-8, as decoded
    std::string libraryFile;
    std::string deck;
};

TEST(AnkiDeckName, IsTheTitleOrTheFileNameAsAnkiStoresIt)
{
    const std::vector<DeckCase> cases = {
        {"CET4 词汇", "lib.gds", "CET4 词汇"},
        {"  spaced  ", "lib.gds", "spaced"},
        {"\u3000词汇\u3000", "lib.gds", "词汇"}, // ideographic spaces
        {"", "cet-6.gds", "cet-6"},
        {" :: ", "/some/folder/my words.gds", "my words"},
        {"", "archive.tar.gds", "archive.tar"},
        {"", "noextension", "noextension"},
        {"a\tb\x01" "c", "lib.gds", "abc"},
        {"R&D \"x\"", "lib.gds", "R&D \"x\""},
        {"Top::Sub", "lib.gds", "Top::Sub"},
        {"Top :: Sub::", "lib.gds", "Top::Sub"},
        {"a::::b", "lib.gds", "a::blank::b"},
        {"\uF92C", "lib.gds", "\u90CE"}, // a compatibility ideograph GBK holds
        {"2002", "lib.gds", "2002 词库"},
        {"", "12.gds", "12 词库"},
        {"-7", "lib.gds", "-7 词库"},
        {"2002a", "lib.gds", "2002a"},
    };
    for (const DeckCase& c : cases)
        EXPECT_EQ(ankiDeckName(c.title, c.libraryFile), c.deck) << ::testing::PrintToString(c.title);
#ifndef _WIN32
    // A file name is just bytes here, and the file must stay UTF-8.
    EXPECT_EQ(ankiDeckName("", "bad\xFFname.gds"), "bad\uFFFDname");
#endif
}

} // namespace
} // namespace ciku
