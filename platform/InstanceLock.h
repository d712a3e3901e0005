#pragma once

#include <filesystem>
#include <optional>

namespace velmaro::platform {

// An exclusive lock on a file, held while the object lives. The system
// releases it when the process ends in any way, kill -9 included.
class InstanceLock {
public:
    // The lock, or nothing when another process holds it. The file is created
    // when missing and never deleted. Other failures raise IoError.
    static std::optional<InstanceLock> TryAcquire(const std::filesystem::path& file);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    InstanceLock& operator=(InstanceLock&&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace velmaro::platform
