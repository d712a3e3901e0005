/*
 * Carries one photo through a fixed chain of stages: decode, analysis, framing and warp,
 * development, matting, crown, retouch, then composing and writing for each requested
 * specification. Every Process call builds a fresh Run that collects the result, while the session
 * pool, specifications and heap trimmer belong to the Processor and outlive it. The stages are
 * tied together by shared data: the coverage plane masks the alpha, the alpha corrects the head
 * geometry, and composing reads that geometry from the recipe. Their order therefore matters, and
 * large images are moved on or dropped once no later stage reads them. A run without a face stops
 * after analysis, and four kinds of error end it with the parts built so far.
 */
#include "core/pipeline/Processor.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/AsciiText.h"
#include "base/DecimalText.h"
#include "base/Errors.h"
#include "base/LargePages.h"
#include "base/Rounding.h"
#include "base/Stopwatch.h"
#include "base/WholeFile.h"
#include "core/analyze/ShotScorer.h"
#include "core/compose/Compliance.h"
#include "core/compose/HeadTop.h"
#include "core/develop/Developer.h"
#include "core/imaging/Par.h"
#include "core/imaging/Warp.h"
#include "core/import/Importer.h"
#include "core/master/MasterPng.h"
#include "core/pipeline/MasterFraming.h"
#include "core/pipeline/OutputFolder.h"
#include "core/pipeline/PhotoCanvas.h"
#include "core/pipeline/RecipeBuilder.h"
#include "core/retouch/Retoucher.h"

namespace velmaro::pipeline {

namespace fs = std::filesystem;

namespace {

// The margin around the head that must lie inside the source as well, in head
// heights: the ears and the hair stand out of the face mesh's outline.
constexpr double HeadMargin = 0.1;

double Tenth(double ms) {
    return Rounding::ToDecimals(ms, 1);
}

// The length comes from the iterators, not from a terminator, so zero bytes inside the JPEG
// survive the copy.
std::string Bytes(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Every stage allocates and frees planes of several megabytes. Left to the
// allocator's defaults each one is mapped fresh and unmapped again, and the first
// touch of every page then costs a fault: on a 24-megapixel photo that took
// longer than the arithmetic of several stages. Kept in the heap, a freed plane's
// pages serve the next stage's, and the next photo's when one follows at once;
// the processor's IdleHeapTrim hands them back once processing has gone idle.
void KeepFreedPlanesInTheHeap() {
    // 1 << 30 is 1,073,741,824, which still fits the int that mallopt takes. Setting either
    // threshold also stops glibc from adjusting the two by itself.
    constexpr int Limit = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, Limit);
    mallopt(M_TRIM_THRESHOLD, Limit);
}

// Grows the heap once by a generous reserve marked for large pages and hands it
// straight back, so that a run's planes are carved out of it and fault in 2 MB at
// a time instead of 4 KB. Only what the stages touch becomes resident.
void ReserveLargePageHeap() {
    // 512 MiB is half the limit set in KeepFreedPlanesInTheHeap. A reserve above that limit would
    // get a mapping of its own and be gone again after the free.
    constexpr size_t Reserve = size_t{512} << 20;
    void* block = std::malloc(Reserve);
    // The reserve only saves time, so a refused allocation is no error and the run goes on without
    // it.
    if (block == nullptr) return;
    AdviseLargePages(block, Reserve);
    std::free(block);
}

}  // namespace

// The state of one Process call.
class Processor::Run {
public:
    // The processor and the options are held by reference and must outlive the Run; the path is
    // copied.
    Run(Processor& processor, const fs::path& source, const ProcessOptions& options)
        : p_(processor), source_(source), options_(options) {
        result_.Summary.Input = source.filename().string();
    }

    // Good for one call, since the result is moved out at the end. Finish runs after success,
    // after a missing face and after the four caught errors; any other exception skips it and the
    // partial result is lost.
    ProcessResult Execute(const std::optional<imports::ImportResult>& imported) {
        // Held until Execute is left, by an escaping exception too, so the whole run counts as
        // busy.
        const IdleHeapTrim::Busy busy(p_.heapTrim_);
        ReserveLargePageHeap();
        try {
            Steps(imported);
        } catch (const IoError& e) {
            Fail(e);
        } catch (const InvalidDataError& e) {
            Fail(e);
        } catch (const NotSupportedError& e) {
            Fail(e);
        } catch (const NotFoundError& e) {
            Fail(e);
        }
        Finish();
        // result_ is a member, so a plain return would copy it with all its images.
        return std::move(result_);
    }

private:
    // Touches only these two fields: whatever the stages already stored, WrittenFiles included,
    // stays for the caller.
    void Fail(const Error& e) {
        result_.Summary.Status = "error";
        result_.Summary.Error = e.what();
    }

