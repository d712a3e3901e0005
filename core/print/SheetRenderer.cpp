/*
 * Puts a laid-out sheet of photos on paper. Draw paints cells, cut lines and caption in
 * millimetres; a SheetDrawer handed to WritePdf, WriteJpeg or RenderBitmap receives a context
 * already scaled to that unit, so the same drawing code serves every target. WritePdf scales to
 * points, while the other two share RenderRaster, which scales to dots, and then read its pixels.
 * Cell images are cropped and sized beforehand by PrepareCellImage, usually through the cache, and
 * carry their own JPEG data for PDF pages.
 */
#include "core/print/SheetRenderer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <cairo-pdf.h>

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/print/JpegDpi.h"
#include "core/print/JpegEncoder.h"
#include "core/print/MitchellResampler.h"

namespace velmaro::print {

namespace {

// Applies to the JPEG attached to a cell image; the quality of a whole-sheet JPEG is WriteJpeg's
// own argument.
constexpr int32_t kEmbeddedJpegQuality = 92;
// Gives 100 dots per millimetre (2540 / 25.4) for content cairo has to rasterise in a PDF.
constexpr double kPdfFallbackDpi = 2540;
// The least free height below the lowest cell for a caption. Its box spans 3.6 to 0.8 mm above the
// paper's bottom edge, so it stays 0.4 mm clear of a cell ending exactly at the strip.
constexpr double kCaptionStripMm = 4;
constexpr double kCaptionLeftMm = 2.5;
// Room kept between the caption's box and a cut line beside it.
constexpr double kCaptionClearanceMm = 0.5;

// Cairo's create functions return an error surface instead of null, so failures show up only in
// the status.
void CheckSurface(cairo_surface_t* surface, const std::string& what) {
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw IoError(what + " (" + cairo_status_to_string(status) + ")");
}

// The pixels start as zeros, which is black, so callers must paint or fill the whole raster.
CairoSurface NewRaster(int32_t width, int32_t height) {
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    CheckSurface(surface.get(), "görüntü belleği ayrılamadı");
    return surface;
}

// Fills a rectangle at the current origin. The scale is taken from the real pixel size, which
// absorbs rounding to whole pixels: 35 mm at 300 dpi is 413 px, drawn at 35 / 413 mm per pixel and
// therefore exactly 35 mm wide.
void DrawImage(cairo_t* canvas, cairo_surface_t* image, double widthMm, double heightMm) {
    const int pw = cairo_image_surface_get_width(image);
    const int ph = cairo_image_surface_get_height(image);
    cairo_save(canvas);
    cairo_scale(canvas, widthMm / pw, heightMm / ph);
    cairo_set_source_surface(canvas, image, 0, 0);
    // No padding or clip, so PDF pages embed the image's own JPEG data unchanged.
    cairo_pattern_set_filter(cairo_get_source(canvas), CAIRO_FILTER_BILINEAR);
    cairo_paint(canvas);
    cairo_restore(canvas);
}

void DrawCell(cairo_t* canvas, const Cell& cell, cairo_surface_t* image) {
    cairo_save(canvas);
    if (cell.Rotated) {
        // The photo's top edge lies along the cell's left edge.
        cairo_translate(canvas, cell.X, cell.Y + cell.H);
        cairo_rotate(canvas, -M_PI / 2);
        // After the turn x runs up the page and y runs right, so the image's width fills the
        // cell's height: a cell 45 wide and 35 high takes an upright 35 by 45 photo.
        DrawImage(canvas, image, cell.H, cell.W);
    } else {
        cairo_translate(canvas, cell.X, cell.Y);
        DrawImage(canvas, image, cell.W, cell.H);
    }
    cairo_restore(canvas);
}

// Makes edges equal that differ only by floating-point noise, so that a set keeps them as one line
// instead of two almost on top of each other.
double Round4(double value) {
    return Rounding::ToDecimals(value, 4);
}

// Where the cut lines run: the distinct cell edges across and down the sheet.
struct CutPositions {
    // CaptionLeft relies on the ascending order of this set.
    std::set<double> Xs;
    std::set<double> Ys;
};

// Cells that touch share one position, cells with a gap give two: cells 35 wide at X 5 and 42
// yield 5, 40, 42 and 77.
CutPositions CutPositionsOf(const SheetLayout& layout) {
    CutPositions cuts;
    for (const Cell& cell : layout.Cells) {
        cuts.Xs.insert(Round4(cell.X));
        cuts.Xs.insert(Round4(cell.X + cell.W));
        cuts.Ys.insert(Round4(cell.Y));
        cuts.Ys.insert(Round4(cell.Y + cell.H));
    }
    return cuts;
}

// Lines run from one paper edge to the other and the clip hides them inside the cells. Width and
// positions are in millimetres.
void DrawCutLines(cairo_t* canvas, const SheetLayout& layout, const CutPositions& cuts, double lineWidth) {
    const double pw = layout.Paper.WidthMm;
    const double ph = layout.Paper.HeightMm;
    cairo_save(canvas);
    // The page less every cell: lines show only in the gaps and margins.
    cairo_set_antialias(canvas, CAIRO_ANTIALIAS_NONE);
    // A point inside a cell lies in two rectangles, the page and the cell, and an even count is
    // outside. The winding rule would count 2 and keep the cells. This needs cells that do not
    // overlap, since a third rectangle would make the count odd again.
    cairo_set_fill_rule(canvas, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(canvas, 0, 0, pw, ph);
    for (const Cell& cell : layout.Cells)
        cairo_rectangle(canvas, cell.X, cell.Y, cell.W, cell.H);
    // Clipping also clears the path, so the rectangles above are not stroked with the lines.
    cairo_clip(canvas);
    cairo_set_antialias(canvas, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgb(canvas, 0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0);
    // A line is centred on the cell's edge, so beside a cell half its width is clipped away: 0.1
    // mm shows as 0.05 mm there and in full in the margins.
    cairo_set_line_width(canvas, lineWidth);
    for (double x : cuts.Xs) {
        cairo_move_to(canvas, x, 0);
        cairo_line_to(canvas, x, ph);
    }
    for (double y : cuts.Ys) {
        cairo_move_to(canvas, 0, y);
        cairo_line_to(canvas, pw, y);
    }
    cairo_stroke(canvas);
    cairo_restore(canvas);
}

// The left edge of the caption's box in the strip below the cells: at the usual
// place near the left edge when no vertical cut line runs through the box there,
// else in the first gap between two lines that holds the box, so the job number
// never covers a line the operator cuts along. None when no gap is wide enough.
std::optional<double> CaptionLeft(const std::set<double>& cutXs, double paperWidth, double boxWidth) {
    // The paper's own edges close the first and last gap. Without cut lines the whole width is a
    // single gap.
    std::vector<double> edges{0};
    edges.insert(edges.end(), cutXs.begin(), cutXs.end());
    edges.push_back(paperWidth);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        // With cuts at 5, 40, 42 and 77 and a box 20 wide, the first gap fails (2.5 + 20 > 4.5)
        // and the second fits (5.5 + 20 <= 39.5), giving 5.5.
        const double left = std::max(kCaptionLeftMm, edges[i] + kCaptionClearanceMm);
        if (left + boxWidth <= edges[i + 1] - kCaptionClearanceMm) return left;
    }
    return std::nullopt;
}

// cutXs: the vertical cut lines on the sheet, none when no cut lines are drawn.
void DrawCaption(cairo_t* canvas, const SheetLayout& layout, const std::string& caption,
                 const std::set<double>& cutXs) {
    double lowest = 0;
    for (const Cell& cell : layout.Cells)
        lowest = std::max(lowest, cell.Y + cell.H);
    const double ph = layout.Paper.HeightMm;
    // The tolerance accepts a strip of exactly 4 mm whose difference comes out a hair smaller. A
    // sheet without cells has lowest 0 and counts as free over its whole height.
    if (ph - lowest < kCaptionStripMm - 1e-9) return;
    cairo_save(canvas);
    cairo_select_font_face(canvas, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The font size is in the context's unit, so it is 2.2 mm whatever the output's resolution.
    cairo_set_font_size(canvas, 2.2);
    cairo_text_extents_t extents;
    cairo_text_extents(canvas, caption.c_str(), &extents);
    // Half a millimetre of padding on either side of the text, which is why the text starts 0.5
    // right of the box.
    const double boxWidth = extents.x_advance + 1.0;
    const std::optional<double> left = CaptionLeft(cutXs, layout.Paper.WidthMm, boxWidth);
    if (left) {
        cairo_set_source_rgb(canvas, 1, 1, 1);
        cairo_rectangle(canvas, *left, ph - 3.6, boxWidth, 2.8);
        cairo_fill(canvas);
        cairo_set_source_rgb(canvas, 0x60 / 255.0, 0x60 / 255.0, 0x60 / 255.0);
        cairo_move_to(canvas, *left + 0.5, ph - 1.5);
        cairo_show_text(canvas, caption.c_str());
    }
    cairo_restore(canvas);
}

// A white raster of the paper at dpi with the drawer's sheet on it.
CairoSurface RenderRaster(const Paper& paper, const SheetDrawer& drawer, int32_t dpi) {
    // A4 at 300 dpi becomes 2480 by 3508 pixels.
    CairoSurface surface = NewRaster(SheetRenderer::Px(paper.WidthMm, dpi), SheetRenderer::Px(paper.HeightMm, dpi));
    CairoContext canvas(cairo_create(surface.get()));
    cairo_set_source_rgb(canvas.get(), 1, 1, 1);
    cairo_paint(canvas.get());
    // Pixels per millimetre, about 11.81 at 300 dpi.
    const double scale = dpi / 25.4;
    if (scale != 1) cairo_scale(canvas.get(), scale, scale);
    drawer(canvas.get());
    canvas.reset();
    // Callers read the pixel memory directly, which cairo allows only after a flush has completed
    // pending drawing.
    cairo_surface_flush(surface.get());
    CheckSurface(surface.get(), "sayfa çizilemedi");
    return surface;
}

// The stream does not throw by itself. Its state is tested after close, because buffered bytes may
// reach the disk only then; a failed open leaves the same failure state and is reported here too.
void WriteWholeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw IoError("JPEG yazılamadı: " + file.string());
}

}  // namespace

// A very small length can round to 0 pixels: 0.04 mm at 300 dpi is 0.47.
int32_t SheetRenderer::Px(double mm, int32_t dpi) {
    return TruncateToInt32(Rounding::HalfAwayFromZero(mm / 25.4 * dpi));
}

SharedSurface SheetRenderer::PrepareCellImage(const imaging::Bitmap& image, double widthMm, double heightMm,
                                              int32_t dpi) {
    const int32_t w = Px(widthMm, dpi);
    const int32_t h = Px(heightMm, dpi);
    // Checked before the aspect is worked out, as the divisions below need heights above zero.
    if (w <= 0 || h <= 0 || image.Width <= 0 || image.Height <= 0) {
        throw ArgumentError("hücre görüntüsü boş olamaz");
    }
    // Taken from millimetres, not from the rounded pixel counts, so rounding does not shift the
    // crop.
    const double aspect = widthMm / heightMm;
    SourceRect region{0, 0, static_cast<double>(image.Width), static_cast<double>(image.Height)};
    // A wider photo loses its sides: 3000 by 2000 for 35 by 45 mm keeps a width of 2000 * 0.7778 =
    // 1555.6, starting at 722.2. A taller one loses top and bottom: 2000 by 3000 keeps a height of
    // 2571.4 from 214.3.
    if (region.W / region.H > aspect) {
        region.W = region.H * aspect;
        region.X = (image.Width - region.W) / 2;
    } else {
        region.H = region.W / aspect;
        region.Y = (image.Height - region.H) / 2;
    }
    const std::vector<float> rgb = MitchellResampler::ResampleOverWhite(image, region, w, h);

    CairoSurface surface = NewRaster(w, h);
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < h; ++y) {
        // Rows are stride bytes apart, which may exceed w * 4, so the row address is computed in
        // bytes.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int32_t x = 0; x < w; ++x) {
            const float* p = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            // Expects samples from 0 to 1, as a larger value would run into the neighbouring
            // channel's bits. 0.5 becomes 128.
            const auto channel = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
            row[x] = 0xFF000000u | channel(p[0]) << 16 | channel(p[1]) << 8 | channel(p[2]);
        }
    }
    // Tells cairo that the pixels were changed behind its back, so it drops anything it derived
    // from the old ones.
    cairo_surface_mark_dirty(surface.get());
    // Encoded from the finished pixels, so PDF pages and rasters show the same crop at the same
    // pixel size.
    AttachJpeg(surface.get(), JpegEncoder::EncodeXrgb(data, w, h, stride, kEmbeddedJpegQuality));
    return Share(std::move(surface));
}

