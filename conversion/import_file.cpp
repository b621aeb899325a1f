#include "import_file.h"

#include "byte_scan.h"

#include "platform.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>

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

// The import file is written in blocks of this many entries.
constexpr std::size_t recordsPerBlock = 8192;
// The most one entry can take in the file: both texts made only of LFs.
constexpr std::size_t largestEntryLines = 2 * longestWord + 2 + 2 * longestMeaning + 4;

// Writes `text` at `out` as a text-mode stream would: every LF becomes CR LF.
// `out` must have room for twice the text.
char* copyWithCrLf(char* out, std::string_view text)
{
    if (text.find('\n') == std::string_view::npos) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    for (const char byte : text) {
        if (byte == '\n')
            *out++ = '\r';
        *out++ = byte;
    }
    return out;
}

// The import file bytes of one block of entries on their way to the disk.
class TOutputBlock {
public:
    static constexpr std::size_t maximumPiece = 1024;
    // Room for a block after the fixed header, plus the fixed-size copies'
    // overshoot past the last entry.
    static constexpr std::size_t capacity = maximumPiece + recordsPerBlock * largestEntryLines + 64;

    TOutputBlock() : bytes_(std::make_unique_for_overwrite<char[]>(capacity)) {}

    std::string_view contents() const { return {bytes_.get(), size_}; }
    void clear() { size_ = 0; }