    // Stages that report their own times are followed by lap_.Restart(), so that the next Lap does
    // not count them a second time.
    void Lap(const std::string& name) { timings_.Set(name, Tenth(lap_.LapMs())); }

    // Call it after the write has returned, so that a write that throws is not recorded. With
    // listed false the file is kept for cleanup but left out of the summary's outputs.
    void Wrote(const fs::path& path, bool listed) {
        result_.WrittenFiles.push_back(path.string());
        if (listed) result_.Summary.Outputs.push_back(path.string());
    }

    void Steps(const std::optional<imports::ImportResult>& imported) {
        std::vector<std::pair<std::string, const PhotoSpec*>> specs;
        // Looked up before any decoding, so a failing id costs no image work. The pointers lead
        // into p_.specs_, which must stay unchanged during the run.
        for (const std::string& id : options_.Specs)
            specs.emplace_back(id, &p_.specs_.Get(id));
        const bool writes = options_.WriteMaster || options_.WriteOutputs;
        const fs::path folder = writes ? OutputFolder::For(options_.OutDir, source_) : fs::path();

        // Held only until the master is warped from it.
        std::optional<imports::ImportResult> import =
            imported ? *imported : imports::Importer::Load(source_, options_.Import);
        timings_.Set(imported ? "decode_bg" : "decode", Tenth(import->DecodeMs));
        lap_.Restart();
        ProcessSummary& summary = result_.Summary;
        summary.Format = ascii::ToLower(imports::ToText(import->Format));
        summary.SourcePx = std::vector<int32_t>{import->Image.Width(), import->Image.Height()};

        const auto stage = [&](std::string_view name, double ms) { timings_.Set(std::string(name), Tenth(ms)); };
        result_.Analysis = p_.analyzer_.Analyze(import->Image, import->Format, import->HalfSize ? 2.0 : 1.0,
                                                std::nullopt, stage, options_.AutoOrient, import->ExifOrientation);
        // Refers into result_, so the analysis stays valid for all later stages and is kept if one
        // of them fails.
        const analyze::FaceAnalysis& analysis = *result_.Analysis;
        lap_.Restart();
        if (analysis.Gate) {
            const imports::GateLevel level = analysis.Gate->Level;
            summary.Gate = level == imports::GateLevel::Red      ? "red"
                           : level == imports::GateLevel::Yellow ? "yellow"
                                                                 : "green";
            summary.HeadPx = Rounding::HalfToEven(analysis.Gate->HeadPx);
        }
        // The code below dereferences Head and Landmarks without a check and relies on this
        // return. It is a normal end: the analysis stays in the result and no output folder has
        // been created yet.
        if (!analysis.HasFace()) {
            summary.Status = "no-face";
            return;
        }
        const ShotScore shot = analyze::ShotScorer::Score(analysis);
        summary.ShotScore = shot.Total;
        summary.ShotReasons = shot.Summary();

        result_.Recipe = RecipeBuilder::NewRecipe(*import, analysis);
        // The stages fill the recipe in place, so after a failure the result holds the entries
        // made up to then.
        Recipe& recipe = *result_.Recipe;

        // Master geometry and warp.
        const MasterFrame frame =
            MasterFraming::Frame(analysis, {options_.MasterMaxHeadPx, options_.MasterTopHeads,
                                            options_.MasterBottomHeads, options_.MasterWidthHeads});
        const int32_t W = frame.Width;
        const int32_t H = frame.Height;
        GeometryInfo geometry = frame.Geometry;
        // The frame maps source to master; the warp is given the inverse, which leads from a
        // master pixel back to its place in the source.
        imaging::WarpResult warped = imaging::Warp::Apply(import->Image, frame.MasterFromSource.Inverse(), W, H);
        imaging::Plane& coverage = warped.Coverage;
        // Other people in the frame are backdrop: the region that keeps their faces
        // out (and, on a print sheet, the paper around the chosen print) bounds the
        // master, whether or not the frame is a sheet.
        if (analysis.Sheet.IsSheet || analysis.Sheet.SimilarFaces >= 2) {
            MasterFraming::RestrictToRegion(coverage, W, H, frame.MasterFromSource, analysis.Sheet.Region);
        }
        // A photo on a canvas (a scan, a turned copy, several copies side by side):
        // the canvas and anything else on it are not the photo.
        if (!analysis.Sheet.IsSheet) {
            // The point between the eyes picks the photo on the canvas. For an ordinary photo Find
            // returns nothing and the coverage stays as it is. With two similar faces and no
            // sheet, both this and the region above can narrow the same plane.
            if (const auto photo = PhotoCanvas::Find(import->Image, analysis.Head->EyeMidX, analysis.Head->EyeMidY))
                MasterFraming::RestrictToPhoto(coverage, W, H, frame.MasterFromSource, *photo);
        }
        import.reset();
        // Measured after both restrictions, so that an area they removed does not count as source.
        geometry.SourceBottomY = MasterFraming::SourceBottom(coverage, W, H);
        const imaging::Landmarks mesh = analysis.Landmarks->Transform(frame.MasterFromSource);
        const auto face = mesh.Bounds(468);
        // Uses the skull estimate as the top of the head, because the visible hair top is known
        // only after matting.
        geometry.HeadOutsideFrac = Rounding::ToDecimals(MasterFraming::HeadOutside(coverage, W, H, face[0], face[2],
                                                                                   geometry.CrownSkullArray()[1],
                                                                                   geometry.ChinArray()[1], HeadMargin),
                                                        3);
        Lap("master_warp");

        // Development.
        const DevelopParams develop = develop::Developer::Estimate(warped.Image, mesh, &coverage, options_.Develop);
        // Works on the warped image in place, so matting below already sees the developed colours.
        develop::Developer::Apply(warped.Image, develop);
        recipe.Develop = develop;
        Lap("develop");

        // Matting.
        const MatteOptions matteOptions = options_.Matte.value_or(MatteOptions{});
        matte::MatteResult matte = p_.matting_.Run(warped.Image, mesh, matteOptions);
        // Drops the pixels that matting no longer needs. Only Image is replaced: coverage still
        // refers to warped.Coverage and is read below.
        warped.Image = imaging::Rgb(0, 0);
        for (const auto& [name, ms] : matte.TimingsMs)
            timings_.Set("matte_" + name, Tenth(ms));
        imaging::Plane& alpha = matte.Alpha;
        // Alpha 0.8 under coverage 0.5 becomes 0.4, and under coverage 0 it vanishes. This must
        // precede the search for the hair top, which could otherwise stop at something outside the
        // photo.
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] *= coverage[i];
        recipe.Matte = MatteInfoOf(matte, matteOptions);
        lap_.Restart();

