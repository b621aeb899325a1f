// Generating from the window while the run goes on: a long run shows its
// progress and a way to stop it, and stopping it by any way there is leaves
// nothing behind; a short one leaves the window as it was; the message says
// what became of the entries.
#include "accessible_events.h"
#include "fmciku.h"
#include "library_builder.h"
#include "sample_library.h"
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

extern TScriptedDialogs* scriptedDialogs;
extern TWindowServices* windowServices;

namespace {

namespace fs = std::filesystem;
using ciku::test_support::LibraryBuilder;
using ciku::test_support::ScratchFolder;

constexpr std::size_t bigLibraryEntries = 1'000'000;
// Enough for a package that takes longer than half a second, yet not long.
constexpr std::size_t mediumLibraryEntries = 200'000;

QString qName(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Points the system's folder for temporary files (where the package makes
// its scratch folder) at `folder` while it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& folder) : old_(qgetenv(variable)), had_(qEnvironmentVariableIsSet(variable))
    {
        qputenv(variable, QFile::encodeName(qName(folder)));
    }
    ~TemporaryFolder()
    {
        if (had_)
            qputenv(variable, old_);
        else
            qunsetenv(variable);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
#ifdef _WIN32
    static constexpr const char* variable = "TMP";
#else
    static constexpr const char* variable = "TMPDIR";
#endif
    QByteArray old_;
    bool had_;
};

// What the window showed when its progress first came up.
struct ProgressSeen {
    QString status;
    int maximum = -1;
    QWidget* focus = nullptr;
    bool backEnabled = true;
    bool generateEnabled = true;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QString cancelDescription;
};

class LongRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        libraries = std::make_unique<ScratchFolder>();
        for (const auto& [name, entries] :
             {std::pair("big.gds", bigLibraryEntries), std::pair("medium.gds", mediumLibraryEntries)}) {
            std::FILE* file = std::fopen((*libraries / name).string().c_str(), "wb");
            ASSERT_NE(file, nullptr);
            const bool written = ciku::sample::writeLibrary(file, entries);
            ASSERT_EQ(std::fclose(file), 0);
            ASSERT_TRUE(written);
        }
    }
    static void TearDownTestSuite() { libraries.reset(); }

    LongRun()
    {
        dialogs.reset();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        ciku::test_support::writeFile(folder / "old.apkg", "old bytes");
    }

    // Page 5 with `source` chosen on page 2. The preview of page 4 is its own
    // tests' business; a million entries would only cost time here.
    void reachPage5(const fs::path& source)
    {
        QTest::mouseClick(window.Button20, Qt::LeftButton);
        dialogs.setNextFileName(qName(source));
        QTest::mouseClick(window.Button3, Qt::LeftButton);
        ASSERT_EQ(window.PageControl1->currentWidget(), window.TabSheet3);
        window.whatNext(window.TabSheet5);
    }

    // Presses 生成 and confirms `target` in the dialog of the format chosen;
    // `whileRunning` runs once when the progress shows, inside the run.
    void generate(const fs::path& target, std::function<void()> whileRunning = {}, std::optional<int> type = {})
    {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!window.Button14->isVisible())
                return;
            poll.stop();
            progress = ProgressSeen{window.Label13->text(),
                                    window.ProgressBar1->maximum(),
                                    QApplication::focusWidget(),
                                    window.Button11->isEnabled(),
                                    window.Button12->isEnabled(),
                                    window.cursor().shape(),
                                    window.Button14->accessibleDescription()};
            if (whileRunning)
                whileRunning();
        });
        poll.start();
        dialogs.setNextFileName(qName(target), type);
        QTest::mouseClick(window.Button12, Qt::LeftButton);
    }

    // Waits, inside the run, until the bar has moved.
    void waitForEntriesDone()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.ProgressBar1->value() > 0; }, 60000));
    }

    static std::unique_ptr<ScratchFolder> libraries;
    fs::path big = *libraries / "big.gds";
    fs::path medium = *libraries / "medium.gds";
    TScriptedDialogs& dialogs = *scriptedDialogs;
    ScratchFolder folder;
    ScratchFolder temporary;
    TemporaryFolder temporaryFolder{temporary.path()};
    TfmCIKU window{dialogs, *windowServices};
    std::optional<ProgressSeen> progress;
};

std::unique_ptr<ScratchFolder> LongRun::libraries;

// Every way to stop a run: the cancel button, Escape, the page's Close
// button and closing the window (the title bar's button, Alt+F4).
struct StopCase {
    const char* name;
    std::function<void(TfmCIKU&)> stop;
    bool closesTheWindow;
};

