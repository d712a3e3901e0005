/*
 * Renders a compliance report as plain text, with Sym turning each item's level into a tag.
 */
#include "core/contracts/ComplianceReport.h"

#include "base/AsciiText.h"

namespace velmaro {

std::string_view ComplianceReport::Sym(std::string_view level) {
    // Tags are padded to four characters so that item titles line up.
    if (level == "pass") return "OK  ";
    if (level == "warn") return "UYAR";
    if (level == "fail") return "RED ";
    return "ELLE";
}

std::string ComplianceReport::ToText() const {
    // Upper-cased in a copy, so the report itself keeps its level as stored.
    std::string overall = Overall;
    for (char& c : overall)
        c = ascii::ToUpper(c);
    std::string text = "Uyum raporu — " + SpecName.Get() + " (" + Spec.Get() + ") — genel: " + overall;
    if (!PrintAllowed) text += " — RESMÎ BASKI ENGELLİ";
    text += "\r\n";
    for (const ComplianceItem& item : Items) {
        text += "  [";
        text += Sym(item.Level);
        text += "] " + item.Title.Get() + ": " + item.Detail.Get() + "\r\n";
    }
    return text;
}

}  // namespace velmaro
