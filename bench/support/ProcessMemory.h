#pragma once

// The process's own memory figures, read from /proc.

#include <fstream>
#include <string>

namespace velmaro::bench {

// A memory figure of the process in MB: "VmRSS" now, "VmHWM" the peak since the last reset.
inline double StatusMb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

// Starts the peak ("VmHWM") over from the memory held now.
inline void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace velmaro::bench
