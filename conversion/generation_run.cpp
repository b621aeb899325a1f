#include "generation_run.h"

#include "platform.h"

#include <algorithm>
#include <new>

namespace ciku {

namespace fs = std::filesystem;

namespace {

// Pieces of about this size go to the target, so that even a large library
// costs few writes while the bytes on their way stay few.
constexpr std::size_t outputBlockSize = std::size_t{1} << 16;

struct TEntryCopy {
    std::size_t entryCount = 0;
    std::error_code readError;
    std::error_code formatError;
    std::error_code writeError;
};

// Reads the library that `reader` has open from its start and hands what
// `format` makes of it to `write`, piece by piece, in library order.
template <typename Write>
TEntryCopy copyEntries(TGdsReader& reader, const fs::path& sourcePath, TTargetFormat& format, Write write)
{
    TEntryCopy copy;
    reader.readHeader();
    std::string out;
    out.reserve(outputBlockSize + 1024);
    const std::string title = reader.libraryTitle();
    if ((copy.formatError = format.appendHeader({title, sourcePath}, out)))
        return copy;
    TWordEntryView entry;
    while (reader.nextEntry(entry)) {
        format.appendEntry(entry, copy.entryCount++, out);
        if (out.size() >= outputBlockSize) {
            if ((copy.writeError = write(out)))
                return copy;
            out.clear();
        }
    }
    if ((copy.readError = reader.readError()))
        return copy;
    copy.writeError = write(out);
    return copy;
}

TConversionResult failure(TConversionResult::TOutcome outcome, fs::path file, std::error_code reason,
                          TFileStep step = TFileStep::none)
{
    TConversionResult result;
    result.outcome = outcome;
    result.failedFile = std::move(file);
    result.reason = reason;
    result.failedStep = step;
    return result;
}

// The folder a new file beside `path` goes into, as the user would name it.
fs::path folderOf(const fs::path& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// What went wrong in `copy`, if anything, as the run's result.
TConversionResult copyResult(const TEntryCopy& copy, const fs::path& sourcePath, const fs::path& targetPath,
                             const TTargetFormat& format)
{
    using Outcome = TConversionResult::TOutcome;
    if (copy.formatError)
        return failure(Outcome::formatFailed, targetPath, copy.formatError);
    if (copy.readError)
        return failure(Outcome::sourceUnreadable, sourcePath, copy.readError);
    if (copy.writeError)
        return failure(Outcome::writeFailed, targetPath, copy.writeError, TFileStep::write);
    TConversionResult result;
    result.entryCount = copy.entryCount;
    result.formatCount = format.formatCount();
    return result;
}

} // namespace

TConversionResult convertLibrary(const fs::path& sourcePath, const fs::path& targetPath, TTargetFormat& format,
                                 TReadBuffers& buffers, const TConversionOptions& options)
{
    using Outcome = TConversionResult::TOutcome;

    TGdsReader reader(buffers);
    if (!reader.openLibrary(sourcePath))
        return failure(Outcome::sourceUnreadable, sourcePath, reader.openError());

    if (platform::isSameFile(reader.file(), targetPath))
        return failure(Outcome::targetIsSource, targetPath, std::make_error_code(std::errc::file_exists));

    // A symbolic link is followed, so the link stays and the file it points
    // to gets the new contents.
    fs::path finalPath;
    if (const std::error_code error = platform::resolveTarget(targetPath, finalPath))
        return failure(Outcome::targetNotReplaceable, targetPath, error);
    fs::file_status targetStatus;
    if (const std::error_code error = platform::fileStatus(finalPath, targetStatus))
        return failure(Outcome::targetNotReplaceable, targetPath, error);
    const bool targetExists = fs::exists(targetStatus);
    if (targetExists) {
        if (!fs::is_regular_file(targetStatus))
            return failure(Outcome::targetNotReplaceable, targetPath,
                           platform::notRegularFileReason(targetStatus.type()));
        if (const std::error_code error = platform::checkReplaceable(finalPath))
            return failure(Outcome::targetNotReplaceable, targetPath, error);
    }

    try {
        platform::TReplacementFile output(options.temporaryFiles);
        if (const std::error_code error = output.create(finalPath, targetExists)) {
            const fs::path failedFile = error == TFileError::folderNotWritable ? folderOf(finalPath) : targetPath;
            return failure(Outcome::writeFailed, failedFile, error, output.failedStep());
        }
        const TEntryCopy copy = copyEntries(reader, sourcePath, format,
                                            [&](std::string_view bytes) { return output.write(bytes); });
        TConversionResult result = copyResult(copy, sourcePath, targetPath, format);
        if (!result.succeeded())
            return result;
        if (const std::error_code error = output.commit(options.syncToDisk)) {
            return failure(output.committed() ? Outcome::replacedNotSynced : Outcome::writeFailed, targetPath,
                           error, output.failedStep());
        }
        return result;
    } catch (const std::bad_alloc&) {
        return failure(Outcome::writeFailed, targetPath, std::make_error_code(std::errc::not_enough_memory));
    }
}

TConversionResult convertLibraryToStream(const fs::path& sourcePath, const platform::TFile& stream,
                                         const fs::path& streamName, TTargetFormat& format, TReadBuffers& buffers)
{
    using Outcome = TConversionResult::TOutcome;

    TGdsReader reader(buffers);
    if (!reader.openLibrary(sourcePath))
        return failure(Outcome::sourceUnreadable, sourcePath, reader.openError());
    // Standard output sent into the library itself.
    if (platform::isSameFile(reader.file(), stream))
        return failure(Outcome::targetIsSource, streamName, std::make_error_code(std::errc::file_exists));
    try {
        const TEntryCopy copy = copyEntries(reader, sourcePath, format,
                                            [&](std::string_view bytes) { return platform::writeFile(stream, bytes); });
        return copyResult(copy, sourcePath, streamName, format);
    } catch (const std::bad_alloc&) {
        return failure(Outcome::writeFailed, streamName, std::make_error_code(std::errc::not_enough_memory));
    }
}

std::string reasonText(const TConversionResult& result)
{
    using Outcome = TConversionResult::TOutcome;
    if (result.outcome == Outcome::succeeded)
        return {};
    if (result.outcome == Outcome::targetIsSource)
        return "the target is the source library itself";
    std::string_view step;
    switch (result.failedStep) {
    case TFileStep::copyOwner:
        step = "cannot give the new file the owner of the file it replaces: ";
        break;
    case TFileStep::copyAccessRules:
        step = "cannot copy the access control list and extended attributes of the file it replaces: ";
        break;
    case TFileStep::copyMode:
        step = "cannot copy the permissions of the file it replaces: ";
        break;
    case TFileStep::syncFile:
        step = "cannot write the new file through to the disk: ";
        break;
    case TFileStep::move:
        step = "cannot move the new file into place: ";
        break;
    case TFileStep::openFolder:
        step = "cannot open its folder to sync it: ";
        break;
    case TFileStep::syncFolder:
        step = "cannot sync its folder: ";
        break;
    default:
        break;
    }
    const std::string_view replaced =
        result.outcome == Outcome::replacedNotSynced ? "replaced, but may not have reached the disk: " : "";
    return std::string(replaced) + std::string(step) + result.reason.message();
}

} // namespace ciku
