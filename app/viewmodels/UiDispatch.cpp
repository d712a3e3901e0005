/*
 * Carries functions to the event loop or the thread pool and catches what they throw, so that a
 * failure ends as a log line. Post, PostLow and After differ only in when the function runs; all
 * three wrap it in Guard.
 */
#include "app/viewmodels/UiDispatch.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>
#include <exception>

#include "app/common/Log.h"

namespace velmaro::app::vm {

bool Ui::Guard(const std::function<void()>& fn) noexcept {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        Log::Write(std::string("UI HATASI: ") + e.what());
    } catch (...) {
        Log::Write("UI HATASI: bilinmeyen hata");
    }
    return false;
}

void Ui::Post(QObject* ctx, std::function<void()> fn) {
    // The queued connection makes fn wait for the event loop even when the caller is on the thread
    // of ctx, so it never runs inside Post itself.
    QMetaObject::invokeMethod(
        ctx, [fn = std::move(fn)] { Guard(fn); }, Qt::QueuedConnection);
}

void Ui::PostLow(QObject* ctx, std::function<void()> fn) {
    // A zero timer fires only once the events queued before it are handled.
    QTimer::singleShot(0, ctx, [fn = std::move(fn)] { Guard(fn); });
}

void Ui::After(QObject* ctx, int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, ctx, [fn = std::move(fn)] { Guard(fn); });
}

// Recurses until an exception has nothing nested. If the nested one is not a std::exception, the
// message of the exception around it is returned.
std::string Ui::InnermostMessage(const std::exception& e) {
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        return InnermostMessage(inner);
    } catch (...) {
    }
    return e.what();
}

void Ui::RunOnPool(std::function<void()> fn) {
    QThreadPool::globalInstance()->start([fn = std::move(fn)] {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Write(std::string("gözlenmemiş görev hatası: ") + e.what());
        } catch (...) {
            Log::Write("gözlenmemiş görev hatası: bilinmeyen hata");
        }
    });
}

}  // namespace velmaro::app::vm
