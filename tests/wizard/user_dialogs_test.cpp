// The production dialogs, answered by keyboard: Enter confirms a file dialog
// and dismisses a message box; what a confirmed dialog chose carries over.
#include "library_builder.h"
#include "scripted_dialogs.h"
#include "user_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace {

namespace fs = std::filesystem;
using ciku::testing::ScratchFolder;

// Runs `answer` on the modal dialog once it is up. Should a second modal box
// (such as an overwrite question) appear, it is closed and reported.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer)
    {
        QTimer::singleShot(0, [answer] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            answer(modal);
        });
        guard_.setInterval(4000);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "still waiting in " << modal->metaObject()->className();
                modal->close();
            }
        });
        guard_.start();
    }

private:
    QTimer guard_;
};

QString qName(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

void typeAndPressEnter(QWidget* modal, const QString& name)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameEdit, nullptr);
    nameEdit->setText(name);
    QTest::keyClick(nameEdit, Qt::Key_Return);
}

// The names the dialog's list offers, once it has read its folder.
QStringList offeredNames(QFileDialog* dialog)
{
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    if (!list)
        return names;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
        names << model->index(row, 0, list->rootIndex()).data().toString();
    names.sort();
    return names;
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

TEST(RealDialogs, OpenAcceptsAMissingFileAndLeavesTheCurrentDirectory)
{
    ScratchFolder folder;
    TUserDialogs dialogs;
    TFileDialog open(TFileDialogRequest::Kind::open, dialogs, nullptr);
    open.setTitle(QStringLiteral("打开源文件"));
    open.setFileName(QStringLiteral("*.gds"));
    open.setFilters({QStringLiteral("*.gds (*.gds)"), QStringLiteral("*.* (*)")});
    const QString currentDirectory = QDir::currentPath();
    const QString missing = qName(folder / "missing.gds");

    QString title;
    QStringList shownFilters;
    ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        title = dialog->windowTitle();
        if (auto* filterBox = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < filterBox->count(); ++i)
                shownFilters << filterBox->itemText(i);
        dialog->setDirectory(qName(folder.path()));
        typeAndPressEnter(modal, missing);
    });
    ASSERT_TRUE(open.execute(nullptr));

    EXPECT_EQ(open.fileName(), missing);
    EXPECT_EQ(title, QStringLiteral("打开源文件"));
    EXPECT_EQ(shownFilters, (QStringList{QStringLiteral("*.gds"), QStringLiteral("*.*")}));
    EXPECT_EQ(QDir::currentPath(), currentDirectory);
}

// A typed name holding "*" or "?" is a filter, whether typed or the preset
// "*.gds" / "*.emc": Enter shows the matching files, in the folder the name
// names if any, and the dialog stays open until a real name is confirmed.
struct WildcardCase {
    const char* name;
    TFileDialogRequest::Kind kind;
    QString preset;
    QStringList presetOffers; // after Enter on the preset name
};

class WildcardName : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardName, FiltersTheListAndKeepsTheDialogOpen)
{
    ScratchFolder folder;
    fs::create_directory(folder / "sub");
    for (const char* name : {"a.emc", "b.gds", "c.txt", "sub/d.gds", "sub/e.emc"})
        ciku::testing::writeFile(folder / name, "x");
    TUserDialogs dialogs;
    TFileDialog fileDialog(GetParam().kind, dialogs, nullptr);
    fileDialog.setFileName(GetParam().preset);
    fileDialog.setFilters({QStringLiteral("*.* (*)")}); // the pattern alone filters
    fileDialog.setDefaultExt(QStringLiteral("emc"));

