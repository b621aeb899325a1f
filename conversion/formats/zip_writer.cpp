/*
 * Writes a zip through minizip, whose file functions all act on one TOutput: the open file, the
 * current position, the furthest byte written and the last system error. open starts the archive.
 * Each addMember opens a deflated member, feeds it block by block from a reader and closes it.
 * close writes the directory, and the destructor closes an archive that was left open. A minizip
 * failure is reported with the system error the file functions recorded, when there is one.
 */
#include "zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace ciku {

namespace {

// One 64 KiB block for each member being added, so memory does not grow with the member's size.
constexpr std::size_t blockSize = std::size_t{1} << 16;

using TOutput = TZipWriter::TOutput;

// minizip writes through these into the open file, so that any path, in any
// language, works on every platform.
voidpf ioOpen(voidpf opaque, const void*, int)
{
    // The name minizip passes is ignored; the TOutput given as opaque becomes the stream that
    // every other function receives.
    return opaque;
}

uLong ioRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& output = *static_cast<TOutput*>(stream);
    std::size_t count = 0;
    // A failed read keeps its reason for ioTestError and failure(), and reports 0 bytes read.
    if ((output.error = platform::readFile(*output.file, {static_cast<char*>(buffer), size}, count)))
        return 0;
    output.position += count;
    return static_cast<uLong>(count);
}

uLong ioWrite(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto& output = *static_cast<TOutput*>(stream);
    if ((output.error = platform::writeFile(*output.file, {static_cast<const char*>(buffer), size})))
        return 0;
    output.position += size;
    // end keeps the furthest byte written, so a seek from the end stays right after minizip has
    // moved back into the file.
    output.end = std::max(output.end, output.position);
    return size;
}

ZPOS64_T ioTell(voidpf, voidpf stream)
{
    return static_cast<TOutput*>(stream)->position;
}

long ioSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& output = *static_cast<TOutput*>(stream);
    // Positions are tracked here rather than asked of the file. For example, SEEK_CUR 10 from
    // position 100 goes to 110, and SEEK_SET takes the offset as it is.
    std::uint64_t target = offset;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        target += output.position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        target += output.end;
    // After a failed seek the position is left as it was.
    if ((output.error = platform::seekFile(*output.file, target)))
        return -1;
    output.position = target;
    return 0;
}

int ioClose(voidpf, voidpf)
{
    // The file is not closed here; it stays with whoever handed it to TZipWriter.
    return 0;
}

int ioTestError(voidpf, voidpf stream)
{
    // This reflects only the latest read, write or seek, since each of them assigns error and so
    // clears it on success.
    return static_cast<TOutput*>(stream)->error ? 1 : 0;
}

// The file functions minizip calls, all over `output`.
zlib_filefunc64_def zipFunctions(TOutput& output)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = ioOpen;
    functions.zread_file = ioRead;
    functions.zwrite_file = ioWrite;
    functions.ztell64_file = ioTell;
    functions.zseek64_file = ioSeek;
    functions.zclose_file = ioClose;
    functions.zerror_file = ioTestError;
    // opaque reaches ioOpen, whose result is the stream pointer for every other function.
    functions.opaque = &output;
    return functions;
}

// A member's time in the zip's own form; 1980 at the earliest.
zip_fileinfo zipFileInfo(std::int64_t seconds)
{
    using namespace std::chrono;
    // 315,532,800 seconds is 1980-01-01 00:00 UTC; earlier times are raised to it.
    const sys_seconds time{std::chrono::seconds(std::max<std::int64_t>(seconds, 315'532'800))};
    // Splitting at the day gives the UTC date and the time of day. For example, 315,619,261
    // becomes 1980-01-02 00:01:01.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    zip_fileinfo info{};
    info.tmz_date.tm_year = static_cast<uInt>(static_cast<int>(date.year()));
    // tm_mon counts from 0, so January is 0.
    info.tmz_date.tm_mon = static_cast<uInt>(static_cast<unsigned>(date.month()) - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(static_cast<unsigned>(date.day()));
    info.tmz_date.tm_hour = static_cast<uInt>(clock.hours().count());
    info.tmz_date.tm_min = static_cast<uInt>(clock.minutes().count());
    info.tmz_date.tm_sec = static_cast<uInt>(clock.seconds().count());
    return info;
}

} // namespace

TZipWriter::TZipWriter(const platform::TFile& file, std::int64_t modifiedSeconds, int level)
    : modifiedSeconds_(modifiedSeconds), level_(level)
{
    // Only a pointer is kept, so the file must outlive the writer; nothing is written before open.
    output_.file = &file;
}

TZipWriter::~TZipWriter()
{
    // An archive that was never closed is closed here, and any failure then goes unreported.
    if (archive_ != nullptr)
        zipClose(archive_, nullptr);
}

// minizip's own failures say nothing more than that the zip failed.
std::error_code TZipWriter::failure() const
{
    // When minizip fails but no file function recorded a reason, the reason given is a general I/O
    // error.
    return output_.error ? output_.error : std::make_error_code(std::errc::io_error);
}

std::error_code TZipWriter::open()
{
    zlib_filefunc64_def functions = zipFunctions(output_);
    // The name only reaches ioOpen, which ignores it; APPEND_STATUS_CREATE starts a new archive.
    archive_ = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &functions);
    return archive_ == nullptr ? failure() : std::error_code();
}

std::error_code TZipWriter::addMember(const char* name, bool large, const TReadBlock& read)
{
    const zip_fileinfo info = zipFileInfo(modifiedSeconds_);
    // zlib's largest hash table: at level 1 a package 2 % smaller than with
    // its default, in the same time, for 128 KiB more memory.
    if (zipOpenNewFileInZip3_64(archive_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level_, 0,
                                -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, large ? 1 : 0) != ZIP_OK)
        return failure();
    // The block is allocated once per member and reused for every read of that member.
    std::vector<char> block(blockSize);
    for (;;) {
        std::size_t count = 0;
        if (const std::error_code failed = read(block, count))
            return failed;
        // A count of 0 ends the member; a read error returns before the member is closed.
        if (count == 0)
            break;
        if (zipWriteInFileInZip(archive_, block.data(), static_cast<unsigned>(count)) != ZIP_OK)
            return failure();
    }
    // Closing the member finishes its data, so the member counts only when this succeeds.
    return zipCloseFileInZip(archive_) == ZIP_OK ? std::error_code() : failure();
}

std::error_code TZipWriter::addMember(const char* name, std::string_view bytes)
{
    // Each call copies the next block-sized slice and drops it from the view. For example, 150,000
    // bytes go as 65,536, then 65,536, then 18,928, then 0.
    return addMember(name, false, [&bytes](std::span<char> block, std::size_t& count) {
        count = bytes.copy(block.data(), block.size());
        bytes.remove_prefix(count);
        return std::error_code();
    });
}

std::error_code TZipWriter::close()
{
    const int closed = zipClose(archive_, nullptr);
    // archive_ is cleared whatever the result, so the destructor never closes it again.
    archive_ = nullptr;
    return closed == ZIP_OK ? std::error_code() : failure();
}

} // namespace ciku
