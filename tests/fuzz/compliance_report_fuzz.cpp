// The compliance report "<spec id>_uyum.json", read back when an unfinished job is
// resumed; it may come from a shared archive folder.

#include "core/contracts/ComplianceReport.h"
#include "core/contracts/Contracts.h"
#include "fuzz/CoreDocumentFuzz.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    ComplianceReport report;
    report.Spec = "tr-biometric";
    report.SpecName = "Türkiye pasaport";
    report.Biometric = true;
    report.Overall = "warn";
    ComplianceItem item;
    item.Id = "head_height";
    item.Title = "Baş yüksekliği (çene–tepe)";
    item.Level = "warn";
    item.Detail = "34.0 mm (aralık 32–36); tepe: skull";
    item.Basis = "ICAO 9303-3 / spec";
    report.Items = std::vector<ComplianceItem>{item};
    return {{"report", Bytes(CoreJson::ToText(report))},
            {"fresh", Bytes(CoreJson::ToText(ComplianceReport{}))},
            {"null", Bytes("null")}};
}

void TestOne(Input input) {
    CheckCoreDocument<ComplianceReport>(input);
    // Whatever reads also renders as text.
    try {
        if (const auto report = CoreJson::FromText<ComplianceReport>(Text(input))) (void)report->ToText();
    } catch (const InvalidDataError&) {
    }
}

}  // namespace velmaro::fuzz
