// One application object for all GUI tests, with dialogs the tests answer.
#include "application.h"
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TScriptedDialogs* scriptedDialogs = nullptr;
TWindowServices* windowServices = nullptr;

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // No display needed, also when the build lists the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef CIKU_TEST_FONT_DIR
    // Without fontconfig the offscreen platform reads its fonts from one folder.
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", CIKU_TEST_FONT_DIR);
#endif
    // The settings the wizard keeps go to a folder of the run, not the user's
    // (on Windows the tests' own Wine prefix holds the user's %APPDATA%).
    QTemporaryDir settingsFolder;
#ifndef _WIN32
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder.path()));
#endif
    TScriptedDialogs dialogs;
    scriptedDialogs = &dialogs;
    TApplication application(argc, argv, dialogs);
    application.setTitle(QStringLiteral("Corvantis词库整理辅助工具"));
    windowServices = &application;
    return RUN_ALL_TESTS();
}
