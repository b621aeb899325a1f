// The word list over the table of awkward libraries and several libraries.
#include "formats/anki_package_file.h"
#include "anki_package_reader.h"
#include "anki_reader.h"
#include "formats/anki_text_file.h"
#include "command_run.h"
#include "failure_text.h"
#include "format_choice.h"
#include "library_builder.h"
#include "formats/table_file.h"
#include "formats/word_list_file.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(result.leftOutCount, GetParam().entries.size() - entriesWithWords().size());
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
