#include "gds2emc.h"

#include "gds_reader.h"
#include "import_file.h"
#include "platform.h"

#include <filesystem>
#include <optional>
#include <string_view>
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
    "Exit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.\n";

enum class Mode { convert, title, list };

struct Request {
    Mode mode = Mode::convert;
    std::optional<fs::path> target;
    std::vector<fs::path> sources;
    bool syncToDisk = true;
};

int usageError(std::ostream& err, std::string_view problem)
{
    err << programName << ": " << problem << '\n' << usageText;
    err << "Try 'gds2emc --help' for more information.\n";
    return exitUsageError;
}

void reportFailure(std::ostream& err, const fs::path& file, std::string_view reason)
{
    err << programName << ": " << platform::pathForDisplay(file) << ": " << reason << '\n';
}

fs::path defaultTarget(const fs::path& source)
{
    fs::path target = source;
    target.replace_extension(".emc");
    return target;
}

int convertAll(const Request& request, std::ostream& out, std::ostream& err)
{
    TReadBuffers buffers;
    int status = exitSuccess;
    for (const fs::path& source : request.sources) {
        const fs::path target = request.target ? *request.target : defaultTarget(source);
        TConversionOptions options;
        options.syncToDisk = request.syncToDisk;
        const TConversionResult result = convertLibrary(source, target, buffers, options);
        if (result.succeeded()) {
            out << platform::pathForDisplay(target) << ": " << result.entryCount
                << (result.entryCount == 1 ? " entry" : " entries") << '\n';
        } else {
            reportFailure(err, result.failedFile, reasonText(result));
            status = exitSomeFileFailed;
        }
    }
    return status;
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
        out << platform::decodeGbkToUtf8(reader.libraryTitle()) << '\n';
    } else {
        TWordEntry entry;
        std::string line;
        while (reader.nextEntry(entry)) {
            line.assign(entry.word).append(1, '\t').append(entry.meaning);
            out << platform::decodeGbkToUtf8(line) << '\n';
        }
    }
    if (reader.readError()) {
        reportFailure(err, source, reader.readError().message());
        return exitSomeFileFailed;
    }
    out.flush();
    return out ? exitSuccess : exitSomeFileFailed;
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
            out << usageText << '\n' << helpText;
            return exitSuccess;
        } else if (argument == "--version") {
            out << programName << " (ciku) " << CIKU_VERSION << '\n';
            return exitSuccess;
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
            return usageError(err, "unknown option '" + std::string(argument) + "'");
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
