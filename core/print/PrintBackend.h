#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/print/PrintRecords.h"

namespace velmaro::print {

// The print service of the running system. Printer-side problems never throw:
// every outcome is a PrintResult with a Turkish detail text.
class IPrintBackend {
public:
    virtual ~IPrintBackend() = default;

    virtual std::vector<PrinterInfo> ListPrinters() = 0;
    // Sends one page image of the whole sheet, at the paper's true size. A page file
    // that does not decode as JPEG or PNG is an invalid-data error.
    virtual PrintResult Print(const PrintJob& job) = 0;
};

struct PrintBackends {
    // The backend of this system: printing through CUPS.
    static std::unique_ptr<IPrintBackend> ForCurrentOs();

    // The form nearest in size to the paper, in either orientation, within 2 mm
    // (sum of the width and height differences); the printer's order decides ties.
    static std::optional<PaperForm> MatchForm(const std::vector<PaperForm>& forms, const Paper& paper);
    // Whether the paper lies on the form turned a quarter turn: the turned
    // distance is the smaller one.
    static bool IsTurned(const PaperForm& form, const Paper& paper);
    // The failure text when no form matches, listing every form of the printer.
    static std::string NoFormDetail(const std::vector<PaperForm>& forms, const Paper& paper);
};

}  // namespace velmaro::print
