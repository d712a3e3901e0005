/*
 * Takes a job from a source frame to filed results, over the archive and the processor. Opening
 * creates the archive job and copies the frame into its folder; processing works in a scratch
 * folder and copies the results over; resuming rebuilds the same JobContext from that folder, and
 * cancelling ends the job and then gives its number back. The JobContext carries the state between
 * these calls, and its Row is the record the archive stores. Files reach the job folder before the
 * record that names them is updated, and relative names are checked before they become paths in
 * it.
 */
#include "app/services/JobService.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "app/common/Fmt.h"
#include "app/common/Log.h"
#include "app/services/AfterDone.h"
#include "app/services/AppServices.h"
#include "app/services/JobWorkFolder.h"
#include "app/services/LanService.h"
#include "archive/AtomicFile.h"
#include "archive/JobFolderFiles.h"
#include "archive/JobState.h"
#include "archive/JobTree.h"
#include "archive/Sqlite.h"
#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "base/WholeFile.h"
#include "core/compose/Compliance.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/import/Importer.h"
#include "core/pipeline/OutputFolder.h"

namespace velmaro::app {
namespace fs = std::filesystem;
using JobFiles = archive::JobFolderFiles;
namespace {

// The three kinds that Filed gives out. Process drops entries of these kinds before it lists the
// new ones, so a second run does not list a file twice, while entries of another kind stay in the
// record.
bool IsFiledKind(const archive::JobOutput& output) {
    return output.Kind == "ana" || output.Kind == "cikti" || output.Kind == "uyum";
}

// Where a file of the processor's output folder goes in the job folder, and as what.
archive::JobOutput Filed(const std::string& name) {
    // The size test comes first because the subtraction is unsigned: for a name shorter than the
    // suffix it would wrap round, and compare would throw std::out_of_range.
    const auto endsWith = [&](std::string_view suffix) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (name == pipeline::OutputFolder::MasterFile) return {JobFiles::Master, "ana", std::nullopt, ""};
    if (name == pipeline::OutputFolder::RecipeFile) {
        return {JobFiles::MasterRecipe, "ana", std::nullopt, ""};
    }
    // Has to stand before the last return, which takes whatever is left: a report reaching it
    // would be filed as "cikti".
    if (endsWith("_uyum.json") || endsWith("_uyum.txt")) {
        return {JobFiles::Output(name), "uyum", std::nullopt, ""};
    }
    // The third field is the part before the first '_' or '.': "abc_x.jpg" and "abc.jpg" both give
    // "abc". A name with neither is taken whole, because find_first_of then returns npos.
    return {JobFiles::Output(name), "cikti", name.substr(0, name.find_first_of("_.")), ""};
}

pipeline::ProcessOptions OptionsFor(const JobContext& job, pipeline::Processor& processor, const fs::path& workFolder) {
    pipeline::ProcessOptions options;
    options.Specs = job.Package.SpecIds();
    options.OutDir = workFolder.string();
    MatteOptions matte;
    std::error_code ignored;
    // Switched on just when the processor's store has "vitmatte-s" on disk. With the error_code
    // overload a lookup that fails counts as absent instead of throwing.
    matte.HairPlusAuto = fs::exists(processor.Pool().Store().PathOf("vitmatte-s"), ignored);
    options.Matte = matte;
    options.MasterMaxHeadPx = 900;
    options.MasterTopHeads = 0.3;
    options.MasterBottomHeads = 1.6;
    options.MasterWidthHeads = 2.4;
    options.WriteMaster = true;
    options.WriteOutputs = true;
    options.AllowRedGate = false;
    options.AutoOrient = true;
    options.KeepEditBase = true;
    return options;
}

// The card session's decode is held, not copied: its pixels stay counted against
// the session's memory budget while the job uses them.
std::shared_ptr<const imports::ImportResult> LoadSource(const JobContext& job, ImportSession* session) {
    if (session != nullptr && session->Frames().contains(job.SourcePath)) {
        // Done before Wait, so that this thread does not block behind the decodes queued ahead of
        // it.
        session->Queue().Prioritize(job.SourcePath);
        return session->Queue().Get(job.SourcePath)->Wait();
    }
    // Reads the copy in the job folder, not SourcePath, so the job can go on when the original is
    // no longer there.
    return std::make_shared<const imports::ImportResult>(
        imports::Importer::Load(JobService::FileInJob(job.Folder, JobFiles::Source(job.SourceName))));
}

// Process asks this between its steps. The token is not handed to the processor, so a stop
// requested while that runs takes effect when it returns.
void ThrowIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw OperationCancelledError();
}

// The processor's files in name order, so the record lists them the same way
// on every file system.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    // The iterator gives no fixed order, hence the sort below. Subfolders are neither listed nor
    // entered, and a folder that does not exist throws.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A job whose source never arrived is taken back: no empty draft stays in the
// index and a family member's number can be opened again. A failure here is
// only logged; the opening's own error is the one the caller sees.
void TakeBack(archive::JobArchive& archive, const std::string& number, const std::string& why) {
    try {
        // The row is read back from the index, so a number without one is passed over without an
        // error.
        if (const std::optional<archive::JobRow> row = archive.Get(number))
            archive.DeleteJob(*row, "açılamadı, geri alındı: " + why);
    } catch (const std::exception& error) {
        Log::Write("açılamayan iş " + number + " geri alınamadı: " + error.what());
    }
}

}  // namespace

