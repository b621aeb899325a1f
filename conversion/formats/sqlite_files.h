// The files SQLite works in, as handles opened once: SQLite itself would open
// the database again by its name, and its temporary files (a TEMP table,
// sorting) in a folder of its own choosing, TMPDIR's links followed blindly.
// Here the database is a file the package already holds open, and every
// other file SQLite asks for is a new one of the package's scratch folder
// (platform::TScratchFolder), so nothing is reached by a name another user
// could change in between, and nothing has a name to leave behind.
#pragma once

#include "formats/anki_sqlite.h"
#include "platform/platform.h"
#include "platform/scratch_files.h"

#include <memory>
#include <system_error>

namespace ciku {

// SQLite's files for one connection: an SQLite file system (a VFS) of the
// connection's own, registered while this lives. It must outlive the
// connection.
class TSqliteFiles {
public:
    // `database`: the database, open for reading and writing (empty for a
    // new one); SQLite's other files are made in `folder`. Both must outlive
    // this.
    TSqliteFiles(const platform::TFile& database, platform::TScratchFolder& folder);
    ~TSqliteFiles();
    TSqliteFiles(const TSqliteFiles&) = delete;
    TSqliteFiles& operator=(const TSqliteFiles&) = delete;

    // Opens the connection on the database, for this thread only.
    std::error_code open(TSqliteDatabase& connection);

    // The system's reason for the last read, write or file that failed.
    std::error_code lastError() const;

    struct TFileSystem;

private:
    std::unique_ptr<TFileSystem> fileSystem_;
};

// The reason the files of `connection` last failed, when it works on a
// TSqliteFiles; empty otherwise.
std::error_code sqliteFilesError(sqlite3* connection);

} // namespace ciku
