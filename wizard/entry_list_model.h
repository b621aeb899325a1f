// The preview list's contents: every extracted entry shown as three items
// (word, meaning, an empty item). Entries stay as the library's GBK bytes in
// one block and are decoded only when the view asks for an item, so a library
// of a million entries costs a few dozen megabytes and no per-item objects.
#pragma once

#include "gds_reader.h"

#include <QAbstractListModel>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TEntryList {
public:
    // Makes room for about `entries` entries up front, so a big library is
    // not copied again and again while it grows.
    void reserve(std::size_t entries);

    // Throws std::length_error when the list cannot take another entry.
    void append(const ciku::TWordEntry& entry);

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

class TEntryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(TEntryList entries);
    void clear() { setEntries({}); }
    const TEntryList& entries() const { return entries_; }

    // The text of list item `row` as GBK bytes.
    std::string_view itemBytes(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    static constexpr int itemHeight = 12;

private:
    TEntryList entries_;
};