        // Crown: the head is framed by its visible top, the hair as the matte shows
        // it (a hat stops at the limit), higher or lower than the skull estimate.
        const std::array<double, 2> eye = geometry.EyeMidArray();
        // The limit and the search band are taken from the geometry before Crown and HeadPx are
        // overwritten below.
        const double hatLimit = compose::HeadTop::LimitY(geometry);
        const double hairTop = compose::HeadTop::FirstSolidRow(
            alpha, W, H, eye[0], compose::HeadTop::BandHeads * geometry.HeadPx, hatLimit, geometry.ChinArray()[1]);
        // NaN means that no solid row was found; the crown from the framing then stays and
        // HairTopY is not set.
        if (!std::isnan(hairTop)) {
            const double skull = geometry.CrownSkullArray()[1];
            geometry.HairTopY = Rounding::ToDecimals(hairTop, 1);
            geometry.Crown = std::vector<double>{geometry.CrownSkullArray()[0], hairTop};
            // Rows count downwards. With the skull at 300 and the hat limit at 249.4, a hair top
            // of 310 is lower than the estimate, 250 is at the limit (the ceiling of 249.4), and
            // 280 is an ordinary hair top.
            geometry.CrownMode = hairTop > skull                  ? "alpha-top (saç/kafatası tahmininden alçak)"
                                 : hairTop <= std::ceil(hatLimit) ? "alpha-top (şapka/örtü sınırında)"
                                                                  : "alpha-top (saç tepesi)";
        }
        // The head height follows the new crown: chin 1000 less crown 250.04 gives 749.96, stored
        // as 750. The clipping test on the next line already uses it.
        geometry.HeadPx = Rounding::ToDecimals(geometry.ChinArray()[1] - geometry.CrownArray()[1], 1);
        geometry.HeadClippedTop = MasterFraming::HeadClippedTop(alpha, coverage, W, H, eye[0], 0.35 * geometry.HeadPx);
        // Composing reads this copy, so a change to the local geometry after this line would not
        // reach the outputs.
        recipe.Geometry = geometry;
        Lap("crown");

