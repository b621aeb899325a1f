// The few operations whose implementation differs between operating systems.
// Each platform has one implementation file (platform_posix.cpp,
// platform_windows.cpp); what both share is in platform_shared.cpp. CMake
// picks the files to build.
//
// Every call that can fail returns its reason as a std::error_code (empty on
// success) and hands anything else it produces back through a reference.
#pragma once

#include "platform/file_errors.h"
#include "platform/gbk_decoder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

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

// Writes all of `bytes` to `file` at its current position.
std::error_code writeFile(const TFile& file, std::string_view bytes);

// What tells one state of a file's contents from another.
struct TFileVersion {
    std::uint64_t size = 0;
    std::int64_t modifyTime = 0; // of the contents, in the system's own units
    std::int64_t changeTime = 0; // of contents or metadata; no program can set it back
    std::uint64_t links = 1;     // names the file has

    // Whether a file that was `earlier` may have other contents now. The
    // change time moves with every write, even one whose modification time
    // is set back afterwards; it also moves when the file loses its last
    // name (another moved over it), which leaves its contents as they were.
    bool contentsMayDifferFrom(const TFileVersion& earlier) const
    {
        if (size != earlier.size || modifyTime != earlier.modifyTime)
            return true;
        return changeTime != earlier.changeTime && !(links == 0 && earlier.links != 0);
    }
};
std::error_code fileVersion(const TFile& file, TFileVersion& version);

// A version's modification time as seconds since 1970 (UTC).
std::int64_t modificationSeconds(const TFileVersion& version);

// Moves `file` to byte `offset` from its start.
std::error_code seekFile(const TFile& file, std::uint64_t offset);

// The system's own error number (errno here, a Windows error code there), as
// a library such as SQLite keeps it, as a reason.
std::error_code systemError(int number);

// Reads from byte `offset` of `file` until `buffer` is full or the file
// ends, wherever the file's position is; `count` tells how many arrived.
std::error_code readFileAt(const TFile& file, std::uint64_t offset, std::span<char> buffer, std::size_t& count);
// Writes all of `bytes` at byte `offset` of `file`.
std::error_code writeFileAt(const TFile& file, std::uint64_t offset, std::string_view bytes);
// Makes `file` `size` bytes long: cut, or grown with zeros.
std::error_code resizeFile(const TFile& file, std::uint64_t size);

// Which file a path names, kept to be compared later, so that two spellings
// of one file are seen as one: through links, "..", a second mount of the
// folder, separators, short names, or letter case where the file system
// ignores it.
struct TFileIdentity {
    // The device (volume) and the file's number on it. For a file that does
    // not exist, those of its folder, with its `name` there; for one whose
    // folder does not exist either, zeros, with the whole absolute path.
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::filesystem::path::string_type name;

    bool operator==(const TFileIdentity&) const = default;
    // Written out rather than a defaulted <=>, which the C++ library of the
    // web's compiler lacks for strings.
    bool operator<(const TFileIdentity& other) const
    {
        return std::tie(device, file, name) < std::tie(other.device, other.file, other.name);
    }
};

// The identity of what `path` names now, following links, or of the file it
// would name once created.
TFileIdentity fileIdentity(const std::filesystem::path& path);

// The identity of the open `file`; false when the system cannot tell it.
bool fileIdentity(const TFile& file, TFileIdentity& identity);

// True when the open `file` and the existing file at `path` are the same file.
bool isSameFile(const TFile& file, const std::filesystem::path& path);
// True when both open files are the same file.
bool isSameFile(const TFile& file, const TFile& other);

// What kind of file `path` names, following links. A missing file is no error:
// its status says not_found. Names that reach a device through the system's
// reserved names count as character devices.
std::error_code fileStatus(const std::filesystem::path& path, std::filesystem::file_status& status);

// Whether the existing file `path` may be replaced by a new one: empty when
// it may; otherwise why not. A file marked read-only is refused even for an
// administrator, because replacing it would bypass that protection.
std::error_code checkReplaceable(const std::filesystem::path& path);

// Follows every symbolic link on `path`, one name at a time as the system
// does (a link in the middle of the path too, and before a ".." that comes
// after it), as the system's own rule for links in shared folders allows: in
// a folder that everyone may write to and that only lets owners remove their
// files (/tmp), a link is followed only when it belongs to this user or to
// the folder's owner, whether or not the machine enforces that rule. A name
// that does not exist ends the walk: `resolved` is the path reached, with
// what was not reached kept as written. Where the system has no such rule,
// `path` itself.
std::error_code followTrustedLinks(const std::filesystem::path& path, std::filesystem::path& resolved);

// The file a target path names once its symbolic links are followed, by the
// rule of followTrustedLinks; a target that is a link to nothing is refused
// as a dangling link.
std::error_code resolveTarget(const std::filesystem::path& path, std::filesystem::path& resolved);

// Whether a pipe or terminal at `path` (no link in it) may be written as a
// stream: in a shared sticky folder only one that belongs to this user or to
// the folder's owner, as the kernel's protected_fifos rule has it, here also
// for a file that is opened without being created. Empty when it may.
std::error_code checkStreamMayBeWritten(const std::filesystem::path& path);

// Whether the open `file` is a terminal (a console on Windows), which
// interprets what it receives rather than keeping it.
bool isTerminal(const TFile& file);

