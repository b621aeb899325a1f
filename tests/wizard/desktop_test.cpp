// Opening a library from outside the wizard: the command line and a file
// dropped on the window.
#include "command_line.h"
#include "file_names.h"
#include "fmciku.h"
#include "library_builder.h"
#include "scripted_dialogs.h"
#include "file_dialog.h"
#include "user_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <system_error>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

extern TScriptedDialogs* scriptedDialogs;
extern TWindowServices* windowServices;

namespace {

namespace fs = std::filesystem;
using ciku::test_support::LibraryBuilder;
using ciku::test_support::ScratchFolder;

QString qName(const fs::path& path)
{
    return QString::fromStdU16String(path.u16string());
}


struct ParseCase {
    QStringList arguments;
    bool valid;
    QString library;
    bool checkStart;
};

TEST(CommandLine, TakesOneLibraryAndRefusesEverythingElse)
{
    const std::vector<ParseCase> cases = {
        {{}, true, {}, false},
        {{"words.gds"}, true, "words.gds", false},
        {{"/home/li/词库 1.gds"}, true, "/home/li/词库 1.gds", false},
        {{"-"}, true, "-", false}, // a file named "-", not an option
        {{"--", "-odd.gds"}, true, "-odd.gds", false},
        {{"--check-start"}, true, {}, true},
        {{"words.gds", "--check-start"}, true, "words.gds", true},
        {{"a.gds", "b.gds"}, false, {}, false},
        {{"--help"}, false, {}, false},
        {{"-x", "words.gds"}, false, {}, false},
        {{"--", "a.gds", "b.gds"}, false, {}, false},
        {{""}, false, {}, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto parsed = parseCommandLine(c.arguments);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->library, c.library);
            EXPECT_EQ(parsed->checkStart, c.checkStart);
        }
    }
}

TEST(CommandLine, PrintsControlCharactersAsEscapes)
{
    EXPECT_EQ(escapeControlCharacters(QStringLiteral("a\x1B[2Jb\nc\u009B\x7F 词")),
              QStringLiteral("a\\x1B[2Jb\\x0Ac\\u009B\\x7F 词"));
}

#ifndef _WIN32
struct NameBytesCase {
    std::string bytes;
    QString shown;
};

// Any bytes make a name that opens the file they name and shows what could
// not be decoded.
TEST(FileNames, KeepEveryByteAndShowThoseThatDoNotDecode)
{
    const std::vector<NameBytesCase> cases = {
        {"words.gds", QStringLiteral("words.gds")},
        {"/home/li/\xE8\xAF\x8D\xE5\xBA\x93.gds", QStringLiteral("/home/li/词库.gds")},
        {"\xB4\xCA\xBF\xE2.gds", QStringLiteral("\\xB4ʿ\\xE2.gds")},        // GBK, "CA BF" being UTF-8 too
        {"\xF0\x9F\x98\x80", QString::fromUcs4(U"\U0001F600", 1)},                        // four bytes
        {"\xC0\xAF", QStringLiteral("\\xC0\\xAF")},                                      // overlong "/"
        {"\xED\xA0\x80", QStringLiteral("\\xED\\xA0\\x80")},                          // a surrogate
        {"a\xE8\xAF", QStringLiteral("a\\xE8\\xAF")},                                    // cut short
        {"\xF4\x90\x80\x80", QStringLiteral("\\xF4\\x90\\x80\\x80")},              // past U+10FFFF
        {"\xEF\xBB\xBF" "a\xEF\xBB\xBF" ".gds", QStringLiteral("\uFEFFa\uFEFF.gds")},            // byte-order marks kept
    };
    for (const NameBytesCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString name = fileNameFromBytes(QByteArrayView(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(toPath(name).native(), c.bytes);
        EXPECT_EQ(shownFileName(name), c.shown);
        char program[] = "ciku";
        char* argv[] = {program, const_cast<char*>(c.bytes.c_str())};
        EXPECT_EQ(commandLineArguments(2, argv), QStringList{name});
    }
}
#endif

// The installed program itself, started as a file manager starts it.
class Program : public ::testing::Test {
protected:
    struct Run {
        int exitCode;
        QString out;
        QString err;
    };

    // `configurationFolder`, if given, is the user's configuration folder of the run.
    Run run(const QStringList& arguments, const fs::path& configurationFolder = {})
    {
        QProcess process;
        process.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(CIKU_PROGRAM)));
        process.setArguments(arguments);
        if (!configurationFolder.empty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), qName(configurationFolder));
            process.setProcessEnvironment(environment);
        }
        process.start();
        EXPECT_TRUE(process.waitForFinished(30000)) << process.errorString().toStdString();
        // Lines end in CR LF on Windows.
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()).remove(QLatin1Char('\r')),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    ScratchFolder folder;
};

