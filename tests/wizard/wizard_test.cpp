// Drives the real wizard window from page 1 to a written import file, with
// its dialogs answered by the test.
#include "accessible_events.h"
#include "anki_reader.h"
#include "application.h"
#include "formats/emc_file.h"
#include "entry_list_model.h"
#include "file_dialog.h"
#include "fmciku.h"
#include "library_builder.h"
#include "file_names.h"
#include "scripted_dialogs.h"
#include "settings.h"
#include "target_types.h"

#include <gtest/gtest.h>

#include <QStyledItemDelegate>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <functional>
#include <cmath>

extern TScriptedDialogs* scriptedDialogs;
extern TWindowServices* windowServices;

namespace {

namespace fs = std::filesystem;
using ciku::test_support::LibraryBuilder;
using ciku::test_support::ScratchFolder;

const QString appTitle = QStringLiteral("Corvantis词库整理辅助工具");
const QString extracting = QStringLiteral("正在提取数据，请稍等... ...");
const QString extracted = QStringLiteral("读取数据如下，请确认：");
const QString finished =
    QStringLiteral("生成结束！请在Corvantis（又名Brastovane）中使用本文件，采用添加方式导入使用。");
const QString ankiFinished = QStringLiteral("生成结束！请在Anki中用“文件 → 导入”导入本文件。");
const QString packageFinished = QStringLiteral("生成结束！双击本文件即可导入Anki。");
const QString ankiPackageType = QStringLiteral("Anki卡组包 (*.apkg)");
const QString ankiTextType = QStringLiteral("Anki导入文本 (*.txt)");

// Title "Test词库"; meanings hold GBK text, fields hold blanks to be trimmed.
const std::string libraryBytes = LibraryBuilder()
                                     .titleFirstPart("Test\xB4\xCA\xBF\xE2")
                                     .record("  apple  ", "n. \xC6\xBB\xB9\xFB")
                                     .record("pear", "n.")
                                     .record("   ", "blank word")
                                     .trailingBytes(5)
                                     .bytes();
const QStringList libraryItems = {QStringLiteral("apple"), QStringLiteral("n. 苹果"), {},
                                  QStringLiteral("pear"), QStringLiteral("n."), {},
                                  {}, QStringLiteral("blank word"), {}};

QString qName(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// What the message after a run says of the test library's three entries in
// a format that keeps them all, and in one that leaves out the one without a word.
const QString allWritten = QStringLiteral("写入 3 条。");
const QString wordlessLeftOut = QStringLiteral("写入 2 条。\n1 条没有单词，未写入。");

// The message after a run that wrote `target`: `text`, then the file, as the
// system shows paths, then what became of the entries.
QString writtenTo(const QString& text, const fs::path& target, const QString& entries = allWritten)
{
    return text + QLatin1Char('\n') + QDir::toNativeSeparators(qName(target)) + QLatin1Char('\n') + entries;
}

// Every choice kept by an earlier run forgotten: the next window starts as
// the first one does.
bool forgetKeptChoices()
{
    QSettings(userConfigurationFolder() + QStringLiteral("/ciku/ciku.ini"), QSettings::IniFormat).clear();
    return true;
}

class Wizard : public ::testing::Test {
protected:
    Wizard()
    {
        dialogs.reset();
        ciku::test_support::writeFile(library, libraryBytes);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void click(QPushButton* button)
    {
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QWidget* page() const { return window.PageControl1->currentWidget(); }

    QStringList listedItems() const
    {
        QStringList items;
        const QAbstractItemModel* model = window.ListBox1->model();
        for (int row = 0; row < model->rowCount(); ++row)
            items << model->index(row, 0).data().toString();
        return items;
    }

    std::vector<QString> messageTexts() const
    {
        std::vector<QString> texts;
        for (const auto& message : dialogs.messages)
            texts.push_back(message.text);
        return texts;
    }

    // Pages 1 and 2 with `source` chosen: ends on page 3.
    void chooseSource(const fs::path& source)
    {
        click(window.Button20);
        dialogs.setNextFileName(qName(source));
        click(window.Button3);
        ASSERT_EQ(page(), window.TabSheet3);
    }

    // On to page 5, the list filled on the way.
    void extractAndGoToPage5()
    {
        click(window.Button7);
        ASSERT_EQ(page(), window.TabSheet4);
        click(window.Button5);
        ASSERT_EQ(page(), window.TabSheet5);
    }

    void generate(const fs::path& target, std::optional<int> filterIndex = std::nullopt)
    {
        dialogs.setNextFileName(qName(target), filterIndex);
        click(window.Button12);
    }

    TScriptedDialogs& dialogs = *scriptedDialogs;
    ScratchFolder folder;
    fs::path library = folder / "words.gds";
    bool firstRun = forgetKeptChoices(); // each test as the first run, before its window is made
    TfmCIKU window{dialogs, *windowServices};
};

TEST_F(Wizard, StartsOnTheWelcomePageCentredWithoutMaximizeButton)
{
    EXPECT_EQ(page(), window.TabSheet1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvantis词库整理辅助工具V1.1"));
    // The taskbar's text: the application title, without the version.
    EXPECT_EQ(window.windowIconText(), appTitle);
    EXPECT_EQ(window.size(), QSize(501, 310));
    EXPECT_LE((window.geometry().center() - window.screen()->availableGeometry().center())
                  .manhattanLength(),
              2);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
    EXPECT_EQ(window.font().pixelSize(), 12);
    // Only the page face shows: the frame is larger than the window and shifted.
    EXPECT_EQ(window.PageControl1->geometry(), QRect(-14, -37, 535, 374));
}

struct ControlCase {
    const char* name;
    const char* page;
    QString caption;
    QRect geometry;
    bool enabled;
};

TEST_F(Wizard, EveryButtonAndChoiceHasItsNameCaptionPlaceAndState)
{
    const std::vector<ControlCase> cases = {
        {"Button20", "TabSheet1", QStringLiteral("下一步(&N)"), {304, 278, 75, 25}, true},
        {"Button21", "TabSheet1", QStringLiteral("关闭(&C)"), {392, 278, 75, 25}, true},
        {"Button2", "TabSheet2", QStringLiteral("上一步(&U)"), {216, 278, 75, 25}, true},
        {"Button3", "TabSheet2", QStringLiteral("下一步(&N)"), {304, 278, 75, 25}, true},
        {"Button4", "TabSheet2", QStringLiteral("关闭(&C)"), {392, 278, 75, 25}, true},
        {"RadioButton3", "TabSheet2", QStringLiteral("Corvantis（又名：Brastovane）词库文件格式"), {31, 17, 353, 17}, false},
        {"RadioButton1", "TabSheet2", QStringLiteral("轻轻松松背单词词库文件"), {31, 38, 377, 17}, true},
        {"RadioButton2", "TabSheet2", QStringLiteral("我爱背单词词库文件"), {31, 58, 377, 17}, false},
        {"Button6", "TabSheet3", QStringLiteral("上一步(&U)"), {216, 278, 75, 25}, true},
        {"Button7", "TabSheet3", QStringLiteral("下一步(&N)"), {304, 278, 75, 25}, true},
        {"Button8", "TabSheet3", QStringLiteral("关闭(&C)"), {392, 278, 75, 25}, true},
        {"Button1", "TabSheet3", QStringLiteral("打开其他..."), {337, 114, 91, 25}, true},
        {"Button10", "TabSheet4", QStringLiteral("上一步(&U)"), {216, 278, 75, 25}, true},
        {"Button5", "TabSheet4", QStringLiteral("下一步(&N)"), {304, 278, 75, 25}, true},
        {"Button9", "TabSheet4", QStringLiteral("关闭(&C)"), {392, 278, 75, 25}, true},
        {"RadioButton5", "TabSheet5", QStringLiteral("生成Corvantis（又名：Brastovane）词库文件格式"), {31, 17, 353, 17}, true},
        {"RadioButton7", "TabSheet5", QStringLiteral("生成轻轻松松背单词词库文件"), {31, 38, 377, 17}, false},
        {"RadioButton8", "TabSheet5", QStringLiteral("生成我爱背单词词库文件"), {31, 58, 377, 17}, false},
        {"RadioButton6", "TabSheet5", QStringLiteral("生成Anki卡组"), {31, 79, 377, 17}, true},
        {"RadioButton9", "TabSheet5", QStringLiteral("生成单词表（墨墨、欧路、扇贝、Quizlet等）"), {31, 100, 377, 17}, true},
        {"Button11", "TabSheet5", QStringLiteral("上一步(&U)"), {216, 278, 75, 25}, true},
        {"Button12", "TabSheet5", QStringLiteral("生成(&B)"), {304, 278, 75, 25}, true},
        {"Button13", "TabSheet5", QStringLiteral("关闭(&C)"), {392, 278, 75, 25}, true},
    };
    for (const ControlCase& control : cases) {
        SCOPED_TRACE(control.name);
        const auto* button = window.findChild<QAbstractButton*>(QLatin1String(control.name));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(window.findChild<QWidget*>(QLatin1String(control.page))->isAncestorOf(button));
        EXPECT_EQ(button->text(), control.caption);
        EXPECT_EQ(button->geometry(), control.geometry);
        EXPECT_EQ(button->isEnabled(), control.enabled);
    }
    EXPECT_TRUE(window.RadioButton1->isChecked());
    EXPECT_TRUE(window.RadioButton5->isChecked());
    EXPECT_TRUE(window.ScrollBox2->widget()->isAncestorOf(window.RadioButton6));
    EXPECT_EQ(window.Label4->text(), QStringLiteral("Label4"));
    EXPECT_EQ(window.filNam->text(), QStringLiteral("filNam"));
    // Read-only, not disabled: Tab and a screen reader reach it.
    EXPECT_TRUE(window.filNam->isEnabled());
    EXPECT_TRUE(window.filNam->isReadOnly());
}

TEST_F(Wizard, TabKeyVisitsEachPagesControlsInTheirOrder)
{
    const std::vector<std::pair<QWidget*, QStringList>> pages = {
        {window.TabSheet1, {"Button20", "Button21"}},
        {window.TabSheet2, {"Button2", "Button3", "Button4", "RadioButton1", "RadioButton2", "RadioButton3"}},
        {window.TabSheet3, {"Button6", "Button7", "Button8", "filNam", "Button1"}},
        {window.TabSheet4, {"ListBox1", "Button5", "Button9", "Button10"}},
        {window.TabSheet5,
         // Button14 (cancel) shows only while a run goes on.
         {"RadioButton7", "RadioButton8", "RadioButton5", "RadioButton6", "RadioButton9", "Button14", "Button11",
          "Button12", "Button13"}},
    };
    for (const auto& [page, expected] : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        QWidget* const first = page->findChild<QWidget*>(expected.constFirst());
        QStringList order;
        QWidget* widget = first;
        do {
            if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != first);
        EXPECT_EQ(order, expected);
    }
}

TEST_F(Wizard, WholeRoadWritesTheImportFileTheCoreWrites)
{
    chooseSource(library);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, QStringLiteral("打开源文件"));
    EXPECT_EQ(dialogs.requests[0].fileName, QStringLiteral("*.gds"));
    EXPECT_EQ(dialogs.requests[0].initialDir, userDocumentsFolder());
    EXPECT_EQ(window.Label4->text(), QStringLiteral("Test词库"));
    EXPECT_EQ(window.filNam->text(), qName(library));

    extractAndGoToPage5();
    EXPECT_EQ(listedItems(), libraryItems);

    const fs::path target = folder / "words.emc";
    generate(target);
    EXPECT_EQ(dialogs.requests.back().kind, TFileDialogRequest::TKind::save);
    EXPECT_EQ(dialogs.requests.back().fileName, QStringLiteral("*.emc"));
    // The import file is first offered beside its library.
    EXPECT_EQ(QDir(dialogs.requests.back().initialDir), QDir(qName(folder.path())));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::plain);
    EXPECT_EQ(dialogs.messages[0].caption, appTitle);
    // It names the file written and offers its folder.
    EXPECT_EQ(dialogs.messages[0].text, writtenTo(finished, target));
    EXPECT_EQ(QDir(dialogs.messages[0].folder), QDir(qName(folder.path())));
    EXPECT_EQ(page(), window.TabSheet5);

    ciku::TReadBuffers buffers;
    const fs::path reference = folder / "reference.emc";
    ASSERT_TRUE(ciku::convertLibrary(library, reference, buffers).succeeded());
    EXPECT_EQ(ciku::test_support::readFile(target), ciku::test_support::readFile(reference));
}

// The open dialog starts where a library was opened last, also in a later
// run (a window of its own), until that folder is gone.
TEST_F(Wizard, OpenDialogStartsInTheLibraryFolderOfTheLastRun)
{
    const fs::path other = folder / "其他";
    fs::create_directory(other);
    ciku::test_support::writeFile(other / "other.gds", libraryBytes);
    chooseSource(other / "other.gds");

    const auto nextRunStartsIn = [&] {
        TfmCIKU next{dialogs, *windowServices};
        next.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&next));
        QTest::mouseClick(next.Button20, Qt::LeftButton);
        dialogs.setNextCancelled();
        QTest::mouseClick(next.Button3, Qt::LeftButton);
        return QFileInfo(dialogs.requests.back().initialDir).canonicalFilePath();
    };
    EXPECT_EQ(nextRunStartsIn(), QFileInfo(qName(other)).canonicalFilePath());
    fs::remove_all(other);
    EXPECT_EQ(nextRunStartsIn(), QFileInfo(userDocumentsFolder()).canonicalFilePath());
}

TEST_F(Wizard, KeyboardAloneActsOnTheVisiblePageOnly)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A button's access key clicks it at once, as a mouse click does: every
    // check below follows its key press without waiting.
    const auto press = [this](Qt::Key key) { QTest::keyClick(&window, key, Qt::AltModifier); };

