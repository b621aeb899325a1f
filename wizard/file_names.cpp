#include "file_names.h"

#include <cstdint>

namespace {

constexpr char16_t escapedByteBase = 0xDC00; // byte b >= 0x80 is held as U+DC00 + b

// The code point of the well-formed UTF-8 sequence at `bytes[at]` and its
// length; length 0 when the bytes there are no such sequence.
std::pair<char32_t, int> decodeOne(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > bytes.size())
        return {0, 0};
    for (int i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end are not UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return {0, 0};
    return {code, length};
}

} // namespace

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const auto [code, length] = decodeOne(bytes, at);
        if (length == 0) {
            name += QChar(static_cast<char16_t>(escapedByteBase + static_cast<std::uint8_t>(bytes[at])));
            ++at;
            continue;
        }
        const char32_t text[] = {code};
        name += QString::fromUcs4(text, 1);
        at += length;
    }
    return name;
}

QString shownFileName(const QString& fileName)
{
    QString shown;
    shown.reserve(fileName.size());
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const QChar unit = fileName[i];
        if (unit.isHighSurrogate() && i + 1 < fileName.size() && fileName[i + 1].isLowSurrogate()) {
            shown += unit;
            shown += fileName[++i];
        } else if (unit.unicode() >= escapedByteBase + 0x80 && unit.unicode() <= escapedByteBase + 0xFF) {
            const int byte = unit.unicode() - escapedByteBase;
            shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper(); // always two digits
        } else if (unit.isSurrogate()) {
            shown += QChar(QChar::ReplacementCharacter);
        } else {
            shown += unit;
        }
    }
    return shown;
}
