#include "application.h"

#include "user_dialogs.h"

TApplication::TApplication(int& argc, char** argv, TUserDialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs)
{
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

void TApplication::showException(const std::exception& error) const
{
    showException(QString::fromLocal8Bit(error.what()));
}

void TApplication::showException(const QString& message) const
{
    QString text = message.trimmed();
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QChar(0x3002)))
        text += QLatin1Char('.');
    dialogs_.showMessageBox(TMessageKind::error, title_, text);
}
