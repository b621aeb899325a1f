// Anki's collection at schema 11, as every Anki since 2.1 reads it: its
// tables and indexes, ciku's note type, the JSON documents of the collection's
// row, and every statement the package runs, each naming the columns it fills
// (?N is the Nth value bound).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ciku::ankischema {

// ciku's note type: the same id in every package, so that Anki finds it
// again on every import; a name of its own, so that Anki never takes it for
// the user's "Basic" and renames it.
inline constexpr std::int64_t noteTypeId = 1'734'000'000'024;
inline constexpr std::string_view noteTypeName = "ciku \xE5\x8D\x95\xE8\xAF\x8D"; // "ciku 单词"
inline constexpr std::string_view wordFieldName = "\xE5\x8D\x95\xE8\xAF\x8D";    // 单词
inline constexpr std::string_view meaningFieldName = "\xE9\x87\x8A\xE4\xB9\x89"; // 释义
// Its one card: the word on the front, word and meaning on the back.
inline constexpr std::string_view cardName = "\xE5\x8D\x95\xE8\xAF\x8D\xE5\x8D\xA1"; // 单词卡
inline constexpr std::string_view frontTemplate = "{{\xE5\x8D\x95\xE8\xAF\x8D}}";     // {{单词}}
inline constexpr std::string_view backTemplate =
    "{{FrontSide}}\n\n<hr id=answer>\n\n{{\xE9\x87\x8A\xE4\xB9\x89}}"; // ... {{释义}}
// Its modification time, fixed: its definition only changes with ciku.
inline constexpr std::int64_t noteTypeModified = 1'734'000'000;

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
// in order row by row. One at a time, in this order, so that the package
// can tell how far it is.
inline constexpr std::array<std::string_view, 7> indexes = {
    "CREATE INDEX ix_notes_usn on notes (usn)",
    "CREATE INDEX ix_cards_usn on cards (usn)",
    "CREATE INDEX ix_revlog_usn on revlog (usn)",
    "CREATE INDEX ix_cards_nid on cards (nid)",
    "CREATE INDEX ix_cards_sched on cards (did, queue, due)",
    "CREATE INDEX ix_revlog_cid on revlog (cid)",
    "CREATE INDEX ix_notes_csum on notes (csum)",
};

// The notes, straight into Anki's table as they come: their ids count on
// (?1), ?3 is the note type.
inline constexpr std::string_view insertNote = R"(
INSERT INTO notes (id, guid, mid, mod, usn, tags, flds, sfld, csum, flags, data)
VALUES            (?1, ?2,   ?3,  ?4,  -1,  '',   ?5,   ?6,   ?7,   0,     '')
)";

// Each card as it comes, in a table of the scratch database's own: its
// position among the new cards, its deck (by its place in the package) and
// where in the deck's region its id falls. The ids follow the guids, so
// putting the cards straight into Anki's table would touch a page at random
// for every one; sorted by id first, they go in at the end. The regions
// are known once every card has come.
inline constexpr std::string_view cardTables = R"(
CREATE TEMP TABLE card_arrivals (position integer primary key, deck integer, place integer);
CREATE TEMP TABLE card_regions (deck integer primary key, start integer, size integer);
)";
inline constexpr std::string_view insertCardArrival = R"(
INSERT INTO card_arrivals (position, deck, place) VALUES (?1, ?2, ?3)
)";
inline constexpr std::string_view insertCardRegion = R"(
INSERT INTO card_regions (deck, start, size) VALUES (?1, ?2, ?3)
)";

// The cards in the order of the ids they want, then into Anki's table: ?1
// the id, ?2 the note's id, ?5 the position among the new cards. Every card
// is new (type and queue 0) and of the only template (ord 0).
inline constexpr std::string_view selectCardsByWantedId = R"(
SELECT a.position, r.start + a.place % r.size AS wanted
FROM card_arrivals a JOIN card_regions r ON r.deck = a.deck
ORDER BY wanted, a.position
)";
inline constexpr std::string_view insertCard = R"(
INSERT INTO cards (id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, lapses, left, odue, odid, flags, data)
VALUES            (?1, ?2,  ?3,  0,   ?4,  -1,  0,    0,     ?5,  0,   0,      0,    0,      0,    0,    0,    0,     '')
)";

// The decks as the collection lists them, in a table of the scratch
// database's own: Anki's "Default" (id 1) first, then a deck per library in
// the order given.
inline constexpr std::string_view decksTable = R"(
CREATE TEMP TABLE decks (position integer primary key, id, name, mod);
INSERT INTO decks (position, id, name, mod) VALUES (0, 1, 'Default', 0);
)";
inline constexpr std::string_view insertDeck = R"(
INSERT INTO decks (position, id, name, mod) VALUES (?1, ?2, ?3, ?4)
)";