class StoppingALongRun : public LongRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppingALongRun, ShowsTheProgressThenLeavesNothingBehind)
{
    reachPage5(big);
    window.RadioButton6->setChecked(true);
    generate(folder / "old.apkg", [&] {
        waitForEntriesDone();
        GetParam().stop(window);
    });

    ASSERT_TRUE(progress.has_value()) << "no progress shown";
    EXPECT_EQ(progress->status, QStringLiteral("正在生成，请稍等... ..."));
    EXPECT_EQ(progress->maximum, static_cast<int>(bigLibraryEntries));
    EXPECT_EQ(progress->focus, window.Button14);
    EXPECT_EQ(progress->cancelDescription, progress->status);
    EXPECT_FALSE(progress->backEnabled);
    EXPECT_FALSE(progress->generateEnabled);
    EXPECT_EQ(progress->cursor, Qt::BusyCursor);
    EXPECT_EQ(window.Button14->text(), QStringLiteral("取消"));

    // Stopped: no message, the old file as it was, no new or temporary file
    // beside it and no scratch folder among the temporary files.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(ciku::test_support::readFile(folder / "old.apkg"), "old bytes");
    EXPECT_EQ(folder.listing(), "old.apkg");
    EXPECT_EQ(temporary.listing(), "");
    EXPECT_EQ(window.isVisible(), !GetParam().closesTheWindow);
    EXPECT_FALSE(window.Button14->isVisible());
    EXPECT_FALSE(window.ProgressBar1->isVisible());
    EXPECT_TRUE(window.Button11->isEnabled());
    EXPECT_TRUE(window.Button12->isEnabled());
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    if (!GetParam().closesTheWindow) {
        EXPECT_EQ(QApplication::focusWidget(), window.Button12);
        EXPECT_EQ(window.PageControl1->currentWidget(), window.TabSheet5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, StoppingALongRun,
    ::testing::Values(
        StopCase{"CancelButton", [](TfmCIKU& window) { QTest::mouseClick(window.Button14, Qt::LeftButton); }, false},
        StopCase{"Escape", [](TfmCIKU& window) { QTest::keyClick(window.Button14, Qt::Key_Escape); }, false},
        StopCase{"CloseButton", [](TfmCIKU& window) { QTest::mouseClick(window.Button13, Qt::LeftButton); }, true},
        StopCase{"ClosingTheWindow", [](TfmCIKU& window) { window.close(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What a screen reader hears of a long run (under AT-SPI, with-at-spi.sh):
// the focus on the cancel button, described by what the run is doing, the
// bar's value as the entries are done, and the focus back on 生成 when the
// run has stopped.
TEST_F(LongRun, AnnouncesItsProgressToScreenReaders)
{
    if (!assistiveTechnologyListens())
        GTEST_SKIP() << "no assistive technology listens";
    reachPage5(big);
    window.RadioButton6->setChecked(true);
    TAccessibleEvents events;
    generate(folder / "old.apkg", [&] {
        waitForEntriesDone();
        QTest::qWait(300); // a few more values
        QTest::mouseClick(window.Button14, Qt::LeftButton);
    });
    ASSERT_TRUE(progress.has_value()) << "no progress shown";
    std::vector<QObject*> focused;
    for (const TAccessibleEvents::Event& event : events.of(QAccessible::Focus))
        focused.push_back(event.object);
    EXPECT_EQ(focused, (std::vector<QObject*>{window.Button14, window.Button12}));
    QAccessibleInterface* cancel = QAccessible::queryAccessibleInterface(window.Button14);
    EXPECT_EQ(cancel->text(QAccessible::Description), QStringLiteral("正在取消，请稍等... ..."));
    std::size_t values = 0;
    for (const TAccessibleEvents::Event& event : events.of(QAccessible::ValueChanged))
        values += event.object == window.ProgressBar1 ? 1 : 0;
    EXPECT_GE(values, 2u);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window.ProgressBar1);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("生成进度"));
}

// A run that outlasts half a second shows its progress (the entries done,
// then, while the package is sorted and zipped, what it is doing) and then
// the message over a window back as it was.
TEST_F(LongRun, EndsWithTheMessageAndTheWindowAsBefore)
{
    reachPage5(medium);
    window.RadioButton6->setChecked(true);
    QWidget* focusAtMessage = nullptr;
    bool progressAtMessage = true;
    dialogs.whileShown = [&](const TShownMessage&) {
        focusAtMessage = QApplication::focusWidget();
        progressAtMessage = window.Button14->isVisible() || window.ProgressBar1->isVisible();
    };
    QString finishing;
    generate(folder / "medium.apkg", [&] {
        const QString finishingText = QStringLiteral("已处理 200000 条，正在写入文件，请稍等... ...");
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.Label13->text() == finishingText; }, 120000));
        finishing = window.Button14->accessibleDescription();
    });
    ASSERT_TRUE(progress.has_value()) << "no progress shown";
    EXPECT_EQ(finishing, QStringLiteral("已处理 200000 条，正在写入文件，请稍等... ..."));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.endsWith(QStringLiteral("\n写入 200000 条。")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(progressAtMessage);
    EXPECT_EQ(focusAtMessage, window.Button12);
    EXPECT_TRUE(window.Button11->isEnabled());
    EXPECT_EQ(folder.listing(), "medium.apkg old.apkg");
    EXPECT_EQ(temporary.listing(), "");
}

// A run over within half a second leaves the window's picture as it was:
// nothing shows, nothing is disabled, and the message comes as before.
TEST_F(LongRun, AShortRunChangesNothingOnScreen)
{
    const fs::path small = folder / "small.gds";
    ciku::test_support::writeFile(small, LibraryBuilder().record("apple", "n.").record("pear", "n.").bytes());
    reachPage5(small);
    QTest::qWait(50); // the page drawn
    const QImage before = window.grab().toImage();
    QImage during;
    dialogs.whileShown = [&](const TShownMessage&) { during = window.grab().toImage(); };
    generate(folder / "small.emc");
    EXPECT_FALSE(progress.has_value());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(during == before) << "the window changed while the run went on";
}

// The message after a run: the designed first line, the file, then the
// entries written, those left out for want of a word and those that held
// bytes that are not GBK, as gds2emc counts them.
struct CountCase {
    const char* name;
    QRadioButton* TfmCIKU::*choice;
    int type; // in the format's save dialog
    const char* target;
    QString firstLine;
    QString counts;
};

class FinishedRun : public LongRun, public ::testing::WithParamInterface<CountCase> {};

TEST_P(FinishedRun, SaysWhatBecameOfTheEntries)
{
    const fs::path library = folder / "odd.gds";
    ciku::test_support::writeFile(library, LibraryBuilder()
                                          .record("apple", "n.")
                                          .record("", "no word")
                                          .record("caf\xFF", "not GBK")
                                          .record("apple", "again")
                                          .bytes());
    reachPage5(library);
    (window.*GetParam().choice)->setChecked(true);
    const fs::path target = folder / GetParam().target;
    generate(target, {}, GetParam().type);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, GetParam().firstLine + QLatin1Char('\n') +
                                            QDir::toNativeSeparators(qName(target)) + QLatin1Char('\n') +
                                            GetParam().counts);
}

const QString leftOutAndNotGbk =
    QStringLiteral("\n1 条没有单词，未写入。\n1 条含有不是 GBK 的字节，这些字节写作“\uFFFD”。");

INSTANTIATE_TEST_SUITE_P(
    Formats, FinishedRun,
    ::testing::Values(
        // The import file keeps every entry and copies the bytes as they are.
        CountCase{"ImportFile", &TfmCIKU::RadioButton5, 0, "out.emc",
                  QStringLiteral("生成结束！请在Corvantis（又名Brastovane）中使用本文件，采用添加方式导入使用。"),
                  QStringLiteral("写入 4 条。")},
        CountCase{"AnkiPackage", &TfmCIKU::RadioButton6, 0, "out.apkg", QStringLiteral("生成结束！双击本文件即可导入Anki。"),
                  QStringLiteral("写入 3 条。") + leftOutAndNotGbk},
        CountCase{"WordList", &TfmCIKU::RadioButton9, 0, "out.txt",
                  QStringLiteral("生成结束！本单词表可导入墨墨背单词（云词本）、欧路词典（生词本）、扇贝单词（批量上传）等，每行一个单词。"),
                  QStringLiteral("写入 3 条（重复的单词只写一次）。") + leftOutAndNotGbk},
        CountCase{"Table", &TfmCIKU::RadioButton9, 1, "out.tsv",
                  QStringLiteral("生成结束！本文件可导入Quizlet（导入时选择制表符分隔），也可用电子表格软件打开。"),
                  QStringLiteral("写入 3 条。") + leftOutAndNotGbk}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
