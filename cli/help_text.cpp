/*
 * Holds the command's usage and option text and builds the help, version and usage-error messages
 * from it. The usage lines are shared: helpText puts them before the options text, and
 * usageErrorText puts them after the problem line, followed by a pointer to --help.
 */
#include "command_output.h"
#include "options.h"

#ifndef CIKU_VERSION
// Used only when the build defines no CIKU_VERSION, so versionText still prints a full line.
#define CIKU_VERSION "unknown"
#endif

namespace ciku::cli {

namespace {

// Every line ends in a newline, so whatever follows the usage lines, in help or in a usage error,
// starts on a line of its own.
constexpr std::string_view usageText =
    "Usage: gds2emc [--to=FORMAT] [--no-sync] [-o TARGET] SOURCE...\n"
    "       gds2emc --title SOURCE\n"
    "       gds2emc --list SOURCE\n";

// The promises made here are kept elsewhere and must change together with that code: exit statuses
// 0, 1 and 2 are TExitStatus; one SOURCE per emc target is checked by checkCombination in
// options.cpp; shortened long options and options between SOURCEs come from getopt_long.
constexpr std::string_view optionsText =
    "Converts .gds word libraries into .emc import files for the Corvantis trainer,\n"
    "or into files for Anki and other trainers.\n"
    "\n"
    "  --to=FORMAT  what to write:\n"
    "                 emc    the Corvantis import file (the default): SOURCE.emc\n"
    "                 apkg   an Anki package, opened with a double-click in Anki:\n"
    "                        a deck per library, its own note type: SOURCE.apkg\n"
    "                 anki   a UTF-8 text file for Anki's File > Import (2.1.58 or\n"
    "                        later), a deck per library: SOURCE.anki.txt\n"
    "                 words  a word list, one word a line, each word once:\n"
    "                        SOURCE.words.txt\n"
    "                 tsv    a table, word TAB meaning, one line per entry:\n"
    "                        SOURCE.tsv\n"
    "               Anki's notes are updated, not copied, when a file of the\n"
    "               same library is imported again. Entries without a word are\n"
    "               left out of apkg, anki, words and tsv, and counted.\n"
    "  -o TARGET, --output=TARGET\n"
    "               write the file to TARGET; with several SOURCEs (apkg, anki,\n"
    "               words, tsv) all of them go into that one file, in the order\n"
    "               given; emc takes exactly one SOURCE. Without -o each\n"
    "               SOURCE.gds becomes its own file beside it. - is standard\n"
    "               output; standard output, /dev/fd/N or a pipe is written as a\n"
    "               stream, never replaced; a terminal is refused (use --list to\n"
    "               read the entries)\n"
    "  --no-sync    do not wait for each file to reach the disk (for bulk runs\n"
    "               that sync once at the end)\n"
    "  --title      print the library's title\n"
    "  --list       print every entry as word, TAB, meaning, one per line\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "  --           treat every later argument as a SOURCE\n"
    "\n"
    "Options may come before, between or after the SOURCEs; a long one may be cut\n"
    "short while it stays unique (--out).\n"
    "\n"
    "Library text is printed as UTF-8, escaped so that every entry is one line:\n"
    "a backslash as \\\\, a TAB, LF or CR as \\t, \\n or \\r, and any other control\n"
    "character as \\xHH for each of its bytes (ESC as \\x1b). A file name that holds\n"
    "a control character, or a byte that is part of no UTF-8 character, is quoted\n"
    "in the shell's form, as in 'a'$'\\n''b'.\n"
    "\n"
    "Two SOURCEs of one command may not share a target, and no target may be\n"
    "one of the SOURCEs, through whatever link or spelling: such a SOURCE is\n"
    "skipped; so is a library named twice for one file, which goes in once.\n"
    "The report of every format but emc also counts the entries holding bytes\n"
    "that are not GBK text; each such byte is written as U+FFFD. When the file\n"
    "goes to standard output, the counts go to standard error.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed (or the\n"
    "output could not be written, or is a terminal), 2 for a usage error.\n";

} // namespace

std::string helpText()
{
    // Example: the three usage lines, one empty line, then the options text.
    return std::string(usageText) + '\n' + std::string(optionsText);
}

std::string versionText()
{
    // Example: with no version defined this is "gds2emc (ciku) unknown" followed by a newline.
    return std::string(programName) + " (ciku) " + CIKU_VERSION + '\n';
}

std::string usageErrorText(std::string_view problem)
{
    // Example: for "no SOURCE given" this gives "gds2emc: no SOURCE given", then the three usage
    // lines and the hint, with no empty line between them.
    return std::string(programName) + ": " + std::string(problem) + '\n' + std::string(usageText) +
           "Try 'gds2emc --help' for more information.\n";
}

} // namespace ciku::cli
