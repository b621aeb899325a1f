#include "list_box_accessible.h"

#include "list_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QStyledItemDelegate>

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
