#include "application.h"

#include "list_box.h"
#include "list_box_accessible.h"
#include "user_dialogs.h"
#include "widgets.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>

namespace {

// How the program's own widgets reach assistive technology, where Qt's
// default would not do. Qt asks with each class name of an object, the most
// derived first.
QAccessibleInterface* accessibleWidget(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // The wizard as a window, as a dialog or main window would be, not as
    // the filler a plain widget is: screen readers announce a window's title
    // when it becomes active.
    if (className == QLatin1String("TfmCIKU"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    // The message box as an alert, as the system's are announced.
    if (className == QLatin1String("TMessageDialog"))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    // The list box as a list: a one-column table of named cells.
    if (className == QLatin1String("TListBox"))
        return listBoxAccessible(static_cast<TListBox*>(widget));
    return nullptr;
}

} // namespace

TApplication::TApplication(int& argc, char** argv, TUserDialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs)
{
    QAccessible::installFactory(accessibleWidget);
    // The window has no other language, so the dialogs and message buttons
    // that Qt draws speak Chinese too, whatever the system's locale.
    if (qtTexts_.load(QStringLiteral(":/i18n/qtbase_zh_CN.qm")))
        installTranslator(&qtTexts_);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
    } catch (...) {
        showException(QStringLiteral("Unknown error"));
    }
    return false;
}

void TApplication::showException(const std::exception& error, QWidget* parent) const
{
    showException(QString::fromLocal8Bit(error.what()), parent);
}

namespace {

// The window an error box belongs to when none is named: the active one,
// else the first one shown.
QWidget* shownWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto shown = std::find_if(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->windowType() == Qt::Window;
    });
    return shown != windows.end() ? *shown : nullptr;
}

} // namespace

void TApplication::showException(const QString& message, QWidget* parent) const
{
    QString text = message.trimmed();
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QChar(0x3002)))
        text += QLatin1Char('.');
    if (!parent)
        parent = shownWindow();
    const TFocusReturn focusReturn(parent);
    dialogs_.showMessageBox(parent, TMessageKind::error, title_, text);
}
