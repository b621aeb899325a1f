#include "folder_opener.h"

#include "reasons.h"

#include <QTimer>

#include <system_error>

#include <windows.h>
#include <shellapi.h>

void openFolder(const QString& folder, const QObject* context, std::function<void(const QString& reason)> failed)
{
    // The shell's own way, which returns once Explorer (or whatever the user
    // chose for folders) has it or has said why not.
    const std::wstring name = folder.toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = name.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info))
        return;
    const DWORD error = GetLastError();
    const QString reason = error == ERROR_NO_ASSOCIATION
                               ? QStringLiteral("系统中没有可以打开文件夹的程序")
                               : reasonText(std::error_code(static_cast<int>(error), std::system_category()));
    // From the event loop, as on other systems.
    const auto tell = [failed, reason] { failed(reason); };
    if (context)
        QTimer::singleShot(0, context, tell);
    else
        QTimer::singleShot(0, tell);
}
