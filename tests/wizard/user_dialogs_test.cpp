// The production dialogs, answered by keyboard: Enter confirms a file dialog
// and dismisses a message box; what a confirmed dialog chose carries over.
#include "library_builder.h"
#include "scripted_dialogs.h"
#include "file_dialog.h"
#include "message_box.h"
#include "user_dialogs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ciku::testing::ScratchFolder;

// Answers the modal dialogs in the order they are shown, each answer once;
// a dialog shown again (as a file dialog after a wildcard name) takes the next
// answer. One left waiting is closed and reported.
class ModalAnswers : public QObject {
public:
    explicit ModalAnswers(std::vector<std::function<void(QWidget*)>> answers)
        : answers_(std::move(answers))
    {
        qApp->installEventFilter(this);
        guard_.setInterval(4000);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "still waiting in " << modal->metaObject()->className();
                modal->close();
            }
        });
        guard_.start();
    }
    explicit ModalAnswers(std::function<void(QWidget*)> answer)
        : ModalAnswers(std::vector<std::function<void(QWidget*)>>{std::move(answer)})
    {
    }
    ~ModalAnswers() override
    {
        qApp->removeEventFilter(this);
        EXPECT_EQ(next_, answers_.size()) << "dialogs expected but not shown";
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Show && widget && widget->isWindow() && widget->isModal()) {
            QPointer<QWidget> shown = widget;
            QTimer::singleShot(0, this, [this, shown] {
                if (!shown)
                    return;
                if (next_ >= answers_.size()) {
                    ADD_FAILURE() << "an unexpected " << shown->metaObject()->className();
                    shown->close();
                    return;
                }
                answers_[next_++](shown);
            });
        }
        return false;
    }

private:
    std::vector<std::function<void(QWidget*)>> answers_;
    std::size_t next_ = 0;
    QTimer guard_;
};

QString qName(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

QString nativeName(const fs::path& path)
{
    return QDir::toNativeSeparators(qName(path));
}

QFileDialog* fileDialog(QWidget* modal)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    EXPECT_NE(dialog, nullptr) << "not a file dialog: " << modal->metaObject()->className();
    return dialog;
}

// The name box: what has the focus when a file dialog opens.
QLineEdit* nameBox(QWidget* dialog)
{
    auto* box = qobject_cast<QLineEdit*>(dialog->focusWidget());
    EXPECT_NE(box, nullptr) << "the focus is not in a text box";
    return box;
}

void typeAndPressEnter(QWidget* modal, const QString& name)
{
    QLineEdit* box = nameBox(modal);
    ASSERT_NE(box, nullptr);
    box->setText(name);
    QTest::keyClick(box, Qt::Key_Return);
}

QStringList buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            texts << button->text();
    texts.sort();
    return texts;
}

const QStringList openFilters{QStringLiteral("*.gds (*.gds)"), QStringLiteral("*.* (*)")};
const QStringList saveFilters{QStringLiteral("*.emc (*.emc)"), QStringLiteral("*.* (*)")};

TEST(RealDialogs, OpenAcceptsAMissingFileAndLeavesTheCurrentDirectory)
{
    ScratchFolder folder;
    TUserDialogs dialogs;
    TFileDialog open(TFileDialogRequest::TKind::open, dialogs, nullptr);
    open.setTitle(QStringLiteral("打开源文件"));
    open.setFileName(QStringLiteral("*.gds"));
    open.setFilters(openFilters);
    const QString currentDirectory = QDir::currentPath();
    const QString missing = qName(folder / "missing.gds");

    QString title;
    QStringList filters;
    QString selectedFilter;
    ModalAnswers answer([&](QWidget* modal) {
        QFileDialog* dialog = fileDialog(modal);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        typeAndPressEnter(modal, missing);
    });
    ASSERT_TRUE(open.execute(nullptr));

    EXPECT_EQ(open.fileName(), QDir::toNativeSeparators(missing));
    EXPECT_EQ(title, QStringLiteral("打开源文件"));
    EXPECT_EQ(filters, openFilters);
    EXPECT_EQ(selectedFilter, QStringLiteral("*.gds")); // the type box shows the pattern alone
    EXPECT_EQ(QDir::currentPath(), currentDirectory);
}

