/*
 * Builds an Anki package (.apkg) from word libraries, each entry becoming one note with one card,
 * staged in a scratch SQLite database and zipped at the end. appendHeader opens the database on a
 * run's first library and picks or adds the library's deck. appendEntry turns each entry into HTML
 * fields and one row of a staging table. finish moves those rows into Anki's tables in id order,
 * adds the collection row and indexes, zips the database with an empty media map into a scratch
 * file, streams that file to the caller and then removes the scratch folder. All of this lives in
 * one TState, made anew when a run starts at library 0, and the first row failure stops every
 * later row.
 */
#include "anki_package.h"

#include "formats/anki_notes.h"
#include "platform/scratch_files.h"
#include "formats/sha1.h"

#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace ciku {

namespace fs = std::filesystem;

namespace {

// Lets SQLite result codes travel as std::error_code, so that callers can test them against
// std::errc like any other failure.
class TSqliteCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message(int value) const override { return sqlite3_errstr(value); }
    std::error_condition default_error_condition(int value) const noexcept override
    {
        // Extended result codes keep their primary code in the low byte, so SQLITE_IOERR_WRITE
        // masks to SQLITE_IOERR and compares equal to io_error.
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
            // Any other code stays a condition of this category alone and equals no std::errc
            // value.
            return {value, *this};
        }
    }
};

std::error_code sqliteError(int code)
{
    return {code, sqliteCategory()};
}

// Deleters that let unique_ptr close the database and finalise statements on every early return.
struct TDatabaseClose {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct TStatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TDatabase = std::unique_ptr<sqlite3, TDatabaseClose>;
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementFinalize>;

// Anki's tables and indexes at schema 11, as every Anki since 2.1 reads them.
constexpr std::string_view schema = R"(
CREATE TABLE col (
    id integer primary key, crt integer not null, mod integer not null, scm integer not null,
    ver integer not null, dty integer not null, usn integer not null, ls integer not null,
    conf text not null, models text not null, decks text not null, dconf text not null, tags text not null
);
CREATE TABLE notes (
    id integer primary key, guid text not null, mid integer not null, mod integer not null,
    usn integer not null, tags text not null, flds text not null, sfld integer not null,
    csum integer not null, flags integer not null, data text not null
);
CREATE TABLE cards (
    id integer primary key, nid integer not null, did integer not null, ord integer not null,
    mod integer not null, usn integer not null, type integer not null, queue integer not null,
    due integer not null, ivl integer not null, factor integer not null, reps integer not null,
    lapses integer not null, left integer not null, odue integer not null, odid integer not null,
    flags integer not null, data text not null
);
CREATE TABLE revlog (
    id integer primary key, cid integer not null, usn integer not null, ease integer not null,
    ivl integer not null, lastIvl integer not null, factor integer not null, time integer not null,
    type integer not null
);
CREATE TABLE graves (usn integer not null, oid integer not null, type integer not null);
)";

// Made once the rows are in: sorting once costs far less than keeping them
// in order row by row.
constexpr std::string_view indexes = R"(
CREATE INDEX ix_notes_usn on notes (usn);
CREATE INDEX ix_cards_usn on cards (usn);
CREATE INDEX ix_revlog_usn on revlog (usn);
CREATE INDEX ix_cards_nid on cards (nid);
CREATE INDEX ix_cards_sched on cards (did, queue, due);
CREATE INDEX ix_revlog_cid on revlog (cid);
CREATE INDEX ix_notes_csum on notes (csum);
)";

// Each note as it comes, in a table of the scratch database's own. Its ids
// are hashes, so putting the notes straight into Anki's tables would touch a
// page at random for every one; sorted by id first, they go in at the end.
// No declared types: the values stay as given until they reach Anki's columns.
constexpr std::string_view arrivals = R"(
CREATE TEMP TABLE arrivals (
    position integer primary key, note_id, card_id, guid, mod, flds, sfld, csum, did
);
)";

// The note type's fixed modification time: its definition only changes with ciku.
constexpr std::int64_t noteTypeModified = 1'734'000'000;

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                constexpr std::string_view digits = "0123456789abcdef";
                out += "\\u00";
                out += digits[(c >> 4) & 0xF];
                out += digits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The note field's text as Anki sorts and checks it: without HTML tags, with
// entities decoded. A field appendAnkiHtml wrote holds only <br> tags and the
// entities it writes.
std::string strippedField(std::string_view html)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> entities = {{
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#31;", "\x1F"},
    }};
    std::string text;
    text.reserve(html.size());
    while (!html.empty()) {
        // Only the <br> tag is taken out; any other markup stays as text. Example: "a&lt;b<br>c"
        // becomes "a<bc".
        if (html.starts_with("<br>")) {
            html.remove_prefix(4);
            continue;
        }
        bool decoded = false;
        // The first entity that matches wins. An '&' that starts none of them is copied as a plain
        // byte.
        for (const auto& [entity, character] : entities) {
            if (html.starts_with(entity)) {
                text += character;
                html.remove_prefix(entity.size());
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            text += html.front();
            html.remove_prefix(1);
        }
    }
    return text;
}

