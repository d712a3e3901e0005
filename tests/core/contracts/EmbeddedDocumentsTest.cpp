/*
 * Checks that the JSON documents built into the libraries can be found by name, read into their
 * contract types, and hold the expected values. The scoring and model tests go through
 * LoadEmbedded, which looks a document up, parses it and always hands back a value, so a failed
 * load shows up as failed expectations in the calling test. The expected tables repeat the
 * embedded data on purpose: a change to a covered value in a document needs the same change here.
 * The last test covers the lookup itself, across two separate stores.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <string>

#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/contracts/EmbeddedResources.h"
#include "core/specs/SpecDb.h"

namespace velmaro {
namespace {

// Records a failure without stopping, because gtest's fatal assertions cannot be used in a
// function that returns a value. A missing document is replaced by the text null and a failed
// reading by T{}, so neither empty result is dereferenced and the caller's own checks still run.
template <typename T>
T LoadEmbedded(std::string_view name) {
    auto document = EmbeddedResources::Find(name);
    EXPECT_TRUE(document) << name;
    std::istringstream stream{std::string(document.value_or("null"))};
    auto value = CoreJson::FromStream<T>(stream);
    EXPECT_TRUE(value) << name;
    return value.value_or(T{});
}

TEST(EmbeddedDocuments, ScoringConfigurationHasTheCompiledInValues) {
    ScoreConfig config = LoadEmbedded<ScoreConfig>("Velmaro.Core.Analyze.scoring.json");
    EXPECT_EQ(config.ConfigVersion, 1);
    std::vector<std::string> weightIds;
    double sum = 0;
    for (const auto& [id, weight] : config.Weights) {
        weightIds.push_back(id);
        sum += weight;
    }
    // Compared as a list, so the order of the weights counts as well as their names.
    EXPECT_EQ(weightIds,
              (std::vector<std::string>{"sharpness", "exposure", "eyes_open", "mouth_neutral", "gaze", "roll",
                                        "yaw_pitch", "face_shadow", "background_shadow", "single_face", "resolution"}));
    // Exact comparison without a tolerance: the weights, added in document order, must give 100
    // with no rounding residue.
    EXPECT_EQ(sum, 100);
    EXPECT_EQ(config.Params.size(), 25u);
    EXPECT_EQ(*config.Params.Find("smile_bad"), -0.07);
    EXPECT_EQ(*config.Params.Find("mouth_ok"), 0.012);
    EXPECT_EQ(*config.Params.Find("gate_yellow"), 0.7);
    EXPECT_EQ(*config.Caps.Find("gate_red"), 40);
    EXPECT_EQ(*config.Caps.Find("eyes_closed"), 30);
    EXPECT_EQ(*config.Caps.Find("exposure_red"), 30);
    EXPECT_EQ(*config.Caps.Find("no_landmarks"), 10);
}

// Expected values of one manifest entry. Version and licence are left out, as the loop only
// requires them to be non-empty.
struct ModelRow {
    const char* Id;
    const char* File;
    int64_t Size;
    bool Required;
};

TEST(EmbeddedDocuments, ModelManifestListsTheNineModels) {
    ModelManifest manifest = LoadEmbedded<ModelManifest>("Velmaro.Core.Models.models.json");
    EXPECT_EQ(manifest.ManifestVersion, 1);
    const ModelRow rows[] = {
        {"yunet", "yunet/face_detection_yunet_2023mar.onnx", 232589, true},
        {"face-landmarker", "face_landmarker/model.onnx", 4920995, true},
        {"sface", "sface/face_recognition_sface_2021dec.onnx", 38696353, false},
        {"modnet-int8", "modnet/modnet_qdq_pct_cc0.onnx", 6916664, true},
        {"modnet-fp32", "modnet/model.onnx", 25888640, false},
        {"birefnet-lite-dc", "birefnet_lite/var/dc1024_g8.onnx", 181136495, false},
        {"birefnet-lite", "birefnet_lite/model.onnx", 224005088, false},
        {"vitmatte-s", "vitmatte_small/model.onnx", 103885865, false},
        {"yunet-far", "yunet_far/face_detection_full_range.onnx", 2213676, false},
    };
    // Ends the test on a different count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(manifest.Models.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const ModelEntry& entry = manifest.Models[i];
        EXPECT_EQ(entry.Id, rows[i].Id);
        EXPECT_EQ(entry.File, rows[i].File) << rows[i].Id;
        EXPECT_EQ(entry.Size, rows[i].Size) << rows[i].Id;
        EXPECT_EQ(entry.Required, rows[i].Required) << rows[i].Id;
        EXPECT_FALSE(entry.Version.empty()) << rows[i].Id;
        EXPECT_FALSE(entry.License.empty()) << rows[i].Id;
    }
    EXPECT_EQ(manifest.Models[0].Version, "2023mar");
    // Index 3 is modnet-int8 and index 5 is birefnet-lite-dc. Each names the id of a model that
    // comes later in the list, so a source model need not precede what is derived from it.
    EXPECT_EQ(manifest.Models[3].DerivedFrom, "modnet-fp32");
    EXPECT_EQ(manifest.Models[5].DerivedFrom, "birefnet-lite");
    EXPECT_TRUE(manifest.Models[1].UpstreamUrl);
}

// Each library finds its own documents by their exact resource names only.
TEST(EmbeddedDocuments, UnknownNamesFindNothing) {
    // Neither the bare file name nor the lower-case spelling matches, so there is no suffix search
    // and no case folding.
    EXPECT_FALSE(SpecDb::FindEmbedded("specs.json"));
    EXPECT_FALSE(SpecDb::FindEmbedded("velmaro.core.specs.specs.json"));
    EXPECT_TRUE(SpecDb::FindEmbedded("Velmaro.Core.Specs.specs.json"));
    EXPECT_FALSE(SpecDb::FindEmbedded("Velmaro.Core.Models.models.json"));
    // The stores do not see each other's documents: the specs are found through SpecDb only, the
    // models through EmbeddedResources only.
    EXPECT_FALSE(EmbeddedResources::Find("Velmaro.Core.Specs.specs.json"));
    EXPECT_FALSE(EmbeddedResources::Find("velmaro.core.models.models.json"));
    EXPECT_TRUE(EmbeddedResources::Find("Velmaro.Core.Models.models.json"));
}

}  // namespace
}  // namespace velmaro
