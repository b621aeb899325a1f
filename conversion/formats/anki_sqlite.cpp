#include "anki_sqlite.h"

#include "formats/sqlite_files.h"
#include "platform/platform.h"

#include <string>

namespace ciku {

namespace {

class TSqliteCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message(int value) const override { return sqlite3_errstr(value); }
    std::error_condition default_error_condition(int value) const noexcept override
    {
        switch (value & 0xFF) {
        case SQLITE_FULL:
            return std::errc::no_space_on_device;
        case SQLITE_NOMEM:
            return std::errc::not_enough_memory;
        case SQLITE_IOERR:
            return std::errc::io_error;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return std::errc::permission_denied;
        default:
            return {value, *this};
        }
    }
};

// The system's error number behind a file that failed, 0 if none is known.
// SQLite keeps it for the connection where a statement failed, and for the
// database file itself where writing the transaction out failed.
int systemErrorNumber(sqlite3* database)
{
    if (const int number = sqlite3_system_errno(database); number != 0)
        return number;
    for (const char* schema : {"main", "temp"}) {
        int number = 0;
        if (sqlite3_file_control(database, schema, SQLITE_FCNTL_LAST_ERRNO, &number) == SQLITE_OK && number != 0)
            return number;
    }
    return 0;
}

} // namespace

const std::error_category& sqliteCategory()
{
    static const TSqliteCategory category;
    return category;
}

std::error_code sqliteError(int code)
{
    return {code, sqliteCategory()};
}

std::error_code executeSql(sqlite3* database, std::string_view sql)
{
    const std::string statements(sql);
    const int result = sqlite3_exec(database, statements.c_str(), nullptr, nullptr, nullptr);
    return result == SQLITE_OK ? std::error_code() : lastSqliteError(database);
}

std::error_code prepareSql(sqlite3* database, std::string_view sql, TSqliteStatement& statement)
{
    sqlite3_stmt* prepared = nullptr;
    const int result = sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &prepared, nullptr);
    statement.reset(prepared);
    return result == SQLITE_OK ? std::error_code() : lastSqliteError(database);
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::error_code runStatement(sqlite3_stmt* statement)
{
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    return result == SQLITE_DONE ? std::error_code() : lastSqliteError(sqlite3_db_handle(statement));
}

std::error_code lastSqliteError(sqlite3* database)
{
    const int code = sqlite3_extended_errcode(database);
    // A file that could not be opened, read or written: the system's own
    // reason ("File too large", "Too many open files") says more than
    // SQLite's "disk I/O error".
    const int primary = code & 0xFF;
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL) {
        // The package's own files keep the reason as it came.
        if (const std::error_code own = sqliteFilesError(database))
            return own;
    }
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
        if (const int number = systemErrorNumber(database); number != 0)
            return platform::systemError(number);
    }
    // SQLite keeps no number for a full disk.
    if (primary == SQLITE_FULL)
        return std::make_error_code(std::errc::no_space_on_device);
    return sqliteError(code);
}

} // namespace ciku