// The first 8 hexadecimal digits of the SHA-1 of the text, as a number.
std::int64_t fieldChecksum(std::string_view text)
{
    // Joins the digest's first four bytes into one number, the first byte highest.
    const auto digest = sha1(text);
    return std::int64_t{digest[0]} << 24 | std::int64_t{digest[1]} << 16 | std::int64_t{digest[2]} << 8 |
           std::int64_t{digest[3]};
}

// One deck of the package, made once for each distinct normalised name however many libraries
// share it. modified is the newest of those libraries' times, in seconds.
struct TDeck {
    std::string name;
    std::int64_t id = 0;
    std::int64_t modified = 0;
};

// Appends every piece in turn (one append each: long chains of + trip GCC 12's
// -Wrestrict).
template <typename... Pieces>
void appendAll(std::string& out, const Pieces&... pieces)
{
    (out.append(pieces), ...);
}

// Writes one member of the decks object: the id as a string key, then an object with the same id,
// the name, the time and fixed counters. Every deck names options group 1 through "conf":1.
void appendDeckJson(std::string& json, std::int64_t id, std::string_view name, std::int64_t modified)
{
    const std::string number = std::to_string(id);
    appendJsonString(json, number);
    appendAll(json, ":{\"id\":", number, ",\"name\":");
    appendJsonString(json, name);
    appendAll(json, ",\"mod\":", std::to_string(modified),
              ",\"usn\":-1,\"lrnToday\":[0,0],\"revToday\":[0,0],\"newToday\":[0,0],\"timeToday\":[0,0],"
              "\"collapsed\":false,\"browserCollapsed\":false,\"desc\":\"\",\"dyn\":0,\"conf\":1,"
              "\"extendNew\":0,\"extendRev\":0}");
}

std::string decksJson(const std::vector<TDeck>& decks)
{
    std::string json = "{";
    // Anki's Default deck, id 1, is always written first. The libraries' decks follow in the order
    // they were first seen.
    appendDeckJson(json, 1, "Default", 0);
    for (const TDeck& deck : decks) {
        json += ',';
        appendDeckJson(json, deck.id, deck.name, deck.modified);
    }
    json += '}';
    return json;
}

// One field of the note type at place `ord`, with fixed display settings.
void appendFieldJson(std::string& json, std::string_view name, int ord)
{
    json += "{\"name\":";
    appendJsonString(json, name);
    appendAll(json, ",\"ord\":", std::to_string(ord),
              ",\"sticky\":false,\"rtl\":false,\"font\":\"Arial\",\"size\":20,\"media\":[],"
              "\"description\":\"\",\"plainText\":false,\"collapsed\":false,\"excludeFromSearch\":false}");
}

// The package's one note type. Its single card template shows the word field on the front; the
// back repeats the front and adds the meaning field below a rule. deckId becomes the note type's
// deck.
std::string modelsJson(std::int64_t deckId)
{
    // The note type's id serves twice: as the object's key in string form and as its "id" value.
    const std::string id = std::to_string(ankiNoteTypeId);
    std::string word = "{{";
    appendAll(word, ankiWordFieldName, "}}");
    std::string answer = "{{FrontSide}}\n\n<hr id=answer>\n\n{{";
    appendAll(answer, ankiMeaningFieldName, "}}");

    std::string json = "{";
    appendJsonString(json, id);
    appendAll(json, ":{\"id\":", id, ",\"name\":");
    appendJsonString(json, ankiNoteTypeName);
    appendAll(json, ",\"type\":0,\"mod\":", std::to_string(noteTypeModified), ",\"usn\":-1,\"sortf\":0,\"did\":",
              std::to_string(deckId), ",\"tmpls\":[{\"name\":");
    appendJsonString(json, "\xE5\x8D\x95\xE8\xAF\x8D\xE5\x8D\xA1"); // 单词卡
    json += ",\"ord\":0,\"qfmt\":";
    appendJsonString(json, word);
    json += ",\"afmt\":";
    appendJsonString(json, answer);
    json += ",\"bqfmt\":\"\",\"bafmt\":\"\",\"did\":null,\"bfont\":\"\",\"bsize\":0}],\"flds\":[";
    appendFieldJson(json, ankiWordFieldName, 0);
    json += ',';
    appendFieldJson(json, ankiMeaningFieldName, 1);
    json += "],\"css\":";
    appendJsonString(json, ".card {\n    font-family: arial;\n    font-size: 20px;\n    text-align: center;\n"
                           "    color: black;\n    background-color: white;\n}\n");
    json += ",\"latexPre\":";
    appendJsonString(json, "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n"
                           "\\usepackage[utf8]{inputenc}\n\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n"
                           "\\setlength{\\parindent}{0in}\n\\begin{document}\n");
    json += ",\"latexPost\":";
    appendJsonString(json, "\\end{document}");
    json += ",\"latexsvg\":false,\"req\":[[0,\"any\",[0]]],\"tags\":[],\"vers\":[]}}";
    return json;
}

