#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/import/ImportFuture.h"
#include "core/import/ImportOptions.h"
#include "core/import/ImportResult.h"

namespace velmaro::imports {

struct ImportQueueSettings {
    std::optional<ImportOptions> Options;  // all true when none
    std::optional<int32_t> Threads;        // RecommendedConcurrency when none
    std::vector<std::string> PriorityPaths;
    // Decoded pixels alive at once: the results the queue keeps for later requests,
    // the results it handed out that someone still holds, and the decodes running.
    // A decode starts only when it fits; to make room the queue drops the least
    // recently used result that nobody holds any more, which a later request decodes
    // again. Decoding ahead of the requests waits for room, so each result nobody has
    // asked for yet is decoded only once; a requested decode always runs.
    int64_t RetainedBytes = int64_t{1} << 30;

    bool operator==(const ImportQueueSettings&) const = default;
};

// Decodes the sources of a card's frames on a few low-priority background
// threads, always the most recently requested path first.
class ImportQueue {
public:
    using Loader = std::function<ImportResult(const std::string& path, const ImportOptions& options)>;

    // Workers that fit the memory (1.5 GiB kept free, 260 MiB per decode), at
    // most processors - 1 and at most 6, at least 1.
    static int32_t RecommendedConcurrency(std::optional<int32_t> processors = {},
                                          std::optional<int64_t> availableBytes = {});

    // Queues every path (first path first, priority paths before all) and starts the threads.
    explicit ImportQueue(const std::vector<std::string>& paths, ImportQueueSettings settings = {},
                         Loader loader = DefaultLoader());
    ~ImportQueue();
    ImportQueue(const ImportQueue&) = delete;
    ImportQueue& operator=(const ImportQueue&) = delete;

    // The path's future; an unknown path is queued to run next.
    std::shared_ptr<ImportFuture> Get(const std::string& path);
    // Moves one path to the front (queues it when unknown).
    void Prioritize(const std::string& path);
    // Moves several known paths to the front, the first ending first.
    void PrioritizeOrder(const std::vector<std::string>& paths);
    // Stops for good: pending futures end cancelled, running decodes end cancelled.
    void Cancel();
    // Cancels and waits up to ten seconds for the threads; later ones finish on their own.
    void Dispose();

    static Loader DefaultLoader();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

}  // namespace velmaro::imports
