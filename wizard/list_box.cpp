/*
 * A one-column list view over a model's rows, all of one fixed height, that scrolls by whole rows:
 * the vertical scroll bar's value is the first row shown. rowRect turns a row into its place in
 * the viewport relative to that row, and visualRect, visualRegionForSelection and painting all go
 * through it, while indexAt, setSelection and painting divide pixels by the item height to get
 * back to rows. updateGeometries keeps the scroll range to the row count less the rows that fit.
 * Focus and selection changes are reported to screen readers with accessibility events.
 */
#include "list_box.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>

TListBox::TListBox(QWidget* parent) : QAbstractItemView(parent)
{
    setSelectionMode(SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Per item, so that the scroll bar counts rows and not pixels, which the rest of the class
    // relies on.
    setVerticalScrollMode(ScrollPerItem);
}

void TListBox::setItemHeight(int height)
{
    // At least 1, as the height divides pixels in wholeRowsShown, indexAt, setSelection and
    // paintEvent.
    itemHeight_ = std::max(1, height);
    updateGeometries();
    viewport()->update();
}

int TListBox::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TListBox::firstShownRow() const
{
    return verticalScrollBar()->value();
}

int TListBox::wholeRowsShown() const
{
    // At least 1 even when the viewport is lower than one row, so page steps and page moves still
    // advance; e.g. 50 pixels at 20 a row shows 2 whole rows.
    return std::max(1, viewport()->height() / itemHeight_);
}

QRect TListBox::rowRect(int row) const
{
    // Far-off rows get a far-off place, without overflowing.
    const long long top = static_cast<long long>(row - firstShownRow()) * itemHeight_;
    // E.g. row 10 with row 4 first and 20 pixels a row is at 120. Half the int range leaves room
    // to add the height without overflow.
    const int clampedTop = static_cast<int>(std::clamp<long long>(top, INT_MIN / 2, INT_MAX / 2));
    return QRect(0, clampedTop, viewport()->width(), itemHeight_);
}

QRect TListBox::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    return rowRect(index.row());
}

void TListBox::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int first = firstShownRow();
    const int shown = wholeRowsShown();
    int top = first;
    switch (hint) {
    case EnsureVisible:
        // E.g. with row 0 first and 5 shown, row 7 makes row 3 the first, so rows 3 to 7 show; a
        // top out of range is bounded by the scroll bar.
        if (row < first)
            top = row;
        else if (row >= first + shown)
            top = row - shown + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    }
    verticalScrollBar()->setValue(top);
}

QModelIndex TListBox::indexAt(const QPoint& point) const
{
    // A point left of, right of or above the rows is on no item; one below the last row is caught
    // by the row count.
    if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    // Long long, so that a large first row plus the offset cannot overflow before the comparison.
    const long long row = firstShownRow() + static_cast<long long>(point.y() / itemHeight_);
    if (row >= rowCount())
        return {};
    return model()->index(static_cast<int>(row), 0, rootIndex());
}

void TListBox::reset()
{
    QAbstractItemView::reset();
    // New contents: the scroll range follows at once, at no cost.
    updateGeometries();
}

QModelIndex TListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current item, any move lands on the first row.
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= wholeRowsShown();
        break;
    case MovePageDown:
        row += wholeRowsShown();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    // There is one column, so sideways keys keep the row.
    case MoveLeft:
    case MoveRight:
        break;
    }
    // Moves past either end stop there; e.g. page down from row 8 of 10 with 5 shown gives 13,
    // kept at 9.
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

int TListBox::horizontalOffset() const
{
    return 0;
}

int TListBox::verticalOffset() const
{
    return firstShownRow() * itemHeight_;
}

bool TListBox::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void TListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = rowCount();
    const QRect area = rect.normalized();
    // E.g. a rectangle from y 25 with row 3 first and 20 pixels a row starts at row 4.
    const int first = firstShownRow() + std::max(0, area.top()) / itemHeight_;
    const int last = std::min(rows - 1, firstShownRow() + std::max(0, area.bottom()) / itemHeight_);
    // A rectangle below the last row still applies the command with nothing, so that a clearing
    // command clears.
    if (first > last) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(model()->index(first, 0, rootIndex()),
                                            model()->index(last, 0, rootIndex())),
                             command);
}

QRegion TListBox::visualRegionForSelection(const QItemSelection& selection) const
{
    const int first = firstShownRow();
    // One past the whole rows, which takes in a partly shown row at the bottom.
    const int last = first + wholeRowsShown();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        // Only ranges of this list's rows in the first column are drawn.
        if (range.parent() != rootIndex() || range.left() > 0)
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += rowRect(top).united(rowRect(bottom));
    }
    return region;
}

void TListBox::updateGeometries()
{
    const int shown = wholeRowsShown();
    // The highest value puts the last row at the bottom; e.g. 12 rows with 5 shown scroll from 0
    // to 7.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void TListBox::scrollContentsBy(int, int)
{
    // A scroll moves by whole rows and every row's place changes, so the viewport is redrawn
    // rather than shifted.
    viewport()->update();
}

void TListBox::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Kept, as the option is reused and each row starts from the view's own state.
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();

    const QRect area = event->rect();
    const int first = firstShownRow() + std::max(0, area.top()) / itemHeight_;
    // Only the rows the damaged area touches, up to the last row.
    const int last = std::min(rowCount() - 1, firstShownRow() + area.bottom() / itemHeight_);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = rowRect(row);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void TListBox::announceCurrent(int row)
{
    // Only while the list has the focus, so that changes made elsewhere are not read out as a move
    // of the focus.
    if (!hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

void TListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid())
        announceCurrent(current.row());
}

void TListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    // One event per item; a range of many items at once gets one for the list.
    const auto announce = [this](const QItemSelection& selection, QAccessible::Event kind) {
        for (const QItemSelectionRange& range : selection) {
            QAccessibleEvent event(this, range.height() == 1 ? kind : QAccessible::SelectionWithin);
            if (range.height() == 1)
                event.setChild(range.top());
            QAccessible::updateAccessibility(&event);
        }
    };
    announce(deselected, QAccessible::SelectionRemove);
    announce(selected, QAccessible::SelectionAdd);
}

void TListBox::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    // The list itself is announced once this returns; its current item after it.
    if (currentIndex().isValid())
        QTimer::singleShot(0, this, [this] {
            // Checked again, as the current item may be cleared before the queued call runs.
            if (currentIndex().isValid())
                announceCurrent(currentIndex().row());
        });
}
