#include "gds2emc.h"

#include "gds_reader.h"
#include "import_file.h"
#include "platform.h"
#include "terminal_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef CIKU_VERSION
#define CIKU_VERSION "unknown"
#endif

namespace ciku::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view programName = "gds2emc";

constexpr std::string_view usageText =
    "Usage: gds2emc [--no-sync] [-o TARGET] SOURCE...\n"
    "       gds2emc --title SOURCE\n"
    "       gds2emc --list SOURCE\n";

constexpr std::string_view helpText =
    "Converts .gds word libraries into .emc import files for the Corvantis trainer.\n"
    "\n"
    "  -o TARGET    write the import file to TARGET (takes exactly one SOURCE);\n"
    "               without it each SOURCE.gds becomes SOURCE.emc beside it\n"
    "  --no-sync    do not wait for each import file to reach the disk (for bulk\n"
    "               runs that sync once at the end)\n"
    "  --title      print the library's title\n"
    "  --list       print every entry as word, TAB, meaning, one per line\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "  --           treat every later argument as a SOURCE\n"
    "\n"
    "Library text is printed as UTF-8, escaped so that every entry is one line:\n"
    "a backslash as \\\\, a TAB, LF or CR as \\t, \\n or \\r, and any other control\n"
    "character as \\xHH for each of its bytes (ESC as \\x1b). A file name that holds\n"
    "a control character is quoted in the shell's form, as in 'a'$'\\n''b'.\n"
    "\n"
    "Two SOURCEs of one command may not share a target: the later one is skipped.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed (or the\n"
    "output could not be written), 2 for a usage error.\n";

enum class Mode { convert, title, list };

struct Request {
    Mode mode = Mode::convert;
    std::optional<fs::path> target;
    std::vector<fs::path> sources;
    bool syncToDisk = true;
};

std::string displayName(const fs::path& file)
{
    return quoteFileName(platform::pathForDisplay(file));
}

int usageError(std::ostream& err, std::string_view problem)
{
    err << std::string(programName) + ": " + std::string(problem) + '\n' + std::string(usageText) +
               "Try 'gds2emc --help' for more information.\n";
    return exitUsageError;
}

// One line per failure, written at once so that it stays whole.
void reportFailure(std::ostream& err, const fs::path& file, std::string_view reason)
{
    err << std::string(programName) + ": " + displayName(file) + ": " + escapeControlsOnly(reason) + '\n';
}

// Checks what was written to `out` so far: a full disk, a closed pipe or a
// closed descriptor must not pass unnoticed (as for cat). False, with a
// report on `err`, when a write failed.
bool outputWritten(std::ostream& out, std::ostream& err)
{
    if (out)
        return true;
    const int code = errno;
    std::string report = std::string(programName) + ": write error on standard output";
    if (code != 0)
        report += ": " + std::generic_category().message(code);
    err << report + '\n';
    return false;
}

// Writes one line of results. `flushNow` hands it on at once, so that what is
// done has been reported even if the command is stopped a moment later.
bool writeLine(std::ostream& out, std::ostream& err, std::string_view text, bool flushNow)
{
    errno = 0;
    out << text << '\n';
    if (flushNow)
        out.flush();
    return outputWritten(out, err);
}

bool finishOutput(std::ostream& out, std::ostream& err)
{
    if (out) {
        errno = 0;
        out.flush();
    }
    return outputWritten(out, err);
}

fs::path defaultTarget(const fs::path& source)
{
    fs::path target = source;
    target.replace_extension(".emc");
    return target;
}

// The targets of the sources converted so far in one command, so that no
// source silently overwrites what an earlier one wrote.
class BatchTargets {
public:
    // The earlier source that `target` is the target of, if any.
    const fs::path* earlierSourceFor(const fs::path& target) const
    {
        const fs::path place = placeOf(target);
        const auto [first, last] = targets_.equal_range(foldCase(place));
        for (auto it = first; it != last; ++it) {
            // Names that differ only in letter case are one file where the
            // file system ignores case; only the system itself can tell.
            if (it->second.place == place || sameExistingFile(it->second.target, target))
                return &it->second.source;
        }
        return nullptr;
    }

    void add(const fs::path& source, const fs::path& target)
    {
        fs::path place = placeOf(target);
        std::string key = foldCase(place);
        targets_.emplace(std::move(key), Entry{source, target, std::move(place)});
    }

private:
    static bool sameExistingFile(const fs::path& earlier, const fs::path& target)
    {
        platform::TFile file;
        return !platform::openRegularFile(earlier, file) && platform::isSameFile(file, target);
    }

    struct Entry {
        fs::path source;
        fs::path target;
        fs::path place;
    };

    // The target's name in its folder with that folder resolved, so that
    // "a/x.emc", "./a/x.emc" and "link-to-a/x.emc" are the same place. The
    // name itself is kept: a link named as target is replaced, not followed.
    static fs::path placeOf(const fs::path& target)
    {
        std::error_code error;
        fs::path absolute = fs::absolute(target, error);
        if (error)
            absolute = target;
        absolute = absolute.lexically_normal();
        fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
        if (error)
            folder = absolute.parent_path();
        return folder / absolute.filename();
    }

