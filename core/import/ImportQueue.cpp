#include "core/import/ImportQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/import/Importer.h"
#include "platform/CurrentThread.h"
#include "platform/MachineResources.h"

namespace velmaro::imports {

namespace {

constexpr int64_t KeptFreeBytes = 1610612736;  // 1.5 GiB
constexpr int64_t BytesPerDecode = 272629760;  // 260 MiB
constexpr int32_t MaxWorkers = 6;
constexpr int64_t InitialCounter = 4611686018427387903;  // 2^62 - 1
constexpr int64_t PriorityPathBonus = 1000000;
constexpr auto DisposeTimeout = std::chrono::seconds(10);

int64_t PixelBytes(const ImportResult& result) {
    if (const auto* rgba = result.Image.Rgba8()) {
        return static_cast<int64_t>(rgba->size());
    }
    return static_cast<int64_t>(result.Image.Rgb16()->size() * sizeof(uint16_t));
}

}  // namespace

struct ImportQueue::Shared {
    struct Item {
        std::string path;
        std::shared_ptr<ImportFuture> future;  // null once its result was dropped for memory
        int64_t priority = 0;
        bool started = false;
        bool claimed = false;       // the future was handed out: someone waits for this result
        int64_t retainedBytes = 0;  // of a result the queue keeps
        uint64_t lastUse = 0;
    };

    Loader loader;
    ImportOptions options;
    int64_t budget = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<std::string, std::unique_ptr<Item>> items;
    std::vector<Item*> pending;
    int64_t counter = InitialCounter;
    bool cancelled = false;
    std::atomic<bool> cancelSignal{false};
    int64_t retained = 0;
    uint64_t useClock = 0;
    // The read-ahead: results decoded before anyone asked for them, and decodes
    // running for nobody yet, each of those counted at the largest result so far.
    int64_t unclaimedBytes = 0;
    int32_t runningReadAhead = 0;
    int64_t largestResult = 0;

    std::condition_variable exited;
    std::vector<bool> finished;

    // Everything below runs with the mutex held.
    Item& Add(const std::string& path) {
        auto item = std::make_unique<Item>();
        item->path = path;
        return *items.emplace(path, std::move(item)).first->second;
    }

    void Enqueue(Item& item, int64_t priority) {
        item.future = std::make_shared<ImportFuture>();
        item.priority = priority;
        item.started = false;
        item.claimed = false;
        pending.push_back(&item);
    }

    void Claim(Item& item) {
        if (item.claimed) return;
        item.claimed = true;
        unclaimedBytes -= item.retainedBytes;
        wake.notify_all();
    }

    std::shared_ptr<ImportFuture> GetLocked(const std::string& path) {
        auto found = items.find(path);
        if (found != items.end() && found->second->future) {
            found->second->lastUse = ++useClock;
            Claim(*found->second);
            return found->second->future;
        }
        if (cancelled) {
            auto future = std::make_shared<ImportFuture>();
            future->SetCancelled();
            return future;
        }
        Item& item = found != items.end() ? *found->second : Add(path);
        Enqueue(item, ++counter);
        item.claimed = true;
        wake.notify_all();
        return item.future;
    }

    // Decoding ahead of the requests stops while its results fill the budget, so
    // nothing decoded ahead is dropped before it is asked for, unless a path raised
    // above it takes its place.
    bool ReadAheadHasRoom() const { return unclaimedBytes + runningReadAhead * largestResult < budget; }

    // The kept result that nobody has asked for yet of the smallest priority.
    Item* LeastWantedReadAhead() const {
        Item* least = nullptr;
        for (const auto& [path, item] : items) {
            if (item->retainedBytes > 0 && !item->claimed && (least == nullptr || item->priority < least->priority)) {
                least = item.get();
            }
        }
        return least;
    }

