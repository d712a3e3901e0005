#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/print/PrintBackend.h"

namespace velmaro::print {

struct CupsBackendOptions {
    // "host:port" or a socket path of the CUPS server; empty means the system's
    // own choice (CUPS_SERVER, client.conf, the local scheduler).
    std::string Server;
    // How long a sent job may take to reach a final state before it is cancelled
    // and reported as failed.
    std::chrono::milliseconds JobTimeout{std::chrono::minutes(2)};
};

// Printing through a CUPS server over IPP. Each call opens and closes its own
// connection; printer names travel only as IPP data and escaped URIs.
class CupsBackend : public IPrintBackend {
public:
    static constexpr const char* kName = "cups";

    explicit CupsBackend(CupsBackendOptions options = {});

    std::vector<PrinterInfo> ListPrinters() override;
    PrintResult Print(const PrintJob& job) override;

    std::optional<std::string> DefaultPrinter();
    // The media the printer offers: PPD or PWG name, size, and the media keyword
    // as the key. Empty when the printer cannot be asked.
    std::vector<PaperForm> ListForms(const std::string& printer);

private:
    CupsBackendOptions options_;
};

}  // namespace velmaro::print
