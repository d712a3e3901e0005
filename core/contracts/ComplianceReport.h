#pragma once

#include <string>
#include <string_view>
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

    // The report for people: a head line with the overall level (and the print
    // block), then one line per item; every line ends with CR LF.
    std::string ToText() const;
    // "OK  ", "UYAR", "RED " or, for any other level, "ELLE".
    static std::string_view Sym(std::string_view level);

    bool operator==(const ComplianceReport&) const = default;
};

}  // namespace velmaro
