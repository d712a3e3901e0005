/*
 * Pins the values a PhotoSpec derives from its stored fields, such as pixel size, target head
 * height and verification state, along with MmRange containment. Most groups run a table of inputs
 * against expected results, with records that start from the minimal one Spec builds. The last
 * tests take records through the JSON contract, where the derived head height is written but
 * ignored on reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/Errors.h"
#include "core/specs/SpecContracts.h"

namespace velmaro {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

PhotoSpec Spec(double w, double h) {
    PhotoSpec spec;
    spec.Id = "x";
    spec.Size = SizeMm{w, h};
    return spec;
}

struct PixelCase {
    double W;
    double H;
    std::optional<int32_t> Dpi;
    std::optional<int32_t> DigitalW;
    std::optional<int32_t> DigitalH;
    std::optional<int32_t> Argument;
    PixelSize Expected;
};

TEST(PhotoSpec, PixelSizeFromDigitalSizeOrMillimetres) {
    // 50 mm at 300 dpi is 590.55, rounded to 591, and 300 also applies when the spec has no
    // resolution. A digital size scales with the argument: 600 at 300 dpi becomes 1200 at 600.
    // Halves go away from zero (12.7 mm at 1 dpi is 0.5 and gives 1, -0.5 gives -1), values out of
    // range stop at the int32_t limits, and NaN gives 0.
    const PixelCase cases[] = {
        {50, 60, 300, {}, {}, {}, {591, 709}},
        {50, 60, 300, {}, {}, 600, {1181, 1417}},
        {50, 60, {}, {}, {}, {}, {591, 709}},
        {50.8, 50.8, 300, 600, 600, {}, {600, 600}},
        {50.8, 50.8, 300, 600, 600, 300, {600, 600}},
        {50.8, 50.8, 300, 600, 600, 600, {1200, 1200}},
        {50.8, 50.8, 300, 600, {}, {}, {600, 600}},
        {50.8, 50.8, 300, 600, 0, {}, {600, 600}},
        {50.8, 50.8, 300, 0, 600, {}, {600, 600}},
        {12.7, 12.7, 1, {}, {}, {}, {1, 1}},
        {12.7, 12.7, 3, {}, {}, {}, {2, 2}},
        {-12.7, 12.7, 1, {}, {}, {}, {-1, 1}},
        {1e9, 1, 300, {}, {}, {}, {std::numeric_limits<int32_t>::max(), 12}},
        {-1e9, NaN, 300, {}, {}, {}, {std::numeric_limits<int32_t>::min(), 0}},
    };
    for (const auto& c : cases) {
        PhotoSpec spec = Spec(c.W, c.H);
        spec.Dpi = c.Dpi;
        if (c.DigitalW || c.DigitalH) spec.Digital = SpecDigital{c.DigitalW, c.DigitalH, std::nullopt};
        EXPECT_EQ(spec.PixelSize(c.Argument), c.Expected) << c.W << "x" << c.H;
    }
}

TEST(PhotoSpec, PixelSizeRefusesAResolutionOfZeroOrLess) {
    PhotoSpec spec = Spec(50, 60);
    EXPECT_THROW(spec.PixelSize(0), ArgumentError);
    EXPECT_THROW(spec.PixelSize(-300), ArgumentError);
    // A stored 0 is not replaced by the default of 300, so PixelSize without an argument throws;
    // an explicit argument takes its place and works.
    spec.Dpi = 0;
    EXPECT_EQ(spec.DpiOrDefault(), 0);
    EXPECT_THROW(spec.PixelSize(), ArgumentError);
    EXPECT_EQ(spec.PixelSize(300), (PixelSize{591, 709}));
}

struct HeadCase {
    std::optional<MmRange> Range;
    double H;
    bool Biometric;
    double Expected;
};

TEST(PhotoSpec, TargetHeadFromRangeOrShareOfHeight) {
    // Two bounds give their midpoint, (32 + 36) / 2 = 34, and a single bound is used as it is.
    // With none, a share of the height is taken: 60 times 0.55 is 33, or for a biometric spec 45
    // times 0.75 is 33.75.
    const HeadCase cases[] = {
        {MmRange{32, 36}, 60, true, 34},
        {MmRange{28.6, std::nullopt}, 60, true, 28.6},
        {MmRange{std::nullopt, 35}, 60, true, 35},
        {MmRange{}, 60, false, 33},
        {std::nullopt, 60, false, 33},
        {std::nullopt, 45, true, 33.75},
    };
    for (const auto& c : cases) {
        PhotoSpec spec = Spec(50, c.H);
        spec.HeadHeightMm = c.Range;
        spec.Biometric = c.Biometric;
        EXPECT_EQ(spec.TargetHeadMm(), c.Expected);
    }
}

struct RangeCase {
    MmRange Range;
    double Value;
    double Tolerance;
    bool Contained;
};

TEST(MmRange, ContainsWithinTolerance) {
    // The tolerance widens both ends inclusively: 32 - 0.5 admits 31.5 but not 31.4. A missing
    // bound sets no limit, and NaN fails against 32 to 36 yet passes an empty range.
    const RangeCase cases[] = {
        {{32, 36}, 31.5, 0.5, true},           {{32, 36}, 36.5, 0.5, true}, {{32, 36}, 31.4, 0.5, false},
        {{32, 36}, 36.6, 0.5, false},          {{32, 36}, NaN, 0.5, false}, {{std::nullopt, 35}, -1e9, 0, true},
        {{std::nullopt, 35}, 35.01, 0, false}, {{}, NaN, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Range.Contains(c.Value, c.Tolerance), c.Contained) << c.Value;
    }
}

struct VerifiedCase {
    std::optional<std::string> Text;
    bool Verified;
    bool Partial;
};

TEST(PhotoSpec, VerificationFromTheVerifiedText) {
    // Unverified means absent, empty or starting with the lower-case word; the same word later in
    // the text doesn't count. Partial needs a verified text that also has lower-case "kısmi", so
    // the row in capitals misses it.
    const VerifiedCase cases[] = {
        {std::nullopt, false, false},    {"", false, false},
        {"doğrulanmamış", false, false}, {"doğrulanmamış (kısmi)", false, false},
        {"2026-11-09", true, false},     {"2026-11-09 (kısmi: baş yüksekliği doğrulanmamış)", true, true},
        {"Doğrulanmamış", true, false},  {"doğru", true, false},
        {"2026 KISMİ", true, false},
    };
    for (const auto& c : cases) {
        PhotoSpec spec = Spec(1, 1);
        spec.VerifiedDate = c.Text;
        EXPECT_EQ(spec.IsVerified(), c.Verified) << c.Text.value_or("<null>");
        EXPECT_EQ(spec.IsPartiallyVerified(), c.Partial) << c.Text.value_or("<null>");
    }
}

TEST(PhotoSpec, NameTrUsesTheExactTrKey) {
    PhotoSpec spec = Spec(1, 1);
    EXPECT_EQ(spec.NameTr(), "x");
    spec.Names = OrderedMap<std::string>{{"en", "English"}};
    EXPECT_EQ(spec.NameTr(), "x");
    spec.Names = OrderedMap<std::string>{{"TR", "Büyük"}};
    EXPECT_EQ(spec.NameTr(), "x");
    spec.Names = OrderedMap<std::string>{{"en", "English"}, {"tr", "Türkçe"}};
    EXPECT_EQ(spec.NameTr(), "Türkçe");
}

TEST(PhotoSpec, WrittenWithTargetHeadLastWhichReadingIgnores) {
    PhotoSpec spec = Spec(50, 60);
    spec.HeadHeightMm = MmRange{32, 36};
    spec.Glasses = GlassesRule{};
    spec.VerifiedDate = "2026-11-09";
    std::string written = json::Write(contract::ToValue(spec), CoreJson::WriterSettings());
    EXPECT_TRUE(written.ends_with(",\r\n  \"target_head_mm\": 34\r\n}")) << written;
    EXPECT_NE(written.find("\"size_mm\": {"), std::string::npos);
    EXPECT_NE(written.find("\"policy\": \"unknown\""), std::string::npos);
    for (const char* excluded : {"name_tr", "dpi_or_default", "is_verified", "is_partially_verified"}) {
        EXPECT_EQ(written.find(excluded), std::string::npos) << excluded;
    }
    std::string changed = written;
    // 20 is the length of the text being replaced. The altered 99 has to vanish on reading, since
    // the head height is computed again from the range of 32 to 36.
    changed.replace(changed.find("\"target_head_mm\": 34"), 20, "\"target_head_mm\": 99");
    PhotoSpec back = contract::FromTree<PhotoSpec>(json::Parse(changed));
    EXPECT_EQ(back, spec);
    EXPECT_EQ(back.TargetHeadMm(), 34);
}

TEST(PhotoSpec, NullSizeReadsAsZeroByZero) {
    // A null size becomes the default SizeMm and thus 0 by 0 pixels, without an error.
    PhotoSpec spec = contract::FromTree<PhotoSpec>(json::Parse(R"({"id": "x", "size_mm": null})"));
    EXPECT_EQ(spec.Size, SizeMm{});
    EXPECT_EQ(spec.PixelSize(300), (PixelSize{0, 0}));
    EXPECT_EQ(contract::FromTree<GlassesRule>(json::Parse("{}")).Policy, "unknown");
}

}  // namespace
}  // namespace velmaro
