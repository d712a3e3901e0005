#pragma once

#include <string>

namespace velmaro::app {

// Type, message and the current stack of the exception being handled, as far
// as they can be known; empty parts are left out. For log lines of last-resort
// handlers.
std::string CurrentExceptionText();

}  // namespace velmaro::app
