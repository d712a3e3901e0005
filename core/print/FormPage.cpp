/*
 * Turns a sheet image into a single-page PDF held in memory. ReadPageImage loads and decodes the
 * file, ToSurface blends the pixels onto white and hands over the original JPEG bytes, and Pdf
 * paints that surface in millimetre units. ToSurface empties the byte buffer of the PageImage, so
 * afterwards only its pixel data and size may be used. Unreadable input raises InvalidDataError,
 * and a cairo failure raises IoError.
 */
#include "core/print/FormPage.h"

#include <cmath>
#include <span>

#include <cairo-pdf.h>

#include "base/Errors.h"
#include "base/WholeFile.h"
#include "core/import/JpegCodec.h"
#include "core/import/PngCodec.h"
#include "core/print/CairoHandles.h"

namespace velmaro::print {

namespace {

// PDF has 72 points to the inch, so a width of 210 mm becomes about 595.28 points.
constexpr double kPointsPerMm = 72 / 25.4;

struct PageImage {
    std::vector<uint8_t> Bytes;
    imaging::Bitmap Pixels;
    bool IsJpeg = false;
};

PageImage ReadPageImage(const std::string& path) {
    const std::string failure = "sayfa görüntüsü okunamadı (JPEG/PNG bekleniyor): " + path;
    const std::optional<std::string> file = WholeFile::TryRead(path);
    if (!file) throw InvalidDataError(failure);
    PageImage image;
    image.Bytes.assign(file->begin(), file->end());
    const std::span<const uint8_t> bytes(image.Bytes);
    try {
        // The type is decided by the leading bytes, not by the file name.
        if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
            image.Pixels = imports::JpegCodec::Decode(bytes).Image;
            image.IsJpeg = true;
        } else if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
            image.Pixels = imports::PngCodec::Decode(bytes).Image;
        } else {
            throw InvalidDataError(failure);
        }
    } catch (const Error&) {
        // Also catches the throw just above, so an unknown type and a damaged image end in the
        // same message.
        throw InvalidDataError(failure);
    }
    // Pdf divides by both sizes, so an empty image has to be refused here.
    if (image.Pixels.Width <= 0 || image.Pixels.Height <= 0) throw InvalidDataError(failure);
    return image;
}

// The page image as a cairo surface, laid over white; a JPEG keeps its own bytes.
CairoSurface ToSurface(PageImage& image) {
    const imaging::Bitmap& px = image.Pixels;
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, px.Width, px.Height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw IoError("sayfa için bellek ayrılamadı");
    // cairo requires a flush before its pixels are written directly and the mark_dirty call
    // afterwards.
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < px.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // Input rows are packed at four bytes per pixel, while output rows follow cairo's stride,
        // which may be wider.
        const uint8_t* in = px.Pixels.data() + static_cast<std::size_t>(y) * px.Width * 4;
        for (int32_t x = 0; x < px.Width; ++x) {
            const uint32_t a = in[x * 4 + 3];
            // Blends over white; the 127 rounds to nearest. Black at alpha 128 gives (0 + 32385 +
            // 127) / 255 = 127, alpha 255 returns the colour unchanged and alpha 0 gives 255.
            const auto over = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            row[x] = 0xFF000000u | over(in[x * 4]) << 16 | over(in[x * 4 + 1]) << 8 | over(in[x * 4 + 2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    if (image.IsJpeg) AttachJpeg(surface.get(), std::move(image.Bytes));
    return surface;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<uint8_t> FormPage::Pdf(const std::string& pageFile, const Paper& paper, const PaperForm& form, bool turned,
                                   const std::string& title) {
    PageImage image = ReadPageImage(pageFile);
    const CairoSurface picture = ToSurface(image);

    // Declared outside the block so that it outlives the surface, which writes to it through
    // Append.
    std::vector<uint8_t> pdf;
    {
        CairoSurface page(cairo_pdf_surface_create_for_stream(Append, &pdf, form.WidthMm * kPointsPerMm,
                                                              form.HeightMm * kPointsPerMm));
        cairo_pdf_surface_set_metadata(page.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(page.get(), CAIRO_PDF_METADATA_CREATOR, "Velmaro");
        CairoContext canvas(cairo_create(page.get()));
        cairo_scale(canvas.get(), kPointsPerMm, kPointsPerMm);
        const double onPageWidth = turned ? paper.HeightMm : paper.WidthMm;
        const double onPageHeight = turned ? paper.WidthMm : paper.HeightMm;
        // Centres the sheet: 100×150 mm on a 102×152 mm form starts 1 mm in from both edges. A
        // sheet larger than the form gets a negative offset and is cut evenly on both sides.
        cairo_translate(canvas.get(), (form.WidthMm - onPageWidth) / 2, (form.HeightMm - onPageHeight) / 2);
        if (turned) {
            // The sheet's top edge runs down the page's right edge.
            cairo_translate(canvas.get(), onPageWidth, 0);
            // With y pointing down a positive angle turns clockwise, so sheet point (x, y) lands
            // at (onPageWidth - y, x). For 100×150 paper the corner (100, 150) goes to (0, 100).
            cairo_rotate(canvas.get(), M_PI / 2);
        }
        // From here one unit is one image pixel: 1200 pixels across 100 mm are 1/12 mm each. The
        // axes scale separately, so the image always fills the paper.
        cairo_scale(canvas.get(), paper.WidthMm / image.Pixels.Width, paper.HeightMm / image.Pixels.Height);
        cairo_set_source_surface(canvas.get(), picture.get(), 0, 0);
        cairo_paint(canvas.get());
        cairo_show_page(canvas.get());
        const cairo_status_t drawn = cairo_status(canvas.get());
        canvas.reset();
        // Finishing writes out the rest of the PDF, so the surface status is checked only
        // afterwards; the drawing status had to be read before the context was released.
        cairo_surface_finish(page.get());
        if (drawn != CAIRO_STATUS_SUCCESS || cairo_surface_status(page.get()) != CAIRO_STATUS_SUCCESS) {
            throw IoError("yazıcı sayfası hazırlanamadı");
        }
    }
    return pdf;
}

}  // namespace velmaro::print
