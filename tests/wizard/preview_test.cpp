// Page 4's preview when reading the library fails: the error box says why and
// the page keeps its extracting look, with Next disabled; nothing escapes the
// button's handler.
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

namespace {

namespace fs = std::filesystem;
using ciku::testing::LibraryBuilder;

const QString appTitle = QStringLiteral("Corvantis词库整理辅助工具");
const QString extracting = QStringLiteral("正在提取数据，请稍等... ...");
const QString extracted = QStringLiteral("读取数据如下，请确认：");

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
        ciku::testing::writeFile(library, LibraryBuilder()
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

    // Page 4 after a failed extraction, with the one error box it showed.
    void expectFailedExtraction(const QString& message)
    {
        EXPECT_EQ(window.PageControl1->currentWidget(), window.TabSheet4);
        EXPECT_FALSE(window.ListBox1->isVisible());
        EXPECT_EQ(window.listItems()->rowCount(), 0);
        EXPECT_FALSE(window.Button5->isEnabled());
        EXPECT_EQ(window.GroupBox3->title(), extracting);
        EXPECT_TRUE(window.Label1->isVisible());
        EXPECT_EQ(window.Label1->text(), extracting);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::error);
        EXPECT_EQ(dialogs.messages[0].caption, appTitle);
        EXPECT_EQ(dialogs.messages[0].text, message);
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
    ciku::testing::ScratchFolder folder;
    fs::path library = folder / "words.gds";
    PreviewWindow window{dialogs};
};

TEST_F(Preview, AReadThatFailsPartWayShowsTheReasonAndNoList)
{
    previewOnceAndGoBack();
    window.failure = [](ciku::TGdsReader& reader) {
        ciku::TWordEntryView entry;
        reader.nextEntry(entry); // some entries came before the failure
        TEntryReading reading;
        reading.outcome = TEntryReading::Outcome::readFailed;
        reading.readError = std::make_error_code(std::errc::io_error);
        return reading;
    };
    // Called directly: an exception leaving the handler fails the test.
    window.Button7Click();
    expectFailedExtraction(
        QStringLiteral("无法读取“%1”：%2.")
            .arg(QDir::toNativeSeparators(QString::fromStdString(library.string())),
                 QString::fromLocal8Bit(std::make_error_code(std::errc::io_error).message())));
    expectGoodPreviewAfterBack();
}

struct NotOpeningCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;
};

class NotOpening : public Preview, public ::testing::WithParamInterface<NotOpeningCase> {};

// A library that does not open never shows another library's title or entries.
TEST_P(NotOpening, ClearsTheTitleAndNextSaysWhy)
{
    previewOnceAndGoBack();
    const fs::path chosen = GetParam().make(folder.path());
    const QString shownName = QDir::toNativeSeparators(QString::fromStdU16String(chosen.u16string()));
    dialogs.setNextFileName(shownName);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_EQ(window.filNam->text(), shownName);
    EXPECT_EQ(window.Label4->text(), QString());
    EXPECT_TRUE(dialogs.messages.empty());

    ciku::TReadBuffers buffers{};
    ciku::TGdsReader reader(buffers);
    ASSERT_FALSE(reader.openLibrary(chosen));
    QTest::mouseClick(window.Button7, Qt::LeftButton);
    expectFailedExtraction(QStringLiteral("无法打开“%1”：%2.")
                               .arg(shownName, QString::fromLocal8Bit(reader.openError().message())));
    // The way on from here is back.
    EXPECT_EQ(window.focusWidget(), window.Button10);
    expectGoodPreviewAfterBack();
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, NotOpening,
    ::testing::Values(NotOpeningCase{"Missing", [](const fs::path& folder) { return folder / "missing.gds"; }},
                      NotOpeningCase{"Folder",
                                     [](const fs::path& folder) {
                                         fs::create_directory(folder / "folder.gds");
                                         return folder / "folder.gds";
                                     }}
#ifndef _WIN32
                      ,
                      NotOpeningCase{"Pipe",
                                     [](const fs::path& folder) {
                                         const fs::path pipe = folder / "pipe.gds";
                                         EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                                         return pipe;
                                     }}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preview, AnExceptionWhileReadingIsCaughtInTheHandler)
{
    previewOnceAndGoBack();
    window.failure = [](ciku::TGdsReader&) -> TEntryReading { throw std::bad_alloc(); };
    window.Button7Click();
    expectFailedExtraction(QString::fromLocal8Bit(std::bad_alloc().what()) + QLatin1Char('.'));
    expectGoodPreviewAfterBack();
}

TEST_F(Preview, ALibraryPastTheLimitIsRefusedBeforeReading)
{
    previewOnceAndGoBack();
    // A huge file chosen by mistake; sparse where the file system allows.
    const fs::path huge = folder / "huge.gds";
    ciku::testing::writeFile(huge, LibraryBuilder().record("apple", "n.").bytes());
    fs::resize_file(huge, ciku::libraryHeaderSize +
                              (TEntryList::maxEntries + 1) * ciku::libraryRecordSize);
    dialogs.setNextFileName(QString::fromStdString(huge.string()));
    QTest::mouseClick(window.Button1, Qt::LeftButton);

    window.Button7Click();
    expectFailedExtraction(QStringLiteral("Unable to insert a line."));
    expectGoodPreviewAfterBack();
}

} // namespace
