// The keyboard: the tab order, access keys, where the focus goes on every
// page and after every dialog, and what a screen reader learns on the way.
#include "wizard_fixture.h"

#include "accessible_events.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ciku::test_support::Wizard;
using ciku::test_support::extracted;
using ciku::test_support::finished;
using ciku::test_support::libraryItems;
using ciku::test_support::qName;
using ciku::test_support::writtenTo;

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

} // namespace
