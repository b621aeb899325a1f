// The generation run: reads a library and hands what a target format makes
// of it to one private, durable file that replaces the target in one step, or
// to an open stream. The formats are its siblings (emc_file.h,
// anki_text_file.h, ...); the run knows none of them.
#pragma once

#include "gds_reader.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ciku {

struct TRunObserver;

// What a target format may know of the library it is written from.
struct TLibraryInfo {
    std::string_view title; // GBK bytes, as libraryTitle gives them
    const std::filesystem::path& sourcePath;
    std::size_t libraryIndex = 0;      // 0 for the first library of a run
    std::uint64_t recordCount = 0;     // whole records the library's size holds
    std::int64_t modifiedSeconds = 0;  // the library file's modification time, seconds since 1970 (UTC)
    // The run's observer: a format with long work of its own in finish looks
    // at its stop there and tells it how far it is. Null: the run is not watched.
    TRunObserver* observer = nullptr;
};

// Takes the next bytes of the target; the reason when they could not be written.
using TWriteBytes = std::function<std::error_code(std::string_view bytes)>;

// The bytes of one kind of target file. The generation run reads the library
// and hands every piece a format gives it to one private, durable file that
// replaces the target in one step, or to an open stream; a format only says
// what the bytes are. One format object may serve run after run: the first
// library of a run (libraryIndex 0) starts its file afresh, whatever became
// of the run before.
class TTargetFormat {
public:
    virtual ~TTargetFormat() = default;

    // Appends what comes before the first entry of `library`; called for
    // each library of a run, in order. A reason returned ends the run before
    // anything reaches a target file.
    virtual std::error_code appendHeader(const TLibraryInfo& library, std::string& out) = 0;
    // Appends the bytes of the current library's next entry, in library order.
    virtual void appendEntry(const TWordEntryView& entry, std::string& out) = 0;
    // After the last entry of the last library: hands what the file ends
    // with to `write` (a format that builds its file elsewhere: all of it).
    // A reason returned fails the run.
    virtual std::error_code finish(const TWriteBytes& write)
    {
        static_cast<void>(write);
        return {};
    }
    // Entries that held bytes that are not GBK, each written as U+FFFD (in the
    // formats that decode the text; .emc keeps the bytes as they are).
    virtual std::size_t nonGbkEntryCount() const { return 0; }
    // Entries the format leaves out (those without a word, in some formats).
    virtual std::size_t leftOutCount() const { return 0; }
    // Removes what the format made on its own (scratch files) for a run that
    // failed or was stopped before its finish.
    virtual void discard() noexcept {}
    // When the reason last returned is about the format's own scratch files
    // (their folder cannot be had, or they cannot be written there), that
    // folder, for the failure to name instead of the target; else empty.
    virtual std::filesystem::path faultyScratchFolder() const { return {}; }
};

// A library named again in one run (through a link, a hard link or another
// spelling): it goes in once, at its first naming.
struct TRepeatedLibrary {
    std::filesystem::path library; // as named again
    std::filesystem::path sameAs;  // its first naming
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
        stopped,              // stopped on request (TRunObserver::stop): nothing written, nothing left
    };

    TOutcome outcome = TOutcome::succeeded;
    std::size_t entryCount = 0;
    // Entries with bytes that are not GBK (TTargetFormat::nonGbkEntryCount).
    std::size_t nonGbkEntryCount = 0;
    // Entries the format left out (TTargetFormat::leftOutCount).
    std::size_t leftOutCount = 0;
    std::filesystem::path failedFile; // the file the failure is about
    std::error_code reason;
    TFileStep failedStep = TFileStep::none; // where writing the target failed
    // Libraries left out because they were named before, in the order named.
    std::vector<TRepeatedLibrary> repeatedLibraries;

    bool succeeded() const { return outcome == TOutcome::succeeded; }
};

// Follows a run from another thread and may stop it. The run calls
// entriesDone on its own thread every `reportEvery` entries, and after each
// library's last, with the entries read so far; and it looks at `stop` as
// often. A format with long work of its own after the last entry (the
// package sorts, indexes and zips) calls finishing, also on the run's
// thread, with the share of that work done, rising from 0 to 1. Once `stop`
// is set, the run ends as TOutcome::stopped, having removed every file it
// made: a target file stays as it was (a stream keeps what was written, as
// after any failure).
struct TRunObserver {
    std::atomic<bool> stop{false};
    std::function<void(std::uint64_t entriesDone)> entriesDone;
    std::function<void(double share)> finishing;
    std::uint64_t reportEvery = 4096;
};

struct TConversionOptions {
    // The target file reaches the disk, and its name the folder, before the
    // run reports success. Off for bulk runs whose caller syncs once at the end.
    bool syncToDisk = true;
    // Where a temporary file made under a name is recorded while it exists,
    // for a program that removes it when stopped (see platform::TTemporaryFiles).
    platform::TTemporaryFiles* temporaryFiles = nullptr;
    // Told how far the run is, and asked whether to stop; none when null.
    TRunObserver* observer = nullptr;
};

// Converts the library at `sourcePath` into a complete target file at
// `targetPath`, in `format`. The library is read once, through the one file
// opened, and only as far as its size when opened. The new file replaces the
// target in one step once complete; a failed run leaves the target as it was
// and no temporary file.
TConversionResult convertLibrary(const std::filesystem::path& sourcePath,
                                 const std::filesystem::path& targetPath, TTargetFormat& format,
                                 TReadBuffers& buffers, const TConversionOptions& options = {});

// The same for several libraries into one file, in the order given (for a
// format whose file holds several libraries). No source may be the target; a
// library named again goes in once (see TConversionResult::repeatedLibraries).
TConversionResult convertLibraries(std::span<const std::filesystem::path> sourcePaths,
                                   const std::filesystem::path& targetPath, TTargetFormat& format,
                                   TReadBuffers& buffers, const TConversionOptions& options = {});

// Converts the library at `sourcePath` into the open `stream` (standard
// output, a pipe, a terminal), written at its current position as the bytes
// come; `streamName` names it in a failure. What was written before a
// failure stays written: a stream cannot be taken back. Several libraries
// follow the rules of convertLibraries.
TConversionResult convertLibraryToStream(const std::filesystem::path& sourcePath, const platform::TFile& stream,
                                         const std::filesystem::path& streamName, TTargetFormat& format,
                                         TReadBuffers& buffers, TRunObserver* observer = nullptr);
TConversionResult convertLibrariesToStream(std::span<const std::filesystem::path> sourcePaths,
                                           const platform::TFile& stream, const std::filesystem::path& streamName,
                                           TTargetFormat& format, TReadBuffers& buffers,
                                           TRunObserver* observer = nullptr);

} // namespace ciku
