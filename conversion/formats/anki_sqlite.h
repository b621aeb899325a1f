// SQLite as the Anki package uses it: the connection and its statements as
// owned handles, and SQLite's results as reasons.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

namespace ciku {

struct TSqliteClose {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct TSqliteFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TSqliteDatabase = std::unique_ptr<sqlite3, TSqliteClose>;
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteFinalize>;

// SQLite's result codes as reasons; each compares equal to the nearest
// portable one (a full disk, no memory, an input/output error).
const std::error_category& sqliteCategory();
std::error_code sqliteError(int code);

// Runs every statement of `sql`.
std::error_code executeSql(sqlite3* database, std::string_view sql);

// Prepares the one statement `sql`.
std::error_code prepareSql(sqlite3* database, std::string_view sql, TSqliteStatement& statement);

// Binds text that outlives the statement's next step.
void bindText(sqlite3_stmt* statement, int index, std::string_view text);

// Runs a statement that returns no rows, such as an INSERT with its values
// bound, and makes it ready to run again.
std::error_code runStatement(sqlite3_stmt* statement);

// The reason the last call on `database` failed: the system's own where a
// file failed, else SQLite's.
std::error_code lastSqliteError(sqlite3* database);

} // namespace ciku
