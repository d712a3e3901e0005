#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/matte/PhotoMatte.h"
#include "tests/support/SyntheticPortrait.h"

namespace velmaro::matte {
namespace {

using imaging::Plane;
using imaging::Rgb;

size_t At(int32_t w, int32_t x, int32_t y) {
    return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
}

void Paint(Rgb& image, size_t i, const testing::Rgb3& c) {
    image.R[i] = c[0];
    image.G[i] = c[1];
    image.B[i] = c[2];
}

// A dark head with strands of hair around it over a backdrop that shades from
// yellow to blue: the known alpha, the photo made from it, a trimap with the strands
// in its band and a network-like prior that only ramps across the band.
struct HairComposite {
    static constexpr int32_t W = 160, H = 160;
    static constexpr float Cx = 80, Cy = 80, Inner = 38, Outer = 56;
    Plane Truth = Plane(W * H), Trimap = Plane(W * H), Prior = Plane(W * H);
    Rgb Image{W, H};

    HairComposite() {
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                const size_t i = At(W, x, y);
                const float dx = static_cast<float>(x) - Cx, dy = static_cast<float>(y) - Cy;
                const float r = std::hypot(dx, dy);
                const float angle = std::atan2(dy, dx);
                // Strands every few degrees, thinning out towards their tips.
                const bool strand = std::fmod(angle * 40.0f + 100.0f, 2.0f) < 0.7f;
                float a = r < 40 ? 1.0f : r < 52 ? (strand ? 0.9f : 0.1f) * (52 - r) / 12 : 0.0f;
                Truth[i] = a;
                Trimap[i] = r < Inner ? 1.0f : r > Outer ? 0.0f : 0.5f;
                Prior[i] = std::clamp((Outer - r) / (Outer - Inner), 0.0f, 1.0f);
                const float t = static_cast<float>(y) / H;
                const testing::Rgb3 back{0.9f - 0.4f * t, 0.85f - 0.15f * t, 0.6f + 0.3f * t};
                const testing::Rgb3 hair{0.15f, 0.1f, 0.08f};
                Paint(Image, i,
                      {a * hair[0] + (1 - a) * back[0], a * hair[1] + (1 - a) * back[1],
                       a * hair[2] + (1 - a) * back[2]});
            }
        }
    }

    double BandError(const Plane& alpha) const {
        double sum = 0;
        for (size_t i = 0; i < Truth.size(); ++i) {
            if (Trimap[i] == 0.5f) sum += std::abs(alpha[i] - Truth[i]);
        }
        return sum;
    }
};

TEST(PhotoMatte, BandAlphaFromThePhotoRecoversStrands) {
    const HairComposite c;
    const Plane solved = PhotoMatte::SolveBand(c.Image, c.Prior, c.Trimap, 8);
    const double prior = c.BandError(c.Prior);
    const double photo = c.BandError(solved);
    EXPECT_LT(photo, 0.25 * prior) << "prior " << prior << ", photo " << photo;
    // Outside the band the trimap decides.
    for (size_t i = 0; i < solved.size(); ++i) {
        if (c.Trimap[i] != 0.5f) {
            ASSERT_EQ(solved[i], c.Trimap[i]) << i;
        }
    }
}

TEST(PhotoMatte, BandKeepsThePriorWherePersonAndBackdropLookAlike) {
    // A grey person on the same grey backdrop: nothing to unmix by.
    const int32_t w = 64, h = 64;
    Rgb image(w, h);
    Plane trimap(w * h), prior(w * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = At(w, x, y);
            Paint(image, i, {0.5f, 0.5f, 0.5f});
            trimap[i] = x < 24 ? 1.0f : x > 40 ? 0.0f : 0.5f;
            prior[i] = std::clamp((40.0f - static_cast<float>(x)) / 16.0f, 0.0f, 1.0f);
        }
    }
    const Plane solved = PhotoMatte::SolveBand(image, prior, trimap, 4);
    // Only the light smoothing of the band moves it.
    for (size_t i = 0; i < solved.size(); ++i)
        ASSERT_NEAR(solved[i], prior[i], 0.06) << i;
}

