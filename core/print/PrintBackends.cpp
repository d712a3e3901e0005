/*
 * Picks the print backend and matches papers to printer forms by the sum of their width and height
 * differences, measured straight and turned.
 */
#include "core/print/PrintBackend.h"

#include <cmath>

#include "core/print/CupsBackend.h"
#include "core/print/NumberText.h"

namespace velmaro::print {

namespace {

constexpr double kFormToleranceMm = 2;

double StraightDistance(const PaperForm& f, const Paper& p) {
    return std::fabs(f.WidthMm - p.WidthMm) + std::fabs(f.HeightMm - p.HeightMm);
}

double TurnedDistance(const PaperForm& f, const Paper& p) {
    return std::fabs(f.WidthMm - p.HeightMm) + std::fabs(f.HeightMm - p.WidthMm);
}

}  // namespace

std::unique_ptr<IPrintBackend> PrintBackends::ForCurrentOs() {
    return std::make_unique<CupsBackend>();
}

std::optional<PaperForm> PrintBackends::MatchForm(const std::vector<PaperForm>& forms, const Paper& paper) {
    std::optional<PaperForm> best;
    double bestDistance = 0;
    for (const PaperForm& form : forms) {
        const double d = std::min(StraightDistance(form, paper), TurnedDistance(form, paper));
        // Written as a negation so that a NaN distance is rejected too. For a 100×150 paper, a
        // 151×100.5 form passes turned with 1 + 0.5 = 1.5, while 101.6×152.4 fails with 1.6 + 2.4
        // = 4.
        if (!(d <= kFormToleranceMm)) continue;
        // Strictly smaller, so the earlier form stays on a tie.
        if (!best || d < bestDistance) {
            best = form;
            bestDistance = d;
        }
    }
    return best;
}

// Equal distances, as with a square form or paper, count as not turned.
bool PrintBackends::IsTurned(const PaperForm& form, const Paper& paper) {
    return TurnedDistance(form, paper) < StraightDistance(form, paper);
}

// Form sizes are rounded to one decimal, while the paper size is written in full.
std::string PrintBackends::NoFormDetail(const std::vector<PaperForm>& forms, const Paper& paper) {
    std::string text = "sürücü form listesinde " + NumberText::Shortest(paper.WidthMm) + "×" +
                       NumberText::Shortest(paper.HeightMm) + " mm yok (Faz 0: özel kâğıt yok sayılır). Formlar: ";
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (i > 0) text += ", ";
        text +=
            forms[i].Name + " " + NumberText::UpTo(forms[i].WidthMm, 1) + "×" + NumberText::UpTo(forms[i].HeightMm, 1);
    }
    return text;
}

}  // namespace velmaro::print
