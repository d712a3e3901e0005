/*
 * Lets a fresh thread name itself and reads the name back from pthreads inside that thread, so the
 * test sees what the system really stored.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

#include "platform/CurrentThread.h"

namespace velmaro::platform {
namespace {

// The name the system shows for a fresh thread after it named itself.
std::string NameSeenAfterSetting(const std::string& name) {
    std::string seen;
    std::thread worker([&] {
        SetCurrentThreadName(name);
        char buffer[64] = {};
        if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) == 0) {
            seen = buffer;
        }
    });
    // The join must come before seen is read, because the worker writes it without a lock.
    worker.join();
    return seen;
}

TEST(CurrentThreadTest, NamesLongerThanTheSystemAllowsAreCutNotRefused) {
    struct Case {
        std::string name, seen;
    };
    // Linux keeps 15 characters plus the terminating zero. The 16 characters of "velmaro-decode-0"
    // therefore lose their last one.
    const Case cases[] = {
        {"velmaro-dec-0", "velmaro-dec-0"},
        {"exactly-15-char", "exactly-15-char"},
        {"velmaro-decode-0", "velmaro-decode-"},
        {"a-very-long-worker-thread-name", "a-very-long-wor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameSeenAfterSetting(c.name), c.seen) << c.name;
    }
}

}  // namespace
}  // namespace velmaro::platform
