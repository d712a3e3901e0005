#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/WholeFile.h"
#include "core/compose/Compliance.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/edit/MasterEditor.h"
#include "core/import/Importer.h"
#include "core/master/MasterPng.h"
#include "core/pipeline/Processor.h"
#include "platform/Digest.h"
#include "tests/pipeline/StandinProcessor.h"

namespace velmaro::pipeline {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::Keys;
using velmaro::testing::PipelinePortrait;
using velmaro::testing::Standins;

// Sub-pixel row where the column's values cross the middle of v[from] and v[to].
double Edge(const std::vector<double>& v, int32_t from, int32_t to) {
    // Halfway between the two end values, so the edge is found at the same place however strong
    // its contrast is.
    const double mid = (v[static_cast<size_t>(from)] + v[static_cast<size_t>(to)]) / 2;
    for (int32_t y = from; y < to; ++y) {
        const double a = v[static_cast<size_t>(y)];
        const double b = v[static_cast<size_t>(y) + 1];
        // Row y has its centre at y + 0.5, and the crossing is interpolated from there towards the
        // next row. With mid 240, a = 250 in row 10 and b = 200 in row 11, the result is 10.5 +
        // 0.2 = 10.7. The test for a != b keeps a flat stretch lying exactly on mid from dividing
        // by zero.
        if ((a - mid) * (b - mid) <= 0 && a != b) return y + 0.5 + (mid - a) / (b - a);
    }
    // Reached when the range is empty or all its values are equal.
    return -1;
}

// Crown, chin and eye line of the synthetic portrait in a decoded photo, in rows.
struct Found {
    // Measured from the top of the photo with row centres at y + 0.5; -1 stands for an edge or
    // marker that was not found.
    double Crown = -1;
    double Chin = -1;
    double Eye = -1;
};

// Crown and chin come from a single column: walking down from the top until the bright background
// ends, and walking up from the bottom until the body's tone ends. Each walk only finds the
// neighbourhood of the edge, and Edge then refines it to a fraction of a row. The eye line comes
// from the whole frame, as the centre of mass of the coloured markers.
Found FindHead(const imaging::SourceImage& photo) {
    const int32_t w = photo.Width();
    const int32_t h = photo.Height();
    const std::vector<uint8_t>& px = *photo.Rgba8();
    auto at = [&](int32_t x, int32_t y, int c) {
        return static_cast<double>(px[(static_cast<size_t>(y) * w + x) * 4 + c]);
    };
    // A column beside the nose, clear of the markers.
    const int32_t x = w / 2 + w / 20;
    // Luma: JPEG keeps it at full resolution, unlike the colour differences.
    std::vector<double> g;
    for (int32_t y = 0; y < h; ++y)
        g.push_back(0.299 * at(x, y, 0) + 0.587 * at(x, y, 1) + 0.114 * at(x, y, 2));
    Found f;
    int32_t y1 = 0;
    // Stopping at h - 4 keeps y1 + 3 within the column, since Edge also reads the value at its end
    // row.
    while (y1 < h - 4 && g[static_cast<size_t>(y1)] > 230)
        ++y1;
    // The end row lies three rows past the first darker one, so that the reference is the hair's
    // own tone and not a blurred row of the transition.
    f.Crown = Edge(g, 0, y1 + 3);
    int32_t ys = h - 1;
    // As drawn, the body has a luma of about 115, the hair about 164 and the skin about 181. A
    // step of 40 is therefore exceeded by either of them above the chin, while compression noise
    // within the body stays below it.
    while (ys > 0 && std::abs(g[static_cast<size_t>(ys)] - g[static_cast<size_t>(h - 1)]) < 40)
        --ys;
    f.Chin = Edge(g, ys - 3, h - 1);
    double mass = 0;
    double moment = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t xx = 0; xx < w; ++xx) {
            const double r = at(xx, y, 0), gg = at(xx, y, 1), b = at(xx, y, 2);
            // Only a pixel whose red exceeds green plus blue by more than 40, or whose green
            // exceeds red plus blue by as much, has weight. Skin of 210, 170, 160 gives 210 - 170
            // - 160 - 40 = -160, which is clamped to 0, and white drops out the same way.
            const double marker = std::max(0.0, r - gg - b - 40) + std::max(0.0, gg - r - b - 40);
            mass += marker;
            moment += marker * (y + 0.5);
        }
    }
    f.Eye = mass > 0 ? moment / mass : -1;
    return f;
}

