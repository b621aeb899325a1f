#include "anki_package_file.h"

#include "formats/anki_notes.h"
#include "formats/anki_schema.h"
#include "formats/anki_sqlite.h"
#include "formats/sha1.h"
#include "formats/sqlite_files.h"
#include "formats/zip_writer.h"
#include "generation_run.h"
#include "platform/scratch_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <string>
#include <vector>

namespace ciku {

namespace fs = std::filesystem;

namespace {

struct TDeck {
    std::string name;
    std::int64_t id = 0;
    std::int64_t modified = 0;
    std::uint64_t cards = 0;
};

struct TCardRun {
    std::int64_t firstPosition = 0;
    std::int64_t deckId = 0;
    std::int64_t modified = 0;
};

constexpr std::size_t copyBlockSize = std::size_t{1} << 16;

// Deflate's fastest level: a few per cent larger than the usual 6, a third
// less time.
constexpr int compressionLevel = 1;

// The steps of finish as shares of its time (at 1,000,000 records): the
// cards sorted into their table, the indexes, the zip.
constexpr double cardsShare = 0.25;
constexpr double indexesShare = 0.45;
constexpr double zipShare = 1.0 - cardsShare - indexesShare;
// Cards between two reports of how far finish is.
constexpr std::int64_t cardsPerReport = 4096;

// The first 8 hexadecimal digits of the SHA-1 of the text, as a number.
std::int64_t fieldChecksum(std::string_view text)
{
    const auto digest = sha1(text);
    return std::int64_t{digest[0]} << 24 | std::int64_t{digest[1]} << 16 | std::int64_t{digest[2]} << 8 |
           std::int64_t{digest[3]};
}

} // namespace

struct TAnkiPackageFormat::TState {
    explicit TState(platform::TTemporaryFiles* temporaryFiles) : folder(temporaryFiles) {}

    std::error_code open();
    void addNote(std::string_view guid, std::string_view fields, std::string_view sortField, std::int64_t checksum);
    std::error_code finish(const TWriteBytes& write);
    void discardScratch() noexcept;

    // The steps of finish, in order.
    std::error_code closeDatabase();
    std::error_code addCardRegions();
    const TCardRun& runAt(std::int64_t position) const;
    std::error_code addCards();
    std::error_code addIndexes();
    std::error_code addDecks();
    std::error_code addCollection();
    std::error_code writeZip(const platform::TFile& zip);
    // Tells the observer, if any, that `share` of finish is done.
    void reportFinishing(double share) const;

    // Closed in the reverse order: the connection, SQLite's files, the database.
    platform::TScratchFolder folder;
    platform::TFile databaseFile; // opened once: never reached by a name
    std::unique_ptr<TSqliteFiles> sqliteFiles;
    TSqliteDatabase database;
    TSqliteStatement insertNote;
    TSqliteStatement insertCardArrival;
    std::error_code error; // the first failure; nothing more is done after it
    bool scratchAtFault = false; // the last failure is about the scratch files, not the target
    TRunObserver* observer = nullptr; // asks to stop and hears how far finish is, if the run is watched

    TAnkiNoteIds ids;
    std::vector<TDeck> decks;
    std::size_t deck = 0; // the current library's, in `decks`
    // Where each library's cards begin among the new cards, with its deck's
    // id and time as they were then: what its cards take.
    std::vector<TCardRun> runs;
    std::int64_t newest = 0;
    std::int64_t position = 0; // the last card's place among the new cards
    std::string fields;
};

// A scratch database: no journal, no waiting for the disk, a small cache.
std::error_code TAnkiPackageFormat::TState::open()
{
    // What fails from here on is about the scratch files.
    scratchAtFault = true;
    if (const std::error_code failed = folder.open())
        return failed;
    if (const std::error_code failed = folder.createFile(databaseFile))
        return failed;
    sqliteFiles = std::make_unique<TSqliteFiles>(databaseFile, folder);
    if (const std::error_code failed = sqliteFiles->open(database))
        return failed;
    // Sorting and indexing a large library takes seconds: a stop asked for
    // meanwhile interrupts them.
    if (observer) {
        sqlite3_progress_handler(
            database.get(), 10000,
            [](void* watching) { return static_cast<TRunObserver*>(watching)->stop.load() ? 1 : 0; }, observer);
    }
    for (const std::string_view pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF",
                                          "PRAGMA locking_mode=EXCLUSIVE", "PRAGMA cache_size=-2048",
                                          "PRAGMA temp_store=FILE"}) {
        if (const std::error_code failed = executeSql(database.get(), pragma))
            return failed;
    }
    for (const std::string_view sql : {ankischema::tables, ankischema::cardTables, std::string_view("BEGIN")}) {
        if (const std::error_code failed = executeSql(database.get(), sql))
            return failed;
    }
    if (const std::error_code failed = prepareSql(database.get(), ankischema::insertNote, insertNote))
        return failed;
    return prepareSql(database.get(), ankischema::insertCardArrival, insertCardArrival);
}

