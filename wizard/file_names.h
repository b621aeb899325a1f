// File names as the wizard holds them: QStrings that keep every byte of a
// name, also of one that is not UTF-8, such as the GBK names that Chinese zip
// files leave when unpacked on Linux. A byte that does not decode is held as
// the lone surrogate U+DC80 + byte and becomes that byte again when the name
// goes to the file system, so such a library opens like any other. Windows
// names are UTF-16 already and are held as they are.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

class QUrl;

// Bytes of a name, UTF-8 where they decode, each other byte held as above.
QString fileNameFromBytes(QByteArrayView bytes);
// And back: the bytes the name holds; a lone surrogate that holds no byte
// becomes U+FFFD.
std::string fileNameBytes(const QString& fileName);

// The name as the file system takes it: its bytes on Linux, UTF-16 on Windows.
std::filesystem::path toPath(const QString& fileName);
QString fileNameFromPath(const std::filesystem::path& path);

// A dropped URL's local file: its percent-encoded bytes decoded to bytes,
// not to UTF-8 text. Empty for a URL that is no local file.
QString fileNameFromUrl(const QUrl& url);

// The program's arguments after the toolkit took its own, without the
// program name; a file name among them keeps its bytes.
QStringList commandLineArguments(int argc, char** argv);

// The name for the eye: a byte that did not decode shows as \xHH, any other
// character that cannot be shown as U+FFFD.
QString shownFileName(const QString& fileName);

// The folder `fileName` is in, as the system resolves it: a link on the way
// is followed before a ".." after it goes up, where Qt's own path cleaning
// would drop "link/.." as text and name another folder.
QString folderOfFile(const QString& fileName);

// The folder of the user's configuration files (~/.config, or
// $XDG_CONFIG_HOME; %APPDATA% on Windows), where the user's settings of ciku
// are kept as QSettings keeps them.
QString userConfigurationFolder();