// One large portrait (a green resolution gate) for a biometric, a plain and a
// digital photo specification with an eye-line range, processed once for the suite.
class ProcessorRun : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. A change to the options here
    // affects the expected file lists, timings and sizes in both tests.
    static void SetUpTestSuite() {
        run_ = new Standins();
        PipelinePortrait portrait{2.6f, 1800, 2600, 68, 300};
        // The values are scale, width, height and the two offsets, in field order. The scale of
        // 2.6 gives the head enough pixels for the green gate.
        source_ = run_->Source(portrait, "IMG_0001.png");
        ProcessOptions options = run_->Options({"tr-biometric", "tr-vesikalik", "us-passport-visa"});
        options.MasterMaxHeadPx = 450;  // a smaller master keeps the suite quick; outputs stay below it
        // Without an image handed in, the processor decodes the file itself, which is why the
        // timings start with "decode".
        result_ = new ProcessResult(run_->Proc->Process(source_, std::nullopt, options));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete run_;
    }
    static fs::path Folder() { return run_->Out.Path() / "cikti" / "IMG_0001"; }

    static Standins* run_;
    static ProcessResult* result_;
    static fs::path source_;
};

// Null until SetUpTestSuite has run, so nothing may use these during static initialisation.
Standins* ProcessorRun::run_ = nullptr;
ProcessResult* ProcessorRun::result_ = nullptr;
fs::path ProcessorRun::source_;

