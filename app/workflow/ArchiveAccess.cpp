#include "app/workflow/ArchiveAccess.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "app/workflow/Conversions.h"
#include "archive/VelmaroPaths.h"
#include "base/Errors.h"

namespace velmaro::app::workflow {
namespace fs = std::filesystem;

std::shared_ptr<archive::JobArchive> ArchiveAccess::Open() const {
    std::shared_ptr<archive::JobArchive> archive = services_.Archive();
    if (!archive) throw InvalidOperationError(services_.ArchiveError().value_or("arşiv açık değil"));
    return archive;
}

std::optional<std::string> ArchiveAccess::Closed() const {
    if (services_.Archive()) return std::nullopt;
    return services_.ArchiveError().value_or("arşiv açık değil");
}

vm::ArchiveSearch ArchiveAccess::Search(const archive::ArchiveQuery& query) {
    const std::shared_ptr<archive::JobArchive> archive = Open();
    const auto started = std::chrono::steady_clock::now();
    vm::ArchiveSearch found;
    found.Rows = archive->Search(query);
    found.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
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
    for (const auto& entry : fs::directory_iterator(folder, none))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg") photos.push_back(entry.path());
    std::sort(photos.begin(), photos.end());
    return photos.empty() ? QImage() : QImage(QString::fromStdString(photos.front().string()));
}

app::OutputResult ArchiveAccess::Reprint(const archive::JobRow& row, const PackageDef& package, int copies, bool toPdf,
                                         const std::optional<std::string>& printer) {
    return ArchiveService::Reprint(row, package, copies, toPdf, printer);
}

bool ArchiveAccess::DeleteJob(const archive::JobRow& row, const std::string& reason) {
    const bool reached = Open()->DeleteJob(row, reason);
    // The number names a file of the data folder only when it is one plain name.
    std::error_code ignored;
    const fs::path cached = fs::path(row.JobNo + ".jpg");
    if (cached.filename() == cached && row.JobNo.find("..") == std::string::npos)
        fs::remove(archive::VelmaroPaths::Dir() / "kucuk" / cached, ignored);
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
    return Open()->Placement(row);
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
    if (!printers.valid() || printers.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return names;
    try {
        for (const auto& p : printers.get())
            names.push_back(p.Name);
    } catch (const std::exception&) {
    }
    return names;
}

std::optional<std::string> ArchiveAccess::SavedPrinter() {
    return services_.Settings.Printer;
}

std::pair<int, int> ArchiveAccess::WindowSize() {
    return {services_.Args.Width, services_.Args.Height};
}

}  // namespace velmaro::app::workflow
