#include "file_names.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <shlobj.h>

std::filesystem::path toPath(const QString& fileName)
{
    // UTF-16 as it is: a narrow name would lose every character outside the ANSI code page.
    return std::filesystem::path(fileName.toStdWString());
}

QString fileNameFromPath(const std::filesystem::path& path)
{
    return QString::fromStdWString(path.native());
}

QString fileNameFromUrl(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QStringList commandLineArguments(int, char**)
{
    // The wide command line: the narrow argv holds only the ANSI code page.
    return QCoreApplication::arguments().mid(1);
}

QString folderOfFile(const QString& fileName)
{
    // The system itself takes ".." as text here, as Qt does.
    return QFileInfo(fileName).absolutePath();
}

QString userConfigurationFolder()
{
    // Where QSettings keeps a user's INI files here: the roaming application
    // data (%APPDATA%), which Qt's standard locations do not name.
    PWSTR folder = nullptr;
    QString path;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder) == S_OK)
        path = QString::fromWCharArray(folder);
    CoTaskMemFree(folder);
    return path;
}
