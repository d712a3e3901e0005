#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "core/pipeline/PhotoCanvas.h"

namespace velmaro::pipeline {
namespace {

// A 600 x 400 frame: `inside` decides the photo's pixels, which get a grainy
// mid-grey; the rest is the canvas colour, with a little grain of its own.
template <typename Inside>
imaging::SourceImage Frame(Inside inside, uint8_t canvas, int canvasGrain = 2) {
    const int32_t w = 600;
    const int32_t h = 400;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> photoGrain(60, 200);
    std::uniform_int_distribution<int> grain(-canvasGrain, canvasGrain);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = (static_cast<size_t>(y) * w + x) * 4;
            const bool photo = inside(x + 0.5, y + 0.5);
            for (int c = 0; c < 3; ++c) {
                const int v = photo ? photoGrain(random) : canvas + grain(random);
                rgba[i + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return imaging::SourceImage(w, h, std::move(rgba));
}

// A 300 x 200 photo turned by 40 degrees about (300, 200).
bool TurnedPhoto(double x, double y) {
    const double a = 40 * std::numbers::pi / 180;
    const double dx = x - 300;
    const double dy = y - 200;
    return std::abs(dx * std::cos(a) + dy * std::sin(a)) < 150 && std::abs(-dx * std::sin(a) + dy * std::cos(a)) < 100;
}

// A turned photo whole on the canvas, and one that runs off the frame's bottom
// edge: the outline keeps the photo and leaves every canvas pixel out.
TEST(PhotoCanvas, FindsATurnedPhotoOnABlackCanvas) {
    const auto runsOff = [](double x, double y) { return TurnedPhoto(x, y - 120); };
    struct Case {
        const char* name;
        bool (*photo)(double, double);
        double faceY;
    };
    const Case cases[] = {{"whole", TurnedPhoto, 200}, {"cut by the frame", +runsOff, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outline = PhotoCanvas::Find(Frame(c.photo, 0), 300, c.faceY);
        ASSERT_TRUE(outline);
        int32_t canvasKept = 0;
        int32_t photo = 0;
        int32_t photoKept = 0;
        for (int32_t y = 0; y < 400; ++y) {
            for (int32_t x = 0; x < 600; ++x) {
                const bool inside = outline->Contains(x + 0.5, y + 0.5);
                const bool isPhoto = c.photo(x + 0.5, y + 0.5);
                if (inside && !isPhoto) ++canvasKept;
                photo += isPhoto ? 1 : 0;
                photoKept += inside && isPhoto ? 1 : 0;
            }
        }
        EXPECT_EQ(canvasKept, 0);
        // Only a thin strip along the edges is given up.
        EXPECT_GT(photoKept, 0.94 * photo);
    }
}

TEST(PhotoCanvas, LeavesOrdinaryPhotosAlone) {
    struct Case {
        const char* name;
        imaging::SourceImage image;
    };
    // A head and shoulders on a flat, blown-out white backdrop: the backdrop reaches
    // the edge like a canvas, but the person is no rectangle.
    const auto person = [](double x, double y) {
        const double head = std::pow((x - 300) / 70, 2) + std::pow((y - 170) / 90, 2);
        return head < 1 || (y > 250 && std::abs(x - 300) < 180);
    };
    const Case cases[] = {
        {"flat backdrop around a person", Frame(person, 255)},
        {"a grainy backdrop is no canvas", Frame(TurnedPhoto, 128, 30)},
        {"no canvas at all", Frame([](double, double) { return true; }, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PhotoCanvas::Find(c.image, 300, 170));
    }
}

}  // namespace
}  // namespace velmaro::pipeline