CellImageProvider SheetRenderer::CellImageCacheMulti(std::map<std::string, imaging::Bitmap> images,
                                                     std::map<std::string, PhotoSize> sizes, int32_t dpi) {
    struct Cache {
        std::map<std::string, imaging::Bitmap> Images;
        std::map<std::string, PhotoSize> Sizes;
        std::map<std::string, SharedSurface> Prepared;
    };
    // Held by shared pointer so that copies of the returned function use one cache, and so that
    // the lambda can add to it.
    auto cache = std::make_shared<Cache>(Cache{std::move(images), std::move(sizes), {}});
    return [cache, dpi](const Cell& cell) {
        if (auto found = cache->Prepared.find(cell.SizeId); found != cache->Prepared.end()) return found->second;
        const auto image = cache->Images.find(cell.SizeId);
        const auto size = cache->Sizes.find(cell.SizeId);
        if (image == cache->Images.end() || size == cache->Sizes.end()) {
            throw NotFoundError("hücre görüntüsü yok: " + cell.SizeId);
        }
        // The size comes from the map, not from the cell, whose W and H are swapped when it is
        // turned. One upright image thus serves both orientations.
        SharedSurface prepared = PrepareCellImage(image->second, size->second.WidthMm, size->second.HeightMm, dpi);
        cache->Prepared.emplace(cell.SizeId, prepared);
        return prepared;
    };
}

