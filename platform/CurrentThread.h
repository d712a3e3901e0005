#pragma once

#include <string>

namespace velmaro::platform {

// Names the calling thread for debuggers and process listings. Linux keeps at
// most 15 characters; longer names are cut there rather than refused.
void SetCurrentThreadName(const std::string& name);

// Lowers the calling thread's scheduling priority below normal, so background
// work yields to the user interface.
void LowerCurrentThreadPriority();

}  // namespace velmaro::platform
