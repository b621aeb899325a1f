// The wizard tests' shared texts, library, window and palettes.
#include "wizard_fixture.h"

#include "file_names.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace ciku::test_support {

namespace fs = std::filesystem;

// These texts must match what the window shows; the tests compare against them.
const QString appTitle = QStringLiteral("Corvantis词库整理辅助工具");
const QString extracting = QStringLiteral("正在提取数据，请稍等... ...");
const QString extracted = QStringLiteral("读取数据如下，请确认：");
const QString finished =
    QStringLiteral("生成结束！请在Corvantis（又名Brastovane）中使用本文件，采用添加方式导入使用。");
const QString ankiFinished = QStringLiteral("生成结束！请在Anki中用“文件 → 导入”导入本文件。");
const QString packageFinished = QStringLiteral("生成结束！双击本文件即可导入Anki。");
const QString ankiPackageType = QStringLiteral("Anki卡组包 (*.apkg)");
const QString ankiTextType = QStringLiteral("Anki导入文本 (*.txt)");

// A library with a title, three records and 5 extra bytes at the end.
const std::string libraryBytes = LibraryBuilder()
                                     .titleFirstPart("Test\xB4\xCA\xBF\xE2")
                                     .record("  apple  ", "n. \xC6\xBB\xB9\xFB")
                                     .record("pear", "n.")
                                     .record("   ", "blank word")
                                     .trailingBytes(5)
                                     .bytes();
// Three rows per record: the word with its surrounding spaces removed, the meaning, and an empty
// row. The all-space word becomes an empty row.
const QStringList libraryItems = {QStringLiteral("apple"), QStringLiteral("n. 苹果"), {},
                                  QStringLiteral("pear"), QStringLiteral("n."), {},
                                  {}, QStringLiteral("blank word"), {}};

QString qName(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

const QString allWritten = QStringLiteral("写入 3 条。");
const QString wordlessLeftOut = QStringLiteral("写入 2 条。\n1 条没有单词，未写入。");

// Three lines: the finishing text, the target path with native separators, and the count of
// entries written.
QString writtenTo(const QString& text, const fs::path& target, const QString& entries)
{
    return text + QLatin1Char('\n') + QDir::toNativeSeparators(qName(target)) + QLatin1Char('\n') + entries;
}

// Clears every kept choice in the ini file and always returns true.
bool forgetKeptChoices()
{
    QSettings(userConfigurationFolder() + QStringLiteral("/ciku/ciku.ini"), QSettings::IniFormat).clear();
    return true;
}

// The dialog stub is reset first, so no requests or messages from an earlier test are counted.
Wizard::Wizard()
{
    dialogs.reset();
    ciku::test_support::writeFile(library, libraryBytes);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
}

// A failed ASSERT here returns only from this helper, so the calling test goes on running after
// the failure is recorded.
void Wizard::click(QPushButton* button)
{
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Reads column 0 of every row in the list's model, including empty rows.
QStringList Wizard::listedItems() const
{
    QStringList items;
    const QAbstractItemModel* model = window.ListBox1->model();
    for (int row = 0; row < model->rowCount(); ++row)
        items << model->index(row, 0).data().toString();
    return items;
}

std::vector<QString> Wizard::messageTexts() const
{
    std::vector<QString> texts;
    for (const auto& message : dialogs.messages)
        texts.push_back(message.text);
    return texts;
}

// Moves from page 1 to page 2, then Next on page 2 opens the stubbed dialog, which returns the
// source path.
void Wizard::chooseSource(const fs::path& source)
{
    click(window.Button20);
    dialogs.setNextFileName(qName(source));
    click(window.Button3);
    ASSERT_EQ(page(), window.TabSheet3);
}

void Wizard::extractAndGoToPage5()
{
    click(window.Button7);
    ASSERT_EQ(page(), window.TabSheet4);
    click(window.Button5);
    ASSERT_EQ(page(), window.TabSheet5);
}

void Wizard::generate(const fs::path& target, std::optional<int> filterIndex)
{
    // The optional filter index is handed to the stub together with the file name.
    dialogs.setNextFileName(qName(target), filterIndex);
    click(window.Button12);
}

namespace {

QPalette paletteOf(QColor window, QColor base, QColor text, QColor highlight, QColor highlightedText,
                   QColor disabledText)
{
    // Argument order: window text, button, light, dark, mid, text, bright text, base, window. The
    // window color also serves as the button color, and the bevel colors are derived from it.
    QPalette palette(text, window, window.lighter(), window.darker(), window.darker(150), text, text, base, window);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    // Disabled fields take the window color, so they do not look editable.
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    return palette;
}

} // namespace

// Three palettes: the style's own, a dark one and a high-contrast one.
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

// Takes the brighter luminance plus 0.05 over the dimmer one plus 0.05. Black against white gives
// 1.05 / 0.05 = 21, and two equal colors give 1.
double contrast(QRgb first, QRgb second)
{
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            // Turns a gamma-encoded sRGB channel into its linear light value.
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double strongestContrast(const QImage& image, QRgb background)
{
    // Starts at 1, the lowest possible ratio, so an empty image or one that matches the background
    // returns 1.
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, contrast(image.pixel(x, y), background));
    return strongest;
}

} // namespace ciku::test_support
