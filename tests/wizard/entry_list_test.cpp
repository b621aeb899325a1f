// The preview's compact entry list finds every text again, across blocks;
// reading for it stops cleanly at a read error and at its limit; the list box
// shows any number of items without visiting them all.
#include "accessible_events.h"
#include "entry_list_model.h"
#include "list_box.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QAccessible>

#include <string>
#include <vector>

namespace {

// Each entry added to TEntryList must come back unchanged by its index. The model turns each entry
// into three rows: the word, the meaning and an empty row, so row 3*i holds entry i's word.
TEST(EntryList, GivesBackEveryEntryAndThreeItemsEach)
{
    TEntryList list;
    std::vector<ciku::TWordEntry> added;
    // Lengths vary from 0 to the longest, over several blocks of texts.
    for (std::size_t i = 0; i < 300; ++i) {
        // Entry i has a word made of i % 30 copies of one letter, and a meaning made of its number
        // followed by i % 37 non-ASCII bytes. For i = 299 that is 29 letters 'n' and "299" plus
        // three bytes, so both empty words and long ones occur.
        added.push_back({std::string(i % 30, static_cast<char>('a' + i % 26)),
                         std::to_string(i) + std::string(i % 37, '\xB0')});
        list.append(added.back());
    }
    ASSERT_EQ(list.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        ASSERT_EQ(list.word(i), added[i].word) << i;
        ASSERT_EQ(list.meaning(i), added[i].meaning) << i;
    }

    TEntryListModel model;
    model.setEntries(std::move(list));
    // 300 entries times three rows each.
    ASSERT_EQ(model.rowCount(), 900);
    EXPECT_EQ(model.itemBytes(3 * 299), added[299].word);
    EXPECT_EQ(model.itemBytes(3 * 299 + 1), added[299].meaning);
    // The third row of every entry holds no text.
    EXPECT_EQ(model.itemBytes(3 * 299 + 2), "");
}

// Type-ahead's search compares bytes; it must find what the decoded texts would.
TEST(EntryList, FindsItemsAsTheirShownTextsWould)
{
    TEntryList list;
    list.append("Apple", "n. \xC6\xBB\xB9\xFB"); // n. 苹果
    list.append("apply", "v. ask");
    list.append("\xB0\xA1" "b", "pear");       // 啊b: no ASCII start
    list.append("zoo", "Nothing");
    TEntryListModel model;
    model.setEntries(std::move(list));

    // One type-ahead query: the text, the row it starts from, how many hits to return (-1 for all,
    // as Qt's match takes it) and the match flags.
    struct Search {
        QString text;
        int startRow;
        int hits;
        Qt::MatchFlags flags;
    };
    const Qt::MatchFlags startsWith = Qt::MatchStartsWith;
    // With four entries the model has twelve rows: 0 "Apple", 1 the noun's meaning, 3 "apply", 4
    // "v. ask", 6 the non-ASCII word, 7 "pear", 9 "zoo" and 10 "Nothing", with every third row
    // from 2 empty. The searches cover case, wrapping past row 11, a start row inside the list, an
    // empty text, a decoded non-ASCII prefix and a contains match.
    const std::vector<Search> searches = {
        {"ap", 0, -1, startsWith},
        {"AP", 2, 1, startsWith | Qt::MatchWrap},
        {"ap", 2, 1, startsWith},
        {"Ap", 0, -1, startsWith | Qt::MatchCaseSensitive},
        {"n", 5, -1, startsWith | Qt::MatchWrap},
        {"b", 0, -1, startsWith},
        {"q", 0, 1, startsWith | Qt::MatchWrap},
        {"", 10, 2, startsWith | Qt::MatchWrap},
        {QStringLiteral("n. 苹"), 0, 1, startsWith}, // decoded by the base class
        {"ple", 0, -1, Qt::MatchContains},
    };
    const auto rows = [](const QModelIndexList& indexes) {
        std::vector<int> found;
        for (const QModelIndex& index : indexes)
            found.push_back(index.row());
        return found;
    };
    for (const Search& search : searches) {
        SCOPED_TRACE(search.text.toStdString() + " from row " + std::to_string(search.startRow));
        const QModelIndex start = model.index(search.startRow);
        const auto expected = rows(
            model.QAbstractListModel::match(start, Qt::DisplayRole, search.text, search.hits, search.flags));
        EXPECT_EQ(rows(model.match(start, Qt::DisplayRole, search.text, search.hits, search.flags)),
                  expected);
    }
    // A fixed check besides the comparison: "n" from row 0, without wrap and without case
    // sensitivity, hits row 1 ("n. ...") and row 10 ("Nothing").
    EXPECT_EQ(rows(model.match(model.index(0), Qt::DisplayRole, "n", -1, startsWith)),
              (std::vector<int>{1, 10}));
}

// Yields `records` entries, then ends, or fails with `error` if one is set.
class FakeReader {
public:
    // records counts the entries to yield; an empty error means the reading ends without failure.
    FakeReader(std::size_t records, std::error_code error = {}) : records_(records), error_(error) {}

