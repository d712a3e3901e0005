/*
 * Checks what ImportFuture does when an executor throws during completion: the other callbacks
 * still run, the future is done, and the exception reaches the completing side. The same three
 * callbacks are tried with a result, an error and a cancellation.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/import/ImportFuture.h"

namespace velmaro::imports {
namespace {

TEST(ImportFutureTest, AFailingExecutorDoesNotSilenceTheOtherWaiters) {
    struct Case {
        std::string name;
        std::function<void(ImportFuture&)> complete;
    };
    const Case cases[] = {
        {"result", [](ImportFuture& f) { f.SetResult(nullptr); }},
        {"error", [](ImportFuture& f) { f.SetError(std::make_exception_ptr(std::runtime_error("x"))); }},
        {"cancelled", [](ImportFuture& f) { f.SetCancelled(); }},
    };
    for (const Case& c : cases) {
        ImportFuture future;
        std::vector<int> ran;
        const auto inline_ = [](std::function<void()> work) { work(); };
        const auto closed = [](std::function<void()>) { throw std::runtime_error("event loop closed"); };
        // The failing executor sits between two working ones. A 3 in ran therefore proves that
        // completion went on past the exception, and {1, 3} that callbacks run in the order they
        // were registered.
        future.OnDone(inline_, [&] { ran.push_back(1); });
        future.OnDone(closed, [&] { ran.push_back(2); });
        future.OnDone(inline_, [&] { ran.push_back(3); });
        // The completing side still learns of the failure.
        EXPECT_THROW(c.complete(future), std::runtime_error) << c.name;
        EXPECT_EQ(ran, (std::vector<int>{1, 3})) << c.name;
        EXPECT_TRUE(future.IsDone()) << c.name;
    }
}

}  // namespace
}  // namespace velmaro::imports
