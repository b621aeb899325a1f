#include "message_box.h"

#include "file_names.h"
#include "folder_opener.h"
#include "widgets.h"

#include <QAccessible>
#include <QDir>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Room a window frame takes beside its caption: an icon and up to three buttons.
constexpr int captionDecorationWidth = 96;

// The widest piece of `text` that cannot be broken across lines: the text
// laid out as narrow as it goes.
int widestUnbreakable(const QString& text, const QFont& font)
{
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    QString paragraphs = text;
    paragraphs.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(paragraphs, font);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(widest));
}

} // namespace

void TUserDialogs::showMessageBox(QWidget* parent, TMessageKind kind, const QString& caption,
                                  const QString& text, const QString& folder)
{
    TMessageDialog box(kind, caption, text, parent, folder);
    box.exec();
}

TMessageDialog::TMessageDialog(TMessageKind kind, const QString& caption, const QString& text,
                               QWidget* parent, const QString& folder)
    : QDialog(parent), kind_(kind), text_(new QLabel(text))
{
    // A dialog's frame: a title, the system menu and Close, no minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setAccessibleDescription(text);

    // The layout of the style's message boxes: the icon at the top left, the
    // text beside it, the button row below both.
    const bool hasIcon = kind == TMessageKind::error;
    auto* grid = new QGridLayout(this);
    if (hasIcon)
        addIcon(grid);
    grid->addItem(new QSpacerItem(hasIcon ? 7 : 15, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0,
                  hasIcon ? 1 : 0, 2, 1);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
    text_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    text_->setWordWrap(true);
    grid->addWidget(text_, 0, hasIcon ? 2 : 1);
    grid->addWidget(makeButtons(folder), 2, 0, 1, grid->columnCount());
    fitWidths(grid, caption);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TMessageDialog::addIcon(QGridLayout* grid)
{
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                        .pixmap(QSize(size, size), devicePixelRatio()));
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
}

// OK, and with a folder 打开所在文件夹 beside it.
QDialogButtonBox* TMessageDialog::makeButtons(const QString& folder)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    // OK is the default and has the focus when the box opens, whatever the
    // platform would give it to first.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    if (!folder.isEmpty()) {
        // Beside OK, which stays the default when the box opens: Enter
        // dismisses it. Once the focus is on this button, Enter presses it.
        QPushButton* open = buttons->addButton(QStringLiteral("打开所在文件夹"), QDialogButtonBox::ActionRole);
        open->setObjectName(QStringLiteral("openFolder"));
        open->setAutoDefault(true);
        connect(open, &QPushButton::clicked, this, [this, folder] {
            // What went wrong is said over the window, after this box has
            // closed; the name shown is the one the message showed.
            const QPointer<QWidget> window = parentWidget();
            const QString caption = windowTitle();
            openFolder(folder, window, [window, caption, folder](const QString& reason) {
                const TFocusReturn focusReturn(window);
                TMessageDialog failed(TMessageKind::error, caption,
                                      QStringLiteral("无法打开文件夹“%1”：%2。")
                                          .arg(shownFileName(QDir::toNativeSeparators(folder)), reason),
                                      window);
                failed.exec();
            });
            accept();
        });
    }
    return buttons;
}

void TMessageDialog::fitWidths(QGridLayout* grid, const QString& caption)
{
    // A text that fits stays on one line; a longer one is broken into lines
    // of about equal length, instead of leaving a few characters alone on
    // the last line. It fits when it is no wider than the window the box
    // belongs to (the screen, for a box of its own), unless a piece of it
    // that cannot be broken, such as a long path, is wider: then as wide as
    // that piece, up to the screen.
    const QFontMetrics metrics(text_->font());
    const int slack = 2 * metrics.height(); // a word that cannot be broken moves whole
    int widest = 0;
    for (const QString& paragraph : text_->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(paragraph));
    const int textWidth = widest + slack;
    const QScreen* shownOn = screen();
    const int screenRoom = std::max(160, (shownOn ? shownOn->availableGeometry().width() : 800) - 160);
    const int windowRoom = parentWidget() ? parentWidget()->window()->width() : screenRoom;
    const int unbreakable = widestUnbreakable(text_->text(), text_->font()) + slack;
    const int room = std::min(screenRoom, std::max(windowRoom, unbreakable));
    const int lines = (textWidth + room - 1) / room;
    text_->setFixedWidth(std::min(room, std::max(unbreakable, (textWidth + lines - 1) / lines)));

    // Wide enough for the caption, which the window manager draws in its
    // own, usually larger and bolder, font beside an icon and buttons.
    QFont captionFont = font();
    captionFont.setBold(true);
    captionFont.setPixelSize(QFontInfo(captionFont).pixelSize() * 4 / 3);
    const int captionWidth =
        QFontMetrics(captionFont).horizontalAdvance(caption) + captionDecorationWidth;
    grid->addItem(new QSpacerItem(std::min(captionWidth, room), 0), 3, 0, 1, grid->columnCount());
}

QString TMessageDialog::text() const
{
    return text_->text();
}

void TMessageDialog::showEvent(QShowEvent* event)
{
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QDialog::showEvent(event);
}
