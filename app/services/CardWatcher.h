#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/DateTimeOffset.h"
#include "platform/RemovableVolumes.h"

namespace velmaro::app {

// A memory card or the hot folder, as the operator sees it.
struct CardSource {
    std::string Key;      // "vol:<mount point>" for a removable volume, "hot:<folder>" for the hot folder
    std::string Label;    // shown to the operator
    std::string ScanDir;  // the source's "DCIM" folder
    bool Removable = false;

    bool operator==(const CardSource&) const = default;
};

// One frame of a source: its main file and, for a RAW file, the JPEG twin.
struct CardFrame {
    std::string Path;  // full path of the main file
    std::string Name;  // its file name
    DateTimeOffset MtimeUtc;
    int64_t Size = 0;
    std::optional<std::string> Companion;  // full path of the other file of a RAW + JPEG pair

    bool operator==(const CardFrame&) const = default;
};

std::string ToText(const CardSource& source);
std::string ToText(const CardFrame& frame);

// The last frame used from a card in an earlier job: its time and file name.
using CardBoundary = std::pair<DateTimeOffset, std::string>;

// When the watcher polls: first after First, then every Every.
struct CardPollTiming {
    std::chrono::milliseconds First{300};
    std::chrono::milliseconds Every{1000};
};

// Watches for memory cards and the hot folder: a poll first after 300 ms, then
// every second, on its own thread. A source appears when its "DCIM" folder does
// and disappears with it; a source is known by its key, so a label that changes
// raises nothing. Events are raised on the watcher's thread, outside its lock;
// subscribers hand them to the interface thread themselves.
class CardWatcher {
public:
    struct Events {
        std::function<void(const CardSource&)> Inserted;
        std::function<void(const CardSource&)> Removed;
    };
    using VolumeLister = std::function<std::vector<platform::RemovableVolume>()>;
    using Timing = CardPollTiming;

    // Without a hot folder only removable volumes are watched.
    CardWatcher(std::optional<std::string> hotFolder, Events events, VolumeLister volumes = SystemVolumes(),
                Timing timing = {});
    // Disposes.
    ~CardWatcher();
    CardWatcher(const CardWatcher&) = delete;
    CardWatcher& operator=(const CardWatcher&) = delete;

    // One scan and its events; returns at once while another poll runs or after Dispose.
    void Poll();
    // The hot folder first (when it holds "DCIM"), then every removable volume
    // whose root holds "DCIM". A volume that cannot be read is skipped.
    std::vector<CardSource> Scan() const;
    // Stops the timer and waits for a poll in flight, so no event follows.
    // Not from the watcher's own events.
    void Dispose();

    // The supported frame files under folder, sub-folders included: names that
    // begin with "." and unreadable folders are skipped, files of one folder and
    // stem (ASCII case ignored) are one frame, a RAW file taking its first twin
    // as companion; ordered by time, then name. IoError when folder cannot be read.
    static std::vector<CardFrame> ListFrames(const std::filesystem::path& folder);
    // True without a boundary, for a later time, or for the same time and a
    // name ordinally after the boundary's.
    static bool IsNew(const CardFrame& frame, const std::optional<CardBoundary>& boundary);

    static VolumeLister SystemVolumes();

private:
    void Run(std::stop_token stop);

    const std::optional<std::string> hotFolder_;
    const Events events_;
    const VolumeLister volumes_;
    const Timing timing_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> disposed_{false};
    std::mutex knownMutex_;
    std::map<std::string, CardSource> known_;
    std::jthread timer_;
};

}  // namespace velmaro::app
