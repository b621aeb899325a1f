// The few operations whose implementation differs between operating systems.
// Each platform has one implementation file (platform_posix.cpp,
// platform_windows.cpp); CMake picks the one to build.
//
// Every call that can fail returns its reason as a std::error_code (empty on
// success) and hands anything else it produces back through a reference.
#pragma once

#include "file_errors.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku::platform {

// An open file, closed when its owner goes away. Both platforms name open
// files by a C runtime descriptor.
class TFile {
public:
    TFile() = default;
    explicit TFile(int descriptor) noexcept : descriptor_(descriptor) {}
    ~TFile() { reset(); }
    TFile(TFile&& other) noexcept : descriptor_(other.release()) {}
    TFile& operator=(TFile&& other) noexcept
    {
        if (this != &other) {
            reset();
            descriptor_ = other.release();
        }
        return *this;
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    explicit operator bool() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    int release() noexcept
    {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    // Closes the file; the reason when closing failed.
    std::error_code close() noexcept;
    void reset() noexcept { static_cast<void>(close()); }

private:
    int descriptor_ = -1;
};

// Opens the library at `path` for reading. Only a regular file is accepted:
// a folder, a pipe, a device or a socket is refused at once, without waiting
// for a writer to appear and without reading an endless stream.
std::error_code openRegularFile(const std::filesystem::path& path, TFile& file);

// Reads the next bytes of `file` until `buffer` is full or the file ends;
// `count` tells how many arrived.
std::error_code readFile(const TFile& file, std::span<char> buffer, std::size_t& count);
// Reads from `offset` on without moving the file's position, so that two
// threads may read the same open file at once; `count` as readFile's.
std::error_code readFileAt(const TFile& file, std::uint64_t offset, std::span<char> buffer,
                           std::size_t& count);
// The size of the open file.
std::error_code fileSize(const TFile& file, std::uint64_t& size);

// True when the open `file` and the existing file at `path` are the same file,
// however the path is spelled (links, letter case, separators, short names).
bool isSameFile(const TFile& file, const std::filesystem::path& path);

// What kind of file `path` names, following links. A missing file is no error:
// its status says not_found. Names that reach a device through the system's
// reserved names count as character devices.
std::error_code fileStatus(const std::filesystem::path& path, std::filesystem::file_status& status);

// Whether the existing file `path` may be replaced by a new one: empty when
// it may; otherwise why not. A file marked read-only is refused even for an
// administrator, because replacing it would bypass that protection.
std::error_code checkReplaceable(const std::filesystem::path& path);

// The reason for refusing a file of kind `type` that is not a regular file.
std::error_code notRegularFileReason(std::filesystem::file_type type);

// A new file that takes the place of `finalPath` in one step once complete,
// and otherwise disappears: it never shows under `finalPath` half-written. On
// POSIX systems a run stopped by a signal leaves neither it nor a changed
// target behind; on Windows a failed run removes it, a killed one may not.
class TReplacementFile {
public:
    enum class TNaming {
        unnamedWherePossible, // no name at all until complete, where the system allows
        named,                // a hidden temporary name beside the target from the start
    };

    TReplacementFile();
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // Creates the new file beside `finalPath`. On POSIX systems it starts
    // accessible to its owner only, and before anything is written gets what
    // the existing file there has (`replacesExisting`: mode, owner, group,
    // extended attributes) or else the mode a new file of this user gets. On
    // Windows it gets the target's attributes and access rules at commit.
    std::error_code create(const std::filesystem::path& finalPath, bool replacesExisting,
                           TNaming naming = TNaming::unnamedWherePossible);

    // Appends `bytes`. A file size limit is reported as the error it is.
    std::error_code write(std::string_view bytes);

    // Moves the complete file over `finalPath`. With `durable`, its contents
    // reach the disk before, and the folder's new entry after the move.
    std::error_code commit(bool durable);

    // Where the file is while it is written; empty while it has no name.
    const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

private:
    void discard() noexcept;

    TFile file_;
    TFile folder_;
    std::filesystem::path finalPath_;
    std::filesystem::path temporaryPath_;
    bool replacesExisting_ = false;
    bool folderSyncable_ = false;
    bool committed_ = false;
    // Platform state that must be undone when the file goes (signal dispositions).
    struct TGuard;
    std::unique_ptr<TGuard> guard_;
};

// Memory that the kernel copies file contents into: on large pages where the
// system offers them, which makes that copy markedly cheaper.
struct TTransferMemoryDeleter {
    void operator()(char* memory) const noexcept;
};
using TTransferMemory = std::unique_ptr<char[], TTransferMemoryDeleter>;
// Throws std::bad_alloc when there is no memory.
TTransferMemory allocateTransferMemory(std::size_t size);

// Decodes code page 936 (GBK) bytes into UTF-8 for display. Bytes that do not
// decode become U+FFFD; the conversion never fails.
std::string decodeGbkToUtf8(std::string_view gbk);

// Turns a command-line argument (as main receives it) into a path, and a path
// into UTF-8 text for the terminal.
std::filesystem::path pathFromArgument(std::string_view argument);
std::string pathForDisplay(const std::filesystem::path& path);

} // namespace ciku::platform
