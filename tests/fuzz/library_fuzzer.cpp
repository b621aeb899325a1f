// Feeds arbitrary bytes as a library through the reader and the generation
// run, and checks what must hold for any input: both give what the plain
// entry-by-entry oracle gives; the table and the word list keep their own
// rules (a TAB between two fields on every line, fields on one line without
// blanks at their ends or doubled, each word of the list once and in the
// table's order).
#include "formats/emc_file.h"
#include "entry_oracle.h"
#include "gds_reader.h"
#include "formats/table_file.h"
#include "formats/word_list_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Prints what broke and then aborts, so the fuzzer keeps the input as a crash. abort runs no
// destructors, so after a failure the scratch folder stays on disk.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Bytes 0x00 to 0x20 (the control bytes and the blank) count as trimmable. The cast keeps bytes
// 0x80 and up out: as a signed char, 0xB4 is -76 and would otherwise compare as at most 0x20.
bool isTrimmedByte(char byte)
{
    return static_cast<unsigned char>(byte) <= 0x20;
}

// A field the reader gives must fit its limit, hold no 0 byte, and start and end with a byte above
// 0x20. Empty text passes the trim check.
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
    // The process id in the name gives each fuzzer process running at the same time its own
    // folder, so they never overwrite each other's files.
    TScratchFolder() : path_(fs::temp_directory_path() / ("ciku-fuzz-" + std::to_string(::getpid())))
    {
        fs::create_directories(path_);
    }
    ~TScratchFolder()
    {
        // The error_code overload of remove_all reports a failure here instead of throwing it out
        // of a destructor.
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
    // A function-local static is made on the first input and destroyed at normal exit. Every input
    // therefore shares one folder, and the folder goes away when the fuzzer ends.
    static const TScratchFolder folder;
    return folder.path();
}

std::string readAll(const fs::path& path)
{
    // Binary mode stops any newline translation, so the bytes compare exactly with the oracle's.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Splits on LF and drops each LF. For example, "a\nb\n" gives {"a","b"}, with start ending at 4,
// the size. "a\nb" ends with start at 2 against a size of 3, and aborts. An empty file gives no
// lines and passes.
std::vector<std::string> linesOf(const std::string& file)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(file.substr(start, end - start));
    require(start == file.size(), "the last line does not end with LF");
    return lines;
}

void requireOneLineField(std::string_view field)
{
    require(field.find_first_of("\t\r\n") == std::string_view::npos, "a TAB or line break in a field");
    // The two checks below require that fields carry no leading or trailing blank and no run of
    // two blanks.
    require(field.empty() || (field.front() != ' ' && field.back() != ' '), "a blank at a field's end");
    require(field.find("  ") == std::string_view::npos, "blanks not made one");
}

// The table and the word list of the library, by their own rules.
void checkTableAndWordList(const fs::path& library, std::size_t entries, ciku::TReadBuffers& buffers)
{
    ciku::TConversionOptions options;
    options.syncToDisk = false;
    const fs::path tablePath = scratchFolder() / "library.tsv";
    ciku::TTableFormat table;
    const ciku::TConversionResult tableResult = ciku::convertLibrary(library, tablePath, table, buffers, options);
    require(tableResult.succeeded(), "table failed");
    const std::vector<std::string> rows = linesOf(readAll(tablePath));
    // Each entry gives either one row or one count in leftOutCount. For example, 5 entries with 1
    // left out must give 4 rows.
    require(rows.size() + tableResult.leftOutCount == entries, "table rows and left-out entries do not add up");
    std::vector<std::string> words;
    std::set<std::string> distinct;
    for (const std::string& row : rows) {
        const std::size_t tab = row.find('\t');
        // find gives the first TAB, and tab > 0 demands a non-empty word. Any further TAB lands in
        // the meaning, which requireOneLineField then rejects.
        require(tab != std::string::npos && tab > 0, "a table row without a word and a TAB");
        const std::string word = row.substr(0, tab);
        requireOneLineField(word);
        requireOneLineField(std::string_view(row).substr(tab + 1));
        // The set keeps only the first sighting of each word. Rows apple, pear, apple give the
        // word list apple, pear.
        if (distinct.insert(word).second)
            words.push_back(word);
    }

    const fs::path listPath = scratchFolder() / "library.words.txt";
    ciku::TWordListFormat list;
    // The same buffers serve the reader, the import file and the table before this run, so they
    // must stay usable from one conversion to the next.
    const ciku::TConversionResult listResult = ciku::convertLibrary(library, listPath, list, buffers, options);
    require(listResult.succeeded(), "word list failed");
    require(linesOf(readAll(listPath)) == words, "word list differs from the table's words, once each, in order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path library = scratchFolder() / "library.gds";
    const fs::path target = scratchFolder() / "library.emc";
    {
        // trunc keeps a shorter input from leaving bytes of a longer earlier one. The inner block
        // closes the file so its bytes are on disk before the reader opens it.
        std::ofstream file(library, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::size_t expectedEntries = 0;
    // The oracle works from the raw bytes alone, independently of the reader, and gives the whole
    // import file and its entry count.
    const std::string expected =
        ciku::oracle::importFileFor({reinterpret_cast<const char*>(data), size}, &expectedEntries);

    ciku::TReadBuffers buffers;
    // Builds the import file's layout from what the reader gives: the header, then each field with
    // LF made CRLF, then CRLF after each field, then an empty CRLF line after each entry. Word "a"
    // with meaning "x\ny" adds "a\r\nx\r\ny\r\n\r\n".
    std::string read = ciku::importFileHeader();
    std::size_t entries = 0;
    {
        ciku::TGdsReader reader(buffers);
        // The file always exists here, so opening must succeed for any bytes, even none.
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
        // The loop must end because the entries ran out, not because reading failed.
        require(!reader.readError(), "read error");
    }
    require(entries == expectedEntries, "wrong entry count");
    require(read == expected, "entries read differ from the oracle's");

    ciku::TConversionOptions options;
    options.syncToDisk = false; // thousands of runs a second; the disk is not what is tested
    // Without a format argument the run writes the import file, reusing the buffers the reader
    // just had.
    const ciku::TConversionResult result = ciku::convertLibrary(library, target, buffers, options);
    require(result.succeeded(), "conversion failed");
    require(result.entryCount == entries, "run and reader disagree on the count");
    require(readAll(target) == expected, "import file differs from the oracle's");
    checkTableAndWordList(library, entries, buffers);
    return 0;
}
