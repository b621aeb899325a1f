#include "user_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>


std::optional<TFileDialogAnswer> TUserDialogs::askFileName(QWidget* parent,
                                                           const TFileDialogRequest& request)
{
    const bool saving = request.kind == TFileDialogRequest::Kind::save;
    QFileDialog dialog(parent, request.title);
    // Qt's own dialog everywhere, so the options below mean the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any typed name is accepted, existing or not; whoever opens it finds out.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 0 && request.filterIndex < request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex));
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // With the details hidden, the dialog may name its filter without the pattern part.
    const QString chosenFilter = dialog.selectedNameFilter();
    int filterIndex = request.filterIndex;
    for (int i = 0; i < request.filters.size(); ++i) {
        if (request.filters.at(i) == chosenFilter ||
            request.filters.at(i).section(QStringLiteral(" ("), 0, 0) == chosenFilter)
            filterIndex = i;
    }
    return TFileDialogAnswer{dialog.selectedFiles().constFirst(), filterIndex};
}

void TUserDialogs::showMessageBox(TMessageKind kind, const QString& caption, const QString& text)
{
    // No parent: the box is application-modal and centred on the screen.
    QMessageBox box(kind == TMessageKind::error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

TFileDialog::TFileDialog(TFileDialogRequest::Kind kind, TUserDialogs& dialogs, QObject* parent)
    : QObject(parent), kind_(kind), dialogs_(dialogs)
{
}

bool TFileDialog::execute(QWidget* parent)
{
    const auto answer =
        dialogs_.askFileName(parent, {kind_, title_, fileName_, filters_, filterIndex_});
    if (!answer)
        return false;
    fileName_ = answer->fileName;
    if (!defaultExt_.isEmpty() && QFileInfo(fileName_).suffix().isEmpty())
        fileName_ += QLatin1Char('.') + defaultExt_;
    filterIndex_ = answer->filterIndex;
    return true;
}
