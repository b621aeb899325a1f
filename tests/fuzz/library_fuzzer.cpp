// Feeds arbitrary bytes as a library through the reader and the generation
// run, and checks what must hold for any input: both give what the plain
// entry-by-entry oracle gives.
#include "emc_file.h"
#include "entry_oracle.h"
#include "gds_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isTrimmedByte(char byte)
{
    return static_cast<unsigned char>(byte) <= 0x20;
}

void requireTrimmed(std::string_view text, std::size_t maximum)
{
    require(text.size() <= maximum, "text longer than its field allows");
    require(text.find('\0') == std::string_view::npos, "text holds a 0 byte");
    require(text.empty() || (!isTrimmedByte(text.front()) && !isTrimmedByte(text.back())), "text not trimmed");
}

// A folder of this process's own for the files of each input, removed when
// the fuzzer ends.
class TScratchFolder {
public:
    TScratchFolder() : path_(fs::temp_directory_path() / ("ciku-fuzz-" + std::to_string(::getpid())))
    {
        fs::create_directories(path_);
    }
    ~TScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& scratchFolder()
{
    static const TScratchFolder folder;
    return folder.path();
}

std::string readAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path library = scratchFolder() / "library.gds";
    const fs::path target = scratchFolder() / "library.emc";
    {
        std::ofstream file(library, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::size_t expectedEntries = 0;
    const std::string expected =
        ciku::oracle::importFileFor({reinterpret_cast<const char*>(data), size}, &expectedEntries);

    ciku::TReadBuffers buffers;
    std::string read = ciku::importFileHeader();
    std::size_t entries = 0;
    {
        ciku::TGdsReader reader(buffers);
        require(reader.openLibrary(library), "library does not open");
        reader.readHeader();
        const std::string title = reader.libraryTitle();
        require(title.size() <= ciku::longestTitle && title.find('\0') == std::string::npos,
                "title too long or holds a 0 byte");
        ciku::TWordEntry entry;
        while (reader.nextEntry(entry)) {
            requireTrimmed(entry.word, ciku::longestWord);
            requireTrimmed(entry.meaning, ciku::longestMeaning);
            for (const std::string* text : {&entry.word, &entry.meaning}) {
                for (const char byte : *text)
                    read += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
                read += "\r\n";
            }
            read += "\r\n";
            ++entries;
        }
        require(!reader.readError(), "read error");
    }
    require(entries == expectedEntries, "wrong entry count");
    require(read == expected, "entries read differ from the oracle's");

    ciku::TConversionOptions options;
    options.syncToDisk = false; // thousands of runs a second; the disk is not what is tested
    const ciku::TConversionResult result = ciku::convertLibrary(library, target, buffers, options);
    require(result.succeeded(), "conversion failed");
    require(result.entryCount == entries, "run and reader disagree on the count");
    require(readAll(target) == expected, "import file differs from the oracle's");
    return 0;
}
