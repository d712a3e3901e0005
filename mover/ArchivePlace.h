#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "archive/ArchiveIdentity.h"
#include "base/Errors.h"

namespace velmaro::mover {

// The archive base is no longer the one the pass verified.
class ArchiveOfflineError : public IoError {
public:
    using IoError::IoError;
};

// The archive base as a pass found it: the volume that holds it and the
// archive's identity. A disk unplugged or swapped during the pass leaves an
// empty mount point, or another archive, at the same path: a copy made there
// would be verified against the wrong disk and the buffer emptied for it.
class ArchivePlace {
public:
    // Nothing when the base cannot be examined.
    static std::optional<ArchivePlace> Take(const std::filesystem::path& base);

    const std::filesystem::path& Base() const { return base_; }
    // The archive's id; empty when the base has no readable identity.
    std::string Id() const;
    // Raises ArchiveOfflineError unless the base is still a folder on the same
    // volume with the same identity.
    void Confirm() const;

private:
    std::filesystem::path base_;
    std::uint64_t device_ = 0;
    std::optional<archive::ArchiveIdentity> identity_;
};

}  // namespace velmaro::mover
