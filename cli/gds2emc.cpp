#include "gds2emc.h"

#include "format_choice.h"
#include "gds_reader.h"
#include "platform.h"
#include "stream_target.h"
#include "terminal_text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <getopt.h>

#ifndef CIKU_VERSION
#define CIKU_VERSION "unknown"
#endif

namespace ciku::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view programName = "gds2emc";

constexpr std::string_view usageText =
    "Usage: gds2emc [--to=FORMAT] [--no-sync] [-o TARGET] SOURCE...\n"
    "       gds2emc --title SOURCE\n"
    "       gds2emc --list SOURCE\n";

constexpr std::string_view helpText =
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
    "               left out of apkg, words and tsv, and counted.\n"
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

constexpr std::string_view terminalRefusal =
    "refusing to write the file to a terminal: use --list to read the entries, or redirect the output";

enum class Mode { convert, title, list };
using Format = TFormatKind;

struct Request {
    Mode mode = Mode::convert;
    Format format = Format::emc;
    bool formatGiven = false;
    std::optional<fs::path> target;
    std::vector<fs::path> sources;
    bool syncToDisk = true;
    bool modeGiven = false;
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

// A library whose size is not a header and whole records, or that holds no
// entry, still converts as it always did; the user hears of it.
void warnAboutShape(std::ostream& err, const fs::path& source)
{
    std::error_code unknown;
    if (!fs::is_regular_file(source, unknown))
        return;
    const std::uintmax_t size = fs::file_size(source, unknown);
    if (unknown)
        return;
    const TLibraryShape shape = libraryShape(size);
    std::string warning;
    if (!shape.wholeHeader)
        warning = "no entries: " + std::to_string(size) + " bytes, less than a library's 290-byte header";
    else if (shape.leftOver > 0)
        warning = std::to_string(shape.leftOver) + " bytes after the last whole 128-byte record are left out" +
                  (shape.records == 0 ? "; no entries" : "");
    else if (shape.records == 0)
        warning = "no entries";
    if (!warning.empty())
        err << std::string(programName) + ": " + displayName(source) + ": warning: " + warning + '\n';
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

fs::path defaultTarget(const fs::path& source, Format format)
{
    fs::path target = source;
    target.replace_extension(fs::path(formatChoice(format).suffix));
    return target;
}

// Keeps the sources of one command from harm by its own targets: no target
// is one of the libraries the command reads, and no two sources share one.
// Targets and sources are compared as files (see platform::TFileIdentity), so
// no link, hard link, ".." or second mount of a folder slips through.
class BatchTargets {
public:
    explicit BatchTargets(std::span<const fs::path> sources) : sources_(sources)
    {
        for (const fs::path& source : sources) {
            sourceIdentities_.push_back(platform::fileIdentity(source));
            libraries_.emplace(sourceIdentities_.back(), source);
        }
    }

    // Why `target`, the target of source number `index`, may not be written,
    // or nothing when it may. Either way it counts as taken from now on, even
    // if its run fails.
    std::optional<std::string> claim(std::size_t index, const fs::path& target)
    {
        const platform::TFileIdentity identity = platform::fileIdentity(target);
        std::optional<std::string> refusal;
        if (const auto earlier = targets_.find(identity); earlier != targets_.end()) {
            refusal = "skipped: its target " + displayName(target) + " is also the target of " +
                      displayName(earlier->second);
        } else if (const auto library = libraries_.find(identity);
                   library != libraries_.end() && identity != sourceIdentities_[index]) {
            // (A source as its own target is the conversion's to refuse.)
            refusal = "skipped: its target " + displayName(target) + " is the source library " +
                      displayName(library->second);
        }
        targets_.emplace(identity, sources_[index]);
        return refusal;
    }

    // After the run: a replaced target is a new file, and a link that named a
    // file not there before names it now.
    void converted(std::size_t index, const fs::path& target)
    {
        targets_.emplace(platform::fileIdentity(target), sources_[index]);
    }

private:
    std::span<const fs::path> sources_;
    std::vector<platform::TFileIdentity> sourceIdentities_;
    std::map<platform::TFileIdentity, fs::path> libraries_; // each library, by its first spelling
    std::map<platform::TFileIdentity, fs::path> targets_;   // each target so far, with its source
};

// The report line of one conversion, with what its format counted: entries
// left out, and (every format but the import file decodes) the entries with
// bytes that are not GBK.
std::string entriesReport(const fs::path& target, const TConversionResult& result, Format format,
                          std::size_t libraries = 1)
{
    std::string report = displayName(target) + ": " + std::to_string(result.entryCount) +
                         (result.entryCount == 1 ? " entry" : " entries");
    if (libraries > 1)
        report += " of " + std::to_string(libraries) + " libraries";
    if (result.leftOutCount > 0)
        report += ", " + std::to_string(result.leftOutCount) + " without a word left out";
    if (format != Format::emc && result.formatCount > 0)
        report += ", " + std::to_string(result.formatCount) + " with bytes that are not GBK, written as U+FFFD";
    return report;
}

// Converts into a target that is a stream: written as the bytes come, at the
// stream's position, never through a new file.
int convertIntoStream(std::span<const fs::path> sources, const fs::path& target, const StreamTarget& stream,
                      Format format, std::ostream& out, std::ostream& err, platform::TTemporaryFiles* temporaryFiles)
{
    // A terminal would act on the library's bytes (escape sequences, and
    // GBK bytes that 8-bit terminals take for controls) instead of keeping them.
    if (platform::isTerminal(stream.file)) {
        reportFailure(err, target, std::string(terminalRefusal));
        return exitSomeFileFailed;
    }
    // What the command printed before must come first.
    if (stream.isStandardOutput && !finishOutput(out, err))
        return exitSomeFileFailed;
    for (const fs::path& source : sources)
        warnAboutShape(err, source);
    TReadBuffers buffers;
    const std::unique_ptr<TTargetFormat> targetFormat = makeFormat(format, temporaryFiles);
    const TConversionResult result = convertLibrariesToStream(sources, stream.file, target, *targetFormat, buffers);
    if (!result.succeeded()) {
        reportFailure(err, result.failedFile, reasonText(result));
        return exitSomeFileFailed;
    }
    // Standard output holds the file alone: a count the user must learn of
    // goes to standard error instead.
    if (stream.isStandardOutput) {
        if (result.formatCount > 0 || result.leftOutCount > 0)
            err << std::string(programName) + ": " + entriesReport(target, result, format, sources.size()) + '\n';
        return exitSuccess;
    }
    return writeLine(out, err, entriesReport(target, result, format, sources.size()), true) ? exitSuccess
                                                                                            : exitSomeFileFailed;
}

// Converts every source into the one target named, in the order given. A
// library named twice (through whatever link or spelling) goes in once; the
// later naming is skipped, as a second source for one target is elsewhere.
int convertIntoOne(const Request& request, std::ostream& out, std::ostream& err,
                   platform::TTemporaryFiles* temporaryFiles)
{
    const fs::path& target = *request.target;
    int status = exitSuccess;
    std::vector<fs::path> sources;
    std::map<platform::TFileIdentity, fs::path> seen;
    for (const fs::path& source : request.sources) {
        const auto [earlier, added] = seen.emplace(platform::fileIdentity(source), source);
        if (added) {
            sources.push_back(source);
            continue;
        }
        reportFailure(err, source, "skipped: it is the same library as " + displayName(earlier->second));
        status = exitSomeFileFailed;
    }
    for (const fs::path& source : sources)
        warnAboutShape(err, source);
    TReadBuffers buffers;
    TConversionOptions options;
    options.syncToDisk = request.syncToDisk;
    options.temporaryFiles = temporaryFiles;
    const std::unique_ptr<TTargetFormat> format = makeFormat(request.format, temporaryFiles);
    const TConversionResult result = convertLibraries(sources, target, *format, buffers, options);
    if (!result.succeeded()) {
        reportFailure(err, result.failedFile, reasonText(result));
        return exitSomeFileFailed;
    }
    if (!writeLine(out, err, entriesReport(target, result, request.format, sources.size()), true))
        return exitSomeFileFailed;
    return status;
}

int convertAll(const Request& request, std::ostream& out, std::ostream& err,
               platform::TTemporaryFiles* temporaryFiles)
{
    if (request.target) {
        StreamTarget stream;
        if (const std::error_code error = openStreamTarget(*request.target, stream)) {
            reportFailure(err, *request.target, error.message());
            return exitSomeFileFailed;
        }
        if (stream.file)
            return convertIntoStream(request.sources, *request.target, stream, request.format, out, err,
                                     temporaryFiles);
        if (request.sources.size() > 1)
            return convertIntoOne(request, out, err, temporaryFiles);
    }

    TReadBuffers buffers;
    BatchTargets targets(request.sources);
    int status = exitSuccess;
    for (std::size_t index = 0; index < request.sources.size(); ++index) {
        const fs::path& source = request.sources[index];
        const fs::path target = request.target ? *request.target : defaultTarget(source, request.format);
        if (const std::optional<std::string> refusal = targets.claim(index, target)) {
            reportFailure(err, source, *refusal);
            status = exitSomeFileFailed;
            continue;
        }
        warnAboutShape(err, source);

        TConversionOptions options;
        options.syncToDisk = request.syncToDisk;
        options.temporaryFiles = temporaryFiles;
        const std::unique_ptr<TTargetFormat> format = makeFormat(request.format, temporaryFiles);
        const TConversionResult result = convertLibrary(source, target, *format, buffers, options);
        targets.converted(index, target);
        if (!result.succeeded()) {
            reportFailure(err, result.failedFile, reasonText(result));
            status = exitSomeFileFailed;
            continue;
        }
        // Nobody reads the reports any more: stop rather than convert unseen.
        if (!writeLine(out, err, entriesReport(target, result, request.format), true))
            return exitSomeFileFailed;
    }
    return status;
}

// Library text for the terminal: decoded from GBK first, so that a second
// byte of a character that happens to be 0x5C is never taken for a backslash.
int printLibrary(const fs::path& source, Mode mode, std::ostream& out, std::ostream& err)
{
    // The converter before the library: under a tight limit on open files it
    // needs a descriptor for a moment, the library one for the whole run.
    platform::TGbkDecoder decoder;
    if (const std::error_code error = decoder.openError()) {
        reportFailure(err, source, "cannot open the GBK converter: " + error.message());
        return exitSomeFileFailed;
    }
    TReadBuffers buffers;
    TGdsReader reader(buffers);
    if (!reader.openLibrary(source)) {
        reportFailure(err, source, reader.openError().message());
        return exitSomeFileFailed;
    }
    reader.readHeader();
    std::string decoded;
    if (mode == Mode::title) {
        decoder.decode(reader.libraryTitle(), decoded);
        if (!writeLine(out, err, escapeControls(decoded), true))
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
            decoded.clear();
            decoder.decode(both, decoded);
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

int showLibrary(const Request& request, std::ostream& out, std::ostream& err)
{
    const fs::path& source = request.sources.front();
    try {
        return printLibrary(source, request.mode, out, err);
    } catch (const std::bad_alloc&) {
        // Under a tight memory limit: a failure that says so, not an abort.
        // What was taken is given back by now, so the report itself fits.
        reportFailure(err, source, std::make_error_code(std::errc::not_enough_memory).message());
        return exitSomeFileFailed;
    }
}

int writeText(std::ostream& out, std::ostream& err, std::string_view text)
{
    errno = 0;
    out << text;
    return finishOutput(out, err) ? exitSuccess : exitSomeFileFailed;
}

// Every option of the command, one row each. A new option gets a row here and
// a case in applyOption.
enum class Option { output, to, noSync, title, list, help, version };

struct OptionRow {
    Option option;
    char shortName;             // 0: only the long name
    const char* longName;       // without the leading "--"
    std::string_view valueName; // empty: takes no value
};

constexpr OptionRow optionTable[] = {
    {Option::output, 'o', "output", "TARGET"},
    {Option::to, 0, "to", "FORMAT"},
    {Option::noSync, 0, "no-sync", ""},
    {Option::title, 0, "title", ""},
    {Option::list, 0, "list", ""},
    {Option::help, 'h', "help", ""},
    {Option::version, 0, "version", ""},
};

struct ScannedOption {
    const OptionRow* row = nullptr;
    std::string value;
    std::string problem; // set instead of `row` for a usage mistake
};

// Reads the options by getopt_long's rules, the ones users know from other
// commands: "-oFILE" and "-o FILE", "--output=FILE" and "--output FILE", a
// long name cut short while it stays unique ("--out"), options before, between
// or after the SOURCEs, "--" to end them and "-" as an operand. getopt_long
// keeps its place in the C library's globals; each scanner starts it afresh.
class OptionScanner {
public:
    explicit OptionScanner(std::span<const std::string> arguments)
    {
        storage_.reserve(arguments.size() + 1);
        storage_.emplace_back(programName);
        storage_.insert(storage_.end(), arguments.begin(), arguments.end());
        for (std::string& argument : storage_)
            argv_.push_back(argument.data());
        argv_.push_back(nullptr);

        // A leading ':' tells a missing value (':') from an unknown option ('?').
        shortOptions_ += ':';
        for (std::size_t i = 0; i < std::size(optionTable); ++i) {
            const OptionRow& row = optionTable[i];
            const bool takesValue = !row.valueName.empty();
            if (row.shortName != 0) {
                shortOptions_ += row.shortName;
                if (takesValue)
                    shortOptions_ += ':';
            }
            // Long names answer with codes of their own, above every byte, so
            // that a mistake in "--help=x" is not taken for one in "-h".
            longOptions_.push_back(
                {row.longName, takesValue ? required_argument : no_argument, nullptr, longCodeBase + static_cast<int>(i)});
        }
        longOptions_.push_back({nullptr, 0, nullptr, 0});

        optind = 0; // 0, not 1: glibc then also forgets what an earlier scan left
        opterr = 0; // mistakes are reported in the command's own words
    }

    // The next option in the arguments, or nothing once only SOURCEs are left.
    std::optional<ScannedOption> next()
    {
        const int code = getopt_long(argumentCount(), argv_.data(), shortOptions_.c_str(), longOptions_.data(),
                                     nullptr);
        if (code == -1)
            return std::nullopt;
        ScannedOption scanned;
        if (code == ':') {
            // The BSD getopt_long of mingw-w64 also answers ':' for a value
            // given to an option that takes none ("--title=yes").
            const OptionRow& row = *rowFor(optopt);
            scanned.problem = spelling(row, optopt) +
                              (row.valueName.empty() ? " takes no value" : " needs a " + std::string(row.valueName));
        } else if (code == '?') {
            scanned.problem = mistakeText();
        } else {
            scanned.row = rowFor(code);
            if (!scanned.row->valueName.empty())
                scanned.value = optarg;
        }
        return scanned;
    }

    // The SOURCEs, in their order; once next() has returned nothing.
    std::vector<std::string> operands() const
    {
        return {argv_.begin() + std::min(optind, argumentCount()), argv_.begin() + argumentCount()};
    }

private:
    static constexpr int longCodeBase = 0x100;

    int argumentCount() const { return static_cast<int>(storage_.size()); }

    static const OptionRow* rowFor(int code)
    {
        if (code >= longCodeBase)
            return &optionTable[code - longCodeBase];
        for (const OptionRow& row : optionTable) {
            if (row.shortName != 0 && row.shortName == code)
                return &row;
        }
        return nullptr;
    }

    // The option as the user wrote it: "-o" or "--output".
    static std::string spelling(const OptionRow& row, int code)
    {
        if (code >= longCodeBase)
            return std::string("--") + row.longName;
        return std::string{'-', row.shortName};
    }

    std::string mistakeText() const
    {
        if (optopt != 0 && optopt < longCodeBase)
            return "unknown option '-" + escapeControls(std::string(1, static_cast<char>(optopt))) + "'";
        // A long option: getopt_long has moved past the argument that holds it.
        const std::string_view argument = argv_[static_cast<std::size_t>(optind - 1)];
        if (optopt >= longCodeBase)
            return spelling(*rowFor(optopt), optopt) + " takes no value";
        const std::string_view name = argument.substr(2, argument.find('=') - 2);
        std::string candidates;
        for (const OptionRow& row : optionTable) {
            if (std::string_view(row.longName).starts_with(name))
                candidates += std::string(candidates.empty() ? "" : ", ") + "--" + row.longName;
        }
        if (!name.empty() && candidates.find(',') != std::string::npos)
            return "option '" + escapeControls(argument) + "' is ambiguous: " + candidates;
        return "unknown option '" + escapeControls(argument) + "'";
    }

    std::vector<std::string> storage_;
    std::vector<char*> argv_;
    std::string shortOptions_;
    std::vector<option> longOptions_;
};

// Applies one option to `request`; the exit status when the command ends here.
std::optional<int> applyOption(const ScannedOption& scanned, Request& request, std::ostream& out,
                               std::ostream& err)
{
    switch (scanned.row->option) {
    case Option::help:
        return writeText(out, err, std::string(usageText) + '\n' + std::string(helpText));
    case Option::version:
        return writeText(out, err, std::string(programName) + " (ciku) " + CIKU_VERSION + '\n');
    case Option::output:
        if (request.target)
            return usageError(err, "-o given more than once");
        if (scanned.value.empty())
            return usageError(err, "the TARGET of -o is empty: name a file, or - for standard output");
        request.target = platform::pathFromArgument(scanned.value);
        return std::nullopt;
    case Option::to:
        if (request.formatGiven)
            return usageError(err, "--to given more than once");
        request.formatGiven = true;
        if (const TFormatChoice* choice = formatNamed(scanned.value))
            request.format = choice->kind;
        else
            return usageError(err, "unknown FORMAT '" + escapeControls(scanned.value) +
                                       "': use emc, apkg, anki, words or tsv");
        return std::nullopt;
    case Option::noSync:
        request.syncToDisk = false;
        return std::nullopt;
    case Option::title:
    case Option::list:
        if (request.modeGiven)
            return usageError(err, "--title and --list cannot be combined");
        request.modeGiven = true;
        request.mode = scanned.row->option == Option::title ? Mode::title : Mode::list;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

int runGds2emc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
               platform::TTemporaryFiles* temporaryFiles)
{
    Request request;
    OptionScanner scanner(arguments);
    while (const std::optional<ScannedOption> scanned = scanner.next()) {
        if (!scanned->problem.empty())
            return usageError(err, scanned->problem);
        if (const std::optional<int> status = applyOption(*scanned, request, out, err))
            return *status;
    }
    for (const std::string& operand : scanner.operands())
        request.sources.push_back(platform::pathFromArgument(operand));

    if (request.sources.empty())
        return usageError(err, "no SOURCE given");
    if (request.mode != Mode::convert) {
        if (request.target)
            return usageError(err, "-o cannot be combined with --title or --list");
        if (request.formatGiven)
            return usageError(err, "--to cannot be combined with --title or --list");
        if (request.sources.size() != 1)
            return usageError(err, "--title and --list take exactly one SOURCE");
        return showLibrary(request, out, err);
    }
    if (request.target && request.sources.size() != 1 && !formatChoice(request.format).holdsSeveralLibraries)
        return usageError(err, "-o takes exactly one SOURCE with --to=emc: an import file holds one library");
    return convertAll(request, out, err, temporaryFiles);
}

} // namespace ciku::cli
