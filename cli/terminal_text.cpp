#include "terminal_text.h"

#include <cstddef>

namespace ciku::cli {

namespace {

// Length of the UTF-8 character that starts `text`, or 0 when its first byte
// starts none: a stray continuation byte, an overlong form, a surrogate or a
// sequence cut short.
std::size_t characterLength(std::string_view text)
{
    const auto byteAt = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned first = byteAt(0);
    if (first < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned secondLow = 0x80; // the second byte's range rules out overlong
    unsigned secondHigh = 0xBF; // forms, surrogates and values past U+10FFFF
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        secondLow = first == 0xE0 ? 0xA0 : 0x80;
        secondHigh = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        secondLow = first == 0xF0 ? 0x90 : 0x80;
        secondHigh = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byteAt(1) < secondLow || byteAt(1) > secondHigh)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byteAt(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// The character that starts `text`, or its first byte when that starts none,
// and whether it must be escaped: a control character (C0, DEL, or C1 as
// 0xC2 0x80..0x9F), or a byte that is part of no UTF-8 character. Such a byte
// in 0x80..0x9F is a C1 control itself on a terminal that reads 8-bit codes
// (0x9B starts a control sequence there); any other shows as garbage.
struct Piece {
    std::string_view bytes;
    bool escaped;
};

Piece firstPiece(std::string_view text)
{
    const auto first = static_cast<unsigned char>(text[0]);
    const std::size_t length = characterLength(text);
    if (first < 0x20 || first == 0x7F || length == 0)
        return {text.substr(0, 1), true};
    const bool c1 = length == 2 && first == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F;
    return {text.substr(0, length), c1};
}

void appendEscaped(std::string& out, std::string_view control)
{
    constexpr std::string_view hexDigits = "0123456789abcdef";
    switch (control[0]) {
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
    for (const char byte : control) {
        const auto value = static_cast<unsigned char>(byte);
        out += "\\x";
        out += hexDigits[value >> 4];
        out += hexDigits[value & 0x0F];
    }
}

std::string escape(std::string_view utf8, bool backslashes)
{
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Piece piece = firstPiece(utf8);
        if (piece.escaped)
            appendEscaped(out, piece.bytes);
        else if (piece.bytes == "\\" && backslashes)
            out += "\\\\";
        else
            out += piece.bytes;
        utf8.remove_prefix(piece.bytes.size());
    }
    return out;
}

} // namespace

std::string escapeControls(std::string_view utf8)
{
    return escape(utf8, true);
}

std::string escapeControlsOnly(std::string_view utf8)
{
    return escape(utf8, false);
}

std::string quoteFileName(std::string_view utf8)
{
    bool needsQuotes = false;
    for (std::string_view rest = utf8; !rest.empty() && !needsQuotes;) {
        const Piece piece = firstPiece(rest);
        needsQuotes = piece.escaped;
        rest.remove_prefix(piece.bytes.size());
    }
    if (!needsQuotes)
        return std::string(utf8);

    // Plain runs go in '...', where only the quote itself needs care; runs of
    // control characters go in $'...', where escapes are understood.
    enum class Quoting { none, plain, escapes };
    Quoting open = Quoting::none;
    std::string out;
    const auto switchTo = [&](Quoting quoting) {
        if (open == quoting)
            return;
        if (open != Quoting::none)
            out += '\'';
        out += quoting == Quoting::escapes ? "$'" : "'";
        open = quoting;
    };
    while (!utf8.empty()) {
        const Piece piece = firstPiece(utf8);
        switchTo(piece.escaped ? Quoting::escapes : Quoting::plain);
        if (piece.escaped)
            appendEscaped(out, piece.bytes);
        else if (piece.bytes == "'")
            out += "'\\''";
        else
            out += piece.bytes;
        utf8.remove_prefix(piece.bytes.size());
    }
    out += '\'';
    return out;
}

} // namespace ciku::cli