// Options group 1, the group every deck written by appendDeckJson names.
constexpr std::string_view deckOptionsJson =
    "{\"1\":{\"id\":1,\"name\":\"Default\",\"mod\":0,\"usn\":0,\"maxTaken\":60,\"autoplay\":true,\"timer\":0,"
    "\"replayq\":true,\"dyn\":false,"
    "\"new\":{\"bury\":false,\"delays\":[1.0,10.0],\"initialFactor\":2500,\"ints\":[1,4,0],\"order\":1,"
    "\"perDay\":20,\"separate\":true},"
    "\"lapse\":{\"delays\":[10.0],\"leechAction\":1,\"leechFails\":8,\"minInt\":1,\"mult\":0.0},"
    "\"rev\":{\"bury\":false,\"ease4\":1.3,\"fuzz\":0.05,\"ivlFct\":1.0,\"maxIvl\":36500,\"minSpace\":1,"
    "\"perDay\":200,\"hardFactor\":1.2}}}";

std::string collectionConfigJson(std::int64_t nextPosition)
{
    // nextPos is one past the last card's position, so a card added later in Anki queues after
    // every card of the package.
    std::string json = "{\"activeDecks\":[1],\"curDeck\":1,\"newSpread\":0,\"collapseTime\":1200,\"timeLim\":0,"
                       "\"estTimes\":true,\"dueCounts\":true,\"curModel\":";
    appendJsonString(json, std::to_string(ankiNoteTypeId));
    appendAll(json, ",\"nextPos\":", std::to_string(nextPosition),
              ",\"sortType\":\"noteFld\",\"sortBackwards\":false,\"addToCur\":true}");
    return json;
}

// 64 KiB, the block used both to read the database into the zip and to copy the finished package
// to the caller.
constexpr std::size_t copyBlockSize = std::size_t{1} << 16;

// zlib's fastest deflate level.
constexpr int compressionLevel = 1;

// minizip writes through these into a file of the scratch folder, so that
// any path, in any language, works on every platform.
struct TZipOutput {
    const platform::TFile* file = nullptr;
    // Where the next read or write happens, kept here because minizip asks for it through ioTell
    // rather than from the file.
    std::uint64_t position = 0;
    // The furthest byte written so far; a seek from the end counts from here.
    std::uint64_t end = 0;
    // The last file failure, which ioTestError reports to minizip.
    std::error_code error;
};

// The zip's name and mode are ignored. The stream is the TZipOutput passed as opaque, whose file
// is already open.
voidpf ioOpen(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ioRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& output = *static_cast<TZipOutput*>(stream);
    std::size_t count = 0;
    // On failure returns 0 with the error kept in output.error, where ioTestError and writeZip
    // find it.
    if ((output.error = platform::readFile(*output.file, {static_cast<char*>(buffer), size}, count)))
        return 0;
    output.position += count;
    return static_cast<uLong>(count);
}

uLong ioWrite(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto& output = *static_cast<TZipOutput*>(stream);
    if ((output.error = platform::writeFile(*output.file, {static_cast<const char*>(buffer), size})))
        return 0;
    output.position += size;
    // A write after a backward seek may end inside the file, so end only ever grows.
    output.end = std::max(output.end, output.position);
    return size;
}

ZPOS64_T ioTell(voidpf, voidpf stream)
{
    return static_cast<TZipOutput*>(stream)->position;
}

long ioSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& output = *static_cast<TZipOutput*>(stream);
    // Turns the origin into an absolute offset. A seek from the start keeps the offset as given.
    std::uint64_t target = offset;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        target += output.position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        target += output.end;
    if ((output.error = platform::seekFile(*output.file, target)))
        return -1;
    output.position = target;
    return 0;
}

// Does nothing: the file belongs to writeZip's caller, which keeps reading it after the zip is
// closed.
int ioClose(voidpf, voidpf)
{
    return 0;
}

int ioTestError(voidpf, voidpf stream)
{
    // Any failure recorded so far counts, even one from an earlier call.
    return static_cast<TZipOutput*>(stream)->error ? 1 : 0;
}

