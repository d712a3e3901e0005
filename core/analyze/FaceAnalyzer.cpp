/*
 * Takes a photo from its pixels to a filled FaceAnalysis. Analyze finds faces on a small preview,
 * optionally lets Orient pick a quarter turn, then scales the largest face up to source pixels for
 * the resolution gate, mesh and measurements. Orient feeds UprightScore results to Decide, which
 * holds the rules for choosing a turn and runs no model itself. Preview, working image and face
 * list must stay in the same orientation, because one factor computed from the two widths links
 * their coordinates.
 */
#include "core/analyze/FaceAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Rounding.h"
#include "base/Stopwatch.h"
#include "core/analyze/FaceMeasure.h"
#include "core/imaging/Img.h"
#include "core/imaging/Srgb.h"

namespace velmaro::analyze {
namespace {

constexpr double UprightThreshold = 0.44999999999999996;  // one ulp below 0.45
constexpr double TurnMargin = 0.02;
// Real portraits score 0.89 to 1.0 the right way up, while the same portraits upside
// down still pass the key-point and mesh tests with 0.62 to 0.69; below this score
// the turns are tried as well.
constexpr double ClearlyUpright = 0.8;

// Reports stage times: each report gives the milliseconds since the previous one.
class StageClock {
public:
    explicit StageClock(const StageCallback& callback) : callback_(callback) {}