// A dialog opens in the folder of the name it starts from; a name without a
// folder opens in the initial folder, or else the working folder.
TEST(RealDialogs, FileDialogOpensInTheFolderOfItsNameOrElseTheInitialOne)
{
    ScratchFolder folder;
    fs::create_directory(folder / "initial");
    fs::create_directory(folder / "last");
    struct Case {
        QString fileName;
        QString initialDir;
        QString folder;
        QString name;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("*.emc"), qName(folder / "initial"), qName(folder / "initial"), QStringLiteral("*.emc")},
        {qName(folder / "last" / "a.emc"), qName(folder / "initial"), qName(folder / "last"), QStringLiteral("a.emc")},
        {QStringLiteral("*.emc"), {}, QDir::currentPath(), QStringLiteral("*.emc")},
    };
    TUserDialogs dialogs;
    for (const Case& shown : cases) {
        SCOPED_TRACE(shown.fileName.toStdString() + " in " + shown.initialDir.toStdString());
        TFileDialog save(TFileDialogRequest::TKind::save, dialogs, nullptr);
        save.setFileName(shown.fileName);
        save.setInitialDir(shown.initialDir);
        save.setFilters(saveFilters);
        QString openedIn;
        QString name;
        ModalAnswers answer([&](QWidget* modal) {
            openedIn = fileDialog(modal)->directory().absolutePath();
            name = nameBox(modal)->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        EXPECT_FALSE(save.execute(nullptr));
        EXPECT_EQ(QDir(openedIn), QDir(shown.folder)) << openedIn.toStdString();
        EXPECT_EQ(name, shown.name);
    }
}

// A confirmed name holding "*" or "?", typed or the preset "*.gds" / "*.emc",
// names no file: the dialog opens again with it as the filter, in the folder
// the name names if there is one, until a real name is confirmed; the filter
// kept is the one of the dialog's own list chosen last.
struct WildcardCase {
    const char* name;
    TFileDialogRequest::TKind kind;
    QString preset;
    QString presetFilter; // shown after Enter on the preset name
};

class WildcardName : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardName, BecomesTheFilterOfTheDialogOpenedAgain)
{
    ScratchFolder folder;
    fs::create_directory(folder / "sub");
    TUserDialogs dialogs;
    TFileDialog dialog(GetParam().kind, dialogs, nullptr);
    dialog.setFileName(GetParam().preset);
    dialog.setInitialDir(qName(folder.path()));
    dialog.setFilters({QStringLiteral("*.gds (*.gds)"), QStringLiteral("*.emc (*.emc)"),
                       QStringLiteral("*.* (*)")});
    dialog.setDefaultExt(QStringLiteral("emc"));

