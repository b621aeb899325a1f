// The production dialogs, answered by keyboard: Enter confirms a file dialog
// and dismisses a message box; what a confirmed dialog chose carries over.
#include "library_builder.h"
#include "fake_opener.h"
#include "modal_answers.h"
#include "scripted_dialogs.h"
#include "file_dialog.h"
#include "message_box.h"
#include "user_dialogs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QSysInfo>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ciku::test_support::ScratchFolder;

// Converts a filesystem path to a QString through its std::string form, keeping the separators the
// path has.
QString qName(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The spelling TFileDialog::fileName is compared against, with the platform's separators:
// backslashes on Windows.
QString nativeName(const fs::path& path)
{
    return QDir::toNativeSeparators(qName(path));
}

// Gathers the texts of all buttons under the dialog and skips those without text. A box with an
// open-folder button gives {"打开所在文件夹", "确定"}, since 打 (U+6253) sorts before 确 (U+786E).
QStringList buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            texts << button->text();
    // Sorting makes the result independent of the order the children were created or laid out in.
    texts.sort();
    return texts;
}

// Qt's "name (pattern)" form, where each display name is the pattern itself.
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
    // Taken before the dialog runs, to show afterwards that choosing a file did not move the
    // working folder.
    const QString currentDirectory = QDir::currentPath();
    // This file is never created: an open dialog must still accept the name.
    const QString missing = qName(folder / "missing.gds");

    QString title;
    QStringList filters;
    QString selectedFilter;
    // The handler reads what the dialog shows before typing, because Enter closes it.
    ModalAnswers answer([&](QWidget* modal) {
        QFileDialog* dialog = fileDialog(modal);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        typeAndPressEnter(modal, missing);
    });
    // execute is true only when a name was confirmed; the later checks rely on that.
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
    // Each case gives the starting name, the initial folder, the folder expected and the text
    // expected in the name box. In the second case, a full path in "last" overrides the initial
    // folder and the box shows only "a.emc". In the third, an empty initial folder falls back to
    // the working folder.
    const std::vector<Case> cases = {
        {QStringLiteral("*.emc"), qName(folder / "initial"), qName(folder / "initial"), QStringLiteral("*.emc")},
        {qName(folder / "last" / "a.emc"), qName(folder / "initial"), qName(folder / "last"), QStringLiteral("a.emc")},
        {QStringLiteral("*.emc"), {}, QDir::currentPath(), QStringLiteral("*.emc")},
    };
    TUserDialogs dialogs;
    for (const Case& shown : cases) {
        // Marks which case a failure comes from, since all cases run in one test.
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
            // Escape cancels, so execute must return false, as checked below.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        EXPECT_FALSE(save.execute(nullptr));
        // Compared as QDir rather than as strings, so different spellings of one folder count as
        // equal.
        EXPECT_EQ(QDir(openedIn), QDir(shown.folder)) << openedIn.toStdString();
        EXPECT_EQ(name, shown.name);
    }
}

// A confirmed name holding "*" or "?", typed or the preset "*.gds" / "*.emc",
// names no file: the dialog opens again with it as the filter, in the folder
// the name names if there is one, until a real name is confirmed; the filter
// kept is the one of the dialog's own list chosen last.
struct WildcardCase {
    // Used by the name generator of the instantiation below as the suffix of the test name.
    const char* name;
    TFileDialogRequest::TKind kind;
    QString preset;
    QString presetFilter; // shown after Enter on the preset name
};

