#include "import_file.h"

#include "byte_scan.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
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

// The library is copied in chunks of this many records. Two threads take
// turns: each reads and converts its chunk, then writes it when its turn comes,
// so the reading and converting of one chunk overlaps with the other's.
constexpr std::size_t recordsPerChunk = 8192;
// Below this many chunks a helper thread costs more than it saves.
constexpr std::uint64_t chunksWorthAHelper = 4;
// The most one entry can take in the file: both texts made only of LFs.
constexpr std::size_t largestEntryLines = 2 * 29 + 2 + 2 * 39 + 4;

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

// The import file bytes of one chunk on their way to the disk.
class OutputBlock {
public:
    static constexpr std::size_t maximumPiece = 1024;
    // Room for a chunk after the fixed header, plus the fixed-size copies'
    // overshoot past the last entry.
    static constexpr std::size_t capacity = maximumPiece + recordsPerChunk * largestEntryLines + 64;

    OutputBlock() : bytes_(std::make_unique_for_overwrite<char[]>(capacity)) {}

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

// A new file under a temporary name beside the target. Removed again unless
// it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& finalPath) { create(finalPath); }
    ~TemporaryFile()
    {
        file_.reset();
        if (!path_.empty() && !movedIntoPlace_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return static_cast<bool>(file_); }
    std::error_code creationError() const { return creationError_; }
    const fs::path& path() const { return path_; }

    std::FILE* file() const { return file_.get(); }

    std::error_code close()
    {
        std::FILE* const file = file_.release();
        const bool flushed = std::fflush(file) == 0;
        std::error_code error = flushed ? std::error_code{} : platform::lastFileError();
        if (std::fclose(file) != 0 && !error)
            error = platform::lastFileError();
        return error;
    }

    std::error_code moveOver(const fs::path& finalPath)
    {
        const std::error_code error = platform::replaceFile(path_, finalPath);
        movedIntoPlace_ = !error;
        return error;
    }

private:
    void create(const fs::path& finalPath)
    {
        std::random_device randomSource;
        std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%06x.tmp", digits(randomSource));
            // Built from path pieces, not narrow strings, so that any file name
            // (Chinese ones on Windows too) survives unchanged.
            fs::path name = ".";
            name += finalPath.filename();
            name += suffix;
            fs::path candidate = finalPath;
            candidate.replace_filename(name);
            file_ = platform::createNewFile(candidate, creationError_);
            if (file_) {
                path_ = std::move(candidate);
                // Blocks are gathered by the writer; stdio would only copy them again.
                std::setvbuf(file_.get(), nullptr, _IONBF, 0);
                return;
            }
            if (creationError_ != std::errc::file_exists)
                return;
        }
    }

    platform::FileHandle file_;
    fs::path path_;
    std::error_code creationError_;
    bool movedIntoPlace_ = false;
};

// Keeps the chunks in file order: chunk n is written only after chunk n - 1.
class ChunkTurns {
public:
    // Waits until chunk `index` may be written; false when it is not to be
    // written at all (the run failed, or the library ended before it).
    bool waitForTurn(std::size_t index)
    {
        std::unique_lock lock(mutex_);
        turnChanged_.wait(lock, [&] { return failed() || nextToWrite_ == index || index > lastChunk_; });
        return !failed() && nextToWrite_ == index && index <= lastChunk_;
    }

    void finishTurn(bool lastChunk)
    {
        {
            const std::lock_guard lock(mutex_);
            if (lastChunk)
                lastChunk_ = nextToWrite_;
            ++nextToWrite_;
        }
        turnChanged_.notify_all();
    }

    // True once chunk `index` need not be read: the run failed or ended before it.
    bool isPast(std::size_t index)
    {
        const std::lock_guard lock(mutex_);
        return failed() || index > lastChunk_;
    }

    void failReading(std::error_code error) { fail(readError_, error); }
    void failWriting(std::error_code error) { fail(writeError_, error); }