std::string OutputResult::ToText() const {
    return "OutputResult { Ok = " + std::string(Ok ? "True" : "False") + ", Message = " + Message +
           ", File = " + File.value_or("") + ", Ms = " + std::to_string(Ms) + " }";
}

fs::path JobService::FileInJob(const fs::path& folder, const std::string& relative) {
    const fs::path rel(relative);
    // A test on the text alone. A backslash is refused on every system because Windows takes it as
    // a separator, and a NUL because system calls would end the name there.
    bool plain = !relative.empty() && rel.is_relative() && !rel.has_root_name() &&
                 relative.find('\\') == std::string::npos && relative.find('\0') == std::string::npos;
    // Looks at whole parts: "a/../b" is refused although it would end inside the folder, while
    // "..a" passes as an ordinary name.
    for (const fs::path& part : rel)
        plain = plain && part != "." && part != "..";
    const fs::path file = folder / rel;
    // IsInside gets the joined path, and only for a name that passed the text test, which cannot
    // see where a link leads.
    if (!plain || !archive::JobTree::IsInside(folder, file)) {
        throw InvalidDataError("iş klasörünün dışını gösteren ad: " + relative);
    }
    return file;
}

JobContext JobService::Open(const PackageDef& package, int32_t copies, const std::string& sourcePath,
                            const std::optional<std::string>& family, std::optional<int32_t> subIndex) {
    const std::shared_ptr<archive::JobArchive> archive = services_.OpenedArchive();
    // A person's number needs both values: family "A-B-7" with subIndex 2 gives "A-B-7-2". If one
    // is missing, a new number is reserved.
    const std::string number =
        family && subIndex ? *family + "-" + std::to_string(*subIndex) : services_.ReserveNumber().ToString();
    archive::JobArchive::CreatedJob created = archive->CreateJob(number, package.ToRecord(copies), family);
    JobContext job;
    job.No = number;
    job.Family = family;
    job.Row = std::move(created.Tarif);
    job.Folder = std::move(created.Folder);
    job.Package = package;
    job.Copies = copies;
    job.SourcePath = sourcePath;
    // Only the file name is kept, so the folders of the source path do not enter the job folder.
    job.SourceName = fs::path(sourcePath).filename().string();

    const std::string frame = JobFiles::Source(job.SourceName);
    // The job already exists in the archive here, so a failed copy or update has to take it back
    // first. The bare throw then passes the first error on with its own type.
    try {
        const fs::path copy = FileInJob(job.Folder, frame);
        fs::create_directories(copy.parent_path());
        const std::string sha = archive::AtomicFile::CopyVerified(sourcePath, copy);
        // Added after the verified copy, so the record does not name a frame that failed to
        // arrive.
        job.Row.Frames.push_back({frame, sha, std::nullopt});
        archive->Update(job.Row, job.Folder, archive::JobState::Draft, "kaynak kare kopyalandı: " + job.SourceName);
    } catch (const std::exception& error) {
        TakeBack(*archive, number, error.what());
        throw;
    }
    Log::Write("iş açıldı " + number + " → " + job.Folder.string());
    return job;
}

