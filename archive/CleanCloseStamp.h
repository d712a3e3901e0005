#pragma once

#include <filesystem>

namespace velmaro::archive {

// Remembers that the index was closed cleanly, and exactly how its file looked
// then, so that the next open can skip the full integrity check of a file that
// nothing has touched since. A write by anyone (which changes the file's change
// time), a crash (which leaves a write-ahead log behind) or a missing or damaged
// stamp means the full check runs.
class CleanCloseStamp {
public:
    // The stamp beside the index file.
    static std::filesystem::path PathFor(const std::filesystem::path& db);
    // Best effort: a stamp that cannot be written only costs the next open a check.
    static void Record(const std::filesystem::path& db);
    // True when a stamp matches the file as it is now and no log is left over.
    // The stamp is removed either way: it speaks for one open only.
    static bool Take(const std::filesystem::path& db);
};

}  // namespace velmaro::archive
