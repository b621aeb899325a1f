// The application object: its title, Qt's own texts in Chinese, the roles
// its own widgets have for assistive technology, and the last line of
// defence for exceptions, which are shown in an error box instead of ending
// the program.
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>

#include "window_services.h"

#include <exception>

class QWidget;

class TUserDialogs;

namespace ciku::platform {
class TTemporaryFiles;
}

class TApplication : public QApplication, public TWindowServices {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv, TUserDialogs& dialogs);

    // The program's name as the taskbar and every message box show it.
    QString title() const override { return title_; }
    void setTitle(const QString& title) { title_ = title; }

    // Where generation runs record a temporary file while it has a name, for
    // the program to remove when it is stopped (none in tests).
    ciku::platform::TTemporaryFiles* temporaryFiles() const override { return temporaryFiles_; }
    void setTemporaryFiles(ciku::platform::TTemporaryFiles* files) { temporaryFiles_ = files; }

    // An exception that escapes an event handler ends that handler only: it
    // is shown here and the event loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // The error box: error icon, the title as caption, the text ending in a
    // full stop; over `parent`, else over the active window or the one shown.
    void showException(const std::exception& error, QWidget* parent = nullptr) const;
    void showException(const QString& message, QWidget* parent = nullptr) const override;

private:
    TUserDialogs& dialogs_;
    QString title_;
    QTranslator qtTexts_;
    ciku::platform::TTemporaryFiles* temporaryFiles_ = nullptr;
};