    struct Step {
        QString typed;  // empty: Enter on the name already there
        QString folder; // where the dialog opens again
        QString filter; // the type box then
    };
    const std::vector<Step> steps = {
        {{}, qName(folder.path()), GetParam().presetFilter},
        {QStringLiteral("?.txt"), qName(folder.path()), QStringLiteral("?.txt")},
        {QStringLiteral("sub/*.gds"), qName(folder / "sub"), QStringLiteral("*.gds")},
        {QStringLiteral("missing/*.txt"), qName(folder / "sub"), QStringLiteral("*.txt")},
    };
    std::vector<std::function<void(QWidget*)>> answers;
    std::vector<QString> failures;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        answers.push_back([&, i](QWidget* modal) {
            if (i > 0) {
                const Step& before = steps[i - 1];
                QFileDialog* shown = fileDialog(modal);
                const QString pattern = before.filter;
                if (QDir(shown->directory()) != QDir(before.folder) ||
                    shown->selectedNameFilter() != pattern || nameBox(modal)->text() != pattern)
                    failures.push_back(before.typed + QStringLiteral(": ") + shown->selectedNameFilter() +
                                       QStringLiteral(", ") + nameBox(modal)->text() +
                                       QStringLiteral(" in ") + shown->directory().path());
            }
            if (steps[i].typed.isEmpty())
                QTest::keyClick(nameBox(modal), Qt::Key_Return);
            else
                typeAndPressEnter(modal, steps[i].typed);
        });
    }
    answers.push_back([&](QWidget* modal) {
        const Step& last = steps.back();
        if (fileDialog(modal)->selectedNameFilter() != last.filter)
            failures.push_back(QStringLiteral("last filter ") + fileDialog(modal)->selectedNameFilter());
        typeAndPressEnter(modal, QStringLiteral("chosen"));
    });
    {
        ModalAnswers answer(answers);
        ASSERT_TRUE(dialog.execute(nullptr));
    }
    EXPECT_EQ(failures, std::vector<QString>{});
    EXPECT_EQ(dialog.fileName(), nativeName(folder / "sub" / "chosen.emc"));
    EXPECT_EQ(dialog.filterIndex(), 0); // the patterns typed are no entries of the list
    EXPECT_FALSE(fs::exists(folder / "*.emc"));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, WildcardName,
    ::testing::Values(WildcardCase{"Open", TFileDialogRequest::TKind::open, QStringLiteral("*.gds"),
                                   QStringLiteral("*.gds")},
                      WildcardCase{"Save", TFileDialogRequest::TKind::save, QStringLiteral("*.emc"),
                                   QStringLiteral("*.emc")}),
    [](const auto& info) { return std::string(info.param.name); });

// With named types, Enter on the preset wildcard keeps the dialog's own list
// and selects the type of that pattern; the name confirmed then gets the
// extension of the type chosen last.
TEST(RealDialogs, AWildcardOfANamedTypeKeepsTheTypesAndTheExtensionFollowsTheType)
{
    ScratchFolder folder;
    TUserDialogs dialogs;
    TFileDialog dialog(TFileDialogRequest::TKind::save, dialogs, nullptr);
    const QStringList types{QStringLiteral("Anki卡组包 (*.apkg)"), QStringLiteral("Anki导入文本 (*.txt)")};
    dialog.setFilters(types);
    dialog.setDefaultExts({QStringLiteral("apkg"), QStringLiteral("txt")});
    dialog.setInitialDir(qName(folder.path()));
    dialog.setFileName(QStringLiteral("*.apkg"));
    QStringList shownTypes;
    QString selectedType;
    ModalAnswers answer({[&](QWidget* modal) { QTest::keyClick(nameBox(modal), Qt::Key_Return); },
                         [&](QWidget* modal) {
                             shownTypes = fileDialog(modal)->nameFilters();
                             selectedType = fileDialog(modal)->selectedNameFilter();
                             fileDialog(modal)->selectNameFilter(types.at(1));
                             typeAndPressEnter(modal, QStringLiteral("deck"));
                         }});
    ASSERT_TRUE(dialog.execute(nullptr));
    EXPECT_EQ(shownTypes, types);
    // Shown by its name alone, without the pattern.
    EXPECT_EQ(selectedType, QStringLiteral("Anki卡组包"));
    EXPECT_EQ(dialog.filterIndex(), 1);
    EXPECT_EQ(dialog.fileName(), nativeName(folder / "deck.txt"));
}