    std::error_code readError()
    {
        const std::lock_guard lock(mutex_);
        return readError_;
    }
    std::error_code writeError()
    {
        const std::lock_guard lock(mutex_);
        return writeError_;
    }

private:
    bool failed() const { return readError_ || writeError_; }

    void fail(std::error_code& slot, std::error_code error)
    {
        {
            const std::lock_guard lock(mutex_);
            if (!failed())
                slot = error;
        }
        turnChanged_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::size_t nextToWrite_ = 0;
    std::size_t lastChunk_ = std::numeric_limits<std::size_t>::max();
    std::error_code readError_;
    std::error_code writeError_;
};

// Converts chunks firstChunk, firstChunk + stride, ... of the library that
// `reader` has open, writing each to `output` in its turn. Returns the number
// of entries written.
std::size_t copyChunks(TGdsReader& reader, std::size_t firstChunk,
                       std::size_t stride, std::FILE* output, ChunkTurns& turns)
{
    OutputBlock block;
    if (firstChunk == 0)
        block.append(importFileHeader());
    TWordEntryView entry;
    std::size_t entriesWritten = 0;
    // The chunk the reader stands at: a reader whose header was read stands at chunk 0.
    std::size_t readerAt = firstChunk == 0 ? 0 : std::numeric_limits<std::size_t>::max();
    for (std::size_t chunk = firstChunk; !turns.isPast(chunk); chunk += stride) {
        if (chunk != readerAt && !reader.seekToRecord(std::uint64_t{chunk} * recordsPerChunk)) {
            turns.failReading(platform::lastFileError());
            break;
        }
        std::size_t count = 0;
        while (count < recordsPerChunk && reader.nextEntry(entry)) {
            block.appendEntryLines(entry);
            ++count;
        }
        readerAt = chunk + 1;
        if (reader.readError()) {
            turns.failReading(reader.readError());
            break;
        }
        if (!turns.waitForTurn(chunk))
            break;
        const std::string_view bytes = block.contents();
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output) != bytes.size()) {
            turns.failWriting(platform::lastFileError());
            break;
        }
        block.clear();
        entriesWritten += count;
        const bool lastChunk = count < recordsPerChunk;
        turns.finishTurn(lastChunk);
        if (lastChunk)
            break;
    }
    return entriesWritten;
}

struct TEntryCopy {
    std::size_t entryCount = 0;
    std::error_code readError;
    std::error_code writeError;
};