TEST_F(Program, OpensOnPage3WithTheLibraryGivenAsArgument)
{
    const fs::path library = folder / "words.gds";
    ciku::test_support::writeFile(library, LibraryBuilder().titleFirstPart("Fruit").record("pear", "n.").bytes());
    const Run started = run({QStringLiteral("--check-start"), qName(library)});
    EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
    EXPECT_EQ(started.out, QStringLiteral("page 3: %1 (Fruit)\n").arg(qName(library)))
        << started.err.toStdString();
}

TEST_F(Program, AFileThatDoesNotOpenOrAFolderStartsOnPage1SayingWhy)
{
    for (const fs::path& given : {folder / "missing.gds", folder.path()}) {
        SCOPED_TRACE(given.string());
        const Run started = run({qName(given), QStringLiteral("--check-start")});
        EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
        EXPECT_EQ(started.out, QStringLiteral("page 1: %1 ()\n").arg(QDir::toNativeSeparators(qName(given))));
        // Windows consoles get the system's code page, which may have no Chinese.
#ifdef _WIN32
        const QString why = QStringLiteral("“%1”").arg(QDir::toNativeSeparators(qName(given)));
#else
        const QString why = QStringLiteral("ciku: 无法打开“%1”：").arg(qName(given));
#endif
        EXPECT_TRUE(started.err.contains(why)) << started.err.toStdString();
    }
}

#ifndef _WIN32
// A ".." after a link leads where the system takes it, as for cat and the
// shell: up from the folder the link names, not back beside the link.
TEST_F(Program, APathWithDotDotAfterALinkOpensTheLibraryTheSystemFinds)
{
    fs::create_directories(folder / "real" / "sub");
    ciku::test_support::writeFile(folder / "real" / "lib.gds", LibraryBuilder().titleFirstPart("INNER").bytes());
    ciku::test_support::writeFile(folder / "lib.gds", LibraryBuilder().titleFirstPart("OUTER").bytes());
    fs::create_symlink(folder / "real" / "sub", folder / "link");
    const fs::path given = folder / "link" / ".." / "lib.gds";
    const Run started = run({QStringLiteral("--check-start"), qName(given)});
    EXPECT_EQ(started.out, QStringLiteral("page 3: %1 (INNER)\n").arg(qName(given))) << started.err.toStdString();
}

// A settings file that is not a regular file is passed over, with one line on
// standard error, and left as it is: a pipe would hold the window up for
// ever, and nothing can be written into a folder as into a file.
TEST_F(Program, ASettingsFileThatIsNotARegularFileIsPassedOver)
{
    const fs::path library = folder / "words.gds";
    ciku::test_support::writeFile(library, LibraryBuilder().titleFirstPart("Fruit").bytes());
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        QString reason; // empty: a usable settings file
    };
    const std::vector<Case> cases = {
        {"a named pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         QStringLiteral("Is a named pipe, not a regular file")},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); },
         QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message())},
        {"a regular file", [](const fs::path& file) { ciku::test_support::writeFile(file, ""); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder configuration;
        const fs::path file = configuration / "ciku" / "ciku.ini";
        fs::create_directory(configuration / "ciku");
        c.make(file);
        const fs::file_type kind = fs::symlink_status(file).type();

        const Run started = run({QStringLiteral("--check-start"), qName(library)}, configuration.path());
        EXPECT_EQ(started.exitCode, 0);
        EXPECT_EQ(started.out, QStringLiteral("page 3: %1 (Fruit)\n").arg(qName(library)));
        EXPECT_EQ(fs::symlink_status(file).type(), kind);
        EXPECT_EQ(std::distance(fs::directory_iterator(configuration / "ciku"), fs::directory_iterator()), 1)
            << "nothing beside the settings file";
        // ciku's own lines; Qt may add its own (a missing runtime folder).
        const QStringList said = started.err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^ciku: ")));
        if (c.reason.isEmpty()) {
            EXPECT_EQ(said, QStringList());
            EXPECT_NE(ciku::test_support::readFile(file).find("folder="), std::string::npos) << "the library's folder is kept";
        } else {
            EXPECT_EQ(said, QStringList{QStringLiteral("ciku: passing over the settings file %1: %2").arg(qName(file), c.reason)});
        }
    }
}
#endif

