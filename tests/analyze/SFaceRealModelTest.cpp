/*
 * Checks detection, embedding and grouping together on real networks: altered copies of two
 * portraits must fall into exactly two groups, one for each person. Each copy is painted onto a
 * larger canvas, its first detected face is embedded, and the named embeddings of both portraits
 * go to the grouper in a single call. The frame names carry the expected answer, since the part
 * before the dash tells whose portrait it is.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/analyze/FaceGrouper.h"
#include "core/analyze/SFaceEmbedder.h"
#include "core/analyze/YuNetDetector.h"
#include "core/imaging/Img.h"
#include "core/import/Importer.h"
#include "tests/analyze/AnalyzeFixtures.h"

namespace velmaro::analyze {
namespace {

using namespace velmaro::testing;

// The converted face-recognition network, where tools/fetch-models.py put it.
std::optional<std::filesystem::path> RealSface() {
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME both count as no network, which makes the test skip instead of
    // fail.
    if (!home || !*home) return std::nullopt;
    const auto path = std::filesystem::path(home) / "lab-data" / "velmaro" / "models" / "sface" /
                      "face_recognition_sface_2021dec.onnx";
    if (std::filesystem::exists(path)) return path;
    return std::nullopt;
}

// A copy of the photo: mirrored or not, resized by `scale`, placed at (dx, dy) on a
// grey canvas.
imaging::SourceImage Copy(const imaging::Rgb& photo, bool mirror, double scale, int32_t dx, int32_t dy) {
    const imaging::Rgb resized = imaging::Img::ResizeRgb(photo, static_cast<int32_t>(photo.Width * scale),
                                                         static_cast<int32_t>(photo.Height * scale));
    // The canvas reaches 40 pixels past the photo on the right and below, so a photo 200 wide at
    // scale 1.5 with dx 0 gives 300 + 0 + 40 = 340.
    const int32_t w = resized.Width + dx + 40, h = resized.Height + dy + 40;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 128);
    for (int32_t y = 0; y < resized.Height; ++y) {
        for (int32_t x = 0; x < resized.Width; ++x) {
            // Mirroring reads the source row backwards while the target still runs left to right:
            // in a row of 300, target x 0 takes source x 299.
            const size_t from = static_cast<size_t>(y) * resized.Width + (mirror ? resized.Width - 1 - x : x);
            uint8_t* to = &rgba[(static_cast<size_t>(y + dy) * w + x + dx) * 4];
            // Adding 0.5 rounds to the nearest byte, as the cast alone would cut off: 0.5 becomes
            // 127.5 + 0.5 = 128. The clamp comes first because a value outside 0 to 255 would not
            // fit the byte.
            auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            to[0] = byte(resized.R[from]);
            to[1] = byte(resized.G[from]);
            to[2] = byte(resized.B[from]);
            to[3] = 255;
        }
    }
    return imaging::SourceImage(w, h, std::move(rgba));
}

TEST(SFaceRealModel, CopiesOfOnePortraitFormOnePersonAndTwoPortraitsTwo) {
    const auto yunet = RealYunet();
    const auto sface = RealSface();
    if (!yunet || !sface) GTEST_SKIP() << "real YuNet detector or converted sface network not found";
    ModelFolder folder;
    folder.Put("yunet", *yunet).Put("sface", *sface);
    models::OrtPool pool(models::ModelStore(folder.Path(), folder.Manifest()));
    const YuNetDetector detector(pool);
    const SFaceEmbedder embedder(pool);

    struct Variant {
        const char* suffix;
        bool mirror;
        double scale;
        int32_t dx, dy;
    };
    const Variant variants[] = {{"", false, 1.0, 0, 0},
                                {"-flip", true, 1.0, 0, 0},
                                {"-small", false, 0.6, 130, 50},
                                {"-large", false, 1.5, 0, 0},
                                {"-shift", false, 1.0, 300, 120}};
    std::vector<GroupFrame> frames;
    for (const auto& [name, path] : {std::pair{"astronaut", Astronaut()}, std::pair{"hopper", GraceHopper()}}) {
        VELMARO_REQUIRE_FILE(path);
        const imaging::SourceImage loaded = imports::Importer::Load(path).Image;
        // The limit is the photo's own longer side, so this yields the RGB form without shrinking
        // it.
        const imaging::Rgb photo = loaded.Downscale(std::max(loaded.Width(), loaded.Height()));
        for (const Variant& v : variants) {
            const imaging::SourceImage copy = Copy(photo, v.mirror, v.scale, v.dx, v.dy);
            // Detection runs at the copy's full size, so the face box is in the same pixels as the
            // copy handed to the embedder.
            const std::vector<Face> faces =
                detector.Detect(copy.Downscale(std::max(copy.Width(), copy.Height())), 0.6f, 0.3f);
            ASSERT_FALSE(faces.empty()) << name << v.suffix;
            GroupFrame frame;
            frame.Name = std::string(name) + v.suffix;
            frame.Embedding = embedder.Embed(copy, faces.front());
            ASSERT_NE(frame.Embedding, nullptr) << frame.Name;
            frames.push_back(std::move(frame));
        }
    }
    const GroupingResult result = FaceGrouper::Group(frames);
    ASSERT_EQ(result.Groups.size(), 2u) << ToText(result);
    for (const FrameGroup& group : result.Groups) {
        ASSERT_EQ(group.Frames.size(), 5u) << ToText(result);
        // A name without a dash is kept whole, because find then returns npos. With five frames
        // for each person, two groups of five that each share one prefix can only be the two
        // people.
        const std::string person = group.Frames.front().substr(0, group.Frames.front().find('-'));
        for (const std::string& frame : group.Frames)
            EXPECT_EQ(frame.rfind(person, 0), 0u) << ToText(result);
    }
}

}  // namespace
}  // namespace velmaro::analyze