    press(Qt::Key_N);
    EXPECT_EQ(page(), window.TabSheet2);
    dialogs.setNextFileName(qName(library));
    press(Qt::Key_N);
    EXPECT_EQ(page(), window.TabSheet3);
    press(Qt::Key_B); // page 5's generate button is not on this page
    EXPECT_EQ(dialogs.requests.size(), 1u);
    press(Qt::Key_N);
    EXPECT_EQ(page(), window.TabSheet4);
    press(Qt::Key_U);
    EXPECT_EQ(page(), window.TabSheet3);
    press(Qt::Key_N);
    press(Qt::Key_N);
    EXPECT_EQ(page(), window.TabSheet5);
    dialogs.setNextFileName(qName(folder / "keys.emc"));
    press(Qt::Key_B);
    EXPECT_EQ(messageTexts(), std::vector<QString>{writtenTo(finished, folder / "keys.emc")});
    EXPECT_TRUE(fs::exists(folder / "keys.emc"));
    press(Qt::Key_C);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(Wizard, BackAndCancelledDialogsKeepWhatWasChosen)
{
    chooseSource(library);
    click(window.Button7);
    click(window.Button10);
    EXPECT_EQ(page(), window.TabSheet3);

    dialogs.setNextCancelled();
    click(window.Button1);
    click(window.Button6);
    EXPECT_EQ(page(), window.TabSheet2);
    dialogs.setNextCancelled();
    click(window.Button3);
    EXPECT_EQ(page(), window.TabSheet2);
    // The dialog started from the name chosen before.
    EXPECT_EQ(dialogs.requests.back().fileName, qName(library));

    EXPECT_EQ(window.Label4->text(), QStringLiteral("Test词库"));
    EXPECT_EQ(window.filNam->text(), qName(library));
    EXPECT_EQ(window.OpenDialog1->fileName(), qName(library));
    EXPECT_EQ(listedItems(), libraryItems);

    click(window.Button2);
    click(window.Button20);
    dialogs.setNextFileName(qName(library));
    click(window.Button3);
    click(window.Button7);
    click(window.Button5);
    dialogs.setNextCancelled();
    click(window.Button12);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(folder.listing(), "words.gds");
    EXPECT_EQ(window.SaveDialog1->fileName(), QStringLiteral("*.emc"));
}

struct UnreadableCase {
    const char* name;
    bool fromPage3; // "open other" on page 3 rather than Next on page 2
};

class UnreadableSource : public Wizard, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSource, SaysWhyAndStaysWithTheNewNameShownAndNoTitle)
{
    QWidget* expectedPage = window.TabSheet2;
    click(window.Button20);
    if (GetParam().fromPage3) {
        dialogs.setNextFileName(qName(library));
        click(window.Button3);
        expectedPage = window.TabSheet3;
    }
    const fs::path missing = folder / "missing.gds";
    dialogs.setNextFileName(qName(missing));
    click(GetParam().fromPage3 ? window.Button1 : window.Button3);

