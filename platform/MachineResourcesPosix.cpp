/*
 * Works out how many processors and how much memory the process can use. The processor count comes
 * from the scheduling affinity mask, with the number of online processors as the fallback. The
 * memory figure starts at the physical total and is only ever lowered by cgroup v2 limits. Nothing
 * is cached, so each call asks the system again.
 */
#include "platform/MachineResources.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>

namespace velmaro::platform {

namespace {

// The memory.max of a cgroup v2 folder; none when absent or "max".
std::optional<int64_t> CgroupLimit(const std::string& folder) {
    std::ifstream file("/sys/fs/cgroup" + folder + "/memory.max");
    std::string text;
    if (!(file >> text)) {
        return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole word, so "max", a value too large for int64_t and zero all
    // count as no limit.
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::string OwnCgroup() {
    std::ifstream file("/proc/self/cgroup");
    std::string line;
    while (std::getline(file, line)) {
        // "0::/user.slice" gives "/user.slice"; the root "/" becomes empty, so that the joined
        // path has no double slash.
        if (line.rfind("0::", 0) == 0) {
            return line.substr(3) == "/" ? std::string{} : line.substr(3);
        }
    }
    return {};
}

}  // namespace

int32_t LogicalProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return static_cast<int32_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

int64_t AvailableMemoryBytes() {
    int64_t total = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
    for (const std::string& folder : {OwnCgroup(), std::string{}}) {
        if (const auto limit = CgroupLimit(folder)) {
            total = std::min(total, *limit);
        }
    }
    return total;
}

}  // namespace velmaro::platform
