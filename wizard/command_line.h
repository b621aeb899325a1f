// The wizard's command line: at most one library to open, which a file
// manager passes when the user opens a ".gds" file with ciku.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct TCommandLine {
    QString library;         // empty: start on page 1
    bool checkStart = false; // print what the window shows once it is up, then quit
};

// The arguments after Qt has taken its own options out, without the program
// name. nullopt for a usage error: an unknown option or more than one library.
std::optional<TCommandLine> parseCommandLine(const QStringList& arguments);

// What a usage error prints on stderr.
QString usageText();

// `text` with every control character (C0, DEL and C1, ESC and LF among
// them) written as an escape, \x1B or \u009B, so that a line printed on a
// terminal cannot move the cursor, end early or start an escape sequence.
QString escapeControlCharacters(const QString& text);
