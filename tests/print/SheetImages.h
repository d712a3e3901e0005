#pragma once

// Test helpers for sheets: synthetic photos, running poppler's tools on PDFs and
// measuring what lands on the rendered pages in millimetres.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/imaging/Bitmap.h"
#include "core/import/PngCodec.h"

namespace velmaro::print::sheets {

struct Rgb {
    int R;
    int G;
    int B;
};

inline imaging::Bitmap MakeBitmap(int32_t width, int32_t height, const std::function<Rgb(int32_t, int32_t)>& colour,
                                  uint8_t alpha = 255) {
    imaging::Bitmap bitmap{width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            uint8_t* p = bitmap.Pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<uint8_t>(c.R);
            p[1] = static_cast<uint8_t>(c.G);
            p[2] = static_cast<uint8_t>(c.B);
            p[3] = alpha;
        }
    }
    return bitmap;
}

// A portrait-like photo: a red band over its top fifth, the rest in one colour, so
// that its orientation shows on the sheet.
inline imaging::Bitmap TopMarkedPhoto(int32_t width, int32_t height, Rgb body) {
    return MakeBitmap(width, height, [=](int32_t, int32_t y) { return y < height / 5 ? Rgb{255, 0, 0} : body; });
}

inline Rgb PixelAt(const imaging::Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.Pixels.data() + (static_cast<std::size_t>(y) * bitmap.Width + x) * 4;
    return Rgb{p[0], p[1], p[2]};
}

inline bool Near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command line made of fixed tool names and test-owned paths; its output.
inline std::string RunTool(const std::string& command, const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / "command-output.txt";
    const int status = std::system((command + " > '" + out.string() + "' 2>&1").c_str());
    std::string text = ReadText(out);
    if (status != 0) text = "FAILED(" + std::to_string(status) + "): " + text;
    return text;
}

// The first page of a PDF rendered at `pixelsPerMm`.
inline imaging::Bitmap RenderPdf(const std::filesystem::path& pdf, int pixelsPerMm,
                                 const std::filesystem::path& scratch) {
    const std::filesystem::path stem = scratch / "page";
    const std::string dpi = std::to_string(pixelsPerMm * 254 / 10);
    RunTool("pdftoppm -png -singlefile -r " + dpi + " '" + pdf.string() + "' '" + stem.string() + "'", scratch);
    const std::string png = ReadText(stem.string() + ".png");
    return imports::PngCodec::Decode(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size())).Image;
}

// Along one row (or column), the first and one-past-last pixel that matches.
struct Run1D {
    int32_t Begin = -1;
    int32_t End = -1;
};

// The runs of matching pixels along one row or one column.
inline std::vector<Run1D> Runs(const imaging::Bitmap& page, bool alongRow, int32_t fixed,
                               const std::function<bool(Rgb)>& match) {
    std::vector<Run1D> runs;
    const int32_t length = alongRow ? page.Width : page.Height;
    for (int32_t i = 0; i < length; ++i) {
        if (!match(alongRow ? PixelAt(page, i, fixed) : PixelAt(page, fixed, i))) continue;
        if (runs.empty() || runs.back().End != i)
            runs.push_back({i, i + 1});
        else
            runs.back().End = i + 1;
    }
    return runs;
}

inline std::vector<Run1D> RunsAlongRow(const imaging::Bitmap& page, int32_t y, const std::function<bool(Rgb)>& match) {
    return Runs(page, true, y, match);
}

inline std::vector<Run1D> RunsAlongColumn(const imaging::Bitmap& page, int32_t x,
                                          const std::function<bool(Rgb)>& match) {
    return Runs(page, false, x, match);
}

inline bool IsWhite(Rgb c) {
    return c.R > 235 && c.G > 235 && c.B > 235;
}
// The cut lines' grey, also where antialiasing lightens it.
inline bool IsGrey(Rgb c) {
    return !IsWhite(c) && std::abs(c.R - c.G) < 12 && std::abs(c.G - c.B) < 12 && c.R > 90 && c.R < 235;
}
inline bool IsPhoto(Rgb c) {
    return !IsWhite(c) && !IsGrey(c);
}

}  // namespace velmaro::print::sheets
