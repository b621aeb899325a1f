/*
 * Gives SQLite a file system of its own, registered under a name unique to each TSqliteFiles. The
 * main database is a file the caller already holds open. Every other file SQLite opens is a new
 * file from the scratch folder, and its TFile is destroyed when SQLite closes it. The callbacks
 * forward reads, writes, resizes and size queries to the platform layer and record the system's
 * error in the shared TFileSystem, where sqliteFilesError and lastSystemError read it. Time, sleep
 * and randomness go to SQLite's default file system, looked up at the first open.
 */
#include "sqlite_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string>

namespace ciku {

// Lives on the heap behind fileSystem_, so the vfs address SQLite keeps once registered stays
// fixed for the object's life.
struct TSqliteFiles::TFileSystem {
    sqlite3_vfs vfs{};
    sqlite3_vfs* systemFiles = nullptr; // SQLite's own, for time, sleep and randomness
    const platform::TFile* database = nullptr;
    platform::TScratchFolder* folder = nullptr;
    std::error_code lastError;
    std::string name;
    bool registered = false;
};

namespace {

using TFileSystem = TSqliteFiles::TFileSystem;

// What SQLite keeps for an open file: its own part first, as it requires.
struct TOpenFile {
    // Must come first: openFile casts SQLite's sqlite3_file pointer to TOpenFile, and szOsFile
    // makes SQLite allocate the whole struct.
    sqlite3_file base;
    TFileSystem* fileSystem;
    const platform::TFile* file;
    platform::TFile* owned; // a file of SQLite's own, closed with it; null for the database
};

TOpenFile& openFile(sqlite3_file* file)
{
    return *reinterpret_cast<TOpenFile*>(file);
}

TFileSystem& fileSystemOf(sqlite3_vfs* vfs)
{
    return *static_cast<TFileSystem*>(vfs->pAppData);
}

// Records the platform's error for later reporting and hands SQLite its own code.
int failed(TOpenFile& file, std::error_code error, int code)
{
    file.fileSystem->lastError = error;
    return code;
}

int closeFile(sqlite3_file* file)
{
    TOpenFile& open = openFile(file);
    // owned is null for the main database, so the caller's file is left alone.
    delete open.owned;
    open.owned = nullptr;
    return SQLITE_OK;
}

int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    TOpenFile& open = openFile(file);
    const std::span<char> wanted(static_cast<char*>(buffer), static_cast<std::size_t>(amount));
    std::size_t count = 0;
    if (const std::error_code error =
            platform::readFileAt(*open.file, static_cast<std::uint64_t>(offset), wanted, count))
        return failed(open, error, SQLITE_IOERR_READ);
    // Only a read past the end of the file comes back short. It is not recorded as an error.
    if (count < wanted.size()) {
        // SQLite asks for the rest as zeros.
        std::fill(wanted.begin() + static_cast<std::ptrdiff_t>(count), wanted.end(), '\0');
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int writeFile(sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset)
{
    TOpenFile& open = openFile(file);
    if (const std::error_code error =
            platform::writeFileAt(*open.file, static_cast<std::uint64_t>(offset),
                                  {static_cast<const char*>(bytes), static_cast<std::size_t>(amount)}))
        return failed(open, error, error == std::errc::no_space_on_device ? SQLITE_FULL : SQLITE_IOERR_WRITE);
    return SQLITE_OK;
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size)
{
    TOpenFile& open = openFile(file);
    if (const std::error_code error = platform::resizeFile(*open.file, static_cast<std::uint64_t>(size)))
        return failed(open, error, SQLITE_IOERR_TRUNCATE);
    return SQLITE_OK;
}

// Scratch files never need to reach the disk.
int syncFile(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    TOpenFile& open = openFile(file);
    platform::TFileVersion version;
    if (const std::error_code error = platform::fileVersion(*open.file, version))
        return failed(open, error, SQLITE_IOERR_FSTAT);
    *size = static_cast<sqlite3_int64>(version.size);
    return SQLITE_OK;
}

// One connection, on files nobody else can reach: nothing to lock.
int lockFile(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int checkReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file*)
{
    return 4096;
}

int deviceCharacteristics(sqlite3_file*)
{
    return SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

// Version 1: no shared memory (no write-ahead log) and no memory mapping.
sqlite3_io_methods fileMethods()
{
    sqlite3_io_methods methods{};
    methods.iVersion = 1;
    methods.xClose = closeFile;
    methods.xRead = readFile;
    methods.xWrite = writeFile;
    methods.xTruncate = truncateFile;
    methods.xSync = syncFile;
    methods.xFileSize = fileSize;
    methods.xLock = lockFile;
    methods.xUnlock = lockFile;
    methods.xCheckReservedLock = checkReservedLock;
    methods.xFileControl = fileControl;
    methods.xSectorSize = sectorSize;
    methods.xDeviceCharacteristics = deviceCharacteristics;
    return methods;
}

// Built once; every successfully opened file points at these methods.
const sqlite3_io_methods methodsOfFiles = fileMethods();

// The database is the file held open; any other file (a TEMP table,
// sorting, a journal) is a new one of the scratch folder.
int openFileIn(sqlite3_vfs* vfs, const char*, sqlite3_file* file, int flags, int* openedFlags)
{
    TFileSystem& fileSystem = fileSystemOf(vfs);
    TOpenFile& open = openFile(file);
    // pMethods stays null until the open succeeds, so SQLite does not call xClose on a file whose
    // open failed.
    open.base.pMethods = nullptr;
    open.fileSystem = &fileSystem;
    open.owned = nullptr;
    // Only the main database reuses the held file, whatever name SQLite passes.
    if (flags & SQLITE_OPEN_MAIN_DB) {
        open.file = fileSystem.database;
    } else {
        // nothrow new turns a failed allocation into SQLITE_NOMEM rather than an exception thrown
        // through SQLite's C frames.
        std::unique_ptr<platform::TFile> made(new (std::nothrow) platform::TFile);
        if (!made)
            return SQLITE_NOMEM;
        if (const std::error_code error = fileSystem.folder->createFile(*made)) {
            fileSystem.lastError = error;
            return SQLITE_CANTOPEN;
        }
        open.owned = made.release();
        open.file = open.owned;
    }
    if (openedFlags)
        *openedFlags = flags;
    open.base.pMethods = &methodsOfFiles;
    return SQLITE_OK;
}

// Nothing here has a name: nothing to remove, no journal beside the database.
int deleteFile(sqlite3_vfs*, const char*, int)
{
    return SQLITE_OK;
}

int accessFile(sqlite3_vfs*, const char*, int, int* exists)
{
    *exists = 0;
    return SQLITE_OK;
}

int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    // Names are passed through unchanged, cut to the room SQLite gives.
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

int randomness(sqlite3_vfs* vfs, int size, char* out)
{
    sqlite3_vfs* own = fileSystemOf(vfs).systemFiles;
    return own->xRandomness(own, size, out);
}

int sleepFor(sqlite3_vfs* vfs, int microseconds)
{
    sqlite3_vfs* own = fileSystemOf(vfs).systemFiles;
    return own->xSleep(own, microseconds);
}

int currentTime(sqlite3_vfs* vfs, double* now)
{
    sqlite3_vfs* own = fileSystemOf(vfs).systemFiles;
    return own->xCurrentTime(own, now);
}

// The system's error number, which sqlite3_system_errno reports.
int lastSystemError(sqlite3_vfs* vfs, int, char*)
{
    // 0 when nothing has failed since lastError is default-constructed.
    return fileSystemOf(vfs).lastError.value();
}

} // namespace

TSqliteFiles::TSqliteFiles(const platform::TFile& database, platform::TScratchFolder& folder)
    : fileSystem_(std::make_unique<TFileSystem>())
{
    TFileSystem& fileSystem = *fileSystem_;
    fileSystem.database = &database;
    fileSystem.folder = &folder;
    char name[48];
    // The object's address makes the name unique, so two TSqliteFiles alive at once register two
    // file systems.
    std::snprintf(name, sizeof name, "ciku-files-%p", static_cast<void*>(&fileSystem));
    fileSystem.name = name;
    sqlite3_vfs& vfs = fileSystem.vfs;
    // Version 1, so SQLite uses only the members set here.
    vfs.iVersion = 1;
    vfs.szOsFile = sizeof(TOpenFile);
    vfs.mxPathname = 512;
    vfs.zName = fileSystem.name.c_str();
    vfs.pAppData = &fileSystem;
    vfs.xOpen = openFileIn;
    vfs.xDelete = deleteFile;
    vfs.xAccess = accessFile;
    vfs.xFullPathname = fullPathname;
    vfs.xRandomness = randomness;
    vfs.xSleep = sleepFor;
    vfs.xCurrentTime = currentTime;
    vfs.xGetLastError = lastSystemError;
}

TSqliteFiles::~TSqliteFiles()
{
    if (fileSystem_->registered)
        sqlite3_vfs_unregister(&fileSystem_->vfs);
}

std::error_code TSqliteFiles::open(TSqliteDatabase& connection)
{
    TFileSystem& fileSystem = *fileSystem_;
    if (!fileSystem.registered) {
        // Also starts SQLite, which names its own file system only then.
        if (const int result = sqlite3_vfs_register(&fileSystem.vfs, 0); result != SQLITE_OK)
            return sqliteError(result);
        fileSystem.registered = true;
        // A null name asks SQLite for its default file system.
        fileSystem.systemFiles = sqlite3_vfs_find(nullptr);
    }
    sqlite3* opened = nullptr;
    // openFileIn ignores this name; the main-database flag routes it to the held file.
    const int result = sqlite3_open_v2("collection.anki2", &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       fileSystem.name.c_str());
    // The handle is kept even on failure, so the error can be read from it and it is closed with
    // the connection.
    connection.reset(opened);
    if (result == SQLITE_OK)
        return {};
    return opened != nullptr ? lastSqliteError(opened) : sqliteError(result);
}

std::error_code TSqliteFiles::lastError() const
{
    return fileSystem_->lastError;
}

std::error_code sqliteFilesError(sqlite3* connection)
{
    sqlite3_vfs* vfs = nullptr;
    // Asks the main database for its vfs. Matching xOpen against openFileIn tells whether it is
    // one of these file systems; otherwise no error is given.
    if (connection == nullptr ||
        sqlite3_file_control(connection, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || vfs == nullptr ||
        vfs->xOpen != openFileIn)
        return {};
    return fileSystemOf(vfs).lastError;
}

} // namespace ciku