// The file functions minizip calls, all over `output`.
zlib_filefunc64_def zipFunctions(TZipOutput& output)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = ioOpen;
    functions.zread_file = ioRead;
    functions.zwrite_file = ioWrite;
    functions.ztell64_file = ioTell;
    functions.zseek64_file = ioSeek;
    functions.zclose_file = ioClose;
    functions.zerror_file = ioTestError;
    // ioOpen returns this pointer, so it comes back as the stream argument of every other
    // callback.
    functions.opaque = &output;
    return functions;
}

// Reads the next bytes of a member into the block; a count of 0 is its end.
using TReadBlock = std::function<std::error_code(std::span<char> block, std::size_t& count)>;

// One deflated member of the package, filled block by block from `read`.
// A zip failure comes back as minizip's result; a failure of `read` stops
// the member where it is, in `readError`.
int addMember(zipFile archive, const char* name, const zip_fileinfo& info, bool zip64, const TReadBlock& read,
              std::error_code& readError)
{
    std::vector<char> block(copyBlockSize);
    // The member is deflated at compressionLevel and marked zip64 only when the caller asks for
    // it.
    int result = zipOpenNewFileInZip64(archive, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       compressionLevel, zip64 ? 1 : 0);
    // Stops at a count of 0, at the first zip failure or at the first read failure. A read failure
    // leaves the member open and returns a result that is still ZIP_OK, so callers must look at
    // readError first.
    for (std::size_t count = 0; result == ZIP_OK;) {
        if ((readError = read(block, count)))
            return result;
        if (count == 0)
            break;
        result = zipWriteInFileInZip(archive, block.data(), static_cast<unsigned>(count));
    }
    // The member is closed only when every write went through; otherwise the failing result is
    // returned as it is.
    return result == ZIP_OK ? zipCloseFileInZip(archive) : result;
}

// The zip's time for its files: the newest library's, in the zip's own form.
zip_fileinfo zipFileInfo(std::int64_t seconds)
{
    using namespace std::chrono;
    // Times before 1980 are raised to its start, where the zip's date form begins. A time of 0
    // seconds gives 1980-01-01 00:00:00.
    const sys_seconds time{std::chrono::seconds(std::max<std::int64_t>(seconds, 315'532'800))}; // 1980 at least
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    zip_fileinfo info{};
    info.tmz_date.tm_year = static_cast<uInt>(static_cast<int>(date.year()));
    // The month counts from 0, as in struct tm, so January is 0.
    info.tmz_date.tm_mon = static_cast<uInt>(static_cast<unsigned>(date.month()) - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(static_cast<unsigned>(date.day()));
    info.tmz_date.tm_hour = static_cast<uInt>(clock.hours().count());
    info.tmz_date.tm_min = static_cast<uInt>(clock.minutes().count());
    info.tmz_date.tm_sec = static_cast<uInt>(clock.seconds().count());
    return info;
}

} // namespace

const std::error_category& sqliteCategory()
{
    // One category object for the whole program, because error categories compare by address.
    static const TSqliteCategory category;
    return category;
}

// Everything one run builds. The format owns it through a pointer and replaces it at each run's
// first library.
struct TAnkiPackageFormat::TState {
    explicit TState(platform::TTemporaryFiles* temporaryFiles) : folder(temporaryFiles) {}

    std::error_code open();
    std::error_code execute(std::string_view sql);
    std::error_code prepare(std::string_view sql, TStatement& statement);
    void addNote(std::string_view guid, std::string_view fields, std::string_view sortField, std::int64_t checksum);
    std::error_code insertWithFreeId(sqlite3_stmt* statement, std::int64_t& id);
    std::error_code moveNotes(std::map<std::int64_t, std::int64_t>& movedNotes);
    std::error_code moveCards(const std::map<std::int64_t, std::int64_t>& movedNotes);
    std::error_code addCollection();
    std::error_code finish(const TWriteBytes& write);
    void discardScratch() noexcept;
    std::error_code closeDatabase();
    std::error_code writeZip(platform::TFile& zip);

    // The folder goes last, once the database in it is closed.
    platform::TScratchFolder folder;
    // collection.anki2 inside the scratch folder, set by open and read again by writeZip once the
    // database is closed.
    fs::path databasePath;
    TDatabase database;
    TStatement insertArrival;
    std::error_code error; // the first failure; nothing more is done after it

    // Turns the libraries' GBK bytes into UTF-8. A failure to set it up is the first thing open
    // reports.
    platform::TGbkDecoder decoder;
    TAnkiNoteIds ids;
    std::vector<TDeck> decks;
    std::size_t deck = 0; // the current library's, in `decks`
    // The newest library time, in seconds. It becomes the collection's creation and change times
    // and the date of the zip's members.
    std::int64_t newest = 0;
    std::int64_t position = 0; // the last card's place among the new cards
    // Entries with at least one byte the decoder could not turn into UTF-8, each entry counted
    // once however many such bytes it holds.
    std::size_t entriesWithUndecodableBytes = 0;
    // Entries skipped because their word is empty.
    std::size_t leftOut = 0;
    // Buffers reused from entry to entry, cleared before each use.
    std::string text;
    std::string word;
    std::string fields;
};