// Writes the fixed header and every entry of the library that `reader` has
// open, its header read, to `output`.
TEntryCopy copyEntries(TGdsReader& reader, const fs::path& sourcePath,
                       std::FILE* output)
{
    ChunkTurns turns;
    std::size_t helperEntries = 0;
    std::thread helper;

    std::error_code sizeError;
    const std::uintmax_t librarySize = fs::file_size(sourcePath, sizeError);
    const bool worthAHelper = !sizeError &&
                              librarySize / (recordsPerChunk * libraryRecordSize) >= chunksWorthAHelper &&
                              std::thread::hardware_concurrency() != 1;
    if (worthAHelper) {
        try {
            helper = std::thread([&] {
                TReadBuffers helperBuffers;
                TGdsReader helperReader(helperBuffers);
                if (!helperReader.openLibrary(sourcePath)) {
                    turns.failReading(helperReader.openError());
                    return;
                }
                helperEntries = copyChunks(helperReader, 1, 2, output, turns);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the caller's thread does all of it.
        }
    }
    const std::size_t stride = helper.joinable() ? 2 : 1;
    std::size_t entries = copyChunks(reader, 0, stride, output, turns);
    if (helper.joinable())
        helper.join();
    entries += helperEntries;
    return {entries, turns.readError(), turns.writeError()};
}

TConversionResult failure(TConversionResult::Outcome outcome, fs::path file, std::error_code reason)
{
    TConversionResult result;
    result.outcome = outcome;
    result.failedFile = std::move(file);
    result.reason = reason;
    return result;
}

// The file the run will actually replace: a symbolic link is followed, so the
// link stays and the file it points to gets the new contents.
fs::path resolveTarget(const fs::path& targetPath, std::error_code& error)
{
    error.clear();
    if (fs::is_symlink(fs::symlink_status(targetPath, error)))
        return fs::canonical(targetPath, error);
    error.clear();
    return targetPath;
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
                                 TReadBuffers& buffers)
{
    using Outcome = TConversionResult::Outcome;

    TGdsReader reader(buffers);
    if (!reader.openLibrary(sourcePath))
        return failure(Outcome::sourceUnreadable, sourcePath, reader.openError());

    if (platform::isSameFile(sourcePath, targetPath))
        return failure(Outcome::targetIsSource, targetPath, std::make_error_code(std::errc::file_exists));

    std::error_code error;
    const fs::path finalPath = resolveTarget(targetPath, error);
    if (error)
        return failure(Outcome::targetNotReplaceable, targetPath, error);
    const fs::file_status targetStatus = platform::fileStatus(finalPath, error);
    const bool targetExists = fs::exists(targetStatus);
    if (targetExists) {
        if (fs::is_directory(targetStatus))
            return failure(Outcome::targetNotReplaceable, targetPath,
                           std::make_error_code(std::errc::is_a_directory));
        if (!fs::is_regular_file(targetStatus))
            return failure(Outcome::targetNotReplaceable, targetPath,
                           std::make_error_code(std::errc::invalid_argument));
        if (!platform::mayWriteExistingFile(finalPath))
            return failure(Outcome::targetNotReplaceable, targetPath,
                           std::make_error_code(std::errc::permission_denied));
    }

    TemporaryFile output(finalPath);
    if (!output.isOpen())
        return failure(Outcome::writeFailed, targetPath, output.creationError());

    reader.readHeader();
    const TEntryCopy copy = copyEntries(reader, sourcePath, output.file());
    if (copy.readError)
        return failure(Outcome::sourceUnreadable, sourcePath, copy.readError);
    if (copy.writeError)
        return failure(Outcome::writeFailed, targetPath, copy.writeError);
    TConversionResult result;
    result.entryCount = copy.entryCount;

    if ((error = output.close()))
        return failure(Outcome::writeFailed, targetPath, error);
    if (targetExists && (error = platform::copyFileAttributes(finalPath, output.path())))
        return failure(Outcome::writeFailed, targetPath, error);
    if ((error = output.moveOver(finalPath)))
        return failure(Outcome::writeFailed, targetPath, error);

    return result;
}

std::string_view messageFor(const TConversionResult& result)
{
    switch (result.outcome) {
    case TConversionResult::Outcome::succeeded:
        return messages::generationFinished;
    case TConversionResult::Outcome::targetIsSource:
        return messages::targetIsSourceLibrary;
    default:
        return messages::generationFailed;
    }
}

TConversionResult writeImportFile(const fs::path& sourcePath, const fs::path& targetPath,
                                  const ShowMessage& showMessage, TReadBuffers& buffers)
{
    TConversionResult result = convertLibrary(sourcePath, targetPath, buffers);
    if (showMessage)
        showMessage(messageFor(result));
    return result;
}

std::string reasonText(const TConversionResult& result)
{
    switch (result.outcome) {
    case TConversionResult::Outcome::succeeded:
        return {};
    case TConversionResult::Outcome::targetIsSource:
        return "the target is the source library itself";
    case TConversionResult::Outcome::targetNotReplaceable:
        if (result.reason == std::errc::invalid_argument)
            return "Not a regular file";
        if (result.reason == std::errc::permission_denied)
            return "Permission denied (the file is read-only)";
        break;
    default:
        break;
    }
    return result.reason.message();
}

} // namespace ciku
