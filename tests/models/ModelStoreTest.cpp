/*
 * Pins the contract of the embedded model manifest and of the store that turns its entries into
 * paths. The manifest tests fix the order of ids, exact id lookup and the error for each kind of
 * unusable document, feeding the loader a replacement lookup function where needed. The store
 * tests cover joining an entry's relative file to the model folder and choosing the default folder
 * from the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Errors.h"
#include "core/models/ModelStore.h"

namespace velmaro::models {
namespace {

// A resource lookup that knows a single name. It yields text for that name and nothing otherwise,
// so a test using it also checks which name the loader asks for.
std::optional<std::string_view> Only(std::string_view text, std::string_view wanted, std::string_view name) {
    if (name == wanted) return text;
    return std::nullopt;
}

TEST(ModelManifest, EmbeddedManifestListsTheNineModelsInOrder) {
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    EXPECT_EQ(manifest.ManifestVersion, 1);
    std::vector<std::string> ids;
    for (const ModelEntry& entry : manifest.Models)
        ids.push_back(entry.Id);
    EXPECT_EQ(ids, (std::vector<std::string>{"yunet", "face-landmarker", "sface", "modnet-int8", "modnet-fp32",
                                             "birefnet-lite-dc", "birefnet-lite", "vitmatte-s", "yunet-far"}));
    EXPECT_EQ(static_cast<const std::string&>(manifest.Get("sface").File), "sface/face_recognition_sface_2021dec.onnx");
}

TEST(ModelManifest, IdsCompareWholeAndCaseSensitively) {
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    // "modnet" is only the beginning of two real ids, and the others differ from "yunet" by case
    // or a trailing space, or are empty. None may match.
    for (const char* id : {"modnet", "YUNET", "yunet ", ""}) {
        try {
            manifest.Get(id);
            ADD_FAILURE() << id;
        } catch (const NotFoundError& e) {
            EXPECT_EQ(std::string(e.what()), "model yok: " + std::string(id));
        }
    }
}

TEST(ModelManifest, MissingOrNullDocumentsFailWithTheirMessages) {
    try {
        // A lookup that finds nothing is an InvalidOperationError, while a document that is found
        // but holds JSON null, as below, is an InvalidDataError.
        ModelManifest::LoadEmbedded([](std::string_view) { return std::nullopt; });
        ADD_FAILURE();
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "models.json gömülü değil");
    }
    try {
        ModelManifest::LoadEmbedded(
            [](std::string_view name) { return Only("null", "Velmaro.Core.Models.models.json", name); });
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "models.json boş");
    }
}

TEST(ModelStore, PathOfJoinsTheManifestPathToTheFolder) {
    const ModelStore store("/srv/models", ModelManifest::LoadEmbedded());
    // The manifest's file entry carries its own subfolders, so the id need not resemble the path.
    EXPECT_EQ(store.PathOf("vitmatte-s"), std::filesystem::path("/srv/models/vitmatte_small/model.onnx"));
    EXPECT_EQ(store.PathOf("birefnet-lite-dc"), std::filesystem::path("/srv/models/birefnet_lite/var/dc1024_g8.onnx"));
    EXPECT_THROW(store.PathOf("modnet"), NotFoundError);
}

// Each case runs in its own process under ctest, so changing the environment is safe.
TEST(ModelStore, DefaultDirectoryFollowsTheEnvironment) {
    struct Case {
        const char* models;  // nullptr: unset
        std::string expected;
    };
    ::setenv("HOME", "/home/operator", 1);
    const std::string fallback = "/home/operator/lab-data/velmaro/models";
    // Unset and empty both fall back to the folder below HOME. Other values are taken as they
    // stand: three spaces are not trimmed and a relative path is not made absolute.
    for (const Case& c : {Case{nullptr, fallback}, Case{"", fallback}, Case{"   ", "   "},
                          Case{"/data/models", "/data/models"}, Case{"relative/dir", "relative/dir"}}) {
        if (c.models) {
            ::setenv("VELMARO_MODELS", c.models, 1);
        } else {
            ::unsetenv("VELMARO_MODELS");
        }
        EXPECT_EQ(ModelStore::DefaultDirectory(), std::filesystem::path(c.expected)) << (c.models ? c.models : "unset");
    }
    ::unsetenv("VELMARO_MODELS");
}

}  // namespace
}  // namespace velmaro::models
