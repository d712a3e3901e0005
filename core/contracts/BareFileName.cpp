/*
 * Refuses file names that could lead out of the folder they are joined to.
 */
#include "core/contracts/BareFileName.h"

#include <string>

#include "base/Errors.h"

namespace velmaro {

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the searched set; a plain C string would end before
    // it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void RequireBareFileName(std::string_view name, std::string_view what) {
    if (!name.empty() && !IsBareFileName(name)) {
        throw InvalidDataError("geçersiz dosya adı (" + std::string(what) + "): " + std::string(name));
    }
}

}  // namespace velmaro
