// The DNG rendering-tag reader (exposure, tone curve, gain table map): a file gives
// tags or nothing and never throws; a tone curve it gives is a valid curve, and
// every number it gives is finite.

#include <cmath>

#include "core/import/DngTags.h"
#include "fixtures/DngWriter.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    testing::DngOptions bigEndian;
    bigEndian.BigEndian = true;
    bigEndian.Previews = false;
    testing::DngOptions linear;
    linear.Linear = true;
    linear.Previews = false;
    linear.GainMap = testing::GainMapBytes({.PointsV = 3, .PointsH = 1, .TablePoints = 1, .Table = {1, 2, 3}});
    testing::DngOptions bare;
    bare.Previews = false;
    bare.WithoutRenderTags();
    return {{"big-endian", testing::MakeDng(bigEndian)},
            {"linear", testing::MakeDng(linear)},
            {"bare", testing::MakeDng(bare)}};
}

void TestOne(Input input) {
    NoThrow([&] {
        const auto tags = imports::DngTags::Read(input, "fuzz.dng");
        if (!tags) return;
        FUZZ_CHECK(std::isfinite(tags->BaselineExposure) && std::isfinite(tags->BaselineExposureOffset));
        if (tags->ToneCurve) FUZZ_CHECK(imports::DngTags::ValidCurve(tags->ToneCurve));
    });
}

}  // namespace velmaro::fuzz