// The order matters: the white page would cover anything painted before it, and the caption's
// white box goes on last so its text stays readable.
void SheetRenderer::Draw(cairo_t* canvas, const SheetLayout& layout, const CellImageProvider& images,
                         const RenderOptions& options) {
    cairo_save(canvas);
    cairo_set_source_rgb(canvas, 1, 1, 1);
    cairo_paint(canvas);
    for (const Cell& cell : layout.Cells)
        DrawCell(canvas, cell, images(cell).get());
    // Left empty when no cut lines are drawn, so that DrawCaption keeps its usual place.
    const CutPositions cuts = options.CutLines ? CutPositionsOf(layout) : CutPositions{};
    if (options.CutLines) DrawCutLines(canvas, layout, cuts, options.CutLineMm);
    if (options.Caption) DrawCaption(canvas, layout, *options.Caption, cuts.Xs);
    cairo_restore(canvas);
}

void SheetRenderer::WritePdf(const std::filesystem::path& file, const Paper& paper, const SheetDrawer& drawer,
                             const std::string& title) {
    const std::string failure = "PDF yazılamadı: " + file.string();
    // There are 72 points to the inch, so 210 mm is about 595.28 points.
    constexpr double kPointsPerMm = 72 / 25.4;
    CairoSurface surface(
        cairo_pdf_surface_create(file.c_str(), paper.WidthMm * kPointsPerMm, paper.HeightMm * kPointsPerMm));
    CheckSurface(surface.get(), failure);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Velmaro");
    cairo_surface_set_fallback_resolution(surface.get(), kPdfFallbackDpi, kPdfFallbackDpi);
    {
        CairoContext canvas(cairo_create(surface.get()));
        const auto scale = static_cast<double>(static_cast<float>(kPointsPerMm));
        cairo_scale(canvas.get(), scale, scale);
        drawer(canvas.get());
        cairo_show_page(canvas.get());
        // A cairo context keeps its first error and ignores later drawing, so one check here
        // covers everything the drawer did.
        if (cairo_status(canvas.get()) != CAIRO_STATUS_SUCCESS) {
            throw IoError(failure + " (" + cairo_status_to_string(cairo_status(canvas.get())) + ")");
        }
    }
    // Finishing writes out the rest of the document, so the status is checked once more
    // afterwards. Left to the destructor, a failed write would go unreported.
    cairo_surface_finish(surface.get());
    CheckSurface(surface.get(), failure);
}

