// Reader of ".gds" word libraries: a 290-byte header, then 128-byte records,
// each holding an English word and its meaning as GBK bytes.
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <memory>

namespace ciku {

inline constexpr std::size_t libraryHeaderSize = 290;
inline constexpr std::size_t libraryRecordSize = 128;
// The longest texts a record can hold: the byte after each is always taken as 0.
inline constexpr std::size_t longestWord = 29;
inline constexpr std::size_t longestMeaning = 39;
// The longest title: 20 bytes of the first part and 8 of the second.
inline constexpr std::size_t longestTitle = 28;

// How a file of `size` bytes divides into a library's header and whole
// records: what is left after the last whole record is not read.
struct TLibraryShape {
    bool wholeHeader = false;     // at least the 290 bytes of a header
    std::uint64_t records = 0;    // whole records after it
    std::uint64_t leftOver = 0;   // bytes after the last whole record
};

constexpr TLibraryShape libraryShape(std::uint64_t size)
{
    if (size < libraryHeaderSize)
        return {false, 0, 0};
    return {true, (size - libraryHeaderSize) / libraryRecordSize, (size - libraryHeaderSize) % libraryRecordSize};
}

// The two read buffers. Their owner (the wizard window, or a command-line run)
// keeps them alive across reads; every read reuses them.
struct TReadBuffers {
    std::array<char, libraryHeaderSize> headerBuf{};
    std::array<char, libraryRecordSize> recordBuf{};
};

// One extracted entry: GBK bytes exactly as the library holds them, trimmed.
struct TWordEntry {
    std::string word;    // at most longestWord bytes
    std::string meaning; // at most longestMeaning bytes
};

// An entry seen where the reader holds its record, valid until the next read.
struct TWordEntryView {
    std::string_view word;
    std::string_view meaning;
};

// Reads one library: openLibrary, readHeader, then nextEntry until it returns
// false. The file closes when the reader goes away.
class TGdsReader {
public:
    explicit TGdsReader(TReadBuffers& buffers) : buffers_(buffers) {}

    // Opens the library for reading. Only a regular file opens: a folder,
    // a pipe, a device or a socket is refused at once. The size the file has
    // now is all that is ever read of it.
    bool openLibrary(const std::filesystem::path& path);

    // Why the last openLibrary failed.
    std::error_code openError() const { return openError_; }

    // The open library; every read goes through it, never through its path again.
    const platform::TFile& file() const { return file_; }

    // Fills headerBuf from the start of the file. Header bytes the file does
    // not have count as 0, so a title only ever holds bytes of this file.
    void readHeader();

    // The title made of header bytes 12..31 and, when those hold no 0 byte,
    // bytes 50..57 after them; cut at the first 0 byte, at most longestTitle bytes.
    std::string libraryTitle() const;

    // Reads the next complete record into recordBuf and extracts its entry;
    // false at the end of the library (a trailing fragment is ignored).
    bool nextEntry(TWordEntry& entry);
    // The same entry without copying: the record is looked at where it was
    // read to, and its texts are not written back.
    bool nextEntry(TWordEntryView& entry);

    // Goes to entry `index` (0 for the first), so that the next nextEntry
    // reads it: for a list that shows a part of a large library. False when
    // the library has no such entry or cannot be read there (readError).
    bool seekEntry(std::uint64_t index);

    // Set when reading stopped because of an error rather than the file's
    // end; at the end, TFileError::libraryChanged when the library's size or
    // change time differ from when it was opened (it was written meanwhile,
    // so what was read may mix two versions).
    std::error_code readError() const { return readError_; }

private:
    // Copies up to `destination.size()` next bytes of the file; returns how many.
    std::size_t readBytes(std::span<char> destination);
    // The next whole record, in the current block or else copied to recordBuf;
    // empty at the end of the library.
    std::span<const char> nextRecord();
    // At the end: whether the library is still as it was when opened.
    void checkUnchanged();

    TReadBuffers& buffers_;
    platform::TFile file_;
    platform::TFileVersion openedVersion_;
    std::uint64_t unread_ = 0; // bytes of the size at opening not yet read
    std::unique_ptr<char[]> block_; // a block of the file, so that a library costs few reads
    std::size_t blockSize_ = 0;
    std::size_t blockPosition_ = 0;
    bool ended_ = false;
    std::error_code openError_;
    std::error_code readError_;
};

} // namespace ciku