    EXPECT_EQ(page(), expectedPage);
    EXPECT_EQ(messageTexts(), std::vector<QString>{QStringLiteral("无法打开“%1”：文件或文件夹不存在.")
                                                       .arg(QDir::toNativeSeparators(qName(missing)))});
    EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::error);
    EXPECT_EQ(window.filNam->text(), qName(missing));
    EXPECT_EQ(window.Label4->text(), QString());
    // The user may try again at once: the button that opened the dialog
    // has the focus again.
    EXPECT_EQ(window.focusWidget(), GetParam().fromPage3 ? window.Button1 : window.Button3);
}

INSTANTIATE_TEST_SUITE_P(Pages, UnreadableSource,
                         ::testing::Values(UnreadableCase{"Page2Next", false},
                                           UnreadableCase{"Page3OpenOther", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Wizard, PageFourHidesTheListWhileExtractingAndShowsItAfterwards)
{
    struct Looks {
        bool listShown, label1Shown, nextEnabled;
        QString groupCaption, label1Caption;
    };
    const auto looks = [this] {
        return Looks{window.ListBox1->isVisible(), window.Label1->isVisible(),
                     window.Button5->isEnabled(), window.GroupBox3->title(), window.Label1->text()};
    };
    // The entries reach the list while the page has its extracting looks.
    std::vector<Looks> duringFill;
    QObject::connect(window.listItems(), &QAbstractItemModel::modelReset, &window,
                     [&] { duringFill.push_back(looks()); });

    chooseSource(library);
    click(window.Button7);

    ASSERT_FALSE(duringFill.empty());
    const Looks during = duringFill.back();
    EXPECT_FALSE(during.listShown);
    EXPECT_TRUE(during.label1Shown);
    EXPECT_FALSE(during.nextEnabled);
    EXPECT_EQ(during.groupCaption, extracting);
    EXPECT_EQ(during.label1Caption, extracting);

    const Looks after = looks();
    EXPECT_TRUE(after.listShown);
    EXPECT_FALSE(after.label1Shown);
    EXPECT_TRUE(after.nextEnabled);
    EXPECT_EQ(after.groupCaption, extracted);
    EXPECT_EQ(listedItems(), libraryItems);
    EXPECT_EQ(window.ListBox1->visualRect(window.ListBox1->model()->index(1, 0)).height(), 12);
}

TEST_F(Wizard, ExtractingAgainReplacesTheList)
{
    chooseSource(library);
    click(window.Button7);
    ciku::test_support::writeFile(library, LibraryBuilder().record("one", "1").bytes());
    click(window.Button10);
    click(window.Button7);
    EXPECT_EQ(listedItems(), (QStringList{QStringLiteral("one"), QStringLiteral("1"), {}}));
}

TEST_F(Wizard, ALibraryWithoutRecordsGivesAnEmptyConfirmedList)
{
    ciku::test_support::writeFile(library, LibraryBuilder().trailingBytes(127).bytes());
    chooseSource(library);
    click(window.Button7);
    EXPECT_EQ(window.ListBox1->model()->rowCount(), 0);
    EXPECT_EQ(window.GroupBox3->title(), extracted);
    EXPECT_TRUE(window.Button5->isEnabled());
}

// Page 4 always says how many entries it lists, and what of the file made
// none; such a file still converts. The line stays whole, also with big numbers.
TEST_F(Wizard, PageFourCountsTheEntriesAndSaysWhatDidNotFit)
{
    const std::string records = LibraryBuilder().record("a", "1").record("b", "2").bytes();
    struct Case {
        const char* name;
        std::string bytes;
        QString said;
    };
    const std::vector<Case> cases = {
        {"whole records", records, QStringLiteral("共 2 条。")},
        {"a partial record", records + std::string(57, 'x'), QStringLiteral("共 2 条；末尾 57 字节不足一条，未列出。")},
        {"a header alone", LibraryBuilder().bytes(), QStringLiteral("共 0 条：词库中没有词条。")},
        {"a text file", "just some text\n", QStringLiteral("共 0 条：文件不足 290 字节的文件头。")},
        {"an empty file", "", QStringLiteral("共 0 条：文件不足 290 字节的文件头。")},
    };
    chooseSource(library);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ciku::test_support::writeFile(library, c.bytes);
        click(window.Button7);
        ASSERT_EQ(page(), window.TabSheet4);
        EXPECT_TRUE(window.Label12->isVisible());
        EXPECT_EQ(window.Label12->text(), c.said);
        EXPECT_EQ(window.Button10->accessibleDescription(), extracted + c.said);
        EXPECT_TRUE(window.Button5->isEnabled());
        click(window.Button10);
    }
    // The longest line there is stays whole beside the buttons.
    window.Label12->setText(QStringLiteral("共 2000000 条；末尾 127 字节不足一条，未列出。"));
    EXPECT_GE(window.Label12->height(), window.Label12->heightForWidth(window.Label12->width()));
    EXPECT_LE(window.Label12->geometry().right(), window.Button10->geometry().left());
}

TEST_F(Wizard, GeneratingTwiceWritesIdenticalFilesAndAddsTheExtension)
{
    chooseSource(library);
    extractAndGoToPage5();
    generate(folder / "first.emc");
    generate(folder / "second");
    EXPECT_EQ(dialogs.requests.back().fileName, qName(folder / "first.emc"));
    EXPECT_EQ(messageTexts(), (std::vector<QString>{writtenTo(finished, folder / "first.emc"),
                                                    writtenTo(finished, folder / "second.emc")}));
    EXPECT_EQ(folder.listing(), "first.emc second.emc words.gds");
    EXPECT_EQ(ciku::test_support::readFile(folder / "first.emc"),
              ciku::test_support::readFile(folder / "second.emc"));
}

TEST_F(Wizard, TheMessageShowsOnlyOnceTheCompleteFileIsInPlace)
{
    chooseSource(library);
    extractAndGoToPage5();
    const fs::path target = folder / "out.emc";
    std::string seenDuringMessage;
    std::string listingDuringMessage;
    dialogs.whileShown = [&](const TShownMessage&) {
        seenDuringMessage = ciku::test_support::readFile(target);
        listingDuringMessage = folder.listing();
    };
    generate(target);
    EXPECT_EQ(messageTexts(), std::vector<QString>{writtenTo(finished, target)});
    EXPECT_EQ(seenDuringMessage, ciku::test_support::readFile(target));
    EXPECT_EQ(seenDuringMessage.substr(0, 5), "<chk:");
    EXPECT_EQ(listingDuringMessage, "out.emc words.gds");
}

TEST_F(Wizard, TheAnkiChoiceWritesTheTypeChosenInItsOwnDialog)
{
    chooseSource(library);
    extractAndGoToPage5();
    window.RadioButton6->setChecked(true);
    EXPECT_FALSE(window.RadioButton5->isChecked());
    generate(folder / "deck"); // the package, the type the dialog opens with; the dialog adds the extension
    generate(folder / "words", 1); // the text file, which the next dialog then opens with
    generate(folder / "again.txt");

    ASSERT_EQ(dialogs.requests.size(), 4u);
    EXPECT_EQ(dialogs.requests[1].kind, TFileDialogRequest::TKind::save);
    // The library's own name, with the extension of the type the dialog opens with.
    EXPECT_EQ(dialogs.requests[1].fileName, QStringLiteral("words.apkg"));
    EXPECT_EQ(QDir(dialogs.requests[1].initialDir), QDir(qName(folder.path())));
    EXPECT_EQ(dialogs.requests[1].filters, (QStringList{ankiPackageType, ankiTextType}));
    EXPECT_EQ(dialogs.requests[1].filterIndex, 0);
    EXPECT_EQ(dialogs.requests[2].fileName, QStringLiteral("words.apkg"));
    EXPECT_EQ(dialogs.requests[3].filterIndex, 1);
    EXPECT_EQ(dialogs.requests[3].fileName, QStringLiteral("words.txt"));
    EXPECT_EQ(window.SaveDialog1->fileName(), QStringLiteral("*.emc"));
    EXPECT_EQ(messageTexts(), (std::vector<QString>{writtenTo(packageFinished, folder / "deck.apkg", wordlessLeftOut),
                                                    writtenTo(ankiFinished, folder / "words.txt", wordlessLeftOut),
                                                    writtenTo(ankiFinished, folder / "again.txt", wordlessLeftOut)}));
    EXPECT_EQ(page(), window.TabSheet5);

    // A zip archive, whatever the name says; what it holds is the format's own tests' business.
    EXPECT_EQ(ciku::test_support::readFile(folder / "deck.apkg").substr(0, 4), std::string("PK\x03\x04", 4));
    const std::string written = ciku::test_support::readFile(folder / "words.txt");
    EXPECT_EQ(ciku::test_support::readFile(folder / "again.txt"), written);
    const ciku::test_support::AnkiImport import = ciku::test_support::readAsAnki(written);
    // The entry without a word left out, as from the package.
    ASSERT_EQ(import.notes.size(), 2u);
    EXPECT_EQ(import.notes[0].word, "apple");
    EXPECT_EQ(import.notes[0].meaning, "n. 苹果");
    EXPECT_EQ(import.notes[0].deck, "Test词库");
    EXPECT_EQ(import.notes[1].word, "pear");

    // Back to the import file: its own dialog, its own name.
    window.RadioButton5->setChecked(true);
    generate(folder / "words.emc");
    EXPECT_EQ(dialogs.requests.back().fileName, QStringLiteral("*.emc"));
    EXPECT_EQ(messageTexts().back(), writtenTo(finished, folder / "words.emc"));
}

TEST_F(Wizard, TheWordListChoiceWritesTheListOrTheTable)
{
    chooseSource(library);
    extractAndGoToPage5();
    window.RadioButton9->setChecked(true);
    generate(folder / "list"); // the word list, the type the dialog opens with
    generate(folder / "table", 1);

    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[1].fileName, QStringLiteral("words.txt"));
    EXPECT_EQ(dialogs.requests[1].filters, (QStringList{QStringLiteral("单词表 (*.txt)"),
                                                        QStringLiteral("单词和释义，制表符分隔 (*.tsv)")}));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const TShownMessage& message : dialogs.messages)
        EXPECT_TRUE(message.text.startsWith(QStringLiteral("生成结束！"))) << message.text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("墨墨")));
    EXPECT_TRUE(dialogs.messages[1].text.contains(QStringLiteral("Quizlet")));
    // The entry without a word is left out of both.
    EXPECT_EQ(ciku::test_support::readFile(folder / "list.txt"), "apple\npear\n");
    EXPECT_EQ(ciku::test_support::readFile(folder / "table.tsv"), "apple\tn. \xE8\x8B\xB9\xE6\x9E\x9C\npear\tn.\n");
}

