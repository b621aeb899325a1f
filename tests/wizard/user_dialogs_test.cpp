// The production dialogs, answered by keyboard: Enter confirms a file dialog
// and dismisses a message box; what a confirmed dialog chose carries over.
#include "library_builder.h"
#include "scripted_dialogs.h"
#include "user_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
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
        guard_.setInterval(2000);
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
    qsizetype buttons = 0;
    ModalAnswer answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        caption = box->windowTitle();
        text = box->text();
        buttons = box->buttons().size();
        QTest::keyClick(box, Qt::Key_Return);
    });
    dialogs.showMessageBox(TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成失败！"));

    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(caption, QStringLiteral("标题"));
    EXPECT_EQ(text, QStringLiteral("生成失败！"));
    EXPECT_EQ(buttons, 1);
}

} // namespace