#ifndef _WIN32
// Windows names cannot hold control characters; Linux names can.
TEST_F(Program, ControlCharactersInAFileNameArePrintedAsEscapes)
{
    const fs::path library = folder / "a\x1B[2Jb\nc\u009B.gds";
    ciku::test_support::writeFile(library, LibraryBuilder().titleFirstPart("Fruit").bytes());
    const Run started = run({QStringLiteral("--check-start"), qName(library)});
    EXPECT_EQ(started.out, QStringLiteral("page 3: %1 (Fruit)\n")
                               .arg(qName(folder / "a\\x1B[2Jb\\x0Ac\\u009B.gds")))
        << started.err.toStdString();
}
#endif

#ifndef _WIN32
// What a file manager runs for a library whose name is GBK bytes, as Chinese
// zip files leave them on Linux: the name reaches the core byte for byte.
TEST_F(Program, AFileNameThatIsNotUtf8OpensAndShowsItsBytes)
{
    const std::string gbkName = "\xB4\xCA\xBF\xE2.gds"; // 词库.gds
    ciku::test_support::writeFile(folder / gbkName, LibraryBuilder().titleFirstPart("Fruit").bytes());
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setWorkingDirectory(qName(folder.path()));
    // The shell passes the bytes on as they are; QProcess would take text.
    process.setArguments({QStringLiteral("-c"), QStringLiteral("exec \"$0\" --check-start \"$(printf '\\264\\312\\277\\342.gds')\""),
                          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(CIKU_PROGRAM))});
    process.start();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              QStringLiteral("page 3: %1 (Fruit)\n").arg(qName(folder.path()) + QStringLiteral("/\\xB4ʿ\\xE2.gds")))
        << process.readAllStandardError().toStdString();
}
#endif

TEST_F(Program, UsageErrorsExitWithStatus2AndAMessageOnStderr)
{
    for (const QStringList& arguments : {QStringList{"a.gds", "b.gds"}, QStringList{"--bogus"}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Run refused = run(arguments);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.out.isEmpty());
        EXPECT_TRUE(refused.err.contains(QStringLiteral("usage: ciku [LIBRARY.gds]"))) << refused.err.toStdString();
    }
}

class Opening : public ::testing::Test {
protected:
    Opening()
    {
        dialogs.reset();
        ciku::test_support::writeFile(library, LibraryBuilder().titleFirstPart("Fruit").record("pear", "n.").bytes());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget* page() const { return window.PageControl1->currentWidget(); }

    // Sends a drag carrying `data` over the window, then drops it there;
    // returns whether the window took the drag.
    bool dragAndDrop(const QMimeData& data)
    {
        const QPoint centre = window.rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        return drop.isAccepted();
    }

    static void carryFiles(QMimeData& data, const std::vector<fs::path>& files)
    {
        QList<QUrl> urls;
        for (const fs::path& file : files)
            urls << QUrl::fromLocalFile(qName(file));
        data.setUrls(urls);
    }

    TScriptedDialogs& dialogs = *scriptedDialogs;
    ScratchFolder folder;
    fs::path library = folder / "words.gds";
    TfmCIKU window{dialogs, *windowServices};
};

TEST_F(Opening, ALibraryOpenedDirectlyIsChosenAsInTheOpenDialog)
{
    ASSERT_TRUE(window.openSourceLibrary(qName(library)));
    window.whatNext(window.TabSheet3);
    EXPECT_EQ(window.filNam->text(), qName(library));
    EXPECT_EQ(window.Label4->text(), QStringLiteral("Fruit"));

    // Back leads through pages 2 and 1 as usual.
    QTest::mouseClick(window.Button6, Qt::LeftButton);
    EXPECT_EQ(page(), window.TabSheet2);
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    EXPECT_EQ(page(), window.TabSheet1);

    // The open dialog starts from it next time.
    QTest::mouseClick(window.Button20, Qt::LeftButton);
    dialogs.setNextCancelled();
    QTest::mouseClick(window.Button3, Qt::LeftButton);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].fileName, qName(library));
    EXPECT_EQ(page(), window.TabSheet2);
}

