/*
 * Joins the reasons of a score into one display line, with a fixed word for none.
 */
#include "core/contracts/ShotScore.h"

namespace velmaro {

std::string ShotScore::Summary() const {
    if (Reasons.empty()) return "uygun";
    std::string summary;
    for (const std::string& reason : Reasons) {
        if (!summary.empty()) summary += ", ";
        summary += reason;
    }
    return summary;
}

}  // namespace velmaro