TEST(RealDialogs, FileDialogsSpeakChinese)
{
    TUserDialogs dialogs;
    for (const auto kind : {TFileDialogRequest::TKind::open, TFileDialogRequest::TKind::save}) {
        const bool saving = kind == TFileDialogRequest::TKind::save;
        TFileDialog fileDialogComponent(kind, dialogs, nullptr);
        fileDialogComponent.setFileName(saving ? QStringLiteral("*.emc") : QStringLiteral("*.gds"));
        QString title;
        QStringList labels;
        ModalAnswers answer([&](QWidget* modal) {
            QFileDialog* dialog = fileDialog(modal);
            title = dialog->windowTitle();
            for (const auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                                     QFileDialog::Accept, QFileDialog::Reject})
                labels << dialog->labelText(label);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        EXPECT_FALSE(fileDialogComponent.execute(nullptr));
        // A dialog without a title of its own gets Qt's, in Chinese too.
        EXPECT_EQ(title, saving ? QStringLiteral("另存为") : QStringLiteral("打开"));
        EXPECT_EQ(labels, (QStringList{QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                                       QStringLiteral("文件类型："),
                                       saving ? QStringLiteral("保存(&S)") : QStringLiteral("打开(&O)"),
                                       QStringLiteral("取消")}));
    }
}

TEST(RealDialogs, SaveAddsTheExtensionReplacesWithoutAskingAndKeepsTheFilter)
{
    ScratchFolder folder;
    ciku::testing::writeFile(folder / "old.emc", "old");
    TUserDialogs dialogs;
    TFileDialog save(TFileDialogRequest::TKind::save, dialogs, nullptr);
    save.setFileName(QStringLiteral("*.emc"));
    save.setFilters(saveFilters);
    save.setDefaultExt(QStringLiteral("emc"));

    {
        ModalAnswers answer([&](QWidget* modal) {
            fileDialog(modal)->selectNameFilter(QStringLiteral("*.* (*)"));
            typeAndPressEnter(modal, qName(folder / "new"));
        });
        ASSERT_TRUE(save.execute(nullptr));
    }
    EXPECT_EQ(save.fileName(), nativeName(folder / "new.emc"));
    EXPECT_EQ(save.filterIndex(), 1);

    QString presetFilter;
    QString presetFolder;
    {
        ModalAnswers answer([&](QWidget* modal) {
            presetFilter = fileDialog(modal)->selectedNameFilter();
            presetFolder = fileDialog(modal)->directory().absolutePath();
            typeAndPressEnter(modal, QStringLiteral("old.emc"));
        });
        ASSERT_TRUE(save.execute(nullptr));
    }
    EXPECT_EQ(presetFilter, QStringLiteral("*.*"));
    EXPECT_EQ(QDir(presetFolder), QDir(qName(folder.path())));
    EXPECT_EQ(save.fileName(), nativeName(folder / "old.emc"));

    {
        ModalAnswers answer([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_FALSE(save.execute(nullptr));
    }
    EXPECT_EQ(save.fileName(), nativeName(folder / "old.emc"));
    EXPECT_EQ(save.filterIndex(), 1);
}

TEST(RealDialogs, MessageBoxHasNoIconOneButtonAndEnterDismissesIt)
{
    TUserDialogs dialogs;
    std::optional<TMessageKind> kind;
    QString caption;
    QString text;
    QStringList buttons;
    QString accessibleName;
    QAccessible::Role role = QAccessible::NoRole;
    bool dismissed = false;
    ModalAnswers answer([&](QWidget* modal) {
        auto* box = qobject_cast<TMessageDialog*>(modal);
        ASSERT_NE(box, nullptr);
        kind = box->kind();
        caption = box->windowTitle();
        text = box->text();
        buttons = buttonTexts(box);
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box)) {
            role = accessible->role();
            accessibleName = accessible->text(QAccessible::Name);
        }
        QTest::keyClick(box, Qt::Key_Return);
        dismissed = !box->isVisible();
    });
    dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成失败！"));

    EXPECT_EQ(kind, TMessageKind::plain);
    EXPECT_EQ(caption, QStringLiteral("标题"));
    EXPECT_EQ(text, QStringLiteral("生成失败！"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(role, QAccessible::AlertMessage);
    EXPECT_EQ(accessibleName, QStringLiteral("标题"));
    EXPECT_TRUE(dismissed);
}

// Over a window, the box is a modal child of it with no minimise button:
// minimised, it would leave the window it blocks unusable.
TEST(RealDialogs, MessageBoxIsAModalChildOfItsWindowWithoutMinimise)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("window"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TUserDialogs dialogs;
    bool seen = false;
    ModalAnswers answer([&](QWidget* modal) {
        seen = true;
        EXPECT_EQ(modal->parentWidget(), &window);
        EXPECT_TRUE(modal->isModal());
        EXPECT_FALSE(modal->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(modal->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(modal->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(modal->windowType(), Qt::Dialog);
        QTest::keyClick(modal, Qt::Key_Return);
    });
    dialogs.showMessageBox(&window, TMessageKind::error, QStringLiteral("标题"), QStringLiteral("生成失败！"));
    EXPECT_TRUE(seen);
}

// Records the URLs QDesktopServices is asked to open, instead of a file manager.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// After a file is written: a second button opens its folder in the system's
// file manager, and OK stays the button Enter presses.
TEST(RealDialogs, MessageBoxOpensTheFolderOfTheFileWritten)
{
    const QString folder = QDir::tempPath();
    TUserDialogs dialogs;
    OpenedUrls opened;
    QStringList buttons;
    {
        ModalAnswers enter([&](QWidget* modal) {
            buttons = buttonTexts(modal);
            QTest::keyClick(modal, Qt::Key_Return);
        });
        dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成结束！"),
                               folder);
    }
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("打开所在文件夹"), QStringLiteral("确定")}));
    EXPECT_TRUE(opened.urls.empty()); // Enter is OK

    bool closed = false;
    {
        ModalAnswers click([&](QWidget* modal) {
            auto* open = modal->findChild<QPushButton*>(QStringLiteral("openFolder"));
            ASSERT_NE(open, nullptr);
            QTest::mouseClick(open, Qt::LeftButton);
            closed = !modal->isVisible();
        });
        dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成结束！"),
                               folder);
    }
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(closed);
}

// A short text still leaves the caption room beside a window frame's icon and
// buttons; a text that fits the screen stays on one line; a longer one is
// broken into lines of about equal length.
TEST(RealDialogs, MessageBoxKeepsItsCaptionWholeAndItsLinesEven)
{
    const QString caption = QStringLiteral("Corvantis词库整理辅助工具");
    const QString finished =
        QStringLiteral("生成结束！请在Corvantis（又名Brastovane）中使用本文件，采用添加方式导入使用。");
    struct Case {
        QString text;
        int lines;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("生成失败！"), 1},
        {finished, 1},
        {finished + finished + finished, 3},
    };
    TUserDialogs dialogs;
    for (const Case& shown : cases) {
        SCOPED_TRACE(shown.text.toStdString());
        int boxWidth = 0;
        int captionWidth = 0;
        bool textShownWhole = false;
        std::vector<int> lineWidths;
        ModalAnswers answer([&](QWidget* modal) {
            auto* box = qobject_cast<TMessageDialog*>(modal);
            ASSERT_NE(box, nullptr);
            boxWidth = box->width();
            captionWidth = box->fontMetrics().horizontalAdvance(caption);
            const QLabel* label = box->textLabel();
            // Where the label breaks its text: the same layout at the label's width.
            QTextLayout layout(label->text(), label->font());
            layout.beginLayout();
            int height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                lineWidths.push_back(static_cast<int>(line.naturalTextWidth()));
                height += static_cast<int>(line.height());
            }
            layout.endLayout();
            textShownWhole = label->contentsRect().height() >= height;
            QTest::keyClick(modal, Qt::Key_Return);
        });
        dialogs.showMessageBox(nullptr, TMessageKind::error, caption, shown.text);
        EXPECT_GE(boxWidth, captionWidth + 96);
        EXPECT_TRUE(textShownWhole);
        ASSERT_EQ(static_cast<int>(lineWidths.size()), shown.lines);
        EXPECT_GE(lineWidths.back() * 3, lineWidths.front() * 2) << "a short last line";
    }
}

} // namespace

#include "user_dialogs_test.moc"
