// A list box: one column of items of one fixed height. Where an item lies is
// its row times that height, so the view lays out in constant time and keeps
// nothing per item; a list of millions of items shows as fast as one of ten.
// It scrolls by whole items, as list boxes do. Assistive technology sees it
// as a one-column table (list_box_accessible.h): a named cell per item, the
// current and the selected item, and an event for every move of either.
#pragma once

#include <QAbstractItemView>


class TListBox : public QAbstractItemView {
    Q_OBJECT

public:
    explicit TListBox(QWidget* parent = nullptr);

    int itemHeight() const { return itemHeight_; }
    void setItemHeight(int height);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int rowCount() const;
    // Tells assistive technology that item `row` took the focus.
    void announceCurrent(int row);
    int firstShownRow() const;
    // Items that fit wholly into the viewport (at least one).
    int wholeRowsShown() const;
    // The item `row` would occupy, relative to the viewport.
    QRect rowRect(int row) const;

    int itemHeight_ = 12;
};
