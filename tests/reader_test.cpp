/*
 * Tests the library reader by writing libraries made with LibraryBuilder into a scratch folder and
 * reading them back. Every read follows the same order: openLibrary, then readHeader, then
 * nextEntry or seekEntry until no entry is left. The caller owns the TReadBuffers and lends them
 * to the reader, so several tests reuse one set of buffers across reads and then inspect it. The
 * parameterized suite checks title and entry extraction. The other tests cover buffer contents,
 * seeking, trimming by both entry kinds, and files that fail to open.
 */
#include "gds_reader.h"
#include "library_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

namespace ciku {
namespace {

using test_support::LibraryBuilder;
using test_support::ScratchFolder;
using Entries = std::vector<std::pair<std::string, std::string>>;

// One parameterized case: the raw file bytes, plus the title and entries expected from them. The
// name serves as both the test-name suffix and the printed value.
struct ReadCase {
    const char* name;
    std::string library;
    std::string title;
    Entries entries;
};

// GoogleTest prints a failing parameter with this operator, so a failure shows the case name
// instead of a dump of library bytes.
std::ostream& operator<<(std::ostream& out, const ReadCase& readCase) { return out << readCase.name; }

struct LibraryRead {
    std::string title;
    Entries entries;
};

// Uses EXPECT rather than ASSERT, so a failed open still returns whatever was read. The buffers
// come from the caller so a later read can observe what an earlier one left behind.
LibraryRead readLibrary(const std::filesystem::path& path, TReadBuffers& buffers)
{
    TGdsReader reader(buffers);
    EXPECT_TRUE(reader.openLibrary(path));
    reader.readHeader();
    LibraryRead read{reader.libraryTitle(), {}};
    TWordEntry entry;
    while (reader.nextEntry(entry))
        read.entries.emplace_back(entry.word, entry.meaning);
    // Checked only after the loop, so a trailing fragment shorter than a record must end the
    // entries without being reported as a read error.
    EXPECT_FALSE(reader.readError());
    return read;
}

// Shared by the trailing-byte cases, which append junk after these three complete records.
const std::string threeRecords = LibraryBuilder()
                                     .titleFirstPart("Three")
                                     .record("one", "yi")
                                     .record("two", "er")
                                     .record("three", "san")
                                     .bytes();
const Entries threeEntries = {{"one", "yi"}, {"two", "er"}, {"three", "san"}};

class ReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderTest, ExtractsTitleAndEntries)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", GetParam().library);
    TReadBuffers buffers;
    const LibraryRead read = readLibrary(folder / "lib.gds", buffers);
    EXPECT_EQ(read.title, GetParam().title);
    EXPECT_EQ(read.entries, GetParam().entries);
}