std::error_code TAnkiPackageFormat::TState::execute(std::string_view sql)
{
    // sqlite3_exec needs a terminated string, and it runs every statement the text holds, as
    // schema and indexes need.
    const std::string statement(sql);
    const int result = sqlite3_exec(database.get(), statement.c_str(), nullptr, nullptr, nullptr);
    return result == SQLITE_OK ? std::error_code() : sqliteError(result);
}

std::error_code TAnkiPackageFormat::TState::open()
{
    // The steps go in order: the decoder, then the folder, then the database inside it, its
    // settings, Anki's tables, the staging table, one transaction that lasts until closeDatabase
    // commits it, and last the prepared staging insert.
    if (const std::error_code failed = decoder.openError())
        return failed;
    if (const std::error_code failed = folder.create())
        return failed;
    databasePath = folder.fileName("collection.anki2");
    const std::u8string name = databasePath.u8string();
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Kept even when opening fails, because SQLite may still give back a handle that has to be
    // closed.
    database.reset(opened);
    if (result != SQLITE_OK)
        return sqliteError(result);
    // A scratch database: no journal, no waiting for the disk, a small cache.
    for (const std::string_view pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF",
                                          "PRAGMA locking_mode=EXCLUSIVE", "PRAGMA cache_size=-2048",
                                          "PRAGMA temp_store=FILE"}) {
        if (const std::error_code failed = execute(pragma))
            return failed;
    }
    if (const std::error_code failed = execute(schema))
        return failed;
    if (const std::error_code failed = execute(arrivals))
        return failed;
    // Every row from here up to COMMIT goes into one transaction, so an insert does not end in a
    // disk write of its own.
    if (const std::error_code failed = execute("BEGIN"))
        return failed;
    return prepare("INSERT INTO arrivals VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", insertArrival);
}

std::error_code TAnkiPackageFormat::TState::prepare(std::string_view sql, TStatement& statement)
{
    sqlite3_stmt* prepared = nullptr;
    const int result =
        sqlite3_prepare_v2(database.get(), sql.data(), static_cast<int>(sql.size()), &prepared, nullptr);
    // Takes ownership even of a null statement, so the statement held before is finalised either
    // way.
    statement.reset(prepared);
    return result == SQLITE_OK ? std::error_code() : sqliteError(result);
}

// Runs `statement`, whose first parameter is the row's id; an id taken
// already (by another note whose guid hashed near) becomes the next free one,
// the same on every run.
std::error_code TAnkiPackageFormat::TState::insertWithFreeId(sqlite3_stmt* statement, std::int64_t& id)
{
    // Example: the wanted id 5 is taken and 6 is free. The first step fails on the key, id becomes
    // 6, the second step succeeds, and the caller's id holds 6.
    for (;;) {
        sqlite3_bind_int64(statement, 1, id);
        const int result = sqlite3_step(statement);
        // Reset before another try so the statement can run again; the other bound parameters stay
        // in place.
        sqlite3_reset(statement);
        if (result == SQLITE_DONE)
            return {};
        // Only a clash on the row's id is retried. Any other failure ends the insert.
        if (sqlite3_extended_errcode(database.get()) != SQLITE_CONSTRAINT_PRIMARYKEY)
            return sqliteError(sqlite3_extended_errcode(database.get()));
        ++id;
    }
}

void TAnkiPackageFormat::TState::addNote(std::string_view guid, std::string_view noteFields,
                                         std::string_view sortField, std::int64_t checksum)
{
    // The row goes to the deck that appendHeader chose last. The text parameters are bound without
    // copies, which works because the step ends before this function returns.
    const TDeck& current = decks[deck];
    sqlite3_stmt* arrival = insertArrival.get();
    // Positions count from 1 in arrival order across the whole run, and they later become the
    // cards' due order.
    sqlite3_bind_int64(arrival, 1, ++position);
    sqlite3_bind_int64(arrival, 2, ankiNoteNumber(guid));
    sqlite3_bind_int64(arrival, 3, ankiCardNumber(guid));
    sqlite3_bind_text(arrival, 4, guid.data(), static_cast<int>(guid.size()), SQLITE_STATIC);
    sqlite3_bind_int64(arrival, 5, current.modified);
    sqlite3_bind_text(arrival, 6, noteFields.data(), static_cast<int>(noteFields.size()), SQLITE_STATIC);
    sqlite3_bind_text(arrival, 7, sortField.data(), static_cast<int>(sortField.size()), SQLITE_STATIC);
    sqlite3_bind_int64(arrival, 8, checksum);
    sqlite3_bind_int64(arrival, 9, current.id);
    const int result = sqlite3_step(arrival);
    sqlite3_reset(arrival);
    // The failure is kept in error rather than returned. appendEntry then skips every later entry,
    // and finish returns it.
    if (result != SQLITE_DONE)
        error = sqliteError(sqlite3_extended_errcode(database.get()));
}

