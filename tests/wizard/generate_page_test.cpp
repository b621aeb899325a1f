// Page 5 and generating: each format's dialog and the file written, the
// question before a file is replaced, the choices kept for the next run and
// the failures a user meets.
#include "wizard_fixture.h"

#include "anki_reader.h"
#include "file_dialog.h"
#include "target_types.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QSysInfo>
#include <QTest>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ciku::test_support::Wizard;
using ciku::test_support::ankiFinished;
using ciku::test_support::ankiPackageType;
using ciku::test_support::ankiTextType;
using ciku::test_support::finished;
using ciku::test_support::libraryBytes;
using ciku::test_support::packageFinished;
using ciku::test_support::qName;
using ciku::test_support::wordlessLeftOut;
using ciku::test_support::writtenTo;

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

} // namespace
