#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace velmaro::pipeline {

// Hands the freed heap back to the system once the heavy work (processing a
// photo, importing a card) has been idle for a moment. Photos processed one after
// another reuse the pages the one before touched instead of faulting them in and
// zeroing them again, while a program that has gone idle holds no more than before.
class IdleHeapTrim {
public:
    using Trim = std::function<void()>;

    // While one lives, heavy work is under way and the heap is kept.
    class Busy {
    public:
        explicit Busy(IdleHeapTrim& owner) : owner_(owner) { owner_.Begin(); }
        ~Busy() { owner_.End(); }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        IdleHeapTrim& owner_;
    };

    // Trims `delay` after the last work ended, unless more began meanwhile.
    explicit IdleHeapTrim(std::chrono::milliseconds delay, Trim trim = TrimHeap);
    ~IdleHeapTrim();
    IdleHeapTrim(const IdleHeapTrim&) = delete;
    IdleHeapTrim& operator=(const IdleHeapTrim&) = delete;

    static void TrimHeap();

private:
    using Clock = std::chrono::steady_clock;

    void Begin();
    void End();
    void Run(std::stop_token stop);

    const std::chrono::milliseconds delay_;
    const Trim trim_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int32_t running_ = 0;
    bool due_ = false;  // work ended and the heap was not trimmed since
    Clock::time_point lastEnd_;
    std::jthread thread_;
};

}  // namespace velmaro::pipeline