    // The pending item to decode next: the one of the largest priority (the earliest
    // on ties). While the read-ahead is full, only a requested item or one that
    // outranks a result decoded ahead qualifies.
    std::vector<Item*>::iterator Next() {
        const bool room = ReadAheadHasRoom();
        const Item* least = room ? nullptr : LeastWantedReadAhead();
        auto qualifies = [&](const Item* item) {
            return room || item->claimed || (least != nullptr && item->priority > least->priority);
        };
        auto best = pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (qualifies(*it) && (best == pending.end() || (*it)->priority > (*best)->priority)) {
                best = it;
            }
        }
        return best;
    }

    Item* TakeNext() {
        const auto best = Next();
        Item* item = *best;
        if (!item->claimed && !ReadAheadHasRoom()) {
            Drop(*LeastWantedReadAhead());
        }
        pending.erase(best);
        item->started = true;
        return item;
    }

    // Forgets a kept result; a later request decodes the path again.
    void Drop(Item& item) {
        retained -= item.retainedBytes;
        if (!item.claimed) unclaimedBytes -= item.retainedBytes;
        item.retainedBytes = 0;
        item.future.reset();
        item.started = false;
    }

    // Keeps the new result and drops the least recently used results already handed
    // out beyond the budget.
    void Retain(Item& item, int64_t bytes) {
        item.retainedBytes = bytes;
        item.lastUse = ++useClock;
        retained += bytes;
        if (!item.claimed) unclaimedBytes += bytes;
        while (retained > budget) {
            Item* oldest = nullptr;
            for (auto& [path, other] : items) {
                if (other.get() != &item && other->retainedBytes > 0 && other->claimed &&
                    (oldest == nullptr || other->lastUse < oldest->lastUse)) {
                    oldest = other.get();
                }
            }
            if (oldest == nullptr) {
                break;
            }
            Drop(*oldest);
        }
    }

    void DecodeOne(std::unique_lock<std::mutex>& lock, Item& item) {
        const std::string path = item.path;
        const std::shared_ptr<ImportFuture> future = item.future;
        const int32_t readAhead = item.claimed ? 0 : 1;
        runningReadAhead += readAhead;
        lock.unlock();
        std::shared_ptr<const ImportResult> result;
        std::exception_ptr error;
        try {
            result = std::make_shared<const ImportResult>(loader(path, options));
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        runningReadAhead -= readAhead;
        const bool dropped = cancelSignal.load();
        if (result && !dropped) {
            largestResult = std::max(largestResult, PixelBytes(*result));
            if (item.future == future) {
                Retain(item, PixelBytes(*result));
            }
        }
        wake.notify_all();  // the read-ahead may have room again
        lock.unlock();
        try {
            if (error) {
                std::rethrow_exception(error);
            }
            if (dropped) {
                future->SetCancelled();
            } else {
                future->SetResult(std::move(result));
            }
        } catch (...) {
            future->SetError(std::current_exception());
        }
        lock.lock();
    }

    void Work(size_t index) {
        try {
            platform::SetCurrentThreadName("velmaro-dec-" + std::to_string(index));
            platform::LowerCurrentThreadPriority();
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [this] { return cancelled || Next() != pending.end(); });
                if (cancelled) {
                    break;
                }
                DecodeOne(lock, *TakeNext());
            }
        } catch (...) {
            // Nothing may escape a thread; the queue's futures already carry every load error.
        }
        std::lock_guard lock(mutex);
        finished[index] = true;
        exited.notify_all();
    }
};

int32_t ImportQueue::RecommendedConcurrency(std::optional<int32_t> processors, std::optional<int64_t> availableBytes) {
    const int64_t cpus = processors.value_or(platform::LogicalProcessorCount());
    const int64_t memory = availableBytes.value_or(platform::AvailableMemoryBytes());
    int64_t n = (memory - KeptFreeBytes) / BytesPerDecode;
    n = std::max<int64_t>(1, n);
    n = std::min(n, cpus - 1);
    return n <= 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(n, MaxWorkers));
}

ImportQueue::Loader ImportQueue::DefaultLoader() {
    return [](const std::string& path, const ImportOptions& options) { return Importer::Load(path, options); };
}

