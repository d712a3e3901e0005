#pragma once

#include <filesystem>

namespace velmaro::pipeline {

// The output folder of one photo: the parent folder joined with the source file's
// name without its extension. A source name is outside input, so a stem that is
// empty, ".", "..", holds a path separator, or leads outside the parent (also
// through a link that already exists) is refused with InvalidDataError.
class OutputFolder {
public:
    static std::filesystem::path For(const std::filesystem::path& parent, const std::filesystem::path& source);
    // Creates the folder (and missing parents) and checks again where it really is.
    static void Create(const std::filesystem::path& parent, const std::filesystem::path& folder);
};

}  // namespace velmaro::pipeline
