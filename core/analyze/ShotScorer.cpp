/*
 * Scores one analysed frame for ranking against others and explains the result in short texts.
 * Score hands the metrics to AddComponents, which rates each aspect from 0 to 100 and collects
 * reasons for those that warn or fail. WeightedMean joins the ratings into the uncapped score, and
 * ApplyCaps lowers it for faults that good ratings elsewhere must not outweigh. The components
 * have to be complete before the mean is taken, and the caps come last because they work on that
 * mean. A frame without metrics skips all this and returns with a reason.
 */
#include "core/analyze/ShotScorer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/Rounding.h"
#include "core/develop/Developer.h"

namespace velmaro::analyze {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The smaller value, NaN when either is NaN.
double Min(double a, double b) {
    // std::min alone returns its first argument when either is NaN, so a missing measurement could
    // vanish depending on the order of the arguments.
    return std::isnan(a) || std::isnan(b) ? NaN : std::min(a, b);
}

double Round1(double v) {
    return Rounding::ToDecimals(v, 1);
}

// Number texts of the value column, independent of the process locale. Values are
// rounded half to even; a value that rounds to zero is written without a sign.
std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "∞" : "-∞";
    double rounded = Rounding::ToDecimals(v, decimals);
    if (rounded == 0) rounded = 0;  // no "-0"
    // In fixed notation the largest double has 309 digits before the point, so the buffer leaves
    // room for these, the sign and the decimals.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    return error == std::errc{} ? std::string(buffer, end) : std::string("NaN");
}

// "+0.0;-0.0": a zero takes the positive section.
std::string Signed(double v, int decimals) {
    // The sign is read from the rounded text, so -0.04 with one decimal gives "+0.0" and not
    // "-0.0".
    std::string text = Fixed(v, decimals);
    if (text.front() == '-' || text == "NaN") return text;
    return "+" + text;
}

// "+0;-0;0": a zero has a section of its own, without a sign.
std::string SignedInteger(double v) {
    std::string text = Fixed(v, 0);
    return text == "0" ? text : Signed(v, 0);
}

// The face lightness expected after developing, which the exposure verdict judges.
double PredictedLstar(const FaceMetrics& m) {
    return develop::Developer::PredictFaceLstar(m.FaceLstar);
}

bool IsWarnOrFail(CheckLevel level) {
    return level == CheckLevel::Warn || level == CheckLevel::Fail;
}

// The parameters, read in their fixed order so that the first missing key is the
// one reported.
struct ScoreParams {
    explicit ScoreParams(const ScoreConfig& c)
        : SharpLo(c.P("sharp_lo")), SharpHi(c.P("sharp_hi")), FaceLstarMin(c.P("face_lstar_min")),
          FaceLstarMax(c.P("face_lstar_max")), FaceLstarSpan(c.P("face_lstar_span")),
          ClipPenalty(c.P("clip_high_penalty")), EarClosed(c.P("ear_closed")), EarOpen(c.P("ear_open")),
          MouthOk(c.P("mouth_ok")), MouthBad(c.P("mouth_bad")), SmileOk(c.P("smile_ok")), SmileBad(c.P("smile_bad")),
          GazeBad(c.P("gaze_bad")), RollOk(c.P("roll_ok")), RollBad(c.P("roll_bad")), YawOk(c.P("yaw_ok")),
          YawBad(c.P("yaw_bad")), PitchOk(c.P("pitch_ok")), PitchBad(c.P("pitch_bad")), ShadowOk(c.P("shadow_ok")),
          ShadowBad(c.P("shadow_bad")), BgOk(c.P("bg_ok")), BgBad(c.P("bg_bad")) {}

    // Members are initialised in the order declared here, whatever the order of the constructor's
    // list. Moving one changes which missing key is met first.
    double SharpLo, SharpHi, FaceLstarMin, FaceLstarMax, FaceLstarSpan, ClipPenalty, EarClosed, EarOpen, MouthOk,
        MouthBad, SmileOk, SmileBad, GazeBad, RollOk, RollBad, YawOk, YawBad, PitchOk, PitchBad, ShadowOk, ShadowBad,
        BgOk, BgBad;
};

// Collects the components of one frame and the reasons they give.
class ComponentList {
public:
    // Keeps references to both arguments, so they must outlive the list.
    ComponentList(const ScoreConfig& config, ShotScore& score) : config_(config), score_(score) {}

