// The wizard window as a whole: its place, size and captions, the road from
// page 1 to a written import file and back, a failure in an event, and its
// looks at every scale and in its fonts.
#include "wizard_fixture.h"

#include "file_dialog.h"
#include "formats/emc_file.h"
#include "settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ciku::test_support::Wizard;
using ciku::test_support::appTitle;
using ciku::test_support::finished;
using ciku::test_support::libraryItems;
using ciku::test_support::qName;
using ciku::test_support::writtenTo;

// The fixture's constructor has already shown the window and waited until it is exposed, so its
// size, its frame flags and the screen it sits on are real values.
TEST_F(Wizard, StartsOnTheWelcomePageCentredWithoutMaximizeButton)
{
    EXPECT_EQ(page(), window.TabSheet1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvantis词库整理辅助工具V1.1"));
    // The taskbar's text: the application title, without the version.
    EXPECT_EQ(window.windowIconText(), appTitle);
    EXPECT_EQ(window.size(), QSize(501, 310));
    // A 501-pixel width has no whole-pixel centre, so up to 2 pixels of distance, summed over both
    // axes, are allowed between the window's centre and the centre of the screen's available area.
    EXPECT_LE((window.geometry().center() - window.screen()->availableGeometry().center())
                  .manhattanLength(),
              2);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
    // Checks a pixel size rather than a point size, so the result does not depend on the screen's
    // DPI.
    EXPECT_EQ(window.font().pixelSize(), 12);
    // Only the page face shows: the frame is larger than the window and shifted.
    EXPECT_EQ(window.PageControl1->geometry(), QRect(-14, -37, 535, 374));
}

// One expected control: its object name, the object name of the page that must contain it, its
// caption with & before the mnemonic letter, its geometry in its parent's coordinates, and whether
// it is enabled.
struct ControlCase {
    const char* name;
    const char* page;
    QString caption;
    QRect geometry;
    bool enabled;
};

TEST_F(Wizard, EveryButtonAndChoiceHasItsNameCaptionPlaceAndState)
{
    // Every page keeps Back, Next and Close at x 216, 304 and 392. Page 1 has no Back button.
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
    // An ASSERT failure inside this loop ends the whole test, so later rows are not checked.
    // SCOPED_TRACE names the row that failed.
    for (const ControlCase& control : cases) {
        SCOPED_TRACE(control.name);
        // findChild searches all descendants by object name, so it also finds choices that sit
        // inside a scroll box.
        const auto* button = window.findChild<QAbstractButton*>(QLatin1String(control.name));
        ASSERT_NE(button, nullptr);
        // Uses isAncestorOf instead of parent equality because the choices are nested inside a
        // scroll box's inner widget, not placed directly on the page.
        EXPECT_TRUE(window.findChild<QWidget*>(QLatin1String(control.page))->isAncestorOf(button));
        EXPECT_EQ(button->text(), control.caption);
        EXPECT_EQ(button->geometry(), control.geometry);
        EXPECT_EQ(button->isEnabled(), control.enabled);
    }
    // These are the choices selected before the user does anything, one on the source page and one
    // on the target page.
    EXPECT_TRUE(window.RadioButton1->isChecked());
    EXPECT_TRUE(window.RadioButton5->isChecked());
    EXPECT_TRUE(window.ScrollBox2->widget()->isAncestorOf(window.RadioButton6));
    // Until a source is chosen, the label and the file name field show their own object names.
    EXPECT_EQ(window.Label4->text(), QStringLiteral("Label4"));
    EXPECT_EQ(window.filNam->text(), QStringLiteral("filNam"));
    // Read-only, not disabled: Tab and a screen reader reach it.
    EXPECT_TRUE(window.filNam->isEnabled());
    EXPECT_TRUE(window.filNam->isReadOnly());
}

// Walks the whole road once and then checks that the file is byte for byte the same as what
// convertLibrary writes from the same library.
TEST_F(Wizard, WholeRoadWritesTheImportFileTheCoreWrites)
{
    // The stubbed dialog returns the library's path. The dialog must have been asked exactly once,
    // titled for opening a source file and starting in the user's documents folder.
    chooseSource(library);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, QStringLiteral("打开源文件"));
    EXPECT_EQ(dialogs.requests[0].fileName, QStringLiteral("*.gds"));
    EXPECT_EQ(dialogs.requests[0].initialDir, userDocumentsFolder());
    EXPECT_EQ(window.Label4->text(), QStringLiteral("Test词库"));
    EXPECT_EQ(window.filNam->text(), qName(library));

    // Extracts the records on page 3, checks the list on page 4 and moves on to page 5.
    extractAndGoToPage5();
    EXPECT_EQ(listedItems(), libraryItems);

    const fs::path target = folder / "words.emc";
    generate(target);
    EXPECT_EQ(dialogs.requests.back().kind, TFileDialogRequest::TKind::save);
    EXPECT_EQ(dialogs.requests.back().fileName, QStringLiteral("*.emc"));
    // The import file is first offered beside its library.
    EXPECT_EQ(QDir(dialogs.requests.back().initialDir), QDir(qName(folder.path())));
    // Exactly one message, a plain one: the finishing notice.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::plain);
    EXPECT_EQ(dialogs.messages[0].caption, appTitle);
    // It names the file written and offers its folder.
    EXPECT_EQ(dialogs.messages[0].text, writtenTo(finished, target));
    EXPECT_EQ(QDir(dialogs.messages[0].folder), QDir(qName(folder.path())));
    // After writing, the wizard stays on page 5.
    EXPECT_EQ(page(), window.TabSheet5);

    // The reference file is written into the same folder by the core, with its own read buffers.
    ciku::TReadBuffers buffers;
    const fs::path reference = folder / "reference.emc";
    ASSERT_TRUE(ciku::convertLibrary(library, reference, buffers).succeeded());
    EXPECT_EQ(ciku::test_support::readFile(target), ciku::test_support::readFile(reference));
}

