/*
 * Derives a job's biometric flag, worst verdict and print permission afresh from its package and
 * compliance reports on each call, so nothing here needs refreshing when a report changes.
 */
#include "app/services/JobContext.h"

#include <algorithm>

namespace velmaro::app {

bool JobContext::Biometric(const SpecDb& specs) const {
    return std::any_of(Package.Items.begin(), Package.Items.end(), [&](const PackageItemDef& item) {
        const PhotoSpec* spec = specs.TryGet(item.Spec);
        return spec != nullptr && spec->Biometric;
    });
}

std::string JobContext::Worst() const {
    const auto any = [&](const char* level) {
        return std::any_of(Compliance.begin(), Compliance.end(),
                           [&](const auto& entry) { return entry.second.Overall.Get() == level; });
    };
    // The order decides: one "fail" beside two "warn" reports gives "fail", and a job without
    // reports falls through to "pass".
    if (any("fail")) return "fail";
    if (any("warn")) return "warn";
    return "pass";
}

bool JobContext::PrintAllowed() const {
    return std::all_of(Compliance.begin(), Compliance.end(),
                       [](const auto& entry) { return entry.second.PrintAllowed; });
}

}  // namespace velmaro::app
