/*
 * Writes the text import file: a fixed header of markup lines and a comment box, then each entry
 * as its word, its meaning and an empty line, every line ended by CR LF. copyEntries drives a
 * TGdsReader through one library, lets the format append into one string, and hands that string to
 * a write callback each time it passes 64 KiB, then once more at the end. convertLibrary checks
 * the source and the target, then writes through a platform::TReplacementFile that is committed
 * only after a clean copy; convertLibraryToStream writes to an open file instead. failure and
 * copyResult turn errors into a TConversionResult, which messageFor and reasonText put into words.
 */
#include "import_file.h"

#include "platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace ciku {

namespace fs = std::filesystem;

namespace {

// The comment box: seven lines of exactly 51 GBK bytes each, so that the
// closing marks line up in a fixed-width font.
constexpr std::array<std::string_view, 7> commentBox = {
    "<rem:********************************************/>",
    // <rem:       Brastovane词库输入格式使用说明       />
    "<rem:       Brastovane\xB4\xCA\xBF\xE2\xCA\xE4\xC8\xEB\xB8\xF1\xCA\xBD\xCA\xB9\xD3\xC3\xCB\xB5"
    "\xC3\xF7       />",
    // <rem: 本文件的格式为：由一行英语单词、一行用户自 />
    "<rem: \xB1\xBE\xCE\xC4\xBC\xFE\xB5\xC4\xB8\xF1\xCA\xBD\xCE\xAA\xA3\xBA\xD3\xC9\xD2\xBB\xD0\xD0"
    "\xD3\xA2\xD3\xEF\xB5\xA5\xB4\xCA\xA1\xA2\xD2\xBB\xD0\xD0\xD3\xC3\xBB\xA7\xD7\xD4 />",
    // <rem: 己定义的含义与一行空行组成。请采用添加方式 />
    "<rem: \xBC\xBA\xB6\xA8\xD2\xE5\xB5\xC4\xBA\xAC\xD2\xE5\xD3\xEB\xD2\xBB\xD0\xD0\xBF\xD5\xD0\xD0"
    "\xD7\xE9\xB3\xC9\xA1\xA3\xC7\xEB\xB2\xC9\xD3\xC3\xCC\xED\xBC\xD3\xB7\xBD\xCA\xBD />",
    // <rem: 导入本文件，导入的时候，如果您的目标子库中 />
    "<rem: \xB5\xBC\xC8\xEB\xB1\xBE\xCE\xC4\xBC\xFE\xA3\xAC\xB5\xBC\xC8\xEB\xB5\xC4\xCA\xB1\xBA\xF2"
    "\xA3\xAC\xC8\xE7\xB9\xFB\xC4\xFA\xB5\xC4\xC4\xBF\xB1\xEA\xD7\xD3\xBF\xE2\xD6\xD0 />",
    // <rem: 已经存在相同的单词，请您覆盖它。           />
    "<rem: \xD2\xD1\xBE\xAD\xB4\xE6\xD4\xDA\xCF\xE0\xCD\xAC\xB5\xC4\xB5\xA5\xB4\xCA\xA3\xAC\xC7\xEB"
    "\xC4\xFA\xB8\xB2\xB8\xC7\xCB\xFC\xA1\xA3           />",
    "<rem:********************************************/>",
};

// Pieces of about this size go to the target, so that even a large library
// costs few writes while the bytes on their way stay few.
constexpr std::size_t outputBlockSize = std::size_t{1} << 16;

// Writes `text` at `out` as a text-mode stream would: every LF becomes CR LF.
// `out` must have room for twice the text.
char* copyWithCrLf(char* out, std::string_view text)
{
    // Each pass copies the bytes before one LF, writes CR LF, and drops that LF from `text`;
    // "a\nb" becomes "a\r\nb", four bytes from three. A text of LFs alone doubles in size, which
    // is why `out` needs twice the room.
    while (const auto* lineFeed = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()))) {
        const auto before = static_cast<std::size_t>(lineFeed - text.data());
        std::memcpy(out, text.data(), before);
        out += before;
        *out++ = '\r';
        *out++ = '\n';
        text.remove_prefix(before + 1);
    }
    // The tail after the last LF, or the whole text when it has none, goes last; an empty text
    // copies nothing.
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void appendWithCrLf(std::string& out, std::string_view text)
{
    // The string grows to the worst case first and is then cut back to where copyWithCrLf stopped,
    // so the bytes are written in place with no second buffer.
    const std::size_t at = out.size();
    out.resize(at + 2 * text.size());
    out.resize(static_cast<std::size_t>(copyWithCrLf(out.data() + at, text) - out.data()));
}

