// Times what a user waits for on page 3's Next, in a running process with the
// platform plugin in use: from the click to the filled list painted on the
// screen (or to the error box, for a file the preview refuses). Several
// previews in one window, as Back and Next repeat them; after each, the
// process's peak and current resident memory. Also: type-ahead in the full
// list for a letter that starts no item, reading the library alone beside
// copying it, and the window's start-up.
//
//   xvfb-run -a build/bench/wizard/wizard_bench [--records=N] [--previews=N] [--library=FILE]
//
// Without --library it previews a generated library of --records records
// (1,000,000 by default).
#include "application.h"
#include "bench_platform.h"
#include "entry_list_model.h"
#include "fmciku.h"
#include "list_box.h"
#include "sample_library.h"
#include "user_dialogs.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers every file dialog with one name; an error box is noted, not shown.
class BenchDialogs : public TUserDialogs {
public:
    QString nextFileName;
    QString lastMessage;

    std::optional<TFileDialogAnswer> askFileName(QWidget*, const TFileDialogRequest&) override
    {
        return TFileDialogAnswer{nextFileName, 0};
    }
    void showMessageBox(QWidget*, TMessageKind, const QString&, const QString& text, const QString&) override
    {
        lastMessage = text;
    }
};

// Notes the list's paints.
class PaintWatch : public QObject {
public:
    bool painted = false;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

fs::path writeSampleLibrary(std::size_t records)
{
    const fs::path file = fs::temp_directory_path() / "ciku-bench-preview.gds";
    std::FILE* out = bench::openFile(file, "wb");
    if (!out || !ciku::sample::writeLibrary(out, records) || std::fclose(out) != 0) {
        std::perror(file.string().c_str());
        std::exit(1);
    }
    return file;
}

// The two parts of the preview's reading, for comparison: only copying the
// file from the page cache, and reading it into the preview's list.
void timeReading(const fs::path& library)
{
    constexpr int runs = 5;
    std::vector<char> block(1 << 18);
    double copyMs = 0, readMs = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::FILE* file = bench::openFile(library, "rb");
        if (!file)
            return;
        while (std::fread(block.data(), 1, block.size(), file) == block.size()) {
        }
        std::fclose(file);
        copyMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;

        timer.start();
        ciku::TReadBuffers buffers;
        ciku::TGdsReader reader(buffers);
        reader.openLibrary(library);
        reader.readHeader();
        const TEntryReading reading = readEntries(reader, ciku::libraryShape(fs::file_size(library)).records);
        readMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("copying the file from the page cache (mean of %d): %.1f ms\n", runs, copyMs / runs);
    std::printf("reading it into the preview's list (mean of %d): %.1f ms\n", runs, readMs / runs);
}

void timeStartUp(BenchDialogs& dialogs, const TWindowServices& services)
{
    constexpr int runs = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        TfmCIKU window(dialogs, services);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "the window did not show\n");
            std::exit(1);
        }
    }
    std::printf("window built and shown (mean of %d): %.1f ms\n", runs,
                static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs);
}

} // namespace

int main(int argc, char* argv[])
{
    std::size_t records = 1'000'000;
    int previews = 5;
    fs::path library;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            records = std::strtoull(argv[i] + 10, nullptr, 10);
        else if (std::strncmp(argv[i], "--previews=", 11) == 0)
            previews = std::atoi(argv[i] + 11);
        else if (std::strncmp(argv[i], "--library=", 10) == 0)
            library = argv[i] + 10;
    }
    if (!bench::displayAvailable()) {
        std::fprintf(stderr, "No display: run it under X, e.g. xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    const bool generated = library.empty();
    if (generated)
        library = writeSampleLibrary(records);

    BenchDialogs dialogs;
    TApplication application(argc, argv, dialogs);
    std::printf("platform: %s%s\n", qPrintable(QGuiApplication::platformName()),
                QGuiApplication::platformName() == QLatin1String("offscreen")
                    ? " (nothing reaches a screen: run under X, e.g. xvfb-run -a)"
                    : "");
    std::printf("library: %s, %ju bytes\n", library.string().c_str(), static_cast<std::uintmax_t>(fs::file_size(library)));
    std::printf("peak memory before the window: %.1f MiB\n", bench::peakResidentMiB());

    {
        TfmCIKU window(dialogs, application);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "the window did not show\n");
            return 1;
        }
        dialogs.nextFileName = QString::fromStdString(library.string());
        QTest::mouseClick(window.Button20, Qt::LeftButton);
        QTest::mouseClick(window.Button3, Qt::LeftButton);
        if (window.PageControl1->currentWidget() != window.TabSheet3) {
            std::fprintf(stderr, "the library did not open\n");
            return 1;
        }
        QTest::qWait(200); // page 3 settled on screen
        std::printf("peak memory on page 3: %.1f MiB\n", bench::peakResidentMiB());

        PaintWatch watch;
        window.ListBox1->viewport()->installEventFilter(&watch);
        for (int preview = 1; preview <= previews; ++preview) {
            dialogs.lastMessage.clear();
            watch.painted = false;
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(window.Button7, Qt::LeftButton);
            // The filled list paints in a later turn of the event loop; the
            // turn that painted it has also handed the picture to the screen.
            while (!watch.painted && dialogs.lastMessage.isEmpty())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QGuiApplication::sync();
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (!dialogs.lastMessage.isEmpty())
                std::printf("preview %d: error box after %.1f ms (\"%s\")", preview, ms,
                            qPrintable(dialogs.lastMessage));
            else
                std::printf("preview %d: %d list items painted after %.1f ms", preview,
                            window.ListBox1->model()->rowCount(), ms);
            std::printf("; peak memory %.1f MiB, now %.1f MiB\n", bench::peakResidentMiB(), bench::currentResidentMiB());
            if (preview == 1 && dialogs.lastMessage.isEmpty()) {
                // Type-ahead in the list: a letter that starts no item is
                // looked for through the whole list.
                window.ListBox1->setFocus();
                timer.start();
                QTest::keyClick(window.ListBox1, Qt::Key_Z);
                std::printf("type-ahead of a letter found nowhere: %.1f ms\n",
                            static_cast<double>(timer.nsecsElapsed()) / 1e6);
            }
            QTest::mouseClick(window.Button10, Qt::LeftButton);
            QTest::qWait(100); // page 3 back on screen
        }
    }
    if (generated)
        timeReading(library);
    timeStartUp(dialogs, application);

    if (generated) {
        std::error_code ignored;
        fs::remove(library, ignored);
    }
    return 0;
}
