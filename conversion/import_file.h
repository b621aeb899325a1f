// The ".emc" import file and the generation run that writes it from a library.
#pragma once

#include "gds_reader.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku {

// Host name of the trainer vendor's site, written into the file's first line.
inline constexpr std::string_view vendorSiteId = "www.corvantis.com";

// Texts the run shows, as GBK bytes.
namespace messages {
// 生成失败！
inline constexpr std::string_view generationFailed = "\xC9\xFA\xB3\xC9\xCA\xA7\xB0\xDC\xA3\xA1";
// 生成结束！请在Corvantis（又名Brastovane）中使用本文件，采用添加方式导入使用。
inline constexpr std::string_view generationFinished =
    "\xC9\xFA\xB3\xC9\xBD\xE1\xCA\xF8\xA3\xA1\xC7\xEB\xD4\xDA"
    "Corvantis\xA3\xA8\xD3\xD6\xC3\xFB"
    "Brastovane\xA3\xA9\xD6\xD0\xCA\xB9\xD3\xC3\xB1\xBE\xCE\xC4\xBC\xFE\xA3\xAC\xB2\xC9\xD3\xC3"
    "\xCC\xED\xBC\xD3\xB7\xBD\xCA\xBD\xB5\xBC\xC8\xEB\xCA\xB9\xD3\xC3\xA1\xA3";
// 生成失败！目标文件不能是源词库文件。
inline constexpr std::string_view targetIsSourceLibrary =
    "\xC9\xFA\xB3\xC9\xCA\xA7\xB0\xDC\xA3\xA1\xC4\xBF\xB1\xEA\xCE\xC4\xBC\xFE\xB2\xBB\xC4\xDC"
    "\xCA\xC7\xD4\xB4\xB4\xCA\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xA3";
} // namespace messages

// Lines 1 to 12 of every import file, with CR LF line ends.
std::string importFileHeader();

struct TConversionResult {
    enum class TOutcome {
        succeeded,
        sourceUnreadable,     // the library could not be opened or read
        targetIsSource,       // the target names the library itself
        targetNotReplaceable, // not a regular file, read-only, or a dangling link
        writeFailed,          // creating, writing, syncing or moving the new file failed
    };

    TOutcome outcome = TOutcome::succeeded;
    std::size_t entryCount = 0;
    std::filesystem::path failedFile; // the file the failure is about
    std::error_code reason;

    bool succeeded() const { return outcome == TOutcome::succeeded; }
};

struct TConversionOptions {
    // The import file reaches the disk, and its name the folder, before the
    // run reports success. Off for bulk runs whose caller syncs once at the end.
    bool syncToDisk = true;
    // Called each time a block of entries has been written, with the number
    // written so far: in file order, on the thread that wrote the block (a
    // large library is written from two threads taking turns).
    std::function<void(std::size_t entriesWritten)> onProgress;
};

// Converts the library at `sourcePath` into a complete import file at
// `targetPath`. The library is read once, through the one file opened. The
// new file gets the target's permissions before its first byte (POSIX) and
// replaces the target in one step once complete; a failed run, or one stopped
// by a signal (POSIX), leaves the target as it was and no temporary file.
TConversionResult convertLibrary(const std::filesystem::path& sourcePath,
                                 const std::filesystem::path& targetPath, TReadBuffers& buffers,
                                 const TConversionOptions& options = {});

// The GBK text that tells the user how a run ended.
std::string_view messageFor(const TConversionResult& result);

// Receives a GBK text and returns once the user has dismissed it.
using ShowMessage = std::function<void(std::string_view gbkText)>;

// The generation run: converts, then shows how it went. All files are closed
// before the message appears.
TConversionResult writeImportFile(const std::filesystem::path& sourcePath,
                                  const std::filesystem::path& targetPath,
                                  const ShowMessage& showMessage, TReadBuffers& buffers,
                                  const TConversionOptions& options = {});

// Describes a failure's reason for people ("Is a directory", ...).
std::string reasonText(const TConversionResult& result);

} // namespace ciku
