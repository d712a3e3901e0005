// The master PNG of one 24-megapixel portrait (2160 x 2610, a matte-shaped alpha)
// against the same file written the plain way: libpng on one thread, every row
// filtered with "Sub", zlib level 3 (what the master writer did before it
// deflated in pieces). Each pair gives both sides the same number of threads
// (1, 2 and 4); both include turning the float planes into bytes, which the plain
// writer splits over its threads too. Besides the clock, each pair compares the
// two sides' processor time over all their threads, which a machine whose cores
// are busy cannot hide. Counters show both files' sizes.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

#include "core/imaging/Par.h"
#include "core/master/MasterPng.h"
#include "support/MasterPortrait.h"
#include "support/SideBySide.h"

namespace {

using namespace velmaro;

const imaging::MasterImage& Master() {
    static const imaging::MasterImage master = [] {
        const bench::MasterPortrait& portrait = bench::MasterPortrait::Get();
        imaging::Rgb rgb = portrait.Image;
        imaging::Plane alpha(rgb.R.size());
        const float cx = portrait.Width / 2.0f, cy = portrait.Height * 0.55f;
        const float rx = portrait.Width * 0.42f, ry = portrait.Height * 0.5f;
        for (int32_t y = 0; y < portrait.Height; ++y) {
            for (int32_t x = 0; x < portrait.Width; ++x) {
                const float d = std::hypot((x - cx) / rx, (y - cy) / ry);
                alpha[static_cast<size_t>(y) * portrait.Width + x] = std::clamp((1.02f - d) * 25.0f, 0.0f, 1.0f);
            }
        }
        return imaging::MasterImage(std::move(rgb), std::move(alpha));
    }();
    return master;
}

void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

std::vector<uint8_t> PlainLibpng(const imaging::MasterImage& master) {
    using imaging::Rgb;
    const Rgb& rgb = master.Rgb;
    std::vector<uint8_t> rgba(rgb.R.size() * 4);
    imaging::Par::Rows(rgb.Height, [&](int32_t from, int32_t to) {
        for (size_t i = static_cast<size_t>(from) * rgb.Width; i < static_cast<size_t>(to) * rgb.Width; ++i) {
            const uint8_t a = Rgb::B8(master.Alpha[i]);
            uint8_t* p = &rgba[i * 4];
            p[0] = a == 0 ? 0 : Rgb::B8(rgb.R[i]);
            p[1] = a == 0 ? 0 : Rgb::B8(rgb.G[i]);
            p[2] = a == 0 ? 0 : Rgb::B8(rgb.B[i]);
            p[3] = a;
        }
    });
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) std::abort();
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.Width), static_cast<png_uint_32>(rgb.Height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int32_t y = 0; y < rgb.Height; ++y)
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * rgb.Width * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void BM_MasterPng(benchmark::State& state) {
    const imaging::MasterImage& master = Master();
    const auto threads = static_cast<int32_t>(state.range(0));
    size_t ours = 0, plain = 0;
    imaging::Par::SetThreads(threads);
    bench::SideBySideWithCpu(
        state, "master-png-" + std::to_string(threads) + "-threads",
        [&] { return bench::ClocksOf([&] { ours = master::MasterPng::Encode(master).size(); }); },
        [&] { return bench::ClocksOf([&] { plain = PlainLibpng(master).size(); }); });
    state.counters["ours_bytes"] = static_cast<double>(ours);
    state.counters["plain_bytes"] = static_cast<double>(plain);
}
BENCHMARK(BM_MasterPng)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    return velmaro::bench::RunAndPrintRatios(argc, argv);
}
