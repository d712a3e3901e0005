#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace velmaro::imaging {

// The row-parallel loop behind every per-pixel operation. The worker count is
// process-wide; the processing pipeline sets it once when it is created.
class Par {
public:
    using Body = std::function<void(int32_t fromRow, int32_t toRow)>;

    static int32_t Threads() { return threads_.load(std::memory_order_relaxed); }
    static void SetThreads(int32_t count);

    // Runs body over half-open row bands that cover 0..rows exactly once and
    // returns when all have run. A body's exception reaches the caller as thrown.
    static void Rows(int32_t rows, const Body& body);

    // Runs task(0) .. task(count - 1), each once and as a unit of its own, on the
    // same workers (a few large pieces that Rows would keep on one thread), and
    // returns when all have run. A task's exception reaches the caller as thrown.
    static void Tasks(int32_t count, const std::function<void(int32_t index)>& task);

private:
    static std::atomic<int32_t> threads_;
};

}  // namespace velmaro::imaging