// 1 where the photo is not the grey backdrop, 0 where it is.
Plane PersonOnGrey(const Rgb& img) {
    Plane alpha(img.R.size());
    for (size_t i = 0; i < alpha.size(); ++i) {
        const bool person = std::abs(img.R[i] - 0.7f) + std::abs(img.G[i] - 0.7f) + std::abs(img.B[i] - 0.7f) > 0.05f;
        alpha[i] = person ? 1.0f : 0.0f;
    }
    return alpha;
}

// Sets the alpha of the rectangle [x0, x1) x [y0, y1) of a w-wide plane.
void FillRect(Plane& a, int32_t w, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float value) {
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x)
            a[At(w, x, y)] = value;
    }
}

// The same where the alpha is 0 only: faint alpha beside the person, not over it.
void FaintRect(Plane& a, int32_t w, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float value) {
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            if (a[At(w, x, y)] == 0) a[At(w, x, y)] = value;
        }
    }
}

// A portrait on a grey backdrop: face, hair-coloured cap, body from below the chin.
struct Frame {
    static constexpr int32_t W = 240, H = 300;
    static constexpr float Cx = 120, Cy = 100, Rx = 36, Ry = 46;
    testing::SyntheticPortrait Portrait = Make(1);
    Plane Alpha = PersonOnGrey(Portrait.Image), Trimap = Plane(W * H);

    // The portrait at scale times the frame's size.
    static testing::SyntheticPortrait Make(int32_t scale) {
        testing::PortraitColours colours;
        colours.Backdrop = {0.7f, 0.7f, 0.7f};
        const auto s = static_cast<float>(scale);
        return testing::SyntheticPortrait::Make(W * scale, H * scale, Cx * s, Cy * s, Rx * s, Ry * s, colours, true);
    }

    // Paints a patch and lets the segmentation count it as person.
    void Attach(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const testing::Rgb3& colour) {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                Paint(Portrait.Image, At(W, x, y), colour);
                Alpha[At(W, x, y)] = 1;
            }
        }
    }

    Plane SureTrimap() const {
        Plane t(Alpha.size());
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = Alpha[i];
        return t;
    }
};