TEST_F(Wizard, TheAnkiFileFailsAsTheImportFileDoes)
{
    // A library whose name ends in ".txt", so that the Anki dialog can be
    // given its name: any other gets ".txt" added.
    const fs::path textLibrary = folder / "library.txt";
    fs::rename(library, textLibrary);
    chooseSource(textLibrary);
    extractAndGoToPage5();
    window.RadioButton6->setChecked(true);
    ciku::test_support::writeFile(folder / "old.txt", "old bytes");
    generate(textLibrary, 1);
    EXPECT_EQ(ciku::test_support::readFile(textLibrary), libraryBytes);
    fs::remove(textLibrary);
    generate(folder / "old.txt");
    EXPECT_EQ(messageTexts(),
              (std::vector<QString>{
                  QStringLiteral("生成失败！\n“%1”：目标文件不能是源词库文件。").arg(qName(textLibrary)),
                  QStringLiteral("生成失败！\n“%1”：文件或文件夹不存在。").arg(qName(textLibrary))}));
    EXPECT_EQ(ciku::test_support::readFile(folder / "old.txt"), "old bytes");
    EXPECT_EQ(folder.listing(), "old.txt");
}

// Every save dialog asks before it replaces a file, about the name that will
// be written (the extension added); No leaves the file as it was and shows
// the dialog again, where Cancel ends it without a message.
struct ReplaceCase {
    const char* name;
    QRadioButton* TfmCIKU::*choice;
    const char* written; // what typing "old" writes
};

class ReplacingAFile : public Wizard, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplacingAFile, IsAskedAboutTheNameWrittenAndNoKeepsTheFile)
{
    chooseSource(library);
    extractAndGoToPage5();
    (window.*GetParam().choice)->setChecked(true);
    const fs::path old = folder / GetParam().written;
    ciku::test_support::writeFile(old, "old bytes");

