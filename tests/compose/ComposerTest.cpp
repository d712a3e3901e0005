#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/Errors.h"
#include "core/compose/Composer.h"
#include "core/compose/JpegEncoder.h"
#include "core/import/JpegCodec.h"
#include "core/specs/SpecDb.h"
#include "tests/compose/ComposeFixtures.h"

namespace velmaro::compose {
namespace {

using testing::MeasuredHead;
using testing::MeasureHead;
using testing::SyntheticHead;

const SpecDb& Specs() {
    static const SpecDb db = SpecDb::LoadEmbedded();
    return db;
}

std::optional<double> EyeLineTarget(const PhotoSpec& spec) {
    if (!spec.EyeLineFromBottomMm) return std::nullopt;
    const auto& r = *spec.EyeLineFromBottomMm;
    if (r.Min && r.Max) return (*r.Min + *r.Max) / 2;
    if (r.Min) return r.Min;
    return r.Max;
}

// Every compiled-in photo specification: the pixel size, the head height from crown to
// chin and the eye line as measured in the composed pixels, and the background.
TEST(Composer, EverySpecificationGetsItsSizeHeadAndEyeLine) {
    const SyntheticHead head;
    const imaging::MasterImage master = head.Master();
    for (const PhotoSpec& spec : Specs().File().Specs) {
        SCOPED_TRACE(spec.Id.Get());
        const ComposeResult r = Composer::Compose(master, head.Geometry(), spec);
        const bool digital = spec.Digital && spec.Digital->WPx && *spec.Digital->WPx > 0;
        const PixelSize expected = digital ? spec.PixelSize() : spec.PixelSize(spec.DpiOrDefault());
        ASSERT_EQ(r.Image.Width, expected.Width);
        ASSERT_EQ(r.Image.Height, expected.Height);
        EXPECT_EQ(r.Dpi, spec.DpiOrDefault());

        const std::string first = spec.Background && !spec.Background->Colors.empty() ? spec.Background->Colors.front()
                                                                                      : std::string("#FFFFFF");
        const auto rgb = Composer::ParseHex(first);
        EXPECT_EQ(r.Background, first);
        const double k = r.Image.Width / spec.Size.W;
        const MeasuredHead m = MeasureHead(r.Image, rgb[1] * 255);
        EXPECT_NEAR(m.HeadPx(), spec.TargetHeadMm() * k, 1.0);
        EXPECT_NEAR(r.HeadMm, m.HeadPx() / k, 1 / k);
        if (spec.HeadHeightMm) {
            EXPECT_TRUE(spec.HeadHeightMm->Contains(m.HeadPx() / k, 1 / k));
        }
        EXPECT_NEAR((r.Image.Height - m.Eye) / k, r.EyeFromBottomMm, 1 / k);
        if (const auto eye = EyeLineTarget(spec)) {
            EXPECT_NEAR(r.EyeFromBottomMm, *eye, 1e-9);
        } else {
            // 38 % of the free height above the crown.
            EXPECT_NEAR(m.Crown, (r.Image.Height - spec.TargetHeadMm() * k) * 0.38, 1.0);
        }
        EXPECT_NEAR(r.Image.Pixels[0], rgb[0] * 255, 1.0);
        EXPECT_NEAR(r.Image.Pixels[2], rgb[2] * 255, 1.0);
        EXPECT_EQ(r.EffectiveDpi, r.ScaleFromMaster <= 1 ? r.Dpi : r.Dpi / r.ScaleFromMaster);
        EXPECT_EQ(r.UncoveredBottomFrac, 0);
    }
}

PhotoSpec PlainSpec(double w, double h) {
    PhotoSpec spec;
    spec.Id = "test";
    spec.Size = SizeMm{w, h};
    spec.Dpi = 300;
    return spec;
}

// A head taller than the whole output keeps its crown in the picture.
TEST(Composer, AHeadTallerThanTheOutputKeepsItsCrown) {
    PhotoSpec spec = PlainSpec(20, 25);
    spec.HeadHeightMm = MmRange{30, 30};
    const SyntheticHead head;
    const ComposeResult r = Composer::Compose(head.Master(), head.Geometry(), spec);
    const MeasuredHead m = MeasureHead(r.Image);
    EXPECT_NEAR(m.Crown, 0, 1.0);
    // The top row shows the band at the crown, not a row further down the head.
    const uint8_t* top = &r.Image.Pixels[static_cast<size_t>(r.Image.Width / 2) * 4];
    EXPECT_GT(top[2] - top[0], 50);
    EXPECT_NEAR((r.Image.Height - m.Eye) / (r.Image.Width / 20.0), r.EyeFromBottomMm, 0.2);
}

// The head is measured in the composed photo, from the chin to the top of the
// hair as it shows there: hair above the framing crown makes the head taller than
// the target, and a hat counts only up to the limit above the skull.
TEST(Composer, HeadHeightIsMeasuredToTheVisibleTopOfTheHair) {
    // A small head, so that the photo shows the master well above the crown.
    PhotoSpec spec = PlainSpec(35, 45);
    spec.HeadHeightMm = MmRange{20, 20};
    const SyntheticHead head;  // solid from row 150 to the chin at 550
    struct Case {
        const char* name;
        double framingCrown;  // crown and skull estimate given to the composer
        int32_t hatFrom;      // solid alpha above the head from this row (none when -1)
        double visibleHead;   // master pixels from the chin to the measured top
    };
    const Case cases[] = {
        {"hair at the framing crown", 150, -1, 400},
        {"hair 40 px above the framing crown", 190, -1, 400},
        {"a hat reaching far above the skull", 150, 10, 400 * 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::MasterImage master = head.Master();
        for (int32_t y = std::max(0, c.hatFrom); c.hatFrom >= 0 && y < 150; ++y) {
            for (int32_t x = 400; x < 600; ++x)
                master.Alpha[static_cast<size_t>(y) * head.Width + x] = 1;
        }
        GeometryInfo geometry = head.Geometry();
        geometry.Crown = std::vector<double>{head.CentreX, c.framingCrown};
        geometry.CrownSkull = geometry.Crown;
        const ComposeResult r = Composer::Compose(master, geometry, spec);
        const double k = r.Image.Width / spec.Size.W;
        const double expected = c.visibleHead * r.ScaleFromMaster / k;
        EXPECT_NEAR(r.HeadMm, expected, 1 / k);
        EXPECT_NEAR(r.ScaleFromMaster, 20 * k / (head.ChinY - c.framingCrown), 1e-9);
    }
}

TEST(Composer, OptionsAndTheEndOfTheSource) {
    const SyntheticHead head;
    const imaging::MasterImage master = head.Master();
    PhotoSpec spec = PlainSpec(35, 45);
    spec.HeadHeightMm = MmRange{32, 36};
    spec.EyeLineFromBottomMm = MmRange{28, 33};

    ComposeOptions options;
    options.Background = "#f5f5f5";
    options.Dpi = 600;
    options.OutputSharpen = 0;
    const ComposeResult r = Composer::Compose(master, head.Geometry(), spec, options);
    EXPECT_EQ(r.Background, "#F5F5F5");
    EXPECT_EQ(r.Image.Width, 827);
    EXPECT_EQ(r.Dpi, 600);
    EXPECT_NEAR(r.EyeFromBottomMm, 30.5, 1e-9);
    // 34 mm at 600 dpi is 803 px from a 400 px head: the master is enlarged.
    EXPECT_NEAR(r.ScaleFromMaster, 34 / 25.4 * 600 / 400, 1e-3);
    EXPECT_NEAR(r.EffectiveDpi, 600 / r.ScaleFromMaster, 1e-9);
    EXPECT_EQ(r.UncoveredBottomFrac, 0);

    // The source ends 60 px below the chin: the rows below it are uncovered.
    GeometryInfo ended = head.Geometry();
    ended.SourceBottomY = head.ChinY + 60;
    const ComposeResult cut = Composer::Compose(master, ended, spec, options);
    const double s = cut.ScaleFromMaster;
    const double rowsBelowChin = r.Image.Height - MeasureHead(r.Image, 245).Chin;
    EXPECT_NEAR(cut.UncoveredBottomFrac * r.Image.Height, rowsBelowChin - 60 * s, 1.5);

    // Without sharpening a flat region keeps its exact colour; sharpening changes edges only.
    options.OutputSharpen = 0.25;
    const ComposeResult sharp = Composer::Compose(master, head.Geometry(), spec, options);
    EXPECT_NE(sharp.Image, r.Image);
    EXPECT_EQ(sharp.Image.Pixels[0], r.Image.Pixels[0]);
}

TEST(Composer, ParseHexAcceptsSixDigitsOnly) {
    struct Case {
        std::string Text;
        bool Ok;
        std::array<float, 3> Rgb;
    };
    const std::vector<Case> cases = {
        {"#FFFFFF", true, {1, 1, 1}},
        {"ffffff", true, {1, 1, 1}},
        {"##00ff80", true, {0, 1, 128 / 255.0f}},
        {"#abc", false, {}},
        {"#GGGGGG", false, {}},
        {"#FFFFFFF", false, {}},
        {"", false, {}},
        {"#      ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        if (!c.Ok) {
            try {
                Composer::ParseHex(c.Text);
                ADD_FAILURE() << "accepted";
            } catch (const ArgumentError& e) {
                EXPECT_EQ(std::string(e.what()), "renk #RRGGBB olmalı: " + c.Text);
            }
            continue;
        }
        EXPECT_EQ(Composer::ParseHex(c.Text), c.Rgb);
    }
    const SyntheticHead head;
    ComposeOptions bad;
    bad.Background = "#fff";
    EXPECT_THROW(Composer::Compose(head.Master(), head.Geometry(), PlainSpec(35, 45), bad), ArgumentError);
}

TEST(Composer, SampleFadesAtTheBorderAndCropKeepsTheRegion) {
    imaging::Rgb rgb(2, 2);
    rgb.R = {1, 1, 1, 1};
    const imaging::MasterImage master(rgb, imaging::Plane{1, 1, 1, 0.5f});
    const Premultiplied p = Composer::Premultiply(master);
    EXPECT_EQ(p.Colour.R[3], 0.5f);
    EXPECT_EQ(Composer::Sample(p, 0.5f, 0.5f), (std::array<float, 4>{1, 0, 0, 1}));
    // Half a pixel outside the image: half of the edge pixel's weight.
    EXPECT_EQ(Composer::Sample(p, 0.0f, 0.5f), (std::array<float, 4>{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(Composer::Sample(p, -5.0f, 0.5f), (std::array<float, 4>{}));

    const imaging::MasterImage crop = Composer::Crop(master, 1, 1, 2, 2);
    EXPECT_EQ(crop.Rgb.Width, 1);
    EXPECT_EQ(crop.Alpha, imaging::Plane{0.5f});
}

// A noisy bitmap that no small size limit can hold.
imaging::Bitmap Noise(int32_t w, int32_t h) {
    imaging::Bitmap b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    uint32_t state = 12345;
    for (size_t i = 0; i < b.Pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        b.Pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(state >> 24);
    }
    return b;
}

TEST(Composer, EncodeJpegStepsDownAndSaysWhetherTheLimitWasMet) {
    const imaging::Bitmap image = Noise(300, 300);
    const EncodedJpeg free = Composer::EncodeJpeg(image, 300, 95, std::nullopt);
    EXPECT_EQ(free.Quality, 95);
    EXPECT_TRUE(free.WithinLimit);
    EXPECT_EQ(free.Bytes, JpegEncoder::Encode(image, 300, 95));

    const int32_t roomy = static_cast<int32_t>(free.Bytes.size() / 1024 + 1);
    const EncodedJpeg first = Composer::EncodeJpeg(image, 300, 95, roomy);
    EXPECT_EQ(first.Bytes, free.Bytes);
    EXPECT_TRUE(first.WithinLimit);

    const EncodedJpeg stepped = Composer::EncodeJpeg(image, 300, 95, roomy / 2);
    EXPECT_LT(stepped.Quality, 95);
    EXPECT_EQ(stepped.Quality % 5, 0);
    EXPECT_TRUE(stepped.WithinLimit);
    EXPECT_LE(stepped.Bytes.size(), static_cast<size_t>(roomy / 2) * 1024);

    const EncodedJpeg tooLarge = Composer::EncodeJpeg(image, 300, 95, 1);
    EXPECT_EQ(tooLarge.Quality, 40);
    EXPECT_FALSE(tooLarge.WithinLimit);
    EXPECT_GT(tooLarge.Bytes.size(), 1024u);
}

TEST(Composer, JpegCarriesTheDensityInDotsPerInch) {
    const std::vector<uint8_t> jpeg = JpegEncoder::Encode(Noise(40, 30), 600, 90);
    // SOI, then the JFIF APP0 segment: units 1 (dpi), X and Y density big-endian.
    ASSERT_GT(jpeg.size(), 20u);
    EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
    EXPECT_EQ(jpeg[13], 1);
    EXPECT_EQ(jpeg[14] * 256 + jpeg[15], 600);
    EXPECT_EQ(jpeg[16] * 256 + jpeg[17], 600);
    const auto size = imports::JpegCodec::ReadSize(jpeg);
    EXPECT_EQ(size.Width, 40);
    EXPECT_EQ(size.Height, 30);
}

}  // namespace
}  // namespace velmaro::compose
