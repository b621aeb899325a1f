#include "entry_list_model.h"

#include "platform.h"

#include <QSize>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

void TEntryList::reserve(std::size_t entries)
{
    // Room for the longest texts costs only address space until it is written.
    constexpr std::size_t longestEntry = ciku::longestWord + ciku::longestMeaning;
    entries = std::min<std::size_t>(entries, INT_MAX / itemsPerEntry);
    try {
        bytes_.reserve(entries * longestEntry);
        lengths_.reserve(entries * 2);
        blockStarts_.reserve(entries * 2 / textsPerBlock + 1);
    } catch (const std::bad_alloc&) {
        // Only a head start: the list still grows as entries arrive.
    }
}

void TEntryList::append(const ciku::TWordEntry& entry)
{
    // The view counts its items in an int; a text's length must fit its byte.
    if (size() >= static_cast<std::size_t>(INT_MAX / itemsPerEntry) ||
        entry.word.size() > UINT8_MAX || entry.meaning.size() > UINT8_MAX)
        throw std::length_error("Unable to insert a line");
    appendText(entry.word);
    appendText(entry.meaning);
}

void TEntryList::appendText(std::string_view text)
{
    if (lengths_.size() % textsPerBlock == 0)
        blockStarts_.push_back(bytes_.size());
    bytes_ += text;
    lengths_.push_back(static_cast<std::uint8_t>(text.size()));
}

std::string_view TEntryList::text(std::size_t slot) const
{
    const std::size_t block = slot / textsPerBlock;
    std::size_t begin = blockStarts_[block];
    for (std::size_t before = block * textsPerBlock; before < slot; ++before)
        begin += lengths_[before];
    return std::string_view(bytes_).substr(begin, lengths_[slot]);
}

void TEntryListModel::setEntries(TEntryList entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

std::string_view TEntryListModel::itemBytes(int row) const
{
    const auto entry = static_cast<std::size_t>(row / TEntryList::itemsPerEntry);
    switch (row % TEntryList::itemsPerEntry) {
    case 0:
        return entries_.word(entry);
    case 1:
        return entries_.meaning(entry);
    default:
        return {};
    }
}

int TEntryListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(entries_.size()) * TEntryList::itemsPerEntry;
}

QVariant TEntryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(ciku::platform::decodeGbkToUtf8(itemBytes(index.row())));
    case Qt::SizeHintRole:
        return QSize(0, itemHeight);
    default:
        return {};
    }
}
