/*
 * Turns a name's bytes into a QString and back without losing any: bytes that decode as UTF-8
 * become their characters, and each byte that does not becomes one lone surrogate that
 * fileNameBytes turns back into that byte. shownFileName rebuilds the bytes first, so the display
 * escaping can still tell those bytes apart.
 */
#include "file_names.h"

#include "utf8_strings.h"
#include "text/utf8_text.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr char16_t escapedByteBase = 0xDC00; // byte b >= 0x80 is held as U+DC00 + b

} // namespace

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    // Each pass takes one decoded code point, or one undecodable byte, off the front of rest;
    // c.length says how far to move.
    for (std::string_view rest(bytes.data(), static_cast<std::size_t>(bytes.size())); !rest.empty();) {
        const ciku::TCodePoint c = ciku::nextCodePoint(rest);
        if (c.stray)
            name += QChar(static_cast<char16_t>(escapedByteBase + static_cast<std::uint8_t>(rest[0])));
        else if (QChar::requiresSurrogates(c.value)) {
            name += QChar(QChar::highSurrogate(c.value));
            name += QChar(QChar::lowSurrogate(c.value));
        } else
            name += QChar(static_cast<char16_t>(c.value)); // U+FEFF too, which fromUcs4 takes for a byte-order mark
        rest.remove_prefix(c.length);
    }
    return name;
}

std::string fileNameBytes(const QString& fileName)
{
    std::string bytes;
    // No UTF-16 unit gives more than three UTF-8 bytes, and a surrogate pair's two units give
    // four.
    bytes.reserve(static_cast<std::size_t>(fileName.size()) * 3);
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const char16_t unit = fileName[i].unicode();
        // A valid pair is taken first, so only lone surrogates reach the tests below; an escaped
        // byte in U+DC80..U+DCFF is restored before any other lone surrogate becomes U+FFFD.
        if (QChar::isHighSurrogate(unit) && i + 1 < fileName.size() && fileName[i + 1].isLowSurrogate())
            ciku::appendUtf8(bytes, QChar::surrogateToUcs4(unit, fileName[++i].unicode()));
        else if (unit >= escapedByteBase + 0x80 && unit <= escapedByteBase + 0xFF)
            bytes += static_cast<char>(unit - escapedByteBase); // a byte that did not decode
        else if (QChar::isSurrogate(unit))
            ciku::appendUtf8(bytes, QChar::ReplacementCharacter);
        else
            ciku::appendUtf8(bytes, unit);
    }
    return bytes;
}

QString shownFileName(const QString& fileName)
{
    return fromUtf8Text(
        ciku::escapedForDisplay(fileNameBytes(fileName), ciku::TEscapeNotation::codePoints, ciku::TEscaped::strayBytes));
}
