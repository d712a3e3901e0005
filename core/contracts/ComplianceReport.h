#pragma once

#include <string>
#include <vector>

#include "core/contracts/Nullable.h"

namespace velmaro {

// One check of a compliance report; Level is "pass", "warn", "fail" or "manual".
struct ComplianceItem {
    Nullable<std::string> Id;
    Nullable<std::string> Title;
    Nullable<std::string> Level;
    Nullable<std::string> Detail;
    Nullable<std::string> Basis;

    bool operator==(const ComplianceItem&) const = default;
};

// The compliance report of one composed output against one photo specification.
struct ComplianceReport {
    Nullable<std::string> Spec;
    Nullable<std::string> SpecName;
    bool Biometric = false;
    Nullable<std::string> Overall;
    bool PrintAllowed = false;
    Nullable<std::vector<ComplianceItem>> Items;

    bool operator==(const ComplianceReport&) const = default;
};

}  // namespace velmaro
