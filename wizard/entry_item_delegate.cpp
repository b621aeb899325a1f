#include "entry_item_delegate.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

// Descenders and the tallest Chinese glyphs and brackets: together they
// span the height that every item's text needs.
const QString inkSample = QStringLiteral("gjpqy（国鬱）");
constexpr int smallestPixelSize = 8;

} // namespace

QString showControlCharacters(QString text)
{
    for (QChar& character : text) {
        const char16_t code = character.unicode();
        if (code < 0x20)
            character = QChar(static_cast<char16_t>(0x2400 + code));
        else if (code == 0x7F)
            character = QChar(static_cast<char16_t>(0x2421));
    }
    return text;
}

TEntryItemDelegate::TEntryItemDelegate(int itemHeight, QObject* parent)
    : QStyledItemDelegate(parent), itemHeight_(itemHeight)
{
}

QString TEntryItemDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    return showControlCharacters(QStyledItemDelegate::displayText(value, locale));
}

const TEntryItemDelegate::Placement& TEntryItemDelegate::placement(const QFont& viewFont) const
{
    if (hasMeasured_ && measuredFont_ == viewFont)
        return measured_;
    QFont font = viewFont;
    QRectF ink;
    for (int pixels = QFontInfo(viewFont).pixelSize(); pixels >= smallestPixelSize; --pixels) {
        font.setPixelSize(pixels);
        ink = QFontMetricsF(font).tightBoundingRect(inkSample);
        if (ink.height() <= itemHeight_)
            break;
    }
    // The ink centred in the item; ink.top() is the height above the baseline, negative.
    measured_ = {font, std::floor((itemHeight_ - ink.height()) / 2) - ink.top()};
    measuredFont_ = viewFont;
    hasMeasured_ = true;
    return measured_;
}

void TEntryItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& viewOption,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem option = viewOption;
    initStyleOption(&option, index);
    const QString text = displayText(index.data(Qt::DisplayRole), option.locale);
    // The style draws background, selection and focus mark; the text is placed here.
    option.text.clear();
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
    if (text.isEmpty())
        return;

    const Placement& place = placement(option.font);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active)  ? QPalette::Active
                                                                                : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    // On a whole device pixel at any scale, so glyphs are drawn the same in every item.
    const qreal scale = painter->device()->devicePixelRatioF();
    const qreal baseline = std::round((option.rect.top() + place.baseline) * scale) / scale;

    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setFont(place.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QPointF(option.rect.left() + margin, baseline), text);
    painter->restore();
}
