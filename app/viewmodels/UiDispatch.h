#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace velmaro::app::vm {

// Every body that the event loop calls (slots, timers, posted results) runs
// through Guard: an exception never unwinds into Qt. It is logged with the
// prefix "UI HATASI: " and the program goes on with the state reached so far.
class Ui {
public:
    // Runs fn; a thrown exception is logged and swallowed. Returns false then.
    static bool Guard(const std::function<void()>& fn) noexcept;

    // Queues fn to the thread of ctx; dropped when ctx is gone by then. Call it
    // on ctx's own thread.
    static void Post(QObject* ctx, std::function<void()> fn);
    // From a worker: queues fn to the UI thread, where it runs only while the
    // object that guard was taken from (on the UI thread) still lives. The
    // event goes to the application object, so a view-model destroyed in the
    // meantime is never the receiver of an event.
    template <typename T>
    static void PostTo(QPointer<T> guard, std::function<void()> fn) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, fn = std::move(fn)] {
                if (guard) Guard(fn);
            },
            Qt::QueuedConnection);
    }
    // Like Post, but after the events already queued (layout, paints).
    static void PostLow(QObject* ctx, std::function<void()> fn);
    // One-shot timer on ctx's thread, cancelled with ctx.
    static void After(QObject* ctx, int ms, std::function<void()> fn);

    // Runs work on a pool thread and posts apply(result) back to ctx when the
    // work returned; the apply step runs only while stillCurrent() holds, so a
    // result of a superseded request never lands. A throwing work posts
    // failed(message) instead (also only while current).
    template <typename R>
    static void OffUi(QObject* ctx, std::function<R()> work, std::function<bool()> stillCurrent,
                      std::function<void(R)> apply, std::function<void(std::string)> failed);

    // The message of the innermost nested exception of e.
    static std::string InnermostMessage(const std::exception& e);

    // Runs a function on the pool; tests may stand in a synchronous runner.
    static void RunOnPool(std::function<void()> fn);
};

// Runs a function when the scope ends, however it ends.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~ScopeExit() {
        if (fn_) Ui::Guard(fn_);
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> fn_;
};

// A flag that is true exactly while a scope lives: set on entry, reset on every
// exit, so an unexpected failure never leaves a button dead.
class BusyScope {
public:
    explicit BusyScope(std::function<void(bool)> set) : set_(std::move(set)) { set_(true); }
    ~BusyScope() {
        Ui::Guard([this] { set_(false); });
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::function<void(bool)> set_;
};

// A counter of requests: each new request supersedes the older ones, and a
// worker result carries the number it was made for.
class Generation {
public:
    uint64_t Next() { return ++value_; }
    uint64_t Current() const { return value_.load(); }
    bool IsCurrent(uint64_t g) const { return value_.load() == g; }

private:
    std::atomic<uint64_t> value_{0};
};

template <typename R>
void Ui::OffUi(QObject* ctx, std::function<R()> work, std::function<bool()> stillCurrent, std::function<void(R)> apply,
               std::function<void(std::string)> failed) {
    QPointer<QObject> guard(ctx);
    RunOnPool([guard, work = std::move(work), stillCurrent = std::move(stillCurrent), apply = std::move(apply),
               failed = std::move(failed)]() mutable {
        std::function<void()> back;
        try {
            auto shared = std::make_shared<R>(work());
            back = [stillCurrent, apply, shared] {
                if (stillCurrent()) apply(std::move(*shared));
            };
        } catch (const std::exception& e) {
            back = [stillCurrent, failed, msg = std::string(e.what())] {
                if (stillCurrent() && failed) failed(msg);
            };
        } catch (...) {
            back = [stillCurrent, failed] {
                if (stillCurrent() && failed) failed("bilinmeyen hata");
            };
        }
        PostTo(guard, std::move(back));
    });
}

}  // namespace velmaro::app::vm
