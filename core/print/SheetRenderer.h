#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <cairo.h>

#include "core/imaging/Bitmap.h"
#include "core/print/CairoHandles.h"
#include "core/print/PrintRecords.h"

namespace velmaro::print {

// Draws one whole sheet on a context whose unit is the millimetre, origin at the
// paper's top-left corner.
using SheetDrawer = std::function<void(cairo_t*)>;
// The image to draw in a cell.
using CellImageProvider = std::function<SharedSurface(const Cell&)>;

// Sheets as a one-page PDF, a JPEG with its print density, or an RGBA bitmap.
class SheetRenderer {
public:
    // The photo cropped to the aspect width:height around its centre and resampled
    // to exactly the cell's pixel size at dpi, laid over white. The image carries
    // its JPEG encoding (quality 92), which PDF pages embed as it is.
    static SharedSurface PrepareCellImage(const imaging::Bitmap& image, double widthMm, double heightMm, int32_t dpi);

    // Prepares each size id's image on first use and hands out the same one for
    // every later cell of that size. Not synchronised: one thread per provider. A
    // size id missing from either map is a not-found error.
    static CellImageProvider CellImageCacheMulti(std::map<std::string, imaging::Bitmap> images,
                                                 std::map<std::string, PhotoSize> sizes, int32_t dpi);

    // White page, the cells (turned ones a quarter turn counter-clockwise), cut
    // lines in the gaps and margins, and the caption when there is room for it.
    static void Draw(cairo_t* canvas, const SheetLayout& layout, const CellImageProvider& images,
                     const RenderOptions& options);

    static void WritePdf(const std::filesystem::path& file, const Paper& paper, const SheetDrawer& drawer,
                         const std::string& title);
    // Returns the raster's width and height in pixels.
    static std::pair<int32_t, int32_t> WriteJpeg(const std::filesystem::path& file, const Paper& paper,
                                                 const SheetDrawer& drawer, int32_t dpi, int32_t quality);
    static imaging::Bitmap RenderBitmap(const Paper& paper, const SheetDrawer& drawer, int32_t dpi);

    // Millimetres to pixels at dpi, halves away from zero.
    static int32_t Px(double mm, int32_t dpi);
};

}  // namespace velmaro::print