// copyEntries returns at its first error, so at most one of the three errors is set; entryCount
// includes an entry whose block then failed to write.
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
    // The header must be read before libraryTitle and nextEntry.
    TEntryCopy copy;
    reader.readHeader();
    std::string out;
    // A block is only written after it has reached outputBlockSize, so the string is reserved
    // somewhat larger than that.
    out.reserve(outputBlockSize + 1024);
    const std::string title = reader.libraryTitle();
    // Only title and sourcePath are given; libraryIndex stays 0 and there is no observer. A format
    // error returns before any write, so nothing reaches the target.
    if ((copy.formatError = format.appendHeader({title, sourcePath}, out)))
        return copy;
    TWordEntryView entry;
    while (reader.nextEntry(entry)) {
        format.appendEntry(entry, copy.entryCount++, out);
        // At 65536 bytes or more the block is written; clear keeps the reserved room for the next
        // block.
        if (out.size() >= outputBlockSize) {
            if ((copy.writeError = write(out)))
                return copy;
            out.clear();
        }
    }
    // nextEntry also stops on a read error, which is checked before the last write, so a failed
    // read never sends its tail.
    if ((copy.readError = reader.readError()))
        return copy;
    // This write always happens, even with an empty string; for a library without entries it
    // carries the header alone.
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
    // A bare name such as "out.txt" gives "." rather than an empty path.
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// What went wrong in `copy`, if anything, as the run's result.
TConversionResult copyResult(const TEntryCopy& copy, const fs::path& sourcePath, const fs::path& targetPath,
                             const TTargetFormat& format)
{
    using Outcome = TConversionResult::TOutcome;
    // Format, read and write errors are checked in this order, and each names a different file:
    // the target, the source, the target.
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

// The text is built with LF alone and converted to CR LF in one pass at the end; the two final LFs
// leave empty lines before the first entry.
std::string importFileHeader()
{
    std::string text;
    text += "<chk:";
    text += vendorSiteId;
    text += "/>\n";
    text += "<set:2(102,-1)/>\n";
    text += "\n";
    for (const std::string_view line : commentBox) {
        text += line;
        text += '\n';
    }
    text += "\n\n";

    std::string bytes;
    appendWithCrLf(bytes, text);
    return bytes;
}

// Every library gets the same header; nothing in `library` is read.
std::error_code TImportFileFormat::appendHeader(const TLibraryInfo&, std::string& out)
{
    out += importFileHeader();
    return {};
}

// The buffer's size holds a word and a meaning each doubled by copyWithCrLf, plus six bytes of
// fixed CR LFs, as long as the word is at most longestWord bytes and the meaning at most
// longestMeaning.
void TImportFileFormat::appendEntry(const TWordEntryView& entry, std::size_t, std::string& out)
{
    // Made on the stack and appended in one piece: growing `out` first would
    // fill the room with zeros for every entry, which costs more than the bytes.
    std::array<char, 2 * (longestWord + longestMeaning) + 6> bytes;
    char* end = copyWithCrLf(bytes.data(), entry.word);
    end = std::copy_n("\r\n", 2, end);
    end = copyWithCrLf(end, entry.meaning);
    end = std::copy_n("\r\n\r\n", 4, end);
    out.append(bytes.data(), end);
}

TConversionResult convertLibrary(const fs::path& sourcePath, const fs::path& targetPath, TTargetFormat& format,
                                 TReadBuffers& buffers, const TConversionOptions& options)
{
    using Outcome = TConversionResult::TOutcome;

    // The comparison uses the file already opened, so a target naming the library by another path
    // is refused before any file is made.
    TGdsReader reader(buffers);
    if (!reader.openLibrary(sourcePath))
        return failure(Outcome::sourceUnreadable, sourcePath, reader.openError());

    if (platform::isSameFile(reader.file(), targetPath))
        return failure(Outcome::targetIsSource, targetPath, std::make_error_code(std::errc::file_exists));

    // A symbolic link is followed, so the link stays and the file it points
    // to gets the new contents.
    fs::path finalPath;
    // finalPath is where the bytes go; targetPath is still the one named in failures.
    if (const std::error_code error = platform::resolveTarget(targetPath, finalPath))
        return failure(Outcome::targetNotReplaceable, targetPath, error);
    fs::file_status targetStatus;
    if (const std::error_code error = platform::fileStatus(finalPath, targetStatus))
        return failure(Outcome::targetNotReplaceable, targetPath, error);
    // A missing target is allowed; only an existing one must be a regular file that can be
    // replaced, and create is told which case holds.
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
        // When the folder cannot be written to, the failure names that folder rather than the
        // target.
        if (const std::error_code error = output.create(finalPath, targetExists)) {
            const fs::path failedFile = error == TFileError::folderNotWritable ? folderOf(finalPath) : targetPath;
            return failure(Outcome::writeFailed, failedFile, error, output.failedStep());
        }
        const TEntryCopy copy = copyEntries(reader, sourcePath, format,
                                            [&](std::string_view bytes) { return output.write(bytes); });
        // Any copy failure returns here, before commit, so the target is not replaced.
        TConversionResult result = copyResult(copy, sourcePath, targetPath, format);
        if (!result.succeeded())
            return result;
        // committed() tells a target already replaced whose sync failed (replacedNotSynced) from
        // one never replaced (writeFailed).
        if (const std::error_code error = output.commit(options.syncToDisk)) {
            return failure(output.committed() ? Outcome::replacedNotSynced : Outcome::writeFailed, targetPath,
                           error, output.failedStep());
        }
        return result;
    } catch (const std::bad_alloc&) {
        return failure(Outcome::writeFailed, targetPath, std::make_error_code(std::errc::not_enough_memory));
    }
}

