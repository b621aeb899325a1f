#include "generation_run.h"

#include "platform/platform.h"
#include "platform/scratch_files.h"

#include <algorithm>
#include <new>
#include <optional>

namespace ciku {

namespace fs = std::filesystem;

namespace {

using TOutcome = TConversionResult::TOutcome;

// Pieces of about this size go to the target, so that even a large library
// costs few writes while the bytes on their way stay few.
constexpr std::size_t outputBlockSize = std::size_t{1} << 16;

TConversionResult failure(TOutcome outcome, fs::path file, std::error_code reason,
                          TFileStep step = TFileStep::none)
{
    TConversionResult result;
    result.outcome = outcome;
    result.failedFile = std::move(file);
    result.reason = reason;
    result.failedStep = step;
    return result;
}

// Whether `reason` is a limit of the process (open files, file size,
// memory) rather than trouble with a place: no fault of the folder where the
// process met it.
bool isLimitOfTheProcess(std::error_code reason)
{
    return reason == std::errc::too_many_files_open || reason == std::errc::too_many_files_open_in_system ||
           reason == std::errc::file_too_large || reason == std::errc::not_enough_memory;
}

// A failure the format reported: about its scratch folder when the format
// says so and the reason is about that folder, else about the target (at
// `step`).
TConversionResult formatFailure(TOutcome outcome, const fs::path& targetName, const TTargetFormat& format,
                                std::error_code reason, TFileStep step = TFileStep::none)
{
    if (fs::path folder = format.faultyScratchFolder(); !folder.empty() && !isLimitOfTheProcess(reason))
        return failure(outcome, std::move(folder), reason, TFileStep::scratchFiles);
    return failure(outcome, targetName, reason, step);
}

// Reads the libraries in the order given and hands what `format` makes of
// them to `write`, piece by piece. The first library is already open in
// `first`; each later one is opened when its turn comes, and refused if it is
// the target after all.
template <typename Write, typename IsTarget>
TConversionResult copyEntries(std::span<const fs::path> sources, TGdsReader& first, TReadBuffers& buffers,
                              const fs::path& targetName, TTargetFormat& format, Write write, IsTarget isTarget,
                              TRunObserver* observer)
{
    const auto stopped = [&] {
        return failure(TOutcome::stopped, targetName, std::make_error_code(std::errc::operation_canceled));
    };
    if (observer && observer->stop)
        return stopped();
    const std::uint64_t reportEvery = observer ? std::max<std::uint64_t>(observer->reportEvery, 1) : 0;
    const auto report = [&](std::uint64_t done) {
        if (observer && observer->entriesDone)
            observer->entriesDone(done);
    };
    TConversionResult result;
    std::string out;
    out.reserve(outputBlockSize + 1024);
    for (std::size_t index = 0; index < sources.size(); ++index) {
        const fs::path& sourcePath = sources[index];
        std::optional<TGdsReader> later;
        TGdsReader* reader = &first;
        if (index > 0) {
            reader = &later.emplace(buffers);
            if (!reader->openLibrary(sourcePath))
                return failure(TOutcome::sourceUnreadable, sourcePath, reader->openError());
            if (isTarget(reader->file()))
                return failure(TOutcome::targetIsSource, targetName, std::make_error_code(std::errc::file_exists));
        }
        reader->readHeader();
        const std::string title = reader->libraryTitle();
        platform::TFileVersion version;
        static_cast<void>(platform::fileVersion(reader->file(), version));
        const TLibraryInfo info{title, sourcePath, index, libraryShape(version.size).records,
                                platform::modificationSeconds(version), observer};
        if (const std::error_code error = format.appendHeader(info, out))
            return formatFailure(TOutcome::formatFailed, targetName, format, error);
        TWordEntryView entry;
        std::size_t entryIndex = 0;
        while (reader->nextEntry(entry)) {
            format.appendEntry(entry, out);
            ++entryIndex;
            if (out.size() >= outputBlockSize) {
                if (const std::error_code error = write(std::string_view(out)))
                    return failure(TOutcome::writeFailed, targetName, error, TFileStep::write);
                out.clear();
            }
            if (reportEvery != 0 && entryIndex % reportEvery == 0) {
                if (observer->stop)
                    return stopped();
                report(result.entryCount + entryIndex);
            }
        }
        if (const std::error_code error = reader->readError())
            return failure(TOutcome::sourceUnreadable, sourcePath, error);
        result.entryCount += entryIndex;
        report(result.entryCount);
    }
    if (const std::error_code error = write(std::string_view(out)))
        return failure(TOutcome::writeFailed, targetName, error, TFileStep::write);
    if (const std::error_code error = format.finish(write))
        return formatFailure(TOutcome::writeFailed, targetName, format, error, TFileStep::write);
    // The last moment before the target is replaced.
    if (observer && observer->stop)
        return stopped();
    result.nonGbkEntryCount = format.nonGbkEntryCount();
    result.leftOutCount = format.leftOutCount();
    return result;
}

// copyEntries, and what a failure leaves: every failure once a stop was
// asked for (the format's own work may have been cut short by it) is the
// stop, and the format's scratch files go at once.
template <typename Write, typename IsTarget>
TConversionResult copyLibraries(std::span<const fs::path> sources, TGdsReader& first, TReadBuffers& buffers,
                                const fs::path& targetName, TTargetFormat& format, Write write, IsTarget isTarget,
                                TRunObserver* observer)
{
    const auto watchedWrite = [&](std::string_view bytes) {
        if (observer && observer->stop)
            return std::make_error_code(std::errc::operation_canceled);
        return write(bytes);
    };
    TConversionResult result =
        copyEntries(sources, first, buffers, targetName, format, watchedWrite, isTarget, observer);
    if (!result.succeeded()) {
        format.discard();
        if (observer && observer->stop)
            return failure(TOutcome::stopped, targetName, std::make_error_code(std::errc::operation_canceled));
    }
    return result;
}

// The libraries of a run, each once, in the order first named.
struct TSourceList {
    std::vector<fs::path> paths;
    std::vector<TRepeatedLibrary> repeated; // left out: named before
};

// Opens the first library into `reader` and checks the others before
// anything is written: none may be the target, and a library named again
// (the same file, however reached) is left out, so that files and streams
// alike get each library once. A run without libraries is refused. Each
// later library is opened for a moment only, so that a long list never holds
// many files open.
template <typename IsTarget>
std::optional<TConversionResult> openSources(std::span<const fs::path> sources, TGdsReader& reader,
                                             TReadBuffers& buffers, const fs::path& targetName, IsTarget isTarget,
                                             TSourceList& list)
{
    if (sources.empty())
        return failure(TOutcome::sourceUnreadable, {}, std::make_error_code(std::errc::invalid_argument));
    std::vector<std::pair<platform::TFileIdentity, const fs::path*>> seen;
    for (const fs::path& source : sources) {
        std::optional<TGdsReader> later;
        TGdsReader& opened = list.paths.empty() ? reader : later.emplace(buffers);
        if (!opened.openLibrary(source))
            return failure(TOutcome::sourceUnreadable, source, opened.openError());
        if (isTarget(opened.file()))
            return failure(TOutcome::targetIsSource, targetName, std::make_error_code(std::errc::file_exists));
        platform::TFileIdentity identity;
        if (platform::fileIdentity(opened.file(), identity)) {
            const auto earlier = std::find_if(seen.begin(), seen.end(), [&](const auto& known) {
                return known.first == identity;
            });
            if (earlier != seen.end()) {
                list.repeated.push_back({source, *earlier->second});
                continue;
            }
            seen.emplace_back(identity, &source);
        }
        list.paths.push_back(source);
    }
    return std::nullopt;
}

// The file that gets the new contents, and whether it exists already: a
// symbolic link is followed, so the link stays and the file it points to is
// replaced. An existing target must be a regular file that may be replaced.
std::error_code findReplaceableTarget(const fs::path& targetPath, fs::path& finalPath, bool& targetExists)
{
    if (const std::error_code error = platform::resolveTarget(targetPath, finalPath))
        return error;
    fs::file_status targetStatus;
    if (const std::error_code error = platform::fileStatus(finalPath, targetStatus))
        return error;
    targetExists = fs::exists(targetStatus);
    if (!targetExists)
        return {};
    if (!fs::is_regular_file(targetStatus))
        return platform::notRegularFileReason(targetStatus.type());
    return platform::checkReplaceable(finalPath);
}

} // namespace

TConversionResult convertLibraries(std::span<const fs::path> sourcePaths, const fs::path& targetPath,
                                   TTargetFormat& format, TReadBuffers& buffers, const TConversionOptions& options)
{
    const auto isTarget = [&](const platform::TFile& file) { return platform::isSameFile(file, targetPath); };
    try {
        TGdsReader reader(buffers);
        TSourceList sources;
        if (std::optional<TConversionResult> refusal = openSources(sourcePaths, reader, buffers, targetPath, isTarget, sources))
            return std::move(*refusal);

        fs::path finalPath;
        bool targetExists = false;
        if (const std::error_code error = findReplaceableTarget(targetPath, finalPath, targetExists))
            return failure(TOutcome::targetNotReplaceable, targetPath, error);

        platform::TReplacementFile output(options.temporaryFiles);
        if (const std::error_code error = output.create(finalPath, targetExists)) {
            const fs::path failedFile = error == TFileError::folderNotWritable ? platform::folderOf(finalPath) : targetPath;
            return failure(TOutcome::writeFailed, failedFile, error, output.failedStep());
        }
        TConversionResult result = copyLibraries(
            sources.paths, reader, buffers, targetPath, format,
            [&](std::string_view bytes) { return output.write(bytes); }, isTarget, options.observer);
        if (result.succeeded()) {
            if (const std::error_code error = output.commit(options.syncToDisk)) {
                result = failure(output.committed() ? TOutcome::replacedNotSynced : TOutcome::writeFailed,
                                 targetPath, error, output.failedStep());
            }
        }
        result.repeatedLibraries = std::move(sources.repeated);
        return result;
    } catch (const std::bad_alloc&) {
        return failure(TOutcome::writeFailed, targetPath, std::make_error_code(std::errc::not_enough_memory));
    }
}

TConversionResult convertLibrary(const fs::path& sourcePath, const fs::path& targetPath, TTargetFormat& format,
                                 TReadBuffers& buffers, const TConversionOptions& options)
{
    return convertLibraries(std::span(&sourcePath, 1), targetPath, format, buffers, options);
}

TConversionResult convertLibrariesToStream(std::span<const fs::path> sourcePaths, const platform::TFile& stream,
                                           const fs::path& streamName, TTargetFormat& format, TReadBuffers& buffers,
                                           TRunObserver* observer)
{
    // Standard output sent into a library itself.
    const auto isTarget = [&](const platform::TFile& file) { return platform::isSameFile(file, stream); };
    try {
        TGdsReader reader(buffers);
        TSourceList sources;
        if (std::optional<TConversionResult> refusal = openSources(sourcePaths, reader, buffers, streamName, isTarget, sources))
            return std::move(*refusal);
        TConversionResult result = copyLibraries(
            sources.paths, reader, buffers, streamName, format,
            [&](std::string_view bytes) { return platform::writeFile(stream, bytes); }, isTarget, observer);
        result.repeatedLibraries = std::move(sources.repeated);
        return result;
    } catch (const std::bad_alloc&) {
        return failure(TOutcome::writeFailed, streamName, std::make_error_code(std::errc::not_enough_memory));
    }
}

TConversionResult convertLibraryToStream(const fs::path& sourcePath, const platform::TFile& stream,
                                         const fs::path& streamName, TTargetFormat& format, TReadBuffers& buffers,
                                         TRunObserver* observer)
{
    return convertLibrariesToStream(std::span(&sourcePath, 1), stream, streamName, format, buffers, observer);
}

} // namespace ciku