        // Retouch; the edit base keeps the state before it.
        const RetouchParams requested = options_.Retouch.value_or(RetouchParams{});
        // All specifications share one master, so a single biometric one clamps the retouch for
        // the others as well.
        const bool biometric =
            std::any_of(specs.begin(), specs.end(), [](const auto& s) { return s.second->Biometric; });
        const RetouchParams params = biometric ? requested.ClampForBiometric() : requested;
        if (options_.KeepEditBase) {
            // Must come before the retouch, which alters the foreground in place, and before the
            // planes move into the master. It stores the requested parameters, not the clamped
            // ones.
            result_.EditBase = std::make_shared<const edit::EditBase>(
                edit::EditBase{matte.Foreground, alpha, mesh, requested, geometry});
        }
        retouch::Retoucher::ApplyLook(matte.Foreground, alpha, mesh, params);
        retouch::Retoucher::Apply(matte.Foreground, mesh, params);
        std::vector<std::string> reasons;
        recipe.Retouch.Params = params;
        recipe.Retouch.BiometricSafe = params.IsBiometricSafe(reasons);
        recipe.Retouch.SyntheticEdits = false;
        recipe.Retouch.Reasons = reasons;
        Lap("retouch");

        // Master and outputs.
        result_.Master.emplace(std::move(matte.Foreground), std::move(alpha));
        // The foreground and alpha have been moved into the master; from here on read them only
        // through it.
        const imaging::MasterImage& master = *result_.Master;
        summary.MasterPx = std::vector<int32_t>{W, H};
        // Created only now, so a run that fails or stops earlier leaves no empty folder behind.
        if (writes) OutputFolder::Create(options_.OutDir, folder);
        if (options_.WriteMaster) {
            const fs::path png = folder / OutputFolder::MasterFile;
            const std::string sha = master::MasterPng::Save(master, png);
            Wrote(png, true);
            recipe.Master.File = OutputFolder::MasterFile;
            recipe.Master.Width = W;
            recipe.Master.Height = H;
            recipe.Master.Sha256 = sha;
            Lap("master_png");
        }
        // Each call appends its entry to recipe.Outputs, which is why the recipe file is written
        // after this loop.
        for (const auto& [id, spec] : specs)
            Output(folder, id, *spec, master, analysis, recipe);

        // A copy: a time set after this line would be missing from the recipe.
        recipe.TimingsMs = timings_;
        recipe.App.Threads = imaging::Par::Threads();
        if (options_.WriteMaster) {
            const fs::path file = folder / OutputFolder::RecipeFile;
            WholeFile::Write(file, Recipe::ToJson(recipe));
            Wrote(file, true);
        }
        summary.Status = "ok";
    }

    MatteInfo MatteInfoOf(const matte::MatteResult& matte, const MatteOptions& used) {
        MatteInfo info;
        info.Mode = matte.Mode;
        std::vector<ModelRef> models;
        for (const std::string& id : matte.Models) {
            const ModelEntry& entry = p_.pool_->Store().Manifest.Get(id);
            ModelRef ref;
            ref.Id = id;
            ref.Version = entry.Version;
            // The digest of the file that actually ran, measured when its session opened.
            ref.Sha256 = p_.pool_->Sha256Of(id);
            models.push_back(std::move(ref));
        }
        info.Models = std::move(models);
        info.RefineSize = std::vector<int32_t>{matte.RefineWidth, matte.RefineHeight};
        info.VitTiles = matte.VitTiles;
        info.VitPixels = matte.VitPixels;
        // JSON has no number for NaN, so a missing value is recorded as 0.
        info.HairFrizz = std::isnan(matte.HairFrizz) ? 0 : matte.HairFrizz;
        info.HairPlusAuto = matte.HairPlusAuto;
        info.Options = used;
        return info;
    }

