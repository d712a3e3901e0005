/*
 * Serves the archive window by combining the container's job archive with the static
 * ArchiveService functions, which work from a job row alone. Searching, deleting, placing and
 * repairing go through OpenedArchive() and use its result directly. Get, AddDelivery and the test
 * sequence ask Archive() instead and deal with a missing archive themselves: an empty result, an
 * exception and false. Reopen opens the archive again from the current settings, and later calls
 * fetch the archive anew from the container.
 */
#include "app/workflow/ArchiveAccess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

#include "app/common/Log.h"
#include "app/workflow/Conversions.h"
#include "base/Errors.h"
#include "base/Stopwatch.h"

namespace velmaro::app::workflow {
namespace fs = std::filesystem;

// An empty result means the archive is open; otherwise the text is the reason, with a general one
// when the container recorded none.
std::optional<std::string> ArchiveAccess::Closed() const {
    if (services_.Archive()) return std::nullopt;
    return services_.ArchiveError().value_or("arşiv açık değil");
}

vm::ArchiveSearch ArchiveAccess::Search(const archive::ArchiveQuery& query) {
    // The local shared pointer holds one archive for the whole call, so rows, count and base
    // belong together even if the container opens another meanwhile.
    const std::shared_ptr<archive::JobArchive> archive = services_.OpenedArchive();
    const Stopwatch watch;
    vm::ArchiveSearch found;
    found.Rows = archive->Search(query);
    // Read before Count and ArchiveBase, so the time covers the search alone.
    found.Ms = watch.ElapsedMs();
    found.Count = archive->Count();
    found.Base = archive->ArchiveBase();
    return found;
}

QImage ArchiveAccess::Thumbnail(const archive::JobRow& row) {
    const auto picture = ArchiveService::Thumbnail(row);
    return picture ? Conversions::ToImage(*picture) : QImage();
}

QImage ArchiveAccess::CardPhoto(const fs::path& folder) {
    std::vector<fs::path> photos;
    std::error_code none;
    // With the error code, a missing or unreadable folder yields an empty range instead of an
    // exception, and the result is then a null image. The extension must be exactly ".jpg" in
    // lower case.
    for (const auto& entry : fs::directory_iterator(folder, none))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg") photos.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the chosen photo repeatable. The order is
    // textual: "10.jpg" comes before "2.jpg".
    std::sort(photos.begin(), photos.end());
    return photos.empty() ? QImage() : QImage(QString::fromStdString(photos.front().string()));
}

app::OutputResult ArchiveAccess::Reprint(const archive::JobRow& row, const PackageDef& package, int copies, bool toPdf,
                                         const std::optional<std::string>& printer) {
    return ArchiveService::Reprint(row, package, copies, toPdf, printer);
}

bool ArchiveAccess::DeleteJob(const archive::JobRow& row, const std::string& reason) {
    const bool reached = services_.OpenedArchive()->DeleteJob(row, reason);
    // Runs after the deletion whatever it returned, but an exception from DeleteJob leaves the
    // cached picture in place.
    ArchiveService::ForgetThumbnail(row.JobNo);
    return reached;
}

std::optional<archive::JobRow> ArchiveAccess::Get(const std::string& jobNo) {
    const std::shared_ptr<archive::JobArchive> archive = services_.Archive();
    return archive ? archive->Get(jobNo) : std::nullopt;
}

ArchiveService::JobDetail ArchiveAccess::Detail(const archive::JobRow& row) {
    return ArchiveService::Detail(row);
}

std::string ArchiveAccess::Placement(const archive::JobRow& row) {
    return services_.OpenedArchive()->Placement(row);
}

void ArchiveAccess::OpenFolder(const fs::path& folder) {
    ArchiveService::OpenFolder(folder);
}

std::vector<PackageDef> ArchiveAccess::Packages() {
    return services_.Packages.Packages();
}

std::vector<std::string> ArchiveAccess::PrinterNames() {
    std::vector<std::string> names;
    auto& printers = services_.Printers;
    // Waiting on a future without a shared state is undefined, so valid() comes first. The zero
    // timeout only polls, so the caller is not held up while the printers are still being listed;
    // it gets an empty list and may ask again later.
    if (!printers.valid() || printers.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return names;
    try {
        // get() rethrows an exception stored by the listing, which also ends in an empty list.
        for (const auto& p : printers.get())
            names.push_back(p.Name);
    } catch (const std::exception&) {
    }
    return names;
}

std::optional<std::string> ArchiveAccess::SavedPrinter() {
    return services_.Settings.Printer;
}

vm::ArchiveOpened ArchiveAccess::Reopen() {
    const std::optional<archive::StartupReport> report = services_.OpenArchive();
    const AppSettings& settings = services_.Settings;
    // Indexed by the numeric value of BufferPolicy, so the names must keep the order of its
    // enumerators, and a new policy needs its entry here.
    static const char* const policies[] = {"DeleteAfterVerify", "Fifo", "Keep"};
    Log::Write("arşiv ayarı değişti: " + settings.ArchiveRoot + " · " +
               policies[static_cast<int>(settings.BufferPolicy)]);
    vm::ArchiveOpened opened;
    // Read after OpenArchive, so it reflects this attempt. The base falls back to the configured
    // root when there is no report or the report names no base.
    opened.Error = services_.ArchiveError();
    opened.Base = report && report->ArchiveBase ? *report->ArchiveBase : settings.ArchiveRoot;
    return opened;
}

archive::RepairReport ArchiveAccess::Repair() {
    return services_.OpenedArchive()->Repair();
}

std::vector<ArchiveService::DigitalFile> ArchiveAccess::PrepareDigital(const archive::JobRow& row,
                                                                       const std::string& specId, int quality,
                                                                       bool withPng, const std::string& subFolder) {
    return ArchiveService::PrepareDigital(row, specId, quality, withPng, subFolder);
}

void ArchiveAccess::AddDelivery(const archive::JobRow& row, const archive::DeliveryEntry& entry) {
    const std::shared_ptr<archive::JobArchive> archive = services_.Archive();
    if (!archive) throw InvalidOperationError("arşiv açık değil");
    // The row is read again so the entry is added to the job's current record rather than the
    // caller's possibly older copy, which serves only when the job is not found.
    archive->AddDelivery(archive->Get(row.JobNo).value_or(row), entry);
}

// The extra sequence's work on the archive's newest job matching "deneme":
// reprints as PDF for its own package and two common ones, then the digital
// files of the biometric photo, each logged. Without an archive or such a job
// there is nothing to do.
bool ArchiveAccess::ExerciseTestJob() {
    const std::shared_ptr<archive::JobArchive> archive = services_.Archive();
    if (!archive) return false;
    archive::ArchiveQuery query;
    query.Text = "deneme";
    const std::vector<archive::JobRow> rows = archive->Search(query);
    if (rows.empty()) return false;
    const archive::JobRow& row = rows.front();
    const std::vector<PackageDef> packages = services_.Packages.Packages();
    // A job without a package gives an empty name, and a name that matches no package is skipped.
    // A job whose own package is one of the two common ones is reprinted for it twice.
    for (const std::string& name :
         {row.Package.value_or(""), std::string("6'lı Vesikalık"), std::string("8'li Schengen")}) {
        const auto package =
            std::find_if(packages.begin(), packages.end(), [&](const PackageDef& p) { return p.Name == name; });
        if (package == packages.end()) continue;
        // A package the job cannot be reprinted for (its photo fails the
        // package's gate) is a failed reprint, and the sequence goes on.
        app::OutputResult result;
        // On an exception the default result keeps its state and takes the message, so the log
        // line below covers both outcomes.
        try {
            result = ArchiveService::Reprint(row, *package, 1, true, std::nullopt);
        } catch (const std::exception& e) {
            result.Message = e.what();
        }
        Log::Write("otomatik tekrar baskı " + package->Id + ": " + (result.Ok ? "True" : "False") + " " +
                   result.Message + " " + std::to_string(std::llround(result.Ms)) + " ms");
    }
    // Reads the record again after the reprints, so the digital files start from its current
    // state. If the job is gone, the result is still true because the reprint step has run.
    const std::optional<archive::JobRow> fresh = archive->Get(row.JobNo);
    if (!fresh) return true;
    std::string entries;
    for (const ArchiveService::DigitalFile& file :
         ArchiveService::PrepareDigital(*fresh, "tr-biometric", 0, false, "otomatik")) {
        if (!entries.empty()) entries += ", ";
        entries += file.Label + " " + std::to_string(file.W) + "x" + std::to_string(file.H) + " " +
                   std::to_string(file.Bytes / 1024) + " KB";
    }
    Log::Write("otomatik dijital hazırlık: " + entries);
    return true;
}

}  // namespace velmaro::app::workflow
