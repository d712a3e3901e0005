/*
 * Runs the matting networks on two real photographs from installed Python packages and checks
 * coarse facts about the alpha: high over the face, low in both upper corners. The detector and
 * the matting share one OrtPool over the first complete model folder. The detector's first face is
 * used twice: its top and height go into the matting run, and its box is where the opacity is
 * measured. When the networks or a photograph are absent the test skips instead of failing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/analyze/YuNetDetector.h"
#include "core/import/Importer.h"
#include "core/matte/Matting.h"
#include "tests/support/ModelFolders.h"

namespace velmaro::matte {
namespace {

// The model folder that tools/fetch-models.py filled, when it holds the matting
// networks and the detector.
std::optional<std::filesystem::path> RealModelFolder() {
    // Candidates in order of preference. An unset or empty variable adds no folder, so the build
    // folder may be the only one left.
    std::vector<std::filesystem::path> folders;
    if (const char* given = std::getenv("VELMARO_MODELS"); given && *given) folders.emplace_back(given);
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::filesystem::path(home) / "lab-data" / "velmaro" / "models");
    }
    folders.push_back(std::filesystem::path(VELMARO_BINARY_DIR) / "models");
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    for (const auto& folder : folders) {
        bool complete = true;
        // All four files must exist for a folder to count. A partly filled folder is passed over
        // even when VELMARO_MODELS names it, and the search goes on with the next one.
        for (const char* id : {"yunet", "modnet-int8", "birefnet-lite-dc", "vitmatte-s"}) {
            complete =
                complete && std::filesystem::exists(folder / static_cast<const std::string&>(manifest.Get(id).File));
        }
        if (complete) return folder;
    }
    return std::nullopt;
}

// Averages the box from (x0, y0) up to but not including (x1, y1), with w as the row stride. The
// box must lie inside the plane, since nothing is clipped, and must not be empty, since its area
// is the divisor.
double MeanOver(const imaging::Plane& alpha, int32_t w, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double sum = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x)
            sum += alpha[static_cast<size_t>(y) * static_cast<size_t>(w) + x];
    }
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

TEST(MattingRealPortraits, PersonOpaqueAndBackdropClear) {
    const auto folder = RealModelFolder();
    if (!folder) GTEST_SKIP() << "converted matting networks not found (tools/fetch-models.py)";
    models::OrtPool pool(models::ModelStore(*folder, ModelManifest::LoadEmbedded()));
    const analyze::YuNetDetector detector(pool);
    const Matting matting(pool);
    MatteOptions precise;
    precise.Mode = MatteMode::Hassas;
    MatteOptions hair;
    hair.HairPlus = true;

    for (const char* path : {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                             "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"}) {
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing " << path;
        const imaging::SourceImage source = imports::Importer::Load(path).Image;
        const imaging::Rgb image = source.Downscale(std::max(source.Width(), source.Height()));
        const std::vector<analyze::Face> faces = detector.Detect(image, 0.6f, 0.3f);
        ASSERT_FALSE(faces.empty()) << path;
        const analyze::Face& face = faces.front();
        const int32_t w = image.Width;
        const int32_t h = image.Height;
        // A tenth of the shorter side, so a 512 by 512 image gives corner squares of 51 by 51
        // pixels.
        const int32_t corner = std::min(w, h) / 10;
        // The limits below must hold for the default options, the Hassas mode and HairPlus alike.
        // The name only labels a failure.
        for (const auto& [name, options] :
             {std::pair{"default", MatteOptions{}}, std::pair{"hassas", precise}, std::pair{"sac", hair}}) {
            const MatteResult r = matting.Run(image, face.Y, face.H, options);
            // This must stop the test on a mismatch, because MeanOver indexes the alpha by the
            // image's width and height without a bounds check.
            ASSERT_EQ(r.Alpha.size(), image.R.size());
            const auto x0 = static_cast<int32_t>(face.X), y0 = static_cast<int32_t>(face.Y);
            const auto x1 = static_cast<int32_t>(face.X + face.W), y1 = static_cast<int32_t>(face.Y + face.H);
            EXPECT_GT(MeanOver(r.Alpha, w, x0, y0, x1, y1), 0.9) << path << " " << name;
            EXPECT_LT(MeanOver(r.Alpha, w, 0, 0, corner, corner), 0.1) << path << " " << name;
            EXPECT_LT(MeanOver(r.Alpha, w, w - corner, 0, w, corner), 0.1) << path << " " << name;
        }
    }
}

}  // namespace
}  // namespace velmaro::matte
