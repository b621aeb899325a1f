// ciku: the wizard that turns a ".gds" word library into a ".emc" import file.
#include "app_icon.h"
#include "application.h"
#include "command_line.h"
#include "fmciku.h"
#include "user_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

TfmCIKU* fmCIKU = nullptr;

namespace {

// One line for a start-up check: the page on screen, filNam and Label4.
void printStartState(const TfmCIKU& window)
{
    const int page = window.PageControl1->currentIndex() + 1;
    const QString line = QStringLiteral("page %1: %2 (%3)\n")
                             .arg(page)
                             .arg(window.filNam->text(), window.Label4->text());
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    TUserDialogs dialogs;
    TApplication application(argc, argv, dialogs);
    application.setTitle(QStringLiteral("Corvantis词库整理辅助工具"));
    application.setWindowIcon(cikuIcon());
    // Lets desktops match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ciku"));

    // Qt has taken its own options (-platform, -style, ...) out of the arguments by now.
    const auto commandLine = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (!commandLine) {
        std::fputs(usageText().toLocal8Bit().constData(), stderr);
        return 2;
    }

    try {
        TfmCIKU window(dialogs);
        fmCIKU = &window;
        // As if chosen on page 2: page 3 when the library opens; a file that
        // does not open is passed over and the wizard starts on page 1. A
        // folder is no library (though it may open for reading here): passed over too.
        const QFileInfo library(commandLine->library);
        if (!commandLine->library.isEmpty() && !library.isDir() &&
            window.openSourceLibrary(QDir::toNativeSeparators(library.absoluteFilePath())))
            window.whatNext(window.TabSheet3);
        window.show();
        if (commandLine->checkStart) {
            QTimer::singleShot(0, &window, [&window] {
                printStartState(window);
                window.close();
            });
        }
        application.exec();
        fmCIKU = nullptr;
    } catch (const std::exception& error) {
        fmCIKU = nullptr;
        application.showException(error);
    }
    return 0;
}