    struct Step {
        QString typed;   // empty: Enter on the name already there
        QString folder;  // the dialog's folder afterwards
        QStringList offered;
    };
    const std::vector<Step> steps = {
        {{}, qName(folder.path()), GetParam().presetOffers},
        {QStringLiteral("?.txt"), qName(folder.path()), {QStringLiteral("c.txt"), QStringLiteral("sub")}},
        {QStringLiteral("sub/*.gds"), qName(folder / "sub"), {QStringLiteral("d.gds")}},
    };
    std::vector<QString> failures;
    ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        dialog->setDirectory(qName(folder.path()));
        for (const Step& step : steps) {
            if (!step.typed.isEmpty())
                nameEdit->setText(step.typed);
            const QString pattern = nameEdit->text().section(QLatin1Char('/'), -1);
            QTest::keyClick(nameEdit, Qt::Key_Return);
            if (!dialog->isVisible()) {
                failures.push_back(QStringLiteral("closed on ") + pattern);
                return;
            }
            // Directories stay offered, as they do under any filter.
            const bool listed =
                QTest::qWaitFor([&] { return offeredNames(dialog) == step.offered; }, 500);
            if (!listed || QDir(dialog->directory()) != QDir(step.folder) || nameEdit->text() != pattern)
                failures.push_back(pattern + QStringLiteral(": ") + offeredNames(dialog).join(u' ') +
                                   QStringLiteral(" in ") + dialog->directory().path());
        }
        typeAndPressEnter(modal, QStringLiteral("chosen.emc"));
    });
    ASSERT_TRUE(fileDialog.execute(nullptr));
    EXPECT_EQ(failures, std::vector<QString>{});
    EXPECT_EQ(fileDialog.fileName(), qName(folder / "sub" / "chosen.emc"));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, WildcardName,
    ::testing::Values(WildcardCase{"Open", TFileDialogRequest::Kind::open, QStringLiteral("*.gds"),
                                   {QStringLiteral("b.gds"), QStringLiteral("sub")}},
                      WildcardCase{"Save", TFileDialogRequest::Kind::save, QStringLiteral("*.emc"),
                                   {QStringLiteral("a.emc"), QStringLiteral("sub")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RealDialogs, FileDialogsSpeakChinese)
{
    TUserDialogs dialogs;
    for (const auto kind : {TFileDialogRequest::Kind::open, TFileDialogRequest::Kind::save}) {
        TFileDialog fileDialog(kind, dialogs, nullptr);
        QString title;
        QStringList labels;
        QStringList buttons;
        ModalAnswer answer([&](QWidget* modal) {
            title = modal->windowTitle();
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (const auto* label = modal->findChild<QLabel*>(QLatin1String(name)))
                    labels << label->text();
            buttons = buttonTexts(modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")));
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        EXPECT_FALSE(fileDialog.execute(nullptr));
        const bool saving = kind == TFileDialogRequest::Kind::save;
        // A dialog without a title of its own gets Qt's, in Chinese too.
        EXPECT_EQ(title, saving ? QStringLiteral("另存为") : QStringLiteral("打开"));
        EXPECT_EQ(labels, (QStringList{QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                                       QStringLiteral("文件类型：")}));
        QStringList expectedButtons{QStringLiteral("取消"),
                                    saving ? QStringLiteral("保存(&S)") : QStringLiteral("打开(&O)")};
        expectedButtons.sort();
        EXPECT_EQ(buttons, expectedButtons);
    }
}

TEST(RealDialogs, SaveAddsTheExtensionReplacesWithoutAskingAndKeepsTheFilter)
{
    ScratchFolder folder;
    ciku::testing::writeFile(folder / "old.emc", "old");
    TUserDialogs dialogs;
    TFileDialog save(TFileDialogRequest::Kind::save, dialogs, nullptr);
    save.setFileName(QStringLiteral("*.emc"));
    save.setFilters({QStringLiteral("*.emc (*.emc)"), QStringLiteral("*.* (*)")});
    save.setDefaultExt(QStringLiteral("emc"));

    {
        ModalAnswer answer([&](QWidget* modal) {
            qobject_cast<QFileDialog*>(modal)->selectNameFilter(QStringLiteral("*.* (*)"));
            typeAndPressEnter(modal, qName(folder / "new"));
        });
        ASSERT_TRUE(save.execute(nullptr));
    }
    EXPECT_EQ(save.fileName(), qName(folder / "new.emc"));
    EXPECT_EQ(save.filterIndex(), 1);

    QString presetFilter;
    {
        ModalAnswer answer([&](QWidget* modal) {
            presetFilter = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
            typeAndPressEnter(modal, qName(folder / "old.emc"));
        });
        ASSERT_TRUE(save.execute(nullptr));
    }
    EXPECT_EQ(presetFilter, QStringLiteral("*.*"));
    EXPECT_EQ(save.fileName(), qName(folder / "old.emc"));

    {
        ModalAnswer answer([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_FALSE(save.execute(nullptr));
    }
    EXPECT_EQ(save.fileName(), qName(folder / "old.emc"));
    EXPECT_EQ(save.filterIndex(), 1);
}

TEST(RealDialogs, MessageBoxHasNoIconOneButtonAndEnterDismissesIt)
{
    TUserDialogs dialogs;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QString caption;
    QString text;
    QStringList buttons;
    ModalAnswer answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        caption = box->windowTitle();
        text = box->text();
        buttons = buttonTexts(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    dialogs.showMessageBox(TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成失败！"));

    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(caption, QStringLiteral("标题"));
    EXPECT_EQ(text, QStringLiteral("生成失败！"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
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
        QRect labelRect;
        std::vector<int> lineWidths;
        ModalAnswer answer([&](QWidget* modal) {
            boxWidth = modal->width();
            captionWidth = modal->fontMetrics().horizontalAdvance(caption);
            const auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            // Where the label breaks its text: the same layout at the label's width.
            QTextLayout layout(label->text(), label->font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                lineWidths.push_back(static_cast<int>(line.naturalTextWidth()));
            }
            layout.endLayout();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        dialogs.showMessageBox(TMessageKind::error, caption, shown.text);
        EXPECT_GE(boxWidth, captionWidth + 96);
        ASSERT_EQ(static_cast<int>(lineWidths.size()), shown.lines);
        EXPECT_GE(lineWidths.back() * 3, lineWidths.front() * 2) << "a short last line";
    }
}

} // namespace
