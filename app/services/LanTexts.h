#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "network/Guid.h"
#include "network/LanRecords.h"

namespace velmaro::app {

// What the LAN status texts are made of, read at one moment.
struct LanSnapshot {
    network::Guid PcId;
    std::vector<std::string> Joined;  // the transport's joined interfaces
    std::vector<network::PeerInfo> Peers;
    std::int32_t IndexedCount = 0;
    network::LanStats Stats;
    std::int64_t NowMs = 0;  // Unix ms when the snapshot was taken

    bool operator==(const LanSnapshot&) const = default;
};

// The LAN status texts of the main window and the settings window.
struct LanTexts {
    // A peer heard less than this long ago counts as present.
    static constexpr std::int64_t PresentWithinMs = 120'000;

    // "İç ağ: tek bilgisayar" or "İç ağ: <n> bilgisayar", n counting the
    // other PCs present now.
    static std::string Short(const LanSnapshot& snapshot);
    // One line: this PC, the group, the interfaces, the PCs ever seen, the
    // jobs indexed from announcements and the packet counters.
    static std::string Describe(const LanSnapshot& snapshot);
    // One line per remembered PC: its id's first 8 characters, its address
    // and when it was last heard, on this computer's clock.
    static std::vector<std::string> PeerLines(const LanSnapshot& snapshot);
    // The joined interfaces as one text: "lo/127.0.0.1, eth0/10.0.0.5".
    static std::string Interfaces(const std::vector<std::string>& joined);
};

}  // namespace velmaro::app