    bool nextEntry(ciku::TWordEntryView& entry)
    {
        // The error is reported only once the reader has run out, so readError() stays empty while
        // entries are still coming.
        if (served_ == records_) {
            readError_ = error_;
            return false;
        }
        // text_ is a member so that the word's characters are still there after the call returns;
        // each call overwrites them. served_ counts only the calls that yielded an entry.
        text_ = "word" + std::to_string(served_++);
        entry.word = text_;
        entry.meaning = "meaning";
        return true;
    }
    std::error_code readError() const { return readError_; }

    // Public so the test can see how many entries the reading took.
    std::size_t served_ = 0;

private:
    std::size_t records_;
    std::error_code error_;
    std::error_code readError_;
    std::string text_;
};

struct ReadingCase {
    const char* name;
    std::size_t records;       // what the reader yields
    std::uint64_t expected;    // what the file's size promised
    std::error_code readError; // after the last record
    TEntryReading::TOutcome outcome;
    std::size_t served; // records the reading asked for
};

TEST(ReadingEntries, StopsCleanlyAtItsLimitAndAtAReadError)
{
    using Outcome = TEntryReading::TOutcome;
    constexpr std::size_t limit = 4;
    const std::error_code ioError = std::make_error_code(std::errc::io_error);
    // With a limit of 4, a promised size of 5 fails before any read. A promised size of 2, or an
    // unknown size (0), over nine records fails after five entries, one past the limit, which
    // shows the list is too long. Exactly four entries ends with a fifth call that yields nothing,
    // so that reading is complete with four served.
    const std::vector<ReadingCase> cases = {
        {"whole library", 3, 3, {}, Outcome::complete, 3},
        {"exactly the limit", 4, 4, {}, Outcome::complete, 4},
        {"empty library", 0, 0, {}, Outcome::complete, 0},
        {"size says too long: nothing read", 9, 5, {}, Outcome::tooManyEntries, 0},
        {"grows past the limit while read", 9, 2, {}, Outcome::tooManyEntries, 5},
        {"size unknown, past the limit", 9, 0, {}, Outcome::tooManyEntries, 5},
        {"read fails part-way", 2, 4, ioError, Outcome::readFailed, 2},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReader reader(c.records, c.readError);
        // readEntries gets the reader, the promised count and the limit. It returns the outcome,
        // any read error and the entries it kept.
        const TEntryReading reading = readEntries(reader, c.expected, limit);
        EXPECT_EQ(reading.outcome, c.outcome);
        EXPECT_EQ(reader.served_, c.served);
        EXPECT_EQ(reading.readError, c.readError);
        // Only a complete reading has entries to show.
        EXPECT_EQ(reading.entries.size(), c.outcome == Outcome::complete ? c.records : 0u);
        if (c.outcome == Outcome::complete && c.records > 0) {
            // The last entry kept carries the reader's last word.
            EXPECT_EQ(reading.entries.word(c.records - 1), "word" + std::to_string(c.records - 1));
        }
    }
}

// Three million items that count how often they are asked for.
class CountingModel : public QAbstractListModel {
public:
    // Mutable because data() is const; it counts every call from the view, its accessibility and
    // the tests.
    mutable long long asked = 0;

