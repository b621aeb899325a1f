// Pages 2 and 3: the library chosen, where the open dialog starts, a library
// that does not open, and how its title and path show.
#include "wizard_fixture.h"

#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>

namespace {

namespace fs = std::filesystem;
using ciku::test_support::LibraryBuilder;
using ciku::test_support::PaletteCase;
using ciku::test_support::Wizard;
using ciku::test_support::libraryBytes;
using ciku::test_support::palettes;
using ciku::test_support::qName;
using ciku::test_support::strongestContrast;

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

TEST_F(Wizard, AnAmpersandInTheTitleUnderlinesTheNextCharacter)
{
    ciku::test_support::writeFile(library, LibraryBuilder().titleFirstPart("R&D <1> &&").bytes());
    chooseSource(library);
    EXPECT_EQ(window.Label4->textFormat(), Qt::RichText);
    EXPECT_EQ(window.Label4->text(),
              QStringLiteral("<span style=\"white-space:pre\">R<u>D</u> &lt;1&gt; &amp;</span>"));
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

} // namespace
