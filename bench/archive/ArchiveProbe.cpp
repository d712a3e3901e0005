// Opens the archive whose folder is given and closes it again, for
// whole-process comparisons with the sqlite3 tool. Prints whether the open's
// check passed (the whole start-up report, pending jobs and all, is not copied
// out for that).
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
        const bool needsRepair = archive->NeedsRepair();
        std::printf("%s\n", needsRepair ? "needs repair" : "ok");
        return needsRepair ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