// Notes, then cards (moveCards), into Anki's tables in the order of their
// ids. An id taken already (two guids hashed close) becomes the next free
// one, kept in `movedNotes` by the note's position; the cards follow their
// notes there. Both are the same on every run.
std::error_code TAnkiPackageFormat::TState::moveNotes(std::map<std::int64_t, std::int64_t>& movedNotes)
{
    TStatement notes;
    TStatement insert;
    // Sorted by wanted id, with arrival position breaking ties, so rows go in at the end of the
    // table and clashes are settled the same way on every run.
    if (const std::error_code failed =
            prepare("SELECT position, note_id, guid, mod, flds, sfld, csum FROM arrivals ORDER BY note_id, position",
                    notes))
        return failed;
    if (const std::error_code failed =
            prepare("INSERT INTO notes VALUES (?1, ?2, ?3, ?4, -1, '', ?5, ?6, ?7, 0, '')", insert))
        return failed;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(notes.get())) == SQLITE_ROW) {
        const std::int64_t wanted = sqlite3_column_int64(notes.get(), 1);
        std::int64_t id = wanted;
        // Parameters 2 to 7 come straight from the current staging row; parameter 1, the id, is
        // bound by insertWithFreeId.
        sqlite3_bind_value(insert.get(), 2, sqlite3_column_value(notes.get(), 2));
        sqlite3_bind_int64(insert.get(), 3, ankiNoteTypeId);
        sqlite3_bind_value(insert.get(), 4, sqlite3_column_value(notes.get(), 3));
        sqlite3_bind_value(insert.get(), 5, sqlite3_column_value(notes.get(), 4));
        // Text into an integer column, as Anki writes it: a number sorts as one.
        sqlite3_bind_value(insert.get(), 6, sqlite3_column_value(notes.get(), 5));
        sqlite3_bind_value(insert.get(), 7, sqlite3_column_value(notes.get(), 6));
        if (const std::error_code failed = insertWithFreeId(insert.get(), id))
            return failed;
        // Only moved notes are recorded, keyed by arrival position, because each position has
        // exactly one card that must follow its note.
        if (id != wanted)
            movedNotes[sqlite3_column_int64(notes.get(), 0)] = id;
    }
    if (result != SQLITE_DONE)
        return sqliteError(sqlite3_extended_errcode(database.get()));
    return {};
}

std::error_code TAnkiPackageFormat::TState::moveCards(const std::map<std::int64_t, std::int64_t>& movedNotes)
{
    TStatement cards;
    TStatement insert;
    if (const std::error_code failed =
            prepare("SELECT position, card_id, note_id, did, mod FROM arrivals ORDER BY card_id, position", cards))
        return failed;
    if (const std::error_code failed = prepare(
            "INSERT INTO cards VALUES (?1, ?2, ?3, 0, ?4, -1, 0, 0, ?5, 0, 0, 0, 0, 0, 0, 0, 0, '')", insert))
        return failed;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(cards.get())) == SQLITE_ROW) {
        const std::int64_t at = sqlite3_column_int64(cards.get(), 0);
        std::int64_t id = sqlite3_column_int64(cards.get(), 1);
        // A card whose note was moved points at the id the note actually got; every other card
        // keeps its staged note id.
        const auto moved = movedNotes.find(at);
        sqlite3_bind_int64(insert.get(), 2,
                           moved != movedNotes.end() ? moved->second : sqlite3_column_int64(cards.get(), 2));
        sqlite3_bind_int64(insert.get(), 3, sqlite3_column_int64(cards.get(), 3));
        sqlite3_bind_int64(insert.get(), 4, sqlite3_column_int64(cards.get(), 4));
        // New cards show in the order they are due: the library's.
        sqlite3_bind_int64(insert.get(), 5, at);
        if (const std::error_code failed = insertWithFreeId(insert.get(), id))
            return failed;
    }
    if (result != SQLITE_DONE)
        return sqliteError(sqlite3_extended_errcode(database.get()));
    return {};
}