    // Needs recipe.Geometry in its final state. The composed photo and report are stored even when
    // no files are wanted; if a write throws, the summary has this id's compliance but Composed
    // and Reports do not.
    void Output(const fs::path& folder, const std::string& id, const PhotoSpec& spec,
                const imaging::MasterImage& master, const analyze::FaceAnalysis& analysis, Recipe& recipe) {
        compose::ComposeResult composed = compose::Composer::Compose(master, recipe.Geometry, spec, options_.Compose);
        ComplianceReport report =
            compose::Compliance::Evaluate(spec, p_.specs_.DisplayId(id), analysis, recipe, composed);
        result_.Summary.Compliance.Set(id, report.Overall.Get() + (report.PrintAllowed ? "" : ",print-blocked"));
        Lap("compose_" + id);
        if (options_.WriteOutputs) {
            // The preview name is used only when printing is blocked and AllowRedGate is off; the
            // other three combinations get the official name.
            const std::string name = !report.PrintAllowed && !options_.AllowRedGate ? OutputFolder::PreviewPhoto(id)
                                                                                    : OutputFolder::Photo(id);
            // Stays empty when the specification has no digital part or that part sets no size.
            const std::optional<int32_t> limit = spec.Digital ? spec.Digital->MaxKb : std::nullopt;
            const int32_t quality = options_.Compose ? options_.Compose->JpegQuality : 95;
            const compose::EncodedJpeg jpeg =
                compose::Composer::EncodeJpeg(composed.Image, composed.Dpi, quality, limit);
            // An oversized JPEG is still written. The size in the warning is rounded down: 300,000
            // bytes read as 292 KB. Reading *limit relies on WithinLimit being false only when a
            // limit was given.
            if (!jpeg.WithinLimit) {
                result_.Warnings.push_back(name + ": en düşük kalitede bile " +
                                           std::to_string(jpeg.Bytes.size() / 1024) + " KB, sınır " +
                                           std::to_string(*limit) + " KB");
            }
            const fs::path jpegPath = folder / name;
            WholeFile::Write(jpegPath, Bytes(jpeg.Bytes));
            Wrote(jpegPath, true);
            compose::ComplianceFiles::Write(report, folder, id);
            Wrote(folder / compose::ComplianceFiles::JsonName(id), false);
            Wrote(folder / compose::ComplianceFiles::TextName(id), false);

            OutputInfo info;
            info.Spec = id;
            info.File = name;
            info.Width = composed.Image.Width;
            info.Height = composed.Image.Height;
            info.Dpi = composed.Dpi;
            info.Background = composed.Background;
            info.HeadMm = Rounding::ToDecimals(composed.HeadMm, 2);
            info.EffectiveDpi = Rounding::HalfToEven(composed.EffectiveDpi);
            info.Compliance = report.Overall;
            info.Report = compose::ComplianceFiles::JsonName(id);
            recipe.Outputs.push_back(std::move(info));
            Lap("write_" + id);
        }
        // Moved last, because the file name, the JPEG and the recipe entry above all read composed
        // and report.
        result_.Composed.Set(id, std::move(composed));
        result_.Reports.Set(id, std::move(report));
    }

    void Finish() {
        result_.Summary.TimingsMs = timings_;
        result_.Summary.TotalMs = Tenth(total_.ElapsedMs());
    }

    Processor& p_;
    fs::path source_;
    const ProcessOptions& options_;
    ProcessResult result_;
    // Kept apart from the result because the recipe and the summary each receive a copy.
    OrderedMap<double> timings_;
    Stopwatch total_;
    Stopwatch lap_;
};

// The price is that all threads share one allocator lock. The limit does not merge arenas that
// already exist, hence the early call.
void Processor::ShareOneHeapAcrossThreads() {
    mallopt(M_ARENA_MAX, 1);
}

// The comma expression sets the worker count before the pool is built; a count of 0 or less gives
// one worker. pool_ must stay declared before analyzer_ and matting_, which are constructed from
// it.
Processor::Processor(models::ModelStore store, int32_t threads, std::optional<SpecDb> specs, bool lowMemory)
    : pool_((imaging::Par::SetThreads(std::max(1, threads)),
             std::make_unique<models::OrtPool>(std::move(store), models::OrtOptions{threads, lowMemory}))),
      specs_(specs ? std::move(*specs) : SpecDb::LoadEmbedded()), analyzer_(*pool_), matting_(*pool_) {
    KeepFreedPlanesInTheHeap();
}

ProcessResult Processor::Process(const fs::path& source, const std::optional<imports::ImportResult>& imported,
                                 const ProcessOptions& options) {
    // The Run is a temporary that lives for this one expression, so its references stay valid and
    // nothing carries over to the next photo.
    return Run(*this, source, options).Execute(imported);
}

}  // namespace velmaro::pipeline
