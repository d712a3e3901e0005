/*
 * Translates the open job's facts into what the review panel shows, and the panel's sliders back
 * into edits. FillChecks writes the rows, the verdict and the print permission, while ShowPictures
 * writes the images, guides and head line. SliderEdits goes the other way and returns a new set of
 * edits without changing the job. No state is kept here: everything comes from the job and the
 * panel passed in.
 */
#include "app/viewmodels/ReviewPanel.h"

#include <algorithm>
#include <cmath>

#include "app/common/Fmt.h"
#include "app/viewmodels/QtText.h"

namespace velmaro::app::vm::ReviewPanel {
namespace {

// Sort key of a row, lowest first; "manual" and unknown levels share the last place.
int Rank(const std::string& level) {
    if (level == "fail") return 0;
    if (level == "warn") return 1;
    if (level == "pass") return 2;
    return 3;
}

}  // namespace

QString LevelOf(const std::string& overall) {
    if (overall == "pass") return QStringLiteral("green");
    if (overall == "warn") return QStringLiteral("yellow");
    return QStringLiteral("red");
}

void FillChecks(ReviewVM& review, const JobContext& job) {
    // A copy, because the job is const and its rows must keep their report order.
    std::vector<CheckInfo> rows = job.Facts.Review.Checks;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CheckInfo& a, const CheckInfo& b) { return Rank(a.Level) < Rank(b.Level); });
    const auto passed = std::count_if(rows.begin(), rows.end(), [](const CheckInfo& c) { return c.Level == "pass"; });
    // Manual rows count neither as passed nor in the total: two "pass", one "warn" and one
    // "manual" give "Uyum 2/3".
    const auto counted =
        std::count_if(rows.begin(), rows.end(), [](const CheckInfo& c) { return c.Level != "manual"; });
    review.SetItems(rows);
    review.setTitle(Q(job.Package.Name) + QStringLiteral(" · ") + Q(job.Facts.Review.SpecName));
    review.setOverallLevel(LevelOf(job.Facts.Worst));
    review.setOverallText(QStringLiteral("Uyum %1/%2").arg(passed).arg(counted));
    review.setPrintAllowed(job.Facts.PrintAllowed);
    if (job.Facts.Worst == "pass") {
        review.setSummary(QStringLiteral("uyum yeşil"));
    } else {
        QString summary = (job.Facts.Worst == "fail" ? QStringLiteral("kırmızı") : QStringLiteral("sarı")) +
                          QStringLiteral(" uyum maddesi yüzünden duruldu; yeşilde bu ekran atlanır.");
        if (!job.Facts.PrintAllowed) summary += QStringLiteral(" Resmî baskı engelli (çözünürlük yetersiz).");
        review.setSummary(summary);
    }
}

QString HeadText(const JobContext::GeometryInfo& geometry, const std::string& crownMode, const std::string& detail) {
    QString text = QStringLiteral("Baş yüksekliği ") + Q(Fmt::Int(geometry.HeadPx)) +
                   QStringLiteral(" px (ana kopya) · tepe: ") + Q(crownMode);
    if (!detail.empty()) text += QStringLiteral(" · ") + Q(detail);
    return text;
}

void ShowPictures(ReviewVM& review, const JobContext& job) {
    review.setAfter(job.Facts.Review.After);
    review.setMasterPreview(job.Facts.Review.MasterPreview);
    review.setMasterWidth(job.Facts.Review.MasterWidth);
    // The pictures are set before this test, so a job without geometry still shows its images.
    if (!job.Facts.Geometry) return;
    review.setCrownY(job.Facts.Geometry->CrownY);
    review.setChinY(job.Facts.Geometry->ChinY);
    review.setEyeY(job.Facts.Geometry->EyeY);
    review.setHeadText(HeadText(*job.Facts.Geometry, job.Facts.Review.CrownMode, job.Facts.Review.HeadDetail));
}

EditParams SliderEdits(const ReviewVM& review, const JobContext& job) {
    // Starting from the job's edits carries over the fields that no slider here stands for.
    EditParams edits = job.Edits;
    LightEdit light;
    light.Temperature = review.Temperature();
    light.Tint = review.Tint();
    light.ExposureEv = review.Exposure();
    light.Contrast = review.Contrast();
    light.Look = review.Look();
    light.Sharpen = review.Sharpen();
    // The comparison covers the whole light edit, so one slider off its default stores all six
    // values.
    edits.Light = light == LightEdit{} ? std::nullopt : std::optional<LightEdit>(light);
    const auto& base = job.Facts.Review.BaseSkinSmooth;
    // The tolerance absorbs rounding in the slider value: with a base of 0.3, 0.3000000001 still
    // counts as untouched, while 0.31 is stored. Without an edit base there is nothing to compare
    // with, so the slider's value is stored even when it is 0.
    const bool automatic = job.Facts.HasEditBase && base && std::abs(review.SkinSmooth() - *base) < 1e-6;
    edits.SkinSmooth = automatic ? std::nullopt : std::optional<double>(review.SkinSmooth());
    return edits;
}

}  // namespace velmaro::app::vm::ReviewPanel