std::error_code TAnkiPackageFormat::TState::closeDatabase()
{
    // Finalised first; the staging insert has no use from here on, and its table is read and then
    // dropped below.
    insertArrival.reset();
    std::map<std::int64_t, std::int64_t> movedNotes; // position: the id its note got instead
    if (const std::error_code failed = moveNotes(movedNotes))
        return failed;
    if (const std::error_code failed = moveCards(movedNotes))
        return failed;
    // The staging table is dropped once both moves are done, and the indexes are made after it,
    // over the full tables.
    if (const std::error_code failed = execute("DROP TABLE arrivals"))
        return failed;
    if (const std::error_code failed = execute(indexes))
        return failed;
    if (const std::error_code failed = addCollection())
        return failed;
    // Ends the transaction that open began; the file is complete only after this.
    if (const std::error_code failed = execute("COMMIT"))
        return failed;
    // release hands the handle over to sqlite3_close, so the unique_ptr no longer holds it
    // whatever the result.
    if (const int result = sqlite3_close(database.release()); result != SQLITE_OK)
        return sqliteError(result);
    return {};
}

// The collection's one row: its settings, the note type and the decks.
std::error_code TAnkiPackageFormat::TState::addCollection()
{
    // With no deck at all, the note type points at the Default deck, id 1.
    const std::int64_t firstDeck = decks.empty() ? 1 : decks.front().id;
    TStatement collection;
    if (const std::error_code failed =
            prepare("INSERT INTO col VALUES (1, ?1, ?2, ?2, 11, 0, 0, 0, ?3, ?4, ?5, ?6, '{}')", collection))
        return failed;
    sqlite3_stmt* prepared = collection.get();
    const std::string config = collectionConfigJson(position + 1);
    const std::string models = modelsJson(firstDeck);
    const std::string deckList = decksJson(decks);
    // crt is in seconds, while mod and scm (both bound to ?2) are in milliseconds: a newest of
    // 1,700,000,000 gives 1,700,000,000,000.
    sqlite3_bind_int64(prepared, 1, newest);
    sqlite3_bind_int64(prepared, 2, newest * 1000);
    // Bound without copies, since config, models and deckList outlive the step below.
    sqlite3_bind_text(prepared, 3, config.data(), static_cast<int>(config.size()), SQLITE_STATIC);
    sqlite3_bind_text(prepared, 4, models.data(), static_cast<int>(models.size()), SQLITE_STATIC);
    sqlite3_bind_text(prepared, 5, deckList.data(), static_cast<int>(deckList.size()), SQLITE_STATIC);
    sqlite3_bind_text(prepared, 6, deckOptionsJson.data(), static_cast<int>(deckOptionsJson.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(prepared) != SQLITE_DONE)
        return sqliteError(sqlite3_extended_errcode(database.get()));
    return {};
}

std::error_code TAnkiPackageFormat::TState::writeZip(platform::TFile& zip)
{
    TZipOutput output;
    output.file = &zip;
    zlib_filefunc64_def functions = zipFunctions(output);
    // A zip failure with no recorded file error behind it is reported as io_error.
    const auto zipFailure = [&] { return output.error ? output.error : std::make_error_code(std::errc::io_error); };
    // The name only reaches ioOpen, which ignores it.
    zipFile archive = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &functions);
    if (archive == nullptr)
        return zipFailure();
    const zip_fileinfo info = zipFileInfo(newest);

    platform::TFile database;
    if (const std::error_code failed = platform::openRegularFile(databasePath, database)) {
        // Closed before returning, so minizip releases the archive on this path too.
        zipClose(archive, nullptr);
        return failed;
    }
    platform::TFileVersion version;
    static_cast<void>(platform::fileVersion(database, version));
    // Only the size is used: a database of 0xFFFFFFFF bytes or more gets a zip64 member.
    const bool zip64 = version.size >= 0xFFFF'FFFFu;
    std::error_code readError;
    int result = addMember(
        archive, "collection.anki2", info, zip64,
        [&](std::span<char> block, std::size_t& count) { return platform::readFile(database, block, count); },
        readError);
    // No media: the map from numbered files to their names is empty.
    bool mediaGiven = false;
    // The media member is added only after the database member went in whole.
    if (result == ZIP_OK && !readError) {
        result = addMember(
            archive, "media", info, false,
            [&](std::span<char> block, std::size_t& count) {
                constexpr std::string_view media = "{}";
                // Gives the two bytes on the first call, then a count of 0 that ends the member.
                count = mediaGiven ? 0 : media.copy(block.data(), block.size());
                mediaGiven = true;
                return std::error_code();
            },
            readError);
    }
    // The archive is closed whatever happened, before any error is returned.
    const int closed = zipClose(archive, nullptr);
    // A read failure comes first, because the zip result may still read ZIP_OK after one.
    if (readError)
        return readError;
    if (result != ZIP_OK || closed != ZIP_OK)
        return zipFailure();
    // Rewinds the package file so that finish can read it back from its start.
    return platform::seekFile(zip, 0);
}

