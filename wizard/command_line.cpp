#include "command_line.h"

#include "utf8_strings.h"
#include "text/utf8_text.h"

namespace {

// Starts the window, prints one line on stdout naming the page on screen, the
// path in filNam and the title in Label4, and quits: lets a package check
// prove that the installed program starts and opens its argument.
const QString checkStartOption = QStringLiteral("--check-start");

} // namespace

std::optional<TCommandLine> parseCommandLine(const QStringList& arguments)
{
    TCommandLine commandLine;
    bool optionsEnded = false;
    int libraries = 0;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument == checkStartOption) {
            commandLine.checkStart = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return std::nullopt;
        } else if (++libraries > 1 || argument.isEmpty()) {
            return std::nullopt;
        } else {
            commandLine.library = argument;
        }
    }
    return commandLine;
}

QString usageText()
{
    return QStringLiteral("usage: ciku [LIBRARY.gds]\n"
                          "Opens the wizard; with a library, on the page that shows it.\n");
}

QString escapeControlCharacters(const QString& text)
{
    return fromUtf8Text(
        ciku::escapedForDisplay(toUtf8Text(text), ciku::TEscapeNotation::codePoints, ciku::TEscaped::controls));
}
