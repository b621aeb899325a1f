/*
 * anki-package-reference LIBRARY PACKAGE
 *
 * The floor gds2emc --to=apkg is measured against: the least a program does
 * to turn a word library into an Anki package, and nothing more. It reads
 * the records, decodes word and meaning from GBK with iconv, inserts a note
 * and a card per entry with a word through prepared statements, in the order
 * of their ids (numbered in library order), in one transaction (no journal,
 * no sync, an exclusive lock), makes Anki's indexes afterwards, and zips the
 * database with an empty media map at deflate level 1 with minizip. No
 * HTML, no checksums, no hashed ids, no checks; SQLite's other settings are
 * its defaults. The scratch database goes to TMPDIR (or /tmp).
 */
#include <iconv.h>
#include <sqlite3.h>
#include <zip.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { headerSize = 290, recordSize = 128, meaningOffset = 60, longestWord = 29, longestMeaning = 39 };

static const char schema[] =
    "CREATE TABLE col (id integer primary key, crt integer not null, mod integer not null,"
    " scm integer not null, ver integer not null, dty integer not null, usn integer not null,"
    " ls integer not null, conf text not null, models text not null, decks text not null,"
    " dconf text not null, tags text not null);"
    "CREATE TABLE notes (id integer primary key, guid text not null, mid integer not null,"
    " mod integer not null, usn integer not null, tags text not null, flds text not null,"
    " sfld integer not null, csum integer not null, flags integer not null, data text not null);"
    "CREATE TABLE cards (id integer primary key, nid integer not null, did integer not null,"
    " ord integer not null, mod integer not null, usn integer not null, type integer not null,"
    " queue integer not null, due integer not null, ivl integer not null, factor integer not null,"
    " reps integer not null, lapses integer not null, left integer not null, odue integer not null,"
    " odid integer not null, flags integer not null, data text not null);"
    "CREATE TABLE revlog (id integer primary key, cid integer not null, usn integer not null,"
    " ease integer not null, ivl integer not null, lastIvl integer not null, factor integer not null,"
    " time integer not null, type integer not null);"
    "CREATE TABLE graves (usn integer not null, oid integer not null, type integer not null);";

static const char indexes[] =
    "CREATE INDEX ix_notes_usn on notes (usn);"
    "CREATE INDEX ix_cards_usn on cards (usn);"
    "CREATE INDEX ix_revlog_usn on revlog (usn);"
    "CREATE INDEX ix_cards_nid on cards (nid);"
    "CREATE INDEX ix_cards_sched on cards (did, queue, due);"
    "CREATE INDEX ix_revlog_cid on revlog (cid);"
    "CREATE INDEX ix_notes_csum on notes (csum);";

/* A collection row Anki opens: one note type with two fields, one deck. */
static const char collection[] =
    "INSERT INTO col VALUES (1, 0, 0, 0, 11, 0, 0, 0,"
    " '{\"nextPos\":1,\"curModel\":\"1734000000024\"}',"
    " '{\"1734000000024\":{\"id\":1734000000024,\"name\":\"reference\",\"type\":0,\"mod\":0,\"usn\":-1,"
    "\"sortf\":0,\"did\":2,\"tmpls\":[{\"name\":\"card\",\"ord\":0,\"qfmt\":\"{{word}}\","
    "\"afmt\":\"{{FrontSide}}<hr id=answer>{{meaning}}\",\"bqfmt\":\"\",\"bafmt\":\"\",\"did\":null}],"
    "\"flds\":[{\"name\":\"word\",\"ord\":0},{\"name\":\"meaning\",\"ord\":1}],\"css\":\"\","
    "\"req\":[[0,\"any\",[0]]],\"tags\":[],\"vers\":[]}}',"
    " '{\"2\":{\"id\":2,\"name\":\"reference\",\"mod\":0,\"usn\":-1,\"dyn\":0,\"conf\":1}}',"
    " '{\"1\":{\"id\":1,\"name\":\"Default\"}}', '{}')";

/* Prints the failure to standard error and ends the process with status 1; the exit skips the
   unlink and rmdir at the end of main, so the scratch folder and anything written so far stay
   where they are. */
static void fail(const char* what, const char* why)
{
    fprintf(stderr, "anki-package-reference: %s: %s\n", what, why);
    exit(1);
}

/* Runs one or more semicolon-separated statements with no row callback; any error ends the program
   through fail. */
static void execute(sqlite3* database, const char* sql)
{
    if (sqlite3_exec(database, sql, NULL, NULL, NULL) != SQLITE_OK)
        fail("sqlite", sqlite3_errmsg(database));
}

/* Runs a prepared insert to completion, then resets it so the next entry can reuse the compiled
   statement; reset keeps the bindings, and each entry rebinds every parameter anyway. */
