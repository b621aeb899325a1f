// Small pieces of UTF-8 text handling that several target formats share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku {

// One code point of UTF-8 text; a byte that starts no valid sequence is taken
// alone as U+FFFD.
struct TCodePoint {
    char32_t value = 0;
    std::size_t length = 1;
};
TCodePoint nextCodePoint(std::string_view text);

void appendUtf8(std::string& out, char32_t c);

// Valid UTF-8 for any bytes: each byte that starts no valid sequence becomes
// U+FFFD (a file name on POSIX is just bytes).
std::string validUtf8(std::string_view bytes);

// Appends `text` with every run of blanks, TABs and line breaks (ASCII white
// space) made one space, and none at either end: one line, one field.
void appendOnOneLine(std::string& out, std::string_view text);

} // namespace ciku
