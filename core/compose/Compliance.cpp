/*
 * Checks a composed photo against its specification and gathers the findings into a report.
 * Evaluate passes one Items collector through the group functions, whose call order is the order
 * of the report, then moves the list out and derives the verdict from it. Levels are the strings
 * pass, warn, fail and manual; manual marks what a person must look at and doesn't affect the
 * verdict. Some checks add an item only when something is wrong, so a missing id can mean either
 * no problem or no measurement. Print permission is decided apart from the verdict.
 */
#include "core/compose/Compliance.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/AsciiText.h"
#include "base/DecimalText.h"
#include "base/WholeFile.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/develop/Developer.h"

namespace velmaro::compose {

namespace {

using analyze::CheckLevel;
using analyze::FaceMetrics;
using D = DecimalText;

// Share of the head (with its margin) that may lie outside the source before the
// head counts as cut: a sliver of the margin at a corner is not a cut head.
constexpr double HeadOutsideLimit = 0.01;

// Keeps items in the order they are added. The two Add overloads differ in the level: a ready
// string is stored as it is, while a CheckLevel goes through Compliance::Lvl first.
class Items {
public:
    void Add(std::string id, std::string title, std::string level, std::string detail, std::string basis) {
        ComplianceItem item;
        item.Id = std::move(id);
        item.Title = std::move(title);
        item.Level = std::move(level);
        item.Detail = std::move(detail);
        item.Basis = std::move(basis);
        list_.push_back(std::move(item));
    }
    void Add(std::string id, std::string title, CheckLevel level, std::string detail, std::string basis) {
        // The cast ties the numeric values of CheckLevel to the cases in Lvl: 0 pass, 1 warn, 2
        // fail. Reordering the enum would silently change the reported levels.
        Add(std::move(id), std::move(title), Compliance::Lvl(static_cast<int32_t>(level)), std::move(detail),
            std::move(basis));
    }
    // Moves the list out, so it belongs after the last Add.
    std::vector<ComplianceItem> Take() { return std::move(list_); }

private:
    std::vector<ComplianceItem> list_;
};

std::string Whole(double v) {
    return D::Fixed(v, 0);
}

std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

void ResolutionItems(Items& items, const analyze::FaceAnalysis& analysis, const ComposeResult& composed) {
    // Without a gate the item is left out rather than passed. Unreliable matting only extends the
    // text; the level follows the gate's colour alone.
    if (analysis.Gate) {
        const imports::ResolutionGate& gate = *analysis.Gate;
        const std::string level = gate.Level == imports::GateLevel::Red      ? "fail"
                                  : gate.Level == imports::GateLevel::Yellow ? "warn"
                                                                             : "pass";
        std::string detail = Whole(gate.HeadPx) + " px (kırmızı < 400, sarı < 800)";
        if (gate.MattingUnreliable) detail += "; zemin kesme güvenilmez";
        items.Add("resolution", "Çözünürlük (baş yüksekliği)", level, detail, "Velmaro kapısı (Faz 0 §7g)");
    }
    const int32_t dpi = composed.Dpi;
    // Nothing is added from 75 % of the target upwards. For 300 dpi, 200 is under 225 and warns,
    // while 140 is also under 150 and fails.
    if (composed.EffectiveDpi < 0.75 * dpi) {
        items.Add("effective_dpi", "Etkin çözünürlük", composed.EffectiveDpi < 0.5 * dpi ? "fail" : "warn",
                  Whole(composed.EffectiveDpi) + " dpi (hedef " + std::to_string(dpi) + ")", "baskı kalitesi");
    }
}

void HeadAndEyeItems(Items& items, const PhotoSpec& spec, const Recipe& recipe, const ComposeResult& composed) {
    // Without a required range there is nothing to fail, so the measured height is reported as a
    // pass.
    if (!spec.HeadHeightMm) {
        items.Add("head_height", "Baş yüksekliği", "pass",
                  D::Fixed(composed.HeadMm, 1) + " mm (ölçüde aralık yok; varsayılan oran)", "ürün varsayılanı");
    } else {
        const MmRange& range = *spec.HeadHeightMm;
        items.Add("head_height", "Baş yüksekliği (çene–tepe)", range.Contains(composed.HeadMm, 0.2) ? "pass" : "fail",
                  D::Fixed(composed.HeadMm, 1) + " mm (aralık " + D::UpToOneDecimal(range.Min) + "–" +
                      D::UpToOneDecimal(range.Max) + "); tepe: " + recipe.Geometry.CrownMode.Get(),
                  "ICAO 9303-3 / spec");
    }
    // A range with neither bound set is treated like a missing one and adds no item.
    if (spec.EyeLineFromBottomMm && (spec.EyeLineFromBottomMm->Min || spec.EyeLineFromBottomMm->Max)) {
        items.Add("eye_line", "Göz çizgisi (alttan)",
                  spec.EyeLineFromBottomMm->Contains(composed.EyeFromBottomMm, 0.2) ? "pass" : "fail",
                  D::Fixed(composed.EyeFromBottomMm, 1) + " mm", "spec");
    }
}

void FaceItems(Items& items, const PhotoSpec& spec, const FaceMetrics& m, const Recipe& recipe) {
    items.Add("roll", "Baş eğimi (roll)", m.Roll(), D::Signed(m.RollDeg, 1) + "° → göz çizgisi yataya döndürüldü",
              "ICAO: göz çizgisi yatay");

    const CheckLevel pose = m.Pose();
    std::string poseDetail = "yaw " + D::Signed(m.YawDeg, 1) + "°, pitch " + D::Signed(m.PitchDeg, 1) + "°";
    // The direction word is added only when pitch is the larger deviation relative to its yellow
    // limit. Pitch 9° and yaw 6° compare as 1.5 and 1.2, so it appears; with yaw 8° the ratio is
    // 1.6 and it doesn't.
    if (pose != CheckLevel::Pass && std::abs(m.PitchDeg) / 6 > std::abs(m.YawDeg) / 5) {
        poseDetail += " (" + m.PitchWord() + ")";
    }
    poseDetail += " (sınır ±5°/±6° sarı, ±8°/±10° kırmızı; landmark tahmini)";
    items.Add("pose", "Baş duruşu (yaw/pitch)", pose, poseDetail, "ICAO: tam cepheden");

    // A hidden eye or mouth cannot be judged from the mesh, which places it anyway.
    if (m.EyesCovered()) {
        items.Add("eyes_open", "Gözler açık", CheckLevel::Fail,
                  "göz bölgesi kapalı (koyu gözlük?): gözler görünmüyor, açık oldukları doğrulanamıyor",
                  "ICAO/NVİ: gözler açık ve görünür");
    } else {
        items.Add("eyes_open", "Gözler açık", m.EyesOpen(),
                  "EAR " + D::Fixed(m.EarA, 2) + "/" + D::Fixed(m.EarB, 2) + " (< 0,20 kapalı)",
                  "ICAO/NVİ: gözler açık");
    }
    if (m.MouthCovered()) {
        const std::string hidden = "yüzün alt kısmı kapalı (maske?): ağız görünmüyor";
        items.Add("mouth_closed", "Ağız kapalı", CheckLevel::Fail, hidden + ", kapalı olduğu doğrulanamıyor",
                  "ICAO: ağız kapalı ve görünür");
        items.Add("neutral", "Nötr ifade", CheckLevel::Fail, hidden + ", ifade değerlendirilemiyor",
                  "ICAO: nötr ifade, yüz örtüsüz");
    } else {
        items.Add("mouth_closed", "Ağız kapalı", m.MouthClosed(),
                  "dudak aralığı yüz yüksekliğinin %" + D::Fixed(m.MouthGap * 100, 1) + "'i (> %3 açık)",
                  "ICAO: ağız kapalı");
        items.Add("neutral", "Nötr ifade", m.Neutral(),
                  "ağız köşesi " + D::Signed(m.SmileLift * 100, 1) + "% (eksi = yukarı)", "ICAO: nötr ifade");
    }
    items.Add("gaze", "Bakış kameraya", m.Gaze(), "iris sapması " + D::Signed(m.GazeH, 2) + " (|·| > 0,12 sarı)",
              "NVİ: kameraya bakış");
    items.Add("sharpness", "Netlik (göz bölgesi)", m.Sharp(),
              "Laplace varyansı " + Whole(m.EyeSharpness) + " (< 80 sarı, < 40 kırmızı)", "NVİ: keskin");

    // Exposure is judged as it will be after development: the recipe's recorded value wins, and a
    // prediction from the source L* is used when there is none.
    const double lstar = recipe.Develop.FaceLstarAfter ? *recipe.Develop.FaceLstarAfter
                                                       : develop::Developer::PredictFaceLstar(m.FaceLstar);
    items.Add("exposure", "Yüz pozlaması", m.ExposureLevel(lstar),
              "yüz L* " + Whole(lstar) + " (geliştirme sonrası; < 50 / > 80 sarı), patlak %" +
                  D::Fixed(m.FaceClipHigh * 100, 1),
              "NVİ: yüz net ve aydınlık");

    // NaN means there is no measured unevenness; the item is then omitted instead of showing a
    // meaningless number.
    if (!std::isnan(m.BackgroundUnevenness)) {
        items.Add("backdrop_shadow", "Kaynak fonda gölge", m.BackgroundShadow(),
                  "ΔL* " + Whole(m.BackgroundUnevenness) + " (> 12 sarı; fon değiştirilir, saç kenarını kontrol edin)",
                  "NVİ: fonda gölge yok");
    }
    // For a specification that isn't biometric the level is forced to pass, but the measured
    // difference still appears in the text.
    items.Add("shadow", "Yüzde gölge dengesi", spec.Biometric ? m.Shadow() : CheckLevel::Pass,
              "sol–sağ yanak ΔL* " + D::Signed(m.ShadowDeltaL, 1) + " (> 12 sarı)", "NVİ: ışık eşit, gölge yok");
}

void FrameItems(Items& items, const analyze::FaceAnalysis& analysis, const Recipe& recipe,
                const ComposeResult& composed) {
    if (analysis.MultipleFaces()) {
        items.Add("single_face", "Tek kişi", "warn",
                  "karede " + std::to_string(analysis.Sheet.SimilarFaces) + " yüz; en büyüğü kullanıldı",
                  "NVİ: başka kişi/nesne yok");
    }
    if (analysis.Sheet.IsSheet) {
        items.Add("sheet", "Kaynak bir baskı sayfası", "warn",
                  std::to_string(analysis.Sheet.SimilarFaces) + " yüzlü sayfa (eski arşiv/tarama?)", "ürün");
    }
    // 0.05 lies between the limits and warns, 0.15 exceeds 0.12 and fails, and exactly 0.02 adds
    // nothing.
    if (composed.UncoveredBottomFrac > 0.02) {
        items.Add("framing", "Kadraj (omuzlar)", composed.UncoveredBottomFrac > 0.12 ? "fail" : "warn",
                  "çıktının alttan %" + Whole(composed.UncoveredBottomFrac * 100) +
                      "'i kaynak karenin dışında — daha geniş (bel üstü) çekin",
                  "NVİ: yüz ortalı, omuzlar");
    }
    if (recipe.Geometry.HeadClippedTop) {
        items.Add("framing_top", "Kadraj (baş üstü)", "fail",
                  "saç/baş kaynak karenin üst kenarında kesik — başın üstünde boşluk bırakarak çekin",
                  "NVİ: saçla birlikte tamamen görünür");
    }
    // A fraction the recipe doesn't hold counts as zero and so raises nothing. This test is
    // independent of the one for the top edge, so a cut head can produce both items.
    const double outside = recipe.Geometry.HeadOutsideFrac.value_or(0);
    if (outside > HeadOutsideLimit) {
        items.Add("framing_head", "Kadraj (baş kesik)", "fail",
                  "başın %" + Whole(outside * 100) +
                      "'i (tepe–çene, kulaktan kulağa, payıyla) kaynak karenin dışında — başın tamamı karede "
                      "olacak şekilde çekin",
                  "NVİ: saçla birlikte tamamen görünür");
    }
}

void BackgroundAndRetouchItems(Items& items, const PhotoSpec& spec, const Recipe& recipe,
                               const ComposeResult& composed) {
    // No background rule and an empty colour list both mean that any colour is accepted.
    const std::vector<std::string> allowed =
        spec.Background ? spec.Background->Colors.Get() : std::vector<std::string>{};
    const bool backgroundOk =
        allowed.empty() || std::any_of(allowed.begin(), allowed.end(), [&](const std::string& colour) {
            // Colours are compared as text without regard to ASCII case: #FFFFFF matches #ffffff,
            // but a colour name would not match its hex code.
            return ascii::EqualsIgnoringCase(colour, composed.Background);
        });
    items.Add("background", "Zemin rengi", backgroundOk ? "pass" : "fail",
              composed.Background + " (izinli: " + Joined(allowed, ", ") + ")", "NVİ: beyaz desensiz");

    const RetouchInfo& retouch = recipe.Retouch;
    // A retouch not marked BiometricSafe fails only for biometric specifications; otherwise the
    // item passes but still lists the reasons.
    items.Add("retouch", "Rötuş biyometriğe uygun", spec.Biometric && !retouch.BiometricSafe ? "fail" : "pass",
              retouch.BiometricSafe ? "yalnız netleştirme/hafif cilt/WB; yüz sentezi yok"
                                    : Joined(retouch.Reasons, "; "),
              "ICAO PQ: görünümü değiştiren rötuş yok");
    items.Add("edges", "Saç/örtü kenarı", "manual",
              "zemin kesme kenarını büyütüp kontrol edin (hale/kalıntı red sebebi)", "ICAO PQ");
}

void GlassesItem(Items& items, const PhotoSpec& spec, const analyze::FaceAnalysis& analysis) {
    const GlassesRule rule = spec.Glasses.value_or(GlassesRule{});
    // Missing metrics count as no glare. The value is a fraction, so the limit of 0.004 is 0.4 %:
    // 0.006 counts as glare, while 0.003 is only printed.
    const double glare = analysis.Metrics ? analysis.Metrics->LensGlare : 0;
    const bool hasGlare = glare > 0.004;
    const std::string conditions = Joined(rule.ConditionsTr, "; ");
    std::string basis = rule.Source.value_or("kaynak yok");
    if (rule.Verified) basis += " — " + *rule.Verified;
    const std::string glareText = " (göz çevresi parlama %" + D::Fixed(glare * 100, 1) + ")";
    const std::string& policy = rule.Policy;
    // Stays manual even with glare, because glare near the eyes doesn't prove that glasses are
    // worn; the suspicion goes only into the text.
    if (policy == "not-allowed") {
        items.Add("glasses", "Gözlük", "manual",
                  std::string(hasGlare ? "göz çevresinde olası cam yansıması — " : "") +
                      "gözlük YASAK: gözlüklüyse RED, gözlüksüz yeniden çekin" + glareText,
                  basis);
    } else if (policy == "allowed-if-needed" && hasGlare) {
        items.Add("glasses", "Gözlük / yansıma", "warn",
                  "göz çevresinde olası cam yansıması; gözlüklüyse ışığı ya da başı hafif eğip yeniden çekin. Kural: " +
                      conditions + glareText,
                  basis);
    } else if (policy == "allowed" || policy == "allowed-if-needed") {
        // Reached by allowed-if-needed only without glare, as the branch above takes the other
        // case; plain allowed stays manual even with glare.
        items.Add("glasses", "Gözlük / yansıma", "manual", conditions + glareText, basis);
    } else {
        // Any other policy text ends here, where glare raises the level from manual to warn.
        items.Add("glasses", "Gözlük", hasGlare ? "warn" : "manual",
                  "ülke kuralı doğrulanmamış — gözlüksüz çekim önerilir" + glareText, basis);
    }
}

// The worst level wins: one fail outweighs any number of warnings. Manual items are ignored, so a
// list of passes and manual items, or an empty one, gives pass.
std::string Overall(const std::vector<ComplianceItem>& items) {
    const auto any = [&](std::string_view level) {
        return std::any_of(items.begin(), items.end(), [&](const ComplianceItem& i) { return i.Level == level; });
    };
    if (any("fail")) return "fail";
    if (any("warn")) return "warn";
    return "pass";
}

}  // namespace

// Numbers outside 0 to 2 become manual, so an unknown level asks for a person instead of passing.
std::string Compliance::Lvl(int32_t level) {
    switch (level) {
        case 0: return "pass";
        case 1: return "warn";
        case 2: return "fail";
        default: return "manual";
    }
}

ComplianceReport Compliance::Evaluate(const PhotoSpec& spec, std::string_view displayId,
                                      const analyze::FaceAnalysis& analysis, const Recipe& recipe,
                                      const ComposeResult& composed) {
    Items items;
    ResolutionItems(items, analysis, composed);
    HeadAndEyeItems(items, spec, recipe, composed);
    // Without metrics the face items are absent, not failed, so they have no influence on the
    // verdict.
    if (analysis.Metrics) FaceItems(items, spec, *analysis.Metrics, recipe);
    FrameItems(items, analysis, recipe, composed);
    BackgroundAndRetouchItems(items, spec, recipe, composed);
    GlassesItem(items, spec, analysis);
    items.Add("head_cover", "Başlık / örtü", "manual",
              "zorunlu dinî örtüde yüz çene ucundan alına kadar görünür; şapka yok", "NVİ");
    // A fully verified specification adds no item; an unverified one and a partly verified one
    // both warn, which keeps the overall verdict from being pass.
    if (!spec.IsVerified()) {
        items.Add("spec_verified", "Ölçü kaynağı", "warn", "bu ölçü resmî kaynaktan doğrulanmamış (tohum veri)",
                  "specs.json");
    } else if (spec.IsPartiallyVerified()) {
        items.Add("spec_verified", "Ölçü kaynağı", "warn", spec.VerifiedDate.value_or(""), "specs.json");
    }

    ComplianceReport report;
    report.Spec = std::string(displayId);
    report.SpecName = spec.NameTr();
    report.Biometric = spec.Biometric;
    report.Items = items.Take();
    // Reads the report's own list because Take has already moved the items out of the collector.
    report.Overall = Overall(report.Items);
    // Printing is refused only when the specification is biometric and the gate is red. A photo
    // that fails on pose, for example, may still be printed, and a missing gate doesn't block it.
    report.PrintAllowed = !spec.Biometric || !(analysis.Gate && analysis.Gate->Level == imports::GateLevel::Red);
    return report;
}

// The file names come from specId, while the report carries the display id given to Evaluate, so
// the two can differ. JSON is written first; an exception there leaves the text file unwritten.
void ComplianceFiles::Write(const ComplianceReport& report, const std::filesystem::path& folder,
                            std::string_view specId) {
    WholeFile::Write(folder / JsonName(specId), CoreJson::ToText(report));
    WholeFile::Write(folder / TextName(specId), report.ToText());
}

}  // namespace velmaro::compose
