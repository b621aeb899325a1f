// What the tests of the real wizard window share: the texts it shows, the
// test library and what the window lists of it, the window on its first page
// with its dialogs answered by the test, and the palettes it must stay
// readable in.
#pragma once

#include "fmciku.h"
#include "library_builder.h"
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern TScriptedDialogs* scriptedDialogs;
extern TWindowServices* windowServices;

namespace ciku::test_support {

extern const QString appTitle;
extern const QString extracting;
extern const QString extracted;
extern const QString finished;
extern const QString ankiFinished;
extern const QString packageFinished;
extern const QString ankiPackageType;
extern const QString ankiTextType;

// Title "Test词库"; meanings hold GBK text, fields hold blanks to be trimmed.
extern const std::string libraryBytes;
// What the window lists of it.
extern const QStringList libraryItems;

QString qName(const std::filesystem::path& path);

// What the message after a run says of the test library's three entries in
// a format that keeps them all, and in one that leaves out the one without a word.
extern const QString allWritten;
extern const QString wordlessLeftOut;

// The message after a run that wrote `target`: `text`, then the file, as the
// system shows paths, then what became of the entries.
QString writtenTo(const QString& text, const std::filesystem::path& target, const QString& entries = allWritten);

// Every choice kept by an earlier run forgotten: the next window starts as
// the first one does.
bool forgetKeptChoices();

class Wizard : public ::testing::Test {
protected:
    Wizard();

    void click(QPushButton* button);

    QWidget* page() const { return window.PageControl1->currentWidget(); }

    QStringList listedItems() const;

    std::vector<QString> messageTexts() const;

    // Pages 1 and 2 with `source` chosen: ends on page 3.
    void chooseSource(const std::filesystem::path& source);

    // On to page 5, the list filled on the way.
    void extractAndGoToPage5();

    void generate(const std::filesystem::path& target, std::optional<int> filterIndex = std::nullopt);

    TScriptedDialogs& dialogs = *scriptedDialogs;
    ScratchFolder folder;
    std::filesystem::path library = folder / "words.gds";
    bool firstRun = forgetKeptChoices(); // each test as the first run, before its window is made
    TfmCIKU window{dialogs, *windowServices};
};

// The palettes the window must stay readable in: the style's own, a dark
// one and a high-contrast one, each with the faint disabled text styles use.
struct PaletteCase {
    const char* name;
    QPalette palette;
};

std::vector<PaletteCase> palettes();

double contrast(QRgb first, QRgb second);

// The most any pixel of `image` stands out from `background`.
double strongestContrast(const QImage& image, QRgb background);

} // namespace ciku::test_support
