// Opens the archive whose folder is given and closes it again, for
// whole-process comparisons with the sqlite3 tool. Prints the open's check.
#include <cstdio>
#include <exception>

#include "GeneratedIndex.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmaro_archive_probe <folder>\n");
        return 2;
    }
    try {
        auto archive = velmaro::archive::JobArchive::Open(velmaro::bench::GeneratedOptions(argv[1]), false, false);
        std::printf("%s\n", archive->Report().QuickCheck.c_str());
        return archive->NeedsRepair() ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
