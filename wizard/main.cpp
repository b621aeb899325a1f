// ciku: the wizard that turns a ".gds" word library into a ".emc" import file.
#include "app_icon.h"
#include "application.h"
#include "command_line.h"
#include "file_names.h"
#include "fmciku.h"
#include "running_mark.h"
#include "stop_signals.h"
#include "user_dialogs.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <filesystem>

TfmCIKU* fmCIKU = nullptr;

namespace {

// Control characters in `line` (a file name may hold ESC or LF) are
// printed as escapes, so that they cannot act on the terminal.
void printLine(std::FILE* stream, const QString& line)
{
    std::fputs((escapeControlCharacters(line) + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// One line for a start-up check: the page on screen, filNam and Label4.
void printStartState(const TfmCIKU& window)
{
    const int page = window.PageControl1->currentIndex() + 1;
    const QString line = QStringLiteral("page %1: %2 (%3)")
                             .arg(page)
                             .arg(window.filNam->text(), window.Label4->text());
    printLine(stdout, line);
}

// Absolute, with every ".." kept: after a link it leads where the system
// takes it, which cleaning it away as text would not.
std::filesystem::path absoluteKeepingDotDot(std::filesystem::path library)
{
    std::error_code unknown;
    if (const auto absolute = std::filesystem::absolute(library, unknown); !unknown) {
        library.clear();
        for (const std::filesystem::path& name : absolute) {
            if (name != ".")
                library /= name;
        }
    }
    return library;
}

// As if chosen on page 2: page 3 when the library opens. A file that does
// not open (a folder among them) leaves the wizard on page 1; the reason
// comes back.
QString openFromCommandLine(TfmCIKU& window, const QString& fileName)
{
    const std::filesystem::path library = absoluteKeepingDotDot(toPath(fileName));
    if (!window.openSourceLibrary(QDir::toNativeSeparators(fileNameFromPath(library))))
        return window.sourceOpenFailure();
    window.whatNext(window.TabSheet3);
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    // Before Qt starts any thread of its own.
    ciku::platform::TTemporaryFiles& temporaryFiles = ciku::stopCleanlyOnSignals();
    // Held until the program has ended, so that no installer replaces it meanwhile.
    const TRunningMark running;
    TUserDialogs dialogs;
    TApplication application(argc, argv, dialogs);
    application.setTemporaryFiles(&temporaryFiles);
    application.setTitle(QStringLiteral("Corvantis词库整理辅助工具"));
    application.setWindowIcon(cikuIcon());
    // Lets desktops match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ciku"));

    // Qt has taken its own options (-platform, -style, ...) out of the arguments by now.
    const auto commandLine = parseCommandLine(commandLineArguments(argc, argv));
    if (!commandLine) {
        std::fputs(usageText().toLocal8Bit().constData(), stderr);
        return 2;
    }

    try {
        TfmCIKU window(dialogs, application);
        fmCIKU = &window;
        const QString notOpened =
            commandLine->library.isEmpty() ? QString() : openFromCommandLine(window, commandLine->library);
        if (!notOpened.isEmpty())
            printLine(stderr, QStringLiteral("ciku: ") + notOpened);
        window.show();
        if (commandLine->checkStart) {
            QTimer::singleShot(0, &window, [&window] {
                printStartState(window);
                window.close();
            });
        } else if (!notOpened.isEmpty()) {
            QTimer::singleShot(0, &window, [&application, notOpened] { application.showException(notOpened); });
        }
        application.exec();
        fmCIKU = nullptr;
    } catch (const std::exception& error) {
        fmCIKU = nullptr;
        application.showException(error);
    }
    return 0;
}
