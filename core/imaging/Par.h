#pragma once

#include <atomic>
#include <cstddef>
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

// Runs body(i) for every pixel index i of a w x h plane, rows spread over the workers.
template <typename Body>
void EachIndex(int32_t w, int32_t h, const Body& body) {
    Par::Rows(h, [&](int32_t from, int32_t to) {
        for (size_t i = static_cast<size_t>(from) * static_cast<size_t>(w);
             i < static_cast<size_t>(to) * static_cast<size_t>(w); ++i) {
            body(i);
        }
    });
}

// Runs body(x, y, i) for every pixel of a w x h plane (i = y * w + x), rows spread over the workers.
template <typename Body>
void EachPixel(int32_t w, int32_t h, const Body& body) {
    Par::Rows(h, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            for (int32_t x = 0; x < w; ++x)
                body(x, y, static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x));
        }
    });
}

}  // namespace velmaro::imaging
