#include "settings.h"

#include "command_line.h"
#include "file_names.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <filesystem>

namespace {

const QString libraryFolderKey = QStringLiteral("OpenDialog1/folder");

// The user's settings of ciku: an INI file in the user's configuration folder
// (~/.config/ciku/ciku.ini, %APPDATA%\ciku\ciku.ini) on every system, which
// the uninstaller removes, rather than the registry on Windows. Named as a
// file, so that QSettings reads no other (it would also read the folder's
// ciku.ini and the system's). Empty when the file is there but is not a
// regular file: QSettings would wait for ever on a pipe, and could write
// into none of them. That is said once on standard error, and the settings
// are passed over.
QString userSettingsFile()
{
    const QString folder = userConfigurationFolder();
    if (folder.isEmpty())
        return {};
    const QString file = folder + QStringLiteral("/ciku/ciku.ini");
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(toPath(file), error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return file;
    static bool told = false;
    if (!told) {
        told = true;
        const std::string reason = ciku::platform::notRegularFileReason(status.type()).message();
        const QString line = QStringLiteral("ciku: passing over the settings file %1: %2")
                                 .arg(QDir::toNativeSeparators(file), QString::fromStdString(reason));
        std::fputs((escapeControlCharacters(line) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    return {};
}

} // namespace

QString userDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString keptChoice(const QString& key)
{
    const QString file = userSettingsFile();
    return file.isEmpty() ? QString() : QSettings(file, QSettings::IniFormat).value(key).toString();
}

void keepChoice(const QString& key, const QString& value)
{
    const QString file = userSettingsFile();
    if (file.isEmpty())
        return;
    QSettings settings(file, QSettings::IniFormat);
    if (value.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, value);
}

QString libraryStartFolder()
{
    const QString folder = keptChoice(libraryFolderKey);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : userDocumentsFolder();
}

void keepLibraryFolder(const QString& folder)
{
    keepChoice(libraryFolderKey, folder);
}