    void Add(std::string_view id, std::string_view name, double score01, std::string value, std::string reason,
             CheckLevel level) {
        // A component whose inputs were not finite would carry NaN into the total and
        // the frame ranking; it scores 0 and says why instead.
        if (std::isnan(score01)) {
            score01 = 0;
            reason = std::string(name) + " ölçülemedi";
            level = CheckLevel::Warn;
        }
        // A component without a configured weight gets 0: it is still listed with its own reason,
        // but it neither moves the mean nor adds to the frame's reasons.
        const double* found = config_.Weights.Find(id);
        const double weight = found ? *found : 0;
        ScoreComponent component;
        component.Id = std::string(id);
        component.Name = std::string(name);
        component.Score = Round1(score01 * 100);
        component.Weight = weight;
        component.Value = std::move(value);
        if (IsWarnOrFail(level)) {
            // The component takes a copy first, because the next line moves the text into the
            // frame's list.
            component.Reason = reason;
            if (weight > 0) score_.Reasons.push_back(std::move(reason));
        }
        score_.Components.push_back(std::move(component));
    }

private:
    const ScoreConfig& config_;
    ShotScore& score_;
};

double ResolutionScore(const std::optional<imports::ResolutionGate>& gate, const ScoreConfig& config) {
    // A frame without a resolution gate is not marked down.
    if (!gate) return 1;
    switch (gate->Level) {
        case imports::GateLevel::Red: return 0;
        case imports::GateLevel::Yellow: return config.P("gate_yellow");
        case imports::GateLevel::Green: return 1;
    }
    return 1;
}

CheckLevel ResolutionLevel(const std::optional<imports::ResolutionGate>& gate) {
    if (!gate || gate->Level == imports::GateLevel::Green) return CheckLevel::Pass;
    return gate->Level == imports::GateLevel::Red ? CheckLevel::Fail : CheckLevel::Warn;
}