TEST(PhotoMatte, BackdropColouredThingsBesideThePersonBecomeBackdrop) {
    struct Case {
        std::string Name;
        int32_t X0, Y0, X1, Y1;
        testing::Rgb3 Colour;
        bool Removed;
    };
    // The chin is at y 146, the body's top edge at y 137 reaches out to x 199.
    const std::vector<Case> cases = {
        {"shadow beside the neck", 185, 137, 215, 165, {0.45f, 0.45f, 0.45f}, true},
        {"shadow enclosed by the clothes", 150, 150, 175, 168, {0.45f, 0.45f, 0.45f}, false},
        {"backdrop-grey flag beside the head", 170, 40, 200, 120, {0.7f, 0.69f, 0.7f}, true},
        {"grey cap on the head", 105, 50, 135, 60, {0.45f, 0.45f, 0.45f}, false},
        {"skin-coloured hand beside the head", 170, 60, 195, 100, {0.75f, 0.6f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        Frame frame;
        frame.Attach(c.X0, c.Y0, c.X1, c.Y1, c.Colour);
        const HeadShoulders region(frame.Portrait.Mesh);
        const Plane trimap = PhotoMatte::Trimap(frame.Portrait.Image, frame.SureTrimap(), region, 6);
        const size_t centre = At(Frame::W, (c.X0 + c.X1) / 2, (c.Y0 + c.Y1) / 2);
        EXPECT_EQ(trimap[centre], c.Removed ? 0.0f : 1.0f) << c.Name;
        // The face and the chest stay the person whatever else happens.
        EXPECT_EQ(trimap[At(Frame::W, 120, 100)], 1.0f) << c.Name;
        EXPECT_EQ(trimap[At(Frame::W, 120, 260)], 1.0f) << c.Name;
    }
}

TEST(PhotoMatte, BackdropColouredPartsOfThePersonInsideTheBandStay) {
    // The segmentation's own trimap: sure inside, a band of doubt along the
    // outline. A backdrop-grey patch seen only through that band is part of the
    // person, not something beside it.
    struct Case {
        std::string Name;
        int32_t X0, Y0, X1, Y1;
        int32_t SureX, SureY, BandX, BandY;  // a pixel the segmentation is sure of, one of the band
    };
    const std::vector<Case> cases = {
        {"light-grey collar along the shoulder's outline", 172, 137, 199, 152, 185, 148, 185, 139},
        {"grey fleck in the band", 180, 138, 186, 143, -1, -1, 182, 140},
    };
    constexpr int32_t Band = 6;
    for (const Case& c : cases) {
        Frame frame;
        frame.Attach(c.X0, c.Y0, c.X1, c.Y1, {0.56f, 0.56f, 0.56f});
        const Plane segmented = imaging::Img::Trimap(frame.Alpha, Frame::W, Frame::H, Band);
        ASSERT_EQ(segmented[At(Frame::W, c.BandX, c.BandY)], 0.5f) << c.Name;
        const HeadShoulders region(frame.Portrait.Mesh);
        const Plane trimap = PhotoMatte::Trimap(frame.Portrait.Image, segmented, region, Band);
        EXPECT_EQ(trimap[At(Frame::W, c.BandX, c.BandY)], 0.5f) << c.Name;
        if (c.SureX >= 0) {
            ASSERT_EQ(segmented[At(Frame::W, c.SureX, c.SureY)], 1.0f) << c.Name;
            EXPECT_EQ(trimap[At(Frame::W, c.SureX, c.SureY)], 1.0f) << c.Name;
        }
    }
}

TEST(PhotoMatte, OnlyThePersonJoinedToTheFaceStays) {
    struct Case {
        std::string Name;
        std::function<void(Plane&)> Add;
        int32_t X, Y;  // a pixel of what was added
        bool Kept;
    };
    const std::vector<Case> cases = {
        {"second person beside", [](Plane& a) { FillRect(a, Frame::W, 205, 60, 240, 300, 1); }, 220, 100, false},
        {"stray blob above the head", [](Plane& a) { FillRect(a, Frame::W, 60, 5, 90, 20, 0.4f); }, 70, 10, false},
        {"object met only through a faint bridge",
         [](Plane& a) {
             FaintRect(a, Frame::W, 120, 100, 200, 101, 0.3f);
             FillRect(a, Frame::W, 200, 80, 236, 125, 1);
         },
         220, 100, false},
        {"wide faint smudge joined to the head", [](Plane& a) { FaintRect(a, Frame::W, 120, 80, 210, 125, 0.3f); }, 190,
         100, false},
        {"faint strand joined to the head", [](Plane& a) { FillRect(a, Frame::W, 120, 20, 121, 56, 0.3f); }, 120, 25,
         true},
    };
    for (const Case& c : cases) {
        Frame frame;
        c.Add(frame.Alpha);
        Plane alpha = frame.Alpha;
        PhotoMatte::KeepPerson(alpha, Frame::W, Frame::H, HeadShoulders(frame.Portrait.Mesh));
        const size_t i = At(Frame::W, c.X, c.Y);
        EXPECT_EQ(alpha[i], c.Kept ? frame.Alpha[i] : 0.0f) << c.Name;
        EXPECT_EQ(alpha[At(Frame::W, 120, 100)], 1.0f) << c.Name;
        EXPECT_EQ(alpha[At(Frame::W, 120, 250)], 1.0f) << c.Name;
    }

    // A mesh that lies on no person leaves the alpha alone.
    Frame frame;
    Plane alpha(frame.Alpha.size(), 0.0f);
    alpha[At(Frame::W, 10, 10)] = 1;
    PhotoMatte::KeepPerson(alpha, Frame::W, Frame::H, HeadShoulders(frame.Portrait.Mesh));
    EXPECT_EQ(alpha[At(Frame::W, 10, 10)], 1.0f);
}

TEST(PhotoMatte, WidePatchesOfHalfAlphaAreSettled) {
    // The face spans x 84-156 and y 54-146; beside the head at x 168 and more
    // lies only what a cap, a flag or a shadow could be, not the person. The body
    // starts at y 137 and spans x 41-199; beside the neck above it is backdrop.
    struct Case {
        std::string Name;
        int32_t X0, Y0, X1, Y1;
        bool Close;                          // the patch's centre lies in the close head region
        float Segmentation;                  // the network's value over the patch
        std::optional<testing::Rgb3> Paint;  // the patch's colour in the photo; none: the backdrop's
        float Expected;                      // at the patch's centre; NaN: unchanged
    };
    const float unchanged = std::nanf("");
    const testing::Rgb3 lavender{0.55f, 0.5f, 0.68f};
    const std::vector<Case> cases = {
        {"unsure patch beside the head (a flag's fringe)", 168, 60, 182, 100, false, 0.5f, std::nullopt, 0.0f},
        {"patch the segmentation was sure of", 168, 60, 182, 100, false, 0.95f, std::nullopt, 1.0f},
        {"unsure patch on the hair above the forehead", 100, 36, 140, 48, true, 0.5f, std::nullopt, unchanged},
        {"unsure patch at a cap's crown corner", 153, 34, 160, 46, true, 0.5f, std::nullopt, unchanged},
        {"unsure strand beside the head", 170, 40, 172, 110, false, 0.5f, std::nullopt, unchanged},
        {"light rim of a collar along the shoulder", 156, 127, 196, 137, false, 0.5f, lavender, 1.0f},
        {"shadow of the backdrop's colour along the shoulder", 156, 127, 196, 137, false, 0.5f, std::nullopt, 0.0f},
        {"short patch of a colour unlike the backdrop between jaw and shoulder", 146, 127, 158, 137, false, 0.5f,
         lavender, 0.0f},
        {"patch of a colour unlike the backdrop off the person (a chair)", 168, 60, 182, 100, false, 0.5f, lavender,
         0.0f},
        {"object of a colour unlike the backdrop standing on the shoulder", 160, 97, 200, 137, false, 0.5f, lavender,
         0.0f},
    };
    for (const Case& c : cases) {
        Frame frame;
        const HeadShoulders region(frame.Portrait.Mesh);
        const int32_t cx = (c.X0 + c.X1) / 2, cy = (c.Y0 + c.Y1) / 2;
        ASSERT_EQ(region.ContainsClosely(static_cast<float>(cx), static_cast<float>(cy)), c.Close) << c.Name;
        Plane alpha = frame.Alpha;
        Plane segmentation = frame.Alpha;
        for (int32_t y = c.Y0; y < c.Y1; ++y) {
            for (int32_t x = c.X0; x < c.X1; ++x) {
                alpha[At(Frame::W, x, y)] = 0.6f;
                segmentation[At(Frame::W, x, y)] = c.Segmentation;
                if (c.Paint) Paint(frame.Portrait.Image, At(Frame::W, x, y), *c.Paint);
            }
        }
        PhotoMatte::SettleWidePatches(alpha, frame.Portrait.Image, segmentation, region);
        const float expected = std::isnan(c.Expected) ? 0.6f : c.Expected;
        EXPECT_FLOAT_EQ(alpha[At(Frame::W, cx, cy)], expected) << c.Name;
        // The sure person and the clear backdrop stay as they were.
        EXPECT_EQ(alpha[At(Frame::W, 120, 100)], 1.0f) << c.Name;
        EXPECT_EQ(alpha[At(Frame::W, 10, 10)], 0.0f) << c.Name;
    }
}

// The smudge check works on a smaller copy when the face is large: a wide faint
// patch beside the head goes and a faint strand stays at every size.
TEST(PhotoMatte, SmudgesGoAndStrandsStayAtEverySize) {
    for (const int32_t scale : {1, 3, 6}) {
        const int32_t w = Frame::W * scale, h = Frame::H * scale;
        const testing::SyntheticPortrait portrait = Frame::Make(scale);
        Plane alpha = PersonOnGrey(portrait.Image);
        FaintRect(alpha, w, 120 * scale, 80 * scale, 210 * scale, 125 * scale, 0.3f);
        FillRect(alpha, w, 120 * scale, 20 * scale, 120 * scale + 1, 56 * scale, 0.3f);
        PhotoMatte::KeepPerson(alpha, w, h, HeadShoulders(portrait.Mesh));
        EXPECT_EQ(alpha[At(w, 190 * scale, 100 * scale)], 0.0f) << "scale " << scale;
        EXPECT_EQ(alpha[At(w, 120 * scale, 25 * scale)], 0.3f) << "scale " << scale;
        EXPECT_EQ(alpha[At(w, 120 * scale, 100 * scale)], 1.0f) << "scale " << scale;
    }
}

}  // namespace
}  // namespace velmaro::matte
