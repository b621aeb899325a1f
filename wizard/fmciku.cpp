// What the wizard window does: its handlers, the page changes and where the
// focus goes, the preview of a library and the generation runs. The window's
// layout is in fmciku_layout.cpp.
#include "fmciku.h"

#include "window_services.h"
#include "entry_item_delegate.h"
#include "entry_list_model.h"
#include "file_names.h"
#include "format_choice.h"
#include "generation_progress.h"
#include "reasons.h"
#include "file_dialog.h"
#include "settings.h"
#include "target_types.h"
#include "user_dialogs.h"
#include "widgets.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <cstdint>
#include <optional>

namespace {

const QString openDialogTitle = QStringLiteral("打开源文件");
const QString extractingText = QStringLiteral("正在提取数据，请稍等... ...");
const QString extractedText = QStringLiteral("读取数据如下，请确认：");
const QString extractFailedText = QStringLiteral("提取数据失败：");
const QString goBackText = QStringLiteral("请按“上一步(U)”回到上一页，另选词库。");
// Page 3's title as a screen reader names it when it shows no text.
const QString untitledLibrary = QStringLiteral("无标题");
const QString libraryNotOpened = QStringLiteral("未打开词库");
const QString noModuleToContinue = QStringLiteral("没有定义处理模块，无法继续。");
const QString noModuleToRun = QStringLiteral("没有定义处理模块，无法执行。");
const QString generationFailed = QStringLiteral("生成失败！");

// Where the target format chosen on page 5 is kept for the next run.
const QString targetChoiceKey = QStringLiteral("TabSheet5/format");

// Where page 4 says why extracting failed: inside the list's area.
const QRect failureTextGeometry(24, 40, 409, 170);

// The error box's text for a library that did not open.
QString openFailure(const QString& fileName, std::error_code reason)
{
    return QStringLiteral("无法打开“%1”：%2")
        .arg(shownFileName(QDir::toNativeSeparators(fileName)), reasonText(reason));
}

// What page 4 says under the list: the count, and what of the file made no
// entry. Nothing is refused for it: such a file converts as before.
QString entryCountText(std::size_t entries, std::optional<ciku::TLibraryShape> shape)
{
    const QString count = QStringLiteral("共 %1 条").arg(entries);
    if (shape && !shape->wholeHeader)
        return count + QStringLiteral("：文件不足 290 字节的文件头。");
    if (shape && shape->leftOver > 0)
        return count + QStringLiteral("；末尾 %1 字节不足一条，未列出。").arg(shape->leftOver);
    if (entries == 0)
        return count + QStringLiteral("：词库中没有词条。");
    return count + QStringLiteral("。");
}

} // namespace

QWidget* TfmCIKU::focusTarget(QWidget* page) const
{
    if (page == TabSheet4 && ListBox1->isVisibleTo(page))
        return ListBox1;
    QPushButton* forward = forwardButton(page);
    if (forward && forward->isEnabled())
        return forward;
    if (QPushButton* back = backButton(page))
        return back;
    return forward;
}