void JobService::Process(JobContext& job, ImportSession* session, std::stop_token stop) {
    const Stopwatch watch;
    const std::shared_ptr<archive::JobArchive> archive = services_.OpenedArchive();
    const std::shared_ptr<pipeline::Processor> processor = services_.Processor.get();
    const std::shared_ptr<const imports::ImportResult> imported = LoadSource(job, session);
    ThrowIfStopped(stop);

    // Lives until the end of the call, and its destructor removes the folder on return and on
    // exception alike. Whatever is to be kept must be copied out before that.
    const JobWorkFolder work(job.No);
    job.Result = processor->Process(imported->Path, *imported, OptionsFor(job, *processor, work.Path()));
    ThrowIfStopped(stop);

    const ProcessSummary& summary = job.Result->Summary;
    // Any status but "ok" leaves here before the outputs, the record or the archive are touched;
    // only Result and Error have changed. The status itself serves as the text when the processor
    // gave no error.
    if (summary.Status.Get() != "ok") {
        job.Error = summary.Status.Get() == "no-face" ? std::string("Karede yüz bulunamadı")
                                                      : summary.Error.value_or(summary.Status.Get());
        return;
    }
    for (const auto& [id, composed] : job.Result->Composed)
        job.Outputs.Set(id, composed.Image);
    for (const auto& [id, report] : job.Result->Reports)
        job.Compliance.Set(id, report);

    // Must get the same path that the processor was given above. That is the path of the loaded
    // import, which may be the job's copy and so differ from job.SourcePath.
    const fs::path outputs = pipeline::OutputFolder::For(work.Path(), imported->Path);
    std::erase_if(job.Row.Outputs, IsFiledKind);
    for (const fs::path& file : FilesIn(outputs)) {
        archive::JobOutput filed = Filed(file.filename().string());
        const fs::path target = FileInJob(job.Folder, filed.File);
        fs::create_directories(target.parent_path());
        // The hash belongs to the copy just made, and the entry joins the record only once its
        // file is in place.
        filed.Sha256 = archive::AtomicFile::CopyVerified(file, target);
        job.Row.Outputs.push_back(std::move(filed));
    }
    if (!job.Row.Frames.empty()) job.Row.Frames.front().RecipeFile = JobFiles::MasterRecipe;
    job.Row.Compliance = job.Worst();
    // Counts from the start of the call, so waiting for the decode and filing are included, but
    // not the archive update below. The TotalMs in the log line is the figure in the processor's
    // summary.
    job.Ms = watch.ElapsedMs();
    // Comes after the last copy: a run that breaks off while filing throws before this and leaves
    // the stored record as it was.
    archive->Update(job.Row, job.Folder, archive::JobState::Processed,
                    "işlendi " + Fmt::Sec(job.Ms) + " · uyum " + job.Worst());
    Log::Write("işlendi " + job.No + ": " + std::to_string(std::llround(summary.TotalMs)) + " ms (iş toplam " +
               std::to_string(std::llround(job.Ms)) + " ms), uyum " + job.Worst() + ", baskı izni " +
               (job.PrintAllowed() ? "True" : "False"));
}

