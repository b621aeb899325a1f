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

private:
    // The font items are drawn in (the largest size up to the view's font
    // size at which the glyphs fit the item) and where the baseline goes.
    struct TPlacement {
        QFont viewFont;
        qreal scale = 0;  // device pixels per pixel
        QFont font;
        int baseline = 0; // device pixels below the item's top
    };
    const TPlacement& placement(const QFont& viewFont, qreal scale) const;

    int itemHeight_;
    // Fonts are measured by drawing, once per font and scale.
    mutable TPlacement measured_;
};
