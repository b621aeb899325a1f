// Reads an Anki package the way Anki's importer does, written from its rules
// rather than from our writer: the zip must hold "collection.anki2" and a
// "media" map; the database is a collection at schema 11 with Anki's tables
// and indexes; every note names a note type of the collection and has as many
// fields as it; its sort field and checksum are what Anki computes from the
// first field (HTML tags removed, entities decoded; the checksum the first 8
// hexadecimal digits of the SHA-1 of that text); every note has exactly one
// card, new; decks come from the collection's deck list.
#pragma once

#include "formats/anki_sqlite.h"
#include "formats/sha1.h"
#include "library_builder.h"
#include "zip_file_functions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unzip.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace ciku::test_support {

struct PackageNote {
    std::string guid;
    std::int64_t noteId = 0;
    std::int64_t cardId = 0;
    std::string word;    // first field, HTML
    std::string meaning; // second field, HTML
    std::string deck;
    std::int64_t due = 0;
    std::int64_t modified = 0;
};

struct PackageContents {
    std::vector<std::string> zipNames; // in the zip's order
    std::string media;
    std::vector<PackageNote> notes;    // in the order of their cards' due positions
    std::int64_t nextPosition = 0;     // the collection's "nextPos"
};

// Text as Anki's importer makes of a field for sorting and checking: tags
// removed, entities decoded, no-break spaces made spaces.
inline std::string ankiStrippedText(const std::string& html)
{
    static const std::regex tag("<[^>]*>");
    const std::string text = std::regex_replace(html, tag, "");
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end == std::string::npos) {
            decoded += text[i++];
            continue;
        }
        const std::string name = text.substr(i + 1, end - i - 1);
        static const std::map<std::string, std::string> named = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
        if (const auto found = named.find(name); found != named.end()) {
            decoded += found->second;
        } else if (name.size() > 1 && name[0] == '#' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
            const unsigned long code = std::stoul(name.substr(1));
            EXPECT_LT(code, 0x80u) << "only ASCII numeric entities are expected here";
            decoded += static_cast<char>(code);
        } else {
            decoded += text.substr(i, end + 1 - i);
        }
        i = end + 1;
    }
    return decoded;
}

inline std::int64_t ankiChecksum(const std::string& text)
{
    const auto digest = sha1(text);
    return std::int64_t{digest[0]} << 24 | std::int64_t{digest[1]} << 16 | std::int64_t{digest[2]} << 8 | digest[3];
}

class SqliteQuery {
public:
    SqliteQuery(sqlite3* database, const std::string& sql)
    {
        EXPECT_FALSE(prepareSql(database, sql, statement_)) << sql << ": " << sqlite3_errmsg(database);
    }

    SqliteQuery& bind(int index, const std::string& text)
    {
        sqlite3_bind_text(statement_.get(), index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqliteQuery& bind(int index, std::int64_t number)
    {
        sqlite3_bind_int64(statement_.get(), index, number);
        return *this;
    }
    bool step() { return statement_ && sqlite3_step(statement_.get()) == SQLITE_ROW; }
    std::int64_t number(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    std::string text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column))) : "";
    }
    int type(int column) const { return sqlite3_column_type(statement_.get(), column); }

private:
    TSqliteStatement statement_;
};

inline std::int64_t singleNumber(sqlite3* database, const std::string& sql)
{
    SqliteQuery query(database, sql);
    EXPECT_TRUE(query.step()) << sql;
    return query.number(0);
}

// Every file of the zip, by name.
inline std::map<std::string, std::string> unzipAll(const std::filesystem::path& package,
                                                   std::vector<std::string>& names)
{
    std::map<std::string, std::string> files;
    zlib_filefunc64_def functions = zipFileFunctions();
    unzFile zip = unzOpen2_64(package.c_str(), &functions);
    EXPECT_NE(zip, nullptr) << "not a zip: " << package;
    if (!zip)
        return files;
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        char name[256] = {};
        unz_file_info64 info{};
        EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        std::string contents;
        char block[65536];
        for (int count; (count = unzReadCurrentFile(zip, block, sizeof block)) > 0;)
            contents.append(block, static_cast<std::size_t>(count));
        // Closing checks the CRC of what was read.
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name;
        EXPECT_EQ(contents.size(), info.uncompressed_size) << name;
        names.push_back(name);
        files[name] = std::move(contents);
    }
    unzClose(zip);
    return files;
}

