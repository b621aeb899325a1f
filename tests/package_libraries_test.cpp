// The libraries that write the Anki package, as each system's build links
// them: SQLite writes a database into a file and minizip deflates that file
// into a zip, both in a folder whose name is not ASCII, and the zip gives the
// database back byte for byte. On Windows this is the cross-built static
// SQLite, zlib and minizip, run under Wine.
#include "formats/anki_sqlite.h"
#include "library_builder.h"
#include "zip_file_functions.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unzip.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using ciku::test_support::ScratchFolder;
using ciku::test_support::zipFileFunctions;

using Database = ciku::TSqliteDatabase;
using Statement = ciku::TSqliteStatement;

// Turns the path's char8_t UTF-8 form into a plain std::string, which SQLite's open call and the
// failure messages take as UTF-8.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses fatal assertions, so it returns void and the test calls it under ASSERT_NO_FATAL_FAILURE to
// stop when it fails.
void writeDatabase(const std::filesystem::path& path, int rows)
{
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(utf8(path).c_str(), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Wrapped before the status is checked, because SQLite may hand back a handle even when
    // opening fails.
    Database database(opened);
    ASSERT_EQ(status, SQLITE_OK) << sqlite3_errstr(status);
    // BEGIN opens one transaction, so all the inserts are written together at the COMMIT below.
    ASSERT_EQ(sqlite3_exec(database.get(),
                           "BEGIN; CREATE TABLE notes (id INTEGER PRIMARY KEY, flds TEXT NOT NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(database.get());
    sqlite3_stmt* prepared = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database.get(), "INSERT INTO notes (id, flds) VALUES (?, ?)", -1,
                                 &prepared, nullptr),
              SQLITE_OK);
    Statement insert(prepared);
    // 0x1F separates the two fields. The non-ASCII meaning checks that UTF-8 text comes back
    // unchanged.
    const std::string fields = "abandon\x1Fv. 放弃";
    for (int id = 1; id <= rows; ++id) {
        sqlite3_bind_int(insert.get(), 1, id);
        // SQLITE_STATIC tells SQLite not to copy the text, so `fields` must outlive every step.
        sqlite3_bind_text(insert.get(), 2, fields.data(), static_cast<int>(fields.size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE) << sqlite3_errmsg(database.get());
        // Reset so the same statement can be stepped again with the next id bound.
        sqlite3_reset(insert.get());
    }
    ASSERT_EQ(sqlite3_exec(database.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // The statement is finalized first, since sqlite3_close returns SQLITE_BUSY while any
    // statement is still open. release() hands the handle over so that the close result can be
    // checked.
    insert.reset();
    ASSERT_EQ(sqlite3_close(database.release()), SQLITE_OK);
}

TEST(PackageLibraries, DatabaseInAFileComesBackByteForByteFromADeflatedZip)
{
    ScratchFolder scratch;
    // The non-ASCII folder name checks that the paths reach SQLite and the zip code intact.
    const std::filesystem::path folder = scratch.path() / std::u8string_view(u8"词库 ü");
    std::filesystem::create_directory(folder);
    const std::filesystem::path databasePath = folder / "collection.anki2";
    const std::filesystem::path zipPath = folder / std::u8string_view(u8"卡组.apkg");
    constexpr int rows = 2000;

    ASSERT_NO_FATAL_FAILURE(writeDatabase(databasePath, rows));
    const std::string database = readFile(databasePath);
    // More than 4096 bytes, so the database spans more than one page.
    ASSERT_GT(database.size(), 4096u);
    // The first 16 bytes of every SQLite database are this text, including its NUL.
    ASSERT_EQ(database.substr(0, 16), std::string("SQLite format 3\0", 16));

    // The same function table is used both to write and to read the zip.
    zlib_filefunc64_def functions = zipFileFunctions();
    {
        // The deleter closes the zip if an assertion returns early. On success the zip is released
        // and closed by hand so its result is checked.
        std::unique_ptr<void, int (*)(zipFile)> zip(
            zipOpen2_64(zipPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions),
            [](zipFile file) { return zipClose(file, nullptr); });
        ASSERT_NE(zip, nullptr) << "zip not created: " << utf8(zipPath);
        zip_fileinfo info{};
        // Deflate at level 6; the final 1 asks for zip64 headers.
        ASSERT_EQ(zipOpenNewFileInZip64(zip.get(), "collection.anki2", &info, nullptr, 0, nullptr, 0,
                                        nullptr, Z_DEFLATED, 6, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip.get(), database.data(), static_cast<unsigned>(database.size())),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip.get()), ZIP_OK);
        ASSERT_EQ(zipClose(zip.release(), nullptr), ZIP_OK);
    }

    std::unique_ptr<void, int (*)(unzFile)> unzip(unzOpen2_64(zipPath.c_str(), &functions), unzClose);
    ASSERT_NE(unzip, nullptr) << "zip not readable: " << utf8(zipPath);
    // The final 1 makes the name lookup case-sensitive.
    ASSERT_EQ(unzLocateFile(unzip.get(), "collection.anki2", 1), UNZ_OK);
    unz_file_info64 info{};
    ASSERT_EQ(unzGetCurrentFileInfo64(unzip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_EQ(info.compression_method, static_cast<unsigned long>(Z_DEFLATED));
    EXPECT_EQ(info.uncompressed_size, database.size());
    EXPECT_LT(info.compressed_size, database.size() / 4) << "the repeated rows should deflate well";

    ASSERT_EQ(unzOpenCurrentFile(unzip.get()), UNZ_OK);
    // One byte more than expected, so a read that gave back extra bytes would show in the count.
    std::string unpacked(database.size() + 1, '\0');
    const int read = unzReadCurrentFile(unzip.get(), unpacked.data(), static_cast<unsigned>(unpacked.size()));
    ASSERT_EQ(read, static_cast<int>(database.size()));
    unpacked.resize(static_cast<std::size_t>(read));
    // The stored CRC-32 is checked as the entry is closed.
    EXPECT_EQ(unzCloseCurrentFile(unzip.get()), UNZ_OK);
    EXPECT_TRUE(unpacked == database) << "the zip gave back other bytes than the database's";

    // The database read from the zipped copy holds every row.
    const std::filesystem::path copyPath = folder / "copy.anki2";
    // The unpacked bytes go to a new file, so SQLite reads exactly what came out of the zip.
    std::ofstream(copyPath, std::ios::binary) << unpacked;
    sqlite3* opened = nullptr;
    ASSERT_EQ(sqlite3_open_v2(utf8(copyPath).c_str(), &opened, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Database copy(opened);
    sqlite3_stmt* prepared = nullptr;
    // Every row has the same flds, so max(flds) must be that one text.
    ASSERT_EQ(sqlite3_prepare_v2(copy.get(), "SELECT count(*), max(flds) FROM notes", -1, &prepared, nullptr),
              SQLITE_OK);
    Statement count(prepared);
    ASSERT_EQ(sqlite3_step(count.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count.get(), 0), rows);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(count.get(), 1)),
              std::string("abandon\x1Fv. 放弃"));
}

} // namespace
