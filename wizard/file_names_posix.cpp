#include "file_names.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <string>

std::filesystem::path toPath(const QString& fileName)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(fileName.size()) * 3);
    const auto append = [&bytes](char32_t code) {
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (code >> 18));
            bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const char16_t unit = fileName[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < fileName.size() && fileName[i + 1].isLowSurrogate()) {
            append(QChar::surrogateToUcs4(unit, fileName[++i].unicode()));
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += static_cast<char>(unit - 0xDC00); // a byte that did not decode
        } else if (QChar::isSurrogate(unit)) {
            append(QChar::ReplacementCharacter);
        } else {
            append(unit);
        }
    }
    return std::filesystem::path(std::move(bytes));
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
