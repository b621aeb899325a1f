#include "list_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace {

// One item of the list as assistive technology sees it: a cell of a
// one-column table, its row the item's. It follows its item while rows come
// and go, and turns invalid when the item goes.
class TListItemAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TListItemAccessible(TListBox* list, const QModelIndex& index) : list_(list), index_(index) {}

    const TListBox* list() const { return list_; }
    int row() const { return index_.row(); }

    bool isValid() const override { return list_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return list_ ? QAccessible::queryAccessibleInterface(list_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Cell; }

    // The text as the list shows it; an empty item is "空" (blank), the word
    // a screen reader says for an empty line. Left empty, it is read as
    // nothing at all, and a user moving onto it cannot tell that they moved.
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        const QVariant value = index_.data(Qt::DisplayRole);
        const auto* delegate = qobject_cast<const QStyledItemDelegate*>(list_->itemDelegateForIndex(index_));
        const QString shown = delegate ? delegate->displayText(value, list_->locale()) : value.toString();
        return shown.isEmpty() ? QStringLiteral("空") : shown;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect area = list_->visualRect(index_);
        return QRect(list_->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.disabled = !list_->isEnabled();
        state.invisible = !list_->isVisible();
        state.offscreen = !list_->viewport()->rect().intersects(list_->visualRect(index_));
        state.selected = isSelected();
        state.focused = list_->hasFocus() && list_->currentIndex() == QModelIndex(index_);
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                       : nullptr;
    }

    // Its place in the table: row `row()`, the only column.
    bool isSelected() const override
    {
        return isValid() && list_->selectionModel() && list_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<TListBox> list_;
    QPersistentModelIndex index_;
};

// The list as a one-column table: one row per item, the current item as the
// cell with the focus. A screen reader asks a table for its size in one
// call, where it counts a list's items one by one; so a table of a million
// rows is read as fast as one of ten. Cells are made when asked for, so the
// rows cost nothing until a screen reader looks at some of them.
class TListBoxAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TListBoxAccessible(TListBox* list) : QAccessibleWidget(list, QAccessible::Table) {}

    ~TListBoxAccessible() override
    {
        for (const auto& [row, id] : items_)
            QAccessible::deleteAccessibleInterface(id);
    }

    TListBox* list() const { return static_cast<TListBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return rowCount(); }

    QAccessibleInterface* child(int row) const override
    {
        if (row < 0 || row >= rowCount())
            return nullptr;
        if (const auto known = items_.find(row); known != items_.end()) {
            auto* item = static_cast<TListItemAccessible*>(QAccessible::accessibleInterface(known->second));
            if (item && item->isValid() && item->row() == row)
                return item;
            // Its item went, or moved to another row.
            QAccessible::deleteAccessibleInterface(known->second);
            items_.erase(known);
        }
        auto* item = new TListItemAccessible(list(), list()->model()->index(row, 0, list()->rootIndex()));
        items_.emplace(row, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const TListItemAccessible*>(child);
        return item && item->isValid() && item->list() == list() ? item->row() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

    // The table: as many rows as the list has items, one column, no headers.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        return column == 0 ? child(row) : nullptr;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows())
            cells << child(row);
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override
    {
        const QAbstractItemModel* model = list()->model();
        return model ? model->rowCount(list()->rootIndex()) : 0;
    }
    QList<int> selectedColumns() const override { return {}; }
    // The list takes one item at a time, so this is a row or none.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel* selection = list()->selectionModel()) {
            for (const QItemSelectionRange& range : selection->selection()) {
                for (int row = range.top(); row <= range.bottom(); ++row)
                    rows << row;
            }
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QItemSelectionModel* selection = list()->selectionModel();
        return selection && selection->isRowSelected(row, list()->rootIndex());
    }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount() || !list()->selectionModel())
            return false;
        list()->selectionModel()->select(list()->model()->index(row, 0, list()->rootIndex()),
                                         QItemSelectionModel::ClearAndSelect);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        if (row < 0 || row >= rowCount() || !list()->selectionModel())
            return false;
        list()->selectionModel()->select(list()->model()->index(row, 0, list()->rootIndex()),
                                         QItemSelectionModel::Deselect);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Cells find their rows through their model indexes; nothing to follow here.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    mutable std::unordered_map<int, QAccessible::Id> items_;
};

} // namespace

QAccessibleInterface* listBoxAccessible(TListBox* list)
{
    return new TListBoxAccessible(list);
}

TListBox::TListBox(QWidget* parent) : QAbstractItemView(parent)
{
    setSelectionMode(SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerItem);
}

void TListBox::setItemHeight(int height)
{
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
    return std::max(1, viewport()->height() / itemHeight_);
}

QRect TListBox::rowRect(int row) const
{
    // Far-off rows get a far-off place, without overflowing.
    const long long top = static_cast<long long>(row - firstShownRow()) * itemHeight_;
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
    if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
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
    case MoveLeft:
    case MoveRight:
        break;
    }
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
    const int first = firstShownRow() + std::max(0, area.top()) / itemHeight_;
    const int last = std::min(rows - 1, firstShownRow() + std::max(0, area.bottom()) / itemHeight_);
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
    const int last = first + wholeRowsShown();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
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
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void TListBox::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TListBox::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();

    const QRect area = event->rect();
    const int first = firstShownRow() + std::max(0, area.top()) / itemHeight_;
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
            if (currentIndex().isValid())
                announceCurrent(currentIndex().row());
        });
}