// The note into Anki's table at once; its card waits for its id.
void TAnkiPackageFormat::TState::addNote(std::string_view guid, std::string_view noteFields,
                                         std::string_view sortField, std::int64_t checksum)
{
    TDeck& current = decks[deck];
    ++position;
    ++current.cards;
    if (runs.empty() || runs.back().deckId != current.id || runs.back().modified != current.modified)
        runs.push_back({position, current.id, current.modified});
    sqlite3_stmt* note = insertNote.get();
    sqlite3_bind_int64(note, 1, ankiNoteNumber(decks.front().name, position));
    bindText(note, 2, guid);
    sqlite3_bind_int64(note, 3, ankischema::noteTypeId);
    sqlite3_bind_int64(note, 4, current.modified);
    bindText(note, 5, noteFields);
    // Text into an integer column, as Anki writes it: a number sorts as one.
    bindText(note, 6, sortField);
    sqlite3_bind_int64(note, 7, checksum);
    if ((error = runStatement(note)))
        return;
    sqlite3_stmt* card = insertCardArrival.get();
    sqlite3_bind_int64(card, 1, position);
    sqlite3_bind_int64(card, 2, static_cast<std::int64_t>(deck));
    sqlite3_bind_int64(card, 3, ankiCardOffset(guid));
    error = runStatement(card);
}

// Where each deck's cards take their ids, now that their number is known.
std::error_code TAnkiPackageFormat::TState::addCardRegions()
{
    TSqliteStatement insert;
    if (const std::error_code failed = prepareSql(database.get(), ankischema::insertCardRegion, insert))
        return failed;
    for (std::size_t at = 0; at < decks.size(); ++at) {
        const TAnkiIdRegion region = ankiCardRegion(decks[at].name, decks[at].cards);
        sqlite3_bind_int64(insert.get(), 1, static_cast<std::int64_t>(at));
        sqlite3_bind_int64(insert.get(), 2, region.first);
        sqlite3_bind_int64(insert.get(), 3, region.size);
        if (const std::error_code failed = runStatement(insert.get()))
            return failed;
    }
    return {};
}

// The library run the card at `position` came in.
const TCardRun& TAnkiPackageFormat::TState::runAt(std::int64_t position) const
{
    return *std::prev(std::upper_bound(runs.begin(), runs.end(), position,
                                       [](std::int64_t at, const TCardRun& run) { return at < run.firstPosition; }));
}

// The cards into Anki's table in the order of their ids. An id another card
// took already (two guids fell close) becomes the next free one, the same on
// every run; in this order that is the one after the last.
std::error_code TAnkiPackageFormat::TState::addCards()
{
    sqlite3* db = database.get();
    TSqliteStatement cards;
    TSqliteStatement insert;
    if (const std::error_code failed = prepareSql(db, ankischema::selectCardsByWantedId, cards))
        return failed;
    if (const std::error_code failed = prepareSql(db, ankischema::insertCard, insert))
        return failed;
    const std::string& firstDeck = decks.front().name;
    std::int64_t last = 0;
    std::int64_t done = 0;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(cards.get())) == SQLITE_ROW) {
        if (++done % cardsPerReport == 0)
            reportFinishing(cardsShare * static_cast<double>(done) / static_cast<double>(position));
        const std::int64_t at = sqlite3_column_int64(cards.get(), 0);
        last = std::max<std::int64_t>(sqlite3_column_int64(cards.get(), 1), last + 1);
        const TCardRun& run = runAt(at);
        sqlite3_bind_int64(insert.get(), 1, last);
        sqlite3_bind_int64(insert.get(), 2, ankiNoteNumber(firstDeck, at));
        sqlite3_bind_int64(insert.get(), 3, run.deckId);
        sqlite3_bind_int64(insert.get(), 4, run.modified);
        // New cards show in the order they are due: the library's.
        sqlite3_bind_int64(insert.get(), 5, at);
        if (const std::error_code failed = runStatement(insert.get()))
            return failed;
    }
    if (result != SQLITE_DONE)
        return lastSqliteError(db);
    return {};
}

