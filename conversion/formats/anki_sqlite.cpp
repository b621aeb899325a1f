#include "anki_sqlite.h"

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

std::error_code openSqliteDatabase(const std::filesystem::path& path, TSqliteDatabase& database)
{
    const std::u8string name = path.u8string();
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    database.reset(opened);
    return result == SQLITE_OK ? std::error_code() : sqliteError(result);
}

std::error_code executeSql(sqlite3* database, std::string_view sql)
{
    const std::string statements(sql);
    const int result = sqlite3_exec(database, statements.c_str(), nullptr, nullptr, nullptr);
    return result == SQLITE_OK ? std::error_code() : sqliteError(result);
}

std::error_code prepareSql(sqlite3* database, std::string_view sql, TSqliteStatement& statement)
{
    sqlite3_stmt* prepared = nullptr;
    const int result = sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &prepared, nullptr);
    statement.reset(prepared);
    return result == SQLITE_OK ? std::error_code() : sqliteError(result);
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::error_code lastSqliteError(sqlite3* database)
{
    return sqliteError(sqlite3_extended_errcode(database));
}

} // namespace ciku
