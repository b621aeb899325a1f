/*
 * Turns error codes and conversion results into the Chinese reason texts the wizard shows.
 * reasonText first tries the program's own file error category through ownReason, then a table of
 * portable conditions, and last the system's own message. failureText builds a whole sentence for
 * a failed conversion from the failed file, the failed step and reasonText of its error code.
 * Apart from the constant table, nothing is kept between calls.
 */
#include "reasons.h"

#include "platform/file_errors.h"
#include "file_names.h"

#include <QDir>

#include <array>
#include <utility>

namespace {

// An empty result means the value has no text of its own here, and reasonText then goes on to its
// other sources.
QString ownReason(ciku::TFileError error)
{
    using ciku::TFileError;
    switch (error) {
    case TFileError::isPipe:
        return QStringLiteral("是命名管道，不是普通文件");
    case TFileError::isDevice:
        return QStringLiteral("是设备，不是普通文件");
    case TFileError::isSocket:
        return QStringLiteral("是套接字，不是普通文件");
    case TFileError::notRegularFile:
        return QStringLiteral("不是普通文件");
    case TFileError::fileIsReadOnly:
        return QStringLiteral("没有权限（文件是只读的）");
    case TFileError::folderNotWritable:
        return QStringLiteral("没有权限（文件夹不可写）");
    case TFileError::danglingSymbolicLink:
        return QStringLiteral("符号链接指向的文件不存在");
    case TFileError::libraryChanged:
        return QStringLiteral("词库在读取时被改动了");
    case TFileError::untrustedSymbolicLink:
        return QStringLiteral("不跟随共享粘滞文件夹中既不属于你、也不属于该文件夹所有者的符号链接");
    case TFileError::untrustedStream:
        return QStringLiteral("不写入共享粘滞文件夹中既不属于你、也不属于该文件夹所有者的管道或终端");
    }
    // Reached for a value no case names, such as a number cast from an error code beyond the
    // enum's listed values.
    return {};
}

} // namespace

QString reasonText(std::error_code error)
{
    // Only codes of the program's own category are read as TFileError; a code of another category
    // with the same number means something else.
    if (error.category() == ciku::fileErrorCategory()) {
        if (const QString own = ownReason(static_cast<ciku::TFileError>(error.value())); !own.isEmpty())
            return own;
    }
    // The reasons a user meets with files, by their portable meaning, so
    // that Windows' error numbers find them too.
    static const std::array<std::pair<std::errc, const char*>, 17> known = {{
        {std::errc::no_such_file_or_directory, "文件或文件夹不存在"},
        {std::errc::permission_denied, "没有权限"},
        {std::errc::operation_not_permitted, "不允许的操作"},
        {std::errc::read_only_file_system, "文件系统是只读的"},
        {std::errc::is_a_directory, "是文件夹，不是文件"},
        {std::errc::not_a_directory, "路径中有一项不是文件夹"},
        {std::errc::no_space_on_device, "磁盘空间不足"},
        {std::errc::filename_too_long, "文件名太长"},
        {std::errc::too_many_symbolic_link_levels, "符号链接的层数太多"},
        {std::errc::io_error, "输入/输出错误"},
        {std::errc::file_too_large, "文件太大"},
        {std::errc::not_enough_memory, "内存不足"},
        {std::errc::device_or_resource_busy, "设备或资源正忙"},
        {std::errc::text_file_busy, "文件正被使用"},
        {std::errc::too_many_files_open, "打开的文件太多"},
        {std::errc::no_such_device, "没有这个设备"},
        {std::errc::cross_device_link, "不能跨文件系统移动"},
    }};
    for (const auto& [condition, text] : known) {
        // Comparing a code with an errc goes through the category's equivalence, so a system code,
        // Windows' among them, matches the generic condition it maps to.
        if (error == condition)
            return QString::fromUtf8(text);
    }
    // The system's message is decoded as local 8-bit text.
    return QString::fromLocal8Bit(error.message());
}

QString failureText(const ciku::TConversionResult& result)
{
    using Outcome = ciku::TConversionResult::TOutcome;
    using ciku::TFileStep;
    QString reason;
    // Here the text names only the clash; failedStep and reason are not read.
    if (result.outcome == Outcome::targetIsSource) {
        reason = QStringLiteral("目标文件不能是源词库文件");
    } else {
        // This prefix comes before the step's; with syncFolder, for instance, the text reads this
        // prefix, then the folder-sync step, then the reason.
        if (result.outcome == Outcome::replacedNotSynced)
            reason = QStringLiteral("已替换，但可能尚未写到磁盘上：");
        switch (result.failedStep) {
        case TFileStep::copyOwner:
            reason += QStringLiteral("无法让新文件归被替换文件的所有者所有：");
            break;
        case TFileStep::copyAccessRules:
            reason += QStringLiteral("无法复制被替换文件的访问控制列表和扩展属性：");
            break;
        case TFileStep::copyMode:
            reason += QStringLiteral("无法复制被替换文件的权限：");
            break;
        case TFileStep::syncFile:
            reason += QStringLiteral("无法把新文件写到磁盘上：");
            break;
        case TFileStep::move:
            reason += QStringLiteral("无法把新文件移到目标位置：");
            break;
        case TFileStep::openFolder:
            reason += QStringLiteral("无法打开所在文件夹以同步：");
            break;
        case TFileStep::syncFolder:
            reason += QStringLiteral("无法同步所在文件夹：");
            break;
        case TFileStep::scratchFiles:
            reason += QStringLiteral("无法在此写入临时文件：");
            break;
        // Any other step adds no prefix, leaving just the reason.
        default:
            break;
        }
        reason += reasonText(result.reason);
    }
    // The file is shown with native separators through shownFileName, the same form the message
    // box gives folder names.
    return QStringLiteral("“%1”：%2。")
        .arg(shownFileName(QDir::toNativeSeparators(fileNameFromPath(result.failedFile))), reason);
}