// Anki's indexes, one at a time.
std::error_code TAnkiPackageFormat::TState::addIndexes()
{
    std::size_t made = 0;
    for (const std::string_view index : ankischema::indexes) {
        if (const std::error_code failed = executeSql(database.get(), index))
            return failed;
        reportFinishing(cardsShare + indexesShare * static_cast<double>(++made) /
                                         static_cast<double>(ankischema::indexes.size()));
    }
    return {};
}

// The decks as the collection lists them, for its row.
std::error_code TAnkiPackageFormat::TState::addDecks()
{
    TSqliteStatement insert;
    if (const std::error_code failed = executeSql(database.get(), ankischema::decksTable))
        return failed;
    if (const std::error_code failed = prepareSql(database.get(), ankischema::insertDeck, insert))
        return failed;
    std::int64_t at = 0;
    for (const TDeck& listed : decks) {
        sqlite3_bind_int64(insert.get(), 1, ++at);
        sqlite3_bind_int64(insert.get(), 2, listed.id);
        bindText(insert.get(), 3, listed.name);
        sqlite3_bind_int64(insert.get(), 4, listed.modified);
        if (const std::error_code failed = runStatement(insert.get()))
            return failed;
    }
    return {};
}

// The collection's one row: its settings, the note type and the decks.
std::error_code TAnkiPackageFormat::TState::addCollection()
{
    TSqliteStatement insert;
    if (const std::error_code failed = prepareSql(database.get(), ankischema::insertCollection, insert))
        return failed;
    sqlite3_stmt* row = insert.get();
    const auto number = [row](const char* name, std::int64_t value) {
        sqlite3_bind_int64(row, sqlite3_bind_parameter_index(row, name), value);
    };
    const auto text = [row](const char* name, std::string_view value) {
        bindText(row, sqlite3_bind_parameter_index(row, name), value);
    };
    number(":created", newest);
    number(":modified", newest * 1000);
    number(":noteType", ankischema::noteTypeId);
    text(":noteTypeName", ankischema::noteTypeName);
    number(":noteTypeModified", ankischema::noteTypeModified);
    number(":firstDeck", decks.empty() ? 1 : decks.front().id);
    text(":cardName", ankischema::cardName);
    text(":front", ankischema::frontTemplate);
    text(":back", ankischema::backTemplate);
    text(":wordField", ankischema::wordFieldName);
    text(":meaningField", ankischema::meaningFieldName);
    number(":nextPosition", position + 1);
    text(":configJson", ankischema::configJson);
    text(":noteTypeJson", ankischema::noteTypeJson);
    text(":deckJson", ankischema::deckJson);
    text(":deckOptionsJson", ankischema::deckOptionsJson);
    return runStatement(row);
}

// The rows into Anki's tables, the indexes, the collection row; the database
// closed and complete.
std::error_code TAnkiPackageFormat::TState::closeDatabase()
{
    insertNote.reset();
    insertCardArrival.reset();
    if (!decks.empty()) {
        if (const std::error_code failed = addCardRegions())
            return failed;
        if (const std::error_code failed = addCards())
            return failed;
    }
    if (const std::error_code failed = addIndexes())
        return failed;
    if (const std::error_code failed = addDecks())
        return failed;
    if (const std::error_code failed = addCollection())
        return failed;
    if (const std::error_code failed = executeSql(database.get(), "COMMIT"))
        return failed;
    if (const int result = sqlite3_close(database.release()); result != SQLITE_OK)
        return sqliteError(result);
    return {};
}

