// Anki's collection at schema 11, as every Anki since 2.1 reads it: its
// tables and indexes, ciku's note type, and every statement the package runs,
// each naming the columns it fills (?N is the Nth value bound).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ciku::ankischema {

// ciku's note type: the same id in every package, so that Anki finds it
// again on every import; a name of its own, so that Anki never takes it for
// the user's "Basic" and renames it.
inline constexpr std::int64_t noteTypeId = 1'734'000'000'024;
inline constexpr std::string_view noteTypeName = "ciku \xE5\x8D\x95\xE8\xAF\x8D"; // "ciku 单词"
inline constexpr std::string_view wordFieldName = "\xE5\x8D\x95\xE8\xAF\x8D";    // 单词
inline constexpr std::string_view meaningFieldName = "\xE9\x87\x8A\xE4\xB9\x89"; // 释义

inline constexpr std::string_view tables = R"(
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
inline constexpr std::string_view indexes = R"(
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
inline constexpr std::string_view arrivalsTable = R"(
CREATE TEMP TABLE arrivals (
    position integer primary key, note_id, card_id, guid, mod, flds, sfld, csum, did
);
)";
inline constexpr std::string_view insertArrival = R"(
INSERT INTO arrivals (position, note_id, card_id, guid, mod, flds, sfld, csum, did)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
)";
inline constexpr std::string_view dropArrivals = "DROP TABLE arrivals";

// The notes in the order of their ids, then into Anki's table: ?1 the id,
// the rest as selected, ?3 the note type.
inline constexpr std::string_view selectNotesByNoteId = R"(
SELECT position, note_id, guid, mod, flds, sfld, csum FROM arrivals ORDER BY note_id, position
)";
inline constexpr std::string_view insertNote = R"(
INSERT INTO notes (id, guid, mid, mod, usn, tags, flds, sfld, csum, flags, data)
VALUES            (?1, ?2,   ?3,  ?4,  -1,  '',   ?5,   ?6,   ?7,   0,     '')
)";

// The cards in the order of their ids, then into Anki's table: ?1 the id,
// ?2 the note's id, ?5 the position among the new cards. Every card is new
// (type and queue 0) and of the only template (ord 0).
inline constexpr std::string_view selectCardsByCardId = R"(
SELECT position, card_id, note_id, did, mod FROM arrivals ORDER BY card_id, position
)";
inline constexpr std::string_view insertCard = R"(
INSERT INTO cards (id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, lapses, left, odue, odid, flags, data)
VALUES            (?1, ?2,  ?3,  0,   ?4,  -1,  0,    0,     ?5,  0,   0,      0,    0,      0,    0,    0,    0,     '')
)";

// The collection's one row: ?1 its creation (seconds), ?2 its changes
// (milliseconds), then its settings, note types, decks and deck options as JSON.
inline constexpr std::string_view insertCollection = R"(
INSERT INTO col (id, crt, mod, scm, ver, dty, usn, ls, conf, models, decks, dconf, tags)
VALUES          (1,  ?1,  ?2,  ?2,  11,  0,   0,   0,  ?3,   ?4,     ?5,    ?6,    '{}')
)";

// A deck as the collection lists it.
struct TDeck {
    std::string name;
    std::int64_t id = 0;
    std::int64_t modified = 0;
};

// The collection row's JSON documents.
std::string configJson(std::int64_t nextPosition);
std::string noteTypesJson(std::int64_t deckId);
std::string decksJson(const std::vector<TDeck>& decks);
extern const std::string_view deckOptionsJson;

} // namespace ciku::ankischema
