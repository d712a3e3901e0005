/*
 * Blocks the stop signals in the calling thread and has one detached thread take them with
 * sigwait. The blocking comes first, so that the new thread inherits it.
 */
#include "platform/StopSignals.h"

#include <signal.h>

#include <thread>

namespace velmaro::platform {

void RouteStopSignals(std::function<void()> onStop) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, onStop = std::move(onStop)] {
        // The loop goes on after a signal, so onStop may be called more than once.
        while (true) {
            int received = 0;
            if (sigwait(&signals, &received) == 0) {
                onStop();
            }
        }
    }).detach();
}

}  // namespace velmaro::platform