    dialogs.setNextFileName(qName(folder / "old"));
    dialogs.setNextReplaceAnswer(false);
    dialogs.setNextCancelled();
    click(window.Button12);
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.replaceQuestions, std::vector<QString>{qName(old)});
    // Shown again as it was left: the name as typed.
    EXPECT_EQ(dialogs.requests[2].fileName, qName(folder / "old"));
    EXPECT_EQ(ciku::test_support::readFile(old), "old bytes");
    EXPECT_EQ(messageTexts(), std::vector<QString>{});

    dialogs.setNextFileName(qName(folder / "old"));
    dialogs.setNextReplaceAnswer(true);
    click(window.Button12);
    EXPECT_EQ(dialogs.replaceQuestions, (std::vector<QString>{qName(old), qName(old)}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("生成结束！")));
    EXPECT_NE(ciku::test_support::readFile(old), "old bytes");

    // A name that is free is not asked about.
    generate(folder / "new");
    EXPECT_EQ(dialogs.replaceQuestions.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ReplacingAFile,
                         ::testing::Values(ReplaceCase{"ImportFile", &TfmCIKU::RadioButton5, "old.emc"},
                                           ReplaceCase{"Anki", &TfmCIKU::RadioButton6, "old.apkg"},
                                           ReplaceCase{"WordList", &TfmCIKU::RadioButton9, "old.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The name never lies about what is written: in the two dialogs after the
// designed one, a name ending in one of the dialog's own extensions decides
// the format, whatever type is selected; any other name, with a dot or
// without, gets the selected type's extension. The designed dialog adds
// ".emc" only to a name without an extension.
struct NameCase {
    const char* name;
    QRadioButton* TfmCIKU::*choice;
    const char* typed;
    int selectedType;
    const char* written;
    const char* format; // "emc", "apkg", "anki", "words" or "tsv"
};

class NamedTarget : public Wizard, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NamedTarget, IsWrittenInTheFormatItsNameSays)
{
    chooseSource(library);
    extractAndGoToPage5();
    (window.*GetParam().choice)->setChecked(true);
    generate(folder / GetParam().typed, GetParam().selectedType);
    const fs::path written = folder / GetParam().written;
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QLatin1Char('\n') + qName(written) + QLatin1Char('\n')))
        << dialogs.messages[0].text.toStdString();
    ASSERT_TRUE(fs::exists(written)) << folder.listing();
    const std::string bytes = ciku::test_support::readFile(written);
    const std::string format = GetParam().format;
    if (format == "emc")
        EXPECT_EQ(bytes.substr(0, 5), "<chk:");
    else if (format == "apkg")
        EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    else if (format == "anki")
        EXPECT_EQ(ciku::test_support::readAsAnki(bytes).notes.size(), 2u);
    else if (format == "words")
        EXPECT_EQ(bytes, "apple\npear\n");
    else
        EXPECT_EQ(bytes, "apple\tn. \xE8\x8B\xB9\xE6\x9E\x9C\npear\tn.\n");
    // The next dialog opens with the type of what was written (the designed
    // dialog: with the one selected).
    const int writtenType = format == "emc" ? GetParam().selectedType : (format == "anki" || format == "tsv") ? 1 : 0;
    generate(folder / "next");
    EXPECT_EQ(dialogs.requests.back().filterIndex, writtenType);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, NamedTarget,
    ::testing::Values(
        NameCase{"PackageNameWithTextSelected", &TfmCIKU::RadioButton6, "trap.apkg", 1, "trap.apkg", "apkg"},
        NameCase{"TextNameWithPackageSelected", &TfmCIKU::RadioButton6, "notes.txt", 0, "notes.txt", "anki"},
        NameCase{"UpperCaseExtension", &TfmCIKU::RadioButton6, "DECK.APKG", 1, "DECK.APKG", "apkg"},
        NameCase{"DotInTheNameAnki", &TfmCIKU::RadioButton6, "CET4 v1.5", 0, "CET4 v1.5.apkg", "apkg"},
        NameCase{"OtherExtensionAnki", &TfmCIKU::RadioButton6, "deck.zip", 1, "deck.zip.txt", "anki"},
        NameCase{"TableNameWithListSelected", &TfmCIKU::RadioButton9, "x.tsv", 0, "x.tsv", "tsv"},
        NameCase{"ListNameWithTableSelected", &TfmCIKU::RadioButton9, "list.txt", 1, "list.txt", "words"},
        NameCase{"DotInTheNameWords", &TfmCIKU::RadioButton9, "CET4 v1.5", 1, "CET4 v1.5.tsv", "tsv"},
        NameCase{"DotInTheNameImportFile", &TfmCIKU::RadioButton5, "CET4 v1.5", 0, "CET4 v1.5", "emc"},
        NameCase{"NoExtensionImportFile", &TfmCIKU::RadioButton5, "plain", 1, "plain.emc", "emc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each save dialog's table pairs every type with the format whose files the
// type's pattern names ("*.apkg" the package, "*.txt" in the Anki dialog the
// Anki text file); "*.*" lists every file and writes the import file.
TEST(TargetTypes, EachTypeWritesTheFilesItsPatternNames)
{
    const std::pair<const char*, std::span<const TTargetType>> dialogs[] = {
        {"SaveDialog1", importFileTypes()}, {"SaveDialog2", ankiTypes()}, {"SaveDialog3", wordListTypes()}};
    for (const auto& [dialog, types] : dialogs) {
        const QStringList shown = fileTypes(types);
        ASSERT_EQ(shown.size(), qsizetype(types.size()));
        for (std::size_t i = 0; i < types.size(); ++i) {
            SCOPED_TRACE(std::string(dialog) + ": " + shown[qsizetype(i)].toStdString());
            const QString pattern = shown[qsizetype(i)].section(QLatin1Char('('), -1).chopped(1);
            const std::string_view suffix = types[i].format->suffix;
            if (pattern == QLatin1String("*"))
                EXPECT_EQ(types[i].format, &ciku::importFileChoice());
            else
                EXPECT_TRUE(QString::fromUtf8(suffix.data(), qsizetype(suffix.size())).endsWith(pattern.mid(1)));
            EXPECT_EQ(&chosenType(types, int(i)), &types[i]);
        }
    }
}

// Page 5's choice and each save dialog's type and folder are kept for the
// next run; the two new dialogs offer the library's own name.
TEST_F(Wizard, TheTargetChoicesAreKeptForTheNextRun)
{
    const fs::path cet4 = folder / "cet4.gds";
    fs::rename(library, cet4);
    const fs::path packages = folder / "packages";
    const fs::path imports = folder / "imports";
    fs::create_directory(packages);
    fs::create_directory(imports);
    chooseSource(cet4);
    extractAndGoToPage5();
    generate(imports / "first.emc", 1);
    window.RadioButton6->setChecked(true);
    generate(packages / "deck", 1);
    EXPECT_EQ(dialogs.requests[2].fileName, QStringLiteral("cet4.apkg"));
    EXPECT_EQ(QDir(dialogs.requests[2].initialDir), QDir(qName(folder.path())));

    // The next run, on another library, beside none of them.
    const fs::path other = folder / "other" / "cet6.gds";
    fs::create_directory(other.parent_path());
    fs::copy_file(cet4, other);
    TfmCIKU next{dialogs, *windowServices};
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_TRUE(next.RadioButton6->isChecked());
    EXPECT_FALSE(next.RadioButton5->isChecked());
    ASSERT_TRUE(next.openSourceLibrary(qName(other)));
    dialogs.requests.clear();
    dialogs.setNextCancelled();
    next.Button12->click();
    next.RadioButton5->setChecked(true);
    dialogs.setNextCancelled();
    next.Button12->click();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].fileName, QStringLiteral("cet6.txt"));
    EXPECT_EQ(dialogs.requests[0].filterIndex, 1);
    EXPECT_EQ(QDir(dialogs.requests[0].initialDir), QDir(qName(packages)));
    // The designed dialog keeps "*.emc", in the folder chosen last.
    EXPECT_EQ(dialogs.requests[1].fileName, QStringLiteral("*.emc"));
    EXPECT_EQ(dialogs.requests[1].filterIndex, 1);
    EXPECT_EQ(QDir(dialogs.requests[1].initialDir), QDir(qName(imports)));

    // A kept folder that is gone: beside the library again.
    fs::remove_all(packages);
    TfmCIKU third{dialogs, *windowServices};
    ASSERT_TRUE(third.openSourceLibrary(qName(other)));
    dialogs.setNextCancelled();
    third.Button12->click();
    EXPECT_EQ(QDir(dialogs.requests.back().initialDir), QDir(qName(other.parent_path())));
}

// The package is built among the temporary files: trouble there names that
// folder and what is wrong with it, not the package.
TEST_F(Wizard, ThePackageNamesTheTemporaryFolderInTrouble)
{
    const bool onWindows = QSysInfo::productType() == QLatin1String("windows");
    const char* const variable = onWindows ? "TMP" : "TMPDIR";
    const QByteArray old = qgetenv(variable);
    const bool wasSet = qEnvironmentVariableIsSet(variable);
    const fs::path missing = folder / "no-temporary-folder";
    qputenv(variable, QFile::encodeName(qName(missing)));
    chooseSource(library);
    extractAndGoToPage5();
    window.RadioButton6->setChecked(true);
    generate(folder / "deck.apkg");
    if (wasSet)
        qputenv(variable, old);
    else
        qunsetenv(variable);

    EXPECT_EQ(messageTexts(),
              (std::vector<QString>{QStringLiteral("生成失败！\n“%1”：无法在此写入临时文件：文件或文件夹不存在。")
                                        .arg(QDir::toNativeSeparators(qName(missing)))}));
    EXPECT_EQ(folder.listing(), "words.gds");
}

// Failures a user meets: "生成失败！" first, then the file and the reason, as
// gds2emc says them, in Chinese, with the error icon; no file is touched.
struct FailureCase {
    const char* name;
    // Makes the failure happen; returns the target to choose.
    std::function<fs::path(const fs::path& folder, const fs::path& library)> prepare;
    // The second line, given the folder and the library.
    std::function<QString(const fs::path& folder, const fs::path& library)> line;
};

class GenerationFailure : public Wizard, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GenerationFailure, SaysWhichFileAndWhyAndLeavesFilesAlone)
{
    ciku::test_support::writeFile(folder / "old.emc", "old bytes");
    chooseSource(library);
    extractAndGoToPage5();
    const fs::path target = GetParam().prepare(folder.path(), library);
    const std::string prepared = folder.listing();
    generate(target);

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::error);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("生成失败！\n") + GetParam().line(folder.path(), library));
    EXPECT_EQ(dialogs.messages[0].folder, QString());
    EXPECT_EQ(ciku::test_support::readFile(folder / "old.emc"), "old bytes");
    EXPECT_EQ(folder.listing(), prepared);
}

