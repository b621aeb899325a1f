// make-sample-library OUTPUT [RECORDS]: writes a sample ".gds" word library.
// make-sample-library --showcase OUTPUT: writes the keyboard road's library.
#include "sample_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char* argv[])
{
    // Only exactly two arguments with the flag first choose the showcase; `--showcase` given alone
    // is taken as the output path.
    const bool showcase = argc == 3 && std::strcmp(argv[1], "--showcase") == 0;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: make-sample-library OUTPUT [RECORDS]\n"
                             "       make-sample-library --showcase OUTPUT\n");
        return 2;
    }
    const char* output = showcase ? argv[2] : argv[1];
    std::FILE* file = std::fopen(output, "wb");
    if (!file) {
        std::perror(output);
        return 1;
    }
    bool written = false;
    if (showcase) {
        const std::string library = ciku::sample::showcaseLibrary();
        written = std::fwrite(library.data(), 1, library.size(), file) == library.size();
    } else {
        // RECORDS is read as decimal; text that is not a number gives 0 and so a header-only
        // library. Without it, 1000 records are written.
        const std::size_t records = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1000;
        written = ciku::sample::writeLibrary(file, records);
    }
    // The file is closed even after a failed write, and either failure exits with 1.
    if (std::fclose(file) != 0 || !written) {
        std::perror(output);
        return 1;
    }
    return 0;
}
