/*
 * Gives a test its own file system by mounting tmpfs on a folder for the lifetime of one object.
 */
#pragma once

#include <filesystem>
#include <string>

#include <sys/mount.h>

namespace velmaro::testing {

// A tmpfs mounted for one test (needs root; Mounted() says whether it worked).
class ScopedMount {
public:
    ScopedMount(const std::filesystem::path& where, const std::string& options, unsigned long flags = 0)
        : where_(where) {
        std::filesystem::create_directories(where);
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    // The lazy unmount detaches the folder even while files in it are still open; after a failed
    // mount there is nothing to undo.
    ~ScopedMount() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

}  // namespace velmaro::testing
