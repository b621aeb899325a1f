#include "terminal_text.h"

#include <cstddef>

namespace ciku::cli {

namespace {

// Length of the control character that starts `text`, or 0 when it starts
// with something else. C1 controls are two bytes in UTF-8 (0xC2 0x80..0x9F).
std::size_t controlLength(std::string_view text)
{
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first == 0x7F)
        return 1;
    if (first == 0xC2 && text.size() > 1) {
        const auto second = static_cast<unsigned char>(text[1]);
        if (second >= 0x80 && second <= 0x9F)
            return 2;
    }
    return 0;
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
        if (const std::size_t length = controlLength(utf8)) {
            appendEscaped(out, utf8.substr(0, length));
            utf8.remove_prefix(length);
            continue;
        }
        if (utf8[0] == '\\' && backslashes)
            out += "\\\\";
        else
            out += utf8[0];
        utf8.remove_prefix(1);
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
    bool hasControl = false;
    for (std::size_t i = 0; i < utf8.size() && !hasControl; ++i)
        hasControl = controlLength(utf8.substr(i)) != 0;
    if (!hasControl)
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
        if (const std::size_t length = controlLength(utf8)) {
            switchTo(Quoting::escapes);
            appendEscaped(out, utf8.substr(0, length));
            utf8.remove_prefix(length);
            continue;
        }
        switchTo(Quoting::plain);
        if (utf8[0] == '\'')
            out += "'\\''";
        else
            out += utf8[0];
        utf8.remove_prefix(1);
    }
    out += '\'';
    return out;
}

} // namespace ciku::cli