QString shown(const fs::path& path)
{
    return QDir::toNativeSeparators(qName(path));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, GenerationFailure,
    ::testing::Values(
        FailureCase{"SourceDeletedBeforeGenerating",
                    [](const fs::path& folder, const fs::path& library) {
                        fs::remove(library);
                        return folder / "old.emc";
                    },
                    [](const fs::path&, const fs::path& library) {
                        return QStringLiteral("“%1”：文件或文件夹不存在。").arg(shown(library));
                    }},
        FailureCase{"SourceAsTarget", [](const fs::path&, const fs::path& library) { return library; },
                    [](const fs::path&, const fs::path& library) {
                        return QStringLiteral("“%1”：目标文件不能是源词库文件。").arg(shown(library));
                    }},
        FailureCase{"MissingFolder", [](const fs::path& folder, const fs::path&) { return folder / "gone" / "new.emc"; },
                    [](const fs::path& folder, const fs::path&) {
                        return QStringLiteral("“%1”：文件或文件夹不存在。").arg(shown(folder / "gone" / "new.emc"));
                    }},
        FailureCase{"FolderThatIsAFile",
                    [](const fs::path& folder, const fs::path&) { return folder / "old.emc" / "new.emc"; },
                    [](const fs::path& folder, const fs::path&) {
                        // Windows says the path is not found where POSIX says a part is no folder.
                        const QString reason = QSysInfo::productType() == QLatin1String("windows")
                                                   ? QStringLiteral("文件或文件夹不存在。")
                                                   : QStringLiteral("路径中有一项不是文件夹。");
                        return QStringLiteral("“%1”：").arg(shown(folder / "old.emc" / "new.emc")) + reason;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Wizard, AFormatWithoutProcessingModuleIsRefused)
{
    chooseSource(library);
    extractAndGoToPage5();
    window.RadioButton7->setChecked(true); // disabled for users; no module behind it
    dialogs.requests.clear();
    click(window.Button12);
    click(window.Button11);
    click(window.Button10);
    window.RadioButton2->setChecked(true);
    click(window.Button7);

    EXPECT_EQ(messageTexts(), (std::vector<QString>{QStringLiteral("没有定义处理模块，无法执行。"),
                                                    QStringLiteral("没有定义处理模块，无法继续。")}));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(page(), window.TabSheet3);
}

TEST_F(Wizard, AnAmpersandInTheTitleUnderlinesTheNextCharacter)
{
    ciku::test_support::writeFile(library, LibraryBuilder().titleFirstPart("R&D <1> &&").bytes());
    chooseSource(library);
    EXPECT_EQ(window.Label4->textFormat(), Qt::RichText);
    EXPECT_EQ(window.Label4->text(),
              QStringLiteral("<span style=\"white-space:pre\">R<u>D</u> &lt;1&gt; &amp;</span>"));
}

// An object whose event handling fails the way a library call can.
class FailingObject : public QObject {
public:
    explicit FailingObject(std::string message) : message_(std::move(message)) {}
    bool event(QEvent*) override { throw std::runtime_error(message_); }

private:
    std::string message_;
};

TEST_F(Wizard, AnExceptionInAnEventIsShownAndTheWindowGoesOn)
{
    const std::vector<std::pair<std::string, QString>> cases = {
        {"Out of memory", QStringLiteral("Out of memory.")},
        {"Unable to insert a line.", QStringLiteral("Unable to insert a line.")},
    };
    for (const auto& [thrown, shown] : cases) {
        dialogs.messages.clear();
        FailingObject failing(thrown);
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&failing, &event);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::error);
        EXPECT_EQ(dialogs.messages[0].caption, appTitle);
        EXPECT_EQ(dialogs.messages[0].text, shown);
    }
    click(window.Button20);
    EXPECT_EQ(page(), window.TabSheet2);
}

TEST_F(Wizard, EveryLabelStaysWholeInsideItsBox)
{
    chooseSource(library); // Label4 shows a title
    click(window.Button7); // Label1 has shown the progress text
    const auto labels = window.findChildren<QLabel*>();
    ASSERT_GE(labels.size(), 11);
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QWidget* box = label->parentWidget();
        const int frame = 2;
        EXPECT_TRUE(box->rect().adjusted(frame, frame, -frame, -frame).contains(label->geometry()))
            << "inside " << box->objectName().toStdString();
        // Whole: a label that breaks its lines has the height they take.
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        else
            EXPECT_GE(label->width(), label->sizeHint().width());
    }
}

// The keyboard focus as a person sees it: after each page change it lies on
// the page's forward button (on page 4 the list) and is marked, so Enter
// walks forward; Enter and Space press a focused button.
class Focus : public Wizard {
protected:
    Focus()
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget* focused() const { return QApplication::focusWidget(); }

    // The focused control looks different from the same control unfocused.
    bool focusIsVisible()
    {
        QWidget* control = focused();
        if (!control)
            return false;
        const QImage withFocus = control->grab().toImage();
        window.setFocus(); // the window itself shows no focus mark
        const QImage withoutFocus = control->grab().toImage();
        control->setFocus();
        return withFocus != withoutFocus;
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), key, modifiers);
    }

    void expectFocus(QWidget* control)
    {
        EXPECT_EQ(focused(), control) << (focused() ? focused()->objectName().toStdString() : "none");
        EXPECT_TRUE(focusIsVisible()) << control->objectName().toStdString();
    }
};

TEST_F(Focus, GoesToEachPagesForwardButtonVisibly)
{
    window.FormCreate();
    expectFocus(window.Button20);
    click(window.Button20);
    expectFocus(window.Button3);
    dialogs.setNextFileName(qName(library));
    click(window.Button3);
    expectFocus(window.Button7);
    click(window.Button7);
    // After the preview: the list, its first item marked as current, nothing selected.
    expectFocus(window.ListBox1);
    EXPECT_EQ(window.ListBox1->currentIndex().row(), 0);
    EXPECT_TRUE(window.ListBox1->selectionModel()->selectedIndexes().isEmpty());
    click(window.Button5);
    expectFocus(window.Button12);
    click(window.Button11);
    expectFocus(window.ListBox1);
    click(window.Button10);
    expectFocus(window.Button7);
}

