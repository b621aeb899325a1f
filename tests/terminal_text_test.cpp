// Text bound for a terminal: control characters escaped, file names quoted
// as a shell reads them.
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace ciku {
namespace {

// Valid multi-byte UTF-8 passes through untouched, including the no-break space and four-byte
// sequences. Control characters and bytes that do not form well-formed UTF-8 become per-byte
// lowercase \xNN escapes, or \t, \n and \r. A backslash is doubled so that output cannot be
// confused with an escape.
TEST(TerminalText, EscapesEveryControlCharacter)
{
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"plain 词库 text", "plain 词库 text"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"back\\slash", "back\\\\slash"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {std::string_view("nul\0", 4), "nul\\x00"},
        {"c1 \xC2\x9B" "31m", "c1 \\xc2\\x9b31m"},
        {"\xC2\xA0 no-break space", "\xC2\xA0 no-break space"},
        // Stray bytes: 8-bit CSI, a lone lead byte, an overlong '/', a surrogate.
        {"c1 \x9b" "31m", "c1 \\x9b31m"},
        {"cut \xE8\xAF", "cut \\xe8\\xaf"},
        {"\xC0\xAF \xED\xA0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
        {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "\xF0\x9F\x98\x80 \xE2\x82\xAC"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(cli::escapeControls(text), escaped) << text;
    // escapeControlsOnly, unlike escapeControls, leaves backslashes single, so a Windows path
    // stays readable while its newline is still escaped.
    EXPECT_EQ(cli::escapeControlsOnly("C:\\dir\\a\nb"), "C:\\dir\\a\\nb");
}

// A name without control characters comes back unquoted, spaces and quotes included. Otherwise
// plain runs go in single quotes, control bytes in $'...', and an embedded quote becomes '\''.
TEST(TerminalText, QuotesFileNamesWithControlCharactersAsAShellReadsThem)
{
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"/tmp/plain name's.gds", "/tmp/plain name's.gds"},
        {"C:\\libs\\a.gds", "C:\\libs\\a.gds"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\x1b]0;x\x07.gds", "$'\\x1b'']0;x'$'\\x07''.gds'"},
        {"it's\t\t", "'it'\\''s'$'\\t\\t'"},
        {"\x9b" "2J.gds", "$'\\x9b''2J.gds'"},
        {"\xE8\xAF\x8D\xE5\xBA\x93.gds", "\xE8\xAF\x8D\xE5\xBA\x93.gds"},
    };
    for (const auto& [name, quoted] : cases)
        EXPECT_EQ(cli::quoteFileName(name), quoted) << name;
}

} // namespace
} // namespace ciku