class WildcardName : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardName, BecomesTheFilterOfTheDialogOpenedAgain)
{
    ScratchFolder folder;
    // "sub" is the folder the third step moves into. "missing", named in the fourth, is never
    // created.
    fs::create_directory(folder / "sub");
    TUserDialogs dialogs;
    TFileDialog dialog(GetParam().kind, dialogs, nullptr);
    dialog.setFileName(GetParam().preset);
    dialog.setInitialDir(qName(folder.path()));
    dialog.setFilters({QStringLiteral("*.gds (*.gds)"), QStringLiteral("*.emc (*.emc)"),
                       QStringLiteral("*.* (*)")});
    // The extension added at the end to the plain name "chosen".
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
    // One handler per step plus a final one, because each wildcard confirmation opens the dialog
    // again.
    std::vector<std::function<void(QWidget*)>> answers;
    std::vector<QString> failures;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // i is captured by value so each handler knows its step. steps and failures are captured
        // by reference and outlive the answering scope.
        answers.push_back([&, i](QWidget* modal) {
            // Handler i checks what step i−1 left behind: the folder, the type box and the name
            // box must all show that step's pattern. The first dialog has no earlier step.
            if (i > 0) {
                const Step& before = steps[i - 1];
                QFileDialog* shown = fileDialog(modal);
                const QString pattern = before.filter;
                // Mismatches are collected instead of asserted here, so the handler still answers
                // the dialog. All of them are reported together by the check after execute.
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
    // The last dialog checks the filter left by the final step, then confirms a plain name that
    // ends the loop.
    answers.push_back([&](QWidget* modal) {
        const Step& last = steps.back();
        if (fileDialog(modal)->selectedNameFilter() != last.filter)
            failures.push_back(QStringLiteral("last filter ") + fileDialog(modal)->selectedNameFilter());
        typeAndPressEnter(modal, QStringLiteral("chosen"));
    });
    {
        // These answers are scoped so they apply only while execute runs.
        ModalAnswers answer(answers);
        ASSERT_TRUE(dialog.execute(nullptr));
    }
    EXPECT_EQ(failures, std::vector<QString>{});
    // "chosen" lands in sub, the folder the fourth step left, and gets the default extension:
    // sub/chosen.emc.
    EXPECT_EQ(dialog.fileName(), nativeName(folder / "sub" / "chosen.emc"));
    // Index 0, because none of the typed patterns is an entry of the list.
    EXPECT_EQ(dialog.filterIndex(), 0); // the patterns typed are no entries of the list
    // Confirming the preset wildcard must not produce a file literally named "*.emc".
    EXPECT_FALSE(fs::exists(folder / "*.emc"));
}

// Runs the wildcard test once for an open dialog and once for a save dialog. The test names end in
// "/Open" and "/Save".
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
    // With this rule, the extension added comes from the type selected, not from a fixed default.
    dialog.setExtensionRule(TFileDialog::TExtensionRule::filterExt);
    dialog.setInitialDir(qName(folder.path()));
    // The preset matches the pattern of the first type, so Enter on it selects that type.
    dialog.setFileName(QStringLiteral("*.apkg"));
    QStringList shownTypes;
    QString selectedType;
    // The first handler confirms the preset. The second sees the reopened dialog, switches to the
    // second type and types a bare name.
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
    // "deck" gets ".txt" from the type at index 1, the one chosen last.
    EXPECT_EQ(dialog.fileName(), nativeName(folder / "deck.txt"));
}

TEST(RealDialogs, FileDialogsSpeakChinese)
{
    TUserDialogs dialogs;
    // The same checks run for both kinds; only the title and the Accept button differ.
    for (const auto kind : {TFileDialogRequest::TKind::open, TFileDialogRequest::TKind::save}) {
        const bool saving = kind == TFileDialogRequest::TKind::save;
        TFileDialog fileDialogComponent(kind, dialogs, nullptr);
        fileDialogComponent.setFileName(saving ? QStringLiteral("*.emc") : QStringLiteral("*.gds"));
        QString title;
        QStringList labels;
        ModalAnswers answer([&](QWidget* modal) {
            QFileDialog* dialog = fileDialog(modal);
            title = dialog->windowTitle();
            // Five labels read in a fixed order, matching the expected list below.
            for (const auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                                     QFileDialog::Accept, QFileDialog::Reject})
                labels << dialog->labelText(label);
            // Escape cancels the dialog, so nothing is chosen and execute returns false.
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

// The question Qt's file dialog asks about a file that exists, as it words it.
QString replaceQuestion(const QString& fileName)
{
    // Built in Qt's "QFileDialog" translation context, so it matches the text in whatever language
    // the loaded translation gives.
    return QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").arg(fileName);
}

TEST(RealDialogs, SaveAddsTheExtensionAsksBeforeReplacingAndKeepsTheFilter)
{
    ScratchFolder folder;
    // Exists so that the second run has a file to ask about.
    ciku::test_support::writeFile(folder / "old.emc", "old");
    TUserDialogs dialogs;
    TFileDialog save(TFileDialogRequest::TKind::save, dialogs, nullptr);
    save.setFileName(QStringLiteral("*.emc"));
    save.setFilters(saveFilters);
    save.setDefaultExt(QStringLiteral("emc"));

    {
        ModalAnswers answer([&](QWidget* modal) {
            // Choosing "*.* (*)", index 1, still leaves "new" without an extension. The default
            // "emc" is added, giving new.emc.
            fileDialog(modal)->selectNameFilter(QStringLiteral("*.* (*)"));
            typeAndPressEnter(modal, qName(folder / "new"));
        });
        ASSERT_TRUE(save.execute(nullptr));
    }
    EXPECT_EQ(save.fileName(), nativeName(folder / "new.emc"));
    // The type chosen in the dialog is kept after it closes.
    EXPECT_EQ(save.filterIndex(), 1);

    // "old" is written as "old.emc", which exists: the question names that
    // file, No shows the dialog again as it was left, Yes takes the name.
    QString presetFilter;
    QString presetFolder;
    QString question;
    QString questionCaption;
    QString shownAgain;
    QString filterAgain;
    {
        // Four modals in turn: the dialog, the question (No), the dialog again, then the question
        // (Yes).
        ModalAnswers answer({[&](QWidget* modal) {
                                 // The second run opens with the filter kept from the first run
                                 // and in the folder of its file.
                                 presetFilter = fileDialog(modal)->selectedNameFilter();
                                 presetFolder = fileDialog(modal)->directory().absolutePath();
                                 typeAndPressEnter(modal, QStringLiteral("old"));
                             },
                             [&](QWidget* modal) {
                                 question = qobject_cast<QMessageBox*>(modal)->text();
                                 questionCaption = modal->windowTitle();
                                 answerQuestion(modal, QMessageBox::No);
                             },
                             [&](QWidget* modal) {
                                 shownAgain = nameBox(modal)->text();
                                 filterAgain = fileDialog(modal)->selectedNameFilter();
                                 QTest::keyClick(nameBox(modal), Qt::Key_Return);
                             },
                             [&](QWidget* modal) { answerQuestion(modal, QMessageBox::Yes); }});
        // execute only chooses a name, so even after Yes the old file keeps its content, as the
        // checks below show.
        ASSERT_TRUE(save.execute(nullptr));
    }
    EXPECT_EQ(presetFilter, QStringLiteral("*.*"));
    EXPECT_EQ(QDir(presetFolder), QDir(qName(folder.path())));
    EXPECT_EQ(question, replaceQuestion(QStringLiteral("old.emc")));
    EXPECT_EQ(questionCaption, QStringLiteral("另存为"));
    EXPECT_EQ(shownAgain, QStringLiteral("old"));
    EXPECT_EQ(filterAgain, QStringLiteral("*.*"));
    EXPECT_EQ(save.fileName(), nativeName(folder / "old.emc"));
    EXPECT_EQ(ciku::test_support::readFile(folder / "old.emc"), "old");

    {
        // A cancelled run keeps the name and type of the last confirmed run.
        ModalAnswers answer([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_FALSE(save.execute(nullptr));
    }
    EXPECT_EQ(save.fileName(), nativeName(folder / "old.emc"));
    EXPECT_EQ(save.filterIndex(), 1);
}

// Enter on the question takes its default, No: a file is never replaced by
// a key pressed once too often.
TEST(RealDialogs, EnterOnTheQuestionKeepsTheFile)
{
    ScratchFolder folder;
    ciku::test_support::writeFile(folder / "deck.apkg", "old");
    TUserDialogs dialogs;
    TFileDialog save(TFileDialogRequest::TKind::save, dialogs, nullptr);
    save.setFilters({QStringLiteral("Anki卡组包 (*.apkg)"), QStringLiteral("Anki导入文本 (*.txt)")});
    save.setExtensionRule(TFileDialog::TExtensionRule::filterExt);
    save.setInitialDir(qName(folder.path()));
    // Offered as a bare name, the box shows it with the first type's extension: deck.apkg.
    save.offerName(QStringLiteral("deck"));
    QString offered;
    QString question;
    ModalAnswers answer({[&](QWidget* modal) {
                             offered = nameBox(modal)->text();
                             QTest::keyClick(nameBox(modal), Qt::Key_Return);
                         },
                         [&](QWidget* modal) {
                             question = qobject_cast<QMessageBox*>(modal)->text();
                             // Enter on the question takes its default, No, so the dialog
                             // reappears for the third handler.
                             QTest::keyClick(modal, Qt::Key_Return);
                         },
                         [&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }});
    EXPECT_FALSE(save.execute(nullptr));
    EXPECT_EQ(offered, QStringLiteral("deck.apkg"));
    EXPECT_EQ(question, replaceQuestion(QStringLiteral("deck.apkg")));
    EXPECT_EQ(ciku::test_support::readFile(folder / "deck.apkg"), "old");
}

TEST(RealDialogs, MessageBoxHasNoIconOneButtonAndEnterDismissesIt)
{
    TUserDialogs dialogs;
    std::optional<TMessageKind> kind;
    QString caption;
    QString text;
    QStringList buttons;
    QString accessibleName;
    // Starts as NoRole, so a box with no accessible interface fails the role check.
    QAccessible::Role role = QAccessible::NoRole;
    bool dismissed = false;
    ModalAnswers answer([&](QWidget* modal) {
        auto* box = qobject_cast<TMessageDialog*>(modal);
        ASSERT_NE(box, nullptr);
        kind = box->kind();
        caption = box->windowTitle();
        text = box->text();
        buttons = buttonTexts(box);
        // queryAccessibleInterface can return null. The role and name are read only when it does
        // not.
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box)) {
            role = accessible->role();
            accessibleName = accessible->text(QAccessible::Name);
        }
        QTest::keyClick(box, Qt::Key_Return);
        // Read right after the key, while the box would otherwise still be open.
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
        // Checked as flags, because a minimised modal child would leave its parent window blocked.
        EXPECT_FALSE(modal->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(modal->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(modal->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(modal->windowType(), Qt::Dialog);
        QTest::keyClick(modal, Qt::Key_Return);
    });
    dialogs.showMessageBox(&window, TMessageKind::error, QStringLiteral("标题"), QStringLiteral("生成失败！"));
    EXPECT_TRUE(seen);
}

// After a file is written: a second button opens its folder in the system's
// file manager. OK is the default button and has the focus when the box
// opens, so Enter dismisses it; on the other button, Enter presses that.
TEST(RealDialogs, MessageBoxOpensTheFolderOfTheFileWritten)
{
    if (onWindows())
        GTEST_SKIP() << "xdg-open is the opener of POSIX desktops";
    // Skipped on Windows because the folder opener checked here is xdg-open.
    const QString folder = QDir::tempPath();
    FakeOpener opener(recordingOpener);
    TUserDialogs dialogs;
    QStringList buttons;
    bool okHadTheFocus = false;
    {
        // The first box is only dismissed with Enter; no folder may be opened.
        ModalAnswers enter([&](QWidget* modal) {
            buttons = buttonTexts(modal);
            EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
            auto* ok = qobject_cast<QPushButton*>(modal->focusWidget());
            // OK must hold the focus and be the default button, so Enter can only dismiss the box.
            okHadTheFocus = ok && ok->text() == QStringLiteral("确定") && ok->isDefault();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成结束！"),
                               folder);
    }
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("打开所在文件夹"), QStringLiteral("确定")}));
    EXPECT_TRUE(okHadTheFocus);

    // Waits up to 10 s for the file the recording opener writes and returns its content, which is
    // the folder it was given. It removes the file so the next check starts fresh. If the file
    // never appears, it returns "(not opened)".
    const auto opened = [&] {
        if (!QTest::qWaitFor([&] { return fs::exists(opener.file("opened")); }, 10000))
            return QStringLiteral("(not opened)");
        const std::string argument = fs::exists(opener.file("opened")) ? ciku::test_support::readFile(opener.file("opened")) : "";
        fs::remove(opener.file("opened"));
        return QString::fromStdString(argument);
    };
    QTest::qWait(500); // time enough for an opener that Enter wrongly started
    EXPECT_FALSE(fs::exists(opener.file("opened"))) << "Enter on OK opened the folder";

    bool closed = false;
    {
        // A mouse click on the open-folder button must open the folder and close the box.
        ModalAnswers click([&](QWidget* modal) {
            auto* open = modal->findChild<QPushButton*>(QStringLiteral("openFolder"));
            ASSERT_NE(open, nullptr);
            QTest::mouseClick(open, Qt::LeftButton);
            closed = !modal->isVisible();
        });
        dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成结束！"),
                               folder);
    }
    EXPECT_EQ(opened(), folder);
    EXPECT_TRUE(closed);

    {
        ModalAnswers tabAndEnter([&](QWidget* modal) {
            auto* open = modal->findChild<QPushButton*>(QStringLiteral("openFolder"));
            ASSERT_NE(open, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
            // At most four Tabs, so a focus chain that never reaches the button ends the loop; the
            // assertion that follows reports that case.
            for (int i = 0; i < 4 && modal->focusWidget() != open; ++i)
                QTest::keyClick(modal->focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(modal->focusWidget(), open);
            QTest::keyClick(open, Qt::Key_Return);
        });
        dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成结束！"),
                               folder);
    }
    EXPECT_EQ(opened(), folder);
}

// When nothing can show the folder, an error box says so, naming it, once
// the box that offered it has closed.
struct NoOpenerCase {
    const char* name;
    std::string script; // the opener's; empty: there is none
    QString reason;
};

class FolderNotOpened : public ::testing::TestWithParam<NoOpenerCase> {};

TEST_P(FolderNotOpened, IsSaidInAnErrorBox)
{
    if (onWindows())
        GTEST_SKIP() << "xdg-open is the opener of POSIX desktops";
    // Native separators, because the error text names the folder in that form.
    const QString folder = QDir::toNativeSeparators(QDir::tempPath());
    FakeOpener opener(GetParam().script);
    TUserDialogs dialogs;
    std::optional<TMessageKind> kind;
    QString caption;
    QString text;
    {
        // The first handler clicks the open-folder button. The second meets the error box that
        // appears once the first box has closed.
        ModalAnswers answers({[](QWidget* modal) {
                                  QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("openFolder")),
                                                    Qt::LeftButton);
                              },
                              [&](QWidget* modal) {
                                  auto* box = qobject_cast<TMessageDialog*>(modal);
                                  ASSERT_NE(box, nullptr);
                                  kind = box->kind();
                                  caption = box->windowTitle();
                                  text = box->text();
                                  QTest::keyClick(modal, Qt::Key_Return);
                              }});
        dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成结束！"),
                               folder);
        // The error box can come after showMessageBox has returned, so the test waits here while
        // the answers are still in force.
        EXPECT_TRUE(QTest::qWaitFor([&] { return kind.has_value(); }, 10000)) << "no error box";
    }
    EXPECT_EQ(kind, TMessageKind::error);
    EXPECT_EQ(caption, QStringLiteral("标题"));
    // The text joins the folder and the case's reason. With "exit 4" it ends in
    // "打开文件夹的程序（xdg-open）失败，退出状态 4。".
    EXPECT_EQ(text, QStringLiteral("无法打开文件夹“%1”：%2。").arg(folder, GetParam().reason));
}

// An empty script means there is no xdg-open. "exit 3" and "exit 4" are two different failing exit
// statuses.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, FolderNotOpened,
    ::testing::Values(
        NoOpenerCase{"NoXdgOpen", "", QStringLiteral("系统中没有可以打开文件夹的程序（找不到 xdg-open）")},
        // What xdg-open says where no desktop and no file manager are known.
        NoOpenerCase{"NothingForFolders", "exit 3", QStringLiteral("系统中没有可以打开文件夹的程序")},
        NoOpenerCase{"OpenerFailed", "exit 4", QStringLiteral("打开文件夹的程序（xdg-open）失败，退出状态 4")}),
    [](const auto& info) { return std::string(info.param.name); });

// On Windows the shell opens folders: one that is gone is said the same way.
TEST(RealDialogs, AFolderThatIsGoneIsSaidInAnErrorBox)
{
    if (!onWindows())
        GTEST_SKIP() << "the Windows shell's own failure";
    ScratchFolder scratch;
    // "gone" is never created, so the shell cannot open it.
    const QString folder = QDir::toNativeSeparators(qName(scratch / "gone"));
    TUserDialogs dialogs;
    QString text;
    {
        ModalAnswers answers({[](QWidget* modal) {
                                  QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("openFolder")),
                                                    Qt::LeftButton);
                              },
                              [&](QWidget* modal) {
                                  text = qobject_cast<TMessageDialog*>(modal)->text();
                                  QTest::keyClick(modal, Qt::Key_Return);
                              }});
        dialogs.showMessageBox(nullptr, TMessageKind::plain, QStringLiteral("标题"), QStringLiteral("生成结束！"),
                               folder);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000)) << "no error box";
    }
    // Only the prefix is compared, because the reason after it is worded by the shell.
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法打开文件夹“%1”：").arg(folder))) << text.toStdString();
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
    // A short text and one that fits the screen each take one line. Three copies of the longer
    // text take three lines.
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
                // Each line gets the label's content width, so the breaks match the ones the label
                // makes.
                line.setLineWidth(label->contentsRect().width());
                lineWidths.push_back(static_cast<int>(line.naturalTextWidth()));
                height += static_cast<int>(line.height());
            }
            layout.endLayout();
            // The text counts as whole when the label is at least as tall as the sum of its line
            // heights.
            textShownWhole = label->contentsRect().height() >= height;
            QTest::keyClick(modal, Qt::Key_Return);
        });
        dialogs.showMessageBox(nullptr, TMessageKind::error, caption, shown.text);
        // The box must fit the caption plus 96 pixels of room beside it.
        EXPECT_GE(boxWidth, captionWidth + 96);
        EXPECT_TRUE(textShownWhole);
        ASSERT_EQ(static_cast<int>(lineWidths.size()), shown.lines);
        // The last line must be at least two thirds of the first: with a first line of 600 px, the
        // last needs 400 px or more.
        EXPECT_GE(lineWidths.back() * 3, lineWidths.front() * 2) << "a short last line";
    }
}

