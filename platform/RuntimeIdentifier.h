#pragma once

#include <string>

namespace velmaro::platform {

// The operating system and processor this program was built for, as "linux-x64":
// the program's description in recipes, its update platform and the
// "runtimes/<id>/native" folder of its libraries.
std::string RuntimeIdentifier();

}  // namespace velmaro::platform
