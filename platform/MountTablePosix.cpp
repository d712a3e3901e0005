#include "platform/MountTable.h"

#include <fstream>
#include <iterator>

namespace velmaro::platform {

MountTable MountTable::Load(const std::filesystem::path& mountinfo) {
    std::ifstream in(mountinfo, std::ios::binary);
    if (!in) {
        return MountTable();
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(text);
}

}  // namespace velmaro::platform
