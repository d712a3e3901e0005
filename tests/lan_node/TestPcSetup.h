#pragma once

// What the node programs of the multi-process runs share: the PCs' ids and
// options, and a line log that survives a SIGKILL line by line.

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "network/JobNumberNode.h"

namespace velmaro::network::lan_node {

inline Guid NodeId(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-000000000000", index + 1);
    return *Guid::Parse(text);
}

// Heartbeats and full pushes every few seconds, so that runs settle quickly.
inline JobNumberNodeOptions NodeOptions(int index, std::uint8_t keyByte) {
    JobNumberNodeOptions options;
    options.StudioCode = "K7M";
    options.Key = std::vector<std::uint8_t>(32, keyByte);
    options.PcId = NodeId(index);
    options.HeartbeatIntervalMs = 1000;
    options.FullPushIntervalMs = 2000;
    return options;
}

class LineLog {
public:
    LineLog(const std::string& path, std::ios::openmode mode) : out_(path, mode) {}

    void Write(const std::string& line) {
        std::lock_guard lock(mutex_);
        out_ << line << '\n';
        out_.flush();
    }

private:
    std::mutex mutex_;
    std::ofstream out_;
};

}  // namespace velmaro::network::lan_node