// Needs analysis.Metrics to be set, which Score checks first. The order of the calls below is the
// order of the components and of their reasons.
void AddComponents(const FaceAnalysis& analysis, const ScoreConfig& config, ShotScore& score) {
    const FaceMetrics& m = *analysis.Metrics;
    const ScoreParams p(config);
    ComponentList list(config, score);

    // The logarithm makes ratios of sharpness count instead of differences, and the added 1 keeps
    // a value of 0 finite. With bounds of 9 and 99 the logs are 1 and 2, so a sharpness of about
    // 30.6 scores 0.5.
    const double sharpLo = std::log10(1 + p.SharpLo);
    const double sharpness =
        Clamp01((std::log10(1 + m.EyeSharpness) - sharpLo) / (std::log10(1 + p.SharpHi) - sharpLo));
    list.Add("sharpness", "Netlik (göz bölgesi)", sharpness, Fixed(m.EyeSharpness, 0),
             m.Sharp() == CheckLevel::Fail ? "bulanık" : "hafif bulanık", m.Sharp());

    const double predicted = PredictedLstar(m);
    // Stays 0 inside the allowed range, and also for a NaN prediction, since both comparisons are
    // then false. With a minimum of 60, a span of 30 and a prediction of 54, the distance of 6
    // costs 0.2.
    double distance = 0;
    if (predicted < p.FaceLstarMin) distance = p.FaceLstarMin - predicted;
    if (predicted > p.FaceLstarMax) distance = predicted - p.FaceLstarMax;
    const double exposure =
        Clamp01(1 - distance / p.FaceLstarSpan - m.FaceClipHigh * p.ClipPenalty - m.FaceClipLow * p.ClipPenalty);
    // Clipped highlights take precedence over the lightness texts. The text is chosen for a
    // passing face too, but Add drops it there.
    std::string exposureReason = m.FaceClipHigh > 0.05 ? "yüzde parlama/patlama"
                                 : predicted < 50      ? "yüz karanlık"
                                                       : "yüz çok parlak";
    list.Add("exposure", "Yüz pozlaması", exposure,
             "L* " + Fixed(m.FaceLstar, 0) + " → " + Fixed(predicted, 0) + ", patlak %" +
                 Fixed(m.FaceClipHigh * 100, 1),
             std::move(exposureReason), m.ExposureLevel(predicted));

    // The more closed eye decides, so one blinking eye is enough to lower the score.
    const double ear = Min(m.EarA, m.EarB);
    const std::string earText = "EAR " + Fixed(m.EarA, 2) + "/" + Fixed(m.EarB, 2);
    // Hidden eyes fail outright without using the ratios, which are still shown in the value text.
    if (m.EyesCovered()) {
        list.Add("eyes_open", "Gözler açık", 0, earText, "gözler görünmüyor", CheckLevel::Fail);
    } else {
        list.Add("eyes_open", "Gözler açık", Clamp01((ear - p.EarClosed) / (p.EarOpen - p.EarClosed)), earText,
                 ear < 0.2 ? "göz kırpık" : "gözler yarı kapalı", m.EyesOpen());
    }

    const CheckLevel mouthClosed = m.MouthClosed();
    const std::string mouthText =
        "aralık %" + Fixed(m.MouthGap * 100, 1) + ", köşe " + Signed(m.SmileLift * 100, 1) + "%";
    if (m.MouthCovered()) {
        list.Add("mouth_neutral", "Ağız kapalı / nötr", 0, mouthText, "ağız görünmüyor", CheckLevel::Fail);
    } else {
        // The worse of mouth gap and smile sets the score. The smile values are negated so that
        // larger means a stronger smile: with smile_ok -0.02, smile_bad -0.06 and a lift of -0.04
        // the ramp gives 0.5. An open mouth takes precedence over a smile for both text and level.
        list.Add("mouth_neutral", "Ağız kapalı / nötr",
                 Min(ShotScorer::Ramp(m.MouthGap, p.MouthOk, p.MouthBad),
                     ShotScorer::Ramp(-m.SmileLift, -p.SmileOk, -p.SmileBad)),
                 mouthText, mouthClosed != CheckLevel::Pass ? "ağız açık" : "gülümsüyor",
                 mouthClosed != CheckLevel::Pass ? mouthClosed : m.Neutral());
    }

    list.Add("gaze", "Bakış kameraya", ShotScorer::Ramp(std::fabs(m.GazeH), 0, p.GazeBad), Signed(m.GazeH, 2),
             "bakış kayık", m.Gaze());

    list.Add("roll", "Baş eğimi", ShotScorer::Ramp(std::fabs(m.RollDeg), p.RollOk, p.RollBad),
             Signed(m.RollDeg, 1) + "°", "baş eğik", m.Roll());

    // The worse of the two angles sets the score, while the text names the larger one after
    // dividing yaw by 5 and pitch by 6. A yaw of 10 with a pitch of 11 compares 2 with 1.83 and
    // reads as turned; a pitch of 13 gives 2.17 and PitchWord is used.
    list.Add("yaw_pitch", "Baş duruşu (dönüş/eğim)",
             Min(ShotScorer::Ramp(std::fabs(m.YawDeg), p.YawOk, p.YawBad),
                 ShotScorer::Ramp(std::fabs(m.PitchDeg), p.PitchOk, p.PitchBad)),
             "yaw " + SignedInteger(Rounding::HalfToEven(m.YawDeg)) + "°, pitch " +
                 SignedInteger(Rounding::HalfToEven(m.PitchDeg)) + "°",
             std::fabs(m.YawDeg) / 5 >= std::fabs(m.PitchDeg) / 6 ? "baş dönük" : m.PitchWord(), m.Pose());

    // Both signs of the difference are scored alike; the sign remains visible in the value text.
    list.Add("face_shadow", "Yüzde gölge", ShotScorer::Ramp(std::fabs(m.ShadowDeltaL), p.ShadowOk, p.ShadowBad),
             "ΔL* " + SignedInteger(Rounding::HalfToEven(m.ShadowDeltaL)), "yüzde gölge", m.Shadow());

    // Ramp gives an unmeasured background the full score, so the value text is what shows that it
    // was not measured.
    list.Add("background_shadow", "Fonda gölge", ShotScorer::Ramp(m.BackgroundUnevenness, p.BgOk, p.BgBad),
             std::isnan(m.BackgroundUnevenness) ? "ölçülemedi" : "ΔL* " + Fixed(m.BackgroundUnevenness, 0),
             "fonda gölge", m.BackgroundShadow());

    const bool multiple = analysis.MultipleFaces();
    list.Add("single_face", "Tek yüz", multiple ? config.P("multi_face") : 1,
             std::to_string(analysis.Sheet.SimilarFaces) + " yüz", "birden fazla yüz",
             multiple ? CheckLevel::Warn : CheckLevel::Pass);

    const auto& gate = analysis.Gate;
    const bool red = gate && gate->Level == imports::GateLevel::Red;
    list.Add("resolution", "Çözünürlük", ResolutionScore(gate, config),
             "baş " + Fixed(gate ? gate->HeadPx : 0, 0) + " px", red ? "çözünürlük düşük" : "çözünürlük sınırda",
             ResolutionLevel(gate));
}

