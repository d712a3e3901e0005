/*
 * Checks how ShotScorer turns the measurements of one frame into component scores, a weighted
 * total, caps and reason texts. The tests start from an analysis that earns full marks and spoil
 * chosen fields, so a changed score can be traced to its cause. Expected values rest on the
 * default configuration unless a test passes its own. The last two tests cover the sort predicate
 * for totals and the loading of the shared default configuration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Errors.h"
#include "core/analyze/ShotScorer.h"

namespace velmaro::analyze {
namespace {

// Returns a fresh value on each call, so a test can change fields without touching another test.
// Fields not set here, such as FaceClipHigh, EyeCover and LowerFaceCover, keep the defaults of
// FaceMetrics, and those defaults must also earn full marks or the first test fails.
FaceMetrics BestMetrics() {
    FaceMetrics m;
    m.RollDeg = 0;
    m.YawDeg = 0;
    m.PitchDeg = 0;
    m.EarA = 0.3;
    m.EarB = 0.3;
    m.MouthGap = 0;
    m.SmileLift = 0;
    m.GazeH = 0;
    m.GazeV = 0;
    m.EyeSharpness = 500;
    m.ShadowDeltaL = 0;
    m.FaceLstar = 68;
    m.BackgroundUnevenness = 0;
    return m;
}

// The head size matters to the resolution text, so callers that check that text pass their own
// headPx.
imports::ResolutionGate Gate(imports::GateLevel level, double headPx = 900) {
    imports::ResolutionGate gate;
    gate.Level = level;
    gate.HeadPx = headPx;
    return gate;
}  // namespace

// Holds a face, one similar face and a green gate by default. With those fixed, a lost point in a
// test comes from the metrics or the gate that the caller passed in.
FaceAnalysis Analysis(FaceMetrics metrics = BestMetrics(), imports::GateLevel gate = imports::GateLevel::Green) {
    FaceAnalysis analysis;
    analysis.Face = Face{};
    analysis.Sheet.SimilarFaces = 1;
    analysis.Gate = Gate(gate);
    analysis.Metrics = metrics;
    return analysis;
}

// The returned reference points into score.Components, so the score has to outlive it. Passing a
// temporary score works when the value is used within the same full expression. An unknown id
// throws, so a renamed component fails the test instead of comparing against some default.
const ScoreComponent& Component(const ShotScore& score, const std::string& id) {
    for (const ScoreComponent& c : score.Components) {
        if (static_cast<const std::string&>(c.Id) == id) return c;
    }
    throw std::runtime_error("no component " + id);
}

// The ids are copied first so that Set is not called on Weights while the loop is still iterating
// over it.
void ZeroWeights(ScoreConfig& config) {
    std::vector<std::string> ids;
    for (const auto& entry : config.Weights)
        ids.push_back(entry.first);
    for (const std::string& id : ids)
        config.Weights.Set(id, 0);
}

// The parameter type turns the argument into a plain vector of strings, which gives both sides of
// EXPECT_EQ the same type.
std::vector<std::string> Strings(const std::vector<std::string>& list) {
    return list;
}

TEST(ShotScorer, BestFrameScoresFullMarksInFixedOrder) {
    const ShotScore score = ShotScorer::Score(Analysis());
    std::vector<std::string> ids;
    for (const ScoreComponent& c : score.Components) {
        ids.push_back(c.Id);
        EXPECT_EQ(c.Score, 100) << static_cast<const std::string&>(c.Id);
        EXPECT_FALSE(c.Reason.has_value()) << static_cast<const std::string&>(c.Id);
    }
    // Comparing whole vectors pins the order as well as the set of components, so an added,
    // dropped or moved component fails here.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"sharpness", "exposure", "eyes_open", "mouth_neutral", "gaze", "roll",
                                        "yaw_pitch", "face_shadow", "background_shadow", "single_face", "resolution"}));
    // The mean of 82.9 expected in the cap test depends on this weight.
    EXPECT_EQ(Component(score, "eyes_open").Weight, 20);
    EXPECT_EQ(score.Uncapped, 100);
    EXPECT_EQ(score.Total, 100);
    EXPECT_TRUE(score.Reasons.empty());
    EXPECT_TRUE(score.Caps.empty());
    EXPECT_EQ(score.Summary(), "uygun");
}

TEST(ShotScorer, FrameWithoutMetricsScoresZero) {
    FaceAnalysis withFace = Analysis();
    // The face itself stays, which separates a face without landmarks from a frame without a face.
    withFace.Metrics.reset();
    const ShotScore noLandmarks = ShotScorer::Score(withFace);
    EXPECT_TRUE(noLandmarks.Components.empty());
    EXPECT_EQ(Strings(noLandmarks.Reasons), std::vector<std::string>{"yüz noktaları bulunamadı"});
    EXPECT_EQ(Strings(noLandmarks.Caps), std::vector<std::string>{"no_landmarks"});
    EXPECT_EQ(noLandmarks.Total, 0);
    EXPECT_EQ(noLandmarks.Uncapped, 0);

    // Metrics are still empty at this point, so the expected text also shows that a missing face
    // is reported ahead of missing landmarks.
    withFace.Face.reset();
    EXPECT_EQ(ShotScorer::Score(withFace).Summary(), "yüz yok");
}

TEST(ShotScorer, CapsLowerTheTotalOnlyWhenAboveThem) {
    // Red gate: resolution scores 0 (weight 4 of 100), the reason is listed once.
    const ShotScore red = ShotScorer::Score(Analysis(BestMetrics(), imports::GateLevel::Red));
    EXPECT_EQ(Component(red, "resolution").Score, 0);
    EXPECT_EQ(Component(red, "resolution").Reason, "çözünürlük düşük");
    // The other components keep 96 of the 100 weight points at full score: (96 x 100 + 4 x 0) /
    // 100 = 96. Uncapped keeps this mean, while Total drops to the gate_red cap of 40.
    EXPECT_EQ(red.Uncapped, 96);
    EXPECT_EQ(red.Total, 40);
    EXPECT_EQ(Strings(red.Caps), std::vector<std::string>{"gate_red"});
    EXPECT_EQ(Strings(red.Reasons), std::vector<std::string>{"çözünürlük düşük"});

    // Closed eyes: (0.19 - 0.18) / 0.07 -> 14.3, mean (80 x 100 + 20 x 14.3) / 100.
    FaceMetrics blink = BestMetrics();
    // EarB stays at 0.3, so the lower eye decides. Averaging the two eyes would give 0.245 and a
    // score of about 92.9 instead of 14.3.
    blink.EarA = 0.19;
    const ShotScore closed = ShotScorer::Score(Analysis(blink));
    EXPECT_EQ(Component(closed, "eyes_open").Score, 14.3);
    EXPECT_EQ(Component(closed, "eyes_open").Reason, "göz kırpık");
    EXPECT_EQ(closed.Uncapped, 82.9);
    // The eyes_closed cap of 30 replaces the mean of 82.9.
    EXPECT_EQ(closed.Total, 30);
    EXPECT_EQ(Strings(closed.Caps), std::vector<std::string>{"eyes_closed"});

    const ShotScore both = ShotScorer::Score(Analysis(blink, imports::GateLevel::Red));
    // When two caps apply, both are recorded and the lower one sets the total: the smaller of 40
    // and 30 is 30. Caps list the gate first, while the summary below lists the eye reason first,
    // so the two lists do not share an order.
    EXPECT_EQ(Strings(both.Caps), (std::vector<std::string>{"gate_red", "eyes_closed"}));
    EXPECT_EQ(both.Total, 30);
    EXPECT_EQ(both.Summary(), "göz kırpık, çözünürlük düşük");

    // An uncapped value exactly at the cap records no cap.
    ScoreConfig config = ScoreConfig::Default();
    // With all weights cleared, the two set below are the whole sum. Sharpness scores 100 and the
    // red gate scores 0, so the mean is (40 x 100 + 60 x 0) / 100 = 40, exactly the gate_red cap.
    ZeroWeights(config);
    config.Weights.Set("sharpness", 40);
    config.Weights.Set("resolution", 60);
    const ShotScore atCap = ShotScorer::Score(Analysis(BestMetrics(), imports::GateLevel::Red), &config);
    EXPECT_EQ(atCap.Uncapped, 40);
    EXPECT_EQ(atCap.Total, 40);
    EXPECT_TRUE(atCap.Caps.empty());
}

TEST(ShotScorer, FailedExposureNeverOutranksAUsableFrame) {
    // A usable frame of the same person with a few warnings: half-closed eyes, a
    // smile, a slight turn and a little glare on the face.
    FaceMetrics usable = BestMetrics();
    usable.EarA = 0.22;
    usable.SmileLift = -0.05;
    usable.YawDeg = 6;
    usable.FaceClipHigh = 0.06;
    const ShotScore reference = ShotScorer::Score(Analysis(usable));
    // The reference must be free of caps, otherwise the ranking below would compare two capped
    // totals. ASSERT stops the test here because the later checks mean nothing without it.
    ASSERT_TRUE(reference.Caps.empty());

    struct Case {
        const char* what;
        double lstar;
        double clipHigh;
        bool capped;
    };
    for (const Case& c : {Case{"59 % of the face blown out", 68, 0.59, true}, Case{"far too dark", 20, 0, true},
                          Case{"some glare (a warning only)", 68, 0.10, false}}) {
        FaceMetrics m = BestMetrics();
        m.FaceLstar = c.lstar;
        m.FaceClipHigh = c.clipHigh;
        const ShotScore score = ShotScorer::Score(Analysis(m));
        // Both sides are booleans, so one loop body covers the capped cases and the one that must
        // stay uncapped.
        EXPECT_EQ(score.Caps == std::vector<std::string>{"exposure_red"}, c.capped) << c.what;
        EXPECT_EQ(score.Total <= 30, c.capped) << c.what << ": " << score.Total;
        if (c.capped) {
            EXPECT_TRUE(ShotScorer::RanksBefore(reference.Total, score.Total)) << c.what;
            // A ruined exposure costs one component, while the usable frame loses points in
            // several. By the weighted mean alone the ruined frame would rank first, and this
            // check keeps the example strong enough to prove that the cap reverses the order.
            EXPECT_GT(score.Uncapped, reference.Total) << c.what << ": the cap is what decides";
        }
    }
}

TEST(ShotScorer, HiddenEyesOrMouthScoreNothing) {
    FaceMetrics m = BestMetrics();
    // The eye ratios and mouth values are still perfect here, so a score of 0 shows that cover
    // overrides what was measured underneath.
    m.EyeCover = 0.9;
    m.LowerFaceCover = 0.9;
    const ShotScore score = ShotScorer::Score(Analysis(m));
    EXPECT_EQ(Component(score, "eyes_open").Score, 0);
    EXPECT_EQ(Component(score, "eyes_open").Reason, "gözler görünmüyor");
    EXPECT_EQ(Component(score, "mouth_neutral").Score, 0);
    EXPECT_EQ(Component(score, "mouth_neutral").Reason, "ağız görünmüyor");
    EXPECT_EQ(score.Summary(), "gözler görünmüyor, ağız görünmüyor");
}

TEST(ShotScorer, SharpnessIsLogarithmicBetweenItsEnds) {
    struct Case {
        double sharpness;
        double expected;
    };
    // The expected values fit 100 x (ln(1 + s) - ln 41) / (ln 401 - ln 41), rounded to one
    // decimal. For s = 100 that is 0.9016 / 2.2804, or 39.5, whereas logarithms without the added
    // 1 would give 39.8. Inputs below 40 and above 400 are clamped to 0 and 100.
    for (const Case& c : {Case{30, 0}, Case{40, 0}, Case{100, 39.5}, Case{127.2, 50}, Case{400, 100}, Case{1e6, 100}}) {
        FaceMetrics m = BestMetrics();
        m.EyeSharpness = c.sharpness;
        EXPECT_EQ(Component(ShotScorer::Score(Analysis(m)), "sharpness").Score, c.expected) << c.sharpness;
    }
}

TEST(ShotScorer, ValueTextsUseFixedSymbolsAndHalfToEvenDigits) {
    FaceMetrics m = BestMetrics();
    m.YawDeg = -7.6;
    m.PitchDeg = 2.4;
    m.RollDeg = 0.25;  // an exact binary tie: to even
    m.ShadowDeltaL = -0.4;
    m.GazeH = -0.004;  // rounds to zero: no minus sign
    // As a percentage this is -1.25, a tie that goes to the even digit and prints as -1.2. The
    // mouth gap below is the same tie with a positive sign, and 0.0625 becomes 6.25 and prints as
    // 6.2.
    m.SmileLift = -0.0125;
    m.MouthGap = 0.0125;
    m.BackgroundUnevenness = FaceMetrics::NaN;
    m.FaceClipHigh = 0.0625;
    FaceAnalysis analysis = Analysis(m);
    // A head size of 412.5 is a tie between 412 and 413, and the even 412 is expected.
    analysis.Gate = Gate(imports::GateLevel::Yellow, 412.5);
    const ShotScore score = ShotScorer::Score(analysis);

    const ScoreComponent& pose = Component(score, "yaw_pitch");
    EXPECT_EQ(static_cast<const std::string&>(pose.Value), "yaw -8°, pitch +2°");
    EXPECT_EQ(pose.Reason, "baş dönük");
    EXPECT_EQ(static_cast<const std::string&>(Component(score, "roll").Value), "+0.2°");
    // -0.4 rounds to zero and must print without a minus sign.
    EXPECT_EQ(static_cast<const std::string&>(Component(score, "face_shadow").Value), "ΔL* 0");
    EXPECT_EQ(static_cast<const std::string&>(Component(score, "gaze").Value), "+0.00");
    EXPECT_EQ(static_cast<const std::string&>(Component(score, "mouth_neutral").Value), "aralık %1.2, köşe -1.2%");
    EXPECT_EQ(static_cast<const std::string&>(Component(score, "eyes_open").Value), "EAR 0.30/0.30");
    EXPECT_EQ(static_cast<const std::string&>(Component(score, "sharpness").Value), "500");
    const ScoreComponent& background = Component(score, "background_shadow");
    EXPECT_EQ(static_cast<const std::string&>(background.Value), "ölçülemedi");
    // An unmeasured background costs nothing, unlike unmeasured sharpness, eyes or exposure, which
    // score 0.
    EXPECT_EQ(background.Score, 100);
    const ScoreComponent& exposure = Component(score, "exposure");
    // Searching for fragments leaves the value after the arrow open, so this test does not depend
    // on it.
    EXPECT_NE(static_cast<const std::string&>(exposure.Value).find("L* 68 → "), std::string::npos);
    EXPECT_NE(static_cast<const std::string&>(exposure.Value).find(", patlak %6.2"), std::string::npos);
    EXPECT_EQ(exposure.Reason, "yüzde parlama/patlama");
    const ScoreComponent& resolution = Component(score, "resolution");
    EXPECT_EQ(static_cast<const std::string&>(resolution.Value), "baş 412 px");
    // The yellow gate lies between the 100 of a green gate and the 0 of a red one.
    EXPECT_EQ(resolution.Score, 70);
    EXPECT_EQ(resolution.Reason, "çözünürlük sınırda");
    EXPECT_EQ(static_cast<const std::string&>(Component(score, "single_face").Value), "1 yüz");
}

TEST(ShotScorer, ZeroWeightComponentIsListedButMovesNothing) {
    FaceMetrics blink = BestMetrics();
    blink.EarA = 0.22;  // a warning, no cap
    ScoreConfig config = ScoreConfig::Default();
    config.Weights.Set("eyes_open", 0);
    const ShotScore score = ShotScorer::Score(Analysis(blink), &config);
    EXPECT_EQ(Component(score, "eyes_open").Reason, "gözler yarı kapalı");
    EXPECT_EQ(Component(score, "eyes_open").Weight, 0);
    // The component still carries its own reason, but with weight 0 it adds nothing to the reasons
    // of the frame.
    EXPECT_TRUE(score.Reasons.empty());
    EXPECT_EQ(score.Total, 100);

    ZeroWeights(config);
    // With all weights at 0 the weighted mean has a zero divisor. The expected result is 0, not
    // NaN.
    EXPECT_EQ(ShotScorer::Score(Analysis(blink), &config).Uncapped, 0);
}

TEST(ShotScorer, MissingParameterNamesTheFirstKeyRead) {
    // Rebuilds the parameters from the defaults without the given keys. Weights and caps are
    // copied whole, so a lookup failure can come from nothing but the removed parameters.
    auto without = [](std::vector<std::string> keys) {
        ScoreConfig config;
        config.Weights = ScoreConfig::Default().Weights;
        config.Caps = ScoreConfig::Default().Caps;
        for (const auto& [key, value] : ScoreConfig::Default().Params) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) config.Params.Set(key, value);
        }
        return config;
    };
    // Returns the error text so that the name of the key can be compared. Exceptions of other
    // types pass through and fail the test.
    auto message = [](const FaceAnalysis& analysis, const ScoreConfig& config) -> std::string {
        try {
            ShotScorer::Score(analysis, &config);
        } catch (const NotFoundError& e) {
            return e.what();
        }
        return "no error";
    };
    // bg_bad comes first in the argument but sharp_hi is reported, because sharpness is scored
    // before background_shadow. The order of scoring decides which key is named, not the order of
    // the list.
    EXPECT_EQ(message(Analysis(), without({"bg_bad", "sharp_hi"})), "puan parametresi yok: sharp_hi");
    EXPECT_EQ(message(Analysis(), without({"bg_bad"})), "puan parametresi yok: bg_bad");

    // multi_face and gate_yellow are read only when needed.
    const ScoreConfig late = without({"multi_face", "gate_yellow"});
    EXPECT_EQ(message(Analysis(), late), "no error");
    FaceAnalysis several = Analysis();
    several.Sheet.SimilarFaces = 2;
    EXPECT_EQ(message(several, late), "puan parametresi yok: multi_face");
    EXPECT_EQ(message(Analysis(BestMetrics(), imports::GateLevel::Yellow), late), "puan parametresi yok: gate_yellow");
}

TEST(ShotScorer, UnmeasurableInputsGiveAReasonNotNaN) {
    // The pointer to member lets a table row choose which metric becomes NaN. EarA and FaceClipLow
    // are each one of several inputs to their component, so a single NaN is enough to make the
    // component unmeasurable.
    struct Case {
        double FaceMetrics::*member;
        const char* component;
        const char* reason;
    };
    for (const Case& c : {Case{&FaceMetrics::EyeSharpness, "sharpness", "Netlik (göz bölgesi) ölçülemedi"},
                          Case{&FaceMetrics::EarA, "eyes_open", "Gözler açık ölçülemedi"},
                          Case{&FaceMetrics::FaceClipLow, "exposure", "Yüz pozlaması ölçülemedi"}}) {
        FaceMetrics m = BestMetrics();
        m.*c.member = FaceMetrics::NaN;
        const ShotScore score = ShotScorer::Score(Analysis(m));
        EXPECT_EQ(Component(score, c.component).Score, 0) << c.component;
        EXPECT_EQ(Component(score, c.component).Reason, c.reason);
        EXPECT_TRUE(std::isfinite(score.Total)) << c.component;
        // An exact list proves that the NaN did not spread into other components.
        EXPECT_EQ(Strings(score.Reasons), std::vector<std::string>{c.reason});
    }
}

TEST(ShotScorer, RankingPutsNaNLastInAStrictOrder) {
    // std::sort needs a strict weak ordering. A plain a > b breaks that rule with NaN, which would
    // count as equivalent to 90.5 and to 10 alike, and sorting would be undefined behaviour.
    std::vector<double> totals{40, FaceMetrics::NaN, 90.5, FaceMetrics::NaN, 10, 90.5};
    std::sort(totals.begin(), totals.end(), ShotScorer::RanksBefore);
    EXPECT_EQ(totals[0], 90.5);
    EXPECT_EQ(totals[1], 90.5);
    EXPECT_EQ(totals[2], 40);
    EXPECT_EQ(totals[3], 10);
    EXPECT_TRUE(std::isnan(totals[4]) && std::isnan(totals[5]));
    // An element must never rank before itself or its equivalent, and two NaN totals are
    // equivalent.
    EXPECT_FALSE(ShotScorer::RanksBefore(FaceMetrics::NaN, FaceMetrics::NaN));
}

TEST(ScoreConfig, LoadsOnceAndReportsMissingOrEmptyDocuments) {
    const ScoreConfig& first = ScoreConfig::Default();
    // This is the upper end of the eye scale used above: 0.25 - 0.18 gives the divisor 0.07.
    EXPECT_EQ(first.P("ear_open"), 0.25);
    EXPECT_EQ(*first.Caps.Find("gate_red"), 40);
    // Each thread writes to its own element and the results are read after join, so no lock is
    // needed. The vector must keep its size while the threads run.
    std::vector<const ScoreConfig*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop changes i while the thread may still be
        // starting.
        threads.emplace_back([&seen, i] { seen[i] = &ScoreConfig::Default(); });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::set<const ScoreConfig*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0], &first);

    // The loader ignores the requested name and hands back the given document. An empty optional
    // stands for a document that is not embedded, while the text null is valid JSON without
    // content, and the two must give different messages.
    auto failure = [](std::optional<std::string_view> document) -> std::string {
        try {
            ScoreConfig::LoadEmbedded([document](std::string_view) { return document; });
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(failure(std::nullopt), "scoring.json gömülü değil");
    EXPECT_EQ(failure("null"), "scoring.json boş");
}

}  // namespace
}  // namespace velmaro::analyze