// Each case here pays for the whole run again (one process per case), so the
// checks of one run are kept together.
TEST_F(ProcessorRun, SummaryRecipeAndReportsAsWritten) {
    const ProcessSummary& s = result_->Summary;
    // An assertion and not an expectation, because the checks below dereference the master and the
    // recipe, which a failed run need not have.
    ASSERT_EQ(s.Status, "ok") << s.Error.value_or("");
    EXPECT_EQ(s.Input, "IMG_0001.png");
    EXPECT_EQ(s.Format, "png");
    EXPECT_EQ(s.SourcePx, (std::vector<int32_t>{1800, 2600}));
    EXPECT_EQ(s.Gate, "green");
    EXPECT_EQ(s.MasterPx, (std::vector<int32_t>{result_->Master->Rgb.Width, result_->Master->Rgb.Height}));
    const fs::path f = Folder();
    // Master first, then the photos in the order requested, then the recipe. The compliance
    // reports are left out here, although WrittenFiles counts them.
    EXPECT_EQ(s.Outputs,
              (std::vector<std::string>{(f / "ana_kopya.png").string(), (f / "tr-biometric.jpg").string(),
                                        (f / "tr-vesikalik.jpg").string(), (f / "us-passport-visa.jpg").string(),
                                        (f / "tarif.json").string()}));
    for (const auto& [id, level] : s.Compliance)
        EXPECT_EQ(level.find("print-blocked"), std::string::npos) << id;

    // The matte stages are only required to exist under their prefix. They are taken out of the
    // list so that the remaining stages can be compared exactly, order included.
    std::vector<std::string> keys = Keys(s.TimingsMs);
    std::vector<std::string> matte;
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(matte),
                 [](const std::string& k) { return k.rfind("matte_", 0) == 0; });
    EXPECT_FALSE(matte.empty());
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const std::string& k) { return k.rfind("matte_", 0) == 0; }),
               keys.end());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"decode", "preview", "yunet", "orientation", "landmarks", "metrics",
                                        "master_warp", "develop", "crown", "retouch", "master_png",
                                        "compose_tr-biometric", "write_tr-biometric", "compose_tr-vesikalik",
                                        "write_tr-vesikalik", "compose_us-passport-visa", "write_us-passport-visa"}));
    EXPECT_EQ(result_->Recipe->TimingsMs, s.TimingsMs);
    EXPECT_GT(s.TotalMs, 0);
    EXPECT_EQ(result_->WrittenFiles.size(), 11u);  // master, 3 x (JPEG, JSON, text), recipe
    EXPECT_TRUE(result_->Warnings.empty());

    // The recipe and the reports as written read back byte for byte.
    const std::string text = *WholeFile::TryRead(Folder() / "tarif.json");
    const Recipe recipe = Recipe::FromJson(text);
    EXPECT_EQ(Recipe::ToJson(recipe), text);
    EXPECT_EQ(Recipe::ToJson(*result_->Recipe), text);
    EXPECT_EQ(recipe.Source.FileName, "IMG_0001.png");
    EXPECT_EQ(recipe.Source.Sha256, platform::Digest::Sha256Hex(*WholeFile::TryRead(source_)));
    EXPECT_EQ(recipe.Master.File, "ana_kopya.png");
    EXPECT_EQ(recipe.Master.Sha256, platform::Digest::Sha256Hex(*WholeFile::TryRead(Folder() / "ana_kopya.png")));
    // PipelinePortrait::Make starts the hair about 20 * 2.6 = 52 source rows below the analysed
    // crown, so the matte's top is lower than the skull estimate and decides the crown.
    EXPECT_EQ(recipe.Geometry.CrownMode, "alpha-top (saç/kafatası tahmininden alçak)");
    EXPECT_FALSE(recipe.Source.Camera);
    ASSERT_FALSE(recipe.Matte.Models.empty());
    const auto measured = run_->Proc->Pool().MeasuredSha256();
    // The hash in the recipe has to agree with the one the pool measured and with the model file
    // on disk.
    for (const ModelRef& model : recipe.Matte.Models) {
        EXPECT_EQ(model.Sha256, measured.at(model.Id)) << model.Id;
        EXPECT_EQ(model.Sha256, platform::Digest::Sha256Hex(*WholeFile::TryRead(run_->Models.PathOf(model.Id))));
    }
    ASSERT_EQ(recipe.Outputs.size(), 3u);
    EXPECT_EQ(recipe.Outputs[0].File, "tr-biometric.jpg");
    EXPECT_EQ(recipe.Outputs[0].Report, "tr-biometric_uyum.json");
    EXPECT_EQ(recipe.App.Threads, 4);

    for (const auto& [id, report] : result_->Reports) {
        SCOPED_TRACE(id);
        const std::string json = *WholeFile::TryRead(Folder() / (id + "_uyum.json"));
        // Checked in both directions: parsing loses no field that the comparison sees, and writing
        // again gives the same text.
        EXPECT_EQ(CoreJson::FromText<ComplianceReport>(json), report);
        EXPECT_EQ(CoreJson::ToText(report), json);
        EXPECT_EQ(*WholeFile::TryRead(Folder() / (id + "_uyum.txt")), report.ToText());
    }
    EXPECT_EQ(result_->Reports.Find("tr-biometric")->Spec, "tr-biometric");
    EXPECT_EQ(result_->Reports.Find("tr-vesikalik")->Biometric, false);
}

