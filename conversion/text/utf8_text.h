// UTF-8 text handling for the whole system: the formats, the terminal and the
// window decode, encode and escape text by the same rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku {

// One code point of UTF-8 text, or a stray byte: one that starts no
// well-formed sequence (a continuation byte, a sequence cut short, an
// overlong form, a surrogate or a value past U+10FFFF). A stray byte is taken
// alone, as U+FFFD.
struct TCodePoint {
    char32_t value = 0;
    std::size_t length = 1;
    bool stray = false;
};
TCodePoint nextCodePoint(std::string_view text);

void appendUtf8(std::string& out, char32_t c);

// Valid UTF-8 for any bytes: each stray byte becomes U+FFFD (a file name on
// POSIX is just bytes).
std::string validUtf8(std::string_view bytes);

// C0, DEL and C1 (U+0080 to U+009F): what may move a terminal's cursor, end
// a line or start an escape sequence.
bool isControlCharacter(char32_t c);

// How escapedForDisplay writes an escape.
enum class TEscapeNotation {
    // As a shell's $'...' reads it back: "\t", "\n" and "\r", and "\xhh" for
    // every other byte (a C1 character's two: "\xc2\x9b").
    shell,
    // As C++ and Qt write code points: "\xHH" for C0, DEL and a stray byte,
    // "\u009B" for a C1 character, which so reads apart from the byte 0x9B.
    codePoints,
};

// What escapedForDisplay escapes: always every stray byte (a raw 0x9B
// starts a control sequence on 8-bit terminals; any other shows as garbage).
enum class TEscaped {
    strayBytes,
    controls,               // and every control character
    controlsAndBackslashes, // and a backslash as "\\", so that the text reads back
};

// `utf8` for a terminal or a window: what TEscaped names written as escapes
// in the notation given, everything else (Chinese text among it) unchanged.
std::string escapedForDisplay(std::string_view utf8, TEscapeNotation notation, TEscaped escaped);

// Appends `text` with every run of blanks, TABs and line breaks (ASCII white
// space) made one space, and none at either end: one line, one field.
void appendOnOneLine(std::string& out, std::string_view text);

} // namespace ciku
