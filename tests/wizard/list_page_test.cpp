// Page 4: the list of what the library holds while it is read and after,
// its count of entries, and how its items are drawn.
#include "wizard_fixture.h"

#include "entry_list_model.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ciku::test_support::LibraryBuilder;
using ciku::test_support::PaletteCase;
using ciku::test_support::Wizard;
using ciku::test_support::contrast;
using ciku::test_support::extracted;
using ciku::test_support::extracting;
using ciku::test_support::libraryItems;
using ciku::test_support::palettes;
using ciku::test_support::strongestContrast;

// Takes a snapshot of page 4 each time the list model resets during extraction, then compares the
// last snapshot with the page as it stands once the click has returned.
TEST_F(Wizard, PageFourHidesTheListWhileExtractingAndShowsItAfterwards)
{
    // Holds only what differs between the extracting look and the extracted look: which widgets
    // show, whether Next works, and the two captions.
    struct Looks {
        bool listShown, label1Shown, nextEnabled;
        QString groupCaption, label1Caption;
    };
    // Reads the fixture's window each time it is called, so every snapshot shows the widgets at
    // that moment.
    const auto looks = [this] {
        return Looks{window.ListBox1->isVisible(), window.Label1->isVisible(),
                     window.Button5->isEnabled(), window.GroupBox3->title(), window.Label1->text()};
    };
    // The entries reach the list while the page has its extracting looks.
    std::vector<Looks> duringFill;
    // A model reset is the moment the entries reach the list. Passing the window as the context
    // object ties the connection's lifetime to the window.
    QObject::connect(window.listItems(), &QAbstractItemModel::modelReset, &window,
                     [&] { duringFill.push_back(looks()); });

    chooseSource(library);
    click(window.Button7);

    // Without a reset there is no snapshot, so the test stops here rather than call back() on an
    // empty vector.
    ASSERT_FALSE(duringFill.empty());
    // Only the last reset, the one that fills the list, is checked against the extracting look.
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
    // The second item's rectangle must be exactly 12 pixels high.
    EXPECT_EQ(window.ListBox1->visualRect(window.ListBox1->model()->index(1, 0)).height(), 12);
}

// Going back with Button10 and extracting again must rebuild the list from the rewritten file. The
// one record must give exactly its own three items, with nothing from the earlier library left
// over.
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
    // Holds only a header and 127 trailing bytes, so no row can come of it. The page must still
    // end in its extracted state with Next enabled.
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
    // Two whole records, used alone and also as the start of the partial-record case, where 57
    // stray bytes follow them.
    const std::string records = LibraryBuilder().record("a", "1").record("b", "2").bytes();
    struct Case {
        const char* name;
        std::string bytes;
        QString said;
    };
    // Each case pairs the file's bytes with the count line page 4 must show. Plain text and an
    // empty file both fall short of the header and get the same line.
    const std::vector<Case> cases = {
        {"whole records", records, QStringLiteral("共 2 条。")},
        {"a partial record", records + std::string(57, 'x'), QStringLiteral("共 2 条；末尾 57 字节不足一条，未列出。")},
        {"a header alone", LibraryBuilder().bytes(), QStringLiteral("共 0 条：词库中没有词条。")},
        {"a text file", "just some text\n", QStringLiteral("共 0 条：文件不足 290 字节的文件头。")},
        {"an empty file", "", QStringLiteral("共 0 条：文件不足 290 字节的文件头。")},
    };
    chooseSource(library);
    // Each case rewrites the library before Button7 extracts it. The Back click at the end returns
    // to page 3, so the next case extracts afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ciku::test_support::writeFile(library, c.bytes);
        click(window.Button7);
        ASSERT_EQ(page(), window.TabSheet4);
        EXPECT_TRUE(window.Label12->isVisible());
        EXPECT_EQ(window.Label12->text(), c.said);
        // The Back button's accessible description joins the extracted caption with the count
        // line, so it must follow every case.
        EXPECT_EQ(window.Button10->accessibleDescription(), extracted + c.said);
        EXPECT_TRUE(window.Button5->isEnabled());
        click(window.Button10);
    }
    // The longest line there is stays whole beside the buttons.
    window.Label12->setText(QStringLiteral("共 2000000 条；末尾 127 字节不足一条，未列出。"));
    // A label at least as tall as its wrapped text needs cuts nothing off. Its right edge left of
    // Button10 keeps it clear of the buttons.
    EXPECT_GE(window.Label12->height(), window.Label12->heightForWidth(window.Label12->width()));
    EXPECT_LE(window.Label12->geometry().right(), window.Button10->geometry().left());
}

