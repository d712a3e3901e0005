/*
 * Checks how Par shares work among threads: Rows splits a row range into bands, and Tasks runs
 * separate indices. Bodies may run at the same time on several workers, so the tests gather
 * results through a mutex, atomics or slots that belong to one body each. Results are read right
 * after the call, which relies on it returning only once all the work is done. The worker count is
 * shared state that outlives a call, so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "core/imaging/Par.h"

namespace velmaro::imaging {
namespace {

class ParTest : public ::testing::Test {
protected:
    // Runs even when a fatal assertion ends the test early, so a raised worker count does not leak
    // into the next one.
    void TearDown() override { Par::SetThreads(1); }

    static std::vector<std::pair<int32_t, int32_t>> Bands(int32_t rows) {
        std::mutex mutex;
        std::vector<std::pair<int32_t, int32_t>> bands;
        Par::Rows(rows, [&](int32_t from, int32_t to) {
            // The lock is needed because bands may report from several threads at once. They
            // finish in no fixed order, hence the sort before returning.
            std::lock_guard lock(mutex);
            bands.emplace_back(from, to);
        });
        std::sort(bands.begin(), bands.end());
        return bands;
    }
};

TEST_F(ParTest, FewRowsOrOneWorkerRunInlineAsOneBand) {
    Par::SetThreads(8);
    // 63 rows stay in one band even with eight workers, so a body must not count on being split.
    EXPECT_EQ(Bands(63), (std::vector<std::pair<int32_t, int32_t>>{{0, 63}}));
    Par::SetThreads(1);
    EXPECT_EQ(Bands(1000), (std::vector<std::pair<int32_t, int32_t>>{{0, 1000}}));
}

TEST_F(ParTest, BandsCoverEveryRowOnceFourPerWorker) {
    Par::SetThreads(8);
    const auto bands = Bands(1000);
    ASSERT_EQ(bands.size(), 32u);
    for (size_t i = 0; i < bands.size(); ++i) {
        // Eight workers times four gives 32 bands, and 1000 / 32 rounds up to 32 rows each. The
        // last band starts at 31 * 32 = 992 and takes the 8 rows left.
        EXPECT_EQ(bands[i].first, static_cast<int32_t>(i) * 32);
    }
    EXPECT_EQ(bands.back(), std::make_pair(992, 1000));
}

TEST_F(ParTest, EmptyTrailingBandsAreSkipped) {
    Par::SetThreads(8);  // 32 chunks of 3 rows: the last ten start past row 65
    const auto bands = Bands(65);
    int32_t next = 0;
    for (const auto& [from, to] : bands) {
        // Each band must start where the one before ended, which rules out both gaps and overlaps.
        EXPECT_EQ(from, next);
        EXPECT_LT(from, to);
        next = to;
    }
    EXPECT_EQ(next, 65);
    // 65 rows in threes need 22 bands; the last holds only rows 63 and 64.
    EXPECT_EQ(bands.size(), 22u);
}

TEST_F(ParTest, BodyErrorReachesCallerWithItsKind) {
    Par::SetThreads(4);
    EXPECT_THROW(Par::Rows(500,
                           [](int32_t from, int32_t) {
                               // Every band but the first throws, so several errors may arise
                               // together, and the caller must still receive one with its own
                               // type.
                               if (from > 0) {
                                   throw InvalidDataError("bad row");
                               }
                           }),
                 InvalidDataError);
}

// Decode threads call the loop at the same time, and bodies may call it again.
TEST_F(ParTest, ConcurrentAndNestedCallsAllFinish) {
    Par::SetThreads(4);
    std::vector<std::vector<int>> rows(6, std::vector<int>(300, 0));
    std::vector<std::thread> callers;
    for (size_t t = 0; t < rows.size(); ++t) {
        callers.emplace_back([&rows, t] {
            Par::Rows(300, [&](int32_t from, int32_t to) {
                for (int32_t y = from; y < to; ++y) {
                    // Atomic because the inner bands may add to it from different workers. The
                    // outer slots need no lock, since each row of each caller is written by one
                    // body.
                    std::atomic<int> covered{0};
                    Par::Rows(100, [&](int32_t a, int32_t b) { covered += b - a; });
                    rows[t][y] = covered;
                }
            });
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    for (const auto& counts : rows) {
        EXPECT_EQ(counts, std::vector<int>(300, 100));
    }
}

TEST_F(ParTest, TasksRunEachIndexOnceAndPassErrorsOn) {
    for (const int32_t threads : {1, 4}) {
        Par::SetThreads(threads);
        for (const int32_t count : {0, 1, 3, 40}) {
            // A count of 0 gives an empty vector, so the check is then only that the call returns.
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            Par::Tasks(count, [&](int32_t i) { ++runs[static_cast<size_t>(i)]; });
            for (const auto& r : runs) {
                EXPECT_EQ(r.load(), 1) << threads << " workers, " << count << " tasks";
            }
        }
        EXPECT_THROW(Par::Tasks(6,
                                [](int32_t i) {
                                    if (i == 4) throw InvalidDataError("bad piece");
                                }),
                     InvalidDataError);
    }
}

// Two tasks on two workers run at the same time, not one after the other (as Rows
// would keep so few rows): each waits, bounded, until both have started.
TEST_F(ParTest, FewTasksStillSpreadOverTheWorkers) {
    Par::SetThreads(2);
    std::atomic<int> started{0};
    std::atomic<int> sawBoth{0};
    Par::Tasks(2, [&](int32_t) {
        ++started;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The time limit turns a one-after-the-other run into a failed test instead of a hang: the
        // first task would give up alone, and sawBoth would end at 1.
        while (started.load() < 2 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
        if (started.load() == 2) ++sawBoth;
    });
    EXPECT_EQ(sawBoth.load(), 2);
}

TEST_F(ParTest, ThreadsNeverBelowOne) {
    // Zero and negative counts are raised to 1, so the loops always have a worker to run on.
    Par::SetThreads(0);
    EXPECT_EQ(Par::Threads(), 1);
    Par::SetThreads(-3);
    EXPECT_EQ(Par::Threads(), 1);
}

}  // namespace
}  // namespace velmaro::imaging
