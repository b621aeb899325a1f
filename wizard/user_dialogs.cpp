#include "user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace {

// Room a window frame takes beside its caption: an icon and up to three buttons.
constexpr int captionDecorationWidth = 96;

// Qt's file dialog, except that a typed name holding a wildcard is a filter:
// the list then shows the matching files (in the folder the name gives, if
// any) and the dialog stays open, as the platform dialogs do.
class TFilteringFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        if (!applyTypedPattern())
            QFileDialog::accept();
    }

private:
    bool applyTypedPattern()
    {
        auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* files = findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
        if (!nameEdit || !files)
            return false;
        const QString typed = QDir::fromNativeSeparators(nameEdit->text().trimmed());
        const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
        const QString pattern = typed.mid(slash + 1);
        if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
            return false;
        if (slash >= 0) {
            const QString folder = directory().absoluteFilePath(typed.left(slash + 1));
            // A folder that does not exist: nothing to filter, the name stays for correcting.
            if (!QFileInfo(folder).isDir())
                return true;
            setDirectory(folder);
        }
        // What choosing a filter in the type box does, with the typed pattern.
        files->setNameFilters({pattern});
        nameEdit->setText(pattern);
        return true;
    }
};

// Keeps a message box wide enough for its caption, which the window manager
// draws in its own, usually larger and bolder, font beside an icon and
// buttons; and breaks a long text into lines of about equal length, instead of
// leaving a few characters alone on the last line.
void fitMessageBox(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    const QFontMetrics metrics(label->font());
    const int slack = 2 * metrics.height(); // a word that cannot be broken moves whole
    const int textWidth = metrics.horizontalAdvance(box.text()) + slack;
    const QScreen* screen = box.screen();
    const int room = std::max(160, (screen ? screen->availableGeometry().width() : 800) - 160);
    const int lines = (textWidth + room - 1) / room;
    label->setMinimumWidth(std::min(room, (textWidth + lines - 1) / lines));

    QFont captionFont = box.font();
    captionFont.setBold(true);
    captionFont.setPixelSize(QFontInfo(captionFont).pixelSize() * 4 / 3);
    const int captionWidth = QFontMetrics(captionFont).horizontalAdvance(box.windowTitle()) +
                             captionDecorationWidth;
    grid->addItem(new QSpacerItem(std::min(captionWidth, room), 0), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace


std::optional<TFileDialogAnswer> TUserDialogs::askFileName(QWidget* parent,
                                                           const TFileDialogRequest& request)
{
    const bool saving = request.kind == TFileDialogRequest::Kind::save;
    TFilteringFileDialog dialog(parent, request.title);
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
    // The path as the platform writes it ("\\" between names on Windows).
    return TFileDialogAnswer{QDir::toNativeSeparators(dialog.selectedFiles().constFirst()), filterIndex};
}

void TUserDialogs::showMessageBox(TMessageKind kind, const QString& caption, const QString& text)
{
    // No parent: the box is application-modal and centred on the screen.
    QMessageBox box(kind == TMessageKind::error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    fitMessageBox(box);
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