TEST_F(Opening, OneDroppedFileIsChosenOnAnyPageAndPage3ShowsIt)
{
    // Qt hands a drag to the control under the pointer when that control
    // takes drops; only the window may, wherever the file is dropped.
    for (const QWidget* control : window.findChildren<QWidget*>())
        EXPECT_FALSE(control->acceptDrops()) << control->objectName().toStdString();

    for (QWidget* start : {window.TabSheet1, window.TabSheet2, window.TabSheet5}) {
        SCOPED_TRACE(start->objectName().toStdString());
        window.whatNext(start);
        window.filNam->setText(QStringLiteral("filNam"));
        window.Label4->setText(QStringLiteral("Label4"));
        QMimeData data;
        carryFiles(data, {library});
        EXPECT_TRUE(dragAndDrop(data));
        EXPECT_EQ(page(), window.TabSheet3);
        EXPECT_EQ(window.filNam->text(), qName(library));
        EXPECT_EQ(window.Label4->text(), QStringLiteral("Fruit"));
    }
    EXPECT_TRUE(dialogs.requests.empty());

    // As with "打开其他...", a file that does not open shows its name and no title.
    const fs::path vanished = folder / "vanished.gds";
    ciku::test_support::writeFile(vanished, "x");
    QMimeData data;
    carryFiles(data, {vanished});
    window.whatNext(window.TabSheet1);
    fs::remove(vanished); // between the drag's start and the drop
    EXPECT_TRUE(dragAndDrop(data));
    EXPECT_EQ(page(), window.TabSheet3);
    EXPECT_EQ(window.filNam->text(), qName(vanished));
    EXPECT_EQ(window.Label4->text(), QString());
}

#ifndef _WIN32
TEST_F(Opening, ADroppedNameThatIsNotUtf8KeepsItsBytes)
{
    const std::string gbkName = "\xB4\xCA\xBF\xE2.gds"; // 词库.gds
    ciku::test_support::writeFile(folder / gbkName, LibraryBuilder().titleFirstPart("GBK").bytes());
    QMimeData data;
    const QByteArray folderUrl = QUrl::fromLocalFile(qName(folder.path())).toEncoded();
    data.setUrls({QUrl::fromEncoded(folderUrl + "/%B4%CA%BF%E2.gds")});
    EXPECT_TRUE(dragAndDrop(data));
    EXPECT_EQ(page(), window.TabSheet3);
    EXPECT_EQ(window.Label4->text(), QStringLiteral("GBK"));
    EXPECT_EQ(window.filNam->text(), qName(folder.path()) + QStringLiteral("/\\xB4ʿ\\xE2.gds"));
    EXPECT_EQ(toPath(window.OpenDialog1->fileName()), folder / gbkName);
}
#endif

TEST_F(Opening, SeveralFilesAFolderOrTextAreRefused)
{
    const fs::path second = folder / "second.gds";
    ciku::test_support::writeFile(second, "x");
    QMimeData severalFiles;
    carryFiles(severalFiles, {library, second});
    QMimeData aFolder;
    carryFiles(aFolder, {folder.path()});
    QMimeData text;
    text.setText(qName(library));
    QMimeData webAddress;
    webAddress.setUrls({QUrl(QStringLiteral("https://example.org/words.gds"))});

    for (const QMimeData* data : {&severalFiles, &aFolder, &text, &webAddress}) {
        EXPECT_FALSE(dragAndDrop(*data));
        EXPECT_EQ(page(), window.TabSheet1);
        EXPECT_EQ(window.filNam->text(), QStringLiteral("filNam"));
    }
}

} // namespace
