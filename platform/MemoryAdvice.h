#pragma once

#include <cstddef>
#include <thread>

#include "base/LargePages.h"

namespace velmaro::platform {

using velmaro::AdviseLargePages;

// Brings a large, not yet touched range into memory on another thread while the
// caller starts filling it front to back, so that the filling thread finds its
// pages ready instead of stopping at each first touch. The contents are not
// changed. The range must outlive this object, which waits for the thread.
class BackgroundFault {
public:
    BackgroundFault(void* address, size_t length);
    ~BackgroundFault();
    BackgroundFault(const BackgroundFault&) = delete;
    BackgroundFault& operator=(const BackgroundFault&) = delete;

private:
    std::thread thread_;
};

}  // namespace velmaro::platform
