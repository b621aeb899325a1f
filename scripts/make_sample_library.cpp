// make-sample-library OUTPUT [RECORDS]: writes a sample ".gds" word library.
#include "sample_library.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: make-sample-library OUTPUT [RECORDS]\n");
        return 2;
    }
    // A non-numeric RECORDS parses as 0, which writes only the header.
    const std::size_t records = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1000;
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = ciku::sample::writeLibrary(file, records);
    // The file is closed even after a failed write, and an error from fclose also fails the run,
    // since buffered bytes may first fail to reach the file there.
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
