// The few operations whose implementation differs between operating systems.
// Each platform has one implementation file (platform_posix.cpp,
// platform_windows.cpp); CMake picks the one to build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku::platform {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens an existing file for binary reading, or sets `error`.
FileHandle openForReading(const std::filesystem::path& path, std::error_code& error);

// Creates `path` for binary writing, failing if anything already exists there.
// A new file gets the permissions an ordinary new file of this user gets.
FileHandle createNewFile(const std::filesystem::path& path, std::error_code& error);

// Moves the position of `file` to `offset` bytes from its start (also past
// 4 GiB); false on failure.
bool seekTo(std::FILE* file, std::uint64_t offset);

// The reason of the last failed C library file call (errno).
std::error_code lastFileError();

// True when both paths name the same existing file, whatever the spelling
// (links, letter case, separators, short names).
bool isSameFile(const std::filesystem::path& first, const std::filesystem::path& second);

// What kind of file `path` names, following links. Names that reach a device
// through the system's reserved names count as character devices.
std::filesystem::file_status fileStatus(const std::filesystem::path& path, std::error_code& error);

// Whether the current user may open the existing file `path` for writing.
// A file marked read-only counts as not writable even for an administrator,
// because replacing it would bypass that protection.
bool mayWriteExistingFile(const std::filesystem::path& path);

// Gives `target` the permissions / attributes that `model` has.
std::error_code copyFileAttributes(const std::filesystem::path& model,
                                   const std::filesystem::path& target);

// Moves `from` over the existing or missing file `to` in one step, so that
// `to` is either the old file or the complete new one.
std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Memory that the kernel copies file contents into: on large pages where the
// system offers them, which makes that copy markedly cheaper.
struct TransferMemoryDeleter {
    void operator()(char* memory) const noexcept;
};
using TransferMemory = std::unique_ptr<char[], TransferMemoryDeleter>;
TransferMemory allocateTransferMemory(std::size_t size);

// Decodes code page 936 (GBK) bytes into UTF-8 for display. Bytes that do not
// decode become U+FFFD; the conversion never fails.
std::string decodeGbkToUtf8(std::string_view gbk);

// Turns a command-line argument (as main receives it) into a path, and a path
// into UTF-8 text for the terminal.
std::filesystem::path pathFromArgument(std::string_view argument);
std::string pathForDisplay(const std::filesystem::path& path);

// Windows only: the system's UTF-16 text (such as a wide command line's
// arguments) as UTF-8.
std::string utf8FromWide(std::wstring_view text);

} // namespace ciku::platform