static void step(sqlite3* database, sqlite3_stmt* statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail("sqlite", sqlite3_errmsg(database));
    sqlite3_reset(statement);
}

/* The field's text up to its first zero byte, without blanks at its end. */
static size_t fieldLength(const char* field, size_t longest)
{
    size_t length = 0;
    /* Stops at the first zero byte or after `longest` bytes, whichever comes first, so a field
       that fills all its bytes needs no terminator. */
    while (length < longest && field[length] != '\0')
        ++length;
    /* Then drops trailing spaces and tabs: a word "cat" followed by two spaces and a zero byte
       scans to 5 and trims to 3, and a field of only blanks comes to 0. */
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\t'))
        --length;
    return length;
}

/* Appends the GBK text, decoded, at out + *used. */
static void decode(iconv_t converter, const char* text, size_t length, char* out, size_t* used, size_t size)
{
    /* iconv takes a non-const input pointer; the cast only satisfies its signature. */
    char* input = (char*)text;
    /* Output continues after what the buffer already holds, so the word, the separator and the
       meaning end up one after another in the same buffer. */
    char* output = out + *used;
    size_t outputLeft = size - *used;
    /* On any iconv error the byte at the input position is dropped and conversion resumes with the
       next one, so each pass consumes at least one byte and the loop ends. */
    while (length > 0) {
        if (iconv(converter, &input, &length, &output, &outputLeft) == (size_t)-1) {
            ++input; /* a byte that is not GBK: left out */
            --length;
        }
    }
    /* Resets the converter to its initial state, so the meaning's decoding does not inherit state
       left by the word's. */
    iconv(converter, NULL, NULL, NULL, NULL);
    *used = size - outputLeft;
}