// The lambda turns each case name into the test name, so names must be unique identifiers. From
// the cases: a word with no zero in its 30 bytes keeps 29 (30 w give 29), and a meaning keeps 39
// of 40. A pair of double-byte characters placed at bytes 29 and 30 loses its second byte. Cutting
// the file at 17 bytes leaves "Vocab", so the title starts at byte 12. A full 20-byte first title
// part runs straight into the 8-byte second part.
INSTANTIATE_TEST_SUITE_P(
    Libraries, ReaderTest,
    ::testing::Values(
        ReadCase{"EmptyFile", "", "", {}},
        ReadCase{"HeaderOnly", LibraryBuilder().titleFirstPart("Words").bytes(), "Words", {}},
        ReadCase{"ShortHeaderKeepsWhatItHas",
                 LibraryBuilder().titleFirstPart("Vocabulary").truncateTo(100).bytes(), "Vocabulary", {}},
        ReadCase{"FileEndsInsideTitle",
                 LibraryBuilder().titleFirstPart("Vocabulary").truncateTo(17).bytes(), "Vocab", {}},
        ReadCase{"CompleteRecords", threeRecords, "Three", threeEntries},
        ReadCase{"OneTrailingByteIgnored", threeRecords + "x", "Three", threeEntries},
        ReadCase{"FragmentOf127Ignored", threeRecords + std::string(127, 'x'), "Three", threeEntries},
        ReadCase{"WordFieldWithoutZeroGives29Bytes",
                 LibraryBuilder().record(std::string(30, 'w'), "m").bytes(), "",
                 {{std::string(29, 'w'), "m"}}},
        ReadCase{"MeaningFieldWithoutZeroGives39Bytes",
                 LibraryBuilder().record("w", std::string(40, 'm')).bytes(), "",
                 {{"w", std::string(39, 'm')}}},
        ReadCase{"DoubleByteCutAtFieldEnds",
                 LibraryBuilder().record(std::string(28, 'a') + "\xB4\xCA", std::string(38, 'b') + "\xC6\xBB")
                     .bytes(),
                 "", {{std::string(28, 'a') + "\xB4", std::string(38, 'b') + "\xC6"}}},
        ReadCase{"BlanksAndControlBytesTrimmed",
                 LibraryBuilder()
                     .record("  apple  ", "\t\r\n n. \xC6\xBB\xB9\xFB\x01\x1F ")
                     .record("     ", "ice  cream")
                     .record("\xA1\xA1wide\xA1\xA1", " a\nb\rc ")
                     .bytes(),
                 "",
                 {{"apple", "n. \xC6\xBB\xB9\xFB"}, {"", "ice  cream"},
                  {"\xA1\xA1wide\xA1\xA1", "a\nb\rc"}}},
        ReadCase{"EmptyAndRepeatedEntriesKept",
                 LibraryBuilder().record("", "").record("go", "1").record("go", "2").bytes(), "",
                 {{"", ""}, {"go", "1"}, {"go", "2"}}},
        ReadCase{"FullFirstTitlePartJoinsSecond",
                 LibraryBuilder().titleFirstPart("ABCDEFGHIJKLMNOPQRST").titleSecondPart("12345678").bytes(),
                 "ABCDEFGHIJKLMNOPQRST12345678", {}},
        ReadCase{"ZeroInFirstTitlePartHidesSecond",
                 LibraryBuilder().titleFirstPart(std::string("ABCDE\0GHIJKLMNOPQRST", 20))
                     .titleSecondPart("12345678").bytes(),
                 "ABCDE", {}},
        ReadCase{"TitleJoinedAndCutByBytes",
                 LibraryBuilder().titleFirstPart(std::string(19, 'x') + "\xB4")
                     .titleSecondPart("\xCA\xBF\xE2").bytes(),
                 std::string(19, 'x') + "\xB4\xCA\xBF\xE2", {}},
        ReadCase{"TitleIsNotTrimmed", LibraryBuilder().titleFirstPart("  Words ").bytes(), "  Words ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The short file holds only two title bytes (14 minus 12). Expecting "xy" shows the title never
// picks up bytes left in the shared buffers by the long library read before it.
TEST(ReaderBuffers, ShortHeaderNeverShowsBytesOfAnEarlierLibrary)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "long.gds",
                       LibraryBuilder().titleFirstPart("ABCDEFGHIJKLMNOPQRST").titleSecondPart("12345678").bytes());
    test_support::writeFile(folder / "short.gds", LibraryBuilder().titleFirstPart("xyz").truncateTo(14).bytes());

    TReadBuffers buffers;
    EXPECT_EQ(readLibrary(folder / "long.gds", buffers).title, "ABCDEFGHIJKLMNOPQRST12345678");
    EXPECT_EQ(readLibrary(folder / "short.gds", buffers).title, "xy");
}

TEST(ReaderBuffers, StartZeroFilledAndHoldTheLastRecord)
{
    TReadBuffers buffers;
    // 290 header bytes and 128 record bytes, all zero before any read.
    EXPECT_EQ(std::count(buffers.headerBuf.begin(), buffers.headerBuf.end(), '\0'), 290);
    EXPECT_EQ(std::count(buffers.recordBuf.begin(), buffers.recordBuf.end(), '\0'), 128);

    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", LibraryBuilder().record("  pear ", "li").bytes());
    readLibrary(folder / "lib.gds", buffers);
    // After reading, the record buffer holds the trimmed word in place, ending in a zero, rather
    // than the raw "  pear " bytes.
    EXPECT_EQ(std::string(buffers.recordBuf.data(), 5), std::string("pear\0", 5));
}

TEST(Reader, SeeksToAnEntryAndReadsOnFromThere)
{
    ScratchFolder folder;
    // A few bytes after the last record: no entry starts there.
    test_support::writeFile(folder / "lib.gds", threeRecords + "tail");
    TReadBuffers buffers;
    TGdsReader reader(buffers);
    ASSERT_TRUE(reader.openLibrary(folder / "lib.gds"));
    reader.readHeader();
    TWordEntry entry;
    ASSERT_TRUE(reader.nextEntry(entry));
    // Seeking backwards and repeating index 2 checks that each seek fully positions the next read,
    // whatever entry was read before.
    for (const std::uint64_t index : {2, 0, 1, 2}) {
        ASSERT_TRUE(reader.seekEntry(index)) << index;
        ASSERT_TRUE(reader.nextEntry(entry)) << index;
        EXPECT_EQ(std::pair(entry.word, entry.meaning), threeEntries[index]) << index;
    }
    // After entry 2 only the four "tail" bytes remain, which are too few for a record. The read
    // ends without an error, and seeking to index 3 (the entry count) fails.
    EXPECT_FALSE(reader.nextEntry(entry));
    EXPECT_FALSE(reader.readError());
    EXPECT_FALSE(reader.seekEntry(3));
}

TEST(Reader, MissingFileDoesNotOpenAndLeavesBuffersAlone)
{
    ScratchFolder folder;
    TReadBuffers buffers;
    // Marks byte 12, where the title begins. An unchanged marker shows that readHeader on a reader
    // whose open failed writes nothing.
    buffers.headerBuf[12] = 'K';
    TGdsReader reader(buffers);
    EXPECT_FALSE(reader.openLibrary(folder / "missing.gds"));
    EXPECT_EQ(reader.openError(), std::errc::no_such_file_or_directory);
    reader.readHeader();
    EXPECT_EQ(buffers.headerBuf[12], 'K');
    TWordEntry entry;
    EXPECT_FALSE(reader.nextEntry(entry));
}

// Both ways of reading an entry trim alike: the copying one of the preview
// and the in-place view of the generation run.
TEST(ReaderTrimming, RemovesOnlyOuterBytesUpToSpaceInBothEntryKinds)
{
    // Each field is used as both word and meaning. Bytes up to 0x20 are removed only at the ends:
    // inner control bytes stay, and so do 0x7F and high double-byte bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"   ", ""},
        {"\x01\x1F\x20", ""},
        {"  apple  ", "apple"},
        {"ice cream", "ice cream"},
        {"\ta\x05b\n", "a\x05b"},
        {"\x7F", "\x7F"},
        {"\xB4\xCA", "\xB4\xCA"},
        {" \xA1\xA1 ", "\xA1\xA1"},
    };
    LibraryBuilder builder;
    for (const auto& [field, trimmed] : cases)
        builder.record(field, field);
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", builder.bytes());

    TReadBuffers buffers;
    TGdsReader copying(buffers);
    ASSERT_TRUE(copying.openLibrary(folder / "lib.gds"));
    copying.readHeader();
    // Each reader gets its own buffers, so the view's bytes cannot be overwritten by the copying
    // reader's reads.
    TReadBuffers viewBuffers;
    TGdsReader viewing(viewBuffers);
    ASSERT_TRUE(viewing.openLibrary(folder / "lib.gds"));
    viewing.readHeader();
    for (const auto& [field, trimmed] : cases) {
        TWordEntry entry;
        TWordEntryView view;
        ASSERT_TRUE(copying.nextEntry(entry));
        ASSERT_TRUE(viewing.nextEntry(view));
        EXPECT_EQ(entry.word, trimmed) << ::testing::PrintToString(field);
        EXPECT_EQ(entry.meaning, trimmed) << ::testing::PrintToString(field);
        EXPECT_EQ(view.word, trimmed) << ::testing::PrintToString(field);
        EXPECT_EQ(view.meaning, trimmed) << ::testing::PrintToString(field);
    }
}

// Opening the scratch folder itself must fail and report is_a_directory, not succeed as an empty
// library.
TEST(Reader, FolderDoesNotOpen)
{
    ScratchFolder folder;
    TReadBuffers buffers;
    TGdsReader reader(buffers);
    EXPECT_FALSE(reader.openLibrary(folder.path()));
    EXPECT_EQ(reader.openError(), std::errc::is_a_directory);
}

} // namespace
} // namespace ciku
