/*
 * Makes UTF-8 text safe to show on a terminal. The two escape functions pass it to
 * escapedForDisplay in shell notation, one also escaping backslashes and one not. quoteFileName
 * first scans for a control character or stray byte and only then quotes the name in the shell's
 * form.
 */
#include "terminal_text.h"

#include "text/utf8_text.h"

namespace ciku::cli {

std::string escapeControls(std::string_view utf8)
{
    return escapedForDisplay(utf8, TEscapeNotation::shell, TEscaped::controlsAndBackslashes);
}

std::string escapeControlsOnly(std::string_view utf8)
{
    return escapedForDisplay(utf8, TEscapeNotation::shell, TEscaped::controls);
}

std::string quoteFileName(std::string_view utf8)
{
    const auto escaped = [](const TCodePoint& c) { return c.stray || isControlCharacter(c.value); };
    bool needsQuotes = false;
    // The scan stops at the first code point that needs an escape; a name with none comes back
    // unchanged and unquoted.
    for (std::string_view rest = utf8; !rest.empty() && !needsQuotes;) {
        const TCodePoint c = nextCodePoint(rest);
        needsQuotes = escaped(c);
        rest.remove_prefix(c.length);
    }
    if (!needsQuotes)
        return std::string(utf8);

    // Plain runs go in '...', where only the quote itself needs care; runs of
    // control characters go in $'...', where escapes are understood.
    enum class Quoting { none, plain, escapes };
    Quoting open = Quoting::none;
    std::string out;
    // Closes the open run before opening the other kind. For "a\nb" this gives 'a, then '$'\n,
    // then ''b, and the closing quote below completes 'a'$'\n''b'.
    const auto switchTo = [&](Quoting quoting) {
        if (open == quoting)
            return;
        if (open != Quoting::none)
            out += '\'';
        out += quoting == Quoting::escapes ? "$'" : "'";
        open = quoting;
    };
    while (!utf8.empty()) {
        const TCodePoint c = nextCodePoint(utf8);
        const std::string_view piece = utf8.substr(0, c.length);
        switchTo(escaped(c) ? Quoting::escapes : Quoting::plain);
        // A quote in a plain run is written as '\'' which closes the run, adds an escaped quote
        // and reopens it.
        if (escaped(c))
            out += escapedForDisplay(piece, TEscapeNotation::shell, TEscaped::controls);
        else if (piece == "'")
            out += "'\\''";
        else
            out += piece;
        utf8.remove_prefix(c.length);
    }
    out += '\'';
    return out;
}

} // namespace ciku::cli
