/*
 * Checks the import file writer byte for byte: a fixed twelve-line CR LF header, whose first line
 * carries vendorSiteId, then for each entry a word line, a meaning line and a blank line. The
 * parameterized cases build a library with LibraryBuilder, convert it with convertLibrary and
 * compare the whole output with importFileHeader() plus the expected lines.
 */
#include "formats/emc_file.h"
#include "library_builder.h"
#include "failure_text.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace ciku {
namespace {

using test_support::LibraryBuilder;
using test_support::ScratchFolder;

// Splits on CR LF and drops the terminators, so "a\r\n\r\n" gives {"a", ""}; bytes after the last
// CR LF fail the test, since each header line must end with one.
std::vector<std::string> splitCrLfLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (std::size_t end; (end = bytes.find("\r\n")) != std::string_view::npos;) {
        lines.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 2);
    }
    EXPECT_TRUE(bytes.empty()) << "bytes after the last CR LF";
    return lines;
}

TEST(ImportFileHeader, IsTheTwelveFixedLines)
{
    const std::string header = importFileHeader();
    // 404 fixed bytes: 9 for the check line without the id, 18 for the set line, 2 for the blank
    // line, 7 × 53 for the comment box and 4 for the two closing blank lines.
    EXPECT_EQ(header.size(), 404 + vendorSiteId.size());

    const std::vector<std::string> lines = splitCrLfLines(header);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "<chk:" + std::string(vendorSiteId) + "/>");
    EXPECT_EQ(lines[1], "<set:2(102,-1)/>");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "");

    // What the comment box says, read back through the code page 936 decoder.
    const std::vector<std::string> commentBox = {
        "<rem:********************************************/>",
        "<rem:       Brastovane词库输入格式使用说明       />",
        "<rem: 本文件的格式为：由一行英语单词、一行用户自 />",
        "<rem: 己定义的含义与一行空行组成。请采用添加方式 />",
        "<rem: 导入本文件，导入的时候，如果您的目标子库中 />",
        "<rem: 已经存在相同的单词，请您覆盖它。           />",
        "<rem:********************************************/>",
    };
    for (std::size_t i = 0; i < commentBox.size(); ++i) {
        // Each box line is 51 GBK bytes, matching the 5 + 44 + 2 of the star line, so the box
        // lines up.
        EXPECT_EQ(lines[3 + i].size(), 51u) << "line " << 4 + i;
        EXPECT_EQ(platform::decodeGbkToUtf8(lines[3 + i]), commentBox[i]) << "line " << 4 + i;
    }
    EXPECT_EQ(lines[3], std::string("<rem:") + std::string(44, '*') + "/>");
}

TEST(ImportFileHeader, VendorSiteIsAPlainHostName)
{
    // The id sits between "<chk:" and "/>", so it must be a bare host name: not empty, no scheme,
    // no trailing slash.
    EXPECT_FALSE(vendorSiteId.empty());
    EXPECT_EQ(vendorSiteId.find("://"), std::string_view::npos);
    EXPECT_NE(vendorSiteId.back(), '/');
}

struct OutputCase {
    const char* name;
    std::string library;
    std::string entryLines; // what must follow the fixed header
    std::size_t entryCount;
};

// Lets gtest name a failing case instead of printing its bytes.
std::ostream& operator<<(std::ostream& out, const OutputCase& outputCase) { return out << outputCase.name; }

class ImportFileBytes : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ImportFileBytes, AreExactlyHeaderThenEntryLines)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", GetParam().library);
    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "out.emc", buffers);
    ASSERT_TRUE(result.succeeded()) << cli::reasonText(result);
    EXPECT_EQ(result.entryCount, GetParam().entryCount);
    EXPECT_EQ(test_support::readFile(folder / "out.emc"), importFileHeader() + GetParam().entryLines);
    // Nothing but the source and the target is left in the folder.
    EXPECT_EQ(folder.listing(), "lib.gds out.emc");
}

// An empty, short or header-only source still gets the header and no entries; fields are trimmed
// and a blank one stays as an empty line; a lone LF becomes CR LF while any CR stays, so "c\r\nd"
// gives "c\r\r\nd"; the word keeps its first 29 bytes and the meaning 39, even when that splits a
// two-byte character.
INSTANTIATE_TEST_SUITE_P(
    Libraries, ImportFileBytes,
    ::testing::Values(
        OutputCase{"EmptySource", "", "", 0},
        OutputCase{"ShortHeader", LibraryBuilder().truncateTo(200).bytes(), "", 0},
        OutputCase{"HeaderOnly", LibraryBuilder().titleFirstPart("T").bytes(), "", 0},
        OutputCase{"Records",
                   LibraryBuilder().record("apple", "n. \xC6\xBB\xB9\xFB").record(" go ", " v. to move ").bytes(),
                   "apple\r\nn. \xC6\xBB\xB9\xFB\r\n\r\ngo\r\nv. to move\r\n\r\n", 2},
        OutputCase{"TrailingFragmentAddsNothing",
                   LibraryBuilder().record("a", "b").trailingBytes(127).bytes(), "a\r\nb\r\n\r\n", 1},
        OutputCase{"BlankAndEmptyFields", LibraryBuilder().record("   ", "m").record("w", "").bytes(),
                   "\r\nm\r\n\r\nw\r\n\r\n\r\n", 2},
        OutputCase{"LineFeedInsideEntryBecomesCrLf",
                   LibraryBuilder().record("a\nb", "x\n\ny").bytes(), "a\r\nb\r\nx\r\n\r\ny\r\n\r\n", 1},
        OutputCase{"CarriageReturnInsideEntryKept", LibraryBuilder().record("a\rb", "c\r\nd").bytes(),
                   "a\rb\r\nc\r\r\nd\r\n\r\n", 1},
        OutputCase{"FullFieldsCutByBytes",
                   LibraryBuilder().record(std::string(28, 'w') + "\xB4\xCA", std::string(40, 'm')).bytes(),
                   std::string(28, 'w') + "\xB4\r\n" + std::string(39, 'm') + "\r\n\r\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ciku