    static std::string foldCase(const fs::path& place)
    {
        std::string key = platform::pathForDisplay(place);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return key;
    }

    std::multimap<std::string, Entry> targets_;
};

int convertAll(const Request& request, std::ostream& out, std::ostream& err)
{
    TReadBuffers buffers;
    BatchTargets done;
    int status = exitSuccess;
    for (const fs::path& source : request.sources) {
        const fs::path target = request.target ? *request.target : defaultTarget(source);
        if (const fs::path* earlier = done.earlierSourceFor(target)) {
            reportFailure(err, source,
                          "skipped: its target " + displayName(target) + " is also the target of " +
                              displayName(*earlier));
            status = exitSomeFileFailed;
            continue;
        }
        done.add(source, target);

        TConversionOptions options;
        options.syncToDisk = request.syncToDisk;
        const TConversionResult result = convertLibrary(source, target, buffers, options);
        if (!result.succeeded()) {
            reportFailure(err, result.failedFile, reasonText(result));
            status = exitSomeFileFailed;
            continue;
        }
        const std::string report = displayName(target) + ": " + std::to_string(result.entryCount) +
                                   (result.entryCount == 1 ? " entry" : " entries");
        // Nobody reads the reports any more: stop rather than convert unseen.
        if (!writeLine(out, err, report, true))
            return exitSomeFileFailed;
    }
    return status;
}

// Library text for the terminal: decoded from GBK first, so that a second
// byte of a character that happens to be 0x5C is never taken for a backslash.
std::string terminalText(std::string_view gbk)
{
    return escapeControls(platform::decodeGbkToUtf8(gbk));
}

int showLibrary(const Request& request, std::ostream& out, std::ostream& err)
{
    const fs::path& source = request.sources.front();
    TReadBuffers buffers;
    TGdsReader reader(buffers);
    if (!reader.openLibrary(source)) {
        reportFailure(err, source, reader.openError().message());
        return exitSomeFileFailed;
    }
    reader.readHeader();
    if (request.mode == Mode::title) {
        if (!writeLine(out, err, terminalText(reader.libraryTitle()), true))
            return exitSomeFileFailed;
    } else {
        TWordEntry entry;
        std::string both;
        std::string line;
        while (reader.nextEntry(entry)) {
            // One decoding for both texts: they end at their first 0 byte, so
            // a 0 between them comes out as the one 0 of the decoded text,
            // and it can never be the second byte of a character.
            both.assign(entry.word).append(1, '\0').append(entry.meaning);
            const std::string decoded = platform::decodeGbkToUtf8(both);
            const std::string_view texts = decoded;
            const std::size_t split = std::min(texts.find('\0'), texts.size());
            line.assign(escapeControls(texts.substr(0, split)))
                .append(1, '\t')
                .append(escapeControls(texts.substr(std::min(split + 1, texts.size()))));
            if (!writeLine(out, err, line, false))
                return exitSomeFileFailed;
        }
    }
    if (reader.readError()) {
        reportFailure(err, source, reader.readError().message());
        return exitSomeFileFailed;
    }
    return finishOutput(out, err) ? exitSuccess : exitSomeFileFailed;
}

int writeText(std::ostream& out, std::ostream& err, std::string_view text)
{
    errno = 0;
    out << text;
    return finishOutput(out, err) ? exitSuccess : exitSomeFileFailed;
}

} // namespace

int runGds2emc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err)
{
    Request request;
    bool modeGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            request.sources.push_back(platform::pathFromArgument(argument));
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            return writeText(out, err, std::string(usageText) + '\n' + std::string(helpText));
        } else if (argument == "--version") {
            return writeText(out, err, std::string(programName) + " (ciku) " + CIKU_VERSION + '\n');
        } else if (argument == "-o" || argument == "--output") {
            if (request.target)
                return usageError(err, "-o given more than once");
            if (++i == arguments.size())
                return usageError(err, "-o needs a TARGET");
            request.target = platform::pathFromArgument(arguments[i]);
        } else if (argument == "--no-sync") {
            request.syncToDisk = false;
        } else if (argument == "--title" || argument == "--list") {
            if (modeGiven)
                return usageError(err, "--title and --list cannot be combined");
            modeGiven = true;
            request.mode = argument == "--title" ? Mode::title : Mode::list;
        } else {
            return usageError(err, "unknown option '" + escapeControls(argument) + "'");
        }
    }

    if (request.sources.empty())
        return usageError(err, "no SOURCE given");
    if (request.mode != Mode::convert) {
        if (request.target)
            return usageError(err, "-o cannot be combined with --title or --list");
        if (request.sources.size() != 1)
            return usageError(err, "--title and --list take exactly one SOURCE");
        return showLibrary(request, out, err);
    }
    if (request.target && request.sources.size() != 1)
        return usageError(err, "-o takes exactly one SOURCE");
    return convertAll(request, out, err);
}

} // namespace ciku::cli
