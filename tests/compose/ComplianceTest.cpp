/*
 * Checks the report that judges a finished photo against a size specification. Small builders
 * supply a specification, a face analysis, a recipe and a compose result that together pass; a
 * test changes the few fields it is about and calls Compliance::Evaluate. The resulting items are
 * looked up by id, and their level, order and exact Turkish wording are compared, so a text change
 * in the evaluator needs the same change here. The last test leaves evaluation aside and follows a
 * hand-made report into its text form, onto disk and back through JSON.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/WholeFile.h"
#include "core/compose/Compliance.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "tests/support/TempDir.h"

namespace velmaro::compose {
namespace {

// A specification with a head range and one permitted background colour. It sets no glasses rule
// and no eye-line range, so the glasses item falls back to its "no source" wording and no eye_line
// item appears until a test adds them.
PhotoSpec Spec(bool biometric) {
    PhotoSpec spec;
    spec.Id = "test";
    spec.Names = OrderedMap<std::string>();
    spec.Names->Set("tr", "Deneme ölçü");
    spec.Biometric = biometric;
    spec.Size = SizeMm{35, 45};
    spec.HeadHeightMm = MmRange{32, 36};
    spec.Background = SpecBackground{std::vector<std::string>{"#ffffff"}, std::nullopt};
    spec.VerifiedDate = "2026-11-09";
    return spec;
}

// Metrics that stay inside the limits, with the resolution gate left to the caller. Several values
// also test formatting: 1234.4 px prints as 1234, a roll of 1.25 as +1.3, and a pitch of -0.04 as
// +0.0 with no stray minus.
analyze::FaceAnalysis Analysis(imports::GateLevel gate) {
    analyze::FaceAnalysis a;
    a.Gate = imports::ResolutionGate{};
    a.Gate->Level = gate;
    a.Gate->HeadPx = 1234.4;
    analyze::FaceMetrics m;
    m.RollDeg = 1.25;
    m.YawDeg = 0;
    m.PitchDeg = -0.04;
    m.EarA = 0.3;
    m.EarB = 0.305;
    m.MouthGap = 0.001;
    m.SmileLift = 0;
    m.GazeH = 0.01;
    m.EyeSharpness = 150;
    m.ShadowDeltaL = 2;
    m.FaceLstar = 65;
    a.Metrics = m;
    a.Sheet.SimilarFaces = 1;
    return a;
}

Recipe SomeRecipe() {
    Recipe recipe;
    recipe.Geometry.CrownMode = "skull";
    // Differs from the 65 measured in Analysis so that the exposure text shows which one was used:
    // 66 means the value after development won.
    recipe.Develop.FaceLstarAfter = 66.4;
    return recipe;
}

// The effective resolution equals the target, so no effective_dpi item is raised, and the default
// head of 34 mm sits in the middle of the 32 to 36 range.
ComposeResult Composed(double headMm = 34) {
    ComposeResult c;
    c.Dpi = 300;
    c.EffectiveDpi = 300;
    c.HeadMm = headMm;
    c.EyeFromBottomMm = 30;
    c.Background = "#FFFFFF";
    return c;
}

// Returns the first item with the id, or null when the report has none. The pointer refers into
// the report, so it must not be used after the report is gone.
const ComplianceItem* Find(const ComplianceReport& r, std::string_view id) {
    for (const auto& item : r.Items) {
        if (item.Id == id) return &item;
    }
    return nullptr;
}

// Keeps report order, so comparing the result checks which items exist and also their sequence.
std::vector<std::string> Ids(const ComplianceReport& r) {
    std::vector<std::string> ids;
    for (const auto& item : r.Items)
        ids.push_back(item.Id);
    return ids;
}

TEST(Compliance, AllGoodReportListsItsItemsInOrder) {
    const ComplianceReport r =
        Compliance::Evaluate(Spec(true), "tr-biometric", Analysis(imports::GateLevel::Green), SomeRecipe(), Composed());
    EXPECT_EQ(r.Spec, "tr-biometric");
    EXPECT_EQ(r.SpecName, "Deneme ölçü");
    EXPECT_TRUE(r.Biometric);
    EXPECT_EQ(r.Overall, "pass");
    EXPECT_TRUE(r.PrintAllowed);
    // The unconditional set for a face with metrics and a gate. Items such as framing or
    // backdrop_shadow are absent because nothing triggers them, rather than being listed as
    // passed.
    EXPECT_EQ(Ids(r), (std::vector<std::string>{"resolution", "head_height", "roll", "pose", "eyes_open",
                                                "mouth_closed", "neutral", "gaze", "sharpness", "exposure", "shadow",
                                                "background", "retouch", "edges", "glasses", "head_cover"}));
    EXPECT_EQ(Find(r, "resolution")->Detail, "1234 px (kırmızı < 400, sarı < 800)");
    EXPECT_EQ(Find(r, "head_height")->Detail, "34.0 mm (aralık 32–36); tepe: skull");
    EXPECT_EQ(Find(r, "roll")->Detail, "+1.3° → göz çizgisi yataya döndürüldü");
    EXPECT_EQ(Find(r, "pose")->Detail,
              "yaw +0.0°, pitch +0.0° (sınır ±5°/±6° sarı, ±8°/±10° kırmızı; landmark tahmini)");
    EXPECT_EQ(Find(r, "eyes_open")->Detail, "EAR 0.30/0.31 (< 0,20 kapalı)");
    EXPECT_EQ(Find(r, "exposure")->Detail, "yüz L* 66 (geliştirme sonrası; < 50 / > 80 sarı), patlak %0.0");
    EXPECT_EQ(Find(r, "sharpness")->Detail, "Laplace varyansı 150 (< 80 sarı, < 40 kırmızı)");
    EXPECT_EQ(Find(r, "background")->Detail, "#FFFFFF (izinli: #ffffff)");
    EXPECT_EQ(Find(r, "background")->Level, "pass");  // case is ignored
    EXPECT_EQ(Find(r, "glasses")->Detail,
              "ülke kuralı doğrulanmamış — gözlüksüz çekim önerilir (göz çevresi parlama %0.0)");
    EXPECT_EQ(Find(r, "glasses")->Basis, "kaynak yok");
}

TEST(Compliance, RedGateBlocksOfficialPrintingOnlyForBiometricSpecs) {
    for (const bool biometric : {true, false}) {
        SCOPED_TRACE(biometric);
        const ComplianceReport r =
            Compliance::Evaluate(Spec(biometric), "x", Analysis(imports::GateLevel::Red), SomeRecipe(), Composed());
        EXPECT_EQ(Find(r, "resolution")->Level, "fail");
        EXPECT_EQ(r.Overall, "fail");
        // Blocking needs both a red gate and a biometric specification. With a red gate alone the
        // report still fails overall, but printing stays allowed.
        EXPECT_EQ(r.PrintAllowed, !biometric);
    }
    // Other failures lower the level but never block printing.
    const ComplianceReport wrongHead =
        Compliance::Evaluate(Spec(true), "x", Analysis(imports::GateLevel::Yellow), SomeRecipe(), Composed(40));
    // 40 mm is well past the upper limit of 36, so the failure comes from the head and not from
    // the yellow gate.
    EXPECT_EQ(wrongHead.Overall, "fail");
    EXPECT_TRUE(wrongHead.PrintAllowed);
}

// The mesh places eyes and lips behind dark glasses or a mask as if they were seen,
// with open-eye and closed-mouth values; the report must not pass them.
TEST(Compliance, HiddenEyesOrMouthFailTheirItemsAndSaySo) {
    struct Case {
        const char* what;
        double eyeCover;
        double lowerFaceCover;
        const char* eyes;
        const char* mouth;
    };
    // The first row shows that partial cover, 0.4 over the eyes and 0.5 over the lower face, is
    // still tolerated; 0.9 is not. The two covers act independently.
    const Case cases[] = {
        {"both seen", 0.4, 0.5, "pass", "pass"},
        {"dark glasses", 0.9, 0, "fail", "pass"},
        {"mask", 0, 0.9, "pass", "fail"},
    };
    for (const Case& c : cases) {
        analyze::FaceAnalysis a = Analysis(imports::GateLevel::Green);
        a.Metrics->EyeCover = c.eyeCover;
        a.Metrics->LowerFaceCover = c.lowerFaceCover;
        const ComplianceReport r = Compliance::Evaluate(Spec(true), "x", a, SomeRecipe(), Composed());
        EXPECT_EQ(Find(r, "eyes_open")->Level, c.eyes) << c.what;
        EXPECT_EQ(Find(r, "mouth_closed")->Level, c.mouth) << c.what;
        // A neutral expression is read from the mouth, so it fails together with mouth_closed when
        // the mouth is hidden.
        EXPECT_EQ(Find(r, "neutral")->Level, c.mouth) << c.what;
        // Converted to std::string because comparing two C strings with == would compare
        // addresses, not text.
        if (std::string(c.eyes) == "fail") {
            EXPECT_NE(Find(r, "eyes_open")->Detail.find("gözler görünmüyor"), std::string::npos) << c.what;
        }
        if (std::string(c.mouth) == "fail") {
            for (const char* id : {"mouth_closed", "neutral"}) {
                EXPECT_NE(Find(r, id)->Detail.find("ağız görünmüyor"), std::string::npos) << c.what << " " << id;
            }
            EXPECT_EQ(r.Overall, "fail") << c.what;
        }
    }
}

TEST(Compliance, HeadHeightToleranceAndRanges) {
    struct Case {
        std::optional<double> Min, Max;
        double Head;
        std::string Level;
        std::string Detail;
    };
    // The tolerance is 0.2 mm on either side, limit included, and is applied before rounding for
    // display: 36.2 passes and 36.21 fails, though both print as 36.2. In the fourth row 31.99
    // misses 32.25 by 0.26. Whole limits print without decimals, and a range with neither end set
    // accepts any height.
    const std::vector<Case> cases = {
        {32, 36, 36.2, "pass", "36.2 mm (aralık 32–36); tepe: skull"},
        {32, 36, 36.21, "fail", "36.2 mm (aralık 32–36); tepe: skull"},
        {32, 36, 31.8, "pass", "31.8 mm (aralık 32–36); tepe: skull"},
        {32.25, 36.5, 31.99, "fail", "32.0 mm (aralık 32.3–36.5); tepe: skull"},
        {std::nullopt, std::nullopt, 50, "pass", "50.0 mm (aralık –); tepe: skull"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Detail);
        PhotoSpec spec = Spec(true);
        spec.HeadHeightMm = MmRange{c.Min, c.Max};
        const auto r =
            Compliance::Evaluate(spec, "x", Analysis(imports::GateLevel::Green), SomeRecipe(), Composed(c.Head));
        EXPECT_EQ(Find(r, "head_height")->Level, c.Level);
        EXPECT_EQ(Find(r, "head_height")->Detail, c.Detail);
    }
    PhotoSpec none = Spec(false);
    // No range at all differs from a range with empty ends: the item remains, but its text says
    // that a default proportion was used. The half in 33.25 is shown as 33.3.
    none.HeadHeightMm.reset();
    const auto r = Compliance::Evaluate(none, "x", Analysis(imports::GateLevel::Green), SomeRecipe(), Composed(33.25));
    EXPECT_EQ(Find(r, "head_height")->Title, "Baş yüksekliği");
    EXPECT_EQ(Find(r, "head_height")->Detail, "33.3 mm (ölçüde aralık yok; varsayılan oran)");
}

TEST(Compliance, OptionalItemsAppearWhenTheirConditionHolds) {
    // Starts from the passing input and trips many conditions at once, so one report shows the
    // conditional items in their places among the fixed ones.
    analyze::FaceAnalysis a = Analysis(imports::GateLevel::Green);
    a.Gate->MattingUnreliable = true;
    a.Metrics->YawDeg = 2;
    a.Metrics->PitchDeg = 9;  // pitch dominates: the direction word is added
    // Above the limit of 12, which adds backdrop_shadow; the text rounds the half up to 15.
    a.Metrics->BackgroundUnevenness = 14.5;
    a.Metrics->LensGlare = 0.005;
    a.Sheet.SimilarFaces = 2;
    Recipe recipe = SomeRecipe();
    recipe.Geometry.HeadClippedTop = true;
    // Printed as a whole percentage, so 0.234 becomes %23 in the framing_head text.
    recipe.Geometry.HeadOutsideFrac = 0.234;
    recipe.Retouch.BiometricSafe = false;
    recipe.Retouch.Reasons = std::vector<std::string>{"cilt yumuşatma 0.45 > 0.30", "netleştirme sınırın üstünde"};
    ComposeResult c = Composed();
    // Below the 300 target, which brings in the effective_dpi item; at 140 it is already a
    // failure, not a warning.
    c.EffectiveDpi = 140;
    c.UncoveredBottomFrac = 0.05;
    PhotoSpec spec = Spec(true);
    // Supplying a range is what makes the eye_line item appear. The composed eye height of 30 mm
    // lies within it.
    spec.EyeLineFromBottomMm = MmRange{28, 33};
    // Text in place of a plain date adds the spec_verified item at the end of the report.
    spec.VerifiedDate = "doğrulanmamış";

    const ComplianceReport r = Compliance::Evaluate(spec, "x", a, recipe, c);
    EXPECT_EQ(Ids(r),
              (std::vector<std::string>{"resolution", "effective_dpi", "head_height",     "eye_line",     "roll",
                                        "pose",       "eyes_open",     "mouth_closed",    "neutral",      "gaze",
                                        "sharpness",  "exposure",      "backdrop_shadow", "shadow",       "single_face",
                                        "framing",    "framing_top",   "framing_head",    "background",   "retouch",
                                        "edges",      "glasses",       "head_cover",      "spec_verified"}));
    EXPECT_EQ(Find(r, "resolution")->Detail, "1234 px (kırmızı < 400, sarı < 800); zemin kesme güvenilmez");
    EXPECT_EQ(Find(r, "effective_dpi")->Level, "fail");
    EXPECT_EQ(Find(r, "effective_dpi")->Detail, "140 dpi (hedef 300)");
    EXPECT_EQ(Find(r, "pose")->Level, "warn");  // pitch 9 is above 6, not above 10
    EXPECT_EQ(Find(r, "pose")->Detail, "yaw +2.0°, pitch +9.0° (" + a.Metrics->PitchWord() +
                                           ") (sınır ±5°/±6° sarı, ±8°/±10° kırmızı; landmark tahmini)");
    EXPECT_EQ(Find(r, "backdrop_shadow")->Detail, "ΔL* 15 (> 12 sarı; fon değiştirilir, saç kenarını kontrol edin)");
    EXPECT_EQ(Find(r, "single_face")->Detail, "karede 2 yüz; en büyüğü kullanıldı");
    EXPECT_EQ(Find(r, "framing")->Level, "warn");
    EXPECT_EQ(Find(r, "framing")->Detail, "çıktının alttan %5'i kaynak karenin dışında — daha geniş (bel üstü) çekin");
    EXPECT_EQ(Find(r, "framing_head")->Level, "fail");
    EXPECT_EQ(Find(r, "framing_head")->Title, "Kadraj (baş kesik)");
    EXPECT_EQ(Find(r, "framing_head")->Detail,
              "başın %23'i (tepe–çene, kulaktan kulağa, payıyla) kaynak karenin dışında — başın tamamı karede olacak "
              "şekilde çekin");
    EXPECT_EQ(Find(r, "retouch")->Level, "fail");
    EXPECT_EQ(Find(r, "retouch")->Detail, "cilt yumuşatma 0.45 > 0.30; netleştirme sınırın üstünde");
    EXPECT_EQ(Find(r, "glasses")->Level, "warn");
    EXPECT_EQ(Find(r, "spec_verified")->Detail, "bu ölçü resmî kaynaktan doğrulanmamış (tohum veri)");
    // Several items have failed by now, yet printing stays allowed because the gate is green.
    EXPECT_TRUE(r.PrintAllowed);

    spec.VerifiedDate = "2026-11-09 (kısmi: fon)";
    const auto partial = Compliance::Evaluate(spec, "x", a, recipe, c);
    // A date followed by a remark still raises the item, but the text is then quoted as it stands
    // instead of the general "not verified" sentence.
    EXPECT_EQ(Find(partial, "spec_verified")->Detail, "2026-11-09 (kısmi: fon)");

    // A sliver of the margin at a corner is no cut head.
    recipe.Geometry.HeadOutsideFrac = 0.01;
    // HeadClippedTop is still set, so it is the fraction outside the frame that decides whether
    // framing_head appears.
    EXPECT_EQ(Find(Compliance::Evaluate(spec, "x", a, recipe, c), "framing_head"), nullptr);
}

TEST(Compliance, GlassesRules) {
    struct Case {
        std::optional<std::string> Policy;
        double Glare;
        std::string Title, Level, Detail;
    };
    // The glare fraction is shown as a percentage with one decimal: 0.003 gives %0.3 and 0.005
    // gives %0.5.
    const std::string g3 = " (göz çevresi parlama %0.3)";
    const std::string g5 = " (göz çevresi parlama %0.5)";
    // Rows pair a policy with glare on either side of the warning threshold, which lies above
    // 0.003 and at or below 0.005. Glare raises a warning when glasses are tolerated if needed or
    // no rule is known; a ban or full permission leaves the item manual. Policy names are
    // case-sensitive, so "Allowed" gets the wording for an unknown rule.
    const std::vector<Case> cases = {
        {std::nullopt, 0.003, "Gözlük", "manual", "ülke kuralı doğrulanmamış — gözlüksüz çekim önerilir" + g3},
        {std::nullopt, 0.005, "Gözlük", "warn", "ülke kuralı doğrulanmamış — gözlüksüz çekim önerilir" + g5},
        {"not-allowed", 0.005, "Gözlük", "manual",
         "göz çevresinde olası cam yansıması — gözlük YASAK: gözlüklüyse RED, gözlüksüz yeniden çekin" + g5},
        {"not-allowed", 0.003, "Gözlük", "manual", "gözlük YASAK: gözlüklüyse RED, gözlüksüz yeniden çekin" + g3},
        {"allowed-if-needed", 0.005, "Gözlük / yansıma", "warn",
         "göz çevresinde olası cam yansıması; gözlüklüyse ışığı ya da başı hafif eğip yeniden çekin. Kural: "
         "yansımasız; kalın çerçeve yok" +
             g5},
        {"allowed-if-needed", 0.003, "Gözlük / yansıma", "manual", "yansımasız; kalın çerçeve yok" + g3},
        {"allowed", 0.005, "Gözlük / yansıma", "manual", "yansımasız; kalın çerçeve yok" + g5},
        {"Allowed", 0.003, "Gözlük", "manual", "ülke kuralı doğrulanmamış — gözlüksüz çekim önerilir" + g3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Policy.value_or("none") + " " + std::to_string(c.Glare));
        PhotoSpec spec = Spec(true);
        // Without a policy the rule stays unset, which is a different input from a rule whose
        // policy is not recognised.
        if (c.Policy) {
            GlassesRule rule;
            rule.Policy = *c.Policy;
            // The conditions are joined with a semicolon in the item text, and appear only for the
            // two permitting policies.
            rule.ConditionsTr = std::vector<std::string>{"yansımasız", "kalın çerçeve yok"};
            rule.Source = "NVİ";
            rule.Verified = "2026-11";
            spec.Glasses = rule;
        }
        analyze::FaceAnalysis a = Analysis(imports::GateLevel::Green);
        a.Metrics->LensGlare = c.Glare;
        const auto r = Compliance::Evaluate(spec, "x", a, SomeRecipe(), Composed());
        const ComplianceItem* item = Find(r, "glasses");
        EXPECT_EQ(item->Title, c.Title);
        EXPECT_EQ(item->Level, c.Level);
        EXPECT_EQ(item->Detail, c.Detail);
        // The basis comes from the rule's source and verification text even when its policy is
        // unrecognised, so the "Allowed" row still names its source.
        EXPECT_EQ(item->Basis, c.Policy ? "NVİ — 2026-11" : "kaynak yok");
    }
}

TEST(Compliance, LevelNumbersAndManualItemsLeaveTheOverallAlone) {
    EXPECT_EQ(Compliance::Lvl(0), "pass");
    EXPECT_EQ(Compliance::Lvl(1), "warn");
    EXPECT_EQ(Compliance::Lvl(2), "fail");
    // Numbers outside 0 to 2, negative ones included, map to manual, meaning a person has to
    // decide.
    EXPECT_EQ(Compliance::Lvl(3), "manual");
    EXPECT_EQ(Compliance::Lvl(-1), "manual");
    // Without metrics or gate only the frame items remain; manual ones do not count.
    analyze::FaceAnalysis bare;
    // A bare analysis has neither gate nor metrics, so items that depend on them are left out
    // instead of failing. The glasses and head cover items are manual and do not pull the overall
    // level down from pass.
    const auto r = Compliance::Evaluate(Spec(false), "x", bare, SomeRecipe(), Composed());
    EXPECT_EQ(Ids(r),
              (std::vector<std::string>{"head_height", "background", "retouch", "edges", "glasses", "head_cover"}));
    EXPECT_EQ(r.Overall, "pass");
}

TEST(ComplianceReport, TextFormAndFiles) {
    ComplianceReport r;
    r.Spec = "tr-biometric";
    r.SpecName = "Türkiye pasaport";
    r.Overall = "warn";
    r.PrintAllowed = false;
    // The heading shows the overall level in capitals and adds the blocked-printing notice only
    // while printing is refused. Lines end in CR LF, the last one too.
    EXPECT_EQ(r.ToText(), "Uyum raporu — Türkiye pasaport (tr-biometric) — genel: WARN — RESMÎ BASKI ENGELLİ\r\n");
    r.PrintAllowed = true;
    ComplianceItem a;
    a.Title = "Gözlük";
    a.Level = "manual";
    a.Detail = "bak";
    ComplianceItem b;
    b.Title = "Baş";
    b.Level = "pass";
    b.Detail = "34.0 mm";
    r.Items = std::vector<ComplianceItem>{a, b};
    // Level marks are padded to four characters, as in "OK  " and "RED ", so the titles line up
    // under one another.
    EXPECT_EQ(
        r.ToText(),
        "Uyum raporu — Türkiye pasaport (tr-biometric) — genel: WARN\r\n  [ELLE] Gözlük: bak\r\n  [OK  ] Baş: 34.0 mm\r\n");
    EXPECT_EQ(ComplianceReport::Sym("warn"), "UYAR");
    EXPECT_EQ(ComplianceReport::Sym("fail"), "RED ");
    // The level is matched by exact case; text that is not recognised gets the manual mark.
    EXPECT_EQ(ComplianceReport::Sym("PASS"), "ELLE");

    velmaro::testing::TempDir dir;
    // Writes two files into the folder, with the given name as the stem: one JSON, one text
    // identical to ToText.
    ComplianceFiles::Write(r, dir.Path(), "tr-passport");
    const std::string json = *WholeFile::TryRead(dir.Path() / "tr-passport_uyum.json");
    const std::string text = *WholeFile::TryRead(dir.Path() / "tr-passport_uyum.txt");
    EXPECT_EQ(text, r.ToText());
    EXPECT_EQ(json.find("Türkiye"), std::string::npos);  // escaped
    EXPECT_NE(json.find(R"("spec_name": "T\u00FCrkiye pasaport")"), std::string::npos) << json;
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // slip under the limit.
    EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // Read back and written again byte for byte.
    const auto back = CoreJson::FromText<ComplianceReport>(json);
    // Stops the test before the optional is dereferenced if the JSON could not be read.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    // Comparing text as well as values also fixes member order, escaping and number format, which
    // the equality check above cannot see.
    EXPECT_EQ(CoreJson::ToText(*back), json);
}

}  // namespace
}  // namespace velmaro::compose