// Dividing by the sum of the weights means they need not add up to 1: a score of 80 with weight 3
// and one of 40 with weight 1 give 70. Without any weight the result is 0.
double WeightedMean(const std::vector<ScoreComponent>& components) {
    double weights = 0;
    double sum = 0;
    for (const ScoreComponent& c : components) {
        weights += c.Weight;
        sum += c.Score * c.Weight;
    }
    return weights > 0 ? sum / weights : 0;
}

// Each cap is compared with the value the earlier ones left, so Caps lists those that really
// lowered it. From 82, caps of 60 for gate_red, 30 for eyes_closed and 40 for exposure_red give
// 60, then 30, and the third does nothing. A cap missing from the configuration is not applied.
void ApplyCaps(const FaceAnalysis& analysis, const ScoreConfig& config, ShotScore& score) {
    double v = score.Uncapped;
    const double* gateRed = config.Caps.Find("gate_red");
    if (analysis.Gate && analysis.Gate->Level == imports::GateLevel::Red && gateRed && v > *gateRed) {
        score.Caps.push_back("gate_red");
        // AddComponents has already given this reason when resolution carries a weight. Both texts
        // must stay identical, or the search below misses it and the reason appears twice.
        const std::string reason = "çözünürlük düşük";
        if (std::find(score.Reasons.begin(), score.Reasons.end(), reason) == score.Reasons.end()) {
            score.Reasons.push_back(reason);
        }
        v = *gateRed;
    }
    const FaceMetrics& m = *analysis.Metrics;
    const double* eyesClosed = config.Caps.Find("eyes_closed");
    // One closed eye is enough. If either ratio is NaN, Min returns NaN, the comparison is false
    // and the cap is left out.
    if (Min(m.EarA, m.EarB) < 0.2 && eyesClosed && v > *eyesClosed) {
        score.Caps.push_back("eyes_closed");
        v = *eyesClosed;
    }
    // A failed exposure (blown-out or far too dark face) disqualifies the frame like
    // closed eyes do, so that it never ranks above a usable frame of the same person.
    const double* exposureRed = config.Caps.Find("exposure_red");
    if (m.ExposureLevel(PredictedLstar(m)) == CheckLevel::Fail && exposureRed && v > *exposureRed) {
        score.Caps.push_back("exposure_red");
        v = *exposureRed;
    }
    score.Total = Round1(v);
}

}  // namespace

// Falls linearly from 1 at good to 0 at bad: Ramp(6, 4, 12) is 6 / 8 = 0.75. The bounds must
// differ, as their difference is the divisor. NaN scores 1, in line with the verdicts that count
// it as Pass.
double ShotScorer::Ramp(double x, double good, double bad) {
    if (std::isnan(x)) return 1;
    return Clamp01((bad - x) / (bad - good));
}

ShotScore ShotScorer::Score(const FaceAnalysis& analysis, const ScoreConfig* config) {
    const ScoreConfig& used = config ? *config : ScoreConfig::Default();
    ShotScore score;
    // The return has to come before AddComponents and ApplyCaps, which both dereference the
    // metrics.
    if (!analysis.Metrics) {
        score.Reasons.push_back(analysis.Face ? "yüz noktaları bulunamadı" : "yüz yok");
        score.Caps.push_back("no_landmarks");
        return score;
    }
    AddComponents(analysis, used, score);
    score.Uncapped = Round1(WeightedMean(score.Components));
    ApplyCaps(analysis, used, score);
    return score;
}

// Puts NaN totals last and treats two of them as equal. A plain comparison would make NaN equal to
// every number, which is not a valid order for sorting.
bool ShotScorer::RanksBefore(double totalA, double totalB) {
    if (std::isnan(totalA)) return false;
    if (std::isnan(totalB)) return true;
    return totalA > totalB;
}

}  // namespace velmaro::analyze
