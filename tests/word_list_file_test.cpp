// The word list over the table of awkward libraries and several libraries.
#include "formats/anki_package_file.h"
#include "anki_package_reader.h"
#include "anki_reader.h"
#include "formats/anki_text_file.h"
#include "command_run.h"
#include "failure_text.h"
#include "format_choice.h"
#include "library_builder.h"
#include "formats/occurrence_counter.h"
#include "formats/table_file.h"
#include "formats/word_list_file.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ciku {
namespace {

namespace fs = std::filesystem;
using test_support::AwkwardLibrary;
using test_support::Entry;
using test_support::LibraryBuilder;
using test_support::LibraryCase;
using test_support::ScratchFolder;
using test_support::SeveralLibraries;
using test_support::TemporaryFolderOverride;
using test_support::awkwardLibraries;

TEST_P(AwkwardLibrary, WordListHoldsEachWordOnceOnALineOfItsOwn)
{
    TWordListFormat format;
    const TConversionResult result = convert(format, folder / "out.words.txt");
    std::string expected;
    std::set<std::string> seen;
    for (const Entry* entry : entriesWithWords()) {
        if (seen.insert(entry->wordLine).second)
            expected += entry->wordLine + "\n";
    }
    const std::string file = test_support::readFile(folder / "out.words.txt");
    EXPECT_EQ(file, expected);
    EXPECT_FALSE(file.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(file.find("\n\n"), std::string::npos);
    EXPECT_EQ(result.leftOutCount, GetParam().recordCount() - entriesWithWords().size());
    // A few words: a small table, whatever the records.
    EXPECT_LT(format.tableBytes(), std::size_t{256} << 10);
}

// The pairs of the case WordsThatMeetOnAShortHash meet where it says, so
// that it tests what it means to (found among word0 to word999999, which
// hold about a hundred such pairs). The word list's table places a word by
// the hash's top 24 bits in the part its low 8 bits choose.
TEST(WordList, PairsMeetOnTheHashBitsTheirCaseNames)
{
    const auto hash = [](std::string_view word) { return TTextHash().add(word).value(); };
    EXPECT_EQ(hash("word485620") >> 24, hash("word876079") >> 24);
    const std::uint64_t first = hash("word1652");
    const std::uint64_t second = hash("word67108");
    EXPECT_EQ(first >> 40, second >> 40);
    EXPECT_EQ(first & 0xFF, second & 0xFF);
    EXPECT_NE(first, second);
}

// A million different words, among them about a hundred pairs whose hashes
// meet on the bits the table keeps: a million lines.
TEST(WordList, KeepsEveryOneOfAMillionDifferentWords)
{
    ScratchFolder folder;
    LibraryBuilder builder;
    std::string expected;
    for (std::size_t i = 0; i < 1000000; ++i) {
        const std::string word = "word" + std::to_string(i);
        builder.record(word, "");
        expected += word + '\n';
    }
    test_support::writeFile(folder / "million.gds", builder.bytes());
    TWordListFormat format;
    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "million.gds", folder / "million.words.txt", format, buffers).succeeded());
    const std::string file = test_support::readFile(folder / "million.words.txt");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1000000);
    EXPECT_TRUE(file == expected) << "not word0 to word999999, one a line";
}

TEST_F(SeveralLibraries, WordListHoldsEachWordOnceAcrossThemAll)
{
    TWordListFormat words;
    ASSERT_TRUE(convertLibraries(sources, folder / "all.words.txt", words, buffers).succeeded());
    EXPECT_EQ(test_support::readFile(folder / "all.words.txt"), "abandon\nability\nabide\n");

    TTableFormat table;
    ASSERT_TRUE(convertLibraries(sources, folder / "all.tsv", table, buffers).succeeded());
    EXPECT_EQ(test_support::readFile(folder / "all.tsv"),
              "abandon\tv. 放弃\nability\tn.\nabandon\tv. 放弃\nabide\tv.\nability\tn.\n");
}

} // namespace
} // namespace ciku
