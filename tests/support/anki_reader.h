// Reads an Anki text file the way Anki's importer does, written from its
// rules rather than from our writer: a UTF-8 byte-order mark is dropped;
// leading lines "#key:value" set options; the rest is CSV with the separator
// the options name, '"' as quote ("" inside quotes for one quote), CR, LF or
// CR LF ending a record outside quotes, a record whose first byte is '#'
// skipped as a comment, and empty lines skipped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ciku::test_support {

struct AnkiNote {
    std::string word;    // first note field, as HTML
    std::string meaning; // second note field, as HTML
    std::string deck;
    std::string guid;
};

struct AnkiImport {
    std::map<std::string, std::string> options; // keys in lower case
    std::vector<std::vector<std::string>> records;
    std::vector<AnkiNote> notes; // by the deck and guid columns the options name
};

inline AnkiImport readAsAnki(std::string_view file)
{
    AnkiImport result;
    if (file.starts_with("\xEF\xBB\xBF"))
        file.remove_prefix(3);

    // Option lines.
    while (file.starts_with('#')) {
        const std::size_t lineEnd = file.find('\n');
        std::string_view line = file.substr(1, lineEnd == std::string_view::npos ? lineEnd : lineEnd - 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string key(line.substr(0, colon));
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            result.options[key] = std::string(line.substr(colon + 1));
        }
        file.remove_prefix(lineEnd == std::string_view::npos ? file.size() : lineEnd + 1);
    }
    EXPECT_EQ(result.options["separator"], "tab");
    const char separator = '\t';

    // Records.
    std::size_t at = 0;
    const auto atRecordEnd = [&] { return at >= file.size() || file[at] == '\r' || file[at] == '\n'; };
    const auto skipRecordEnd = [&] {
        if (at < file.size() && file[at] == '\r')
            ++at;
        if (at < file.size() && file[at] == '\n')
            ++at;
    };
    while (at < file.size()) {
        if (file[at] == '#') { // a comment
            while (!atRecordEnd())
                ++at;
            skipRecordEnd();
            continue;
        }
        if (atRecordEnd()) { // an empty line
            skipRecordEnd();
            continue;
        }
        std::vector<std::string> record;
        for (;;) {
            std::string field;
            if (file[at] == '"') {
                ++at;
                for (;;) {
                    if (at >= file.size()) {
                        ADD_FAILURE() << "a quoted field runs to the end of the file";
                        break;
                    }
                    if (file[at] == '"') {
                        if (at + 1 < file.size() && file[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    field += file[at++];
                }
            }
            // Unquoted text, or anything after a closing quote, up to the separator.
            while (!atRecordEnd() && file[at] != separator)
                field += file[at++];
            record.push_back(field);
            if (atRecordEnd())
                break;
            ++at; // the separator
        }
        skipRecordEnd();
        result.records.push_back(record);
    }

    const auto column = [&](const std::string& option) -> std::size_t {
        const auto found = result.options.find(option);
        return found == result.options.end() ? 0 : std::stoul(found->second);
    };
    const std::size_t deckColumn = column("deck column");
    const std::size_t guidColumn = column("guid column");
    for (const std::vector<std::string>& record : result.records) {
        const auto field = [&](std::size_t number) {
            return number >= 1 && number <= record.size() ? record[number - 1] : std::string();
        };
        // Note fields are the other columns, in order.
        std::vector<std::string> noteFields;
        for (std::size_t number = 1; number <= record.size(); ++number) {
            if (number != deckColumn && number != guidColumn)
                noteFields.push_back(record[number - 1]);
        }
        noteFields.resize(2);
        result.notes.push_back({noteFields[0], noteFields[1], field(deckColumn), field(guidColumn)});
    }
    return result;
}

// Whether a card would render something of a field's HTML instead of
// showing it, by Anki's rules rather than our writer's: its media and LaTeX
// markup is found in the field's source ([sound:...], [anki:tts], [latex],
// [$], [$$], in any case), and MathJax finds "\(" or "\[" in the text of a
// run that only <br>, <wbr> and comments may interrupt, entities decoded.
inline bool rendersAnkiMarkup(std::string_view html)
{
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view markup : {"[sound:", "[anki:tts", "[latex]", "[$]", "[$$]"}) {
        if (lower.find(markup) != std::string::npos)
            return true;
    }
    static const std::map<std::string, char, std::less<>> entities = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#91;", '['}, {"&#92;", '\\'},
        {"&#40;", '('}, {"&#31;", '\x1F'}};
    std::string run;
    const auto mathIn = [](const std::string& text) {
        return text.find("\\(") != std::string::npos || text.find("\\[") != std::string::npos;
    };
    for (std::size_t at = 0; at < html.size();) {
        if (html[at] == '<') {
            const std::size_t end = html.find('>', at);
            const std::string tag = lower.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
            if (!tag.starts_with("<br") && !tag.starts_with("<wbr") && !tag.starts_with("<!--")) {
                if (mathIn(run))
                    return true;
                run.clear();
            }
            at = end == std::string::npos ? html.size() : end + 1;
            continue;
        }
        if (html[at] == '&') {
            const std::size_t end = html.find(';', at);
            if (end != std::string::npos) {
                if (const auto found = entities.find(html.substr(at, end + 1 - at)); found != entities.end()) {
                    run += found->second;
                    at = end + 1;
                    continue;
                }
            }
        }
        run += html[at++];
    }
    return mathIn(run);
}

} // namespace ciku::test_support
