// The save dialogs of page 5 as a user meets them: the real window with the
// real file dialogs, questions and messages, answered by keyboard and mouse.
#include "fake_opener.h"
#include "file_names.h"
#include "fmciku.h"
#include "library_builder.h"
#include "message_box.h"
#include "modal_answers.h"
#include "user_dialogs.h"
#include "window_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>

extern TWindowServices* windowServices;

namespace {

namespace fs = std::filesystem;
using ciku::test_support::LibraryBuilder;
using ciku::test_support::ScratchFolder;

QString qName(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

bool forgetKeptChoices()
{
    QSettings(userConfigurationFolder() + QStringLiteral("/ciku/ciku.ini"), QSettings::IniFormat).clear();
    return true;
}

class RealSaveDialogs : public ::testing::Test {
protected:
    RealSaveDialogs()
    {
        ciku::test_support::writeFile(library, LibraryBuilder().record("apple", "n.").record("pear", "n.").bytes());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Page 5 with the library chosen in the real open dialog.
    void goToPage5()
    {
        QTest::mouseClick(window.Button20, Qt::LeftButton);
        {
            ModalAnswers open([&](QWidget* modal) { typeAndPressEnter(modal, qName(library)); });
            QTest::mouseClick(window.Button3, Qt::LeftButton);
        }
        QTest::mouseClick(window.Button7, Qt::LeftButton);
        QTest::mouseClick(window.Button5, Qt::LeftButton);
        ASSERT_EQ(window.PageControl1->currentWidget(), window.TabSheet5);
    }

    ScratchFolder folder;
    fs::path library = folder / "cet4.gds";
    TUserDialogs dialogs;
    bool firstRun = forgetKeptChoices();
    TfmCIKU window{dialogs, *windowServices};
};

// The Anki dialog offers "cet4.apkg", which exists: the question names it;
// No keeps it and shows the dialog again, Escape then ends without a word;
// Yes replaces it with the package, and the message says so.
TEST_F(RealSaveDialogs, AnExistingPackageIsReplacedOnlyAfterYes)
{
    goToPage5();
    QTest::mouseClick(window.RadioButton6, Qt::LeftButton, {}, QPoint(6, window.RadioButton6->height() / 2));
    ASSERT_TRUE(window.RadioButton6->isChecked());
    const fs::path old = folder / "cet4.apkg";
    ciku::test_support::writeFile(old, "old bytes");

    QString offered;
    QString question;
    QString offeredAgain;
    {
        ModalAnswers answers({[&](QWidget* modal) {
                                  offered = nameBox(modal)->text();
                                  QTest::keyClick(nameBox(modal), Qt::Key_Return);
                              },
                              [&](QWidget* modal) {
                                  question = qobject_cast<QMessageBox*>(modal)->text();
                                  answerQuestion(modal, QMessageBox::No);
                              },
                              [&](QWidget* modal) {
                                  offeredAgain = nameBox(modal)->text();
                                  QTest::keyClick(modal, Qt::Key_Escape);
                              }});
        QTest::mouseClick(window.Button12, Qt::LeftButton);
    }
    EXPECT_EQ(offered, QStringLiteral("cet4.apkg"));
    EXPECT_EQ(question, QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                            .arg(QStringLiteral("cet4.apkg")));
    EXPECT_EQ(offeredAgain, QStringLiteral("cet4.apkg"));
    EXPECT_EQ(ciku::test_support::readFile(old), "old bytes");

    QString message;
    {
        ModalAnswers answers({[](QWidget* modal) { QTest::keyClick(nameBox(modal), Qt::Key_Return); },
                              [](QWidget* modal) { answerQuestion(modal, QMessageBox::Yes); },
                              [&](QWidget* modal) {
                                  message = qobject_cast<TMessageDialog*>(modal)->text();
                                  QTest::keyClick(modal, Qt::Key_Return);
                              }});
        QTest::mouseClick(window.Button12, Qt::LeftButton);
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("生成结束！双击本文件即可导入Anki。\n") +
                                   QDir::toNativeSeparators(qName(old)) + QLatin1Char('\n')))
        << message.toStdString();
    EXPECT_EQ(ciku::test_support::readFile(old).substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(folder.listing(), "cet4.apkg cet4.gds");
}

// Typed in the real dialog, "CET4 v1.5" becomes a package that a double
// click opens, whatever the dialog itself makes of the dot.
TEST_F(RealSaveDialogs, ANameWithADotGetsTheExtension)
{
    goToPage5();
    QTest::mouseClick(window.RadioButton6, Qt::LeftButton, {}, QPoint(6, window.RadioButton6->height() / 2));
    {
        ModalAnswers answers({[](QWidget* modal) { typeAndPressEnter(modal, QStringLiteral("CET4 v1.5")); },
                              [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); }});
        QTest::mouseClick(window.Button12, Qt::LeftButton);
    }
    EXPECT_EQ(folder.listing(), "CET4 v1.5.apkg cet4.gds");
}

// After a run, "打开所在文件夹" is reached by Tab and pressed by Enter; where
// nothing can open a folder, an error box over the window names the folder
// of the file written.
TEST_F(RealSaveDialogs, AFolderNothingCanOpenIsSaidOverTheWindow)
{
    if (onWindows())
        GTEST_SKIP() << "xdg-open is the opener of POSIX desktops";
    FakeOpener opener("exit 3"); // what xdg-open says where it knows no program for folders
    goToPage5();
    QTest::mouseClick(window.RadioButton6, Qt::LeftButton, {}, QPoint(6, window.RadioButton6->height() / 2));
    QString error;
    QWidget* over = nullptr;
    {
        ModalAnswers answers({[](QWidget* modal) { QTest::keyClick(nameBox(modal), Qt::Key_Return); },
                              [](QWidget* modal) {
                                  ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
                                  ASSERT_NE(modal->focusWidget(), nullptr);
                                  QTest::keyClick(modal->focusWidget(), Qt::Key_Tab);
                                  ASSERT_EQ(modal->focusWidget()->objectName(), QStringLiteral("openFolder"));
                                  QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
                              },
                              [&](QWidget* modal) {
                                  error = qobject_cast<TMessageDialog*>(modal)->text();
                                  over = modal->parentWidget();
                                  QTest::keyClick(modal, Qt::Key_Return);
                              }});
        QTest::mouseClick(window.Button12, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 10000)) << "no error box";
    }
    EXPECT_EQ(error, QStringLiteral("无法打开文件夹“%1”：系统中没有可以打开文件夹的程序。")
                         .arg(QDir::toNativeSeparators(qName(folder.path()))));
    EXPECT_EQ(over, &window);
    EXPECT_TRUE(fs::exists(folder / "cet4.apkg"));
}

} // namespace