JobContext JobService::Resume(const archive::JobRow& row) {
    const std::optional<fs::path> folder = services_.OpenedArchive()->FolderPath(row);
    if (!folder) throw IoError("iş klasörü bulunamadı: " + row.Folder);
    // The row only serves to find the folder; everything else is taken from the record kept there.
    archive::JobTarif record = archive::JobTarif::Load(*folder).Record;
    if (!record.Package) throw InvalidDataError("iş kaydında paket yok: " + record.JobNo);
    if (record.Frames.empty()) throw InvalidDataError("iş kaydında kaynak kare yok: " + record.JobNo);

    PackageDef package = PackageDef::FromRecord(*record.Package, services_.Packages.Packages());

    JobContext job;
    if (!record.Frames.empty()) {
        // The source is now the copy in the job folder. Its file name becomes SourceName, from
        // which LoadSource builds the relative path again.
        job.SourcePath = FileInJob(*folder, record.Frames.front().File).string();
        job.SourceName = fs::path(job.SourcePath).filename().string();
    }
    job.No = record.JobNo;
    job.Family = record.ParentJobNo;
    job.Folder = *folder;
    job.Package = std::move(package);
    job.Copies = record.Package->Copies;
    // Moved last, because the number, family and copies above are still read from it.
    job.Row = std::move(record);
    if (job.Row.State != archive::JobState::Processed) return job;

    std::error_code ignored;
    for (const std::string& id : job.Package.SpecIds()) {
        // The full photo is tried first and the preview only when the photo does not exist. The
        // first file found ends the search, so a preview cannot replace a photo.
        for (const std::string& name : {pipeline::OutputFolder::Photo(id), pipeline::OutputFolder::PreviewPhoto(id)}) {
            const fs::path photo = FileInJob(job.Folder, JobFiles::Output(name));
            if (!fs::exists(photo, ignored)) continue;
            try {
                imaging::Bitmap decoded = imports::Importer::LoadBitmap(photo).Image;
                if (decoded.Width > 0) job.Outputs.Set(id, std::move(decoded));
            } catch (const std::exception& error) {
                // A damaged photo is made again from the job's source copy: without
                // outputs the resumed job is processed anew.
                Log::Write("iş " + job.No + ": çıktı okunamadı, kaynaktan yeniden işlenecek: " + error.what());
                // Drops the photos already read as well: a partial set would pass for the outputs
                // of a finished job.
                job.Outputs = {};
                job.Compliance = {};
                return job;
            }
            break;
        }
        const std::optional<std::string> report =
            WholeFile::TryRead(FileInJob(job.Folder, JobFiles::Output(compose::ComplianceFiles::JsonName(id))));
        // Unlike a damaged photo, a missing report does not force new processing; the id is just
        // left without one.
        if (!report) continue;
        if (auto read = CoreJson::FromText<ComplianceReport>(*report)) job.Compliance.Set(id, std::move(*read));
    }
    return job;
}

CancelResult JobService::Cancel(JobContext& job, const std::string& reason) {
    const std::shared_ptr<archive::JobArchive> archive = services_.OpenedArchive();
    // On a copy: a cancel that fails must not leave the open job marked "iptal".
    archive::JobTarif record = job.Row;
    // These two error types become a failed result. Any other exception goes on to the caller,
    // with job.Row still unchanged.
    try {
        archive->Cancel(record, job.Folder, reason);
    } catch (const IoError& error) {
        Log::Write(std::string("iptal hatası: ") + error.what());
        return {false, std::string("iptal hatası: ") + error.what()};
    } catch (const archive::SqliteError& error) {
        Log::Write(std::string("iptal hatası: ") + error.what());
        return {false, std::string("iptal hatası: ") + error.what()};
    }
    job.Row = std::move(record);
    // A person of a family keeps the family's number on the LAN.
    const std::shared_ptr<LanService> lan = services_.Lan();
    // The number is given back only after the archive has recorded the cancel; released earlier,
    // it could be handed out while its job still stood.
    if (lan && !job.Family) AfterDone("iç ağ numarası bırakılamadı", [&] { lan->Released(job.No); });
    Log::Write("iş iptal " + job.No + ": " + reason);
    return {};
}

}  // namespace velmaro::app
