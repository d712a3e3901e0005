#pragma once

#include <functional>

namespace velmaro::platform {

// Turns an interrupt, a hang-up or a termination request (SIGINT, SIGHUP,
// SIGTERM) into a call of `onStop` on a thread of its own, instead of ending
// the process. Call it before any other thread starts, so that every thread
// inherits the blocked signals.
void RouteStopSignals(std::function<void()> onStop);

}  // namespace velmaro::platform