    double Elapsed() const { return watch_.ElapsedMs(); }
    void Restart() { watch_.Restart(); }
    void Report(std::string_view stage, double ms) {
        // The callback runs before the restart, so the time it takes itself is not charged to the
        // next stage. An empty callback is skipped, but the clock still restarts.
        if (callback_) callback_(stage, ms);
        Restart();
    }
    void Report(std::string_view stage) { Report(stage, Elapsed()); }

private:
    // Held by reference, so the callback must outlive the clock.
    const StageCallback& callback_;
    Stopwatch watch_;
};

// The first face of greatest area.
const Face* Largest(const std::vector<Face>& faces) {
    // Points into the given vector: null when it is empty, and valid only while the vector is
    // unchanged.
    const Face* best = nullptr;
    for (const Face& face : faces) {
        if (!best || face.Area() > best->Area()) best = &face;
    }
    return best;
}

}  // namespace

bool FaceAnalyzer::IsUpright(const Face& face) {
    const auto& k = face.Kps;
    const float eyeY = (k[1] + k[3]) * 0.5f;
    const float noseY = k[5];
    const float mouthY = 0.5f * (k[7] + k[9]);
    // Tilt of the line from the first eye to the second, in degrees. A second eye 100 to the right
    // and 50 lower gives about 26.6 and passes; one straight to the left gives 180 and fails, so a
    // face turned upside down is refused here too.
    const double angle =
        std::atan2(static_cast<double>(k[3] - k[1]), static_cast<double>(k[2] - k[0])) * 180 / std::numbers::pi;
    return eyeY < noseY && noseY < mouthY && std::abs(angle) < 40;
}

bool FaceAnalyzer::LandmarksUpright(const Landmarks& m) {
    // Points 468 and 473 are the irises, so the mesh must hold at least 474 points.
    const float eyeY = (m.Y[468] + m.Y[473]) * 0.5f;
    // The last condition asks for an iris line wider than it is high, that is, less than 45
    // degrees from level.
    return m.Confidence >= 0.5f && m.Y[10] < eyeY && eyeY < m.Y[1] && m.Y[1] < m.Y[152] &&
           std::abs(m.X[473] - m.X[468]) > std::abs(m.Y[473] - m.Y[468]);
}

imaging::SourceImage FaceAnalyzer::PreviewSource(const imaging::Rgb& rgb) {
    std::vector<uint8_t> rgba(rgb.R.size() * 4);
    for (size_t i = 0; i < rgb.R.size(); ++i) {
        rgba[4 * i] = imaging::Rgb::B8(rgb.R[i]);
        rgba[4 * i + 1] = imaging::Rgb::B8(rgb.G[i]);
        rgba[4 * i + 2] = imaging::Rgb::B8(rgb.B[i]);
        rgba[4 * i + 3] = 255;
    }
    return imaging::SourceImage(rgb.Width, rgb.Height, std::move(rgba));
}

double FaceAnalyzer::UprightScore(const imaging::Rgb& preview, const std::vector<Face>& faces) const {
    const Face* face = Largest(faces);
    // The cheap key-point test comes first and spares a mesh run on faces that already fail it. No
    // face at all scores -1 as well.
    if (!face || !IsUpright(*face)) return -1;
    const Landmarks mesh = landmarker_.Run(PreviewSource(preview), *face, 1);
    if (!LandmarksUpright(mesh)) return -1;
    return static_cast<double>(face->Score * mesh.Confidence);
}

FaceAnalyzer::OrientResult FaceAnalyzer::Orient(const imaging::Rgb& preview, const std::vector<Face>& faces) const {
    return Decide(faces, UprightScore(preview, faces), [&](int32_t q) {
        // Each trial turns the untouched preview, so q is the whole turn and not a step from the
        // previous trial.
        const imaging::Rgb turned = imaging::Img::RotateQuarter(preview, q);
        std::vector<Face> found = finder_.Find(turned);
        // Scored before the faces are moved into the pair; afterwards found would be empty.
        const double score = UprightScore(turned, found);
        return std::pair{std::move(found), score};
    });
}

FaceAnalyzer::OrientResult FaceAnalyzer::Decide(const std::vector<Face>& faces, double firstScore,
                                                const TurnTrial& tryTurn) {
    if (firstScore >= ClearlyUpright) return {faces, "exif-confirmed", firstScore, 0};
    OrientResult best{faces, "", firstScore, 0};
    for (int32_t q = 1; q <= 3; ++q) {
        auto [found, score] = tryTurn(q);
        // A later turn must beat the best so far clearly; near-ties keep the earlier one.
        if (score > best.Score + TurnMargin) best = {std::move(found), "", score, q};
    }
    // Still negative means that no position gave an upright face. The -1 marker is not passed on;
    // the score becomes 0 with the original faces.
    if (best.Score < 0) return {faces, "no-upright-face", 0, 0};
    if (best.Turns != 0) {
        best.Decision = "face-overrides-exif";
    } else {
        best.Decision = best.Score >= UprightThreshold ? "exif-confirmed" : "exif-kept-low-confidence";
    }
    return best;
}

double FaceAnalyzer::Median(std::vector<double>& values) {
    // Reorders the caller's vector, which must not be empty. Four sorted values give the one at
    // index 2.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double FaceAnalyzer::Backdrop(const imaging::Rgb& preview, const Face& face) {
    const float cx = face.Cx();
    // For a face with X = 300, Y = 200, W = 100 and H = 120, cx is 350, top 128 and sideBottom
    // 308. Samples above are in rows before 128 and less than 160 from cx; side samples are in the
    // rows between 128 and 308 and more than 130 from cx.
    const float top = face.Y - face.H * 0.6f;
    const float sideBottom = face.Y + face.H * 0.9f;
    std::vector<double> above, left, right;
    for (int32_t y = 0; y < preview.Height; ++y) {
        for (int32_t x = 0; x < preview.Width; ++x) {
            const float d = std::abs(static_cast<float>(x) - cx);
            const float fy = static_cast<float>(y);
            const bool isAbove = fy < top && d < face.W * 1.6f;
            const bool isSide = top < fy && fy < sideBottom && d > face.W * 1.3f;
            if (!isAbove && !isSide) continue;
            const size_t i = static_cast<size_t>(y) * preview.Width + x;
            using imaging::Srgb;
            // The channels are made linear before weighting, because the luminance weights hold
            // for linear light, not for gamma-encoded values.
            const double l = Srgb::Lstar(0.2126 * Srgb::ToLinear(preview.R[i]) + 0.7152 * Srgb::ToLinear(preview.G[i]) +
                                         0.0722 * Srgb::ToLinear(preview.B[i]));
            if (isAbove) {
                above.push_back(l);
            } else {
                (static_cast<float>(x) < cx ? left : right).push_back(l);
            }
        }
    }
    // Needing more than 50 samples on each side also keeps Median from getting an empty vector.
    const double side =
        left.size() > 50 && right.size() > 50 ? std::abs(Median(left) - Median(right)) : FaceMetrics::NaN;
    double spread = FaceMetrics::NaN;
    if (above.size() > 50) {
        double mean = 0;
        for (double v : above)
            mean += v;
        mean /= static_cast<double>(above.size());
        double squares = 0;
        for (double v : above)
            squares += (v - mean) * (v - mean);
        spread = std::sqrt(squares / static_cast<double>(above.size()));
    }
    // NaN only when both measures are missing; a single missing one counts as 0. A side difference
    // of 3 with a spread of 2 gives max(3, 4) = 4.
    if (std::isnan(side) && std::isnan(spread)) return FaceMetrics::NaN;
    return std::max(std::isnan(side) ? 0.0 : side, std::isnan(spread) ? 0.0 : 2 * spread);
}

std::string FaceAnalyzer::TwoDecimals(double value) {
    // Builds the digits from whole hundredths, so no locale can change the decimal point: 0.426
    // becomes 43 and then "0.43". A value of -0.004 rounds to zero and gets no minus sign.
    const double hundredths = Rounding::HalfAwayFromZero(value * 100);
    const auto whole = static_cast<int64_t>(std::abs(hundredths));
    const std::string digits =
        std::to_string(whole / 100) + "." + (whole % 100 < 10 ? "0" : "") + std::to_string(whole % 100);
    return hundredths < 0 ? "-" + digits : digits;
}

FaceAnalysis FaceAnalyzer::Analyze(imaging::SourceImage& source, imports::SourceFormat format, double resolutionScale,
                                   const std::optional<imaging::Rgb>& givenPreview, const StageCallback& stage,
                                   bool autoOrient, int32_t exifOrientation) const {
    StageClock clock(stage);
    FaceAnalysis result;
    // Turns are applied to this working copy; source is assigned only right before a return, after
    // everything that may throw.
    imaging::SourceImage current = source;

    imaging::Rgb preview = givenPreview ? *givenPreview : current.Downscale(PreviewSide);
    clock.Report("preview");
    std::vector<Face> faces = finder_.Find(preview);
    clock.Report("yunet");

    if (autoOrient) {
        OrientResult oriented = Orient(preview, faces);
        if (oriented.Turns != 0) {
            // Preview, working image and faces change together. The new faces were found on the
            // turned preview, so leaving one of the three behind would put them in the wrong
            // place.
            preview = imaging::Img::RotateQuarter(std::move(preview), oriented.Turns);
            current = current.RotateQuarter(oriented.Turns);
            faces = std::move(oriented.Faces);
            result.Notes.push_back("Yön düzeltildi: EXIF " + std::to_string(exifOrientation) + " sonrası +" +
                                   std::to_string(oriented.Turns * 90) + "° (yüze göre).");
        }
        // Read once, so the recorded and the reported time come from the same measurement.
        const double t = clock.Elapsed();
        result.Orientation = OrientationInfo{exifOrientation, oriented.Turns * 90, oriented.Decision,
                                             Rounding::ToDecimals(oriented.Score, 3), Rounding::ToDecimals(t, 1)};
        if (t > 0.05) {
            clock.Report("orientation", t);
        } else {
            // Too short to report, but the clock must still restart or this time would count
            // towards "landmarks".
            clock.Restart();
        }
    }

    // Source pixels per preview pixel: 4000 over 800 gives 5. Taken after a possible turn, so both
    // widths describe the same side.
    const float f = static_cast<float>(current.Width()) / static_cast<float>(preview.Width);
    const SheetResult sheet = SheetDetector::Analyse(preview, faces);
    result.SourceWidth = current.Width();
    result.SourceHeight = current.Height();
    result.FaceCount = static_cast<int32_t>(faces.size());
    result.Sheet = sheet;
    result.Sheet.Region = sheet.Region.Scale(f);

    // Points into faces, which must stay unchanged until Backdrop has used it below.
    const Face* chosen = Largest(faces);
    // Without a face, the gate, mesh, metrics and head stay unset; size, sheet and orientation are
    // already filled in.
    if (!chosen) {
        result.Notes.push_back("Yüz bulunamadı.");
        source = current;
        return result;
    }
    // From here face is in source pixels, while chosen stays in preview pixels for Backdrop.
    const Face face = chosen->Scaled(f, 0, 0);
    result.Face = face;
    if (sheet.IsSheet) {
        result.Notes.push_back("Çoklu baskı sayfası algılandı (" + std::to_string(sheet.SimilarFaces) + " yüz, " +
                               sheet.How + "); en büyük yüzün hücresi kullanılıyor.");
    } else if (result.MultipleFaces()) {
        result.Notes.push_back("Karede " + std::to_string(sheet.SimilarFaces) + " yüz var; en büyüğü seçildi.");
    }
    // Megapixels measure an area, so the scale applies twice: 6 megapixels at scale 2 count as 24.
    result.Gate = imports::ResolutionGate::Evaluate(face.H, current.Megapixels() * resolutionScale * resolutionScale,
                                                    format, resolutionScale);

    auto mesh = std::make_shared<const Landmarks>(landmarker_.Run(current, face, 2));
    clock.Report("landmarks");
    // Low confidence only adds a note; the measurements are still made from this mesh.
    if (mesh->Confidence < 0.5f)
        result.Notes.push_back("Landmark güveni düşük (" + TwoDecimals(mesh->Confidence) + ").");
    const HeadGeometry head = HeadGeometry::FromMesh(*mesh);
    FaceMetrics metrics = FaceMeasure::Measure(current, *mesh, head);
    metrics.BackgroundUnevenness = sheet.IsSheet ? FaceMetrics::NaN : Backdrop(preview, *chosen);
    clock.Report("metrics");

    // Moved only now, because the head geometry and the measurements above still read the mesh.
    result.Landmarks = std::move(mesh);
    result.Metrics = metrics;
    result.Head = head;
    source = current;
    return result;
}

}  // namespace velmaro::analyze
