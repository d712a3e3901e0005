// The sheet layout of the largest built-in paper, and one 10x15 sheet of four
// biometric prints written as PDF and as a 300-dpi JPEG, cell images prepared
// from 600-dpi photos on every run as the job output does.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/print/LayoutEngine.h"
#include "core/print/Presets.h"
#include "core/print/SheetRenderer.h"

namespace {

using namespace velmaro::print;
namespace fs = std::filesystem;

// Width and height are in millimetres. The id "bio" is also the key PostcardDrawer uses for the
// photo and its size, so they must change together.
const PhotoSize kBio{"bio", "Biyometrik", 35, 45};
const PhotoSize kVisa{"visa", "Vize", 50, 60};
const PhotoSize kSquare{"kare", "Kare", 50, 50};

void BM_LayoutA4FullOfBiometric(benchmark::State& state) {
    // Looked up before the loop, so only Compute is timed.
    const Paper& a4 = Presets::PaperById("a4");
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutEngine::Compute(a4, {{kBio, 30}}));
}
BENCHMARK(BM_LayoutA4FullOfBiometric);

void BM_LayoutA4ThreeSizes(benchmark::State& state) {
    const Paper& a4 = Presets::PaperById("a4");
    for (auto _ : state) {
        benchmark::DoNotOptimize(LayoutEngine::Compute(a4, {{kBio, 12}, {kVisa, 4}, {kSquare, 4}}));
    }
}
BENCHMARK(BM_LayoutA4ThreeSizes);

// A 35x45 mm photo at 600 dpi with some texture, as the composer hands it over.
velmaro::imaging::Bitmap Photo() {
    // 35 / 25.4 * 600 = 826.8 and 45 / 25.4 * 600 = 1063.0, rounded to whole pixels.
    velmaro::imaging::Bitmap photo{827, 1063, {}};
    photo.Pixels.resize(static_cast<std::size_t>(photo.Width) * photo.Height * 4);
    for (int32_t y = 0; y < photo.Height; ++y) {
        for (int32_t x = 0; x < photo.Width; ++x) {
            uint8_t* p = photo.Pixels.data() + (static_cast<std::size_t>(y) * photo.Width + x) * 4;
            // Ramps from 0 to 254: at the last column 826 * 255 / 827 gives 254.
            p[0] = static_cast<uint8_t>(x * 255 / photo.Width);
            p[1] = static_cast<uint8_t>(y * 255 / photo.Height);
            // The low byte of x ^ y changes from pixel to pixel, which adds fine detail to the two
            // smooth ramps.
            p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            p[3] = 255;
        }
    }
    return photo;
}

SheetDrawer PostcardDrawer(const velmaro::imaging::Bitmap& photo, const SheetLayout& layout) {
    const CellImageProvider images = SheetRenderer::CellImageCacheMulti({{"bio", photo}}, {{"bio", kBio}}, 300);
    // Captures by value because the drawer outlives this call: the local images would dangle if
    // held by reference.
    return [=](cairo_t* canvas) {
        SheetRenderer::Draw(canvas, layout, images, RenderOptions{0.2, true, std::string("İş 2611-0042")});
    };
}

fs::path Output(const char* name) {
    const fs::path folder = fs::temp_directory_path() / "velmaro-bench-print";
    fs::create_directories(folder);
    return folder / name;
}

void BM_Postcard(benchmark::State& state, bool pdf) {
    const velmaro::imaging::Bitmap photo = Photo();
    // Photo and layout are made once, outside the timed loop.
    const SheetLayout layout = LayoutEngine::Compute(Presets::PaperById("10x15"), {{kBio, 4}});
    const fs::path file = Output(pdf ? "postcard.pdf" : "postcard.jpg");
    for (auto _ : state) {
        // Built anew in each iteration; a drawer kept across iterations would share one image
        // provider and could hide the cost of preparing the cells.
        const SheetDrawer drawer = PostcardDrawer(photo, layout);
        if (pdf) {
            SheetRenderer::WritePdf(file, layout.Paper, drawer, "Velmaro 2611-0042");
        } else {
            benchmark::DoNotOptimize(SheetRenderer::WriteJpeg(file, layout.Paper, drawer, 300, 92));
        }
    }
    // Read after the loop, since the file must have been written by then; file_size throws if it
    // is missing.
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK_CAPTURE(BM_Postcard, pdf, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Postcard, jpeg_300dpi, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