// A screen reader announces every control the focus touches: on the way to
// the filled list it touches nothing else.
TEST_F(Focus, LandsOnceOnThePreviewList)
{
    chooseSource(library);
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        std::vector<QWidget*> landed;
        const auto connection = QObject::connect(qApp, &QApplication::focusChanged, &window,
                                                 [&](QWidget*, QWidget* now) { landed.push_back(now); });
        key(Qt::Key_Return); // Next on page 3
        QObject::disconnect(connection);
        ASSERT_EQ(page(), window.TabSheet4);
        EXPECT_EQ(landed, std::vector<QWidget*>{window.ListBox1});
        click(window.Button10);
    }
}

// What a screen reader learns on the road: which page it is on (the page's
// caption as the focused control's description, on page 1 with the page's
// text, on page 3 with the library chosen) and, on page 4, a one-column table
// with a row for every item by its shown text, an empty item as "空"
// (blank), reached without a burst of other focus.
TEST_F(Focus, ScreenReadersLearnThePageAndReadThePreview)
{
    const bool listens = assistiveTechnologyListens();
    const auto description = [this] {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(focused());
        return control ? control->text(QAccessible::Description) : QString();
    };
    EXPECT_TRUE(description().startsWith(QStringLiteral("欢迎使用... ... 使用说明： 本软件实现"))) << description().toStdString();
    EXPECT_TRUE(description().contains(QStringLiteral("程序生成文件。"))) << description().toStdString();
    click(window.Button20);
    EXPECT_EQ(description(), QStringLiteral("指定源文件格式："));
    dialogs.setNextFileName(qName(library));
    click(window.Button3);
    EXPECT_EQ(description(), QStringLiteral("打开源文件：Test词库，") + qName(library));

    TAccessibleEvents events;
    key(Qt::Key_Return);
    ASSERT_EQ(focused(), window.ListBox1);
    QCoreApplication::processEvents();
    if (listens) {
        ASSERT_FALSE(events.of(QAccessible::Focus).empty());
        for (const TAccessibleEvents::Event& event : events.of(QAccessible::Focus))
            EXPECT_EQ(event.object, window.ListBox1) << event.object->objectName().toStdString();
        EXPECT_EQ(events.of(QAccessible::Focus).back().child, 0); // the first item last
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.ListBox1);
    EXPECT_EQ(list->role(), QAccessible::Table);
    EXPECT_EQ(list->text(QAccessible::Name), extracted);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), libraryItems.size());
    EXPECT_EQ(table->columnCount(), 1);
    ASSERT_EQ(list->childCount(), libraryItems.size());
    for (int row = 0; row < list->childCount(); ++row) {
        SCOPED_TRACE(row);
        QAccessibleInterface* cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell, list->child(row));
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->text(QAccessible::Name),
                  libraryItems[row].isEmpty() ? QStringLiteral("空") : libraryItems[row]);
        ASSERT_NE(cell->tableCellInterface(), nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 0);
        EXPECT_EQ(list->indexOfChild(cell), row);
    }
    EXPECT_EQ(list->focusChild(), list->child(0));

    click(window.Button5);
    EXPECT_EQ(description(), QStringLiteral("指定生成文件格式："));
}

// A dialog or message that closes may leave no window active (a window
// manager does so now and then): the wizard activates itself again, and the
// control that opened it has the focus again, for the keyboard and for a
// screen reader. Every message is a child of the window.
TEST_F(Focus, ComesBackAfterEveryDialogAndMessage)
{
    QWidget other; // stands in for the dialog, which takes the focus while shown
    auto* field = new QLineEdit(&other);
    const auto takeFocus = [&] {
        other.show();
        other.activateWindow();
        field->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
        other.hide();
    };
    dialogs.whileAsked = [&](const TFileDialogRequest&) { takeFocus(); };
    dialogs.whileShown = [&](const TShownMessage&) { takeFocus(); };

    chooseSource(library);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* name;
        QPushButton* button;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"a cancelled open dialog", window.Button1, [this] { dialogs.setNextCancelled(); }},
        {"a library that does not open, and its error box", window.Button1,
         [this] { dialogs.setNextFileName(qName(folder / "missing.gds")); }},
        {"a message", window.Button7, [this] { window.RadioButton2->setChecked(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        c.button->setFocus();
        key(Qt::Key_Space);
        EXPECT_EQ(page(), window.TabSheet3);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_EQ(QApplication::activeWindow(), &window);
        EXPECT_EQ(focused(), c.button);
    }
    ASSERT_FALSE(dialogs.messages.empty());
    for (const TShownMessage& message : dialogs.messages)
        EXPECT_EQ(message.parent, &window) << message.text.toStdString();
}

TEST_F(Focus, EnterWalksForwardAndAFocusedButtonTakesEnterAndSpace)
{
    key(Qt::Key_Return); // Button20, Next
    EXPECT_EQ(page(), window.TabSheet2);
    EXPECT_EQ(focused(), window.Button3);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Space); // Button2, Back
    EXPECT_EQ(page(), window.TabSheet1);
    key(Qt::Key_Enter);
    EXPECT_EQ(page(), window.TabSheet2);
    // Enter on a choice presses Next.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), window.RadioButton1);
    dialogs.setNextFileName(qName(library));
    key(Qt::Key_Return); // Button3, Next: the open dialog
    EXPECT_EQ(page(), window.TabSheet3);
    key(Qt::Key_Return); // Button7, Next: the preview
    EXPECT_EQ(page(), window.TabSheet4);
    // Space on the list does not reach any button; Enter presses Next.
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    EXPECT_EQ(page(), window.TabSheet4);
    key(Qt::Key_Return);
    EXPECT_EQ(page(), window.TabSheet5);
    EXPECT_EQ(focused(), window.Button12);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    // The last choice in the tab order; the Corvantis file stays chosen.
    EXPECT_EQ(focused(), window.RadioButton9);
    dialogs.setNextCancelled();
    key(Qt::Key_Return); // Button12, Generate: the save dialog
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests.back().fileName, QStringLiteral("*.emc"));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), window.Button13);
    key(Qt::Key_Return); // Close
    EXPECT_FALSE(window.isVisible());
}

TEST_F(Wizard, ControlBytesShowAsSymbolsInTheListAndTheTitle)
{
    ciku::test_support::writeFile(library, LibraryBuilder()
                                          .titleFirstPart("two\nlines\x7F")
                                          .record("tab\there", "line\none\rtwo")
                                          .bytes());
    chooseSource(library);
    click(window.Button7);
    EXPECT_EQ(window.Label4->text(), QStringLiteral("two␊lines␡"));
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(window.ListBox1->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    QStringList shown;
    for (const QString& item : listedItems())
        shown << delegate->displayText(item, QLocale());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("tab␉here"), QStringLiteral("line␊one␍two"), {}}));
}

// Draws list item `row` as the list does, on a device of `scale` pixels per
// pixel, into a rectangle `height` pixels high; counts the pixels inked.
int inkedPixels(const QAbstractItemView* list, int row, qreal scale, int height)
{
    QImage image(static_cast<int>(list->viewport()->width() * scale),
                 static_cast<int>(std::ceil(height * scale)), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.font = list->font();
    option.state &= ~QStyle::State_HasFocus;
    option.rect = QRect(0, 0, list->viewport()->width(), height);
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, list->model()->index(row, 0));
    painter.end();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255);
    return inked;
}

