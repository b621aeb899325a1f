#include "file_dialog.h"

#include "widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

bool isPattern(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The title a dialog without one of its own gets: Qt's, in the language of
// Qt's translations, as the systems name theirs ("另存为", "打开"). Qt's own
// dialog chooses it by itself, but Windows' dialog would be given an empty
// one.
QString defaultTitle(TFileDialogRequest::TKind kind)
{
    return kind == TFileDialogRequest::TKind::save ? QCoreApplication::translate("QFileDialog", "Save As")
                                                  : QCoreApplication::translate("QFileDialog", "Open");
}

// A name filter as the type box shows it: "*.gds (*.gds)" is "*.gds".
QString shownFilterName(const QString& filter)
{
    return filter.section(QStringLiteral(" ("), 0, 0);
}

// The pattern part of a filter: "*.apkg" of "Anki卡组包 (*.apkg)".
QString filterPattern(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    return open < 0 || !filter.endsWith(QLatin1Char(')')) ? QString() : filter.mid(open + 1).chopped(1);
}

// The entry of `filters` the dialog reports as chosen, or the one whose
// pattern a typed wildcard name is; -1 when none. Some dialogs name a filter
// without its pattern part.
int filterIndexOf(const QStringList& filters, const QString& chosen)
{
    for (int i = 0; i < filters.size(); ++i)
        if (filters.at(i) == chosen || shownFilterName(filters.at(i)) == chosen || filterPattern(filters.at(i)) == chosen)
            return i;
    return -1;
}

} // namespace

std::optional<TFileDialogAnswer> TUserDialogs::askFileName(QWidget* parent,
                                                           const TFileDialogRequest& request)
{
    // The preset name, in its own folder or else the initial one.
    const QFileInfo preset(QDir(request.initialDir.isEmpty() ? QDir::currentPath() : request.initialDir),
                           request.fileName);
    QString folder = preset.absolutePath();
    QString name = preset.fileName();
    QStringList filters = request.filters;
    int filterIndex = std::clamp(request.filterIndex, 0, std::max(0, int(filters.size()) - 1));
    int keptIndex = filterIndex; // what a confirmed name reports: an entry of the request's list
    for (;;) {
        // The platform's own dialog wherever it has one (Windows' common item
        // dialog; on Linux desktops the portal's, GTK's or KDE's through Qt's
        // platform theme), else Qt's. Each pass gets a dialog of its own, set
        // up before it is shown: the folder and the bare name, never a path,
        // so that nothing with "/" reaches Windows' name box, which refuses it.
        QFileDialog dialog(parent, request.title.isEmpty() ? defaultTitle(request.kind) : request.title);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(request.kind == TFileDialogRequest::TKind::save ? QFileDialog::AcceptSave
                                                                            : QFileDialog::AcceptOpen);
        // Any typed name is accepted, existing or not; whoever opens it finds out.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        if (filterIndex < filters.size())
            dialog.selectNameFilter(filters.at(filterIndex));
        dialog.setDirectory(folder);
        if (!name.isEmpty())
            dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QFileInfo chosen(dialog.selectedFiles().constFirst());
        const int chosenFilter = filterIndexOf(filters, dialog.selectedNameFilter());
        if (chosenFilter >= 0 && chosenFilter < request.filters.size())
            keptIndex = chosenFilter;
        if (!isPattern(chosen.fileName())) {
            // The path as the platform writes it ("\\" between names on Windows).
            return TFileDialogAnswer{QDir::toNativeSeparators(chosen.filePath()), keptIndex};
        }
        // A name holding "*" or "?" names no file but the files to list: it
        // becomes the filter of the dialog, opened again in the folder the
        // name gives (if there is one), so that no dialog makes a file "*.emc".
        name = chosen.fileName();
        folder = chosen.dir().exists() ? chosen.absolutePath() : dialog.directory().absolutePath();
        filters = request.filters;
        filterIndex = filterIndexOf(filters, name);
        if (filterIndex < 0) {
            filterIndex = int(filters.size());
            filters << name + QStringLiteral(" (") + name + QLatin1Char(')');
        }
    }
}

TFileDialog::TFileDialog(TFileDialogRequest::TKind kind, TUserDialogs& dialogs, QObject* parent)
    : QObject(parent), kind_(kind), dialogs_(dialogs)
{
}

bool TFileDialog::execute(QWidget* parent)
{
    const TFocusReturn focusReturn(parent);
    const auto answer = dialogs_.askFileName(
        parent, {kind_, title_, fileName_, filters_, filterIndex_, initialDir_});
    if (!answer)
        return false;
    fileName_ = answer->fileName;
    filterIndex_ = answer->filterIndex;
    const QString extension = defaultExts_.value(defaultExts_.size() > 1 ? filterIndex_ : 0);
    if (!extension.isEmpty() && QFileInfo(fileName_).suffix().isEmpty())
        fileName_ += QLatin1Char('.') + extension;
    return true;
}
