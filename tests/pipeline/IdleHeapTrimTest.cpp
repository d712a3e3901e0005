#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/pipeline/IdleHeapTrim.h"

namespace velmaro::pipeline {
namespace {

using namespace std::chrono_literals;

// Counts the trims and notes whether work was under way at each.
struct TrimLog {
    std::mutex Mutex;
    std::condition_variable Changed;
    int Trims = 0;
    bool TrimmedWhileBusy = false;
    bool Busy = false;

    IdleHeapTrim::Trim Trim() {
        return [this] {
            std::lock_guard lock(Mutex);
            ++Trims;
            TrimmedWhileBusy = TrimmedWhileBusy || Busy;
            Changed.notify_all();
        };
    }
    void SetBusy(bool busy) {
        std::lock_guard lock(Mutex);
        Busy = busy;
    }
    // A guard against a hang, not a measure of speed.
    bool WaitForTrims(int count) {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, 60s, [&] { return Trims >= count; });
    }
};

// The heap is handed back once after each idle stretch, never while one piece of
// work of several at once is still under way.
TEST(IdleHeapTrim, TrimsOnceWhenTheLastWorkEnded) {
    TrimLog log;
    IdleHeapTrim trim(1ms, log.Trim());
    {
        std::optional<IdleHeapTrim::Busy> first(std::in_place, trim);
        log.SetBusy(true);
        { const IdleHeapTrim::Busy second(trim); }
        log.SetBusy(false);
        first.reset();
    }
    ASSERT_TRUE(log.WaitForTrims(1));
    { const IdleHeapTrim::Busy third(trim); }
    ASSERT_TRUE(log.WaitForTrims(2));
    std::lock_guard lock(log.Mutex);
    EXPECT_FALSE(log.TrimmedWhileBusy);
    EXPECT_EQ(log.Trims, 2);
}

// A trim still waiting for its moment keeps nobody from closing the processor, and
// nothing is trimmed on the way out.
TEST(IdleHeapTrim, ADueTrimDoesNotHoldUpTheEnd) {
    TrimLog log;
    {
        IdleHeapTrim trim(1h, log.Trim());
        const IdleHeapTrim::Busy work(trim);
    }
    EXPECT_EQ(log.Trims, 0);
}

}  // namespace
}  // namespace velmaro::pipeline