ImportQueue::ImportQueue(const std::vector<std::string>& paths, ImportQueueSettings settings, Loader loader)
    : shared_(std::make_shared<Shared>()) {
    shared_->loader = std::move(loader);
    shared_->options = settings.Options.value_or(ImportOptions{});
    shared_->budget = settings.RetainedBytes;
    const int32_t workers = std::max(1, settings.Threads.value_or(RecommendedConcurrency()));
    const std::unordered_set<std::string> priority(settings.PriorityPaths.begin(), settings.PriorityPaths.end());
    {
        std::lock_guard lock(shared_->mutex);
        const int64_t count = static_cast<int64_t>(paths.size());
        for (int64_t i = 0; i < count; ++i) {
            const std::string& path = paths[static_cast<size_t>(i)];
            if (shared_->items.count(path) != 0) {
                continue;
            }
            shared_->Enqueue(shared_->Add(path), count - i + (priority.count(path) != 0 ? PriorityPathBonus : 0));
        }
        shared_->finished.assign(static_cast<size_t>(workers), false);
    }
    for (int32_t i = 0; i < workers; ++i) {
        threads_.emplace_back([shared = shared_, i] { shared->Work(static_cast<size_t>(i)); });
    }
}

ImportQueue::~ImportQueue() {
    try {
        Dispose();
    } catch (...) {
        // A waiter's failing executor is no reason to end the process.
    }
}

std::shared_ptr<ImportFuture> ImportQueue::Get(const std::string& path) {
    std::lock_guard lock(shared_->mutex);
    return shared_->GetLocked(path);
}

void ImportQueue::Prioritize(const std::string& path) {
    std::lock_guard lock(shared_->mutex);
    const auto found = shared_->items.find(path);
    if (found == shared_->items.end() || !found->second->future) {
        shared_->GetLocked(path);
    } else if (!found->second->started) {
        found->second->priority = ++shared_->counter;
        shared_->wake.notify_all();  // it may now outrank a result decoded ahead
    }
}

void ImportQueue::PrioritizeOrder(const std::vector<std::string>& paths) {
    std::lock_guard lock(shared_->mutex);
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        const auto found = shared_->items.find(*path);
        if (found != shared_->items.end() && found->second->future && !found->second->started) {
            found->second->priority = ++shared_->counter;
        }
    }
    shared_->wake.notify_all();
}

void ImportQueue::Cancel() {
    std::vector<std::shared_ptr<ImportFuture>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->cancelled = true;
        for (Shared::Item* item : shared_->pending) {
            dropped.push_back(item->future);
        }
        shared_->pending.clear();
        shared_->wake.notify_all();
    }
    shared_->cancelSignal = true;
    // Every waiter hears of the cancellation, even when one's executor fails.
    std::exception_ptr firstFailure;
    for (const auto& future : dropped) {
        try {
            future->SetCancelled();
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

void ImportQueue::Dispose() {
    std::exception_ptr cancelFailure;
    try {
        Cancel();
    } catch (...) {
        cancelFailure = std::current_exception();  // the threads are still ended first
    }
    const auto deadline = std::chrono::steady_clock::now() + DisposeTimeout;
    std::vector<bool> finished;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->exited.wait_until(lock, deadline, [this] {
            return std::all_of(shared_->finished.begin(), shared_->finished.end(), [](bool done) { return done; });
        });
        finished = shared_->finished;
    }
    for (size_t i = 0; i < threads_.size(); ++i) {
        if (!threads_[i].joinable()) {
            continue;
        }
        // A thread still inside a long decode finishes on its own; it holds the
        // shared state, so nothing it touches is freed under it.
        if (finished[i]) {
            threads_[i].join();
        } else {
            threads_[i].detach();
        }
    }
    threads_.clear();
    if (cancelFailure) {
        std::rethrow_exception(cancelFailure);
    }
}

}  // namespace velmaro::imports
