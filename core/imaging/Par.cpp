/*
 * Spreads row bands or single tasks over a TBB arena sized to the process-wide worker count, and
 * runs small jobs directly on the calling thread.
 */
#include "core/imaging/Par.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

namespace velmaro::imaging {

std::atomic<int32_t> Par::threads_{1};

namespace {

// One arena per worker count, shared by every caller; the calling thread joins
// the work, so concurrent and nested calls cannot starve each other.
std::shared_ptr<tbb::task_arena> ArenaFor(int32_t threads) {
    static std::mutex mutex;
    static std::shared_ptr<tbb::task_arena> arena;
    std::lock_guard lock(mutex);
    if (!arena || arena->max_concurrency() != threads) {
        arena = std::make_shared<tbb::task_arena>(threads);
    }
    // The returned shared_ptr keeps this arena alive for its caller even if another call replaces
    // the static one after a change of worker count.
    return arena;
}

}  // namespace

void Par::SetThreads(int32_t count) {
    threads_.store(std::max(1, count), std::memory_order_relaxed);
}

void Par::Rows(int32_t rows, const Body& body) {
    const int32_t threads = Threads();
    // Also catches zero rows, so a body must accept an empty band.
    if (threads < 2 || rows < 64) {
        body(0, rows);
        return;
    }
    const int32_t chunks = std::min(4 * threads, rows);
    const int32_t band = (rows + chunks - 1) / chunks;
    auto arena = ArenaFor(threads);
    arena->execute([&] {
        tbb::parallel_for(
            0, chunks,
            [&](int32_t chunk) {
                const int32_t from = chunk * band;
                const int32_t to = std::min(from + band, rows);
                // Rounding the band up can leave late chunks empty: 100 rows on 4 threads give 16
                // chunks of 7, where chunk 14 gets 98..100 and chunk 15 would start at 105.
                if (from < to) {
                    body(from, to);
                }
            },
            tbb::simple_partitioner());
    });
}

void Par::Tasks(int32_t count, const std::function<void(int32_t index)>& task) {
    const int32_t threads = Threads();
    if (threads < 2 || count < 2) {
        for (int32_t i = 0; i < count; ++i) {
            task(i);
        }
        return;
    }
    auto arena = ArenaFor(threads);
    arena->execute([&] {
        // The simple partitioner splits down to single indices, so each task can go to a different
        // worker.
        tbb::parallel_for(
            0, count, [&](int32_t i) { task(i); }, tbb::simple_partitioner());
    });
}

}  // namespace velmaro::imaging
