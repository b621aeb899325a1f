#include "user_dialogs.h"

#include "command_line.h"
#include "file_names.h"
#include "platform/platform.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

const QString libraryFolderKey = QStringLiteral("OpenDialog1/folder");

// The user's settings of ciku: an INI file in the user's configuration folder
// (~/.config/ciku/ciku.ini, %APPDATA%\ciku\ciku.ini) on every system, which
// the uninstaller removes, rather than the registry on Windows. Named as a
// file, so that QSettings reads no other (it would also read the folder's
// ciku.ini and the system's). Empty when the file is there but is not a
// regular file: QSettings would wait for ever on a pipe, and could write
// into none of them. That is said once on standard error, and the settings
// are passed over.
QString userSettingsFile()
{
    const QString folder = userConfigurationFolder();
    if (folder.isEmpty())
        return {};
    const QString file = folder + QStringLiteral("/ciku/ciku.ini");
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(toPath(file), error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return file;
    static bool told = false;
    if (!told) {
        told = true;
        const std::string reason = ciku::platform::notRegularFileReason(status.type()).message();
        const QString line = QStringLiteral("ciku: passing over the settings file %1: %2")
                                 .arg(QDir::toNativeSeparators(file), QString::fromStdString(reason));
        std::fputs((escapeControlCharacters(line) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    return {};
}

// Room a window frame takes beside its caption: an icon and up to three buttons.
constexpr int captionDecorationWidth = 96;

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

void TUserDialogs::showMessageBox(QWidget* parent, TMessageKind kind, const QString& caption,
                                  const QString& text, const QString& folder)
{
    TMessageDialog box(kind, caption, text, parent, folder);
    box.exec();
}

TFocusReturn::TFocusReturn(QWidget* opener)
    : window_(opener ? opener->window() : QApplication::activeWindow()),
      control_(window_ ? window_->focusWidget() : nullptr)
{
}

TFocusReturn::~TFocusReturn()
{
    if (!window_ || !window_->isVisible())
        return;
    window_->activateWindow();
    if (control_ && control_->isVisible() && control_->window() == window_)
        control_->setFocus(Qt::ActiveWindowFocusReason);
}

TMessageDialog::TMessageDialog(TMessageKind kind, const QString& caption, const QString& text,
                               QWidget* parent, const QString& folder)
    : QDialog(parent), kind_(kind), text_(new QLabel(text))
{
    // A dialog's frame: a title, the system menu and Close, no minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setAccessibleDescription(text);

    // The layout of the style's message boxes: the icon at the top left, the
    // text beside it, the button row below both.
    const bool hasIcon = kind == TMessageKind::error;
    auto* grid = new QGridLayout(this);
    if (hasIcon)
        addIcon(grid);
    grid->addItem(new QSpacerItem(hasIcon ? 7 : 15, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0,
                  hasIcon ? 1 : 0, 2, 1);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
    text_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    text_->setWordWrap(true);
    grid->addWidget(text_, 0, hasIcon ? 2 : 1);
    grid->addWidget(makeButtons(folder), 2, 0, 1, grid->columnCount());
    fitWidths(grid, caption);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TMessageDialog::addIcon(QGridLayout* grid)
{
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                        .pixmap(QSize(size, size), devicePixelRatio()));
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
}

// OK, and with a folder 打开所在文件夹 beside it.
QDialogButtonBox* TMessageDialog::makeButtons(const QString& folder)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    if (!folder.isEmpty()) {
        // Beside OK, which stays the default: Enter still dismisses the box.
        QPushButton* open = buttons->addButton(QStringLiteral("打开所在文件夹"), QDialogButtonBox::ActionRole);
        open->setObjectName(QStringLiteral("openFolder"));
        open->setAutoDefault(false);
        connect(open, &QPushButton::clicked, this, [this, folder] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            accept();
        });
    }
    return buttons;
}

void TMessageDialog::fitWidths(QGridLayout* grid, const QString& caption)
{
    // A text that fits the screen stays on one line; a longer one is broken
    // into lines of about equal length, instead of leaving a few characters
    // alone on the last line.
    const QFontMetrics metrics(text_->font());
    const int slack = 2 * metrics.height(); // a word that cannot be broken moves whole
    const int textWidth = metrics.horizontalAdvance(text_->text()) + slack;
    const QScreen* shownOn = screen();
    const int room = std::max(160, (shownOn ? shownOn->availableGeometry().width() : 800) - 160);
    const int lines = (textWidth + room - 1) / room;
    text_->setFixedWidth(std::min(room, (textWidth + lines - 1) / lines));

    // Wide enough for the caption, which the window manager draws in its
    // own, usually larger and bolder, font beside an icon and buttons.
    QFont captionFont = font();
    captionFont.setBold(true);
    captionFont.setPixelSize(QFontInfo(captionFont).pixelSize() * 4 / 3);
    const int captionWidth =
        QFontMetrics(captionFont).horizontalAdvance(caption) + captionDecorationWidth;
    grid->addItem(new QSpacerItem(std::min(captionWidth, room), 0), 3, 0, 1, grid->columnCount());
}

QString TMessageDialog::text() const
{
    return text_->text();
}

void TMessageDialog::showEvent(QShowEvent* event)
{
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QDialog::showEvent(event);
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

QString userDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString libraryStartFolder()
{
    const QString file = userSettingsFile();
    const QString folder = file.isEmpty() ? QString() : QSettings(file, QSettings::IniFormat).value(libraryFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : userDocumentsFolder();
}

void keepLibraryFolder(const QString& folder)
{
    const QString file = userSettingsFile();
    if (file.isEmpty())
        return;
    QSettings settings(file, QSettings::IniFormat);
    if (folder.isEmpty())
        settings.remove(libraryFolderKey);
    else
        settings.setValue(libraryFolderKey, folder);
}