void TfmCIKU::focusControl(QWidget* control)
{
    control->setFocus(Qt::OtherFocusReason);
    // A list with the focus marks its current item; without one nothing would show.
    if (auto* list = qobject_cast<QAbstractItemView*>(control);
        list && !list->currentIndex().isValid() && list->model()->rowCount() > 0)
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
    // Styles mark the focused control only once the keyboard has moved the
    // focus; here the program moves it, and the user must see where it went.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void TfmCIKU::whatNext(QWidget* page)
{
    whatNext(page, focusTarget(page));
}

void TfmCIKU::whatNext(QWidget* page, QWidget* focus)
{
    // The focus goes to the new page before the old one hides: left on the
    // old page, it would first be passed to some other control on the way,
    // and a screen reader would announce each of them.
    focusControl(focus);
    PageControl1->setCurrentWidget(page);
}

void TfmCIKU::changeEvent(QEvent* event)
{
    // A new palette (a dark or a high-contrast theme) reaches the path box too.
    if (event->type() == QEvent::PaletteChange)
        showAsReadOnly(filNam, palette());
    QWidget::changeEvent(event);
}

void TfmCIKU::keyPressEvent(QKeyEvent* event)
{
    // Push buttons take Enter themselves; what reaches the window is Enter
    // on a choice or on the list.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        QPushButton* forward = forwardButton(PageControl1->currentWidget());
        if (forward && forward->isEnabled()) {
            forward->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TfmCIKU::closeEvent(QCloseEvent* event)
{
    if (generationProgress_->running()) {
        closeAfterRun_ = true;
        generationProgress_->stop();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfmCIKU::showMessage(const QString& text)
{
    const TFocusReturn focusReturn(this);
    dialogs_.showMessageBox(this, TMessageKind::plain, services_.title(), text);
}

void TfmCIKU::FormCreate()
{
    whatNext(TabSheet1);
}

void TfmCIKU::Button20Click()
{
    whatNext(TabSheet2);
}

void TfmCIKU::Button2Click()
{
    whatNext(TabSheet1);
}

void TfmCIKU::Button6Click()
{
    whatNext(TabSheet2);
}

void TfmCIKU::Button10Click()
{
    whatNext(TabSheet3);
}

void TfmCIKU::Button5Click()
{
    whatNext(TabSheet5);
}

void TfmCIKU::Button11Click()
{
    whatNext(TabSheet4);
}

void TfmCIKU::Button4Click()
{
    close();
}

bool TfmCIKU::chooseSourceLibrary()
{
    OpenDialog1->setTitle(openDialogTitle);
    // Not the folder the program started in, which may be its own install
    // folder, but the one a library was opened from last, in any run.
    OpenDialog1->setInitialDir(libraryStartFolder());
    if (!OpenDialog1->execute(this))
        return false;
    if (showSourceLibrary())
        return true;
    // Said at once, so that the user may choose again where they are.
    services_.showException(sourceOpenFailure_, this);
    return false;
}

bool TfmCIKU::showSourceLibrary()
{
    filNam->setText(shownFileName(OpenDialog1->fileName()));

    ciku::TGdsReader reader(buffers_);
    // A file that does not open is passed over without a message: the page
    // stays, and no title is shown beside a name that is not its library's.
    if (!reader.openLibrary(toPath(OpenDialog1->fileName()))) {
        sourceOpenFailure_ = openFailure(OpenDialog1->fileName(), reader.openError());
        showLibraryTitle({}, libraryNotOpened);
        return false;
    }
    sourceOpenFailure_.clear();
    keepLibraryFolder(folderOfFile(OpenDialog1->fileName()));
    reader.readHeader();
    const QString title = showControlCharacters(textFromGbk(reader.libraryTitle()));
    showLibraryTitle(title, title.isEmpty() ? untitledLibrary : captionText(title));
    return true;
}

void TfmCIKU::showLibraryTitle(const QString& caption, const QString& spoken)
{
    setCaption(Label4, caption);
    // Never an empty name: a screen reader would take the group's caption
    // for it instead.
    Label4->setAccessibleName(spoken);
    // Arriving on page 3 tells which library was chosen.
    describePage(TabSheet3, GroupBox1->title() + spoken + QStringLiteral("，") + filNam->text());
}

bool TfmCIKU::openSourceLibrary(const QString& fileName)
{
    OpenDialog1->setFileName(fileName);
    return showSourceLibrary();
}

namespace {

// The one local file, not a folder, that a drag carries; empty otherwise.
QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QString fileName = fileNameFromUrl(data->urls().constFirst());
    std::error_code unknown;
    if (fileName.isEmpty() || std::filesystem::is_directory(toPath(fileName), unknown))
        return {};
    return QDir::toNativeSeparators(fileName);
}

} // namespace

void TfmCIKU::dragEnterEvent(QDragEnterEvent* event)
{
    // Not while a run goes on: the library would change under page 5.
    if (!generationProgress_->running() && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfmCIKU::dropEvent(QDropEvent* event)
{
    const QString fileName = droppedFile(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    openSourceLibrary(fileName);
    whatNext(TabSheet3);
}

void TfmCIKU::Button3Click()
{
    if (chooseSourceLibrary())
        whatNext(TabSheet3);
}

void TfmCIKU::Button1Click()
{
    chooseSourceLibrary();
}

void TfmCIKU::Button7Click()
{
    if (!RadioButton1->isChecked()) {
        showMessage(noModuleToContinue);
        return;
    }

    // Nothing may leave this slot: a failure ends the extraction here, with
    // page 4 in its extracting look and the error box saying why.
    try {
        const std::filesystem::path library = toPath(OpenDialog1->fileName());
        ciku::TGdsReader reader(buffers_);
        if (!reader.openLibrary(library)) {
            // Page 4 in its extracting look: what it showed before belongs
            // to the library chosen before.
            showExtractingLook();
            whatNext(TabSheet4);
            failExtraction(openFailure(OpenDialog1->fileName(), reader.openError()));
            return;
        }
        // The list takes the focus while its page is hidden and before the
        // extracting look hides the list itself: a control hidden by the
        // program takes the focus only once shown again, and the page change
        // would first pass it to other controls, each announced.
        ListBox1->show();
        ListBox1->setFocus(Qt::OtherFocusReason);
        showExtractingLook();
        whatNext(TabSheet4, ListBox1);
        reader.readHeader();
        // The progress text must be on screen before the window stops responding.
        repaint();

        showPreview(readPreviewEntries(reader, library), library);
    } catch (const std::exception& error) {
        failExtraction(QString::fromLocal8Bit(error.what()));
    }
}

void TfmCIKU::showPreview(TEntryReading reading, const std::filesystem::path& library)
{
    switch (reading.outcome) {
    case TEntryReading::TOutcome::complete: {
        std::error_code sizeUnknown;
        const std::uintmax_t size = std::filesystem::file_size(library, sizeUnknown);
        const QString count = entryCountText(
            reading.entries.size(),
            sizeUnknown ? std::nullopt : std::optional<ciku::TLibraryShape>(ciku::libraryShape(size)));
        listItems_->setEntries(std::move(reading.entries));
        showExtractedLook(count);
        break;
    }
    case TEntryReading::TOutcome::tooManyEntries:
        failExtraction(QStringLiteral("Unable to insert a line"),
                       QStringLiteral("“%1”太大：预览最多列出 %2 条。")
                           .arg(shownFileName(QDir::toNativeSeparators(OpenDialog1->fileName())))
                           .arg(TEntryList::maxEntries));
        break;
    case TEntryReading::TOutcome::readFailed:
        failExtraction(QStringLiteral("无法读取“%1”：%2")
                           .arg(shownFileName(QDir::toNativeSeparators(OpenDialog1->fileName())),
                                reasonText(reading.readError)));
        break;
    }
}

TEntryReading TfmCIKU::readPreviewEntries(ciku::TGdsReader& reader,
                                          const std::filesystem::path& library)
{
    // Every complete record is one entry; a size that cannot be told (a
    // device) only leaves the list unsized.
    std::error_code sizeUnknown;
    const std::uintmax_t size = std::filesystem::file_size(library, sizeUnknown);
    return readEntries(reader, sizeUnknown ? 0 : ciku::libraryShape(size).records);
}

void TfmCIKU::showExtractingLook()
{
    ListBox1->hide();
    listItems_->clear();
    Button5->setEnabled(false);
    GroupBox3->setTitle(extractingText);
    Label1->show();
    Label12->hide();
    Label1->setWordWrap(false);
    Label1->move(120, 104);
    setCaption(Label1, extractingText);
    describePage(TabSheet4, extractingText);
}

void TfmCIKU::showFailedLook(const QString& reason)
{
    showExtractingLook();
    GroupBox3->setTitle(extractFailedText);
    const bool ended = reason.endsWith(QChar(0x3002)) || reason.endsWith(QLatin1Char('.'));
    const QString text = reason + (ended ? QString() : QStringLiteral("。")) + QStringLiteral("\n\n") + goBackText;
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(text);
    Label1->setGeometry(failureTextGeometry);
    describePage(TabSheet4, extractFailedText + text);
}

void TfmCIKU::showExtractedLook(const QString& countText)
{
    Label1->hide();
    GroupBox3->setTitle(extractedText);
    ListBox1->show();
    Label12->setText(countText);
    Label12->show();
    Button5->setEnabled(true);
    ListBox1->setAccessibleDescription(countText);
    describePage(TabSheet4, extractedText + countText);
    focusControl(ListBox1);
}

void TfmCIKU::failExtraction(const QString& reason, const QString& shownReason)
{
    // Also when the failure came half-way through preparing the page.
    showFailedLook(shownReason.isEmpty() ? reason : shownReason);
    // Not the hidden list: Back, the way on from here.
    focusControl(focusTarget(TabSheet4));
    services_.showException(reason, this);
}

void TfmCIKU::Button12Click()
{
    if (RadioButton1->isChecked() && RadioButton5->isChecked()) {
        qqss2crvt();
        return;
    }
    if (RadioButton1->isChecked() && RadioButton6->isChecked()) {
        qqss2anki();
        return;
    }
    if (RadioButton1->isChecked() && RadioButton9->isChecked()) {
        qqss2words();
        return;
    }
    showMessage(noModuleToRun);
}

namespace {

// What the message after a run says of the entries, as gds2emc counts
// them: those written, those left out for want of a word, and those that
// held bytes that are not GBK, each such byte written as U+FFFD (the .emc
// file copies the library's bytes as they are).
QString entriesWrittenText(const ciku::TConversionResult& result, const ciku::TFormatChoice& choice)
{
    QString text = QStringLiteral("写入 %1 条").arg(result.entryCount - result.leftOutCount);
    if (choice.name == "words")
        text += QStringLiteral("（重复的单词只写一次）");
    text += QStringLiteral("。");
    if (result.leftOutCount > 0)
        text += QStringLiteral("\n%1 条没有单词，未写入。").arg(result.leftOutCount);
    if (result.nonGbkEntryCount > 0)
        text += QStringLiteral("\n%1 条含有不是 GBK 的字节，这些字节写作“\uFFFD”。").arg(result.nonGbkEntryCount);
    return text;
}

} // namespace

bool TfmCIKU::askTarget(TFileDialog* dialog)
{
    // Until a target is chosen, the file is offered beside its library.
    dialog->setInitialDir(folderOfFile(OpenDialog1->fileName()));
    // The dialogs after the designed one offer the library's own name
    // ("cet4.apkg"); the designed one keeps its "*.emc" and the name chosen last.
    if (dialog != SaveDialog1)
        dialog->offerName(QFileInfo(OpenDialog1->fileName()).completeBaseName());
    if (!dialog->execute(this))
        return false;
    keepTargetChoice();
    return true;
}

void TfmCIKU::keepTargetChoice()
{
    for (const QRadioButton* choice : ScrollBox2->widget()->findChildren<QRadioButton*>()) {
        if (choice->isChecked())
            keepChoice(targetChoiceKey, choice->objectName());
    }
}

void TfmCIKU::restoreTargetChoice()
{
    const QString kept = keptChoice(targetChoiceKey);
    for (QRadioButton* choice : ScrollBox2->widget()->findChildren<QRadioButton*>()) {
        if (!kept.isEmpty() && choice->objectName() == kept && choice->isEnabled())
            choice->setChecked(true);
    }
}

void TfmCIKU::generate(const TFileDialog* dialog, const ciku::TFormatChoice& choice, const QString& finished)
{
    const std::filesystem::path source = toPath(OpenDialog1->fileName());
    const std::filesystem::path target = toPath(dialog->fileName());
    std::error_code sizeUnknown;
    const std::uintmax_t size = std::filesystem::file_size(source, sizeUnknown);
    // A temporary file is recorded where the program removes it when it is stopped.
    ciku::TConversionOptions options;
    options.temporaryFiles = services_.temporaryFiles();
    // Off the window's thread, with a format of its own; every file is
    // closed again before the message shows.
    const ciku::TConversionResult result = generationProgress_->run(
        [&](ciku::TRunObserver& observer) {
            ciku::TConversionOptions watched = options;
            watched.observer = &observer;
            const std::unique_ptr<ciku::TTargetFormat> format = choice.make(options.temporaryFiles);
            return ciku::convertLibrary(source, target, *format, runBuffers_, watched);
        },
        sizeUnknown ? 0 : ciku::libraryShape(size).records);
    if (closeAfterRun_) {
        // Whatever came of the run, the user asked for the window to close.
        closeAfterRun_ = false;
        close();
        return;
    }
    // Stopped by the user, who knows.
    if (result.outcome == ciku::TConversionResult::TOutcome::stopped)
        return;
    reportGeneration(result, choice, finished, dialog->fileName());
}

void TfmCIKU::reportGeneration(const ciku::TConversionResult& result, const ciku::TFormatChoice& choice,
                               const QString& finished, const QString& target)
{
    const TFocusReturn focusReturn(this);
    if (result.succeeded()) {
        const QString written = QFileInfo(target).absoluteFilePath();
        dialogs_.showMessageBox(this, TMessageKind::plain, services_.title(),
                                finished + QLatin1Char('\n') + shownFileName(QDir::toNativeSeparators(written)) +
                                    QLatin1Char('\n') + entriesWrittenText(result, choice),
                                QFileInfo(written).absolutePath());
        return;
    }
    // "生成失败！" first, as always; then the file and why, as gds2emc says it.
    dialogs_.showMessageBox(this, TMessageKind::error, services_.title(),
                            generationFailed + QLatin1Char('\n') + failureText(result));
}

void TfmCIKU::qqss2crvt()
{
    generateThrough(SaveDialog1, importFileTypes());
}

void TfmCIKU::qqss2anki()
{
    generateThrough(SaveDialog2, ankiTypes());
}

void TfmCIKU::qqss2words()
{
    generateThrough(SaveDialog3, wordListTypes());
}

void TfmCIKU::generateThrough(TFileDialog* dialog, std::span<const TTargetType> types)
{
    if (!askTarget(dialog))
        return;
    // The type chosen, in the table the dialog's list was made from.
    const TTargetType& type = chosenType(types, dialog->filterIndex());
    generate(dialog, *type.format, type.finished);
}
