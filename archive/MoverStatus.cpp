#include "archive/MoverStatus.h"

namespace velmaro::archive {

std::string MoverStatus::Level(const MoverStatus& status) {
    if (!status.TargetOnline || (status.LastErrorAt && status.QueuedJobs > 0)) {
        return "red";
    }
    return status.QueuedJobs <= 0 ? "green" : "yellow";
}

}  // namespace velmaro::archive