TConversionResult convertLibrary(const fs::path& sourcePath, const fs::path& targetPath, TReadBuffers& buffers,
                                 const TConversionOptions& options)
{
    TImportFileFormat format;
    return convertLibrary(sourcePath, targetPath, format, buffers, options);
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
    // There is no replacement file here: each block goes to the stream as soon as it is full, so a
    // later failure leaves the earlier blocks written.
    try {
        const TEntryCopy copy = copyEntries(reader, sourcePath, format,
                                            [&](std::string_view bytes) { return platform::writeFile(stream, bytes); });
        // streamName stands in for the target, so format and write failures name the stream.
        return copyResult(copy, sourcePath, streamName, format);
    } catch (const std::bad_alloc&) {
        return failure(Outcome::writeFailed, streamName, std::make_error_code(std::errc::not_enough_memory));
    }
}

std::string_view messageFor(const TConversionResult& result)
{
    // Only a target that is the source itself has its own message; every other failure shares one.
    switch (result.outcome) {
    case TConversionResult::TOutcome::succeeded:
        return messages::generationFinished;
    case TConversionResult::TOutcome::targetIsSource:
        return messages::targetIsSourceLibrary;
    default:
        return messages::generationFailed;
    }
}

TConversionResult writeImportFile(const fs::path& sourcePath, const fs::path& targetPath,
                                  const ShowMessage& showMessage, TReadBuffers& buffers,
                                  const TConversionOptions& options)
{
    TConversionResult result = convertLibrary(sourcePath, targetPath, buffers, options);
    // showMessage may be empty, and then the run is silent.
    if (showMessage)
        showMessage(messageFor(result));
    return result;
}

std::string reasonText(const TConversionResult& result)
{
    using Outcome = TConversionResult::TOutcome;
    // Success has no reason text, and a target that is the source needs no step or system message.
    if (result.outcome == Outcome::succeeded)
        return {};
    if (result.outcome == Outcome::targetIsSource)
        return "the target is the source library itself";
    std::string_view step;
    // Steps without their own words, such as write, add no prefix and leave the system message
    // alone.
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
    // The text reads from outcome to step to system reason; replacedNotSynced with syncFolder
    // gives "replaced, but may not have reached the disk: cannot sync its folder: " followed by
    // the reason's message.
    return std::string(replaced) + std::string(step) + result.reason.message();
}

} // namespace ciku