// The composed JPEGs measured in millimetres: head height and eye line as the
// photo specification asks, to within one pixel.
TEST_F(ProcessorRun, ComposedPhotosMeetTheSpecificationAndTheMasterRendersAgain) {
    const SpecDb& specs = run_->Proc->Specs();
    for (const std::string id : {"tr-biometric", "tr-vesikalik", "us-passport-visa"}) {
        SCOPED_TRACE(id);
        const PhotoSpec& spec = specs.Get(id);
        const fs::path jpeg = Folder() / (id + ".jpg");
        const imports::ImportResult decoded = imports::Importer::Load(jpeg);
        // The visa photo is expected at a fixed pixel size, the others at their millimetre size
        // converted at 300 dpi.
        const PixelSize size = id == "us-passport-visa" ? PixelSize{600, 600} : spec.PixelSize(300);
        ASSERT_EQ(decoded.Image.Width(), size.Width);
        ASSERT_EQ(decoded.Image.Height(), size.Height);
        const std::string bytes = *WholeFile::TryRead(jpeg);
        // In a JFIF file whose APP0 segment comes first, byte 13 is the density unit and bytes 14
        // and 15 hold the horizontal density, high byte first: 1 * 256 + 44 = 300. The casts
        // matter because char may be signed.
        EXPECT_EQ(static_cast<uint8_t>(bytes[13]), 1);  // JFIF density in dpi
        EXPECT_EQ(static_cast<uint8_t>(bytes[14]) * 256 + static_cast<uint8_t>(bytes[15]), 300);

        // Pixels per millimetre. A width of 600 pixels for 50 mm would give 12, making the
        // one-pixel tolerance 1 / k about 0.08 mm.
        const double k = size.Width / spec.Size.W;
        const Found found = FindHead(decoded.Image);
        EXPECT_NEAR(found.Chin - found.Crown, spec.TargetHeadMm() * k, 1.0);
        if (spec.HeadHeightMm) {
            EXPECT_TRUE(spec.HeadHeightMm->Contains((found.Chin - found.Crown) / k, 1 / k));
        }
        const compose::ComposeResult& composed = *result_->Composed.Find(id);
        // Found rows count from the top, while the eye line is specified from the bottom edge.
        EXPECT_NEAR((size.Height - found.Eye) / k, composed.EyeFromBottomMm, 1 / k);
        if (id == std::string("us-passport-visa")) {
            EXPECT_NEAR((size.Height - found.Eye) / k, 31.5, 1 / k);
        }
    }

    // The edit base renders the processed master again when nothing is edited.
    ASSERT_TRUE(result_->EditBase);
    // The planes are compared for equality without a tolerance, so rendering has to be
    // deterministic.
    const edit::EditResult again = edit::MasterEditor::Render(*result_->EditBase, EditParams::None(), true);
    EXPECT_EQ(again.Master.Rgb.R, result_->Master->Rgb.R);
    EXPECT_EQ(again.Master.Rgb.B, result_->Master->Rgb.B);
    EXPECT_EQ(again.Master.Alpha, result_->Master->Alpha);
    EXPECT_EQ(again.Geometry, result_->Recipe->Geometry);
    // The stored master reads back as its 8-bit form.
    const imaging::MasterImage png = master::MasterPng::Load(Folder() / "ana_kopya.png");
    EXPECT_EQ(png.Rgb.Width, result_->Master->Rgb.Width);
}

// The plain portrait's head is below 400 pixels: a red gate.
class ProcessorSmall : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so one test's files and options cannot reach
    // another.
    fs::path Source(const std::string& name) { return s.Source(portrait, name, true); }
    Standins s;
    PipelinePortrait portrait;
};

TEST_F(ProcessorSmall, RedGateNamesThePreviewAndWriteSwitchesDecideTheFiles) {
    const fs::path source = Source("kucuk.png");
    const fs::path folder = s.Out.Path() / "cikti" / "kucuk";
    ProcessOptions o = s.Options({"tr-passport", "tr-vesikalik"});
    o.MasterMaxHeadPx = 250;  // quicker; these checks do not look at the pixels
    const ProcessResult red = s.Proc->Process(source, std::nullopt, o);
    ASSERT_EQ(red.Summary.Status, "ok") << red.Summary.Error.value_or("");
    EXPECT_EQ(red.Summary.Gate, "red");
    // The red gate blocks printing for the passport photo but not for tr-vesikalik, and only the
    // blocked one gets the preview name.
    EXPECT_EQ(*red.Summary.Compliance.Find("tr-passport"), "fail,print-blocked");
    EXPECT_EQ(red.Summary.Compliance.Find("tr-vesikalik")->find("print-blocked"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "tr-passport_ONIZLEME.jpg"));
    EXPECT_FALSE(fs::exists(folder / "tr-passport.jpg"));
    EXPECT_TRUE(fs::exists(folder / "tr-vesikalik.jpg"));
    // Removed between the runs so that the next existence checks cannot be met by files from the
    // previous one.
    fs::remove_all(folder);

    // Allowing the red gate restores the normal file name, yet the compliance entry still says
    // print-blocked.
    o.AllowRedGate = true;
    // Switching off the master also leaves out the recipe file, and the recipe in memory keeps a
    // default master entry.
    o.WriteMaster = false;
    const ProcessResult allowed = s.Proc->Process(source, std::nullopt, o);
    EXPECT_EQ(*allowed.Summary.Compliance.Find("tr-passport"), "fail,print-blocked");
    EXPECT_TRUE(fs::exists(folder / "tr-passport.jpg"));
    EXPECT_TRUE(fs::exists(folder / "tr-passport_uyum.txt"));
    EXPECT_FALSE(fs::exists(folder / "ana_kopya.png"));
    EXPECT_FALSE(fs::exists(folder / "tarif.json"));
    EXPECT_EQ(allowed.Recipe->Master, MasterInfo{});
    fs::remove_all(folder);

    // The earlier switches stay set, so now no file is left to write and even the folder must not
    // appear. Composed photos and reports are still returned in memory.
    o.WriteOutputs = false;
    o.KeepEditBase = false;
    // The image is decoded beforehand here, which shows in the timings as "decode_bg".
    const ProcessResult nothing = s.Proc->Process(source, imports::Importer::Load(source), o);
    EXPECT_EQ(nothing.Summary.Status, "ok");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(nothing.Composed.size(), 2u);
    EXPECT_EQ(nothing.Reports.size(), 2u);
    EXPECT_FALSE(nothing.EditBase);
    EXPECT_EQ(Keys(nothing.Summary.TimingsMs).front(), "decode_bg");
}

