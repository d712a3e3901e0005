/*
 * Loads a mount table from a file; when the read gives no text, the table is empty.
 */
#include "platform/MountTable.h"

#include "base/WholeFile.h"

namespace velmaro::platform {

MountTable MountTable::Load(const std::filesystem::path& mountinfo) {
    const auto text = WholeFile::TryRead(mountinfo);
    return text ? Parse(*text) : MountTable();
}

}  // namespace velmaro::platform
