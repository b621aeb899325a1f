// A stand-in for xdg-open, so that tests run the window's folder opener
// without a file manager: one that records what it was asked to open, one
// that fails as xdg-open does, or none at all.
#pragma once

#include "library_builder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QSysInfo>

#include <filesystem>
#include <string>

inline bool onWindows()
{
    return QSysInfo::productType() == QLatin1String("windows");
}

// While it lives, the program's PATH holds only a folder whose xdg-open is
// `script` (none when empty): the opener the message box runs, without a
// file manager. The script may write into that folder, file().
class FakeOpener {
public:
    explicit FakeOpener(const std::string& script) : path_(qgetenv("PATH"))
    {
        if (!script.empty()) {
            const std::filesystem::path opener = folder_ / "xdg-open";
            ciku::test_support::writeFile(opener, "#!/bin/sh\n" + script + "\n");
            std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QFile::encodeName(QString::fromStdString(folder_.path().string())));
    }
    ~FakeOpener() { qputenv("PATH", path_); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    std::filesystem::path file(const char* name) const { return folder_ / name; }

private:
    ciku::test_support::ScratchFolder folder_;
    QByteArray path_;
};

// Writes the folder it is given into "opened", as a file manager would show it.
inline const std::string recordingOpener = R"(printf '%s' "$1" > "${0%/*}/opened")";
