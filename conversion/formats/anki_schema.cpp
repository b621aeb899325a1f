/*
 * Builds the JSON text for the collection row's fields: the deck map, the note type map, the deck
 * options and the collection settings. The decks and note type pieces are assembled by appending
 * to one string. Every string value goes through appendJsonString for quoting and escaping. Fixed
 * parts are written as literals, and only ids, names, times and the next position vary. Callers
 * pass the deck list, the first deck's id and the next position. None of these functions depend on
 * one another being called first.
 */
#include "anki_schema.h"

namespace ciku::ankischema {

namespace {

// The note type's fixed modification time: its definition only changes with ciku.
constexpr std::int64_t noteTypeModified = 1'734'000'000;

void appendJsonString(std::string& out, std::string_view text)
{
    // The quotes wrap the escaped text. Bytes of 0x80 and up pass through unchanged, so UTF-8
    // names stay as they are.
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

// Appends every piece in turn (one append each: long chains of + trip GCC 12's
// -Wrestrict).
template <typename... Pieces>
void appendAll(std::string& out, const Pieces&... pieces)
{
    (out.append(pieces), ...);
}

// Writes one member of the deck map. The key is the id as a JSON string, and the value repeats the
// id as a number, followed by the name, the modification time and fixed daily counters. Every deck
// points to options set 1.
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

void appendFieldJson(std::string& json, std::string_view name, int ord)
{
    json += "{\"name\":";
    appendJsonString(json, name);
    appendAll(json, ",\"ord\":", std::to_string(ord),
              ",\"sticky\":false,\"rtl\":false,\"font\":\"Arial\",\"size\":20,\"media\":[],"
              "\"description\":\"\",\"plainText\":false,\"collapsed\":false,\"excludeFromSearch\":false}");
}

} // namespace

std::string decksJson(const std::vector<TDeck>& decks)
{
    std::string json = "{";
    // The "Default" deck with id 1 always comes first, so even an empty deck list gives a valid
    // map with one member. Each further deck is preceded by a comma.
    appendDeckJson(json, 1, "Default", 0);
    for (const TDeck& deck : decks) {
        json += ',';
        appendDeckJson(json, deck.id, deck.name, deck.modified);
    }
    json += '}';
    return json;
}

std::string noteTypesJson(std::int64_t deckId)
{
    // The note type is keyed by its fixed id, written as a string, the same way deck keys are.
    const std::string id = std::to_string(noteTypeId);
    std::string word = "{{";
    appendAll(word, wordFieldName, "}}");
    // The answer shows the front, then a separator, then the meaning field.
    std::string answer = "{{FrontSide}}\n\n<hr id=answer>\n\n{{";
    appendAll(answer, meaningFieldName, "}}");

    std::string json = "{";
    appendJsonString(json, id);
    appendAll(json, ":{\"id\":", id, ",\"name\":");
    appendJsonString(json, noteTypeName);
    appendAll(json, ",\"type\":0,\"mod\":", std::to_string(noteTypeModified), ",\"usn\":-1,\"sortf\":0,\"did\":",
              std::to_string(deckId), ",\"tmpls\":[{\"name\":");
    appendJsonString(json, "\xE5\x8D\x95\xE8\xAF\x8D\xE5\x8D\xA1"); // 单词卡
    json += ",\"ord\":0,\"qfmt\":";
    appendJsonString(json, word);
    json += ",\"afmt\":";
    appendJsonString(json, answer);
    json += ",\"bqfmt\":\"\",\"bafmt\":\"\",\"did\":null,\"bfont\":\"\",\"bsize\":0}],\"flds\":[";
    appendFieldJson(json, wordFieldName, 0);
    json += ',';
    appendFieldJson(json, meaningFieldName, 1);
    json += "],\"css\":";
    appendJsonString(json, ".card {\n    font-family: arial;\n    font-size: 20px;\n    text-align: center;\n"
                           "    color: black;\n    background-color: white;\n}\n");
    json += ",\"latexPre\":";
    appendJsonString(json, "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n"
                           "\\usepackage[utf8]{inputenc}\n\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n"
                           "\\setlength{\\parindent}{0in}\n\\begin{document}\n");
    json += ",\"latexPost\":";
    appendJsonString(json, "\\end{document}");
    // This closes the note type object and the outer map.
    json += ",\"latexsvg\":false,\"req\":[[0,\"any\",[0]]],\"tags\":[],\"vers\":[]}}";
    return json;
}

// Holds a single options set under key "1", which matches "conf":1 in every deck that
// appendDeckJson writes.
const std::string_view deckOptionsJson =
    "{\"1\":{\"id\":1,\"name\":\"Default\",\"mod\":0,\"usn\":0,\"maxTaken\":60,\"autoplay\":true,\"timer\":0,"
    "\"replayq\":true,\"dyn\":false,"
    "\"new\":{\"bury\":false,\"delays\":[1.0,10.0],\"initialFactor\":2500,\"ints\":[1,4,0],\"order\":1,"
    "\"perDay\":20,\"separate\":true},"
    "\"lapse\":{\"delays\":[10.0],\"leechAction\":1,\"leechFails\":8,\"minInt\":1,\"mult\":0.0},"
    "\"rev\":{\"bury\":false,\"ease4\":1.3,\"fuzz\":0.05,\"ivlFct\":1.0,\"maxIvl\":36500,\"minSpace\":1,"
    "\"perDay\":200,\"hardFactor\":1.2}}}";

std::string configJson(std::int64_t nextPosition)
{
    std::string json = "{\"activeDecks\":[1],\"curDeck\":1,\"newSpread\":0,\"collapseTime\":1200,\"timeLim\":0,"
                       "\"estTimes\":true,\"dueCounts\":true,\"curModel\":";
    // The current note type is written as the string form of noteTypeId, so it matches the key
    // written by noteTypesJson.
    appendJsonString(json, std::to_string(noteTypeId));
    // nextPos is taken from the caller unchanged. The other settings are fixed.
    appendAll(json, ",\"nextPos\":", std::to_string(nextPosition),
              ",\"sortType\":\"noteFld\",\"sortBackwards\":false,\"addToCur\":true}");
    return json;
}

} // namespace ciku::ankischema
