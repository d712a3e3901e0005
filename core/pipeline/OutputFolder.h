#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmaro::pipeline {

// The output folder of one photo: the parent folder joined with the source file's
// name without its extension. A source name is outside input, so a stem that is
// empty, ".", "..", holds a path separator, or leads outside the parent (also
// through a link that already exists) is refused with InvalidDataError.
class OutputFolder {
public:
    // The master image and the recipe beside the outputs.
    static constexpr const char* MasterFile = "ana_kopya.png";
    static constexpr const char* RecipeFile = "tarif.json";
    // The photo of a specification, and its name while the compliance gate
    // holds it back from print.
    static std::string Photo(std::string_view specId) { return std::string(specId) + ".jpg"; }
    static std::string PreviewPhoto(std::string_view specId) { return std::string(specId) + "_ONIZLEME.jpg"; }

    static std::filesystem::path For(const std::filesystem::path& parent, const std::filesystem::path& source);
    // Creates the folder (and missing parents) and checks again where it really is.
    static void Create(const std::filesystem::path& parent, const std::filesystem::path& folder);
};

}  // namespace velmaro::pipeline
