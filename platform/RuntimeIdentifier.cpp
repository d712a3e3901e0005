/*
 * Returns the identifier that the VELMARO_RUNTIME_ID macro fixed at compile time.
 */
#include "platform/RuntimeIdentifier.h"

namespace velmaro::platform {

std::string RuntimeIdentifier() {
    return VELMARO_RUNTIME_ID;
}

}  // namespace velmaro::platform
