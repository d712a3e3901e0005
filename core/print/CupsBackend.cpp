/*
 * Lists printers and prints sheets by talking IPP to a CUPS server. Session holds one connection
 * and builds the requests; Print asks it for the printer's state and media, picks a form, has
 * FormPage build the PDF and passes that to SendJob. SendJob creates the job, streams the document
 * and polls until the job ends. StartDocument, WriteDocument and FinishDocument have to run in
 * that order on one connection, because the PDF is the body of a single open request. Refusals and
 * server errors come back as failed results, while an unreadable page file is thrown.
 */
#include "core/print/CupsBackend.h"

#include <algorithm>
#include <memory>
#include <thread>

#include <cups/cups.h>
#include <cups/pwg.h>

#include "base/Errors.h"
#include "core/print/FormPage.h"
#include "core/print/NumberText.h"

namespace velmaro::print {

namespace {

// unique_ptr runs these deleters only for a non-null handle, so a failed connection or an absent
// response needs no extra check.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using HttpConnection = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Host is a host name or, when it starts with '/', a socket path.
struct ServerAddress {
    std::string Host;
    int Port = 0;
};

// Splits at the last colon: "printsrv:8631" gives host "printsrv" and port 8631, while "printsrv"
// alone gets the default port from ippPort(). The returned host is never empty, which Uri relies
// on when it looks at the first character.
ServerAddress AddressOf(const std::string& server) {
    if (server.empty()) {
        const char* system = cupsServer();
        // cupsServer() may itself name a socket path; Uri recognises that by the leading slash
        // too.
        return {system && *system ? system : "localhost", ippPort()};
    }
    if (server.front() == '/') return {server, 0};
    const std::size_t colon = server.rfind(':');
    if (colon == std::string::npos || colon == 0) return {server, ippPort()};
    return {server.substr(0, colon), std::atoi(server.c_str() + colon + 1)};
}

// Reports the most recent CUPS error, so it has to be read before another request replaces it.
std::string LastError() {
    const char* text = cupsLastErrorString();
    return text ? text : "bilinmeyen hata";
}

// The state of one printer as the scheduler reports it.
struct PrinterState {
    // Stays false until the server has answered with a success status. The defaults below stand
    // for a printer that omits these attributes: it counts as idle and accepting instead of being
    // refused.
    bool Known = false;
    std::string Error;
    int State = IPP_PSTATE_IDLE;
    bool Accepting = true;
    std::vector<PaperForm> Forms;
};

// One connection and the requests made over it. Of the request methods only Query checks the
// connection; the job methods expect a connected session, which Print ensures by going on only
// when Query reports Known.
class Session {
public:
    explicit Session(const std::string& server) : address_(AddressOf(server)) {
        // Blocks for at most 30000 ms. A failed connection does not throw; it leaves http_ empty
        // for Connected() to report.
        http_.reset(httpConnect2(address_.Host.c_str(), address_.Port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                                 1, 30000, nullptr));
    }

    http_t* Http() const { return http_.get(); }
    bool Connected() const { return http_ != nullptr; }

    std::string PrinterUri(const std::string& printer) const { return Uri("/printers/" + printer); }

    PrinterState Query(const std::string& printer) const {
        PrinterState state;
        if (!Connected()) {
            state.Error = "CUPS sunucusuna bağlanılamadı";
            return state;
        }
        ipp_t* request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
        static const char* const kWanted[] = {"media-supported", "printer-state", "printer-is-accepting-jobs"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
        // cupsDoRequest frees the request itself, so deleting it here would free it twice.
        const Ipp response(cupsDoRequest(http_.get(), request, "/"));
        // Status codes up to this one are the successful ones, including those for ignored or
        // substituted attributes. The same test is used for creating a job and finishing its
        // document.
        if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            state.Error = LastError();
            return state;
        }
        state.Known = true;
        if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
            state.State = ippGetInteger(a, 0);
        }
        if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
            state.Accepting = ippGetBoolean(a, 0) != 0;
        }
        // IPP_TAG_ZERO matches whatever value type the attribute has, since media may be listed as
        // keywords or as names.
        if (ipp_attribute_t* media = ippFindAttribute(response.get(), "media-supported", IPP_TAG_ZERO)) {
            for (int i = 0; i < ippGetCount(media); ++i) {
                const char* keyword = ippGetString(media, i, nullptr);
                // Entries that do not parse as a PWG size name are skipped, because a form without
                // dimensions cannot be matched to a paper.
                const pwg_media_t* size = keyword ? pwgMediaForPWG(keyword) : nullptr;
                if (!size) continue;
                // Sizes come in hundredths of a millimetre: "iso_a4_210x297mm" has width 21000,
                // stored as 210.0, and the PPD name "A4". The full keyword is kept as the key
                // because CreateJob sends it back as the media.
                state.Forms.push_back(
                    PaperForm{size->ppd ? size->ppd : keyword, size->width / 100.0, size->length / 100.0, keyword});
            }
        }
        return state;
    }

