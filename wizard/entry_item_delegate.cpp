#include "entry_item_delegate.h"

#include "widgets.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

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

QString TEntryItemDelegate::displayText(const QVariant& value, const QLocale&) const
{
    // Not the base class's text: it turns LF into a line break.
    return showControlCharacters(value.toString());
}

namespace {

// Device pixel rows that `text` covers when drawn in `font` at `scale`:
// the first one and the one after the last, counted from the baseline.
std::pair<int, int> inkRows(const QFont& font, qreal scale, const QString& text)
{
    const int pixels = QFontInfo(font).pixelSize();
    const int baseline = static_cast<int>(std::ceil(2 * pixels * scale));
    QImage image(static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text) * scale)) + 8,
                 3 * baseline / 2 + 4, QImage::Format_Grayscale8);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, baseline / scale), text);
    painter.end();

    int first = image.height();
    int end = 0;
    for (int row = 0; row < image.height(); ++row) {
        const uchar* line = image.constScanLine(row);
        if (std::any_of(line, line + image.width(), [](uchar gray) { return gray != 0xFF; })) {
            first = std::min(first, row);
            end = row + 1;
        }
    }
    return {first - baseline, end - baseline};
}

// A one-pixel frame on the item's outermost whole device pixels, in a colour
// that stands out from the item's background by 3:1 or more. Drawn across a
// pixel the item shares with its neighbour (at 150 % most edges fall
// between pixels), it would leave a faint line on that neighbour when only
// the item is drawn again.
void drawFocusMark(QPainter* painter, const QStyleOptionViewItem& option)
{
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor mark = selected ? withContrast(palette.color(QPalette::HighlightedText),
                                                palette.color(QPalette::HighlightedText), background, 3.0)
                                 : withContrast(palette.color(QPalette::Highlight), palette.color(QPalette::Text),
                                                background, 3.0);
    const QTransform toDevice = painter->deviceTransform();
    const QRectF item = toDevice.mapRect(QRectF(option.rect));
    const int left = static_cast<int>(std::ceil(item.left() - 1e-6));
    const int top = static_cast<int>(std::ceil(item.top() - 1e-6));
    const int right = static_cast<int>(std::floor(item.right() + 1e-6));   // past the last whole pixel
    const int bottom = static_cast<int>(std::floor(item.bottom() + 1e-6));
    if (right - left < 2 || bottom - top < 2)
        return;
    const QTransform toLogical = toDevice.inverted();
    const auto fill = [&](int x, int y, int width, int height) {
        painter->fillRect(toLogical.mapRect(QRectF(x, y, width, height)), mark);
    };
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    fill(left, top, right - left, 1);
    fill(left, bottom - 1, right - left, 1);
    fill(left, top + 1, 1, bottom - top - 2);
    fill(right - 1, top + 1, 1, bottom - top - 2);
    painter->restore();
}

} // namespace

const TEntryItemDelegate::TPlacement& TEntryItemDelegate::placement(const QFont& viewFont,
                                                                   qreal scale) const
{
    if (measured_.scale == scale && measured_.viewFont == viewFont)
        return measured_;
    const int itemRows = static_cast<int>(std::floor(itemHeight_ * scale));
    QFont font = viewFont;
    std::pair<int, int> ink;
    for (int pixels = QFontInfo(viewFont).pixelSize(); pixels >= smallestPixelSize; --pixels) {
        font.setPixelSize(pixels);
        ink = inkRows(font, scale, inkSample);
        if (ink.second - ink.first <= itemRows)
            break;
    }
    // The ink centred in the item.
    const int baseline = (itemRows - (ink.second - ink.first)) / 2 - ink.first;
    measured_ = {viewFont, scale, font, baseline};
    return measured_;
}

void TEntryItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& viewOption,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem option = viewOption;
    initStyleOption(&option, index);
    const QString text = displayText(index.data(Qt::DisplayRole), option.locale);
    // The style draws background and selection; the text and the focus mark
    // are drawn here (styles that frame the text alone would frame nothing,
    // the text being drawn apart, and draw their mark faintly).
    option.text.clear();
    // Selected, the whole item is highlighted, as in a list box, also one
    // without text; the style would highlight only where it draws text.
    option.showDecorationSelected = true;
    const bool focused = option.state & QStyle::State_HasFocus;
    option.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
    if (focused)
        drawFocusMark(painter, option);
    if (text.isEmpty())
        return;

    const qreal scale = painter->device()->devicePixelRatioF();
    const TPlacement& place = placement(option.font, scale);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active)  ? QPalette::Active
                                                                                : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    // On whole device pixels, so that the glyphs are drawn as they were measured.
    const qreal baseline = (std::round(option.rect.top() * scale) + place.baseline) / scale;

    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setFont(place.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QPointF(option.rect.left() + margin, baseline), text);
    painter->restore();
}
