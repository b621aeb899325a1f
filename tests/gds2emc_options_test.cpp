// gds2emc's options: targets, formats, what it shows, and its usage.
#include "gds2emc.h"
#include "anki_reader.h"
#include "formats/emc_file.h"
#include "command_run.h"
#include "entry_oracle.h"
#include "gds2emc_fixture.h"
#include "library_builder.h"

#include <gtest/gtest.h>

namespace ciku {
namespace {

using test_support::CommandRun;
using test_support::Gds2emc;
using test_support::LibraryBuilder;
using test_support::ScratchFolder;
using test_support::gbkWordLibrary;
using test_support::onWindows;
using test_support::runCommand;

namespace fs = std::filesystem;

TEST_F(Gds2emc, ConvertsBesideTheSourceByDefault)
{
    // A name without an extension gets .emc appended. An empty library warns of no entries but
    // still exits 0.
    test_support::writeFile(folder / "plain", LibraryBuilder().bytes());
    const CommandRun run = runCommand({path("lib.gds"), path("plain")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, path("lib.emc") + ": 2 entries\n" + path("plain.emc") + ": 0 entries\n");
    EXPECT_EQ(run.err, "gds2emc: " + path("plain") + ": warning: no entries\n");
    EXPECT_EQ(test_support::readFile(folder / "lib.emc"),
              importFileHeader() + "apple\r\nn. " + gbkWordLibrary + "\r\n\r\nbad\r\n\xFF\r\n\r\n");
    EXPECT_EQ(folder.listing(), "lib.emc lib.gds plain plain.emc");
}

// A file that is not a header and whole records, or that holds no entry,
// converts as it always did, with a warning saying what did not fit.
TEST_F(Gds2emc, WarnsAboutFilesThatAreNotWholeLibraries)
{
    // The cases give the warnings from the counts shown. "some words\n" is 11 bytes, below the
    // 290-byte header. records + "12345" leaves 5 bytes after the last whole record.
    const std::string records = LibraryBuilder().record("a", "1").bytes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string warning; // empty: none
        std::string count;
    };
    const std::vector<Case> cases = {
        {"whole records", records, "", "1 entry"},
        {"a partial record", records + "12345", "5 bytes after the last whole 128-byte record are left out",
         "1 entry"},
        {"a header and part of a record", LibraryBuilder().bytes() + "12",
         "2 bytes after the last whole 128-byte record are left out; no entries", "0 entries"},
        {"a header alone", LibraryBuilder().bytes(), "no entries", "0 entries"},
        {"a text file", "some words\n", "no entries: 11 bytes, less than a library's 290-byte header", "0 entries"},
        {"an empty file", "", "no entries: 0 bytes, less than a library's 290-byte header", "0 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::writeFile(folder / "x.gds", c.bytes);
        const CommandRun run = runCommand({path("x.gds")});
        // A warning never changes the exit status.
        EXPECT_EQ(run.status, 0);
        // An empty warning means stderr must be empty.
        EXPECT_EQ(run.err, c.warning.empty() ? "" : "gds2emc: " + path("x.gds") + ": warning: " + c.warning + "\n");
        EXPECT_EQ(run.out, path("x.emc") + ": " + c.count + "\n");
    }
}

TEST_F(Gds2emc, WritesToTheNamedTarget)
{
    const CommandRun run = runCommand({"-o", path("x.emc"), path("lib.gds")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, path("x.emc") + ": 2 entries\n");
    // Checks only the opening of the import file's header, enough to show that -o received the
    // import file.
    EXPECT_EQ(test_support::readFile(folder / "x.emc").substr(0, 5), "<chk:");
}

TEST_F(Gds2emc, WithoutSyncWritesTheSameFile)
{
    const CommandRun run = runCommand({"--no-sync", "-o", path("out.emc"), path("lib.gds")});
    EXPECT_EQ(run.status, 0) << run.err;
    // With --no-sync the bytes still match the oracle's import file exactly.
    EXPECT_EQ(test_support::readFile(folder / "out.emc"), oracle::importFileFor(test_support::readFile(folder / "lib.gds")));
}

TEST_F(Gds2emc, TakesTheTargetInEveryUsualSpelling)
{
    // The spellings cover -o attached, --output= and --output apart, the unique prefix --out, the
    // option after the source, and -- ending the options.
    const std::vector<std::vector<std::string>> spellings = {
        {"-o" + path("x.emc"), path("lib.gds")},
        {"--output=" + path("x.emc"), path("lib.gds")},
        {"--output", path("x.emc"), path("lib.gds")},
        {"--out", path("x.emc"), path("lib.gds")},
        {path("lib.gds"), "-o", path("x.emc")},
        {"--no-sync", "-o", path("x.emc"), "--", path("lib.gds")},
    };
    for (const auto& arguments : spellings) {
        fs::remove(folder / "x.emc");
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(arguments) << run.err;
        EXPECT_EQ(run.out, path("x.emc") + ": 2 entries\n") << ::testing::PrintToString(arguments);
        // The listing proves that no spelling also made a file of another name.
        EXPECT_EQ(folder.listing(), "lib.gds x.emc") << ::testing::PrintToString(arguments);
    }
}

TEST_F(Gds2emc, WritesAnkiTextFilesOnRequest)
{
    // --to=anki names the target by putting .anki.txt in place of the source's extension.
    const std::vector<std::vector<std::string>> spellings = {
        {"--to=anki", path("lib.gds")},
        {"--to", "anki", path("lib.gds")},
        {path("lib.gds"), "--to=anki", "--no-sync"},
    };
    for (const auto& arguments : spellings) {
        fs::remove(folder / "lib.anki.txt");
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(arguments) << run.err;
        // Only bad's meaning, 0xFF, is not GBK, so one entry is counted with U+FFFD.
        EXPECT_EQ(run.out, path("lib.anki.txt") + ": 2 entries, 1 with bytes that are not GBK, written as U+FFFD\n");
        EXPECT_EQ(folder.listing(), "lib.anki.txt lib.gds");
    }
    // Reads the file back as an Anki import and checks the fields decoded from GBK, with the title
    // as the deck.
    const test_support::AnkiImport import = test_support::readAsAnki(test_support::readFile(folder / "lib.anki.txt"));
    ASSERT_EQ(import.notes.size(), 2u);
    EXPECT_EQ(import.notes[0].word, "apple");
    EXPECT_EQ(import.notes[0].meaning, "n. 词库");
    EXPECT_EQ(import.notes[0].deck, "My 词库");
    EXPECT_EQ(import.notes[1].word, "bad");
    // EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(import.notes[1].meaning, "\xEF\xBF\xBD");

    const CommandRun named = runCommand({"--to=anki", "-o", path("x.txt"), path("lib.gds")});
    EXPECT_EQ(named.status, 0);
    // -o with anki writes the same bytes under the given name.
    EXPECT_EQ(test_support::readFile(folder / "x.txt"), test_support::readFile(folder / "lib.anki.txt"));
    const CommandRun emc = runCommand({"--to=emc", path("lib.gds")});
    EXPECT_EQ(emc.out, path("lib.emc") + ": 2 entries\n");
}

TEST_F(Gds2emc, AnkiTargetsFollowTheSameRulesAsImportFiles)
{
    // lib and lib.gds both map to lib.anki.txt, so the second is skipped. lib.gds's file stays, as
    // the final listing shows.
    test_support::writeFile(folder / "lib", LibraryBuilder().bytes());
    const CommandRun shared = runCommand({"--to=anki", path("lib.gds"), path("lib")});
    EXPECT_EQ(shared.status, 1);
    EXPECT_EQ(shared.err, "gds2emc: " + path("lib") + ": skipped: its target " + path("lib.anki.txt") +
                              " is also the target of " + path("lib.gds") + "\n");

    const CommandRun itself = runCommand({"--to=anki", "-o", path("lib.gds"), path("lib.gds")});
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.err, "gds2emc: " + path("lib.gds") + ": the target is the source library itself\n");

    // A folder where the target file would go makes the run fail, and the error names that folder.
    fs::create_directory(folder / "dir.anki.txt");
    test_support::writeFile(folder / "dir.gds", LibraryBuilder().bytes());
    const CommandRun folderTarget = runCommand({"--to=anki", path("dir.gds")});
    EXPECT_EQ(folderTarget.status, 1);
    EXPECT_NE(folderTarget.err.find(path("dir.anki.txt")), std::string::npos);
    EXPECT_EQ(folder.listing(), "dir.anki.txt dir.gds lib lib.anki.txt lib.gds");
}

TEST_F(Gds2emc, ShowsTitleAndEntriesAsUtf8)
{
    // --title prints the title decoded from GBK to UTF-8 and writes no file.
    const CommandRun title = runCommand({"--title", path("lib.gds")});
    EXPECT_EQ(title.status, 0);
    EXPECT_EQ(title.out, "My 词库\n");

    const CommandRun list = runCommand({path("lib.gds"), "--list"});
    EXPECT_EQ(list.status, 0);
    // Word and meaning are separated by a TAB, and undecodable bytes become U+FFFD.
    EXPECT_EQ(list.out, "apple\tn. 词库\nbad\t\xEF\xBF\xBD\n");
    EXPECT_EQ(folder.listing(), "lib.gds");

    const CommandRun missing = runCommand({"--title", path("missing.gds")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "gds2emc: " + path("missing.gds") + ": No such file or directory\n");
}

TEST_F(Gds2emc, TitleOfAFolderPrintsOnlyTheError)
{
    // A folder with a library's name fails. Only one error line is allowed on stderr, and nothing
    // goes to stdout.
    fs::create_directory(folder / "folder.gds");
    const CommandRun run = runCommand({"--title", (folder / "folder.gds").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(Gds2emc, ListsAndTitlesLibraryTextEscaped)
{
    // 乗 is 0x81 0x5C in GBK: its second byte is a backslash's.
    test_support::writeFile(folder / "odd.gds", LibraryBuilder()
                                               .titleFirstPart("T\x1b]0;pwned\x07" "\x81\x5C")
                                               .record("a\tb\\c", "x\ny\rz\x1b[2J")
                                               .record("\x81\x5C\\", "\x7F")
                                               .record("cut\x81", "\x5C")
                                               .bytes());
    // Control bytes become \t, \n, \r or \xNN, and backslashes are doubled. The 0x5C inside the
    // pair for 乗 is not doubled, because it belongs to a character. "cut\x81" ends on a lead byte,
    // which gives U+FFFD, and the next field's 0x5C is escaped on its own, so each field is
    // decoded apart.
    const CommandRun list = runCommand({"--list", path("odd.gds")});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "a\\tb\\\\c\tx\\ny\\rz\\x1b[2J\n"
                        "乗\\\\\t\\x7f\n"
                        "cut\xEF\xBF\xBD\t\\\\\n");

    const CommandRun title = runCommand({"--title", path("odd.gds")});
    // ESC and BEL in the title are escaped too, so title text cannot drive the terminal.
    EXPECT_EQ(title.out, "T\\x1b]0;pwned\\x07乗\n");
}

TEST_F(Gds2emc, QuotesFileNamesWithControlCharacters)
{
    // LF, and a stray 0x9B, which 8-bit terminals take for CSI (no such byte
    // comes from a Windows command line: its arguments are UTF-16).
    std::vector<std::pair<std::string, std::string>> cases = {{"\n", "'$'\\n''"}};
    if (!onWindows)
        cases.emplace_back("\x9b", "'$'\\x9b''");
    // The quoted name of `name` + CONTROL + `rest`, from the shell's quote on.
    const auto quotedPath = [this](std::string_view name, std::string_view quoted, std::string_view rest) {
        return std::string(1, '\'').append(path(name)).append(quoted).append(rest).append(1, '\'');
    };
    for (const auto& [control, quoted] : cases) {
        const CommandRun missing = runCommand({path("no") + control + "such.gds"});
        EXPECT_EQ(missing.status, 1);
        const std::string name = quotedPath("no", quoted, "such.gds");
        // rfind from position 0 returning 0 means err starts with the quoted name.
        EXPECT_EQ(missing.err.rfind("gds2emc: " + name + ": ", 0), 0u) << missing.err;
        // The only LF must be the last one, so the name's LF never reached stderr raw.
        EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1);

        if (onWindows)
            continue; // no LF in names there
        // A library whose name holds the control byte converts, and its target's name is quoted
        // the same way in the report.
        test_support::writeFile(folder / ("lib" + control + ".gds"), LibraryBuilder().bytes());
        const CommandRun converted = runCommand({path("lib" + control + ".gds")});
        EXPECT_EQ(converted.status, 0);
        EXPECT_EQ(converted.out, quotedPath("lib", quoted, ".emc") + ": 0 entries\n");
    }
}

TEST(Gds2emcUsage, HelpAndVersionSucceed)
{
    for (const char* option : {"--help", "--version"}) {
        // --help and --version print to stdout, mention gds2emc, and exit 0 with stderr empty.
        const CommandRun run = runCommand({option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_NE(run.out.find("gds2emc"), std::string::npos) << option;
        EXPECT_EQ(run.err, "") << option;
    }
}

TEST(Gds2emcUsage, MistakesExitWithTwoAndUsage)
{
    // Among the mistakes: no source, -o without a value, -o with two sources, -o twice, --title
    // with two sources or with --list, --list with -o, an unknown option, and --to with --list.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"-o"},
        {"-o", "t.emc"},
        {"-o", "t.emc", "a.gds", "b.gds"},
        {"-o", "t.emc", "-o", "u.emc", "a.gds"},
        {"--title"},
        {"--title", "a.gds", "b.gds"},
        {"--title", "--list", "a.gds"},
        {"--list", "-o", "t.emc", "a.gds"},
        {"--frobnicate", "a.gds"},
        {"--to=anki", "--list", "a.gds"},
    };
    for (const auto& arguments : mistakes) {
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.err.find("Usage: gds2emc"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

TEST(Gds2emcUsage, NamesTheMistake)
{
    // An unknown prefix such as --t is ambiguous when it starts two long options, which the
    // message lists. The unknown option's ESC is escaped like library text.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"a.gds", "-o"}, "-o needs a TARGET"},
        {{"a.gds", "--output"}, "--output needs a TARGET"},
        {{"-o", "", "a.gds"}, "the TARGET of -o is empty: name a file, or - for standard output"},
        {{"--output=", "a.gds"}, "the TARGET of -o is empty: name a file, or - for standard output"},
        {{"--title=yes", "a.gds"}, "--title takes no value"},
        {{"--help=me"}, "--help takes no value"},
        {{"-x", "a.gds"}, "unknown option '-x'"},
        {{"--t", "a.gds"}, "option '--t' is ambiguous: --to, --title"},
        {{"a.gds", "--to"}, "--to needs a FORMAT"},
        {{"--to=pdf", "a.gds"}, "unknown FORMAT 'pdf': use emc, apkg, anki, words or tsv"},
        {{"--to=anki", "--to", "emc", "a.gds"}, "--to given more than once"},
        {{"--to=anki", "--title", "a.gds"}, "--to cannot be combined with --title or --list"},
        {{"--frobnicate\x1b[2J", "a.gds"}, "unknown option '--frobnicate\\x1b[2J'"},
    };
    for (const auto& [arguments, problem] : cases) {
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        // Only the first line is compared, since the usage follows it.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "gds2emc: " + problem);
    }
}

} // namespace
} // namespace ciku
