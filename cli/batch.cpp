#include "batch.h"

#include "command_output.h"
#include "failure_text.h"
#include "gds2emc.h"
#include "gds_reader.h"
#include "generation_run.h"
#include "stream_target.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ciku::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view terminalRefusal =
    "refusing to write the file to a terminal: use --list to read the entries, or redirect the output";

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

fs::path defaultTarget(const fs::path& source, const TFormatChoice& format)
{
    fs::path target = source;
    target.replace_extension(fs::path(format.suffix));
    return target;
}

// Keeps the sources of one command from harm by its own targets: no target
// is one of the libraries the command reads, and no two sources share one.
// Targets and sources are compared as files (see platform::TFileIdentity), so
// no link, hard link, ".." or second mount of a folder slips through.
class TBatchTargets {
public:
    explicit TBatchTargets(std::span<const fs::path> sources) : sources_(sources)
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
// left out, and (where the format decodes the text) the entries with bytes
// that are not GBK.
std::string entriesReport(const fs::path& target, const TConversionResult& result, std::size_t libraries = 1)
{
    std::string report = displayName(target) + ": " + std::to_string(result.entryCount) +
                         (result.entryCount == 1 ? " entry" : " entries");
    if (libraries > 1)
        report += " of " + std::to_string(libraries) + " libraries";
    if (result.leftOutCount > 0)
        report += ", " + std::to_string(result.leftOutCount) + " without a word left out";
    if (result.nonGbkEntryCount > 0)
        report += ", " + std::to_string(result.nonGbkEntryCount) + " with bytes that are not GBK, written as U+FFFD";
    return report;
}

TConversionOptions conversionOptions(const TRequest& request, platform::TTemporaryFiles* temporaryFiles)
{
    TConversionOptions options;
    options.syncToDisk = request.syncToDisk;
    options.temporaryFiles = temporaryFiles;
    return options;
}

// Reports each library the run left out for being named before; the
// command's status so far.
int reportRepeats(std::ostream& err, const TConversionResult& result)
{
    for (const TRepeatedLibrary& repeated : result.repeatedLibraries)
        reportFailure(err, repeated.library, "skipped: it is the same library as " + displayName(repeated.sameAs));
    return result.repeatedLibraries.empty() ? exitSuccess : exitSomeFileFailed;
}

// Converts into a target that is a stream: written as the bytes come, at the
// stream's position, never through a new file.
int convertIntoStream(std::span<const fs::path> sources, const fs::path& target, const TStreamTarget& stream,
                      const TFormatChoice& format, std::ostream& out, std::ostream& err,
                      platform::TTemporaryFiles* temporaryFiles)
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
    const std::unique_ptr<TTargetFormat> targetFormat = format.make(temporaryFiles);
    const TConversionResult result = convertLibrariesToStream(sources, stream.file, target, *targetFormat, buffers);
    const int status = reportRepeats(err, result);
    if (!result.succeeded()) {
        reportFailure(err, result.failedFile, reasonText(result));
        return exitSomeFileFailed;
    }
    const std::size_t libraries = sources.size() - result.repeatedLibraries.size();
    // Standard output holds the file alone: a count the user must learn of
    // goes to standard error instead.
    if (stream.isStandardOutput) {
        if (result.nonGbkEntryCount > 0 || result.leftOutCount > 0)
            err << std::string(programName) + ": " + entriesReport(target, result, libraries) + '\n';
        return status;
    }
    return writeLine(out, err, entriesReport(target, result, libraries), true) ? status : exitSomeFileFailed;
}

// Converts every source into the one target named, in the order given. A
// library named twice (through whatever link or spelling) goes in once (the
// run's rule, for streams too); the later naming is reported as skipped.
int convertIntoOne(const TRequest& request, std::ostream& out, std::ostream& err,
                   platform::TTemporaryFiles* temporaryFiles)
{
    const fs::path& target = *request.target;
    for (const fs::path& source : request.sources)
        warnAboutShape(err, source);
    TReadBuffers buffers;
    const std::unique_ptr<TTargetFormat> format = request.format->make(temporaryFiles);
    const TConversionResult result =
        convertLibraries(request.sources, target, *format, buffers, conversionOptions(request, temporaryFiles));
    const int status = reportRepeats(err, result);
    if (!result.succeeded()) {
        reportFailure(err, result.failedFile, reasonText(result));
        return exitSomeFileFailed;
    }
    const std::size_t libraries = request.sources.size() - result.repeatedLibraries.size();
    if (!writeLine(out, err, entriesReport(target, result, libraries), true))
        return exitSomeFileFailed;
    return status;
}

// Converts each source into its own target: the one named, or one beside it.
int convertEach(const TRequest& request, std::ostream& out, std::ostream& err,
                platform::TTemporaryFiles* temporaryFiles)
{
    TReadBuffers buffers;
    TBatchTargets targets(request.sources);
    int status = exitSuccess;
    for (std::size_t index = 0; index < request.sources.size(); ++index) {
        const fs::path& source = request.sources[index];
        const fs::path target = request.target ? *request.target : defaultTarget(source, *request.format);
        if (const std::optional<std::string> refusal = targets.claim(index, target)) {
            reportFailure(err, source, *refusal);
            status = exitSomeFileFailed;
            continue;
        }
        warnAboutShape(err, source);
        const std::unique_ptr<TTargetFormat> format = request.format->make(temporaryFiles);
        const TConversionResult result =
            convertLibrary(source, target, *format, buffers, conversionOptions(request, temporaryFiles));
        targets.converted(index, target);
        if (!result.succeeded()) {
            reportFailure(err, result.failedFile, reasonText(result));
            status = exitSomeFileFailed;
            continue;
        }
        // Nobody reads the reports any more: stop rather than convert unseen.
        if (!writeLine(out, err, entriesReport(target, result), true))
            return exitSomeFileFailed;
    }
    return status;
}

} // namespace

int convertAll(const TRequest& request, std::ostream& out, std::ostream& err,
               platform::TTemporaryFiles* temporaryFiles)
{
    if (request.target) {
        TStreamTarget stream;
        if (const std::error_code error = openStreamTarget(*request.target, stream)) {
            reportFailure(err, *request.target, error.message());
            return exitSomeFileFailed;
        }
        if (stream.file)
            return convertIntoStream(request.sources, *request.target, stream, *request.format, out, err,
                                     temporaryFiles);
        if (request.sources.size() > 1)
            return convertIntoOne(request, out, err, temporaryFiles);
    }
    return convertEach(request, out, err, temporaryFiles);
}

} // namespace ciku::cli
