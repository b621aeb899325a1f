#include "folder_opener.h"

#include "reasons.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <system_error>

namespace {

// What xdg-open's exit status says went wrong.
QString openerFailure(int exitStatus)
{
    switch (exitStatus) {
    case 2:
        return reasonText(std::make_error_code(std::errc::no_such_file_or_directory));
    case 3:
        return QStringLiteral("系统中没有可以打开文件夹的程序");
    default:
        return QStringLiteral("打开文件夹的程序（xdg-open）失败，退出状态 %1").arg(exitStatus);
    }
}

} // namespace

void openFolder(const QString& folder, const QObject* context, std::function<void(const QString& reason)> failed)
{
    // Not QDesktopServices::openUrl: it starts the opener in the background
    // and reports success whatever becomes of it. xdg-open says whether
    // anything could show the folder; where it knows no desktop it runs the
    // file manager itself and returns only when that closes, so it is
    // followed from the event loop. It belongs to the application, so the
    // message box that started it may close.
    auto* opener = new QProcess(QCoreApplication::instance());
    const QPointer<const QObject> guard(context);
    const auto tell = [guard, watched = context != nullptr, failed](const QString& reason) {
        if (!watched || guard)
            failed(reason);
    };
    // Queued: a program that is not there may be reported within start(),
    // and the caller is told only once it has returned.
    QObject::connect(
        opener, &QProcess::errorOccurred, opener,
        [opener, tell](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            opener->deleteLater();
            tell(QStringLiteral("系统中没有可以打开文件夹的程序（找不到 xdg-open）"));
        },
        Qt::QueuedConnection);
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, tell](int exitStatus, QProcess::ExitStatus how) {
                         opener->deleteLater();
                         if (how == QProcess::CrashExit)
                             tell(QStringLiteral("打开文件夹的程序（xdg-open）意外结束"));
                         else if (exitStatus != 0)
                             tell(openerFailure(exitStatus));
                     });
    // What it prints is for a terminal the window does not have.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {folder});
}
