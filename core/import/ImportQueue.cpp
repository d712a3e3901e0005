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

struct ImportQueue::Shared : std::enable_shared_from_this<ImportQueue::Shared> {
    // A decoded result that gives its pixels back to the budget when its last holder
    // lets go of it, wherever that is.
    struct Counted {
        Counted(ImportResult loaded, std::weak_ptr<Shared> owner)
            : result(std::move(loaded)), queue(std::move(owner)), bytes(PixelBytes(result)) {}
        ~Counted() {
            { const ImportResult freed = std::move(result); }  // the pixels go before the queue hears of it
            if (const auto shared = queue.lock()) shared->Forget(bytes);
        }
        ImportResult result;
        std::weak_ptr<Shared> queue;
        int64_t bytes;
    };

    struct Item {
        std::string path;
        // Pending or running, or ended without a result; null once completed with one.
        std::shared_ptr<ImportFuture> future;
        // A completed future with a result, as long as anyone holds it.
        std::weak_ptr<ImportFuture> done;
        // The result the queue keeps for later requests; null once dropped for memory.
        std::shared_ptr<const ImportResult> kept;
        // The same result as handed out, as long as anyone outside holds it.
        std::weak_ptr<const ImportResult> handedOut;
        int64_t priority = 0;
        bool started = false;
        bool claimed = false;  // someone asked for this path
        uint64_t lastUse = 0;

        bool Known() const { return future || kept; }
        bool HeldOutside() const { return !handedOut.expired(); }
    };

    // Tells the queue that nobody outside holds a result any more: the queue's own
    // copy may now be dropped to make room.
    struct HandBack {
        std::shared_ptr<const ImportResult> kept;
        std::weak_ptr<Shared> queue;
        void operator()(const ImportResult*) {
            kept.reset();
            if (const auto shared = queue.lock()) shared->Wake();
        }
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
    uint64_t useClock = 0;
    // Pixels of every decoded result alive anywhere: kept here, or held by whoever
    // asked for it (a frame waiting for its analysis, a job), or both.
    int64_t liveBytes = 0;
    int32_t running = 0;
    int64_t largestResult = 0;

    std::condition_variable exited;
    std::vector<bool> finished;

    void Forget(int64_t bytes) {
        {
            std::lock_guard lock(mutex);
            liveBytes -= bytes;
        }
        wake.notify_all();  // a decode may fit now
    }

    // Wakes the workers after a change made without the mutex (a holder letting go):
    // taking it once makes sure that no worker is between its last look and its wait.
    void Wake() {
        { std::lock_guard lock(mutex); }
        wake.notify_all();
    }

    // Everything below runs with the mutex held. A result or future let go of here
    // is handed to the caller to release after unlocking: its last holder takes the
    // mutex to give its bytes back.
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

    // The result as handed out: one pointer for every holder outside the queue,
    // which tells the queue when the last of them lets go.
    std::shared_ptr<const ImportResult> HandOut(Item& item) {
        if (auto out = item.handedOut.lock()) return out;
        std::shared_ptr<const ImportResult> out(item.kept.get(), HandBack{item.kept, weak_from_this()});
        item.handedOut = out;
        return out;
    }

    std::shared_ptr<ImportFuture> FutureOf(Item& item) {
        if (item.future) return item.future;
        if (auto done = item.done.lock()) return done;
        auto done = std::make_shared<ImportFuture>();
        done->SetResult(HandOut(item));
        item.done = done;
        return done;
    }

    std::shared_ptr<ImportFuture> GetLocked(const std::string& path) {
        auto found = items.find(path);
        if (found != items.end() && found->second->Known()) {
            Item& item = *found->second;
            item.lastUse = ++useClock;
            if (!item.claimed) {
                item.claimed = true;
                wake.notify_all();  // a result decoded ahead is now only a kept one
            }
            return FutureOf(item);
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

    // A decode fits when it and every decoded result alive anywhere, with the decodes
    // running, stay within the budget, each decode counted at the largest result so far.
    bool DecodeFits() const { return liveBytes + (running + 1) * largestResult <= budget; }

    // The kept result that was asked for longest ago and that nobody outside holds:
    // dropping it frees its pixels at once.
    Item* LeastRecentlyUsed() const {
        Item* oldest = nullptr;
        for (const auto& [path, item] : items) {
            if (item->kept && item->claimed && !item->HeldOutside() &&
                (oldest == nullptr || item->lastUse < oldest->lastUse)) {
                oldest = item.get();
            }
        }
        return oldest;
    }

    // The kept result that nobody has asked for yet of the smallest priority.
    Item* LeastWantedReadAhead() const {
        Item* least = nullptr;
        for (const auto& [path, item] : items) {
            if (item->kept && !item->claimed && (least == nullptr || item->priority < least->priority)) {
                least = item.get();
            }
        }
        return least;
    }

    // The pending item to decode next: the one of the largest priority (the earliest
    // on ties). While no decode fits, only a requested item or one that outranks a
    // result decoded ahead qualifies, unless a result asked for before can be dropped.
    std::vector<Item*>::iterator Next() {
        const bool room = DecodeFits() || LeastRecentlyUsed() != nullptr;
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

    // Forgets a kept result; a later request decodes the path again.
    std::shared_ptr<const ImportResult> Drop(Item& item) {
        item.started = false;
        item.done.reset();
        item.handedOut.reset();
        return std::move(item.kept);
    }

    // Makes room for the next decode when it does not fit: drops the least recently
    // used result, else the least wanted result decoded ahead when the next item
    // outranks it. False when nothing was dropped.
    bool MakeRoom(std::unique_lock<std::mutex>& lock, const Item& next) {
        if (DecodeFits()) return false;
        Item* drop = LeastRecentlyUsed();
        if (drop == nullptr && !next.claimed) drop = LeastWantedReadAhead();
        if (drop == nullptr) return false;
        std::shared_ptr<const ImportResult> dropped = Drop(*drop);
        lock.unlock();
        dropped.reset();
        lock.lock();
        return true;
    }

    void DecodeOne(std::unique_lock<std::mutex>& lock, Item& item) {
        const std::string path = item.path;
        std::shared_ptr<ImportFuture> future = item.future;
        ++running;
        lock.unlock();
        std::shared_ptr<const Counted> counted;
        std::exception_ptr error;
        try {
            counted = std::make_shared<const Counted>(loader(path, options), weak_from_this());
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        --running;
        const bool dropped = cancelSignal.load();
        std::shared_ptr<const ImportResult> result;
        std::shared_ptr<ImportFuture> handedOver;
        if (counted) {
            liveBytes += counted->bytes;
            largestResult = std::max(largestResult, counted->bytes);
            result = std::shared_ptr<const ImportResult>(counted, &counted->result);
            if (!dropped && item.future == future) {
                item.kept = result;
                item.lastUse = ++useClock;
                result = HandOut(item);
                // From here on the queue keeps the result, not the future: a result
                // nobody outside holds any more may then be dropped to make room.
                item.done = future;
                handedOver = std::move(item.future);
            }
        }
        wake.notify_all();  // the next decode may fit now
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
        // Released without the mutex: the last holder gives the pixels back.
        result.reset();
        counted.reset();
        handedOver.reset();
        future.reset();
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
                const auto next = Next();
                if (MakeRoom(lock, **next)) {
                    continue;  // the queue may have changed meanwhile
                }
                Item* item = *next;
                pending.erase(next);
                item->started = true;
                DecodeOne(lock, *item);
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
    if (found == shared_->items.end() || !found->second->Known()) {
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
        if (found != shared_->items.end() && found->second->Known() && !found->second->started) {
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
