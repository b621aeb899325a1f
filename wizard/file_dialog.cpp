#include "file_dialog.h"

#include "file_names.h"
#include "settings.h"
#include "widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <filesystem>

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
        // Qt's own dialog opens larger than a small or much enlarged screen
        // (1280 x 800 at 200 %), its file types and buttons off the bottom.
        fitToScreen(&dialog);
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

bool TUserDialogs::askToReplace(QWidget* parent, const QString& title, const QString& fileName)
{
    // Qt's file dialog asks this itself, but about the name as typed, before
    // an extension is added; this is the same question about the name that
    // will be written. No is the default, as there.
    QMessageBox question(QMessageBox::Warning,
                         title.isEmpty() ? defaultTitle(TFileDialogRequest::TKind::save) : title,
                         QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                             .arg(shownFileName(QFileInfo(fileName).fileName())),
                         QMessageBox::Yes | QMessageBox::No, parent);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

TFileDialog::TFileDialog(TFileDialogRequest::TKind kind, TUserDialogs& dialogs, QObject* parent)
    : QObject(parent), kind_(kind), dialogs_(dialogs)
{
}

namespace {

QString typeKey(const QObject& dialog)
{
    return dialog.objectName() + QStringLiteral("/type");
}

QString folderKey(const QObject& dialog)
{
    return dialog.objectName() + QStringLiteral("/folder");
}

// Whether anything, even a link that leads nowhere, has the name `fileName`.
bool nameTaken(const QString& fileName)
{
    std::error_code unknown;
    return std::filesystem::exists(std::filesystem::symlink_status(toPath(fileName), unknown));
}

} // namespace

void TFileDialog::keepChoices()
{
    keepsChoices_ = true;
    // The filter by its pattern ("*.apkg"), which says what it is whatever
    // its caption and place in the list.
    const QString pattern = keptChoice(typeKey(*this));
    for (int i = 0; i < filters_.size(); ++i) {
        if (!pattern.isEmpty() && filterPattern(filters_.at(i)) == pattern)
            filterIndex_ = i;
    }
    confirmedFolder_ = keptChoice(folderKey(*this));
}

QString TFileDialog::filterExtension(int index) const
{
    // The first pattern of the filter, if it is "*." and an extension.
    const QString pattern = filterPattern(filters_.value(index)).section(QLatin1Char(' '), 0, 0);
    if (!pattern.startsWith(QStringLiteral("*.")) || isPattern(pattern.mid(2)))
        return {};
    return pattern.mid(2);
}

TFileDialogAnswer TFileDialog::withExtension(const TFileDialogAnswer& answer) const
{
    if (extensionRule_ == TExtensionRule::defaultExt) {
        if (defaultExt_.isEmpty() || !QFileInfo(answer.fileName).suffix().isEmpty())
            return answer;
        return {answer.fileName + QLatin1Char('.') + defaultExt_, answer.filterIndex};
    }
    // A name that ends in one of the dialog's own extensions says what it
    // is: the filter chosen first, if it has that extension, else the first
    // that has it.
    const QString name = QFileInfo(answer.fileName).fileName();
    QList<int> order{answer.filterIndex};
    for (int i = 0; i < filters_.size(); ++i)
        order << i;
    for (const int index : order) {
        const QString extension = filterExtension(index);
        if (!extension.isEmpty() && name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            return {answer.fileName, index};
    }
    // Any other name, with a dot or without, gets the chosen filter's.
    const QString extension = filterExtension(answer.filterIndex);
    if (extension.isEmpty())
        return answer;
    const QString dot = answer.fileName.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return {answer.fileName + dot + extension, answer.filterIndex};
}

QString TFileDialog::startFolder() const
{
    return !confirmedFolder_.isEmpty() && QFileInfo(confirmedFolder_).isDir() ? confirmedFolder_ : initialDir_;
}

bool TFileDialog::execute(QWidget* parent)
{
    const TFocusReturn focusReturn(parent);
    TFileDialogRequest request{kind_, title_, fileName_, filters_, filterIndex_, startFolder()};
    if (!offeredName_.isEmpty()) {
        const QString extension = filterExtension(filterIndex_);
        request.fileName = offeredName_ + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    }
    for (;;) {
        const auto answer = dialogs_.askFileName(parent, request);
        if (!answer)
            return false;
        const TFileDialogAnswer written = withExtension(*answer);
        // An existing file is replaced only once the user has said so; No
        // shows the dialog again as it was left.
        if (kind_ == TFileDialogRequest::TKind::save && nameTaken(written.fileName) &&
            !dialogs_.askToReplace(parent, title_, written.fileName)) {
            request.fileName = answer->fileName;
            request.filterIndex = answer->filterIndex;
            continue;
        }
        fileName_ = written.fileName;
        filterIndex_ = written.filterIndex;
        confirmedFolder_ = folderOfFile(fileName_);
        if (keepsChoices_) {
            keepChoice(typeKey(*this), filterPattern(filters_.value(filterIndex_)));
            keepChoice(folderKey(*this), confirmedFolder_);
        }
        return true;
    }
}
