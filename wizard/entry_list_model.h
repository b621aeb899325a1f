// The preview list's contents: every extracted entry shown as three items
// (word, meaning, an empty item). Entries stay as the library's GBK bytes in
// one block and are decoded only when the view asks for an item, so the list
// holds little more than the texts' own bytes, and no object per item.
#pragma once

#include "gds_reader.h"

#include <QAbstractListModel>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class TEntryList {
public:
    // The most entries a preview takes: far beyond real word libraries, yet
    // few enough to preview at once. A larger file is refused, so choosing a
    // huge file by mistake costs neither time nor memory.
    static constexpr std::size_t maxEntries = 2'000'000;

    // Makes room for about `entries` entries up front, so a big library is
    // not copied again and again while it grows.
    void reserve(std::size_t entries);

    // Throws std::length_error when the list cannot take another entry.
    void append(std::string_view word, std::string_view meaning);
    void append(const ciku::TWordEntry& entry) { append(entry.word, entry.meaning); }

    std::size_t size() const { return lengths_.size() / 2; }
    std::string_view word(std::size_t index) const { return text(2 * index); }
    std::string_view meaning(std::size_t index) const { return text(2 * index + 1); }

    static constexpr int itemsPerEntry = 3;

private:
    void appendText(std::string_view text);
    std::string_view text(std::size_t slot) const;

    // Texts are found from the start of their block and the lengths before
    // them: one byte per text instead of one offset keeps the list small.
    static constexpr std::size_t textsPerBlock = 64;

    std::string bytes_;                    // all words and meanings, back to back
    std::vector<std::uint8_t> lengths_;    // each text's length (at most 39 bytes)
    std::vector<std::size_t> blockStarts_; // where each block of texts starts in bytes_
};

// What reading a library for the preview gave.
struct TEntryReading {
    enum class TOutcome { complete, tooManyEntries, readFailed };
    TOutcome outcome = TOutcome::complete;
    std::error_code readError; // why reading failed, with readFailed
    TEntryList entries;        // every entry of the library, when complete
};

// Reads every entry that `reader` (an opened TGdsReader past its header, or
// anything with its nextEntry and readError) has left, at most `limit`.
// `expectedRecords`, from the file's size, sizes the list up front, and a
// library it already shows to be too long is refused before any reading.
template <class Reader>
TEntryReading readEntries(Reader& reader, std::uint64_t expectedRecords,
                          std::size_t limit = TEntryList::maxEntries)
{
    TEntryReading reading;
    if (expectedRecords > limit) {
        reading.outcome = TEntryReading::TOutcome::tooManyEntries;
        return reading;
    }
    reading.entries.reserve(static_cast<std::size_t>(expectedRecords));
    ciku::TWordEntryView entry;
    while (reader.nextEntry(entry)) {
        // A file that grows while it is read, or a device, ends here.
        if (reading.entries.size() == limit) {
            reading.outcome = TEntryReading::TOutcome::tooManyEntries;
            reading.entries = {};
            return reading;
        }
        reading.entries.append(entry.word, entry.meaning);
    }
    if (reader.readError()) {
        reading.outcome = TEntryReading::TOutcome::readFailed;
        reading.readError = reader.readError();
        reading.entries = {};
    }
    return reading;
}

// Library text, GBK bytes as the reader gives them, as the window shows it:
// the list's items and the library's title.
QString textFromGbk(std::string_view gbk);

class TEntryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(TEntryList entries);
    void clear() { setEntries({}); }

    // The text of list item `row` as GBK bytes.
    std::string_view itemBytes(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Finds items as the base class does, but compares a plain ASCII prefix
    // (what type-ahead in the list looks for) with the items' bytes: decoding
    // millions of items for a letter that starts none of them takes seconds.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchStartsWith | Qt::MatchWrap) const override;

    static constexpr int itemHeight = 12;

private:
    TEntryList entries_;
};
