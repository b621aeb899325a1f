/*
 * Implements the window's small widgets and helpers: button and caption behaviour for access keys,
 * frame drawing snapped to device pixels, colour contrast arithmetic, palettes, screen fitting and
 * focus return. Only one state is shared, the pixel-frame style, made on first use and owned by
 * the application object. TFocusReturn records the window and focused control when built and
 * restores them when destroyed, so it must outlive the dialog it guards.
 */
#include "widgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcutEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

bool TAccessKeyButton::event(QEvent* event)
{
    // Ambiguous shortcuts and disabled buttons go to QPushButton's own handling.
    if (event->type() == QEvent::Shortcut && isEnabled() &&
        !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        click();
        return true;
    }
    return QPushButton::event(event);
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The rule takes the bottom two rows: Dark at height-2, Light at height-1.
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, bottom, width() - 1, bottom);
}

void setCaption(QLabel* label, const QString& caption)
{
    if (!caption.contains(QLatin1Char('&'))) {
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
    } else {
        QString html;
        // "&&" emits one escaped ampersand, "&x" underlines x, and a trailing lone "&" is dropped
        // as ++i runs past the end: "Save && &Exit" gives "Save &amp; <u>E</u>xit".
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption[i] != QLatin1Char('&')) {
                html += QString(caption[i]).toHtmlEscaped();
            } else if (++i < caption.size()) {
                const QString next = QString(caption[i]).toHtmlEscaped();
                html += caption[i] == QLatin1Char('&') ? next : QStringLiteral("<u>%1</u>").arg(next);
            }
        }
        label->setTextFormat(Qt::RichText);
        // white-space:pre keeps runs of spaces that rich text would collapse.
        label->setText(QStringLiteral("<span style=\"white-space:pre\">%1</span>").arg(html));
    }
    label->adjustSize();
}

namespace {

// Moves the painter onto the device pixel grid before a frame is drawn.
class TPixelFrameStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element != CE_ShapedFrame) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // If the painter's origin lands at device x 10.5 at scale 1.5, it is shifted by (11 -
        // 10.5) / 1.5 = 0.333 logical units onto pixel 11; save and restore keep the shift out of
        // later drawing.
        const QPointF origin = painter->deviceTransform().map(QPointF(0, 0));
        const qreal scale = painter->deviceTransform().m22();
        painter->save();
        painter->translate((std::round(origin.x()) - origin.x()) / scale,
                           (std::round(origin.y()) - origin.y()) / scale);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }
};

} // namespace

void drawFrameOnPixels(QWidget* box)
{
    // One for the whole program; the application object outlives every window.
    static QPointer<QStyle> style;
    // QPointer reads null if the style is ever deleted, so a new one is made then.
    if (!style) {
        style = new TPixelFrameStyle;
        style->setParent(QCoreApplication::instance());
    }
    box->setStyle(style);
}

namespace {

double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB transfer curve per channel, then weights red, green and blue by the eye's
    // sensitivity; white gives 1, black 0.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Black on white: (1 + 0.05) / (0 + 0.05) = 21. The order of the arguments does not matter.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor withContrast(const QColor& color, const QColor& towards, const QColor& background, double ratio)
{
    constexpr int steps = 32;
    const QColor from = color.toRgb();
    const QColor to = towards.toRgb();
    // Tries 33 evenly spaced mixes from `color` (t = 0) to `towards` (t = 1) and returns the first
    // that reaches `ratio`, so `color` itself comes back when it already suffices.
    for (int step = 0; step <= steps; ++step) {
        const double t = static_cast<double>(step) / steps;
        const QColor mixed = QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                                              static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                                              static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
        if (contrastRatio(mixed, background) >= ratio)
            return mixed;
    }
    // Whichever of black and white contrasts more, black on a tie.
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

void showAsReadOnly(QWidget* edit, const QPalette& palette)
{
    QPalette readOnly = palette;
    // The Disabled group keeps its own Base.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        readOnly.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    edit->setPalette(readOnly);
}

QString captionText(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&Save &As" gives "&Save As"; a trailing lone "&" is dropped.
        if (caption[i] != QLatin1Char('&'))
            text += caption[i];
        else if (++i < caption.size())
            text += caption[i];
    }
    return text;
}

void fitToScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    // The frame is the window manager's and is not in the size; a title bar
    // of the style's height stands for it.
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // A 1920x1040 available area with a 30-pixel title bar leaves 1905x980; boundedTo only
    // shrinks.
    const QSize room = screen->availableGeometry().size() - QSize(titleBar / 2, 2 * titleBar);
    window->resize(window->size().boundedTo(room));
}

// Without an opener the active window is taken; being QPointers, a window or control deleted
// meanwhile reads as null.
TFocusReturn::TFocusReturn(QWidget* opener)
    : window_(opener ? opener->window() : QApplication::activeWindow()),
      control_(window_ ? window_->focusWidget() : nullptr)
{
}

TFocusReturn::~TFocusReturn()
{
    // Nothing is done if the window was hidden or destroyed while the dialog ran.
    if (!window_ || !window_->isVisible())
        return;
    window_->activateWindow();
    // The control regains focus only if still visible and still in that window.
    if (control_ && control_->isVisible() && control_->window() == window_)
        control_->setFocus(Qt::ActiveWindowFocusReason);
}
