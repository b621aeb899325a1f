#include "file_names.h"

#include <QCoreApplication>
#include <QUrl>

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
