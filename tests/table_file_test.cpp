// The table over the table of awkward libraries.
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

// Converts each awkward library to the table and reads it back as LF-ended lines, each split at
// its one TAB. The rows must be exactly the word and meaning lines of the entries that have a
// word, in order.
TEST_P(AwkwardLibrary, TableHoldsAWordAndMeaningLinePerEntryWithAWord)
{
    TTableFormat format;
    const TConversionResult result = convert(format, folder / "out.tsv");
    // Undecodable entries are counted here yet still give rows, with U+FFFD in place of the bad
    // bytes.
    EXPECT_EQ(result.nonGbkEntryCount, GetParam().undecodable);
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string file = test_support::readFile(folder / "out.tsv");
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = file.find('\n', start);
        // A last line without LF fails here, so the loop ends only after a complete line; an empty
        // file gives no rows.
        ASSERT_NE(end, std::string::npos) << "every line ends with LF";
        const std::string line = file.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // A second TAB or any CR would be a field's own TAB or line break left in the file.
        EXPECT_EQ(line.find('\t', tab + 1), std::string::npos) << "one TAB a line: " << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> expected;
    // Entries whose wordHtml is empty, such as a word of blanks, must leave no row.
    for (const Entry* entry : entriesWithWords())
        expected.emplace_back(entry->wordLine, entry->meaningLine);
    EXPECT_EQ(rows, expected);
}

} // namespace
} // namespace ciku