// The package: the database, and the map from numbered media files to their
// names, empty.
std::error_code TAnkiPackageFormat::TState::writeZip(const platform::TFile& zip)
{
    TZipWriter writer(zip, newest, compressionLevel);
    if (const std::error_code failed = writer.open())
        return failed;
    // The database file SQLite wrote, read from its start through the same handle.
    const platform::TFile& collection = databaseFile;
    if (const std::error_code failed = platform::seekFile(collection, 0))
        return failed;
    platform::TFileVersion version;
    static_cast<void>(platform::fileVersion(collection, version));
    const bool large = version.size >= 0xFFFF'FFFFu;
    const double databaseSize = static_cast<double>(std::max<std::uint64_t>(version.size, 1));
    std::uint64_t zipped = 0;
    if (const std::error_code failed = writer.addMember(
            "collection.anki2", large,
            [&](std::span<char> block, std::size_t& count) {
                if (observer && observer->stop)
                    return std::make_error_code(std::errc::operation_canceled);
                reportFinishing(cardsShare + indexesShare + zipShare * static_cast<double>(zipped) / databaseSize);
                const std::error_code error = platform::readFile(collection, block, count);
                zipped += count;
                return error;
            }))
        return failed;
    if (const std::error_code failed = writer.addMember("media", "{}"))
        return failed;
    if (const std::error_code failed = writer.close())
        return failed;
    return platform::seekFile(zip, 0);
}

void TAnkiPackageFormat::TState::reportFinishing(double share) const
{
    if (observer && observer->finishing)
        observer->finishing(share);
}

void TAnkiPackageFormat::TState::discardScratch() noexcept
{
    insertNote.reset();
    insertCardArrival.reset();
    database.reset();
    sqliteFiles.reset();
    databaseFile.reset();
}

std::error_code TAnkiPackageFormat::TState::finish(const TWriteBytes& write)
{
    if (error)
        return error;
    if (const std::error_code failed = closeDatabase())
        return failed;
    platform::TFile zip;
    if (const std::error_code failed = folder.createFile(zip))
        return failed;
    if (const std::error_code failed = writeZip(zip))
        return failed;
    // The database is in the zip: its space is given back before the zip is
    // handed on (where the zip goes may take as much again).
    sqliteFiles.reset();
    databaseFile.reset();
    std::vector<char> block(copyBlockSize);
    for (;;) {
        std::size_t count = 0;
        if (const std::error_code failed = platform::readFile(zip, block, count))
            return failed;
        if (count == 0) {
            reportFinishing(1.0);
            return {};
        }
        scratchAtFault = false;
        if (const std::error_code failed = write(std::string_view(block.data(), count)))
            return failed;
        scratchAtFault = true;
    }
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
    if (const std::error_code failed = startLibrary(library))
        return failed;
    TState& state = *state_;
    state.observer = library.observer;
    if (!state.database) {
        if (const std::error_code failed = state.open())
            return failed;
    }
    std::string name = ankiDeckName(decodedTitle(library), library.sourcePath);
    const auto known = std::find_if(state.decks.begin(), state.decks.end(),
                                    [&](const TDeck& deck) { return deck.name == name; });
    if (known == state.decks.end()) {
        // Two names whose ids meet: the later deck takes the next free id.
        std::int64_t id = ankiDeckNumber(name);
        while (std::any_of(state.decks.begin(), state.decks.end(), [id](const TDeck& deck) { return deck.id == id; }))
            ++id;
        state.decks.push_back({std::move(name), id, library.modifiedSeconds});
        state.deck = state.decks.size() - 1;
    } else {
        known->modified = std::max(known->modified, library.modifiedSeconds);
        state.deck = static_cast<std::size_t>(known - state.decks.begin());
    }
    state.newest = std::max(state.newest, library.modifiedSeconds);
    return {};
}

void TAnkiPackageFormat::appendEntry(const TWordEntryView& entry, std::string&)
{
    TState& state = *state_;
    if (state.error)
        return;
    // Anki would make a card with an empty front.
    if (entry.word.empty()) {
        leaveOut();
        return;
    }
    state.fields.clear();
    appendAnkiHtml(state.fields, decodedWord(entry));
    const std::string sortField = ankiFieldText(state.fields);
    state.fields += '\x1F';
    appendAnkiHtml(state.fields, decodedMeaning(entry));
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

void TAnkiPackageFormat::discard() noexcept
{
    state_->discardScratch();
}

fs::path TAnkiPackageFormat::faultyScratchFolder() const
{
    return state_->scratchAtFault ? state_->folder.path() : fs::path();
}

} // namespace ciku
