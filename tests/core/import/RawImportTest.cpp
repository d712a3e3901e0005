/*
 * Loads whole RAW files through the import entry point and checks the picture size, the original
 * size, the orientation and the record of the rendering. Generated DNGs cover the turns, half and
 * full size, and rendering switched off; a Canon CR2 covers a camera file without DNG tags. The
 * last test feeds damaged tags and expects an import all the same.
 */
#include "core/import/RawImport.h"

#include "core/import/RawTestSupport.h"
#include "fixtures/DngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmaro::testing {
namespace {

using imports::RawImport;
using imports::RawImportResult;
using imports::RawRenderInfo;

TEST(RawImportTest, GeneratedDngsLoadUprightWithTheirRendering) {
    TempDir dir;
    // Both sizes are upright ones: orientation 6 turns 64x48 into an original of 48x64 and a
    // half-size picture of 24x32. The orientation is still reported as the file has it, and
    // rendered is empty when no rendering was asked for.
    struct Case {
        const char* name;
        int orientation;
        bool halfSize, render;
        int width, height, originalWidth, originalHeight, exifOrientation;
        std::optional<RawRenderInfo> rendered;
    } cases[] = {
        {"cfa.dng", 1, true, true, 32, 24, 64, 48, 1, RawRenderInfo{0.25, "dng-profile", true}},
        {"cfa.dng", 1, true, false, 32, 24, 64, 48, 1, std::nullopt},
        {"cfa.dng", 1, false, true, 64, 48, 64, 48, 1, RawRenderInfo{0.25, "dng-profile", true}},
        {"cfa6.dng", 6, true, true, 24, 32, 48, 64, 6, RawRenderInfo{0.25, "dng-profile", true}},
        {"cfa8.dng", 8, true, true, 24, 32, 48, 64, 8, RawRenderInfo{0.25, "dng-profile", true}},
        {"cfa3.dng", 3, true, true, 32, 24, 64, 48, 3, RawRenderInfo{0.25, "dng-profile", true}},
    };
    for (const Case& c : cases) {
        DngOptions options;
        options.Orientation = c.orientation;
        WriteBytes(dir / c.name, MakeDng(options));
        RawImportResult result =
            RawImport::Load(RealBridge(), ReadBytes(dir / c.name), dir / c.name, c.halfSize, true, c.render);
        EXPECT_EQ(result.Image.Width, c.width) << c.name;
        EXPECT_EQ(result.Image.Height, c.height) << c.name;
        EXPECT_EQ(result.OriginalWidth, c.originalWidth) << c.name;
        EXPECT_EQ(result.OriginalHeight, c.originalHeight) << c.name;
        EXPECT_EQ(result.ExifOrientation, c.exifOrientation) << c.name;
        EXPECT_EQ(result.Render, c.rendered) << c.name;
    }
}

TEST(RawImportTest, RealCanonCr2UsesTheBaseCurve) {
    if (!std::filesystem::exists(Cr2)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    RawImportResult result = RawImport::Load(RealBridge(), ReadBytes(Cr2), Cr2, true, true, true);
    // Half of 3522x2348.
    EXPECT_EQ(result.Image.Width, 1761);
    EXPECT_EQ(result.Image.Height, 1174);
    EXPECT_EQ(result.OriginalWidth, 3522);
    EXPECT_EQ(result.OriginalHeight, 2348);
    // The bridge reports Flip 0 for this file; the import passes it on as the Exif value 1,
    // upright.
    EXPECT_EQ(result.ExifOrientation, 1);
    EXPECT_EQ(result.Render, (RawRenderInfo{0, "velmaro-base", false}));
}

TEST(RawImportTest, AbsurdDngTagsStillImport) {
    TempDir dir;
    GainMapLayout nanSpacing;
    // Three tags are spoilt at once, and each must fall back without stopping the others: the
    // exposure is limited to 24 stops, the curve with a NaN gives way to the base curve, and the
    // gain map is left out.
    nanSpacing.SpacingV = std::numeric_limits<double>::quiet_NaN();
    DngOptions options;
    options.BaselineExposure = std::pair{2147483647, 1};
    options.ToneCurve = std::vector<float>{0, 0, 0.5f, std::numeric_limits<float>::quiet_NaN(), 1, 1};
    options.GainMap = GainMapBytes(nanSpacing);
    WriteBytes(dir / "absurd.dng", MakeDng(options));
    RawImportResult result =
        RawImport::Load(RealBridge(), ReadBytes(dir / "absurd.dng"), dir / "absurd.dng", true, true, true);
    EXPECT_EQ(result.Render, (RawRenderInfo{24, "velmaro-base", false}));
    EXPECT_EQ(result.Image.Samples.size(), 32u * 24 * 3);
}

}  // namespace
}  // namespace velmaro::testing
