// How the preview list draws an item: the library's text whole, control
// characters as visible symbols, and the glyphs fitted into the fixed item
// height, so descenders and tall Chinese characters are never cut.
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// Control characters (below U+0020, and DEL) replaced by their visible
// symbols from Unicode's control pictures: LF becomes "␊", TAB "␉".
QString showControlCharacters(QString text);

class TEntryItemDelegate : public QStyledItemDelegate {
public:
    TEntryItemDelegate(int itemHeight, QObject* parent);

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The font items are drawn in, for a view whose font is `viewFont`: the
    // largest size up to that font's at which the glyphs fit the item height.
    QFont itemFont(const QFont& viewFont) const { return placement(viewFont).font; }

private:
    struct Placement {
        QFont font;
        qreal baseline = 0; // from the item's top
    };
    const Placement& placement(const QFont& viewFont) const;

    int itemHeight_;
    // Measuring a font takes longer than drawing a screenful of items.
    mutable QFont measuredFont_;
    mutable Placement measured_;
    mutable bool hasMeasured_ = false;
};
