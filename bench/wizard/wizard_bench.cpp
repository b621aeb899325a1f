// Times the wizard's two waits a user notices: the preview of a library of a
// million records (from the click on page 3's Next to the filled, laid-out
// list) and the window's start-up, and reports the process's peak memory.
//
//   build/bench/wizard/wizard_bench [--records=N] [benchmark options]
#include "application.h"
#include "entry_list_model.h"
#include "fmciku.h"
#include "sample_library.h"
#include "user_dialogs.h"

#include <benchmark/benchmark.h>

#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

std::size_t recordCount = 1'000'000;

// Answers every file dialog with one name; messages are not shown.
class BenchDialogs : public TUserDialogs {
public:
    QString nextFileName;

    std::optional<TFileDialogAnswer> askFileName(QWidget*, const TFileDialogRequest&) override
    {
        return TFileDialogAnswer{nextFileName, 0};
    }
    void showMessageBox(TMessageKind, const QString&, const QString&) override {}
};

BenchDialogs* dialogs = nullptr;

double peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

const fs::path& sampleLibrary()
{
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / "ciku-bench-preview.gds";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out || !ciku::sample::writeLibrary(out, recordCount) || std::fclose(out) != 0) {
            std::perror(file.c_str());
            std::exit(1);
        }
        return file;
    }();
    return path;
}

void PreviewOfALibrary(benchmark::State& state)
{
    dialogs->nextFileName = QString::fromStdString(sampleLibrary().string());
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<TfmCIKU>(*dialogs);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            state.SkipWithError("the window did not show");
            break;
        }
        window->Button20->click();
        window->Button3->click();
        if (window->PageControl1->currentWidget() != window->TabSheet3) {
            state.SkipWithError("the library did not open");
            break;
        }
        state.ResumeTiming();

        window->Button7->click();
        // The list lays itself out and paints in the next turn of the event loop.
        QCoreApplication::processEvents();

        state.PauseTiming();
        rows = window->ListBox1->model()->rowCount();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(recordCount);
    state.counters["list_items"] = rows;
    state.counters["peak_rss_MiB"] = peakMemoryMiB();
}
BENCHMARK(PreviewOfALibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

void StartUpToShownWindow(benchmark::State& state)
{
    for (auto _ : state) {
        TfmCIKU window(*dialogs);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            state.SkipWithError("the window did not show");
    }
}
BENCHMARK(StartUpToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            recordCount = std::strtoull(argv[i] + 10, nullptr, 10);
    }
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchDialogs benchDialogs;
    dialogs = &benchDialogs;
    TApplication application(argc, argv, benchDialogs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(fs::temp_directory_path() / "ciku-bench-preview.gds", ignored);
    return 0;
}
