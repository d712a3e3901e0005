/*
 * Turns an import result and a face analysis into the plain values of a new recipe. NewRecipe
 * fills two halves: Source copies facts about the file, camera and raw rendering, and Analysis
 * copies what was measured, calling Metrics and Checks when metrics exist. Optional inputs that
 * are absent leave their recipe fields untouched, so a reader can tell "not measured" from a
 * measured zero. Nothing is kept between calls.
 */
#include "core/pipeline/RecipeBuilder.h"

#include <chrono>
#include <filesystem>

#include "base/AsciiText.h"
#include "base/Rounding.h"
#include "core/analyze/ShotScorer.h"
#include "core/import/LibRaw.h"

namespace velmaro::pipeline {

namespace {

using Rounding = velmaro::Rounding;

double R(double value, int decimals) {
    return Rounding::ToDecimals(value, decimals);
}

SourceInfo Source(const imports::ImportResult& in, const analyze::FaceAnalysis& analysis) {
    SourceInfo s;
    // Only the last path component is recorded: "/a/b/one.cr2" gives "one.cr2", so the recipe does
    // not reveal the folder.
    s.FileName = std::filesystem::path(in.Path).filename().string();
    s.Sha256 = in.Sha256;
    s.Size = in.FileSize;
    s.Format = ascii::ToLower(imports::ToText(in.Format));
    s.Width = in.Image.Width();
    s.Height = in.Image.Height();
    s.OriginalWidth = in.OriginalWidth;
    s.OriginalHeight = in.OriginalHeight;
    s.RawHalfSize = in.HalfSize;
    s.ExifOrientation = in.ExifOrientation;
    // Without an orientation result the rotation is 0 and the decision "off"; the decision text is
    // what separates that case from a result whose applied rotation is 0.
    s.AutoRotationDeg = analysis.Orientation ? analysis.Orientation->AppliedRotationDeg : 0;
    s.OrientationDecision = analysis.Orientation ? analysis.Orientation->Decision : std::string("off");
    s.Decoder = RecipeBuilder::DecoderLabel(in.Format);
    if (in.Raw) {
        CameraInfo camera;
        camera.Make = in.Raw->Make;
        camera.Model = in.Raw->Model;
        camera.Iso = in.Raw->Iso;
        camera.Shutter = in.Raw->Shutter;
        camera.Aperture = in.Raw->Aperture;
        camera.FocalMm = in.Raw->FocalLength;
        if (in.Raw->Taken) {
            // The count is used as whole seconds, so Taken has to tick in seconds. It is widened
            // to 64 bits before the multiplication: 1700000000 s becomes 1700000000000000000 ns,
            // which still fits int64_t. The offset passed along is zero.
            const auto seconds = in.Raw->Taken->time_since_epoch().count();
            camera.Taken = DateTimeOffset::FromUnixNanoseconds(static_cast<int64_t>(seconds) * 1000000000, 0);
        }
        camera.CameraWb = std::vector<float>(in.Raw->CameraWb.begin(), in.Raw->CameraWb.end());
        s.Camera = camera;
    }
    if (in.RawRender) {
        RawRenderRecipe render;
        render.ExposureEv = in.RawRender->ExposureEv;
        render.ToneCurve = in.RawRender->ToneCurve;
        render.GainTableMap = in.RawRender->GainTableMap;
        s.RawRender = render;
    }
    return s;
}

// The decimals follow the scale of each value. A clipped share of 0.00234 is kept as 0.0023, where
// the two decimals used for angles would leave 0.
OrderedMap<double> Metrics(const analyze::FaceMetrics& m) {
    return {{"roll_deg", R(m.RollDeg, 2)},
            {"yaw_deg", R(m.YawDeg, 2)},
            {"pitch_deg", R(m.PitchDeg, 2)},
            {"ear_a", R(m.EarA, 3)},
            {"ear_b", R(m.EarB, 3)},
            {"mouth_gap", R(m.MouthGap, 4)},
            {"smile_lift", R(m.SmileLift, 4)},
            {"gaze_h", R(m.GazeH, 3)},
            {"gaze_v", R(m.GazeV, 3)},
            {"eye_sharpness", R(m.EyeSharpness, 1)},
            {"shadow_dl", R(m.ShadowDeltaL, 2)},
            {"face_lstar", R(m.FaceLstar, 2)},
            {"face_clip_high", R(m.FaceClipHigh, 4)},
            {"face_clip_low", R(m.FaceClipLow, 4)},
            {"background_unevenness", R(m.BackgroundUnevenness, 2)},
            {"lens_glare", R(m.LensGlare, 4)}};
}

// The levels are asked of the unrounded metrics, not of the values Metrics writes, so rounding
// cannot change a verdict.
OrderedMap<std::string> Checks(const analyze::FaceMetrics& m) {
    auto t = [](analyze::CheckLevel level) { return std::string(analyze::ToText(level)); };
    return {{"eyes_open", t(m.EyesOpen())}, {"mouth_closed", t(m.MouthClosed())},
            {"neutral", t(m.Neutral())},    {"gaze", t(m.Gaze())},
            {"pose", t(m.Pose())},          {"sharpness", t(m.Sharp())},
            {"shadow", t(m.Shadow())}};
}

AnalysisInfo Analysis(const analyze::FaceAnalysis& a) {
    AnalysisInfo info;
    if (a.Face) {
        // The box is x, y, width, height, unlike the sheet region below, which is left, top,
        // right, bottom.
        info.FaceBox = std::vector<double>{R(a.Face->X, 1), R(a.Face->Y, 1), R(a.Face->W, 1), R(a.Face->H, 1)};
        info.FaceScore = R(a.Face->Score, 3);
    }
    info.FaceCount = a.FaceCount;
    SheetInfo sheet;
    sheet.IsSheet = a.Sheet.IsSheet;
    sheet.SimilarFaces = a.Sheet.SimilarFaces;
    sheet.Cells = a.Sheet.Cells;
    sheet.How = a.Sheet.How;
    sheet.Region =
        std::vector<int32_t>{a.Sheet.Region.Left, a.Sheet.Region.Top, a.Sheet.Region.Right, a.Sheet.Region.Bottom};
    info.Sheet = sheet;
    if (a.Gate) {
        GateInfo gate;
        // A level other than Red or Yellow is recorded as "green", so a new GateLevel value needs
        // its own branch here.
        const std::string_view level = a.Gate->Level == imports::GateLevel::Red      ? "red"
                                       : a.Gate->Level == imports::GateLevel::Yellow ? "yellow"
                                                                                     : "green";
        gate.Level = std::string(level);
        gate.HeadPx = Rounding::HalfToEven(a.Gate->HeadPx);
        gate.Megapixels = R(a.Gate->Megapixels, 2);
        gate.RawRecommended = a.Gate->RawRecommended;
        gate.Messages = *a.Gate->Messages;
        info.Gate = gate;
    }
    if (a.Metrics) {
        info.Metrics = Metrics(*a.Metrics);
        info.Checks = Checks(*a.Metrics);
    }
    if (a.Landmarks) info.LandmarkPresence = R(a.Landmarks->Confidence, 3);
    // Scored outside the optional branches, so the scorer also receives analyses without a face,
    // landmarks or metrics.
    info.ShotScore = analyze::ShotScorer::Score(a);
    info.Notes = a.Notes;
    return info;
}

}  // namespace

// The LibRaw label carries the version reported at run time, so the same raw file can get a
// different label after a library update. Formats without a case share the default label.
std::string RecipeBuilder::DecoderLabel(imports::SourceFormat format) {
    switch (format) {
        case imports::SourceFormat::Raw: return "LibRaw " + imports::LibRaw::Shared().Version() + " (velmaro_raw)";
        case imports::SourceFormat::Heic: return "macOS ImageIO";
        default: return "Velmaro görüntü çözücü (libjpeg-turbo, libpng, libtiff, libwebp)";
    }
}

Recipe RecipeBuilder::NewRecipe(const imports::ImportResult& source, const analyze::FaceAnalysis& analysis) {
    Recipe recipe;
    recipe.Source = Source(source, analysis);
    recipe.Analysis = Analysis(analysis);
    return recipe;
}

}  // namespace velmaro::pipeline