// Over the window, a message is no wider than the window: a long one (the
// word list's) is broken into even lines; a name in a path too long for the
// window stays whole on its line, the box as wide as it.
TEST(RealDialogs, MessageOverTheWindowIsBrokenToItsWidth)
{
    QWidget window;
    // A window narrower than the long name below, so the two cases fall on either side of its
    // width.
    window.resize(501, 310);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString wordList = QStringLiteral(
        "生成结束！本单词表可导入墨墨背单词（云词本）、欧路词典（生词本）、扇贝单词（批量上传）等，每行一个单词。");
    // A path breaks after a "/"; a name between two cannot be broken.
    const QString longName = QString(80, QLatin1Char('x')); // wider than the window, not the screen
    const QString longPath = QStringLiteral("/home/li/") + longName + QStringLiteral("/words.txt");
    struct Case {
        QString path;
        bool nameWiderThanTheWindow;
    };
    for (const Case& shown : {Case{QStringLiteral("/home/li/words.txt"), false}, Case{longPath, true}}) {
        SCOPED_TRACE(shown.path.toStdString());
        int labelWidth = 0;
        int nameWidth = 0;
        int lines = 0;
        int textHeight = 0;
        int labelHeight = 0;
        TUserDialogs dialogs;
        ModalAnswers answer([&](QWidget* modal) {
            const QLabel* label = qobject_cast<TMessageDialog*>(modal)->textLabel();
            labelWidth = label->contentsRect().width();
            labelHeight = label->contentsRect().height();
            nameWidth = label->fontMetrics().horizontalAdvance(longName);
            QString text = label->text();
            // QTextLayout would not break at '\n' within one paragraph; a line separator forces
            // the break the label makes there.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QTextLayout layout(text, label->font());
            QTextOption wrapping;
            // Word wrapping, so a path breaks only at the boundaries allowed after a "/".
            wrapping.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(wrapping);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(labelWidth);
                ++lines;
                textHeight += static_cast<int>(line.height());
            }
            layout.endLayout();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        // A folder is passed so the box has its open-folder button as well.
        dialogs.showMessageBox(&window, TMessageKind::plain, QStringLiteral("标题"),
                               wordList + QLatin1Char('\n') + shown.path, QDir::tempPath());
        if (shown.nameWiderThanTheWindow) {
            EXPECT_GT(nameWidth, window.width());
            // The name cannot be broken, so the label must widen to hold it whole.
            EXPECT_GE(labelWidth, nameWidth);
        } else {
            EXPECT_LE(labelWidth, window.width());
            // The word list breaks into at least two lines, and the path adds one more.
            EXPECT_GE(lines, 3) << "the message was not broken";
        }
        EXPECT_GE(labelHeight, textHeight) << "the text is not shown whole";
    }
}

} // namespace

