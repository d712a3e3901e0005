#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/contracts/ModelManifest.h"

namespace velmaro::models {

// The model folder: turns a model id of the manifest into the path of its file.
class ModelStore {
public:
    ModelStore(std::filesystem::path directory, ModelManifest manifest)
        : Directory(std::move(directory)), Manifest(std::move(manifest)) {}

    std::filesystem::path Directory;
    ModelManifest Manifest;

    // VELMARO_MODELS when set and not empty (returned as it is, blanks included),
    // else the "models" folder beside the program when it exists, else
    // <home>/lab-data/velmaro/models. Nothing is created on disk.
    static std::filesystem::path DefaultDirectory();

    // The full path of the model file of id; "model yok: <id>" for an unknown id.
    std::filesystem::path PathOf(std::string_view id) const;
};

}  // namespace velmaro::models
