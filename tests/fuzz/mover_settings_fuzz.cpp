// The job mover's keys of the settings file, which the main program writes and a
// user may edit: any bytes give options or InvalidDataError, never another error;
// the buffer folder is always absolute and the quota never negative.

#include "archive/MoverSettings.h"
#include "base/Errors.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"full", Bytes("\xEF\xBB\xBF{\"archive_root\": \"/media/u/Ar\\u015fiv\", \"archive_id\": \"a1\", "
                           "\"buffer_dir\": \"yerel/tampon\", \"buffer_policy\": \"fifo\", \"fifo_quota_gb\": 0.5}")},
            {"kinds", Bytes("{\"archive_root\": 5, \"buffer_dir\": null, \"fifo_quota_gb\": -1e400}")}};
}

void TestOne(Input input) {
    try {
        const archive::MoverOptions options = archive::MoverSettings::Parse(Text(input), "/ev/veri");
        FUZZ_CHECK(options.BufferDir.is_absolute());
        FUZZ_CHECK(options.FifoQuotaBytes >= 0);
    } catch (const InvalidDataError&) {
    }
}

}  // namespace velmaro::fuzz
