/*
 * Checks printed sheets by what comes out: header bytes, decoded or rendered pixels, and the
 * reports of poppler's tools. Most sheet tests follow one path: a layout and a source of cell
 * images go into a drawer, the drawer paints on a cairo canvas, and the renderer turns that into a
 * bitmap, a JPEG or a PDF. Distances are then measured in pixels and compared with the layout's
 * millimetres, often at 254 dpi, where ten pixels make a millimetre. Photos carry a red top band
 * so that a wrong turn is visible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/import/JpegCodec.h"
#include "core/print/JpegDpi.h"
#include "core/print/JpegEncoder.h"
#include "core/print/LayoutEngine.h"
#include "core/print/Presets.h"
#include "core/print/SheetRenderer.h"
#include "print/SheetImages.h"

namespace velmaro::print {
namespace {

using namespace sheets;
namespace fs = std::filesystem;

// Both colours have channels too far apart for IsGrey and too dark for IsWhite, so the measuring
// helpers count them as photo and not as cut line or paper.
const Rgb kBlue{30, 60, 200};
const Rgb kGreen{40, 160, 60};

// Gives a test its own scratch folder, named after the process id and the test, so that parallel
// runs do not overwrite one another's files.
class SheetRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = fs::temp_directory_path() / ("velmaro-sheet-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run are cleared first.
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_;
};

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
    return Bytes(ReadText(file));
}

// One line of pdfinfo's report, without the padding.
std::string InfoValue(const std::string& info, const std::string& key) {
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        // The colon belongs to the match and the key must start the line, so asking for "Page"
        // would not pick up "Page size".
        if (line.rfind(key + ":", 0) != 0) continue;
        const std::size_t value = line.find_first_not_of(' ', key.size() + 1);
        return value == std::string::npos ? "" : line.substr(value);
    }
    // Differs from the empty string, which stands for a key that is there without a value.
    return "<missing>";
}

// The distinct image objects of pdfimages -list: width, height, encoding, x-ppi.
std::set<std::string> ImageObjects(const std::string& list) {
    std::set<std::string> objects;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object, generation, xppi;
        // The table's heading has the word type in the third column and the dashed line under it
        // has too few fields, so both drop out here.
        if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >>
              generation >> xppi) ||
            type != "image") {
            continue;
        }
        // Rows alike in these four values fall together, so four cells in two sizes leave two
        // entries.
        objects.insert(width + " " + height + " " + enc + " " + xppi);
    }
    return objects;
}

// 2 x 50x60 turned above 2 x 35x45 on the postcard, as the layout gives it.
SheetLayout MixedLayout() {
    // Two turned 60 x 50 mm cells and a row 45 mm high, with 2 mm gaps, take 50 + 2 + 50 + 2 + 45
    // = 149 of 150 mm, so the top margin is 0.5 mm. The bio pair is 35 + 2 + 35 = 72 mm wide and
    // starts at x 14; the turned cells start at x 20.
    return LayoutEngine::Compute(Presets::PaperById("10x15"),
                                 {{PhotoSize{"visa", "Vize", 50, 60}, 2}, {PhotoSize{"bio", "Biyometrik", 35, 45}, 2}});
}

SheetDrawer MixedDrawer(const SheetLayout& layout, const RenderOptions& options, int32_t dpi) {
    // The photos have the proportions of their print sizes, 500:600 as 50:60 and 700:900 as 35:45,
    // so centring the crop cuts nothing off the red band.
    const CellImageProvider images = SheetRenderer::CellImageCacheMulti(
        {{"visa", TopMarkedPhoto(500, 600, kBlue)}, {"bio", TopMarkedPhoto(700, 900, kGreen)}},
        {{"visa", PhotoSize{"visa", "Vize", 50, 60}}, {"bio", PhotoSize{"bio", "Biyometrik", 35, 45}}}, dpi);
    // Captures by value, so the drawer stays usable after the arguments have gone.
    return [=](cairo_t* canvas) { SheetRenderer::Draw(canvas, layout, images, options); };
}

TEST(JpegDpiTest, DensityInTheJfifHeader) {
    // A real JFIF file from the encoder, patched in place.
    const std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
    // A row is 16 pixels of 4 bytes, hence the 64.
    const std::vector<uint8_t> jfif = JpegEncoder::EncodeXrgb(white.data(), 16, 16, 64, 90);
    const std::vector<uint8_t> patched = JpegDpi::SetDensity(jfif, 300);
    ASSERT_EQ(patched.size(), jfif.size());
    // In a JFIF header byte 13 is the density unit, where 1 means dots per inch. Bytes 14 to 17
    // hold the horizontal and vertical density, high byte first: 300 is 0x012C.
    EXPECT_EQ(patched[13], 1);
    EXPECT_EQ((std::vector<uint8_t>(patched.begin() + 14, patched.begin() + 18)),
              (std::vector<uint8_t>{0x01, 0x2C, 0x01, 0x2C}));

    // Exif first: an APP0 segment goes in right after the start marker.
    std::vector<uint8_t> exif{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD9};
    const std::vector<uint8_t> grown = JpegDpi::SetDensity(exif, 600);
    // The added segment is a 2-byte marker plus the 16 bytes that its length field counts, the
    // field itself included.
    ASSERT_EQ(grown.size(), exif.size() + 18);
    EXPECT_EQ((std::vector<uint8_t>(grown.begin(), grown.begin() + 20)),
              (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                    0x00, 0x01, 0x01, 0x01, 0x02, 0x58, 0x02, 0x58, 0x00, 0x00}));
    // After the new segment the old bytes follow unchanged from behind the start marker, so the
    // Exif data survives.
    EXPECT_EQ((std::vector<uint8_t>(grown.begin() + 20, grown.end())),
              (std::vector<uint8_t>(exif.begin() + 2, exif.end())));

    // "JFIF" but only 18 bytes long: not patched in place.
    std::vector<uint8_t> shortJfif{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1};
    // The length field promises bytes up to offset 20, but the data ends at 18, so a fresh segment
    // is inserted and the result has 36 bytes.
    EXPECT_EQ(JpegDpi::SetDensity(shortJfif, 300).size(), shortJfif.size() + 18);
}

TEST(JpegDpiTest, RefusesWhatItCannotWrite) {
    // Covers empty data, a start marker with too little behind it, a PNG signature, and bytes that
    // lack the leading 0xFF.
    for (const auto& data : {Bytes(""), Bytes("\xFF\xD8\xFF"), Bytes("\x89PNG\r\n\x1a\n"), Bytes("\xD8\xFF\xE0\x00")}) {
        try {
            JpegDpi::SetDensity(data, 300);
            ADD_FAILURE() << "accepted " << data.size() << " bytes";
        } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(), "JPEG değil");
        }
    }
    // Only a start and an end marker: four bytes are enough to be accepted, so the errors below
    // come from the density alone. They are of a different type than those for bad data.
    const std::vector<uint8_t> exif{0xFF, 0xD8, 0xFF, 0xD9};
    // The density fields are 16 bits wide: 65536 would wrap to 0, 70000 to 4464.
    for (const int32_t dpi : {0, -300, 65536, 70000}) {
        EXPECT_THROW(JpegDpi::SetDensity(exif, dpi), ArgumentError) << dpi;
    }
    // The largest value that fits is accepted. The density sits at offset 14 here too, because the
    // inserted segment starts right behind the start marker.
    const std::vector<uint8_t> top = JpegDpi::SetDensity(exif, 65535);
    EXPECT_EQ(top[14], 0xFF);
    EXPECT_EQ(top[15], 0xFF);
}

TEST_F(SheetRendererTest, JpegSheetHasThePrintSizeAndDensity) {
    const SheetLayout layout = MixedLayout();
    const fs::path file = scratch_ / "sheet.jpg";
    const auto [width, height] = SheetRenderer::WriteJpeg(file, layout.Paper, MixedDrawer(layout, {}, 300), 300, 90);
    // 100 mm at 300 dpi are 1181.1 pixels and 150 mm are 1771.65, so sizes round to the nearest
    // pixel, not down.
    EXPECT_EQ(width, 1181);
    EXPECT_EQ(height, 1772);
    const std::vector<uint8_t> jpeg = ReadBytes(file);
    // Stops the test before the header bytes are indexed in a file that is too short.
    ASSERT_GT(jpeg.size(), 20u);
    EXPECT_EQ(jpeg[13], 1);
    EXPECT_EQ(jpeg[14] << 8 | jpeg[15], 300);
    EXPECT_EQ(jpeg[16] << 8 | jpeg[17], 300);
    const imaging::Bitmap decoded = imports::JpegCodec::Decode(jpeg).Image;
    EXPECT_EQ(decoded.Width, 1181);
    EXPECT_EQ(decoded.Height, 1772);
    // The first bio cell's middle (x 14..49, y 104.5..149.5 mm) is green.
    EXPECT_TRUE(Near(PixelAt(decoded, SheetRenderer::Px(31.5, 300), SheetRenderer::Px(130, 300)), kGreen));

    // A density the header cannot hold fails before anything is written.
    EXPECT_THROW(
        SheetRenderer::WriteJpeg(scratch_ / "wrapped.jpg", layout.Paper, MixedDrawer(layout, {}, 300), 65536, 90),
        ArgumentError);
    EXPECT_FALSE(fs::exists(scratch_ / "wrapped.jpg"));
}

TEST_F(SheetRendererTest, CellImagesAreCroppedAroundTheCentre) {
    // 35 / 25.4 * 300 = 413.4 and 45 / 25.4 * 300 = 531.5 before rounding; the second is really
    // 531.496 and so goes down.
    EXPECT_EQ(SheetRenderer::Px(35, 300), 413);
    EXPECT_EQ(SheetRenderer::Px(45, 300), 531);
    // A 3000x2000 landscape keeps its centred 1555.6 x 2000 region (x 722.2..2277.8):
    // red outside x 700..2300 must not show, the blue marks just inside it must.
    const imaging::Bitmap landscape = MakeBitmap(3000, 2000, [](int32_t x, int32_t) {
        // The red stops about 22 source pixels outside the crop on both sides. That is nearly 6
        // cell pixels, so smoothing at the crop's border cannot pull red in.
        if (x < 700 || x >= 2300) return Rgb{255, 0, 0};
        if ((x >= 730 && x < 790) || (x >= 2210 && x < 2270)) return Rgb{0, 0, 255};
        return Rgb{255, 255, 255};
    });
    const SharedSurface cell = SheetRenderer::PrepareCellImage(landscape, 35, 45, 300);
    ASSERT_EQ(cairo_image_surface_get_width(cell.get()), 413);
    ASSERT_EQ(cairo_image_surface_get_height(cell.get()), 531);
    // Paper and cell have the same size, so a pixel position on the sheet is also the position in
    // the cell image.
    const imaging::Bitmap sheet = SheetRenderer::RenderBitmap(
        Paper{"c", "C", 35, 45},
        [&](cairo_t* canvas) {
            SheetRenderer::Draw(
                canvas, SheetLayout{Paper{"c", "C", 35, 45}, {Cell{"c", 0, 0, 35, 45, false}}, 2, 2, {}},
                [&](const Cell&) { return cell; }, RenderOptions{0.2, false, std::nullopt});
        },
        300);
    for (int32_t x = 0; x < sheet.Width; ++x) {
        // Row 265 is the middle of 531. Red is told from white by its low green and from blue by
        // its high red.
        const Rgb c = PixelAt(sheet, x, 265);
        EXPECT_FALSE(c.R > 128 && c.G < 100) << "red at x " << x;
    }
    // 730..790 of the source lies 7.8..67.8 px into the crop, 2.1..18 px on the cell.
    EXPECT_TRUE(Near(PixelAt(sheet, 10, 265), Rgb{0, 0, 255}, 60));
    // The right mark, 2210..2270, lies 1487.8..1547.8 px into the crop. At 3.77 source pixels per
    // cell pixel that is 395..410.9, so column 402 falls inside it.
    EXPECT_TRUE(Near(PixelAt(sheet, 402, 265), Rgb{0, 0, 255}, 60));
    EXPECT_TRUE(Near(PixelAt(sheet, 206, 265), Rgb{255, 255, 255}, 5));

    // A transparent photo ends up on white.
    const imaging::Bitmap clear = MakeBitmap(
        40, 40,
        [](int32_t, int32_t) {
            // Black under zero alpha: if the alpha were ignored, the sheet would come out black.
            return Rgb{0, 0, 0};
        },
        0);
    const imaging::Bitmap cleared = SheetRenderer::RenderBitmap(
        Paper{"c", "C", 10, 10},
        [&](cairo_t* canvas) {
            const SharedSurface image = SheetRenderer::PrepareCellImage(clear, 10, 10, 100);
            SheetRenderer::Draw(
                canvas, SheetLayout{Paper{"c", "C", 10, 10}, {Cell{"c", 0, 0, 10, 10, false}}, 2, 2, {}},
                [&](const Cell&) { return image; }, RenderOptions{0.2, false, std::nullopt});
        },
        100);
    EXPECT_TRUE(Near(PixelAt(cleared, 20, 20), Rgb{255, 255, 255}, 1));
}

TEST_F(SheetRendererTest, CellCacheSharesOneImagePerSizeAndRefusesUnknownIds) {
    // The orphan id has a size but no photo, and building the provider with it does not fail; the
    // error comes when its cell is asked for.
    const CellImageProvider images = SheetRenderer::CellImageCacheMulti(
        {{"bio", TopMarkedPhoto(70, 90, kGreen)}},
        {{"bio", PhotoSize{"bio", "B", 35, 45}}, {"orphan", PhotoSize{"orphan", "O", 35, 45}}}, 100);
    const SharedSurface first = images(Cell{"bio", 0, 0, 35, 45, false});
    // Comparing pointers shows that the second cell gets the very same surface, not an equal one.
    EXPECT_EQ(images(Cell{"bio", 40, 0, 35, 45, false}).get(), first.get());
    // 35 mm at 100 dpi are 137.8 pixels.
    EXPECT_EQ(cairo_image_surface_get_width(first.get()), 138);
    EXPECT_THROW(images(Cell{"orphan", 0, 0, 35, 45, false}), NotFoundError);
    EXPECT_THROW(images(Cell{"none", 0, 0, 35, 45, false}), NotFoundError);
}

// Photo edges and cut lines of the PDF page, measured on a 20 px/mm rendering.
TEST_F(SheetRendererTest, PdfPagePlacesPhotosAndCutLinesWithinAFifthOfAMillimetre) {
    const SheetLayout layout = MixedLayout();
    const fs::path pdf = scratch_ / "sheet.pdf";
    const RenderOptions options{0.2, true, std::nullopt};
    SheetRenderer::WritePdf(pdf, layout.Paper, MixedDrawer(layout, options, 300), "Velmaro 2611-0042");

    const std::string info = RunTool("pdfinfo '" + pdf.string() + "'", scratch_);
    // A PDF point is 1/72 inch: 100 / 25.4 * 72 = 283.465 and 150 / 25.4 * 72 = 425.197.
    EXPECT_EQ(InfoValue(info, "Page size"), "283.465 x 425.197 pts") << info;
    EXPECT_EQ(InfoValue(info, "Title"), "Velmaro 2611-0042") << info;
    EXPECT_EQ(InfoValue(info, "Creator"), "Velmaro") << info;
    // Only the prefix is compared, because cairo's version number follows it.
    EXPECT_EQ(InfoValue(info, "Producer").substr(0, 6), "cairo ") << info;
    // One embedded JPEG per photo size, at the cell's 300 ppi, not re-encoded pixels.
    const std::string images = RunTool("pdfimages -list '" + pdf.string() + "'", scratch_);
    // Two heading lines and one line for each of the four cells.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 6) << images;
    // 50 x 60 mm give 591 x 709 pixels. The visa cells are turned, yet width and height are not
    // swapped, so the turn is made when drawing and not in the stored image.
    EXPECT_EQ(ImageObjects(images), (std::set<std::string>{"591 709 jpeg 300", "413 531 jpeg 300"})) << images;

    // 20 pixels a millimetre is 508 dpi, a whole number, so the resolution passed to pdftoppm
    // loses nothing to integer division.
    constexpr int kPxPerMm = 20;
    const imaging::Bitmap page = RenderPdf(pdf, kPxPerMm, scratch_);
    ASSERT_NEAR(page.Width, 2000, 1);
    ASSERT_NEAR(page.Height, 3000, 1);
    const auto mm = [](int32_t px) { return static_cast<double>(px) / kPxPerMm; };
    const auto at = [](double mm) { return static_cast<int32_t>(mm * kPxPerMm); };

    for (const Cell& cell : layout.Cells) {
        SCOPED_TRACE(cell.ToText());
        // A scan line can cross several cells: the row through a bio cell meets its neighbour and
        // the column meets the visa cells above it. The helper below therefore picks the run that
        // starts within 1 mm of the wanted edge, and the 2 mm gaps leave no second candidate.
        const std::vector<Run1D> across = RunsAlongRow(page, at(cell.Y + cell.H * 0.6), IsPhoto);
        const std::vector<Run1D> down = RunsAlongColumn(page, at(cell.X + cell.W * 0.6), IsPhoto);
        const auto covering = [](const std::vector<Run1D>& runs, double from) {
            for (const Run1D& run : runs) {
                if (std::abs(static_cast<double>(run.Begin) / kPxPerMm - from) < 1) return run;
            }
            // When no run fits, the edges are -1 pixel, or -0.05 mm. That is more than 0.2 mm away
            // even from the top cells at 0.5 mm, so a missing photo fails the checks below.
            return Run1D{};
        };
        const Run1D h = covering(across, cell.X);
        const Run1D v = covering(down, cell.Y);
        EXPECT_NEAR(mm(h.Begin), cell.X, 0.2);
        EXPECT_NEAR(mm(h.End), cell.X + cell.W, 0.2);
        EXPECT_NEAR(mm(v.Begin), cell.Y, 0.2);
        EXPECT_NEAR(mm(v.End), cell.Y + cell.H, 0.2);
        // The red band marks the photo's top: along the cell's top edge, or along its
        // left edge when the cell is turned.
        const Rgb topLeftBand = cell.Rotated ? PixelAt(page, at(cell.X + 2), at(cell.Y + cell.H / 2))
                                             : PixelAt(page, at(cell.X + cell.W / 2), at(cell.Y + 2));
        // The band is a fifth of the photo's height, 12 mm for visa and 9 mm for bio, so a sample
        // 2 mm inside is well within it. Looking at the far side as well catches a photo turned
        // the wrong way.
        const Rgb oppositeBand = cell.Rotated ? PixelAt(page, at(cell.X + cell.W - 2), at(cell.Y + cell.H / 2))
                                              : PixelAt(page, at(cell.X + cell.W / 2), at(cell.Y + cell.H - 2));
        EXPECT_TRUE(Near(topLeftBand, Rgb{255, 0, 0}));
        EXPECT_FALSE(Near(oppositeBand, Rgb{255, 0, 0}));
    }

    // Vertical cut lines, measured in the top margin (y 0.25 mm) of the turned block
    // for its edges at 20 and 80, and in the 2 mm gap (y 103.5) for the bio pair.
    const auto centres = [&](const std::vector<Run1D>& runs) {
        // Begin and End are added before halving, so a centre between two pixels is kept: a run
        // from 278 to 283 gives 561 / 20 / 2 = 14.025 mm.
        std::vector<double> found;
        for (const Run1D& run : runs)
            found.push_back(mm(run.Begin + run.End) / 2);
        return found;
    };
    const std::vector<double> topMargin = centres(RunsAlongRow(page, at(0.25), IsGrey));
    // The bio edges at 14, 49, 51 and 86 show up here as well as the visa edges at 20 and 80, so
    // the lower cells' lines continue above the visa block.
    const std::vector<double> expectedX{14, 20, 49, 51, 80, 86};
    // The count must match before the loop indexes both lists.
    ASSERT_EQ(topMargin.size(), expectedX.size());
    for (std::size_t i = 0; i < expectedX.size(); ++i)
        EXPECT_NEAR(topMargin[i], expectedX[i], 0.2) << i;
    // Horizontal lines, measured in the left margin (x 5 mm).
    const std::vector<double> leftMargin = centres(RunsAlongColumn(page, at(5), IsGrey));
    // The cells' top and bottom edges from top to bottom, with the 2 mm gaps between 50.5 and 52.5
    // and between 102.5 and 104.5.
    const std::vector<double> expectedY{0.5, 50.5, 52.5, 102.5, 104.5, 149.5};
    ASSERT_EQ(leftMargin.size(), expectedY.size());
    for (std::size_t i = 0; i < expectedY.size(); ++i)
        EXPECT_NEAR(leftMargin[i], expectedY[i], 0.2) << i;
    // No line crosses a photo: inside every cell, away from its edges, no grey.
    for (const Cell& cell : layout.Cells) {
        // Staying half a millimetre inside leaves out the lines that run along the edges and their
        // smoothed borders.
        for (double y = cell.Y + 0.5; y < cell.Y + cell.H - 0.5; y += 0.5) {
            for (double x = cell.X + 0.5; x < cell.X + cell.W - 0.5; x += 0.5) {
                ASSERT_FALSE(IsGrey(PixelAt(page, at(x), at(y)))) << x << ", " << y;
            }
        }
    }
}

TEST_F(SheetRendererTest, TouchingCellsShareOneCutLine) {
    // Two 50 mm cells with a 2 mm gap would need 102 mm on paper 100 mm wide, so the columns can
    // stand side by side only without a gap.
    const SheetLayout layout = LayoutEngine::Compute(Presets::PaperById("10x15"), {{PhotoSize{"v", "V", 50, 60}, 4}});
    const CellImageProvider images = SheetRenderer::CellImageCacheMulti({{"v", TopMarkedPhoto(100, 120, kBlue)}},
                                                                        {{"v", PhotoSize{"v", "V", 50, 60}}}, 100);
    const imaging::Bitmap page = SheetRenderer::RenderBitmap(
        layout.Paper,
        [&](cairo_t* canvas) {
            SheetRenderer::Draw(canvas, layout, images, RenderOptions{0.5, true, std::nullopt});
        },
        254);
    // In the top margin one line at x 50 (where the cells touch), none elsewhere but
    // at the paper's edges 0 and 100.
    const std::vector<Run1D> lines = RunsAlongRow(page, 70, IsGrey);
    ASSERT_EQ(lines.size(), 3u);
    // Dividing by 20 does two things: 2 for the mean of both ends and 10 for the pixels in a
    // millimetre.
    EXPECT_NEAR((lines[1].Begin + lines[1].End) / 20.0, 50, 0.2);
    // Between the two touching cells there is photo on both sides and no grey.
    for (int32_t x = 480; x < 520; ++x)
        EXPECT_FALSE(IsGrey(PixelAt(page, x, 400))) << x;
}

TEST_F(SheetRendererTest, CaptionNeedsFourMillimetresBelowTheLowestCell) {
    struct Case {
        double LowestCellBottom;
        bool Drawn;
    };
    // The limit itself counts as enough room: 150 - 146.1 = 3.9 mm gets no caption, 150 - 146 = 4
    // mm does.
    for (const Case c : {Case{146.1, false}, Case{146.0, true}, Case{120, true}}) {
        SCOPED_TRACE(c.LowestCellBottom);
        const Paper paper{"p", "P", 100, 150};
        const SheetLayout layout{paper, {Cell{"c", 30, c.LowestCellBottom - 40, 40, 40, false}}, 2, 2, {}};
        const SharedSurface image = SheetRenderer::PrepareCellImage(TopMarkedPhoto(40, 40, kBlue), 40, 40, 100);
        const imaging::Bitmap page = SheetRenderer::RenderBitmap(
            paper,
            [&](cairo_t* canvas) {
                SheetRenderer::Draw(
                    canvas, layout, [&](const Cell&) { return image; },
                    RenderOptions{0.2, false, std::string("İş 2611-0042")});
            },
            254);
        // Dark grey text pixels in the strip between 3 and 28 mm from the left, the
        // caption's 2.2 mm line ending 1.5 mm above the bottom edge.
        int dark = 0;
        // At 10 pixels a millimetre this is y 146 to 149 mm. The cell starts at column 300, right
        // of the scanned columns, so the photo cannot be mistaken for text.
        for (int32_t y = page.Height - 40; y < page.Height - 10; ++y) {
            for (int32_t x = 30; x < 280; ++x) {
                const Rgb p = PixelAt(page, x, y);
                if (p.R < 160 && std::abs(p.R - p.B) < 12) ++dark;
            }
        }
        // Only the presence of text is tested, because the number of dark pixels depends on how
        // the font is rendered.
        EXPECT_EQ(dark > 0, c.Drawn) << dark;
    }
    // In a PDF the caption is text in an embedded font, Turkish letters included.
    const Paper paper{"p", "P", 100, 150};
    const SheetLayout layout{paper, {Cell{"c", 30, 30, 40, 40, false}}, 2, 2, {}};
    const SharedSurface image = SheetRenderer::PrepareCellImage(TopMarkedPhoto(40, 40, kBlue), 40, 40, 100);
    const fs::path pdf = scratch_ / "caption.pdf";
    SheetRenderer::WritePdf(
        pdf, paper,
        [&](cairo_t* canvas) {
            SheetRenderer::Draw(
                canvas, layout, [&](const Cell&) { return image; },
                RenderOptions{0.2, true, std::string("İş 2611-0042 ĞÜŞÖÇı")});
        },
        "t");
    // Finding the exact string shows that the letters can be read back as text and are not just
    // drawn shapes.
    EXPECT_NE(RunTool("pdftotext '" + pdf.string() + "' -", scratch_).find("İş 2611-0042 ĞÜŞÖÇı"), std::string::npos);
    const std::string fonts = RunTool("pdffonts '" + pdf.string() + "'", scratch_);
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
    // The tool prints yes or no for embedded, subset and Unicode map side by side. Two adjacent
    // yes values always include the subset column, and a subset font is an embedded one.
    EXPECT_NE(fonts.find(" yes yes "), std::string::npos) << fonts;
}

// The job number goes into the strip below the cells but never over a cut line:
// every vertical line runs unbroken down to the paper's edge, and the caption is
// still on the sheet. A line at 5 mm runs through the caption's usual place; the
// program's own sheets are checked alike.
TEST_F(SheetRendererTest, CaptionLeavesEveryCutLineWhole) {
    const Paper postcard = Presets::PaperById("10x15");
    const struct {
        const char* what;
        SheetLayout layout;
    } cases[] = {
        {"a line through the usual place",
         SheetLayout{postcard, {Cell{"c", 5, 20, 40, 100, false}, Cell{"c", 50, 20, 40, 100, false}}, 5, 5, {}}},
        {"mixed sizes on the postcard", MixedLayout()},
        {"school photos on 13 × 18",
         LayoutEngine::Compute(Presets::PaperById("13x18"), {{PhotoSize{"c", "Vesikalık", 35, 45}, 12}})},
        {"biometric photos on the postcard",
         LayoutEngine::Compute(postcard, {{PhotoSize{"c", "Biyometrik", 50, 60}, 4}})},
    };
    constexpr int32_t dpi = 254;  // 10 pixels a millimetre
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SheetLayout& layout = c.layout;
        double lowest = 0;
        for (const Cell& cell : layout.Cells)
            lowest = std::max(lowest, cell.Y + cell.H);
        // The mixed sheet ends at 149.5 mm and leaves 0.5 mm, so it is passed over here. The first
        // case ends at 120 mm and goes on.
        if (layout.Paper.HeightMm - lowest < 4) continue;  // no strip for a caption
        const SharedSurface image = SheetRenderer::PrepareCellImage(TopMarkedPhoto(40, 40, kBlue), 35, 45, 100);
        const imaging::Bitmap page = SheetRenderer::RenderBitmap(
            layout.Paper,
            [&](cairo_t* canvas) {
                SheetRenderer::Draw(
                    canvas, layout, [&](const Cell&) { return image; },
                    RenderOptions{0.2, true, std::string("İş 2611-0042")});
            },
            dpi);
        // Starts two pixels below the lowest photo so that its smoothed edge is not counted; a
        // bottom edge at 120 mm gives row 1202.
        const int32_t stripTop = static_cast<int32_t>(std::ceil(lowest * 10)) + 2;
        // A set, because cells above one another or touching share edges, and a shared line needs
        // one look.
        std::set<int32_t> lineColumns;
        for (const Cell& cell : layout.Cells)
            for (const double x : {cell.X, cell.X + cell.W})
                lineColumns.insert(static_cast<int32_t>(std::floor(x * 10)));
        for (const int32_t x : lineColumns) {
            // Edges on the paper's border are left out; an edge at the right border would give a
            // column just past the last pixel.
            if (x <= 0 || x >= page.Width) continue;
            const auto grey = [](Rgb p) { return p.R < 200 && std::abs(p.R - p.B) < 12; };
            int32_t drawn = 0;
            for (int32_t y = stripTop; y < page.Height; ++y)
                drawn += grey(PixelAt(page, x, y)) ? 1 : 0;
            // Every row of the strip has to be grey, 1500 - 1202 = 298 rows in the first case, so
            // a gap of one pixel fails.
            EXPECT_EQ(drawn, page.Height - stripTop) << "the line at x " << x / 10.0 << " mm is broken";
        }
        // Searches the full width, since the caption may move sideways to keep clear of the lines.
        int dark = 0;
        for (int32_t y = stripTop; y < page.Height; ++y)
            for (int32_t x = 0; x < page.Width; ++x)
                dark += PixelAt(page, x, y).R < 110 ? 1 : 0;
        EXPECT_GT(dark, 0) << "no caption";
    }
}

TEST_F(SheetRendererTest, BitmapIsRgbaInRowOrder) {
    const imaging::Bitmap page = SheetRenderer::RenderBitmap(
        Paper{"p", "P", 10, 20},
        [](cairo_t* canvas) {
            cairo_set_source_rgb(canvas, 1, 0, 0);
            // The canvas is in millimetres, so this fills the upper half of the 10 x 20 mm paper,
            // rows 0 to 99 of the bitmap.
            cairo_rectangle(canvas, 0, 0, 10, 10);
            cairo_fill(canvas);
        },
        254);
    ASSERT_EQ(page.Width, 100);
    ASSERT_EQ(page.Height, 200);
    ASSERT_EQ(page.Pixels.size(), 100u * 200u * 4u);
    // On little-endian machines cairo keeps a pixel as blue, green, red, alpha. Pure red would
    // read 0, 0, 255 if the channels were not reordered.
    EXPECT_EQ((std::vector<uint8_t>(page.Pixels.begin(), page.Pixels.begin() + 4)),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    // Row 150, column 50, four bytes a pixel: offset 60200, in the half that was not drawn on. It
    // must be opaque white.
    const std::size_t lower = (150u * 100u + 50u) * 4u;
    EXPECT_EQ((std::vector<uint8_t>(page.Pixels.begin() + lower, page.Pixels.begin() + lower + 4)),
              (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(SheetRendererTest, UnwritableTargetsFail) {
    const fs::path missing = scratch_ / "no-such-folder";
    // Draws nothing, so the errors below can only come from the target path.
    const SheetDrawer blank = [](cairo_t*) {};
    EXPECT_THROW(SheetRenderer::WritePdf(missing / "a.pdf", Presets::PaperById("a4"), blank, "t"), IoError);
    EXPECT_THROW(SheetRenderer::WriteJpeg(missing / "a.jpg", Presets::PaperById("10x15"), blank, 100, 90), IoError);
    // A drawer that throws leaves nothing behind in the renderer.
    EXPECT_THROW(SheetRenderer::RenderBitmap(
                     Presets::PaperById("10x15"), [](cairo_t*) { throw InvalidDataError("x"); }, 100),
                 InvalidDataError);
}

}  // namespace
}  // namespace velmaro::print