TEST_F(Wizard, ControlBytesShowAsSymbolsInTheListAndTheTitle)
{
    ciku::test_support::writeFile(library, LibraryBuilder()
                                          .titleFirstPart("two\nlines\x7F")
                                          .record("tab\there", "line\none\rtwo")
                                          .bytes());
    chooseSource(library);
    click(window.Button7);
    // The newline and the DEL byte in the title must show as visible symbols rather than break or
    // vanish.
    EXPECT_EQ(window.Label4->text(), QStringLiteral("two␊lines␡"));
    // qobject_cast gives null for any other delegate type, and the assertion stops before that
    // would be dereferenced.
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
    // The image is sized in device pixels. For example, a 100-wide viewport at scale 1.5 and
    // height 12 gives 150 by 18; ceil keeps a fractional last row.
    QImage image(static_cast<int>(list->viewport()->width() * scale),
                 static_cast<int>(std::ceil(height * scale)), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.font = list->font();
    // Dropping the focus state leaves only the item's own text to be counted as ink.
    option.state &= ~QStyle::State_HasFocus;
    option.rect = QRect(0, 0, list->viewport()->width(), height);
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, list->model()->index(row, 0));
    painter.end();
    int inked = 0;
    // Any pixel that is not pure white counts as ink.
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
        // Rows 0, 1, 3 and 4 are the words and meanings; row 2, the empty item after the first
        // entry, is skipped.
        for (const int row : {0, 1, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", item " << row);
            // In a taller rectangle nothing can be cut off.
            const int whole = inkedPixels(list, row, scale, 40);
            EXPECT_GT(whole, 0);
            // The same ink in a 12-pixel rectangle as in a 40-pixel one means no descender or
            // bracket was clipped.
            EXPECT_EQ(inkedPixels(list, row, scale, 12), whole);
        }
    }
}

// Paints list item `row` with the focus, on a device of `scale` pixels per
// pixel, at `top` in a picture filled with the list's background.
QImage focusedItem(const QAbstractItemView* list, const QPalette& palette, int row, bool selected, qreal scale,
                   int top)
{
    const int width = 60;
    // The picture is two logical rows taller than the item placed at top, so anything painted
    // below the item lands inside it. For example, top 1 at scale 1.5 gives ceil(22.5) = 23 device
    // rows.
    QImage image(static_cast<int>(width * scale), static_cast<int>(std::ceil((top + 14) * scale)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(palette.color(QPalette::Base));
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.palette = palette;
    option.font = list->font();
    // Focused, active and enabled, the style draws the item's current-item mark as it would in the
    // live list.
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
                // These are the device rows the item covers. For top 1 and scale 1.5, first =
                // ceil(1.5) = 2 and end = floor(19.5) = 19. The epsilon keeps exact products such
                // as 12 × 1.5 = 18 from being pushed off by rounding.
                const int first = static_cast<int>(std::ceil(top * scale - 1e-6));
                const int end = static_cast<int>(std::floor((top + 12) * scale + 1e-6));
                for (int y = 0; y < empty.height(); ++y) {
                    const QImage line = empty.copy(0, y, empty.width(), 1);
                    const bool inside = y >= first && y < end;
                    if (!inside) {
                        // A contrast of 1 with the base colour means nothing was painted on a row
                        // outside the item.
                        EXPECT_EQ(strongestContrast(line, base), 1) << "device row " << y << " outside the item";
                    } else if (y == first || y == end - 1) {
                        // The first and last covered rows must carry the mark at their middle
                        // pixel, at least 3:1 against the background.
                        EXPECT_GE(contrast(line.pixel(line.width() / 2, 0), base), 3) << "device row " << y;
                    }
                }
                // On a selected item the mark stands out from the selection.
                const QImage selected = focusedItem(list, c.palette, 2, true, scale, top);
                // Samples the selection colour at the item's middle row, for example (2 + 19) / 2
                // = 10.
                const QRgb highlight = selected.pixel(selected.width() / 2, (first + end) / 2);
                EXPECT_GE(contrast(selected.pixel(selected.width() / 2, first), highlight), 3);
            }
        }
    }
}

} // namespace