    // Only the root has children, so this is a flat list of three million rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3'000'000; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++asked;
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }
};

class ListBox : public ::testing::Test {
protected:
    ListBox()
    {
        box.setModel(&model);
        // Every item is 12 pixels high; the tests below locate rows by multiples of 12.
        box.setItemHeight(12);
        box.resize(425, 193);
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    }

    // How many whole items fit in the viewport; a viewport 180 pixels high would give 15.
    int shownRows() const { return box.viewport()->height() / 12; }

    CountingModel model;
    TListBox box;
};

TEST_F(ListBox, ShowsMillionsOfItemsAskingOnlyForThoseOnScreen)
{
    // Painting now makes the view ask for data, so the count checked at the end includes a real
    // paint.
    box.viewport()->repaint();
    const int rows = model.rowCount();
    // The scroll bar counts items, not pixels: its maximum is the first row of the last full
    // screen.
    EXPECT_EQ(box.verticalScrollBar()->maximum(), rows - shownRows());
    EXPECT_EQ(box.visualRect(model.index(1)), QRect(0, 12, box.viewport()->width(), 12));
    // y = 25 falls in the band from 24 to 35, which is row 2.
    EXPECT_EQ(box.indexAt(QPoint(5, 25)).row(), 2);

    // Scrolling to the last item places it in the last whole row slot at the bottom.
    box.scrollTo(model.index(rows - 1));
    box.viewport()->repaint();
    EXPECT_EQ(box.verticalScrollBar()->value(), rows - shownRows());
    EXPECT_EQ(box.visualRect(model.index(rows - 1)).bottom(), shownRows() * 12 - 1);
    EXPECT_EQ(box.indexAt(QPoint(5, 1)).row(), rows - shownRows());
    // Any strip below the last whole row holds no item.
    EXPECT_FALSE(box.indexAt(QPoint(5, shownRows() * 12 + 1)).isValid());
    // A few dozen items per paint, whatever the list's length.
    EXPECT_LT(model.asked, 100 * shownRows());
}

TEST_F(ListBox, KeysMoveTheCurrentItemAndKeepItInView)
{
    // Starts from row 0 so that each press below moves from a known row.
    box.setCurrentIndex(model.index(0));
    const auto press = [this](Qt::Key key) {
        QTest::keyClick(&box, key);
        return box.currentIndex().row();
    };
    EXPECT_EQ(press(Qt::Key_Down), 1);
    EXPECT_EQ(press(Qt::Key_Up), 0);
    // Up on the first row stays there.
    EXPECT_EQ(press(Qt::Key_Up), 0);
    // Page Down moves by one screen of whole rows.
    EXPECT_EQ(press(Qt::Key_PageDown), shownRows());
    EXPECT_EQ(press(Qt::Key_End), model.rowCount() - 1);
    EXPECT_EQ(box.verticalScrollBar()->value(), model.rowCount() - shownRows());
    // Page Up from the last row moves back one screen.
    EXPECT_EQ(press(Qt::Key_PageUp), model.rowCount() - 1 - shownRows());
    EXPECT_EQ(press(Qt::Key_Home), 0);
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);

    // A click selects the item under the mouse, and only that one.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, 3 * 12 + 4));
    EXPECT_EQ(box.selectionModel()->selectedIndexes(), QModelIndexList{model.index(3)});
}