TEST_F(Wizard, BackAndCancelledDialogsKeepWhatWasChosen)
{
    chooseSource(library);
    // Extracts and moves to page 4, then goes back to page 3.
    click(window.Button7);
    click(window.Button10);
    EXPECT_EQ(page(), window.TabSheet3);

    // The open dialog is cancelled from page 3's button, then the wizard goes back to page 2.
    dialogs.setNextCancelled();
    click(window.Button1);
    click(window.Button6);
    EXPECT_EQ(page(), window.TabSheet2);
    dialogs.setNextCancelled();
    // Next with a cancelled dialog must leave the wizard on page 2.
    click(window.Button3);
    EXPECT_EQ(page(), window.TabSheet2);
    // The dialog started from the name chosen before.
    EXPECT_EQ(dialogs.requests.back().fileName, qName(library));

    // After two cancelled dialogs, the title, the file name, the dialog's remembered name and the
    // extracted list are all unchanged.
    EXPECT_EQ(window.Label4->text(), QStringLiteral("Test词库"));
    EXPECT_EQ(window.filNam->text(), qName(library));
    EXPECT_EQ(window.OpenDialog1->fileName(), qName(library));
    EXPECT_EQ(listedItems(), libraryItems);

    // Goes back to page 1 and then takes the same library forward again to page 5.
    click(window.Button2);
    click(window.Button20);
    dialogs.setNextFileName(qName(library));
    click(window.Button3);
    click(window.Button7);
    click(window.Button5);
    // A cancelled save writes nothing and shows nothing. The folder still holds only the library,
    // and the save dialog keeps its pattern.
    dialogs.setNextCancelled();
    click(window.Button12);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(folder.listing(), "words.gds");
    EXPECT_EQ(window.SaveDialog1->fileName(), QStringLiteral("*.emc"));
}

// An object whose event handling fails the way a library call can.
class FailingObject : public QObject {
public:
    explicit FailingObject(std::string message) : message_(std::move(message)) {}
    // Every event sent to this object throws. The test expects such a failure to reach the user as
    // a message instead of ending the program.
    bool event(QEvent*) override { throw std::runtime_error(message_); }

private:
    std::string message_;
};

TEST_F(Wizard, AnExceptionInAnEventIsShownAndTheWindowGoesOn)
{
    // Each pair is the text thrown and the text shown. A period is added when the text has none,
    // and a text that already ends in one is shown unchanged.
    const std::vector<std::pair<std::string, QString>> cases = {
        {"Out of memory", QStringLiteral("Out of memory.")},
        {"Unable to insert a line.", QStringLiteral("Unable to insert a line.")},
    };
    for (const auto& [thrown, shown] : cases) {
        // Cleared on each round so that the count checks only this event's message.
        dialogs.messages.clear();
        FailingObject failing(thrown);
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&failing, &event);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::error);
        EXPECT_EQ(dialogs.messages[0].caption, appTitle);
        EXPECT_EQ(dialogs.messages[0].text, shown);
    }
    // The window must still respond afterwards: Next on page 1 reaches page 2.
    click(window.Button20);
    EXPECT_EQ(page(), window.TabSheet2);
}

