#include "file_names.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <string>

std::filesystem::path toPath(const QString& fileName)
{
    return std::filesystem::path(fileNameBytes(fileName));
}

QString fileNameFromPath(const std::filesystem::path& path)
{
    return fileNameFromBytes(path.native());
}

QString fileNameFromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // Not toLocalFile(): it decodes the bytes as UTF-8 and loses those that are not.
    return fileNameFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << fileNameFromBytes(argv[i]);
    return arguments;
}

QString folderOfFile(const QString& fileName)
{
    // Without a "..", Qt's cleaning changes nothing the system would not
    // (and keeps the links the user goes through); with one, only the system
    // knows the folder.
    const std::filesystem::path path = toPath(fileName);
    const bool goesUp = std::ranges::any_of(path, [](const std::filesystem::path& name) { return name == ".."; });
    if (goesUp) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), error);
        if (!error)
            return fileNameFromPath(folder);
    }
    return QFileInfo(fileName).absolutePath();
}

QString userConfigurationFolder()
{
    // Where QSettings keeps a user's INI files on this system.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
