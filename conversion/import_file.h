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

// What a target format may know of the library it is written from.
struct TLibraryInfo {
    std::string_view title; // GBK bytes, as libraryTitle gives them
    const std::filesystem::path& sourcePath;
};

// The bytes of one kind of target file. The generation run reads the library
// and hands every piece a format gives it to one private, durable file that
// replaces the target in one step, or to an open stream; a format only says
// what the bytes are.
class TTargetFormat {
public:
    virtual ~TTargetFormat() = default;

    // Appends what comes before the first entry. A reason returned ends the
    // run before anything reaches the target.
    virtual std::error_code appendHeader(const TLibraryInfo& library, std::string& out) = 0;
    // Appends the bytes of entry `index` (0 for the first), in library order.
    virtual void appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out) = 0;
    // A count the format keeps of its own, reported with the run's result.
    virtual std::size_t formatCount() const { return 0; }
};

// The ".emc" import file: the twelve fixed lines, then for each entry its
// word, its meaning and an empty line, every LF written as CR LF.
class TImportFileFormat final : public TTargetFormat {
public:
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out) override;
};

struct TConversionResult {
    enum class TOutcome {
        succeeded,
        sourceUnreadable,     // the library could not be opened or read, or changed while read
        targetIsSource,       // the target names the library itself
        targetNotReplaceable, // not a regular file, read-only, a dangling or untrusted link
        formatFailed,         // the format could not begin (its reason says why)
        writeFailed,          // creating, writing, syncing or moving the new file failed
        replacedNotSynced,    // the target was replaced, but may not have reached the disk
    };

    TOutcome outcome = TOutcome::succeeded;
    std::size_t entryCount = 0;
    // What the format counted (TTargetFormat::formatCount).
    std::size_t formatCount = 0;
    std::filesystem::path failedFile; // the file the failure is about
    std::error_code reason;
    TFileStep failedStep = TFileStep::none; // where writing the target failed

    bool succeeded() const { return outcome == TOutcome::succeeded; }
};

struct TConversionOptions {
    // The import file reaches the disk, and its name the folder, before the
    // run reports success. Off for bulk runs whose caller syncs once at the end.
    bool syncToDisk = true;
    // Where a temporary file made under a name is recorded while it exists,
    // for a program that removes it when stopped (see platform::TTemporaryFiles).
    platform::TTemporaryFiles* temporaryFiles = nullptr;
};

// Converts the library at `sourcePath` into a complete target file at
// `targetPath`, in `format`. The library is read once, through the one file
// opened, and only as far as its size when opened. The new file replaces the
// target in one step once complete; a failed run leaves the target as it was
// and no temporary file.
TConversionResult convertLibrary(const std::filesystem::path& sourcePath,
                                 const std::filesystem::path& targetPath, TTargetFormat& format,
                                 TReadBuffers& buffers, const TConversionOptions& options = {});
// The same into an import file.
TConversionResult convertLibrary(const std::filesystem::path& sourcePath,
                                 const std::filesystem::path& targetPath, TReadBuffers& buffers,
                                 const TConversionOptions& options = {});

// Converts the library at `sourcePath` into the open `stream` (standard
// output, a pipe, a terminal), written at its current position as the bytes
// come; `streamName` names it in a failure. What was written before a
// failure stays written: a stream cannot be taken back.
TConversionResult convertLibraryToStream(const std::filesystem::path& sourcePath, const platform::TFile& stream,
                                         const std::filesystem::path& streamName, TTargetFormat& format,
                                         TReadBuffers& buffers);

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

// Describes a failure for people: the reason, and the step where the reason
// alone would mislead ("cannot move the new file over the target: ...").
std::string reasonText(const TConversionResult& result);

} // namespace ciku