// The reason for refusing a file of kind `type` that is not a regular file.
std::error_code notRegularFileReason(std::filesystem::file_type type);

// The folder that holds the file `path` names, as the user would name it:
// "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// The temporary files that runs have made under a name and not yet moved
// into place. A program that is stopped (a signal, a closed console) calls
// removeAll so that none outlives it; the conversion itself never handles
// signals. Safe to use from any thread: a name is made, moved or removed
// either wholly before a stop or not at all.
class TTemporaryFiles {
public:
    // Makes the file named `path` through `make` (which returns why it could
    // not), with the name recorded before it exists. Refused once removeAll
    // has been called.
    template <typename Make>
    std::error_code makeRecorded(const std::filesystem::path& path, Make make)
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return std::make_error_code(std::errc::operation_canceled);
        paths_.push_back(path);
        const std::error_code error = make();
        if (error)
            paths_.pop_back();
        return error;
    }
    // Does `act` to the recorded file `path` (moves it into place, removes
    // it), with no stop in between, and forgets the name once `act`
    // succeeds. Refused once removeAll has been called.
    template <typename Act>
    std::error_code settle(const std::filesystem::path& path, Act act)
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return std::make_error_code(std::errc::operation_canceled);
        const std::error_code error = act();
        if (!error)
            forgetLocked(path);
        return error;
    }
    // Forgets `path` once it names no temporary file any more.
    void forget(const std::filesystem::path& path);
    // The program's stop: removes every recorded file and refuses new ones
    // from now on. `end`, when given, ends the program while no other thread
    // may yet make, move or remove a recorded name, so that none of them sees
    // a name vanish and reports that as a failure of its own.
    void removeAll(const std::function<void()>& end = {}) noexcept;

private:
    void forgetLocked(const std::filesystem::path& path);

    std::mutex mutex_;
    std::vector<std::filesystem::path> paths_;
    bool stopping_ = false;
};

// A new file that takes the place of `finalPath` in one step once complete,
// and otherwise disappears: it never shows under `finalPath` half-written.
// Where the system allows, it has no name at all until complete, so that not
// even a killed run leaves it behind; where it has one, the name is a hidden
// one beside the target, recorded in the TTemporaryFiles given.
class TReplacementFile {
public:
    enum class TNaming {
        unnamedWherePossible, // no name at all until complete, where the system allows
        named,                // a hidden temporary name beside the target from the start
    };

    explicit TReplacementFile(TTemporaryFiles* temporaryFiles = nullptr) : temporaryFiles_(temporaryFiles) {}
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // Creates the new file beside `finalPath`. Replacing an existing file
    // (`replacesExisting`), it starts accessible to its owner only and gets
    // what that file has (POSIX: mode, owner, group, extended attributes and
    // access control lists, before anything is written; Windows: attributes
    // and access rules, at commit). A new target gets what any file newly
    // made in that folder gets: the user's umask, or the folder's default
    // access control list.
    std::error_code create(const std::filesystem::path& finalPath, bool replacesExisting,
                           TNaming naming = TNaming::unnamedWherePossible);

    // Appends `bytes`. A file size limit is reported as the error it is.
    std::error_code write(std::string_view bytes);

    // Moves the complete file over `finalPath`. With `durable`, its contents
    // reach the disk before, and the folder's new entry after the move.
    std::error_code commit(bool durable);

    // The step of the last failure (creating, copying the owner, moving, ...).
    TFileStep failedStep() const { return failedStep_; }
    // Whether the target has been replaced (a failure after that leaves the
    // new contents in place, only not surely on the disk).
    bool committed() const { return committed_; }
    // Where the file is while it is written; empty while it has no name.
    const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

private:
    std::error_code fail(TFileStep step, std::error_code error)
    {
        failedStep_ = step;
        return error;
    }
    // Forgets any earlier file and starts a new one for `finalPath`.
    void start(const std::filesystem::path& finalPath, bool replacesExisting);
    // Gives the new file what the target has: owner, group, mode, extended
    // attributes and access control lists on POSIX; attributes and access
    // rules on Windows.
    std::error_code takeOverTargetAccess();
    // Moves an unnamed file into place: a new target gets its name directly;
    // an existing one (or one made meanwhile) is replaced through a temporary
    // name (POSIX).
    std::error_code commitUnnamed();
    // Moves the file from its temporary name over the target (POSIX).
    std::error_code commitNamed();
    // Moves the file from its temporary name into place through `move`, with
    // no stop in between; the name is then the target's, nothing to remove.
    std::error_code settle(const std::function<std::error_code()>& move);
    // Closes the file and removes it if it has a name and was not committed.
    void discard() noexcept;
    // Removes the file under its temporary name (each system's own way).
    void removeTemporary() noexcept;

    TTemporaryFiles* temporaryFiles_;
    TFile file_;
    TFile folder_;
    std::filesystem::path finalPath_;
    std::filesystem::path temporaryPath_;
    bool replacesExisting_ = false;
    bool folderSyncable_ = false;
    bool committed_ = false;
    TFileStep failedStep_ = TFileStep::none;
};

// Turns a command-line argument (as main receives it) into a path, and a path
// into UTF-8 text for the terminal.
std::filesystem::path pathFromArgument(std::string_view argument);
std::string pathForDisplay(const std::filesystem::path& path);

} // namespace ciku::platform