// The master is written before the photos, so the blocked JPEG fails a run that already has one
// file on disk. That file must be listed, the master stays available, and the photo whose write
// failed gets no composed entry.
TEST_F(ProcessorSmall, FilesWrittenBeforeAFailureAreListed) {
    const fs::path source = Source("engel.png");
    const fs::path folder = s.Out.Path() / "cikti" / "engel";
    fs::create_directories(folder / "tr-vesikalik.jpg");  // a folder where the JPEG goes
    ProcessOptions o = s.Options({"tr-vesikalik"});
    o.MasterMaxHeadPx = 250;
    const ProcessResult r = s.Proc->Process(source, std::nullopt, o);
    EXPECT_EQ(r.Summary.Status, "error");
    EXPECT_EQ(r.WrittenFiles, (std::vector<std::string>{(folder / "ana_kopya.png").string()}));
    EXPECT_EQ(r.Summary.Outputs, r.WrittenFiles);
    EXPECT_TRUE(r.Master);
    EXPECT_EQ(r.Composed.size(), 0u);
}

// A digital limit that even the lowest quality cannot meet: the file is written
// and the run says so instead of passing it off as fitting.
TEST_F(ProcessorSmall, AJpegAboveItsLimitIsReportedAsAWarning) {
    SpecFile file;
    PhotoSpec tiny = SpecDb::LoadEmbedded().Get("tr-vesikalik");
    tiny.Id = "tiny-limit";
    // The last value is the size limit in KB, as the warning text below confirms.
    tiny.Digital = SpecDigital{std::nullopt, std::nullopt, 1};
    file.Specs = std::vector<PhotoSpec>{tiny};
    // The specification exists only in this test, so it needs a processor with its own database.
    Processor limited(models::ModelStore(s.Models.Path(), s.Models.Manifest()), 4, SpecDb(file));
    ProcessOptions o = s.Options({"tiny-limit"});
    o.MasterMaxHeadPx = 250;
    const ProcessResult r = limited.Process(Source("sinir.png"), std::nullopt, o);
    ASSERT_EQ(r.Summary.Status, "ok") << r.Summary.Error.value_or("");
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_EQ(r.Warnings[0].rfind("tiny-limit.jpg: en düşük kalitede bile ", 0), 0u) << r.Warnings[0];
    EXPECT_NE(r.Warnings[0].find(" KB, sınır 1 KB"), std::string::npos);
    // 1 KB is 1024 bytes, so the file kept on disk really is above the limit.
    EXPECT_GT(fs::file_size(s.Out.Path() / "cikti" / "sinir" / "tiny-limit.jpg"), 1024u);
}

}  // namespace
}  // namespace velmaro::pipeline