std::pair<int32_t, int32_t> SheetRenderer::WriteJpeg(const std::filesystem::path& file, const Paper& paper,
                                                     const SheetDrawer& drawer, int32_t dpi, int32_t quality) {
    // Comes before rendering and writing, so an exception here leaves an existing file untouched.
    JpegDpi::CheckDensity(dpi);
    const CairoSurface surface = RenderRaster(paper, drawer, dpi);
    const int32_t width = cairo_image_surface_get_width(surface.get());
    const int32_t height = cairo_image_surface_get_height(surface.get());
    std::vector<uint8_t> jpeg = JpegEncoder::EncodeXrgb(cairo_image_surface_get_data(surface.get()), width, height,
                                                        cairo_image_surface_get_stride(surface.get()), quality);
    // The density is set in the encoded bytes in memory, so the file is written once.
    WriteWholeFile(file, JpegDpi::SetDensity(std::move(jpeg), dpi));
    return {width, height};
}

imaging::Bitmap SheetRenderer::RenderBitmap(const Paper& paper, const SheetDrawer& drawer, int32_t dpi) {
    const CairoSurface surface = RenderRaster(paper, drawer, dpi);
    imaging::Bitmap bitmap;
    bitmap.Width = cairo_image_surface_get_width(surface.get());
    bitmap.Height = cairo_image_surface_get_height(surface.get());
    bitmap.Pixels.resize(static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 4);
    const uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        uint8_t* out = bitmap.Pixels.data() + static_cast<std::size_t>(y) * bitmap.Width * 4;
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            // Shifts take the channels from the pixel's integer value, independent of byte order:
            // 0xFF336699 becomes 33 66 99 FF. Alpha is fixed because the raster format has none.
            out[x * 4 + 0] = static_cast<uint8_t>(row[x] >> 16);
            out[x * 4 + 1] = static_cast<uint8_t>(row[x] >> 8);
            out[x * 4 + 2] = static_cast<uint8_t>(row[x]);
            out[x * 4 + 3] = 0xFF;
        }
    }
    return bitmap;
}

}  // namespace velmaro::print
