/*
 * Prints sheets through a private CUPS server and inspects the PDF that arrives in the queue's
 * output file. The form matching test needs no server; the others share a fixture that starts with
 * two queues, "Studio" as the default and "Turned". Their usual path is to draw a sheet, print it,
 * copy the output under a .pdf name and measure the page with the PDF tools and a 10 pixels per
 * millimetre rendering. The failure tests check the result or exception instead, and mostly that
 * no output file appeared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/print/CupsBackend.h"
#include "core/print/LayoutEngine.h"
#include "core/print/Presets.h"
#include "core/print/SheetRenderer.h"
#include "print/PrivateCupsd.h"
#include "print/SheetImages.h"

namespace velmaro::print {
namespace {

using namespace sheets;
namespace fs = std::filesystem;

// The postcard is 100 x 150 mm. The 4x6 form is off by 1.6 and 2.4 mm and is refused; the hagaki
// is off by 0 and exactly 2 mm and is taken, so the limit is inclusive. Turned forms compete on
// equal terms, which lets the exact 150 x 100 win over the upright hagaki.
TEST(PrintBackendsTest, MatchFormInEitherOrientationWithinTwoMillimetres) {
    const Paper postcard = Presets::PaperById("10x15");
    const PaperForm inch{"4x6", 101.6, 152.4, "na_index-4x6_4x6in"};
    const PaperForm hagaki{"Postcard", 100, 148, "jpn_hagaki_100x148mm"};
    const PaperForm wide{"150x100", 150, 100, "custom_150x100mm_150x100mm"};
    const PaperForm wideToo{"Wide", 150, 100, "other"};
    const PaperForm a4{"A4", 210, 297, "iso_a4_210x297mm"};
    struct Case {
        const char* Name;
        std::vector<PaperForm> Forms;
        std::optional<PaperForm> Expected;
    };
    const std::vector<Case> cases{
        {"4 mm off is too far", {inch, a4}, std::nullopt},
        {"2 mm off matches", {inch, hagaki, a4}, hagaki},
        {"turned and exact beats 2 mm off", {hagaki, wide}, wide},
        {"equal distances: the first listed", {wideToo, wide}, wideToo},
        {"no forms", {}, std::nullopt},
        {"NaN never matches", {PaperForm{"n", std::nan(""), 150, "n"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintBackends::MatchForm(c.Forms, postcard), c.Expected) << c.Name;
    EXPECT_TRUE(PrintBackends::IsTurned(wide, postcard));
    EXPECT_FALSE(PrintBackends::IsTurned(hagaki, postcard));
    // Sizes are written without needless zeros: 101.6 keeps its decimal, 210 has none. The text
    // reaches the user, so the order of the forms is checked too.
    EXPECT_EQ(PrintBackends::NoFormDetail({inch, a4}, postcard),
              "sürücü form listesinde 100×150 mm yok (Faz 0: özel kâğıt yok sayılır). Formlar: 4x6 101.6×152.4, "
              "A4 210×297");
}

// The page size that pdfinfo reports, in millimetres to one decimal.
std::string PageSizeMm(const std::string& info) {
    // The 10 skips the length of "Page size:", and the word read into by is the "x" between the
    // numbers. A page of 288 x 432 points gives 288 * 25.4 / 72 = 101.6 and 432 * 25.4 / 72 =
    // 152.4.
    const std::size_t at = info.find("Page size:");
    // A text that equals no size makes the caller's comparison fail and show the pdfinfo output.
    if (at == std::string::npos) return "<none>";
    std::istringstream fields(info.substr(at + 10));
    double width = 0, height = 0;
    std::string by;
    fields >> width >> by >> height;
    const auto mm = [](double points) {
        std::ostringstream text;
        // Rounding to tenths hides the small error of sizes stored in points. The stream drops
        // trailing zeros, so a whole size reads "150", not "150.0".
        text << std::round(points * 25.4 / 72 * 10) / 10;
        return text.str();
    };
    return mm(width) + " x " + mm(height);
}

class CupsBackendTest : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture object, so queues added, stopped or rejected in one
    // test do not reach the next.
    void SetUp() override {
        cupsd_.AddQueue("Studio", "studio.ppd");
        cupsd_.AddQueue("Turned", "turned.ppd");
        cupsd_.SetDefault("Studio");
    }

    // A sheet of the paper with one top-marked photo filling most of it, as the
    // job output writes it: a 300-dpi JPEG.
    std::string SheetJpeg(const Paper& paper) {
        // The cell leaves 10 mm free on each side. On 4x6in paper the photo is 81.6 x 132.4 mm, on
        // 10x15 it is 80 x 130 mm; the positions measured in the printed pages follow from this
        // margin.
        const SheetLayout layout{paper, {Cell{"p", 10, 10, paper.WidthMm - 20, paper.HeightMm - 20, false}}, 2, 2, {}};
        // The id "p" links the cell, the photo and the size; it has to be the same in all three
        // places.
        const CellImageProvider images = SheetRenderer::CellImageCacheMulti(
            {{"p", TopMarkedPhoto(200, 300, Rgb{30, 60, 200})}},
            {{"p", PhotoSize{"p", "P", paper.WidthMm - 20, paper.HeightMm - 20}}}, 300);
        // The name depends on the paper alone, so a second sheet of the same paper in one test
        // replaces the first.
        const fs::path file = cupsd_.Root() / ("sheet-" + paper.Id + ".jpg");
        SheetRenderer::WriteJpeg(
            file, paper,
            [&](cairo_t* canvas) {
                SheetRenderer::Draw(canvas, layout, images, RenderOptions{0.2, false, std::nullopt});
            },
            300, 90);
        return file.string();
    }

    CupsBackend Backend(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return CupsBackend(CupsBackendOptions{cupsd_.Server(), timeout});
    }

    PrivateCupsd cupsd_;
};

TEST_F(CupsBackendTest, ListsQueuesTheDefaultAndTheirForms) {
    CupsBackend backend = Backend();
    std::vector<std::string> names;
    for (const PrinterInfo& printer : backend.ListPrinters()) {
        names.push_back(printer.Name + (printer.IsDefault ? " (default)" : ""));
    }
    // Sorted because the order in which the server names its queues is not part of the check.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Studio (default)", "Turned"}));
    EXPECT_EQ(backend.DefaultPrinter(), std::optional<std::string>("Studio"));
    EXPECT_EQ(backend.ListForms("Studio"),
              (std::vector<PaperForm>{{"4x6", 101.6, 152.4, "na_index-4x6_4x6in"},
                                      {"Postcard", 100, 148, "jpn_hagaki_100x148mm"},
                                      {"A4", 210, 297, "iso_a4_210x297mm"},
                                      {"150x100mm", 150, 100, "custom_150x100mm_150x100mm"}}));
    // An unknown queue gives an empty list, not an exception.
    EXPECT_TRUE(backend.ListForms("NoSuchQueue").empty());

    // Nothing listens on the port of a stopped server: empty lists, no throw.
    CupsBackend nowhere(CupsBackendOptions{"127.0.0.1:1", std::chrono::seconds(1)});
    EXPECT_TRUE(nowhere.ListPrinters().empty());
    EXPECT_EQ(nowhere.DefaultPrinter(), std::nullopt);
}

TEST_F(CupsBackendTest, PrintsASheetAtTrueSizeOnTheMatchingForm) {
    const Paper paper = Presets::PaperById("4x6in");
    CupsBackend backend = Backend();
    // The paper is 101.6 x 152.4 mm, the exact size of the first form, so nothing has to be turned
    // or scaled.
    const PrintResult result = backend.Print(PrintJob{"Studio", SheetJpeg(paper), paper, 0, "Velmaro 2611-0042"});
    ASSERT_TRUE(result.Ok) << result.Detail;
    EXPECT_EQ(result.Backend, "cups");
    ASSERT_TRUE(result.Form);
    EXPECT_EQ(result.Form->Key, "na_index-4x6_4x6in");
    EXPECT_NE(result.Detail.find("form '4x6' (na_index-4x6_4x6in) 101.6×152.4 mm; iş "), std::string::npos)
        << result.Detail;
    // Copies 0 go out as one copy.
    EXPECT_NE(result.Detail.find(", 1 kopya"), std::string::npos) << result.Detail;

    // The device file holds the page as sent: one PDF page of the form's size.
    const fs::path output = cupsd_.Output("Studio");
    // The file is read straight after Print returns, so this test relies on Print waiting until
    // the job has finished.
    ASSERT_TRUE(fs::exists(output));
    const fs::path pdf = cupsd_.Root() / "studio-out.pdf";
    // The copy keeps the first page, as the output file is removed before the PNG is printed.
    fs::copy_file(output, pdf);
    const std::string info = RunTool("pdfinfo '" + pdf.string() + "'", cupsd_.Root());
    EXPECT_EQ(PageSizeMm(info), "101.6 x 152.4") << info;
    // The job title has to travel into the PDF's own information.
    EXPECT_NE(info.find("Velmaro 2611-0042"), std::string::npos) << info;
    // The sheet's JPEG is embedded as it is.
    const std::string images = RunTool("pdfimages -list '" + pdf.string() + "'", cupsd_.Root());
    EXPECT_NE(images.find("jpeg"), std::string::npos) << images;
    // Upright, unscaled: the photo from 10 mm to 91.6 mm across, red band on top.
    const imaging::Bitmap page = RenderPdf(pdf, 10, cupsd_.Root());
    // The page is 1524 pixels high at 10 pixels per millimetre, so row 760 crosses it near the
    // middle, below the red band. A single run means that the photo is whole and appears once.
    const std::vector<Run1D> across = RunsAlongRow(page, 760, IsPhoto);
    ASSERT_EQ(across.size(), 1u);
    EXPECT_NEAR(across[0].Begin / 10.0, 10, 0.2);
    EXPECT_NEAR(across[0].End / 10.0, 91.6, 0.2);
    // Pixel (508, 120) is the middle of the width and 12 mm down, 2 mm inside the photo's top
    // edge. Red there shows that the page is not upside down.
    EXPECT_TRUE(Near(PixelAt(page, 508, 120), Rgb{255, 0, 0}));

    // A PNG page prints the same way, its pixels embedded losslessly.
    const fs::path png = cupsd_.Root() / "sheet.png";
    {
        // 400 x 600 pixels have the 2:3 shape of the paper, so the picture can fill the page
        // without bars.
        CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 600));
        CairoContext canvas(cairo_create(surface.get()));
        cairo_set_source_rgb(canvas.get(), 0.1, 0.2, 0.8);
        cairo_paint(canvas.get());
        ASSERT_EQ(cairo_surface_write_to_png(surface.get(), png.c_str()), CAIRO_STATUS_SUCCESS);
    }
    // Without this the next copy could pick up the page of the first job and the PNG checks would
    // prove nothing.
    fs::remove(output);
    const PrintResult fromPng = backend.Print(PrintJob{"Studio", png.string(), paper, 1, "png"});
    ASSERT_TRUE(fromPng.Ok) << fromPng.Detail;
    const fs::path pngPdf = cupsd_.Root() / "studio-png.pdf";
    fs::copy_file(output, pngPdf);
    EXPECT_EQ(PageSizeMm(RunTool("pdfinfo '" + pngPdf.string() + "'", cupsd_.Root())), "101.6 x 152.4");
    const imaging::Bitmap pngPage = RenderPdf(pngPdf, 10, cupsd_.Root());
    // The colour is 0.1, 0.2, 0.8 of 255, that is 26, 51, 204. The point lies 2 mm from the
    // corner, so it also shows that the colour reaches the page's edge area.
    EXPECT_TRUE(Near(PixelAt(pngPage, 20, 20), Rgb{26, 51, 204}, 6));
}

TEST_F(CupsBackendTest, ASheetThatFitsOnlyTurnedIsTurnedNotCut) {
    const Paper paper = Presets::PaperById("10x15");
    CupsBackend backend = Backend();
    const PrintResult result = backend.Print(PrintJob{"Turned", SheetJpeg(paper), paper, 2, "Velmaro 2611-0043"});
    ASSERT_TRUE(result.Ok) << result.Detail;
    // The 100 x 150 mm paper equals this form with its sides swapped.
    EXPECT_EQ(result.Form->Key, "custom_150x100mm_150x100mm");
    EXPECT_NE(result.Detail.find("sayfa 90° döndürüldü"), std::string::npos) << result.Detail;
    EXPECT_NE(result.Detail.find(", 2 kopya"), std::string::npos) << result.Detail;

    const fs::path pdf = cupsd_.Root() / "turned-out.pdf";
    fs::copy_file(cupsd_.Output("Turned"), pdf);
    const std::string info = RunTool("pdfinfo '" + pdf.string() + "'", cupsd_.Root());
    EXPECT_EQ(PageSizeMm(info), "150 x 100") << info;
    // The whole 80 x 130 mm photo is on the 150 x 100 page: 130 across, 80 down,
    // its top (the red band) along the page's right edge.
    const imaging::Bitmap page = RenderPdf(pdf, 10, cupsd_.Root());
    // Row 500 and column 750 are the centre lines of the 1500 x 1000 pixel page. The photo has to
    // span 10 to 140 mm across and 10 to 90 mm down; a page cut instead of turned would give
    // shorter or shifted runs.
    const std::vector<Run1D> across = RunsAlongRow(page, 500, IsPhoto);
    const std::vector<Run1D> down = RunsAlongColumn(page, 750, IsPhoto);
    ASSERT_EQ(across.size(), 1u);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_NEAR(across[0].Begin / 10.0, 10, 0.2);
    EXPECT_NEAR(across[0].End / 10.0, 140, 0.2);
    EXPECT_NEAR(down[0].Begin / 10.0, 10, 0.2);
    EXPECT_NEAR(down[0].End / 10.0, 90, 0.2);
    // 138 mm across is 2 mm inside the photo's right end, 12 mm is 2 mm inside its left end. Red
    // on the right only proves a clockwise turn; a turn the other way would pass the size checks
    // above.
    EXPECT_TRUE(Near(PixelAt(page, 1380, 500), Rgb{255, 0, 0}));
    EXPECT_FALSE(Near(PixelAt(page, 120, 500), Rgb{255, 0, 0}));
}

TEST_F(CupsBackendTest, FailuresAreResultsWithTheirStepText) {
    const Paper postcard = Presets::PaperById("10x15");
    const std::string sheet = SheetJpeg(postcard);
    cupsd_.AddQueue("Stopped", "studio.ppd");
    cupsd_.Stop("Stopped");
    cupsd_.AddQueue("Rejecting", "studio.ppd");
    cupsd_.Reject("Rejecting");
    const fs::path marker = cupsd_.Root() / "shell-ran";
    struct Case {
        const char* Printer;
        Paper Sheet;
        std::string Detail;
        bool HasForm;
    };
    // A stopped or rejecting queue still reports the form it matched, since its form list can be
    // read. Without a matching form, a reachable queue or a printer name there is no form to
    // report.
    const std::vector<Case> cases{
        {"Stopped", postcard, "yazıcı durdurulmuş: 'Stopped'", true},
        {"Rejecting", postcard, "yazıcı iş kabul etmiyor: 'Rejecting'", true},
        {"Studio", Presets::PaperById("13x18"),
         "sürücü form listesinde 130×180 mm yok (Faz 0: özel kâğıt yok sayılır). Formlar: 4x6 101.6×152.4, "
         "Postcard 100×148, A4 210×297, 150x100mm 150×100",
         false},
        {"NoSuchQueue", postcard, "yazıcıya ulaşılamadı: 'NoSuchQueue'", false},
        {"", postcard, "yazıcı seçilmemiş", false},
    };
    CupsBackend backend = Backend();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Printer);
        const PrintResult result = backend.Print(PrintJob{c.Printer, sheet, c.Sheet, 1, "t"});
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Backend, "cups");
        // Only the beginning is compared, which leaves room for further detail after the expected
        // text.
        EXPECT_EQ(result.Detail.substr(0, c.Detail.size()), c.Detail) << result.Detail;
        EXPECT_EQ(result.Form.has_value(), c.HasForm);
    }
    // A name with shell syntax is only ever data.
    const std::string hostile = "Studio; touch '" + marker.string() + "'";
    // The marker file would appear if either the printer name or the job title were run by a
    // shell: the first tries a semicolon, the second a command substitution.
    EXPECT_FALSE(backend.Print(PrintJob{hostile, sheet, postcard, 1, "$(touch '" + marker.string() + "')"}).Ok);
    EXPECT_FALSE(fs::exists(marker));
    // No output file means that the two refused jobs did not reach their devices.
    EXPECT_FALSE(fs::exists(cupsd_.Output("Stopped")));
    EXPECT_FALSE(fs::exists(cupsd_.Output("Rejecting")));
}

TEST_F(CupsBackendTest, AJobThatEndsUnfinishedIsAFailure) {
    // The queue's device folder does not exist, so the job aborts at the device.
    const std::string queue = "Broken";
    // Here -E follows -p, so it enables the queue and lets it accept jobs; the failure then comes
    // from the device and not from the queue's state. The abort-job policy ends the job at once,
    // where other policies would retry it or stop the printer and leave the job pending.
    PrivateCupsd::Spawn({"lpadmin", "-h", cupsd_.Server(), "-p", queue, "-E", "-v",
                         "file://" + (cupsd_.Root() / "missing-folder/out.prn").string(), "-P",
                         std::string(VELMARO_SOURCE_DIR) + "/tests/print/fixtures/studio.ppd", "-o",
                         "printer-error-policy=abort-job"});
    const Paper paper = Presets::PaperById("4x6in");
    CupsBackend backend = Backend();
    const PrintResult result = backend.Print(PrintJob{queue, SheetJpeg(paper), paper, 1, "t"});
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Detail.find("tamamlanmadı: "), std::string::npos) << result.Detail;
    // The form was matched before the job failed, so the result still names it.
    ASSERT_TRUE(result.Form);
    EXPECT_EQ(result.Form->Key, "na_index-4x6_4x6in");
}

TEST_F(CupsBackendTest, APageFileThatIsNoImageIsTheCallersFault) {
    const fs::path bogus = cupsd_.Root() / "page.jpg";
    std::ofstream(bogus) << "not an image";
    CupsBackend backend = Backend();
    const Paper paper = Presets::PaperById("4x6in");
    // One file exists with the wrong content, the other does not exist; both must give the same
    // exception and text. Here Print throws, unlike the printer failures, which come back as
    // results.
    for (const fs::path& file : {bogus, cupsd_.Root() / "missing.jpg"}) {
        try {
            backend.Print(PrintJob{"Studio", file.string(), paper, 1, "t"});
            // Reached only when Print returns normally. An exception of another type leaves the
            // loop and fails the test as well.
            ADD_FAILURE() << "printed " << file;
        } catch (const InvalidDataError& error) {
            EXPECT_EQ(std::string(error.what()), "sayfa görüntüsü okunamadı (JPEG/PNG bekleniyor): " + file.string());
        }
    }
    EXPECT_FALSE(fs::exists(cupsd_.Output("Studio")));
}

}  // namespace
}  // namespace velmaro::print
