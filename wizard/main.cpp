// ciku: the wizard that turns a ".gds" word library into a ".emc" import file.
#include "application.h"
#include "fmciku.h"
#include "user_dialogs.h"

#include <QIcon>

TfmCIKU* fmCIKU = nullptr;

int main(int argc, char* argv[])
{
    TUserDialogs dialogs;
    TApplication application(argc, argv, dialogs);
    application.setTitle(QStringLiteral("Corvantis词库整理辅助工具"));
    application.setWindowIcon(QIcon(QStringLiteral(":/ciku/ciku.png")));
    // Lets desktops match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ciku"));

    try {
        TfmCIKU window(dialogs);
        fmCIKU = &window;
        window.show();
        application.exec();
        fmCIKU = nullptr;
    } catch (const std::exception& error) {
        fmCIKU = nullptr;
        application.showException(error);
    }
    return 0;
}
