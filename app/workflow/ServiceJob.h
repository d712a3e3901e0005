#pragma once

#include <mutex>

#include "app/services/JobContext.h"
#include "app/viewmodels/Ports.h"

namespace velmaro::app::vm {

// The services' record of one job behind the workflow's copies. One operation
// works on it at a time (processing, an edit render, a save, a preview, an
// output, a cancel): two renders never interleave and a save never sees half
// of one.
struct ServiceJob {
    std::mutex Lock;
    app::JobContext Job;  // its Edits are the edits its master and photos show
};

}  // namespace velmaro::app::vm
