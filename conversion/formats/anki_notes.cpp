#include "anki_notes.h"

#include "text/utf8_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace ciku {

namespace {

// Unicode's White_Space characters, which Anki trims from deck names.
bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The only characters GBK decodes to that Unicode normalisation (NFC, which
// Anki applies to deck names) changes: compatibility ideographs, each
// replaced by its unified ideograph.
char32_t composed(char32_t c)
{
    static constexpr std::array<std::pair<char32_t, char32_t>, 9> singletons = {{
        {0xF92C, 0x90CE}, {0xF979, 0x51C9}, {0xF995, 0x79CA}, {0xF9E7, 0x88CF}, {0xF9F1, 0x96A3},
        {0xFA0C, 0x5140}, {0xFA0D, 0x55C0}, {0xFA18, 0x793C}, {0xFA20, 0x8612},
    }};
    for (const auto& [compatibility, unified] : singletons) {
        if (c == compatibility)
            return unified;
    }
    return c;
}

// `text` without the characters at either end for which `drop` holds.
template <typename Predicate>
std::string_view trimmedEnds(std::string_view text, Predicate drop)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const TCodePoint c = nextCodePoint(text.substr(start));
        if (!drop(c.value))
            break;
        start += c.length;
    }
    std::size_t end = start;
    for (std::size_t at = start; at < text.size();) {
        const TCodePoint c = nextCodePoint(text.substr(at));
        at += c.length;
        if (!drop(c.value))
            end = at;
    }
    return text.substr(start, end - start);
}

bool isTrimmedFromDeckName(char32_t c)
{
    return isWhiteSpace(c) || c == U':';
}

bool isAsciiControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

// One part of a deck name between "::" as Anki stores it: normalised, ASCII
// control characters removed, white space and ':' trimmed, "blank" if empty.
std::string normalisedDeckPart(std::string_view part)
{
    std::string kept;
    while (!part.empty()) {
        const TCodePoint c = nextCodePoint(part);
        if (!isAsciiControl(c.value))
            appendUtf8(kept, composed(c.value));
        part.remove_prefix(c.length);
    }
    const std::string_view trimmed = trimmedEnds(kept, isTrimmedFromDeckName);
    return trimmed.empty() ? std::string("blank") : std::string(trimmed);
}

// The name as Anki would store it; Anki splits it into parts at "::".
std::string normalisedDeckName(std::string_view name)
{
    std::string result;
    for (;;) {
        const std::size_t separator = name.find("::");
        result += normalisedDeckPart(name.substr(0, separator));
        if (separator == std::string_view::npos)
            return result;
        result += "::";
        name.remove_prefix(separator + 2);
    }
}

// Anki reads a deck column that is a whole number as a deck id.
bool readsAsDeckId(std::string_view name)
{
    if (name.starts_with('+') || name.starts_with('-'))
        name.remove_prefix(1);
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

constexpr std::string_view guidPrefix = "ciku-";

// A place in the first `size` ids of the span, from a hash.
std::int64_t idFromHash(std::uint64_t hash, std::int64_t size)
{
    return ankiFirstId + static_cast<std::int64_t>(hash % static_cast<std::uint64_t>(size));
}

// Regions of 2^21 ids at least: a deck of up to 2^20 cards keeps it.
constexpr std::uint64_t smallestRegion = std::uint64_t{1} << 21;

} // namespace

std::string ankiDeckName(std::string_view utf8Title, const std::filesystem::path& libraryPath)
{
    // A title of only blanks, colons or control characters counts as empty.
    std::string name(
        trimmedEnds(utf8Title, [](char32_t c) { return isTrimmedFromDeckName(c) || isAsciiControl(c); }));
    if (name.empty()) {
        const std::u8string stem = libraryPath.stem().u8string();
        name = validUtf8(std::string_view(reinterpret_cast<const char*>(stem.data()), stem.size()));
    }
    name = normalisedDeckName(name);
    if (readsAsDeckId(name))
        name += " \xE8\xAF\x8D\xE5\xBA\x93"; // " 词库" (word library)
    return name;
}