    // A new job on the printer with the media, copies, true size and portrait
    // orientation (the page is built in the form's own orientation); 0 on failure.
    int CreateJob(const std::string& printer, const std::string& title, const std::string& media, int copies) const {
        ipp_t* request = NewRequest(IPP_OP_CREATE_JOB, printer);
        // IPP wants the operation group before the job group, so job-name is added ahead of the
        // job attributes.
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media.c_str());
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", copies);
        // Asks the printer not to fit or fill the page, which would change the printed size.
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_ENUM, "orientation-requested", IPP_ORIENT_PORTRAIT);
        const Ipp response(cupsDoRequest(http_.get(), request, "/"));
        if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return 0;
        ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
        return id ? ippGetInteger(id, 0) : 0;
    }

    // Opens the job's one and last document, a PDF, for writing.
    bool StartDocument(const std::string& printer, int jobId) const {
        ipp_t* request = NewRequest(IPP_OP_SEND_DOCUMENT, printer);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
        // Marks the job as complete after this document, so the scheduler does not wait for more.
        ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
        // The variable length selects chunked transfer. HTTP_STATUS_CONTINUE means that the server
        // is ready for the document bytes, not that the job was accepted.
        const http_status_t status = cupsSendRequest(http_.get(), request, "/", CUPS_LENGTH_VARIABLE);
        // Unlike cupsDoRequest, cupsSendRequest leaves the request with the caller.
        ippDelete(request);
        return status == HTTP_STATUS_CONTINUE;
    }

    bool WriteDocument(const std::vector<uint8_t>& bytes) const {
        return cupsWriteRequestData(http_.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
               HTTP_STATUS_CONTINUE;
    }

    // Ends the chunked body and reads the server's answer; until then the connection cannot carry
    // another request.
    bool FinishDocument() const {
        const Ipp response(cupsGetResponse(http_.get(), "/"));
        return response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    }

    // The answer is discarded, so a refused cancellation goes unnoticed. The request also replaces
    // the text that LastError returns.
    void CancelJob(int jobId) const {
        ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri(jobId).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippDelete(cupsDoRequest(http_.get(), request, "/"));
    }

    // The job's state once it is final, or the last one seen when time ran out.
    int WaitForJob(int jobId, std::chrono::milliseconds timeout) const {
        // A steady clock keeps the deadline unaffected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int state = IPP_JSTATE_PENDING;
        while (true) {
            state = JobState(jobId);
            // The IPP states are ordered: pending 3, held 4, processing 5, stopped 6, canceled 7,
            // aborted 8, completed 9. The comparison therefore ends the wait for 6 to 9, so a
            // stopped job counts as final. The state is read at least once, even with a zero
            // timeout.
            if (state >= IPP_JSTATE_STOPPED || std::chrono::steady_clock::now() >= deadline) return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    // An ipp: URI on this server; the resource is percent-encoded, so a printer name
    // is never read as URI syntax.
    std::string Uri(const std::string& resource) const {
        char uri[HTTP_MAX_URI];
        // A socket path cannot be the host of a URI, so "localhost" and the standard port stand in
        // for it. For a printer called "Photo 5" the resource part becomes "/printers/Photo%205".
        const bool local = address_.Host.front() == '/';
        httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr,
                        local ? "localhost" : address_.Host.c_str(), local ? IPP_PORT : address_.Port,
                        resource.c_str());
        return uri;
    }

    std::string JobUri(int jobId) const { return Uri("/jobs/" + std::to_string(jobId)); }

    // ippNewRequest has already added the charset and language that IPP requires first; the target
    // URI comes next. The caller owns the result until cupsDoRequest consumes it.
    ipp_t* NewRequest(ipp_op_t operation, const std::string& printer) const {
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(printer).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        return request;
    }

    int JobState(int jobId) const {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri(jobId).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
        const Ipp response(cupsDoRequest(http_.get(), request, "/"));
        ipp_attribute_t* a = response ? ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM) : nullptr;
        // A missing answer or attribute reads as aborted, so WaitForJob stops at once and SendJob
        // reports a failure instead of polling until the deadline.
        return a ? ippGetInteger(a, 0) : IPP_JSTATE_ABORTED;
    }

    ServerAddress address_;
    HttpConnection http_;
};

// The default text covers the states below stopped, which WaitForJob returns only when its time
// ran out.
std::string JobStateText(int state) {
    switch (state) {
        case IPP_JSTATE_STOPPED: return "durduruldu";
        case IPP_JSTATE_CANCELED: return "iptal edildi";
        case IPP_JSTATE_ABORTED: return "yarıda kesildi";
        default: return "süresinde bitmedi";
    }
}

// The form is passed once one has been matched, so the caller can see which paper the failure
// concerns.
PrintResult Failed(std::string detail, std::optional<PaperForm> form = std::nullopt) {
    return PrintResult{false, CupsBackend::kName, std::move(detail), std::move(form)};
}

std::string SuccessDetail(const PaperForm& form, bool turned, int jobId, int copies) {
    return "form '" + form.Name + "' (" + form.Key + ") " + NumberText::UpTo(form.WidthMm, 1) + "×" +
           NumberText::UpTo(form.HeightMm, 1) + " mm" + (turned ? ", sayfa 90° döndürüldü" : "") + "; iş " +
           std::to_string(jobId) + ", " + std::to_string(copies) + " kopya";
}