TAnkiPackageFormat::TAnkiPackageFormat(platform::TTemporaryFiles* temporaryFiles)
    : temporaryFiles_(temporaryFiles), state_(std::make_unique<TState>(temporaryFiles))
{
}

TAnkiPackageFormat::~TAnkiPackageFormat() = default;

std::error_code TAnkiPackageFormat::appendHeader(const TLibraryInfo& library, std::string&)
{
    // A run that failed has left its database and decks behind.
    if (library.libraryIndex == 0)
        state_ = std::make_unique<TState>(temporaryFiles_);
    TState& state = *state_;
    // The database is opened lazily, on the first library of a run, and stays open for the run's
    // later libraries.
    if (!state.database) {
        if (const std::error_code failed = state.open())
            return failed;
    }
    state.text.clear();
    state.decoder.decode(library.title, state.text);
    std::string name = ankiDeckName(state.text, library.sourcePath);
    // Libraries whose names normalise alike share one deck, which keeps the newest of their times.
    const auto known = std::find_if(state.decks.begin(), state.decks.end(),
                                    [&](const TDeck& deck) { return deck.name == name; });
    if (known == state.decks.end()) {
        // The id comes from the name alone, so the same deck gets the same id on every run.
        const std::int64_t id = ankiDeckNumber(name);
        state.decks.push_back({std::move(name), id, library.modifiedSeconds});
        state.deck = state.decks.size() - 1;
    } else {
        known->modified = std::max(known->modified, library.modifiedSeconds);
        state.deck = static_cast<std::size_t>(known - state.decks.begin());
    }
    // newest covers every library of the run, whichever deck it went to.
    state.newest = std::max(state.newest, library.modifiedSeconds);
    state.ids.reserve(library.recordCount);
    return {};
}

void TAnkiPackageFormat::appendEntry(const TWordEntryView& entry, std::size_t, std::string&)
{
    TState& state = *state_;
    if (state.error)
        return;
    // Anki would make a card with an empty front.
    if (entry.word.empty()) {
        ++state.leftOut;
        return;
    }
    // Both fields add to one count, so an entry with bad bytes in either field is counted once.
    std::size_t undecodable = 0;
    state.text.clear();
    undecodable += state.decoder.decode(entry.word, state.text);
    state.fields.clear();
    // The fields are the word's HTML, byte 0x1F, then the meaning's HTML, the way Anki joins a
    // note's fields.
    appendAnkiHtml(state.fields, state.text);
    // Taken before the separator is appended, so the sort field and its checksum come from the
    // word alone.
    const std::string sortField = strippedField(state.fields);
    state.fields += '\x1F';
    state.text.clear();
    undecodable += state.decoder.decode(entry.meaning, state.text);
    appendAnkiHtml(state.fields, state.text);
    if (undecodable > 0)
        ++state.entriesWithUndecodableBytes;
    // Built from the deck's normalised name and the word's raw GBK bytes; a word repeated within a
    // deck gets a different guid through its occurrence count.
    const std::string guid = state.ids.guidFor(state.decks[state.deck].name, entry.word);
    state.addNote(guid, state.fields, sortField, fieldChecksum(sortField));
}

std::error_code TAnkiPackageFormat::finish(const TWriteBytes& write)
{
    const std::error_code result = state_->finish(write);
    // Done with the scratch files, whatever the outcome.
    state_->discardScratch();
    return result;
}

void TAnkiPackageFormat::TState::discardScratch() noexcept
{
    // The statement is finalised before the database handle is closed, and both before the
    // folder's files are removed.
    insertArrival.reset();
    database.reset();
    folder.remove();
}

std::error_code TAnkiPackageFormat::TState::finish(const TWriteBytes& write)
{
    // A failure kept by addNote ends the run here, before anything is written.
    if (error)
        return error;
    if (const std::error_code failed = closeDatabase())
        return failed;
    platform::TFile zip;
    if (const std::error_code failed = folder.createFile("package.apkg", zip))
        return failed;
    if (const std::error_code failed = writeZip(zip))
        return failed;
    std::vector<char> block(copyBlockSize);
    // Copies the package to the caller in 64 KiB blocks; a read count of 0 marks its end, and the
    // first read or write failure is returned.
    for (;;) {
        std::size_t count = 0;
        if (const std::error_code failed = platform::readFile(zip, block, count))
            return failed;
        if (count == 0)
            return {};
        if (const std::error_code failed = write(std::string_view(block.data(), count)))
            return failed;
    }
}

std::size_t TAnkiPackageFormat::formatCount() const
{
    // Reports entries holding undecodable bytes, not the bytes themselves.
    return state_->entriesWithUndecodableBytes;
}

std::size_t TAnkiPackageFormat::leftOutCount() const
{
    // Reports the entries appendEntry skipped for an empty word.
    return state_->leftOut;
}

} // namespace ciku
