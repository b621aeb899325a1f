#include "entry_list_model.h"

#include "platform/platform.h"

#include <QSize>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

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

void TEntryList::append(std::string_view word, std::string_view meaning)
{
    // The view counts its items in an int; a text's length must fit its byte.
    if (size() >= static_cast<std::size_t>(INT_MAX / itemsPerEntry) || word.size() > UINT8_MAX ||
        meaning.size() > UINT8_MAX)
        throw std::length_error("Unable to insert a line");
    appendText(word);
    appendText(meaning);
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
    // The old entries leave with the argument: a plain move assignment could
    // keep their memory, and the next list would come on top of it.
    std::swap(entries_, entries);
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

QString textFromGbk(std::string_view gbk)
{
    return QString::fromUtf8(ciku::platform::decodeGbkToUtf8(gbk));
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
        return textFromGbk(itemBytes(index.row()));
    case Qt::SizeHintRole:
        return QSize(0, itemHeight);
    default:
        return {};
    }
}

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `bytes` starts with the ASCII text `prefix`. An ASCII byte is the
// same character in GBK, and no other byte decodes to one.
bool startsWith(std::string_view bytes, std::string_view prefix, bool caseSensitive)
{
    if (bytes.size() < prefix.size())
        return false;
    if (caseSensitive)
        return bytes.substr(0, prefix.size()) == prefix;
    return std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

} // namespace

QModelIndexList TEntryListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                       int hits, Qt::MatchFlags flags) const
{
    const QString text = value.toString();
    // Printable ASCII only: control bytes may be shown as other characters.
    const bool asciiPrefix = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7F;
    });
    if (role != Qt::DisplayRole || (flags & Qt::MatchTypeMask) != Qt::MatchStartsWith ||
        !asciiPrefix || !start.isValid() || start.model() != this || start.parent().isValid())
        return QAbstractListModel::match(start, role, value, hits, flags);

    const std::string prefix = text.toStdString();
    const bool caseSensitive = flags.testFlag(Qt::MatchCaseSensitive);
    const int rows = rowCount();
    const int first = start.row();
    const int searched = flags.testFlag(Qt::MatchWrap) ? rows : rows - first;
    QModelIndexList found;
    for (int i = 0; i < searched && (hits < 0 || found.size() < hits); ++i) {
        const int row = (first + i) % rows;
        if (startsWith(itemBytes(row), prefix, caseSensitive))
            found << index(row);
    }
    return found;
}
