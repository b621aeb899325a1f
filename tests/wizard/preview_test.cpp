// Page 4's preview when reading the library fails: the error box and the page
// say why and that the way on is back, with Next disabled; nothing escapes
// the button's handler.
#include "application.h"
#include "entry_list_model.h"
#include "fmciku.h"
#include "library_builder.h"
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <new>

extern TScriptedDialogs* scriptedDialogs;
extern TWindowServices* windowServices;

namespace {

namespace fs = std::filesystem;
using ciku::test_support::LibraryBuilder;

const QString appTitle = QStringLiteral("Corvantis词库整理辅助工具");
const QString extracting = QStringLiteral("正在提取数据，请稍等... ...");
const QString extracted = QStringLiteral("读取数据如下，请确认：");
const QString extractFailed = QStringLiteral("提取数据失败：");

// The real window, whose reading can be made to fail the way a disk or the
// memory can.
class PreviewWindow : public TfmCIKU {
public:
    using TfmCIKU::TfmCIKU;
    std::function<TEntryReading(ciku::TGdsReader&)> failure;

protected:
    TEntryReading readPreviewEntries(ciku::TGdsReader& reader, const fs::path& library) override
    {
        if (failure)
            return failure(reader);
        return TfmCIKU::readPreviewEntries(reader, library);
    }
};

class Preview : public ::testing::Test {
protected:
    Preview()
    {
        dialogs.reset();
        ciku::test_support::writeFile(library, LibraryBuilder()
                                              .record("apple", "n.")
                                              .record("pear", "n.")
                                              .record("plum", "n.")
                                              .bytes());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.Button20, Qt::LeftButton);
        dialogs.setNextFileName(QString::fromStdString(library.string()));
        QTest::mouseClick(window.Button3, Qt::LeftButton);
        EXPECT_EQ(window.PageControl1->currentWidget(), window.TabSheet3);
    }

    // First a good preview, so that a failure has a list to lose.
    void previewOnceAndGoBack()
    {
        QTest::mouseClick(window.Button7, Qt::LeftButton);
        ASSERT_EQ(window.listItems()->rowCount(), 9);
        QTest::mouseClick(window.Button10, Qt::LeftButton);
    }

    // Page 4 after a failed extraction, with the one error box it showed: the
    // page says that extracting failed, why (`reason`), and the way back, to
    // the eye and to a screen reader on Back, where the focus is.
    void expectFailedExtraction(const QString& message, const QString& reason)
    {
        EXPECT_EQ(window.PageControl1->currentWidget(), window.TabSheet4);
        EXPECT_FALSE(window.ListBox1->isVisible());
        EXPECT_EQ(window.listItems()->rowCount(), 0);
        EXPECT_FALSE(window.Button5->isEnabled());
        EXPECT_EQ(window.GroupBox3->title(), extractFailed);
        EXPECT_TRUE(window.Label1->isVisible());
        EXPECT_TRUE(window.Label1->text().startsWith(reason)) << window.Label1->text().toStdString();
        EXPECT_TRUE(window.Label1->text().contains(QStringLiteral("“上一步(U)”")));
        EXPECT_TRUE(window.GroupBox3->contentsRect().contains(window.Label1->geometry()));
        EXPECT_EQ(window.focusWidget(), window.Button10);
        EXPECT_EQ(window.Button10->accessibleDescription(), extractFailed + window.Label1->text());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::error);
        EXPECT_EQ(dialogs.messages[0].caption, appTitle);
        EXPECT_EQ(dialogs.messages[0].text, message);
        EXPECT_EQ(dialogs.messages[0].parent, &window);
    }

    // Back still leads to page 3, from where a good read shows the list again.
    void expectGoodPreviewAfterBack()
    {
        window.failure = nullptr;
        QTest::mouseClick(window.Button10, Qt::LeftButton);
        EXPECT_EQ(window.PageControl1->currentWidget(), window.TabSheet3);
        dialogs.setNextFileName(QString::fromStdString(library.string()));
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        QTest::mouseClick(window.Button7, Qt::LeftButton);
        EXPECT_EQ(window.listItems()->rowCount(), 9);
        EXPECT_EQ(window.GroupBox3->title(), extracted);
        EXPECT_TRUE(window.Button5->isEnabled());
    }

    TScriptedDialogs& dialogs = *scriptedDialogs;
    ciku::test_support::ScratchFolder folder;
    fs::path library = folder / "words.gds";
    PreviewWindow window{dialogs, *windowServices};
};