TEST_F(Wizard, ListItemsFitTheirTwelvePixelsAtEveryScale)
{
    ciku::test_support::writeFile(library, LibraryBuilder()
                                          .record("gyp jqy", "n. \xD1\xA7\xCF\xB0\xA3\xAC\xD1\xD0\xBE\xBF") // 学习，研究
                                          .record("study", "adj. (\xBA\xC3)") // (好)
                                          .bytes());
    chooseSource(library);
    click(window.Button7);
    const QAbstractItemView* list = window.ListBox1;
    ASSERT_EQ(list->visualRect(list->model()->index(0, 0)).height(), 12);
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        for (const int row : {0, 1, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", item " << row);
            // In a taller rectangle nothing can be cut off.
            const int whole = inkedPixels(list, row, scale, 40);
            EXPECT_GT(whole, 0);
            EXPECT_EQ(inkedPixels(list, row, scale, 12), whole);
        }
    }
}

// At 1.5 times the size the page face starts between two device pixels; the
// sunken boxes must still show their top and bottom edges.
TEST_F(Wizard, SunkenBoxesKeepEveryEdgeAtOneAndAHalfTimesTheSize)
{
    const qreal scale = 1.5;
    const std::vector<std::pair<QWidget*, QWidget*>> boxes = {
        {window.TabSheet2, window.ScrollBox1},
        {window.TabSheet4, window.ListBox1},
        {window.TabSheet5, window.ScrollBox2},
    };
    for (const auto& [page, box] : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        window.whatNext(page);
        QImage image(window.size() * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        window.render(&image);
        const QRect area(box->mapTo(&window, QPoint(0, 0)), box->size());
        // The darkest of the device pixels around an edge, at the box's middle.
        const auto darkest = [&](qreal edge, bool vertical) {
            int gray = 255;
            for (int offset = -1; offset <= 1; ++offset) {
                const int at = static_cast<int>(std::floor(edge * scale)) + offset;
                const QPoint point = vertical ? QPoint(at, static_cast<int>(area.center().y() * scale))
                                              : QPoint(static_cast<int>(area.center().x() * scale), at);
                gray = std::min(gray, qGray(image.pixel(point)));
            }
            return gray;
        };
        const int inside = qGray(image.pixel(QPointF(area.center()).toPoint() * scale));
        EXPECT_LT(darkest(area.top(), false), inside - 16) << "top";
        EXPECT_LT(darkest(area.top() + area.height() - 0.5, false), inside - 16) << "bottom";
        EXPECT_LT(darkest(area.left(), true), inside - 16) << "left";
        EXPECT_LT(darkest(area.left() + area.width() - 0.5, true), inside - 16) << "right";
    }
}

// The palettes the window must stay readable in: the style's own, a dark
// one and a high-contrast one, each with the faint disabled text styles use.
struct PaletteCase {
    const char* name;
    QPalette palette;
};

QPalette paletteOf(QColor window, QColor base, QColor text, QColor highlight, QColor highlightedText,
                   QColor disabledText)
{
    QPalette palette(text, window, window.lighter(), window.darker(), window.darker(150), text, text, base, window);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    return palette;
}

std::vector<PaletteCase> palettes()
{
    return {
        {"default", QApplication::style()->standardPalette()},
        {"dark", paletteOf(QColor(0x2B, 0x2B, 0x2B), QColor(0x1E, 0x1E, 0x1E), QColor(0xE0, 0xE0, 0xE0),
                           QColor(0x3D, 0x7A, 0xCC), Qt::white, QColor(0x5A, 0x5A, 0x5A))},
        {"high contrast", paletteOf(Qt::black, Qt::black, Qt::white, QColor(0x1A, 0xEB, 0xFF), Qt::black,
                                    QColor(0x30, 0x30, 0x30))},
    };
}

double contrast(QRgb first, QRgb second)
{
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The most any pixel of `image` stands out from `background`.
double strongestContrast(const QImage& image, QRgb background)
{
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, contrast(image.pixel(x, y), background));
    return strongest;
}

// Simplified Chinese glyphs: with Debian's CJK fonts installed, their
// mainland family, not the first one (Hong Kong's).
TEST_F(Wizard, WritesWithASimplifiedChineseFont)
{
    const QString family = QFontInfo(window.Label9->font()).family();
    if (QFontDatabase::hasFamily(QStringLiteral("宋体")) || QFontDatabase::hasFamily(QStringLiteral("SimSun")))
        EXPECT_TRUE(family == QStringLiteral("宋体") || family == QStringLiteral("SimSun")) << family.toStdString();
    else if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        EXPECT_EQ(family, QStringLiteral("Noto Sans CJK SC"));
    else if (QFontDatabase::hasFamily(QStringLiteral("WenQuanYi Zen Hei")))
        EXPECT_EQ(family, QStringLiteral("WenQuanYi Zen Hei"));
    else
        GTEST_SKIP() << "none of the expected Chinese fonts is installed";
}

TEST_F(Wizard, ThePathIsReadOnlyAndReadableInEveryPalette)
{
    chooseSource(library);
    for (const PaletteCase& c : palettes()) {
        SCOPED_TRACE(c.name);
        window.setPalette(c.palette);
        EXPECT_TRUE(window.filNam->isReadOnly());
        const QImage picture = window.filNam->grab().toImage();
        // The box's inside, away from its frame, where only the path is drawn
        // on the window's colour, as systems draw a read-only box.
        const QImage inside = picture.copy(picture.rect().adjusted(3, 3, -3, -3));
        const QRgb background = c.palette.color(QPalette::Active, QPalette::Window).rgb();
        EXPECT_EQ(inside.pixel(inside.width() - 2, inside.height() / 2), background);
        EXPECT_GE(strongestContrast(inside, background), 4.5);
    }
}

// Paints list item `row` with the focus, on a device of `scale` pixels per
// pixel, at `top` in a picture filled with the list's background.
QImage focusedItem(const QAbstractItemView* list, const QPalette& palette, int row, bool selected, qreal scale,
                   int top)
{
    const int width = 60;
    QImage image(static_cast<int>(width * scale), static_cast<int>(std::ceil((top + 14) * scale)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(palette.color(QPalette::Base));
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.palette = palette;
    option.font = list->font();
    option.state |= QStyle::State_HasFocus | QStyle::State_Active | QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.rect = QRect(0, top, width, 12);
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, list->model()->index(row, 0));
    return image;
}

TEST_F(Wizard, TheCurrentItemsMarkStandsOutAndStaysInsideItsItem)
{
    chooseSource(library);
    click(window.Button7);
    const QAbstractItemView* list = window.ListBox1;
    for (const PaletteCase& c : palettes()) {
        for (const qreal scale : {1.0, 1.5, 2.0}) {
            for (const int top : {0, 1}) {
                SCOPED_TRACE(testing::Message() << c.name << ", scale " << scale << ", item at " << top);
                const QRgb base = c.palette.color(QPalette::Base).rgb();
                // An empty item (row 2): nothing but the mark is drawn.
                const QImage empty = focusedItem(list, c.palette, 2, false, scale, top);
                const int first = static_cast<int>(std::ceil(top * scale - 1e-6));
                const int end = static_cast<int>(std::floor((top + 12) * scale + 1e-6));
                for (int y = 0; y < empty.height(); ++y) {
                    const QImage line = empty.copy(0, y, empty.width(), 1);
                    const bool inside = y >= first && y < end;
                    if (!inside) {
                        EXPECT_EQ(strongestContrast(line, base), 1) << "device row " << y << " outside the item";
                    } else if (y == first || y == end - 1) {
                        EXPECT_GE(contrast(line.pixel(line.width() / 2, 0), base), 3) << "device row " << y;
                    }
                }
                // On a selected item the mark stands out from the selection.
                const QImage selected = focusedItem(list, c.palette, 2, true, scale, top);
                const QRgb highlight = selected.pixel(selected.width() / 2, (first + end) / 2);
                EXPECT_GE(contrast(selected.pixel(selected.width() / 2, first), highlight), 3);
            }
        }
    }
}

} // namespace
