/*
 * Checks how ImportQueue orders, shares, cancels and budgets its decodes. In most tests a
 * ScriptedLoader takes the decoder's place: a worker thread enters Load, is recorded as started
 * and blocks there until the test releases its path. A test can thus hold the only worker,
 * rearrange the waiting paths, release everything and compare the order of starts. The budget
 * tests count results in units of ScriptedBytes, and the last test runs the real importer on
 * files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "TestImages.h"
#include "core/import/ImportQueue.h"
#include "core/import/Importer.h"
#include "support/TempDir.h"

namespace velmaro::imports {
namespace {

using namespace std::chrono_literals;

// Stands in for the decoder so that tests decide when each decode may finish.
// Paths starting with "fail" throw the importer's invalid-data error.
class ScriptedLoader {
public:
    // The returned function keeps a pointer to this object, so the ScriptedLoader must outlive the
    // queue. The tests declare it before the queue, which is then destroyed first.
    ImportQueue::Loader Loader() {
        return [this](const std::string& path, const ImportOptions&) { return Load(path); };
    }

    // Runs on the queue's worker threads. The start is recorded before the wait, so WaitStarted
    // can see a decode that is still blocked, and a path decoded twice appears twice in started_.
    ImportResult Load(const std::string& path) {
        std::unique_lock lock(mutex_);
        started_.push_back(path);
        changed_.notify_all();
        // Waiting gives up the mutex, so other workers can enter Load and the test can call
        // Release. There is no timeout: a path that is never released blocks its worker for good.
        changed_.wait(lock, [&] { return releaseAll_ || released_.count(path) != 0; });
        if (path.rfind("fail", 0) == 0) {
            throw InvalidDataError("çözülemedi: " + path);
        }
        return ImportResult{imaging::SourceImage(100, 100, std::vector<uint8_t>(100 * 100 * 4)),
                            SourceFormat::Png,
                            path,
                            std::string(64, '0'),
                            0,
                            100,
                            100,
                            false,
                            0.0,
                            1,
                            std::nullopt,
                            std::nullopt};
    }

    // The timeout turns a decode that never starts into a failure instead of a hang. ASSERT_TRUE
    // leaves only this helper, so the calling test goes on after a timeout.
    void WaitStarted(const std::string& path) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 30s, [&] { return Count(path) > 0; })) << path;
    }
    // A release stays in force: it may come before the decode starts, and a second decode of the
    // same path then passes without waiting.
    void Release(const std::string& path) {
        std::lock_guard lock(mutex_);
        released_.insert(path);
        changed_.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard lock(mutex_);
        releaseAll_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int Loads(const std::string& path) {
        std::lock_guard lock(mutex_);
        return Count(path);
    }

private:
    // The caller must hold mutex_. Locking it here would deadlock, since std::mutex cannot be
    // locked twice by one thread.
    int Count(const std::string& path) const {
        return static_cast<int>(std::count(started_.begin(), started_.end(), path));
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::set<std::string> released_;
    bool releaseAll_ = false;
};

// With a single worker the decodes run one after another, so a test can compare the complete order
// of starts.
ImportQueueSettings OneWorker(std::vector<std::string> priorityPaths = {}) {
    ImportQueueSettings settings;
    settings.Threads = 1;
    settings.PriorityPaths = std::move(priorityPaths);
    return settings;
}

// Get is a request as well as a lookup, so under a small budget this loop also lets the read-ahead
// go on. Each path has its own 30 seconds.
void WaitAll(ImportQueue& queue, const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        ASSERT_TRUE(queue.Get(path)->WaitFor(30s)) << path;
    }
}

TEST(ImportQueueTest, RecommendedConcurrencyFollowsMemoryAndProcessors) {
    constexpr int64_t GiB = int64_t{1} << 30;
    struct Case {
        int32_t processors;
        int64_t bytes;
        int32_t expected;
    };
    // With enough memory the expected values are one less than the processors, held between 1 and
    // 6: 3 give 2, 8 give 6 instead of 7, and 0 or 1 give 1. With 2 GiB or less the answer is 1,
    // even for 32 processors.
    const Case cases[] = {{8, 16 * GiB, 6},  {4, 3 * GiB, 3}, {8, 2 * GiB, 1},  {32, 2 * GiB, 1}, {1, 64 * GiB, 1},
                          {32, 64 * GiB, 6}, {8, GiB, 1},     {0, 16 * GiB, 1}, {3, 16 * GiB, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(ImportQueue::RecommendedConcurrency(c.processors, c.bytes), c.expected)
            << c.processors << " cpus, " << c.bytes << " bytes";
    }
    // This overload measures the machine the test runs on, so only the range can be checked.
    const int32_t here = ImportQueue::RecommendedConcurrency();
    EXPECT_GE(here, 1);
    EXPECT_LE(here, 6);
}

TEST(ImportQueueTest, PriorityPathsFirstThenLatestRequestFirst) {
    ScriptedLoader loader;
    ImportQueue queue({"A", "B", "C"}, OneWorker({"C"}), loader.Loader());
    // The only worker is now blocked in C, so the requests below take effect before it picks its
    // next path. B was asked for last and comes next, then D, and A, which was only queued, comes
    // last.
    loader.WaitStarted("C");
    queue.Get("D");
    queue.Prioritize("B");  // the latest request outranks D
    loader.ReleaseAll();
    WaitAll(queue, {"A", "B", "C", "D"});
    EXPECT_EQ(loader.Started(), (std::vector<std::string>{"C", "B", "D", "A"}));
}

TEST(ImportQueueTest, PrioritizeOrderKeepsTheGivenOrder) {
    ScriptedLoader loader;
    ImportQueue queue({"X", "A", "B", "C"}, OneWorker(), loader.Loader());
    loader.WaitStarted("X");
    // Prioritizing B and then A one by one would put A first, as the later request. The unknown
    // path is skipped, whereas Get would add it to the queue.
    queue.PrioritizeOrder({"B", "unknown", "A"});
    queue.Prioritize("X");  // already running: left alone
    loader.ReleaseAll();
    WaitAll(queue, {"X", "A", "B", "C"});
    EXPECT_EQ(loader.Started(), (std::vector<std::string>{"X", "B", "A", "C"}));
    EXPECT_EQ(loader.Loads("unknown"), 0);
}

TEST(ImportQueueTest, EachPathDecodesOnceAndSharesItsFuture) {
    ScriptedLoader loader;
    loader.ReleaseAll();
    ImportQueue queue({"A", "A", "B"}, OneWorker(), loader.Loader());
    // A path has one future, whether its decode is still waiting or, as checked below, already
    // finished.
    const auto first = queue.Get("A");
    EXPECT_EQ(first, queue.Get("A"));
    const auto result = first->Wait();
    EXPECT_EQ(result->Path, "A");
    EXPECT_EQ(queue.Get("A"), first);
    WaitAll(queue, {"B"});
    EXPECT_EQ(loader.Loads("A"), 1);
    EXPECT_EQ(loader.Loads("B"), 1);
}

TEST(ImportQueueTest, AFailedLoadCarriesItsErrorAndOthersGoOn) {
    ScriptedLoader loader;
    loader.ReleaseAll();
    ImportQueue queue({"fail.jpg", "good.jpg"}, OneWorker(), loader.Loader());
    const auto failed = queue.Get("fail.jpg");
    EXPECT_THROW(failed->Wait(), InvalidDataError);
    EXPECT_EQ(failed->GetStatus(), ImportFuture::Status::Failed);
    // There is only one worker, so this result also proves that the thread survived the exception
    // of the failed decode.
    EXPECT_EQ(queue.Get("good.jpg")->Wait()->Path, "good.jpg");
}

TEST(ImportQueueTest, CancelEndsPendingRunningAndNewRequests) {
    ScriptedLoader loader;
    ImportQueue queue({"X", "A"}, OneWorker(), loader.Loader());
    loader.WaitStarted("X");
    const auto running = queue.Get("X");
    const auto pending = queue.Get("A");
    queue.Cancel();
    // X still blocks the worker here, so Cancel itself must have completed the pending future
    // before it returned.
    EXPECT_EQ(pending->GetStatus(), ImportFuture::Status::Cancelled);
    try {
        pending->Wait();
        ADD_FAILURE() << "a cancelled decode must not give a result";
    } catch (const OperationCancelledError& error) {
        EXPECT_STREQ(error.what(), "kod çözme iptal edildi");
    }
    // A request made after Cancel gets a future that is already cancelled, and its path never
    // reaches the loader.
    const auto unknown = queue.Get("D");
    EXPECT_EQ(unknown->GetStatus(), ImportFuture::Status::Cancelled);
    loader.ReleaseAll();
    ASSERT_TRUE(running->WaitFor(30s));
    // The loader did return a result for X, but Cancel came first, so the future ends as cancelled
    // and the result is not handed out.
    EXPECT_EQ(running->GetStatus(), ImportFuture::Status::Cancelled);
    // The queue is shut down before the starts are read, so that a late decode of A or D could not
    // be missed.
    queue.Dispose();
    EXPECT_EQ(loader.Started(), std::vector<std::string>{"X"});
}

TEST(ImportQueueTest, CancelReachesEveryWaiterWhenOneExecutorFails) {
    const auto closed = [](std::function<void()>) { throw std::runtime_error("event loop closed"); };
    const auto inline_ = [](std::function<void()> work) { work(); };
    // Runs once with an explicit Cancel and once with only the destructor, which has to cancel the
    // pending decodes by itself.
    for (const bool byDestructor : {false, true}) {
        ScriptedLoader loader;
        bool notified = false;
        std::shared_ptr<ImportFuture> a, b;
        // Declared outside the queue's scope because the destructor waits for the running decode
        // of X. The test thread is busy in that destructor, so another thread has to release X,
        // and it is joined after the scope.
        std::thread releaser;
        {
            ImportQueue queue({"X", "A", "B"}, OneWorker(), loader.Loader());
            loader.WaitStarted("X");
            a = queue.Get("A");
            b = queue.Get("B");
            // A comes before B in the queue and has the failing executor, so a cancellation that
            // stopped at the first exception would leave B without its notification.
            a->OnDone(closed, [] {});
            b->OnDone(inline_, [&] { notified = true; });
            // X, the running decode, ends only once A and B were cancelled while pending.
            releaser = std::thread([&] {
                a->WaitFor(30s);
                loader.ReleaseAll();
            });
            if (!byDestructor) {
                // Cancel passes the executor's exception on to its caller. The destructor must
                // keep it to itself, because an exception that leaves a destructor ends the
                // process.
                EXPECT_THROW(queue.Cancel(), std::runtime_error);
            }
        }  // the destructor cancels too, and never ends the process
        releaser.join();
        EXPECT_EQ(a->GetStatus(), ImportFuture::Status::Cancelled) << byDestructor;
        EXPECT_EQ(b->GetStatus(), ImportFuture::Status::Cancelled) << byDestructor;
        EXPECT_TRUE(notified) << byDestructor;
    }
}

// Must match the image built in ScriptedLoader::Load, 40000 bytes, because the budgets below are
// meant to hold a whole number of results.
constexpr int64_t ScriptedBytes = 100 * 100 * 4;  // the pixels of one scripted result

// Every result alive counts against the budget, also one handed out long ago: a
// decode makes room by dropping the least recently used result that nobody holds
// any more, never one a caller still holds.
TEST(ImportQueueTest, ResultsACallerHoldsCountAndStay) {
    ScriptedLoader loader;
    ImportQueueSettings settings = OneWorker();
    settings.RetainedBytes = 2 * ScriptedBytes;
    ImportQueue queue({"A", "B", "C"}, settings, loader.Loader());
    // Releasing one path at a time makes sure that A is held before B and C are decoded.
    loader.Release("A");
    const auto heldA = queue.Get("A")->Wait();  // asked for first, and still held
    loader.Release("B");
    // The returned pointer dies at the end of the statement, so B has been asked for but is held
    // by nobody, and it may be dropped to make room for C.
    queue.Get("B")->Wait();
    loader.Release("C");
    queue.Get("C")->Wait();
    // X was not in the queue's list, so this adds it. The budget holds two results: A is the least
    // recently used but still held, so C has to go.
    queue.Get("X");
    loader.WaitStarted("X");
    // To fit beside A, X took the place of C, the result nobody held.
    EXPECT_EQ(queue.Get("C")->GetStatus(), ImportFuture::Status::Pending);
    EXPECT_EQ(queue.Get("A")->GetStatus(), ImportFuture::Status::Succeeded);
    loader.ReleaseAll();
    WaitAll(queue, {"A", "C", "X"});
    EXPECT_EQ(loader.Loads("A"), 1);
    // The Get of C above asked for the dropped result again, which caused its second decode.
    EXPECT_EQ(loader.Loads("C"), 2);
    EXPECT_EQ(heldA->Path, "A");
}

// The read-ahead waits while the results a caller holds fill the budget, and goes
// on as soon as the caller lets go of one.
TEST(ImportQueueTest, ReadAheadGoesOnWhenACallerLetsGo) {
    ScriptedLoader loader;
    loader.ReleaseAll();
    std::atomic<bool> bothHeld{false};
    std::atomic<bool> startedWhileHeld{false};
    ImportQueueSettings settings = OneWorker();
    settings.RetainedBytes = 2 * ScriptedBytes;
    // Wraps the scripted loader to note, on the worker thread, whether C started while the test
    // held both results. The flags are atomic because both threads use them.
    ImportQueue queue({"A", "B", "C"}, settings, [&](const std::string& path, const ImportOptions&) {
        if (path == "C") startedWhileHeld = bothHeld.load();
        return loader.Load(path);
    });
    auto heldA = queue.Get("A")->Wait();
    const auto heldB = queue.Get("B")->Wait();
    bothHeld = true;
    EXPECT_EQ(loader.Loads("C"), 0);
    // Cleared before the reset, because the worker may start C as soon as A is let go, and a flag
    // still set would then report a false failure.
    bothHeld = false;
    // No call to the queue follows, only a wait on the loader, so letting go of the result must
    // itself wake the read-ahead.
    heldA.reset();
    loader.WaitStarted("C");
    EXPECT_FALSE(startedWhileHeld);
    EXPECT_EQ(loader.Started(), (std::vector<std::string>{"A", "B", "C"}));
}

// The read-ahead never drops a result nobody has asked for yet: once such results
// fill the budget it waits for a request instead of decoding on. A request for a
// later path still runs at once; every frame was decoded exactly once, those
// decoded ahead in their queued order.
TEST(ImportQueueTest, ReadAheadDecodesEachFrameOnceWithinTheBudget) {
    for (const int32_t threads : {1, 3}) {
        ScriptedLoader loader;
        loader.ReleaseAll();
        ImportQueueSettings settings;
        settings.Threads = threads;
        settings.RetainedBytes = 2 * ScriptedBytes;
        const std::vector<std::string> paths{"P0", "P1", "P2", "P3", "P4", "P5", "P6"};
        ImportQueue queue(paths, settings, loader.Loader());
        loader.WaitStarted("P1");
        // P0 and P1 may already fill the budget of two, yet P6 runs and neither is dropped for it,
        // since each path is decoded only once. The other paths are then requested in their queued
        // order.
        ASSERT_TRUE(queue.Get("P6")->WaitFor(30s)) << threads;
        WaitAll(queue, {paths.begin(), paths.end() - 1});
        for (const auto& path : paths)
            EXPECT_EQ(loader.Loads(path), 1) << path << " with " << threads << " threads";
        // Several workers may start their decodes in varying order, so with three threads only the
        // number of decodes is checked.
        if (threads == 1) {
            EXPECT_EQ(loader.Started(), (std::vector<std::string>{"P0", "P1", "P6", "P2", "P3", "P4", "P5"}));
        }
    }
}

// A path raised while the read-ahead is full still runs next: it takes the place
// of the least wanted result decoded ahead, which a later request decodes again.
TEST(ImportQueueTest, ARaisedPathDisplacesTheLeastWantedReadAhead) {
    ScriptedLoader loader;
    loader.ReleaseAll();
    ImportQueueSettings settings = OneWorker();
    settings.RetainedBytes = 2 * ScriptedBytes;
    const std::vector<std::string> paths{"P0", "P1", "P2", "P3", "P4"};
    ImportQueue queue(paths, settings, loader.Loader());
    loader.WaitStarted("P1");
    // Unlike the Get of P6 in the test before, raising a path drops a result decoded ahead. P0 and
    // P1 fill the budget, and P1, the later in the queue, makes room for P4.
    queue.Prioritize("P4");
    loader.WaitStarted("P4");
    WaitAll(queue, paths);
    const std::vector<std::string> started = loader.Started();
    // Only the first three starts are compared. Where the second decode of P1 falls among P2 and
    // P3 is left open.
    EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 3),
              (std::vector<std::string>{"P0", "P1", "P4"}));
    EXPECT_EQ(loader.Loads("P1"), 2);  // dropped for P4 before anyone asked for it
    for (const char* path : {"P0", "P2", "P3", "P4"})
        EXPECT_EQ(loader.Loads(path), 1) << path;
}

TEST(ImportQueueTest, ContinuationsRunThroughTheCallersExecutor) {
    ScriptedLoader loader;
    ImportQueue queue({"A"}, OneWorker(), loader.Loader());
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    // Stores the work instead of running it, as an event loop would. It may be called on the
    // decode thread, hence the mutex.
    const auto post = [&](std::function<void()> work) {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(work));
    };
    bool ran = false;
    queue.Get("A")->OnDone(post, [&] { ran = true; });
    loader.ReleaseAll();
    queue.Get("A")->Wait();
    // Wait can return before the decode thread has posted the continuation. Dispose ends that
    // thread, so posted can then be read without the lock.
    queue.Dispose();
    EXPECT_FALSE(ran);  // the decode thread only posted it
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    EXPECT_TRUE(ran);
}

// Lists the name and nice value of this process's decode threads, read from Linux's /proc. A
// thread counts as one by the start of its name.
std::vector<std::pair<std::string, int>> DecodeThreads() {
    std::vector<std::pair<std::string, int>> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("velmaro-dec", 0) == 0) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // Fields after the closing parenthesis of the name: state is field 3, nice field 19.
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::string field;
            for (int i = 3; i <= 19; ++i) {
                fields >> field;
            }
            threads.emplace_back(name, std::stoi(field));
        }
    }
    // Directory entries come in no fixed order. Sorting by name matches the worker index only for
    // single digits, as velmaro-dec-10 would come before velmaro-dec-2.
    std::sort(threads.begin(), threads.end());
    return threads;
}

TEST(ImportQueueTest, WorkersAreNamedAndBelowNormalPriority) {
    ScriptedLoader loader;
    ImportQueueSettings settings;
    settings.Threads = 3;
    {
        ImportQueue queue({"A", "B", "C"}, settings, loader.Loader());
        for (const char* path : {"A", "B", "C"}) {
            // Once all three decodes are blocked in the loader, three workers exist at the same
            // time and have reached their work.
            loader.WaitStarted(path);
        }
        const auto threads = DecodeThreads();
        ASSERT_EQ(threads.size(), 3u);
        for (size_t i = 0; i < threads.size(); ++i) {
            EXPECT_EQ(threads[i].first, "velmaro-dec-" + std::to_string(i));
            // On Linux a higher nice value means a lower priority, and 0 is the normal one.
            EXPECT_GT(threads[i].second, 0) << threads[i].first;
        }
        loader.ReleaseAll();
    }
    EXPECT_TRUE(DecodeThreads().empty());
}

TEST(ImportQueueTest, DecodesRealFilesThroughTheImporter) {
    testing::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        const auto path = dir / ("f" + std::to_string(i) + ".png");
        // The widths 10, 20 and 30 tell the files apart, so a result delivered to the wrong path
        // would be noticed.
        testing::WriteFile(path, testing::EncodePng(testing::Quadrants(10 * i, 8)));
        paths.push_back(path.string());
    }
    paths.push_back((dir / "missing.jpg").string());
    ImportQueueSettings settings;
    settings.Threads = 2;
    // No loader is passed, so the queue uses its default one. The missing file does not disturb
    // the constructor and shows its error only through its own future.
    ImportQueue queue(paths, settings);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(queue.Get(paths[i - 1])->Wait()->Image.Width(), 10 * i);
    }
    EXPECT_THROW(queue.Get(paths[3])->Wait(), InvalidDataError);
}

}  // namespace
}  // namespace velmaro::imports