// One sheet as one job: create it, send its document, wait for its final state.
// Every step is checked; after a failed step the job is cancelled.
PrintResult SendJob(const Session& session, const PrintJob& job, const PaperForm& form, bool turned,
                    const std::vector<uint8_t>& pdf, std::chrono::milliseconds timeout) {
    // A copy count of zero or less is raised to one.
    const int copies = std::max(1, job.Copies);
    const int jobId = session.CreateJob(job.Printer, job.Title, form.Key, copies);
    if (jobId <= 0) return Failed("iş oluşturulamadı: " + LastError(), form);

    const auto cancel = [&](const std::string& step) {
        // The text is captured before CancelJob, whose own request would overwrite it.
        const std::string detail = step + LastError();
        session.CancelJob(jobId);
        return Failed(detail, form);
    };
    if (!session.StartDocument(job.Printer, jobId)) return cancel("belge başlatılamadı: ");
    if (!session.WriteDocument(pdf)) {
        // The request is still open after a failed write; reading its answer closes it so that the
        // cancel request can use the connection.
        session.FinishDocument();
        return cancel("sayfa gönderilemedi: ");
    }
    if (!session.FinishDocument()) return cancel("belge bitirilemedi: ");
    const int state = session.WaitForJob(jobId, timeout);
    if (state != IPP_JSTATE_COMPLETED) {
        // Cancelling also on timeout keeps a job that is still queued from printing later, after
        // the caller was told it failed.
        session.CancelJob(jobId);
        return Failed("iş " + std::to_string(jobId) + " tamamlanmadı: " + JobStateText(state), form);
    }
    return PrintResult{true, CupsBackend::kName, SuccessDetail(form, turned, jobId, copies), form};
}

}  // namespace

CupsBackend::CupsBackend(CupsBackendOptions options) : options_(std::move(options)) {}

std::vector<PrinterInfo> CupsBackend::ListPrinters() {
    const Session session(options_.Server);
    std::vector<PrinterInfo> printers;
    if (!session.Connected()) return printers;
    // Asked over a second, short-lived connection, since DefaultPrinter opens its own session.
    const std::optional<std::string> fallback = DefaultPrinter();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(session.Http(), &dests);
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        // An instance is a saved set of options for a printer, so listing it would show the same
        // printer again.
        if (dest.instance) continue;
        PrinterInfo info;
        info.Name = dest.name ? dest.name : "";
        info.IsDefault = fallback && *fallback == info.Name;
        if (const char* text = cupsGetOption("printer-info", dest.num_options, dest.options)) info.Description = text;
        printers.push_back(std::move(info));
    }
    cupsFreeDests(count, dests);
    return printers;
}

std::optional<std::string> CupsBackend::DefaultPrinter() {
    const Session session(options_.Server);
    if (!session.Connected()) return std::nullopt;
    const char* name = cupsGetDefault2(session.Http());
    if (!name) return std::nullopt;
    return std::string(name);
}

// A failed query is not reported here: its error text is dropped and the list is simply empty.
std::vector<PaperForm> CupsBackend::ListForms(const std::string& printer) {
    return Session(options_.Server).Query(printer).Forms;
}

PrintResult CupsBackend::Print(const PrintJob& job) {
    if (job.Printer.empty()) return Failed("yazıcı seçilmemiş");
    const Session session(options_.Server);
    const PrinterState printer = session.Query(job.Printer);
    if (!printer.Known) return Failed("yazıcıya ulaşılamadı: '" + job.Printer + "' (" + printer.Error + ")");
    // Matched before the stopped and accepting checks so that those failures can name the form.
    const std::optional<PaperForm> form = PrintBackends::MatchForm(printer.Forms, job.Paper);
    if (!form) return Failed(PrintBackends::NoFormDetail(printer.Forms, job.Paper));
    if (printer.State == IPP_PSTATE_STOPPED) return Failed("yazıcı durdurulmuş: '" + job.Printer + "'", form);
    if (!printer.Accepting) return Failed("yazıcı iş kabul etmiyor: '" + job.Printer + "'", form);

    // The page is built at the form's size, the sheet turned onto it when the form
    // only matches turned, so no part of the sheet falls off the paper.
    const bool turned = PrintBackends::IsTurned(*form, job.Paper);
    std::vector<uint8_t> pdf;
    try {
        // Built before any job exists, so a page that cannot be prepared leaves nothing on the
        // printer.
        pdf = FormPage::Pdf(job.File, job.Paper, *form, turned, job.Title);
    } catch (const InvalidDataError&) {
        // Bad input goes to the caller as an exception, while other errors become a failed result.
        // This handler has to stay ahead of the general one, which would otherwise take both.
        throw;
    } catch (const Error& error) {
        return Failed(error.what(), form);
    }
    return SendJob(session, job, *form, turned, pdf, options_.JobTimeout);
}

}  // namespace velmaro::print
