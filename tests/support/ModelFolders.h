#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/contracts/ModelManifest.h"
#include "tests/support/TempDir.h"

namespace velmaro::testing {

// The stand-in models that the build generates (tools/models/make_standins.py),
// under the manifest's relative paths, with error variants in variants/.
inline std::filesystem::path StandinModels() {
    return std::filesystem::path(VELMARO_BINARY_DIR) / "standin-models";
}
inline std::filesystem::path StandinVariant(const std::string& name) {
    return StandinModels() / "variants" / (name + ".onnx");
}

// Real networks, when this machine has them: the YuNet detector shared beside the
// repository, and a converted landmarker wherever tools/fetch-models.py put it
// (VELMARO_MODELS, else its default folder under the home folder).
inline std::optional<std::filesystem::path> RealYunet() {
    const auto path = SourceDir() / ".." / "shared" / "models" / "yunet" / "face_detection_yunet.onnx";
    if (std::filesystem::exists(path)) return path;
    return std::nullopt;
}

// A network that tools/fetch-models.py converted, under its manifest path (relative
// to the model folder), wherever it was put.
inline std::optional<std::filesystem::path> ConvertedModel(const std::filesystem::path& relative) {
    std::vector<std::filesystem::path> folders;
    if (const char* given = std::getenv("VELMARO_MODELS"); given && *given) folders.emplace_back(given);
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::filesystem::path(home) / "lab-data" / "velmaro" / "models");
    }
    folders.push_back(SourceDir() / ".." / "shared" / "models");
    folders.push_back(SourceDir() / "models");
    folders.push_back(std::filesystem::path(VELMARO_BINARY_DIR) / "models");
    for (const auto& folder : folders) {
        const auto path = folder / relative;
        if (std::filesystem::exists(path)) return path;
    }
    return std::nullopt;
}

inline std::optional<std::filesystem::path> RealLandmarker() {
    return ConvertedModel(std::filesystem::path("face_landmarker") / "model.onnx");
}

// The compiled-in manifest without its digests: the stand-ins and the shared real
// detector are test files, not the shipped model set the digests pin.
inline ModelManifest UnpinnedManifest() {
    ModelManifest manifest = ModelManifest::LoadEmbedded();
    for (ModelEntry& entry : static_cast<std::vector<ModelEntry>&>(manifest.Models))
        entry.Sha256 = std::string();
    return manifest;
}

// A temporary model folder filled per test: each id's file linked in from
// anywhere under the manifest's relative path.
class ModelFolder {
public:
    ModelFolder() : manifest_(UnpinnedManifest()) {}

    const std::filesystem::path& Path() const { return dir_.Path(); }
    const ModelManifest& Manifest() const { return manifest_; }

    std::filesystem::path PathOf(const std::string& id) const {
        return dir_.Path() / static_cast<const std::string&>(manifest_.Get(id).File);
    }
    // Links file in as the model of id (replacing any earlier one).
    ModelFolder& Put(const std::string& id, const std::filesystem::path& file) {
        const auto target = PathOf(id);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::remove(target);
        std::filesystem::create_symlink(std::filesystem::absolute(file), target);
        return *this;
    }
    // Every stand-in of the build under its own id.
    ModelFolder& PutStandins() {
        for (const char* id : {"yunet", "face-landmarker", "sface", "modnet-int8", "birefnet-lite-dc", "vitmatte-s"}) {
            Put(id, StandinModels() / static_cast<const std::string&>(manifest_.Get(id).File));
        }
        return *this;
    }

private:
    TempDir dir_;
    ModelManifest manifest_;
};

}  // namespace velmaro::testing