TEST_F(Wizard, EveryLabelStaysWholeInsideItsBox)
{
    chooseSource(library); // Label4 shows a title
    click(window.Button7); // Label1 has shown the progress text
    const auto labels = window.findChildren<QLabel*>();
    // The lower bound makes sure that the loop below actually walks the labels.
    ASSERT_GE(labels.size(), 11);
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QWidget* box = label->parentWidget();
        // A 2-pixel margin on every side of the parent is kept free for its frame.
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

// At 1.5 times the size the page face starts between two device pixels; the
// sunken boxes must still show their top and bottom edges.
TEST_F(Wizard, SunkenBoxesKeepEveryEdgeAtOneAndAHalfTimesTheSize)
{
    // At this ratio a logical pixel covers 1.5 device pixels, so logical edges can fall between
    // device pixels.
    const qreal scale = 1.5;
    const std::vector<std::pair<QWidget*, QWidget*>> boxes = {
        {window.TabSheet2, window.ScrollBox1},
        {window.TabSheet4, window.ListBox1},
        {window.TabSheet5, window.ScrollBox2},
    };
    for (const auto& [page, box] : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        // Shows the page, so that the box being measured is the one on screen.
        window.whatNext(page);
        // The image is sized in device pixels. The 501×310 window becomes 752×465, since 751.5 is
        // rounded.
        QImage image(window.size() * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        window.render(&image);
        // The box's rectangle in the window's logical coordinates.
        const QRect area(box->mapTo(&window, QPoint(0, 0)), box->size());
        // The darkest of the device pixels around an edge, at the box's middle.
        const auto darkest = [&](qreal edge, bool vertical) {
            int gray = 255;
            for (int offset = -1; offset <= 1; ++offset) {
                // Example: a top edge at 17 gives 25.5 device pixels, floored to 25, so rows 24,
                // 25 and 26 are sampled.
                const int at = static_cast<int>(std::floor(edge * scale)) + offset;
                const QPoint point = vertical ? QPoint(at, static_cast<int>(area.center().y() * scale))
                                              : QPoint(static_cast<int>(area.center().x() * scale), at);
                gray = std::min(gray, qGray(image.pixel(point)));
            }
            return gray;
        };
        // The gray at the box's centre is the reference. Every edge must be more than 16 gray
        // levels darker.
        const int inside = qGray(image.pixel(QPointF(area.center()).toPoint() * scale));
        EXPECT_LT(darkest(area.top(), false), inside - 16) << "top";
        // One past the bottom, minus half a pixel, puts the sample in the middle of the box's last
        // logical row. The right edge uses the same step.
        EXPECT_LT(darkest(area.top() + area.height() - 0.5, false), inside - 16) << "bottom";
        EXPECT_LT(darkest(area.left(), true), inside - 16) << "left";
        EXPECT_LT(darkest(area.left() + area.width() - 0.5, true), inside - 16) << "right";
    }
}

// Simplified Chinese glyphs: with Debian's CJK fonts installed, their
// mainland family, not the first one (Hong Kong's).
TEST_F(Wizard, WritesWithASimplifiedChineseFont)
{
    // QFontInfo reports the family that was actually resolved, not the one that was requested.
    const QString family = QFontInfo(window.Label9->font()).family();
    // The families are tried in order of preference. The test is skipped only when none of them is
    // installed.
    if (QFontDatabase::hasFamily(QStringLiteral("宋体")) || QFontDatabase::hasFamily(QStringLiteral("SimSun")))
        EXPECT_TRUE(family == QStringLiteral("宋体") || family == QStringLiteral("SimSun")) << family.toStdString();
    else if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        EXPECT_EQ(family, QStringLiteral("Noto Sans CJK SC"));
    else if (QFontDatabase::hasFamily(QStringLiteral("WenQuanYi Zen Hei")))
        EXPECT_EQ(family, QStringLiteral("WenQuanYi Zen Hei"));
    else
        GTEST_SKIP() << "none of the expected Chinese fonts is installed";
}

} // namespace
