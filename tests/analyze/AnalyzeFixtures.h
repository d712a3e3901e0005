#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/import/Importer.h"
#include "core/models/OrtPool.h"
#include "tests/support/ModelFolders.h"

namespace velmaro::testing {

// A pool over a temporary model folder holding every stand-in.
struct StandinPool {
    ModelFolder Folder;
    std::unique_ptr<models::OrtPool> Pool;

    explicit StandinPool(models::OrtOptions options = {1, false}) {
        Folder.PutStandins();
        Reopen(options);
    }
    // After the folder changed: a fresh pool over it.
    models::OrtPool& Reopen(models::OrtOptions options = {1, false}) {
        Pool = std::make_unique<models::OrtPool>(models::ModelStore(Folder.Path(), Folder.Manifest()), options);
        return *Pool;
    }
};

// A pool over the real detector and the converted landmarker; Pool is null when
// either is not on this machine.
struct RealModelsPool {
    ModelFolder Folder;
    std::unique_ptr<models::OrtPool> Pool;

    RealModelsPool() {
        const auto yunet = RealYunet();
        const auto landmarker = RealLandmarker();
        if (!yunet || !landmarker) return;
        Folder.Put("yunet", *yunet).Put("face-landmarker", *landmarker);
        Pool = std::make_unique<models::OrtPool>(models::ModelStore(Folder.Path(), Folder.Manifest()));
    }
};

// Real portraits shipped by Debian packages, and a photo without a face.
inline std::filesystem::path Astronaut() {
    return "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
}
inline std::filesystem::path GraceHopper() {
    return "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
}
inline std::filesystem::path Coffee() {
    return "/usr/lib/python3/dist-packages/skimage/data/coffee.png";
}

}  // namespace velmaro::testing

// Skips the test with a message when a file it needs is not on this machine.
#define VELMARO_REQUIRE_FILE(path)                                                                                     \
    do {                                                                                                               \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing " << (path);                                      \
    } while (false)