// A one-column table, a row per item: what a screen reader reads in one
// call, where it would count a list's items one by one.
TEST_F(ListBox, IsATableOfNamedRowsToAssistiveTechnology)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::Table);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), model.rowCount());
    EXPECT_EQ(table->columnCount(), 1);
    // childCount reports all three million rows, while the count of items asked for stays small
    // below.
    EXPECT_EQ(list->childCount(), model.rowCount());
    for (const int row : {0, 1, model.rowCount() - 1}) {
        SCOPED_TRACE(row);
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::Cell);
        EXPECT_EQ(item->text(QAccessible::Name), QString::number(row));
        EXPECT_EQ(list->indexOfChild(item), row);
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->child(row), item); // the same item every time it is asked for
        EXPECT_EQ(table->cellAt(row, 0), item);
        ASSERT_NE(item->tableCellInterface(), nullptr);
        EXPECT_EQ(item->tableCellInterface()->rowIndex(), row);
        EXPECT_EQ(item->tableCellInterface()->table(), list);
    }
    // One past the last row and a second column both give no cell.
    EXPECT_EQ(list->child(model.rowCount()), nullptr);
    EXPECT_EQ(table->cellAt(0, 1), nullptr);
    // Items are made when asked for, not one per row.
    EXPECT_LT(model.asked, 1000);

    // The item under a point, and the current item as the child with the focus.
    const QRect third = list->child(2)->rect();
    // The centre of the third cell's rectangle, as rect() gives it, leads childAt back to that
    // same cell.
    EXPECT_EQ(list->childAt(third.center().x(), third.center().y()), list->child(2));
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.setFocus();
    // Setting the current index with ClearAndSelect both focuses and selects row 5, and leaves row
    // 4 unselected.
    box.selectionModel()->setCurrentIndex(model.index(5), QItemSelectionModel::ClearAndSelect);
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild(), list->child(5));
    EXPECT_TRUE(list->child(5)->state().focused);
    EXPECT_TRUE(list->child(5)->state().selected);
    EXPECT_FALSE(list->child(4)->state().selected);
    EXPECT_EQ(table->selectedRows(), QList<int>{5});
    EXPECT_TRUE(table->isRowSelected(5));
    // The view still shows the top rows, so the last row is off screen.
    EXPECT_TRUE(list->child(model.rowCount() - 1)->state().offscreen);
}

TEST_F(ListBox, AnnouncesEveryMoveOfTheCurrentAndTheSelectedItem)
{
    // Without a listening bridge these events are not checked, and the test is skipped.
    if (!assistiveTechnologyListens())
        GTEST_SKIP() << "no bridge to assistive technology here; tests/wizard/with-at-spi.sh runs this";
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.setFocus();
    box.setCurrentIndex(model.index(0));
    struct Move {
        Qt::Key key;
        int row;
    };
    const int last = model.rowCount() - 1;
    // Each move gives the row it must reach; Up from row shownRows() lands one row above it.
    const std::vector<Move> moves = {{Qt::Key_Down, 1},          {Qt::Key_End, last},
                                     {Qt::Key_Home, 0},          {Qt::Key_PageDown, shownRows()},
                                     {Qt::Key_Up, shownRows() - 1}};
    // The row that was current before each move, which that move must announce as deselected.
    int previous = 0;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.row);
        // A new recorder made just before each press, so the events checked are the ones that
        // press caused.
        TAccessibleEvents events;
        QTest::keyClick(&box, move.key);
        ASSERT_EQ(box.currentIndex().row(), move.row);
        const auto focus = events.of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(focus[0].object, &box);
        // The Focus event names the list box as its object and the new row as its child.
        EXPECT_EQ(focus[0].child, move.row);
        const auto added = events.of(QAccessible::SelectionAdd);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].child, move.row);
        const auto removed = events.of(QAccessible::SelectionRemove);
        // The first move selects without deselecting: nothing was selected.
        if (&move != &moves.front()) {
            ASSERT_EQ(removed.size(), 1u);
            EXPECT_EQ(removed[0].child, previous);
        }
        previous = move.row;
    }
}

} // namespace