TEST_F(Preview, AReadThatFailsPartWayShowsTheReasonAndNoList)
{
    previewOnceAndGoBack();
    window.failure = [](ciku::TGdsReader& reader) {
        ciku::TWordEntryView entry;
        reader.nextEntry(entry); // some entries came before the failure
        TEntryReading reading;
        reading.outcome = TEntryReading::TOutcome::readFailed;
        reading.readError = std::make_error_code(std::errc::io_error);
        return reading;
    };
    // Called directly: an exception leaving the handler fails the test.
    window.Button7Click();
    const QString reason = QStringLiteral("无法读取“%1”：输入/输出错误")
                               .arg(QDir::toNativeSeparators(QString::fromStdString(library.string())));
    expectFailedExtraction(reason + QLatin1Char('.'), reason);
    expectGoodPreviewAfterBack();
}

struct NotOpeningCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;
    QString reason;
};

class NotOpening : public Preview, public ::testing::WithParamInterface<NotOpeningCase> {};

// A library that does not open never shows another library's title or
// entries; choosing it says why at once, in the window's language, and so
// does Next.
TEST_P(NotOpening, ClearsTheTitleAndNextSaysWhy)
{
    previewOnceAndGoBack();
    const fs::path chosen = GetParam().make(folder.path());
    const QString shownName = QDir::toNativeSeparators(QString::fromStdU16String(chosen.u16string()));
    const QString reason = QStringLiteral("无法打开“%1”：%2").arg(shownName, GetParam().reason);
    dialogs.setNextFileName(shownName);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_EQ(window.PageControl1->currentWidget(), window.TabSheet3);
    EXPECT_EQ(window.filNam->text(), shownName);
    EXPECT_EQ(window.Label4->text(), QString());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::error);
    EXPECT_EQ(dialogs.messages[0].text, reason + QLatin1Char('.'));
    dialogs.messages.clear();

    QTest::mouseClick(window.Button7, Qt::LeftButton);
    expectFailedExtraction(reason + QLatin1Char('.'), reason);
    expectGoodPreviewAfterBack();
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, NotOpening,
    ::testing::Values(NotOpeningCase{"Missing", [](const fs::path& folder) { return folder / "missing.gds"; },
                                     QStringLiteral("文件或文件夹不存在")},
                      NotOpeningCase{"Folder",
                                     [](const fs::path& folder) {
                                         fs::create_directory(folder / "folder.gds");
                                         return folder / "folder.gds";
                                     },
                                     QStringLiteral("是文件夹，不是文件")}
#ifndef _WIN32
                      ,
                      NotOpeningCase{"Pipe",
                                     [](const fs::path& folder) {
                                         const fs::path pipe = folder / "pipe.gds";
                                         EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                                         return pipe;
                                     },
                                     QStringLiteral("是命名管道，不是普通文件")}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preview, AnExceptionWhileReadingIsCaughtInTheHandler)
{
    previewOnceAndGoBack();
    window.failure = [](ciku::TGdsReader&) -> TEntryReading { throw std::bad_alloc(); };
    window.Button7Click();
    const QString reason = QString::fromLocal8Bit(std::bad_alloc().what());
    expectFailedExtraction(reason + QLatin1Char('.'), reason);
    expectGoodPreviewAfterBack();
}

TEST_F(Preview, ALibraryPastTheLimitIsRefusedBeforeReading)
{
    previewOnceAndGoBack();
    // A huge file chosen by mistake; sparse where the file system allows.
    const fs::path huge = folder / "huge.gds";
    ciku::test_support::writeFile(huge, LibraryBuilder().record("apple", "n.").bytes());
    fs::resize_file(huge, ciku::libraryHeaderSize +
                              (TEntryList::maxEntries + 1) * ciku::libraryRecordSize);
    dialogs.setNextFileName(QString::fromStdString(huge.string()));
    QTest::mouseClick(window.Button1, Qt::LeftButton);

    window.Button7Click();
    expectFailedExtraction(QStringLiteral("Unable to insert a line."),
                           QStringLiteral("“%1”太大：预览最多列出 2000000 条。")
                               .arg(QDir::toNativeSeparators(QString::fromStdString(huge.string()))));
    expectGoodPreviewAfterBack();
}

} // namespace
