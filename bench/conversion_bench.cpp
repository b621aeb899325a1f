// Conversion speed, with and without waiting for the disk, beside a plain
// file copy of the same library, so the figures come from one run on one
// machine.
#include "formats/emc_file.h"
#include "sample_library.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

// A scratch folder in the system's temporary directory with a random number in its name, made on
// construction and removed with all it holds on destruction, ignoring removal errors; copying is
// deleted so only one object removes it.
class BenchFolder {
public:
    BenchFolder()
        : path_(fs::temp_directory_path() / ("ciku-bench-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(path_);
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // Writes the sample library of `records` records on the first call and returns the existing
    // file afterwards; throws when the file cannot be opened, written or closed.
    fs::path libraryWith(std::size_t records) const
    {
        const fs::path library = path_ / ("lib-" + std::to_string(records) + ".gds");
        if (!fs::exists(library)) {
            std::FILE* file = std::fopen(library.c_str(), "wb");
            const bool written = file && ciku::sample::writeLibrary(file, records);
            if (!file || std::fclose(file) != 0 || !written)
                throw std::runtime_error("cannot write " + library.string());
        }
        return library;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One folder for the whole process, made on first use and removed at exit, so all benchmarks share
// the generated libraries.
const BenchFolder& folder()
{
    static const BenchFolder benchFolder;
    return benchFolder;
}

void convertLibrary(benchmark::State& state, bool syncToDisk)
{
    // range(0) is the Arg below: 1000 or 1000000 records.
    const fs::path library = folder().libraryWith(static_cast<std::size_t>(state.range(0)));
    const fs::path target = folder().path() / "out.emc";
    ciku::TReadBuffers buffers;
    ciku::TConversionOptions options;
    options.syncToDisk = syncToDisk;
    // The same buffers and target are reused in every iteration; each run overwrites out.emc.
    for (auto _ : state) {
        const ciku::TConversionResult result = ciku::convertLibrary(library, target, buffers, options);
        if (!result.succeeded())
            state.SkipWithError("conversion failed");
    }
    // Bytes processed are the library's size per iteration, the same measure copyLibrary reports,
    // so the figures compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(library)));
    state.counters["entries"] = static_cast<double>(state.range(0));
}

void copyLibrary(benchmark::State& state)
{
    const fs::path library = folder().libraryWith(static_cast<std::size_t>(state.range(0)));
    const fs::path target = folder().path() / "copy.gds";
    for (auto _ : state)
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(library)));
}

BENCHMARK_CAPTURE(convertLibrary, synced, true)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertLibrary, unsynced, false)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(copyLibrary)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