    // Appends bytes that need no translation, at most `maximumPiece` of them.
    void append(std::string_view bytes)
    {
        bytes = bytes.substr(0, maximumPiece);
        std::memcpy(bytes_.get() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }

    void appendEntryLines(const TWordEntryView& entry)
    {
        char* end = appendField(bytes_.get() + size_, entry.word, entry.mayHoldLineFeed, entry.record);
        end = std::copy_n("\r\n", 2, end);
        end = appendField(end, entry.meaning, entry.mayHoldLineFeed, entry.record);
        end = std::copy_n("\r\n\r\n", 4, end);
        size_ = static_cast<std::size_t>(end - bytes_.get());
    }

private:
    // A fixed-size copy is a few vector moves; one of the exact, small and
    // varying length is far slower, and there is one per text.
    static constexpr std::size_t fixedCopySize = 48;

    static char* appendField(char* out, std::string_view text, bool mayHoldLineFeed,
                             std::span<const char> record)
    {
        const auto readable = static_cast<std::size_t>(record.data() + record.size() - text.data());
        if (text.size() <= fixedCopySize && readable >= fixedCopySize && !mayHoldLineFeed) {
            std::memcpy(out, text.data(), fixedCopySize);
            return out + text.size();
        }
        return copyWithCrLf(out, text.substr(0, maximumPiece));
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

struct TEntryCopy {
    std::size_t entryCount = 0;
    std::error_code readError;
    std::error_code writeError;
};

// A large library is converted in chunks of a block's worth of records on
// two threads. Each reads its own chunks, at their own offsets through the one
// open file, and converts them; they take turns to write, so the file keeps the
// library's order while one chunk's reading and converting overlaps the
// other's. One thread alone waits for every copy out of the system's cache.
constexpr std::size_t recordsPerChunk = recordsPerBlock;
// Below this many chunks a second thread costs more than it saves.
constexpr std::uint64_t chunksWorthAHelper = 2;

// What the two threads share: the plan, the turns and the outcome.
class TChunkedCopy {
public:
    TChunkedCopy(const platform::TFile& library, std::uint64_t recordCount, platform::TReplacementFile& output,
                 const TConversionOptions& options)
        : library_(library),
          recordCount_(recordCount),
          chunkCount_((recordCount + recordsPerChunk - 1) / recordsPerChunk),
          output_(output),
          options_(options)
    {
    }

    // Converts chunks first, first + stride, ... and writes each in its turn.
    // Nothing leaves it: a failure, or an exception (kept to be thrown again
    // on the calling thread), ends both threads' work.
    void convertChunks(std::uint64_t first, std::uint64_t stride) noexcept
    {
        try {
            const auto records = std::make_unique_for_overwrite<char[]>(recordsPerChunk * libraryRecordSize);
            TOutputBlock block;
            TWordEntryView entry;
            for (std::uint64_t chunk = first; chunk < chunkCount_; chunk += stride) {
                const std::uint64_t firstRecord = chunk * recordsPerChunk;
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(recordsPerChunk, recordCount_ - firstRecord));
                const std::span<char> bytes(records.get(), count * libraryRecordSize);
                std::size_t got = 0;
                std::error_code error = platform::readFileAt(
                    library_, libraryHeaderSize + firstRecord * libraryRecordSize, bytes, got);
                if (!error && got != bytes.size())
                    error = TFileError::sizeChanged;
                if (error)
                    return fail(error, {});
                for (std::size_t i = 0; i < count; ++i) {
                    readEntryInPlace(bytes.subspan(i * libraryRecordSize, libraryRecordSize), entry);
                    block.appendEntryLines(entry);
                }
                if (!waitForTurn(chunk))
                    return;
                if (const std::error_code writeError = output_.write(block.contents()))
                    return fail({}, writeError);
                block.clear();
                // Only the thread whose turn it is counts and reports.
                copy_.entryCount += count;
                if (options_.onProgress)
                    options_.onProgress(copy_.entryCount);
                passTurn();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!exception_)
                exception_ = std::current_exception();
            failed_ = true;
            turnChanged_.notify_all();
        }
    }

    // After both threads are done: the outcome, or the exception again.
    const TEntryCopy& result() const
    {
        if (exception_)
            std::rethrow_exception(exception_);
        return copy_;
    }

private:
    bool waitForTurn(std::uint64_t chunk)
    {
        std::unique_lock lock(mutex_);
        turnChanged_.wait(lock, [&] { return failed_ || nextToWrite_ == chunk; });
        return !failed_;
    }

    void passTurn()
    {
        {
            std::lock_guard lock(mutex_);
            ++nextToWrite_;
        }
        turnChanged_.notify_all();
    }

    void fail(std::error_code readError, std::error_code writeError) noexcept
    {
        {
            std::lock_guard lock(mutex_);
            if (!failed_) {
                copy_.readError = readError;
                copy_.writeError = writeError;
            }
            failed_ = true;
        }
        turnChanged_.notify_all();
    }

    const platform::TFile& library_;
    const std::uint64_t recordCount_;
    const std::uint64_t chunkCount_;
    platform::TReplacementFile& output_;
    const TConversionOptions& options_;

    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::uint64_t nextToWrite_ = 0;
    bool failed_ = false;
    TEntryCopy copy_;
    std::exception_ptr exception_;
};

// Converts a library of `recordCount` whole records on two threads, after the
// fixed header; on one when no second thread can be had.
TEntryCopy copyEntriesInChunks(const platform::TFile& library, std::uint64_t recordCount,
                               platform::TReplacementFile& output, const TConversionOptions& options)
{
    if (const std::error_code error = output.write(importFileHeader())) {
        TEntryCopy failed;
        failed.writeError = error;
        return failed;
    }
    TChunkedCopy copy(library, recordCount, output, options);
    std::thread helper;
    try {
        helper = std::thread([&copy] { copy.convertChunks(1, 2); });
    } catch (const std::system_error&) {
        copy.convertChunks(0, 1);
        return copy.result();
    }
    copy.convertChunks(0, 2);
    helper.join();
    return copy.result();
}

// Writes the fixed header and every entry of the library that `reader` has
// open, its header read, to `output`, block by block in library order.
TEntryCopy copyEntries(TGdsReader& reader, platform::TReplacementFile& output,
                       const TConversionOptions& options)
{
    std::uint64_t librarySize = 0;
    if (!platform::fileSize(reader.file(), librarySize) && librarySize > libraryHeaderSize) {
        const std::uint64_t recordCount = (librarySize - libraryHeaderSize) / libraryRecordSize;
        if (recordCount >= chunksWorthAHelper * recordsPerChunk && std::thread::hardware_concurrency() != 1)
            return copyEntriesInChunks(reader.file(), recordCount, output, options);
    }

    TEntryCopy copy;
    TOutputBlock block;
    block.append(importFileHeader());
    TWordEntryView entry;
    for (;;) {
        std::size_t count = 0;
        while (count < recordsPerBlock && reader.nextEntry(entry)) {
            block.appendEntryLines(entry);
            ++count;
        }
        if ((copy.readError = reader.readError()))
            return copy;
        if ((copy.writeError = output.write(block.contents())))
            return copy;
        block.clear();
        copy.entryCount += count;
        if (options.onProgress)
            options.onProgress(copy.entryCount);
        if (count < recordsPerBlock)
            return copy;
    }
}

TConversionResult failure(TConversionResult::TOutcome outcome, fs::path file, std::error_code reason)
{
    TConversionResult result;
    result.outcome = outcome;
    result.failedFile = std::move(file);
    result.reason = reason;
    return result;
}

// The file the run will actually replace: a symbolic link is followed, so the
// link stays and the file it points to gets the new contents.
std::error_code resolveTarget(const fs::path& targetPath, fs::path& finalPath)
{
    std::error_code error;
    finalPath = targetPath;
    if (!fs::is_symlink(fs::symlink_status(targetPath, error)))
        return {};
    if (fs::status(targetPath, error).type() == fs::file_type::not_found)
        return TFileError::danglingSymbolicLink;
    finalPath = fs::canonical(targetPath, error);
    return error;
}

// The folder a new file beside `path` goes into, as the user would name it.
fs::path folderOf(const fs::path& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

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

    std::string bytes(2 * text.size(), '\0');
    bytes.resize(static_cast<std::size_t>(copyWithCrLf(bytes.data(), text) - bytes.data()));
    return bytes;
}

TConversionResult convertLibrary(const fs::path& sourcePath, const fs::path& targetPath,
                                 TReadBuffers& buffers, const TConversionOptions& options)
{
    using Outcome = TConversionResult::TOutcome;

    TGdsReader reader(buffers);
    if (!reader.openLibrary(sourcePath))
        return failure(Outcome::sourceUnreadable, sourcePath, reader.openError());

    if (platform::isSameFile(reader.file(), targetPath))
        return failure(Outcome::targetIsSource, targetPath, std::make_error_code(std::errc::file_exists));

    fs::path finalPath;
    if (const std::error_code error = resolveTarget(targetPath, finalPath))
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
        platform::TReplacementFile output;
        if (const std::error_code error = output.create(finalPath, targetExists)) {
            if (error == TFileError::folderNotWritable)
                return failure(Outcome::writeFailed, folderOf(finalPath), TFileError::folderNotWritable);
            return failure(Outcome::writeFailed, targetPath, error);
        }
        reader.readHeader();
        const TEntryCopy copy = copyEntries(reader, output, options);
        if (copy.readError)
            return failure(Outcome::sourceUnreadable, sourcePath, copy.readError);
        if (copy.writeError)
            return failure(Outcome::writeFailed, targetPath, copy.writeError);
        if (const std::error_code error = output.commit(options.syncToDisk))
            return failure(Outcome::writeFailed, targetPath, error);
        TConversionResult result;
        result.entryCount = copy.entryCount;
        return result;
    } catch (const std::bad_alloc&) {
        return failure(Outcome::writeFailed, targetPath, std::make_error_code(std::errc::not_enough_memory));
    }
}

std::string_view messageFor(const TConversionResult& result)
{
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
    if (showMessage)
        showMessage(messageFor(result));
    return result;
}

std::string reasonText(const TConversionResult& result)
{
    switch (result.outcome) {
    case TConversionResult::TOutcome::succeeded:
        return {};
    case TConversionResult::TOutcome::targetIsSource:
        return "the target is the source library itself";
    default:
        return result.reason.message();
    }
}

} // namespace ciku