static void buildDatabase(const char* libraryPath, const char* databasePath)
{
    FILE* library = fopen(libraryPath, "rb");
    if (library == NULL)
        fail(libraryPath, "cannot open");
    /* Only read to move the stream past the header to the first record; its bytes are never looked
       at, and a file shorter than 290 bytes fails here. */
    static char header[headerSize];
    if (fread(header, 1, headerSize, library) != headerSize)
        fail(libraryPath, "no header");
    /* GBK is opened under its CP936 name and decoded to UTF-8, the encoding the note fields are
       stored in. */
    iconv_t converter = iconv_open("UTF-8", "CP936");
    if (converter == (iconv_t)-1)
        fail("iconv", "no GBK");

    sqlite3* database = NULL;
    if (sqlite3_open(databasePath, &database) != SQLITE_OK)
        fail(databasePath, sqlite3_errmsg(database));
    /* Set before the first write so every later statement runs without a rollback journal, without
       syncing to disk, and with the lock held until close. */
    execute(database, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE");
    execute(database, schema);
    /* A single transaction holds every insert, the indexes and the collection row, and is
       committed only after all of them. */
    execute(database, "BEGIN");
    sqlite3_stmt* note = NULL;
    sqlite3_stmt* card = NULL;
    /* Both inserts are compiled once and reused for every entry: the note gets ?1 id, ?2 guid, ?3
       both fields, ?4 the sort field, and a model id matching the collection row; the card uses ?1
       as its own id and its note id, and ?2 as its due position, in deck 2. */
    if (sqlite3_prepare_v2(database,
                           "INSERT INTO notes (id, guid, mid, mod, usn, tags, flds, sfld, csum, flags, data)"
                           " VALUES (?1, ?2, 1734000000024, 0, -1, '', ?3, ?4, 0, 0, '')",
                           -1, &note, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(database,
                           "INSERT INTO cards (id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps,"
                           " lapses, left, odue, odid, flags, data)"
                           " VALUES (?1, ?1, 2, 0, 0, -1, 0, 0, ?2, 0, 0, 0, 0, 0, 0, 0, 0, '')",
                           -1, &card, NULL) != SQLITE_OK)
        fail("sqlite", sqlite3_errmsg(database));

    /* Up to 512 records per read; fread counts whole records only, so a tail shorter than 128
       bytes is never seen. */
    static char records[512 * recordSize];
    /* Room for 4 output bytes per input byte of word and meaning plus slack for the separator: 4 ×
       (29 + 39) + 8 = 280 bytes. */
    char fields[4 * (longestWord + longestMeaning) + 8];
    char guid[32];
    /* Counts only entries that have a word; it numbers ids, guids and due positions. */
    int64_t position = 0;
    size_t count;
    while ((count = fread(records, recordSize, sizeof records / recordSize, library)) > 0) {
        for (size_t i = 0; i < count; ++i) {
            const char* record = records + i * recordSize;
            const size_t wordLength = fieldLength(record, longestWord);
            /* A record with no word is skipped and takes no position, so ids stay consecutive. */
            if (wordLength == 0)
                continue;
            size_t used = 0;
            decode(converter, record, wordLength, fields, &used, sizeof fields);
            /* The sort field is the decoded word alone, the text before the separator. */
            const size_t sortLength = used;
            /* 0x1F is the byte Anki uses between fields in flds. */
            fields[used++] = '\x1F';
            decode(converter, record + meaningOffset, fieldLength(record + meaningOffset, longestMeaning), fields,
                   &used, sizeof fields);
            /* The first entry with a word gets position 1, id 1000000000001, guid "r1" and a card
               due at 1. */
            const int64_t id = 1000000000000 + ++position;
            const int guidLength = snprintf(guid, sizeof guid, "r%lld", (long long)position);
            sqlite3_bind_int64(note, 1, id);
            /* SQLITE_STATIC binds guid and fields without copying; step has finished with them
               before the next entry overwrites both buffers. */
            sqlite3_bind_text(note, 2, guid, guidLength, SQLITE_STATIC);
            sqlite3_bind_text(note, 3, fields, (int)used, SQLITE_STATIC);
            sqlite3_bind_text(note, 4, fields, (int)sortLength, SQLITE_STATIC);
            step(database, note);
            /* Card id and note id are the same value, one card per note. */
            sqlite3_bind_int64(card, 1, id);
            sqlite3_bind_int64(card, 2, position);
            step(database, card);
        }
    }
    fclose(library);
    iconv_close(converter);
    /* Both statements are finalized before close, which would otherwise return an error with them
       still open. */
    sqlite3_finalize(note);
    sqlite3_finalize(card);
    /* Indexes are built once over the full tables rather than updated on every insert. */
    execute(database, indexes);
    /* Holds the note type id 1734000000024 and deck 2 that every note and card above refers to. */
    execute(database, collection);
    execute(database, "COMMIT");
    if (sqlite3_close(database) != SQLITE_OK)
        fail(databasePath, "not closed");
}

/* Adds one archive member, either streamed in 64 KiB blocks from the open file `from`, or, when
   `from` is NULL, taken from the zero-terminated `bytes`. */
static void addMember(zipFile zip, const char* name, FILE* from, const char* bytes)
{
    zip_fileinfo info;
    memset(&info, 0, sizeof info);
    /* Deflate at level 1; the last argument asks for ZIP64 headers, so a database past 4 GiB still
       fits. */
    if (zipOpenNewFileInZip64(zip, name, &info, NULL, 0, NULL, 0, NULL, Z_DEFLATED, 1, 1) != ZIP_OK)
        fail(name, "zip");
    static char block[1 << 16];
    if (from == NULL) {
        /* The terminating zero byte of `bytes` is not written. */
        if (zipWriteInFileInZip(zip, bytes, (unsigned)strlen(bytes)) != ZIP_OK)
            fail(name, "zip");
    } else {
        size_t count;
        while ((count = fread(block, 1, sizeof block, from)) > 0) {
            if (zipWriteInFileInZip(zip, block, (unsigned)count) != ZIP_OK)
                fail(name, "zip");
        }
    }
    if (zipCloseFileInZip(zip) != ZIP_OK)
        fail(name, "zip");
}

int main(int argc, char* argv[])
{
    /* Exactly a library and a package path; anything else prints usage and returns 2. */
    if (argc != 3) {
        fprintf(stderr, "Usage: anki-package-reference LIBRARY PACKAGE\n");
        return 2;
    }
    /* An unset or empty TMPDIR falls back to /tmp. */
    const char* temporary = getenv("TMPDIR");
    char folder[4096];
    char databasePath[4200];
    snprintf(folder, sizeof folder, "%s/anki-package-reference-XXXXXX",
             temporary != NULL && *temporary != '\0' ? temporary : "/tmp");
    /* mkdtemp replaces the six X characters with a unique suffix and creates the folder with
       access for its owner only. */
    if (mkdtemp(folder) == NULL)
        fail(folder, "cannot make");
    snprintf(databasePath, sizeof databasePath, "%s/collection.anki2", folder);

    /* Returns only after a committed, closed database, since every failure inside ends the
       process. */
    buildDatabase(argv[1], databasePath);

    zipFile zip = zipOpen64(argv[2], APPEND_STATUS_CREATE);
    if (zip == NULL)
        fail(argv[2], "cannot make");
    FILE* database = fopen(databasePath, "rb");
    if (database == NULL)
        fail(databasePath, "cannot open");
    addMember(zip, "collection.anki2", database, NULL);
    fclose(database);
    /* Anki packages need a media map; "{}" says no media files. */
    addMember(zip, "media", NULL, "{}");
    if (zipClose(zip, NULL) != ZIP_OK)
        fail(argv[2], "zip");
    /* The database goes first because rmdir only removes an empty folder. */
    unlink(databasePath);
    rmdir(folder);
    return 0;
}
