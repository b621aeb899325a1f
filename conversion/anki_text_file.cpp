#include "anki_text_file.h"

#include "platform.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ciku {

namespace {

// Anki's reader is a CSV reader with TAB as separator and '"' as quote. It
// ends a record at CR, LF or CR LF outside quotes, and skips a record whose
// first byte is '#' as a comment.
bool needsQuotes(std::string_view field)
{
    if (field.starts_with('#'))
        return true;
    for (const char c : field) {
        if (c == '\t' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

// Quotes the field that takes up `out` from `start` on, if it needs quotes.
void quoteIfNeeded(std::string& out, std::size_t start)
{
    if (!needsQuotes(std::string_view(out).substr(start)))
        return;
    const std::string field = out.substr(start);
    out.resize(start);
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// One code point of UTF-8 text; a byte that starts no valid sequence is taken
// alone as U+FFFD.
struct TCodePoint {
    char32_t value = 0;
    std::size_t length = 1;
};

TCodePoint nextCodePoint(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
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
        return {0xFFFD, 1};
    }
    if (text.size() < length)
        return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {0xFFFD, 1};
    return {value, length};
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

// Valid UTF-8 for any bytes: each byte that starts no valid sequence becomes
// U+FFFD (a file name on POSIX is just bytes).
std::string validUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const TCodePoint c = nextCodePoint(bytes);
        appendUtf8(text, c.value);
        bytes.remove_prefix(c.length);
    }
    return text;
}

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

// FNV-1a over the bytes, then a finaliser that spreads every input bit over
// the whole value: fixed arithmetic, so every platform gives the same ids.
class TNoteIdHash {
public:
    void add(std::string_view bytes)
    {
        for (const char byte : bytes) {
            state_ ^= static_cast<unsigned char>(byte);
            state_ *= 0x100000001B3u;
        }
    }
    void add(std::uint64_t number)
    {
        std::array<char, 8> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
        add(std::string_view(bytes.data(), bytes.size()));
    }
    std::uint64_t value() const
    {
        std::uint64_t h = state_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDu;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53u;
        h ^= h >> 33;
        return h;
    }

private:
    std::uint64_t state_ = 0xCBF29CE484222325u;
};

} // namespace

std::string ankiFileHeader()
{
    std::string header = "\xEF\xBB\xBF";
    header += "#separator:tab\n";
    header += "#html:true\n";
    header += "#deck column:" + std::to_string(ankiDeckColumn) + "\n";
    header += "#guid column:" + std::to_string(ankiGuidColumn) + "\n";
    return header;
}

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

namespace {

constexpr std::string_view noteIdPrefix = "ciku-";
using TNoteIdText = std::array<char, noteIdPrefix.size() + 16>;

TNoteIdText noteIdText(std::uint64_t index, std::string_view gbkWord, std::string_view gbkMeaning)
{
    TNoteIdHash hash;
    hash.add(index);
    hash.add(static_cast<std::uint64_t>(gbkWord.size()));
    hash.add(gbkWord);
    hash.add(static_cast<std::uint64_t>(gbkMeaning.size()));
    hash.add(gbkMeaning);
    const std::uint64_t value = hash.value();
    TNoteIdText text{};
    std::copy(noteIdPrefix.begin(), noteIdPrefix.end(), text.begin());
    for (std::size_t digit = 0; digit < 16; ++digit)
        text[noteIdPrefix.size() + digit] = "0123456789abcdef"[(value >> (60 - 4 * digit)) & 0xF];
    return text;
}

} // namespace

std::string ankiNoteId(std::uint64_t index, std::string_view gbkWord, std::string_view gbkMeaning)
{
    const TNoteIdText text = noteIdText(index, gbkWord, gbkMeaning);
    return {text.data(), text.size()};
}

void appendAnkiNoteField(std::string& out, std::string_view utf8Text)
{
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < utf8Text.size(); ++i) {
        const char c = utf8Text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\n': out += "<br>"; break;
        case '\r':
            if (i + 1 < utf8Text.size() && utf8Text[i + 1] == '\n') {
                out += "<br>";
                ++i;
            } else {
                out += c;
            }
            break;
        // Anki keeps a note's fields in one text joined by this character.
        case '\x1F': out += "&#31;"; break;
        default: out += c;
        }
    }
    quoteIfNeeded(out, start);
}

void appendAnkiPlainField(std::string& out, std::string_view utf8Text)
{
    const std::size_t start = out.size();
    out += utf8Text;
    quoteIfNeeded(out, start);
}

std::error_code TAnkiFileFormat::appendHeader(const TLibraryInfo& library, std::string& out)
{
    if (const std::error_code error = decoder_.openError())
        return error;
    std::string title;
    decoder_.decode(library.title, title);
    deckField_ += '\t';
    appendAnkiPlainField(deckField_, ankiDeckName(title, library.sourcePath));
    deckField_ += '\t';
    out += ankiFileHeader();
    return {};
}

void TAnkiFileFormat::appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out)
{
    std::size_t undecodable = 0;
    text_.clear();
    undecodable += decoder_.decode(entry.word, text_);
    appendAnkiNoteField(out, text_);
    out += '\t';
    text_.clear();
    undecodable += decoder_.decode(entry.meaning, text_);
    appendAnkiNoteField(out, text_);
    out += deckField_;
    const TNoteIdText id = noteIdText(index, entry.word, entry.meaning);
    out.append(id.data(), id.size());
    out += '\n';
    if (undecodable > 0)
        ++entriesWithUndecodableBytes_;
}

} // namespace ciku