void appendAnkiHtml(std::string& out, std::string_view utf8Text)
{
    for (std::size_t i = 0; i < utf8Text.size(); ++i) {
        const char c = utf8Text[i];
        const char next = i + 1 < utf8Text.size() ? utf8Text[i + 1] : '\0';
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Other importers take src="..." in a field for a media file.
        case '"': out += "&quot;"; break;
        // A line break, whichever way the library wrote it (Unicode's rule);
        // a raw CR would be dropped by Anki or shown as a space.
        case '\r':
            if (next == '\n')
                ++i;
            out += "<br>";
            break;
        case '\n': out += "<br>"; break;
        // Anki keeps a note's fields in one text joined by this character.
        case '\x1F': out += "&#31;"; break;
        // Anki's own markup ([sound:a.mp3], [latex]...[/latex], [$]...[/$])
        // starts with '['; as an entity it is only shown.
        case '[': out += "&#91;"; break;
        // MathJax finds "\(" and "\[" within one run of text; an element
        // between them ends the run, and shows nothing.
        case '\\':
            out += c;
            if (next == '(' || next == '[')
                out += "<span></span>";
            break;
        default: out += c;
        }
    }
}

std::string ankiFieldText(std::string_view html)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 6> entities = {{
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#31;", "\x1F"}, {"&#91;", "["},
    }};
    std::string text;
    text.reserve(html.size());
    while (!html.empty()) {
        // Every '<' of the text is written as an entity: this is a tag.
        if (html.front() == '<') {
            const std::size_t end = html.find('>');
            html.remove_prefix(end == std::string_view::npos ? html.size() : end + 1);
            continue;
        }
        bool decoded = false;
        for (const auto& [entity, character] : entities) {
            if (html.starts_with(entity)) {
                text += character;
                html.remove_prefix(entity.size());
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            text += html.front();
            html.remove_prefix(1);
        }
    }
    return text;
}

std::string ankiNoteGuid(std::string_view deckName, std::string_view gbkWord, std::uint32_t occurrence)
{
    const std::uint64_t value = TTextHash().addField(deckName).addField(gbkWord).add(occurrence).value();
    std::string guid(guidPrefix);
    for (std::size_t digit = 0; digit < 16; ++digit)
        guid += "0123456789abcdef"[(value >> (60 - 4 * digit)) & 0xF];
    return guid;
}

TAnkiIdRegion ankiCardRegion(std::string_view deckName, std::uint64_t cards)
{
    TAnkiIdRegion region;
    region.size = static_cast<std::int64_t>(std::max(smallestRegion, std::bit_ceil(2 * cards)));
    // Room after the region for the cards moved past its end, at most one
    // for each card.
    region.first = idFromHash(TTextHash().addField("card region").addField(deckName).value(),
                              ankiIdSpan - 2 * region.size);
    return region;
}

std::int64_t ankiCardOffset(std::string_view guid)
{
    return static_cast<std::int64_t>(TTextHash().addField("card").addField(guid).value() >> 2);
}

std::int64_t ankiNoteNumber(std::string_view firstDeckName, std::int64_t position)
{
    const std::uint64_t start = TTextHash().addField("notes").addField(firstDeckName).value();
    return idFromHash(start % ankiIdSpan + static_cast<std::uint64_t>(position), ankiIdSpan);
}

std::int64_t ankiDeckNumber(std::string_view deckName)
{
    return idFromHash(TTextHash().addField("deck").addField(deckName).value(), ankiIdSpan);
}

std::string TAnkiNoteIds::guidFor(std::string_view deckName, std::string_view gbkWord)
{
    const std::uint32_t occurrence = occurrences_.next(TTextHash().addField(deckName).addField(gbkWord).value());
    return ankiNoteGuid(deckName, gbkWord, occurrence);
}

} // namespace ciku
