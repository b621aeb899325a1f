/*
 * Decodes UTF-8 one code point at a time, taking any byte that begins no well-formed sequence
 * alone as a stray U+FFFD, and builds three transforms on that decoder: escaping for display,
 * re-encoding into valid UTF-8, and folding white space onto one line. escapedForDisplay and
 * validUtf8 both call nextCodePoint and then remove exactly the returned length, so each byte is
 * used once and a stray byte never swallows the bytes after it.
 */
#include "utf8_text.h"

namespace ciku {

namespace {

// Length 1, so a caller resumes at the very next byte: "\xE4\x41" yields a stray, then 'A'.
constexpr TCodePoint strayByte{0xFFFD, 1, true};

void appendHex(std::string& out, std::string_view prefix, unsigned value, int digits, bool upperCase)
{
    const std::string_view hexDigits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    out += prefix;
    for (int digit = digits - 1; digit >= 0; --digit)
        out += hexDigits[(value >> (4 * digit)) & 0xF];
}

// Appends the escape of `piece`: one character, or a stray byte.
void appendEscape(std::string& out, std::string_view piece, const TCodePoint& c, TEscapeNotation notation)
{
    if (notation == TEscapeNotation::codePoints) {
        // A stray byte shows its own value rather than U+FFFD, so two different bad bytes still
        // read apart.
        if (c.stray)
            appendHex(out, "\\x", static_cast<unsigned char>(piece[0]), 2, true);
        else if (c.value < 0x80)
            appendHex(out, "\\x", c.value, 2, true);
        else
            appendHex(out, "\\u", c.value, 4, true);
        return;
    }
    // Only a one-byte piece can be TAB, LF or CR, since every multi-byte piece starts at 0xC0 or
    // above.
    switch (piece[0]) {
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        break;
    }
    // Any other piece is escaped byte by byte in lowercase, so a C1 character becomes two escapes.
    for (const char byte : piece)
        appendHex(out, "\\x", static_cast<unsigned char>(byte), 2, false);
}

} // namespace

TCodePoint nextCodePoint(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    // byte(0) needs non-empty text, which both loops below ensure.
    if (lead < 0x80)
        return {lead, 1, false};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return strayByte;
    }
    // Checked before the loop, so a sequence cut short at the end never reads past the view.
    if (text.size() < length)
        return strayByte;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return strayByte;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms: "\xC0\x80" decodes to 0, below 0x80. It also rejects surrogates and
    // values past U+10FFFF.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return strayByte;
    return {value, length, false};
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string escapedForDisplay(std::string_view utf8, TEscapeNotation notation, TEscaped escaped)
{
    std::string out;
    // The output is at least as long as the input unless a piece is replaced by a shorter one.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const TCodePoint c = nextCodePoint(utf8);
        const std::string_view piece = utf8.substr(0, c.length);
        // Stray bytes are escaped in every mode; control characters in every mode but strayBytes.
        if (c.stray || (escaped != TEscaped::strayBytes && isControlCharacter(c.value)))
            appendEscape(out, piece, c, notation);
        else if (c.value == '\\' && escaped == TEscaped::controlsAndBackslashes)
            out += "\\\\";
        else
            out += piece;
        utf8.remove_prefix(c.length);
    }
    return out;
}

std::string validUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const TCodePoint c = nextCodePoint(bytes);
        // For a stray byte, value is 0xFFFD, so each bad byte becomes three bytes of U+FFFD.
        appendUtf8(text, c.value);
        bytes.remove_prefix(c.length);
    }
    return text;
}

void appendOnOneLine(std::string& out, std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    bool blankPending = false;
    bool started = false;
    for (const char c : text) {
        if (isBlank(c)) {
            // Blanks before the first kept character set nothing, and trailing blanks leave a
            // pending space that is never written: "  a \n b " gives "a b".
            blankPending = started;
            continue;
        }
        if (blankPending)
            out += ' ';
        blankPending = false;
        started = true;
        out += c;
    }
}

} // namespace ciku
