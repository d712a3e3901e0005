#include "platform/CurrentThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmaro::platform {

namespace {
constexpr size_t MaxNameLength = 15;
constexpr int BelowNormalNice = 5;
}  // namespace

void SetCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, MaxNameLength).c_str());
}

void LowerCurrentThreadPriority() {
    // On Linux the nice value belongs to the thread, not the process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), BelowNormalNice);
}

}  // namespace velmaro::platform
