// The one UTF-8 rule of the formats, the terminal and the window: which
// bytes make a character, how one is written, and how text is escaped for
// display.
#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ciku {
namespace {

struct DecodeCase {
    std::string_view bytes;
    char32_t value;
    std::size_t length;
    bool stray;
};

TEST(Utf8Text, DecodesWellFormedCharactersAndTakesAnyOtherByteAlone)
{
    const std::vector<DecodeCase> cases = {
        {"A", U'A', 1, false},
        {"\xC2\x80", 0x80, 2, false},                // C1, still a character
        {"\xDF\xBF", 0x7FF, 2, false},
        {"\xE0\xA0\x80", 0x800, 3, false},
        {"\xE8\xAF\x8D", U'词', 3, false},
        {"\xEF\xBF\xBD", 0xFFFD, 3, false},          // U+FFFD itself is no stray byte
        {"\xF0\x9F\x98\x80", 0x1F600, 4, false},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, false},
        {"\x80", 0xFFFD, 1, true},                   // a continuation byte
        {"\xC0\xAF", 0xFFFD, 1, true},               // overlong '/'
        {"\xE0\x80\xAF", 0xFFFD, 1, true},           // overlong, three bytes
        {"\xF0\x80\x80\xAF", 0xFFFD, 1, true},       // overlong, four bytes
        {"\xED\xA0\x80", 0xFFFD, 1, true},           // a surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1, true},       // past U+10FFFF
        {"\xE8\xAF", 0xFFFD, 1, true},               // cut short
        {"\xE8" "A", 0xFFFD, 1, true},               // no continuation byte
        {"\xF8\x88\x80\x80\x80", 0xFFFD, 1, true},   // five bytes were never UTF-8
        {"\xFF", 0xFFFD, 1, true},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        const TCodePoint decoded = nextCodePoint(c.bytes);
        EXPECT_EQ(decoded.value, c.value);
        EXPECT_EQ(decoded.length, c.length);
        EXPECT_EQ(decoded.stray, c.stray);
        if (!c.stray) {
            std::string encoded;
            appendUtf8(encoded, c.value);
            EXPECT_EQ(encoded, c.bytes);
        }
    }
    EXPECT_EQ(validUtf8("a\xFF\xE8\xAF\x8D\xE8\xAF"), "a\xEF\xBF\xBD\xE8\xAF\x8D\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct EscapeCase {
    std::string_view text;
    TEscapeNotation notation;
    TEscaped escaped;
    std::string_view shown;
};

TEST(Utf8Text, EscapesForDisplayWhatIsAskedInTheNotationAsked)
{
    using enum TEscapeNotation;
    using enum TEscaped;
    const std::vector<EscapeCase> cases = {
        {"词库 \xF0\x9F\x98\x80 \xC2\xA0", shell, controlsAndBackslashes, "词库 \xF0\x9F\x98\x80 \xC2\xA0"},
        {"a\tb\nc\rd\x1B[2J\x7F", shell, controls, "a\\tb\\nc\\rd\\x1b[2J\\x7f"},
        {std::string_view("nul\0", 4), shell, controls, "nul\\x00"},
        {"C:\\a", shell, controls, "C:\\a"},
        {"C:\\a", shell, controlsAndBackslashes, "C:\\\\a"},
        {"\xC2\x9B \x9B \xC0\xAF", shell, controls, "\\xc2\\x9b \\x9b \\xc0\\xaf"},
        {"a\x1B\nb\xC2\x9B\x7F 词", codePoints, controls, "a\\x1B\\x0Ab\\u009B\\x7F 词"},
        {"\x9B \xE8\xAF", codePoints, controls, "\\x9B \\xE8\\xAF"},
        {"a\nb\t\xC2\x9B\\ \xB4\xCA\xBF\xE2", codePoints, strayBytes, "a\nb\t\xC2\x9B\\ \\xB4ʿ\\xE2"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(escapedForDisplay(c.text, c.notation, c.escaped), c.shown);
    }
}

} // namespace
} // namespace ciku