inline PackageContents readAnkiPackage(const std::filesystem::path& package)
{
    PackageContents result;
    const std::map<std::string, std::string> files = unzipAll(package, result.zipNames);
    EXPECT_EQ(files.count("collection.anki2"), 1u);
    EXPECT_EQ(files.count("media"), 1u);
    if (files.count("media"))
        result.media = files.at("media");
    if (!files.count("collection.anki2"))
        return result;

    ScratchFolder folder;
    writeFile(folder / "collection.anki2", files.at("collection.anki2"));
    sqlite3* database = nullptr;
    const std::u8string path = (folder / "collection.anki2").u8string();
    EXPECT_EQ(sqlite3_open_v2(reinterpret_cast<const char*>(path.c_str()), &database, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const TSqliteDatabase closer(database);

    // The collection: one row, schema 11, Anki's tables and indexes.
    EXPECT_EQ(singleNumber(database, "SELECT count(*) FROM col"), 1);
    EXPECT_EQ(singleNumber(database, "SELECT ver FROM col"), 11);
    for (const char* table : {"col", "notes", "cards", "revlog", "graves"}) {
        EXPECT_EQ(singleNumber(database, std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                                             table + "'"),
                  1)
            << table;
    }
    for (const char* index : {"ix_notes_usn", "ix_cards_usn", "ix_revlog_usn", "ix_cards_nid", "ix_cards_sched",
                              "ix_revlog_cid", "ix_notes_csum"}) {
        EXPECT_EQ(singleNumber(database, std::string("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '") +
                                             index + "'"),
                  1)
            << index;
    }
    EXPECT_EQ(singleNumber(database, "SELECT count(*) FROM revlog"), 0);
    EXPECT_EQ(singleNumber(database, "SELECT count(*) FROM graves"), 0);
    result.nextPosition = singleNumber(database, "SELECT json_extract(conf, '$.nextPos') FROM col");

    // Every note: its note type, its field count, its sort field and checksum, empty tags.
    SqliteQuery notes(database,
                      "SELECT n.id, n.guid, n.flds, n.tags, typeof(n.tags), n.csum, n.mod, "
                      "json_array_length(json_extract(c.models, '$.\"' || n.mid || '\".flds')), "
                      "json_extract(c.models, '$.\"' || n.mid || '\".tmpls[0].bqfmt'), "
                      "json_extract(c.models, '$.\"' || n.mid || '\".tmpls[0].bafmt') "
                      "FROM notes n, col c");
    std::map<std::int64_t, PackageNote> byId;
    while (notes.step()) {
        PackageNote note;
        note.noteId = notes.number(0);
        note.guid = notes.text(1);
        const std::string fields = notes.text(2);
        EXPECT_EQ(notes.text(3), "");
        EXPECT_EQ(notes.text(4), "text") << "tags are text, never NULL";
        const std::int64_t checksum = notes.number(5);
        note.modified = notes.number(6);
        const std::int64_t fieldCount = notes.number(7);
        EXPECT_EQ(notes.type(8), SQLITE_TEXT) << "the template's bqfmt";
        EXPECT_EQ(notes.type(9), SQLITE_TEXT) << "the template's bafmt";

        std::vector<std::string> split;
        for (std::size_t start = 0;;) {
            const std::size_t end = fields.find('\x1F', start);
            split.push_back(fields.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        EXPECT_EQ(static_cast<std::int64_t>(split.size()), fieldCount) << "fields of note " << note.guid;
        split.resize(2);
        note.word = split[0];
        note.meaning = split[1];
        const std::string sortText = ankiStrippedText(note.word);
        EXPECT_EQ(checksum, ankiChecksum(sortText)) << note.guid;
        // Compared in SQL, as Anki's integer column holds a number as one.
        SqliteQuery sort(database, "SELECT count(*) FROM notes WHERE id = ?1 AND sfld = ?2");
        sort.bind(1, note.noteId).bind(2, sortText);
        EXPECT_TRUE(sort.step() && sort.number(0) == 1) << "sort field of " << note.guid;
        byId[note.noteId] = note;
    }

    // One new card per note; decks by name.
    EXPECT_EQ(singleNumber(database, "SELECT count(*) FROM cards"), static_cast<std::int64_t>(byId.size()));
    SqliteQuery cards(database,
                      "SELECT k.id, k.nid, k.due, k.type, k.queue, k.ord, json_extract(c.decks, '$.\"' || k.did || '\".name') "
                      "FROM cards k, col c ORDER BY k.due");
    while (cards.step()) {
        const auto note = byId.find(cards.number(1));
        if (note == byId.end()) {
            ADD_FAILURE() << "a card without its note";
            continue;
        }
        EXPECT_EQ(cards.number(3), 0) << "new";
        EXPECT_EQ(cards.number(4), 0) << "in the new queue";
        EXPECT_EQ(cards.number(5), 0) << "the only template";
        note->second.cardId = cards.number(0);
        note->second.due = cards.number(2);
        note->second.deck = cards.text(6);
        result.notes.push_back(note->second);
    }
    EXPECT_EQ(result.notes.size(), byId.size()) << "one card per note";
    return result;
}

} // namespace ciku::test_support