// The JSON documents of the collection's row, as Anki 2.1 writes them; the
// values that vary are set by insertCollection. A deck:
inline constexpr std::string_view deckJson = R"({
    "id": 0, "name": "", "mod": 0, "usn": -1,
    "lrnToday": [0, 0], "revToday": [0, 0], "newToday": [0, 0], "timeToday": [0, 0],
    "collapsed": false, "browserCollapsed": false, "desc": "", "dyn": 0, "conf": 1,
    "extendNew": 0, "extendRev": 0
})";

// The note type: one template, two fields, and every key a 2.1 collection
// writes.
inline constexpr std::string_view noteTypeJson = R"({
    "id": 0, "name": "", "type": 0, "mod": 0, "usn": -1, "sortf": 0, "did": 0,
    "tmpls": [
        {"name": "", "ord": 0, "qfmt": "", "afmt": "", "bqfmt": "", "bafmt": "", "did": null, "bfont": "", "bsize": 0}
    ],
    "flds": [
        {"name": "", "ord": 0, "sticky": false, "rtl": false, "font": "Arial", "size": 20, "media": [],
         "description": "", "plainText": false, "collapsed": false, "excludeFromSearch": false},
        {"name": "", "ord": 1, "sticky": false, "rtl": false, "font": "Arial", "size": 20, "media": [],
         "description": "", "plainText": false, "collapsed": false, "excludeFromSearch": false}
    ],
    "css": ".card {\n    font-family: arial;\n    font-size: 20px;\n    text-align: center;\n    color: black;\n    background-color: white;\n}\n",
    "latexPre": "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n\\usepackage[utf8]{inputenc}\n\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n\\setlength{\\parindent}{0in}\n\\begin{document}\n",
    "latexPost": "\\end{document}",
    "latexsvg": false, "req": [[0, "any", [0]]], "tags": [], "vers": []
})";

// The collection's settings.
inline constexpr std::string_view configJson = R"({
    "activeDecks": [1], "curDeck": 1, "newSpread": 0, "collapseTime": 1200, "timeLim": 0,
    "estTimes": true, "dueCounts": true, "curModel": "", "nextPos": 0,
    "sortType": "noteFld", "sortBackwards": false, "addToCur": true
})";

// The deck options, Anki's defaults. json() keeps each number as written
// here (1.0 stays 1.0).
inline constexpr std::string_view deckOptionsJson = R"({
    "1": {
        "id": 1, "name": "Default", "mod": 0, "usn": 0, "maxTaken": 60, "autoplay": true, "timer": 0,
        "replayq": true, "dyn": false,
        "new": {"bury": false, "delays": [1.0, 10.0], "initialFactor": 2500, "ints": [1, 4, 0], "order": 1,
                "perDay": 20, "separate": true},
        "lapse": {"delays": [10.0], "leechAction": 1, "leechFails": 8, "minInt": 1, "mult": 0.0},
        "rev": {"bury": false, "ease4": 1.3, "fuzz": 0.05, "ivlFct": 1.0, "maxIvl": 36500, "minSpace": 1,
                "perDay": 200, "hardFactor": 1.2}
    }
})";

// The collection's one row, its JSON made by SQLite's JSON functions from
// the documents above: :created (seconds), :modified (milliseconds), the
// note type's :noteType id, :noteTypeName, :noteTypeModified, :firstDeck,
// :cardName, :front and :back (the templates), :wordField, :meaningField,
// :nextPosition, and each document as its own parameter.
inline constexpr std::string_view insertCollection = R"(
INSERT INTO col (id, crt, mod, scm, ver, dty, usn, ls, conf, models, decks, dconf, tags)
SELECT 1, :created, :modified, :modified, 11, 0, 0, 0,
    json_set(json(:configJson), '$.curModel', CAST(:noteType AS TEXT), '$.nextPos', :nextPosition),
    json_object(CAST(:noteType AS TEXT), json_set(json(:noteTypeJson),
        '$.id', :noteType, '$.name', :noteTypeName, '$.mod', :noteTypeModified, '$.did', :firstDeck,
        '$.tmpls[0].name', :cardName, '$.tmpls[0].qfmt', :front, '$.tmpls[0].afmt', :back,
        '$.flds[0].name', :wordField, '$.flds[1].name', :meaningField)),
    (SELECT json_group_object(CAST(id AS TEXT), json_set(json(:deckJson), '$.id', id, '$.name', name, '$.mod', mod))
     FROM decks),
    json(:deckOptionsJson),
    '{}'
)";

} // namespace ciku::ankischema
