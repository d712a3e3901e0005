/*
 * Copies finished jobs from the local buffer to the archive, checks them by SHA-256 and frees
 * buffer space as the policy allows. Pass drives it: it empties the trash, finds the archive,
 * queues the jobs, runs CopyJob on each and ends with ApplyPolicy. The marker that CopyJob writes
 * last links the two halves: Queue leaves out a job whose marker still fits, and ApplyPolicy
 * deletes no job without one. ArchivePlace guards the steps between, so that a disk swapped during
 * a pass ends it.
 */
#include "mover/Mover.h"

#include <algorithm>
#include <map>

#include "archive/AtomicFile.h"
#include "archive/BufferPolicyNames.h"
#include "archive/JobState.h"
#include "archive/JobTarif.h"
#include "archive/JobTree.h"
#include "archive/MoverMarker.h"
#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "platform/RandomId.h"

namespace velmaro::mover {
namespace {

namespace fs = std::filesystem;
using archive::AtomicFile;
using archive::JobTarif;

// A prefix test on the file name, so the record's side files count too, in subfolders as well.
bool IsRecordFile(const fs::path& file) {
    return file.filename().string().starts_with(JobTarif::FileName);
}

// Folds ASCII letters, as case-insensitive archive file systems (vfat, exFAT,
// SMB shares) at least do.
std::string FoldedCase(const fs::path& relative) {
    // A/Photo.JPG and a/photo.jpg both become a/photo.jpg.
    std::string text = relative.generic_string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// On a case-insensitive archive such names lead to one file, and the second copy would replace the
// first.
void RefuseCaseTwins(const std::vector<fs::path>& files, const fs::path& folder) {
    std::map<std::string, fs::path> seen;
    for (const fs::path& file : files) {
        fs::path relative = file.lexically_relative(folder);
        // When the key is taken, emplace keeps the first path, so the error can name both files.
        auto [it, added] = seen.emplace(FoldedCase(relative), relative);
        if (!added) {
            throw InvalidDataError("yalnız büyük/küçük harfle ayrılan dosya adları arşivde çakışır: " +
                                   it->second.generic_string() + ", " + relative.generic_string());
        }
    }
}

// An unreadable size counts as 0; the sizes feed totals and status, while verification rests on
// hashes.
std::int64_t FileSize(const fs::path& file) {
    std::error_code error;
    auto size = fs::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// A job folder's record creation time; nothing when the record is unusable.
std::optional<JobTarif::Loaded> LoadRecord(const fs::path& folder) {
    try {
        return JobTarif::Load(folder);
    } catch (const Error&) {
        return std::nullopt;
    }
}

template <typename Entry>
void SortOldestFirst(std::vector<std::pair<DateTimeOffset, Entry>>& entries) {
    // UtcTicks compares instants, so records written with different UTC offsets still sort by real
    // age; equal times keep the order in which they were visited.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first.UtcTicks() < b.first.UtcTicks(); });
}

// Leftovers of an interrupted identity write in the archive base itself; job
// folders are cleaned when their job is copied.
void RemoveTempsBeside(const fs::path& base) {
    std::error_code error;
    // Only the top level is read. The error_code forms do not throw, so a failed cleanup ends
    // quietly and does not stop the pass.
    for (fs::directory_iterator it(base, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && AtomicFile::IsTempName(it->path())) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

// bufferTree_ is absolute, so a later change of working directory does not move it. It reads
// options_ after the parameter was moved from, so options_ has to be declared before it.
Mover::Mover(archive::MoverOptions options, platform::FileOps& ops, VolumeLookup volumes)
    : options_(std::move(options)), ops_(ops), volumes_(std::move(volumes)), files_(ops),
      bufferTree_(fs::absolute(options_.BufferDir) / archive::ArchiveRoot::BaseName) {
    status_.Policy = archive::BufferPolicyNames::Label(options_.Policy, options_.FifoQuotaBytes);
}

archive::MoverStatus Mover::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<fs::path> Mover::ResolveTarget(const archive::VolumeSource& volumes) {
    if (!options_.Root) {
        return std::nullopt;
    }
    const fs::path root(*options_.Root);
    // An empty slot of an unplugged disk is the system disk: never an archive.
    if (root.empty() || archive::ArchiveRoot::OnUnmountedSlot(root, volumes)) {
        return std::nullopt;
    }
    auto target = archive::ArchiveRoot::Resolve(root, options_.ArchiveId, volumes);
    // The check on root says nothing about the path that Resolve returned, so that path is checked
    // as well.
    if (target && archive::ArchiveRoot::OnUnmountedSlot(*target, volumes)) {
        return std::nullopt;
    }
    // A new archive is started only when no archive id is configured. With an id set, an
    // unresolved target means the expected archive is absent, and a new one would take the jobs to
    // the wrong disk.
    if (!target && !options_.ArchiveId && archive::ArchiveRoot::SafeExists(root)) {
        archive::ArchiveRoot::Init(root, "");
        target = root / archive::ArchiveRoot::BaseName;
    }
    return target;
}

// Returns the number of jobs that went through CopyJob, or -1 as soon as anything failed: three
// good jobs and one bad one give -1.
int Mover::Pass(std::stop_token stop) {
    int count = 0;
    bool failed = false;
    try {
        // Remains of a DeleteJob that moved a job here but did not finish removing it.
        files_.RemoveTree(bufferTree_ / TrashName);
        auto target = ResolveTarget(volumes_());
        std::optional<ArchivePlace> place;
        if (target) {
            RemoveTempsBeside(*target);
            // Taken once and used for the rest of the pass. A base that cannot be examined is
            // treated like an archive that is offline.
            place = ArchivePlace::Take(*target);
            if (!place) {
                target.reset();
            }
        }
        // Decides whose markers count: the id of the archive found, else the configured one. With
        // neither, a marker from any archive is accepted.
        const std::optional<std::string> archiveId = place ? std::optional(place->Id()) : options_.ArchiveId;
        std::vector<QueuedJob> queue = Queue(archiveId);
        Update([&](archive::MoverStatus& status) {
            status.TargetOnline = target.has_value();
            status.Target = target ? std::optional<std::string>(target->string()) : options_.Root;
            status.QueuedJobs = static_cast<std::int32_t>(queue.size());
            status.QueuedBytes = 0;
            for (const QueuedJob& job : queue) {
                status.QueuedBytes += job.Bytes;
            }
        });
        if (place) {
            std::optional<std::string> lastError;
            for (const QueuedJob& job : queue) {
                // A stop takes effect between jobs; the job being copied is finished first.
                if (stop.stop_requested()) {
                    break;
                }
                Update([&](archive::MoverStatus& status) { status.CurrentJob = job.Folder.filename().string(); });
                const Stopwatch watch;
                try {
                    CopyJob(job.Folder, *place);
                } catch (const ArchiveOfflineError&) {
                    throw;  // no later job can go there either
                } catch (const std::exception& error) {
                    // Recorded, and the next job still gets its turn.
                    failed = true;
                    lastError = job.Folder.filename().string() + ": " + error.what();
                    Update([&](archive::MoverStatus& status) {
                        status.LastError = lastError;
                        status.LastErrorAt = DateTimeOffset::Now();
                    });
                    continue;
                }
                double seconds = watch.ElapsedMs() / 1000;
                ++count;
                Update([&](archive::MoverStatus& status) {
                    // The time covers hashing and checking as well as copying. The lower limit of
                    // 0.001 s keeps the division away from zero: 5,000,000 bytes in 2 s give
                    // 2,500,000.
                    status.BytesPerSec = static_cast<double>(job.Bytes) / std::max(seconds, 0.001);
                    status.VerifiedJobs += 1;
                    // Lowered only on success, so a failed job remains in the queue figures.
                    status.QueuedJobs -= 1;
                    status.QueuedBytes -= job.Bytes;
                    status.Updated = DateTimeOffset::Now();
                });
            }
            Update([&](archive::MoverStatus& status) {
                status.CurrentJob.reset();
                // An earlier error stays visible until a pass reaches this point without a failed
                // job; a pass without an archive does not get here.
                if (!failed) {
                    status.LastError.reset();
                    status.LastErrorAt.reset();
                }
            });
            // After a stop request no deleting is started.
            if (!stop.stop_requested()) {
                ApplyPolicy(*place);
            }
        }
    } catch (const ArchiveOfflineError& error) {
        // Stands before the handler for Error so that a lost archive also turns TargetOnline off.
        failed = true;
        Update([&](archive::MoverStatus& status) {
            status.TargetOnline = false;
            status.LastError = error.what();
            status.LastErrorAt = DateTimeOffset::Now();
            status.CurrentJob.reset();
        });
    } catch (const Error& error) {
        failed = true;
        Update([&](archive::MoverStatus& status) {
            status.LastError = error.what();
            status.LastErrorAt = DateTimeOffset::Now();
            status.CurrentJob.reset();
        });
    }
    // Measured after the policy ran, so jobs it deleted are no longer counted.
    std::int64_t bufferBytes = DirBytes(bufferTree_);
    Update([&](archive::MoverStatus& status) {
        status.BufferBytes = bufferBytes;
        status.Updated = DateTimeOffset::Now();
    });
    return failed ? -1 : count;
}

std::vector<QueuedJob> Mover::Queue(const std::optional<std::string>& archiveId) const {
    std::vector<std::pair<DateTimeOffset, QueuedJob>> found;
    VisitJobFolders([&](const fs::path& folder) {
        try {
            auto loaded = LoadRecord(folder);
            // A job whose marker names another archive is not verified for this one, so changing
            // the archive queues it again.
            if (!loaded || !archive::JobState::IsDone(loaded->Record.State) || IsVerified(folder, archiveId)) {
                return;
            }
            QueuedJob job{folder, 0};
            for (const fs::path& file : Files(folder)) {
                job.Bytes += FileSize(file);
            }
            found.emplace_back(loaded->Record.Created, std::move(job));
        } catch (const Error&) {
            // An unreadable folder is skipped; the others are still queued.
        }
    });
    SortOldestFirst(found);
    std::vector<QueuedJob> queue;
    for (auto& entry : found) {
        queue.push_back(std::move(entry.second));
    }
    return queue;
}

std::vector<fs::path> Mover::Files(const fs::path& folder) const {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        // A link to a file elsewhere is no file of the job.
        if (!fs::is_regular_file(it->symlink_status(typeError)) || AtomicFile::IsTempName(it->path()) ||
            it->path().filename() == archive::Mover::MarkerFileName) {
            continue;
        }
        files.push_back(it->path());
    }
    // An error ends the loop above and is raised here. A list cut short must not pass for the
    // whole job, or CopyJob would mark it as verified with files missing.
    if (error) {
        throw IoError("iş klasörü okunamadı (" + error.message() + "): " + folder.string());
    }
    return files;
}

bool Mover::IsVerified(const fs::path& folder, const std::optional<std::string>& archiveId) const {
    auto marker = archive::Mover::ReadMarker(folder);
    if (!marker || (archiveId && marker->ArchiveId != *archiveId)) {
        return false;
    }
    // The marker holds the hash of the record that was copied. A record changed since then no
    // longer matches, and the job is queued again. Other files are not looked at here;
    // ArchiveMatchesLocal compares them before a deletion.
    return AtomicFile::Sha256FileOrNull(folder / JobTarif::FileName, ops_) == marker->TarifSha;
}

void Mover::CopyJob(const fs::path& folder, const ArchivePlace& place) {
    place.Confirm();
    // The path below the buffer tree is kept: year/week/job lands at year/week/job below the
    // archive base.
    const fs::path copy = place.Base() / folder.lexically_relative(bufferTree_);
    std::vector<fs::path> files = Files(folder);
    // The record files come last, the record before its side file as they are
    // saved: an archive copy with the record has every other file already.
    auto records =
        std::stable_partition(files.begin(), files.end(), [](const fs::path& file) { return !IsRecordFile(file); });
    // Sorting puts a name before any longer name that begins with it, so the record precedes its
    // side file.
    std::sort(records, files.end());
    RefuseCaseTwins(files, folder);
    // Leftovers of an interrupted earlier copy of this job.
    AtomicFile::CleanTemps(copy, ops_);
    std::string recordHash;
    std::int64_t bytes = 0;
    for (const fs::path& file : files) {
        const fs::path relative = file.lexically_relative(folder);
        const fs::path destination = copy / relative;
        std::string hash = AtomicFile::Sha256File(file, ops_);
        place.Confirm();
        // A destination that already has the right content is left as it is, so an interrupted
        // copy resumes where it ended. Otherwise the copy must yield the hash read just before; a
        // different one means the source changed in between.
        if (AtomicFile::Sha256FileOrNull(destination, ops_) != hash &&
            AtomicFile::CopyVerified(file, destination, ops_) != hash) {
            throw IoError("kaynak kopyalama sırasında değişti: " + file.string());
        }
        if (relative == JobTarif::FileName) {
            recordHash = hash;  // the record that really is in the archive now
        }
        bytes += FileSize(file);
    }
    // The files were verified where the archive was: it must still be there.
    place.Confirm();
    archive::MoverMarker marker{DateTimeOffset::Now(), place.Id(), recordHash, static_cast<std::int32_t>(files.size()),
                                bytes};
    // Written only after all files passed. An interruption before this line leaves no new marker,
    // and a job without a valid one is queued again. Files leaves the marker out, so it is not
    // copied itself.
    AtomicFile::WriteVerified(folder / archive::Mover::MarkerFileName, archive::Mover::MarkerJson(marker), ops_);
}

bool Mover::ArchiveMatchesLocal(const fs::path& folder, const fs::path& copy) const {
    std::vector<fs::path> files = Files(folder);
    try {
        // Two such names could be compared with the same archive file and both match, although
        // only one was stored. The answer is no, and the job stays local.
        RefuseCaseTwins(files, folder);
    } catch (const InvalidDataError&) {
        return false;
    }
    for (const fs::path& file : files) {
        auto local = AtomicFile::Sha256FileOrNull(file, ops_);
        // An unreadable local file is tested by itself, because two missing hashes would compare
        // as equal. Extra files in the archive do not matter.
        if (!local || AtomicFile::Sha256FileOrNull(copy / file.lexically_relative(folder), ops_) != local) {
            return false;
        }
    }
    return true;
}

void Mover::DeleteJob(const fs::path& folder) {
    if (!IsPlainJobFolder(folder)) {
        throw IoError("iş klasörüne bağlantı üzerinden ulaşılıyor: " + folder.string());
    }
    const fs::path trash = bufferTree_ / TrashName;
    files_.CreateFolders(trash);
    // The random part keeps apart jobs of the same folder name from different weeks.
    const fs::path moved = trash / (folder.filename().string() + "." + platform::RandomId::GuidDigits());
    // Moved out of its place before it is removed: an interrupted removal leaves its remains in
    // the trash, not a half-empty folder where the job was.
    files_.MoveNoReplace(folder, moved);
    files_.RemoveTree(moved);
}

void Mover::ApplyPolicy(const ArchivePlace& place) {
    if (options_.Policy == archive::BufferPolicy::Keep) {
        return;
    }
    const fs::path& target = place.Base();
    const std::string archiveId = place.Id();
    struct Candidate {
        fs::path Folder;
        std::int64_t Bytes = 0;
    };
    std::vector<std::pair<DateTimeOffset, Candidate>> candidates;
    VisitJobFolders([&](const fs::path& folder) {
        try {
            auto marker = archive::Mover::ReadMarker(folder);
            auto loaded = LoadRecord(folder);
            // A candidate needs a marker for this archive, an unchanged local record and the same
            // record in the archive. This is the cheap test; the full comparison waits until the
            // job's turn to be deleted.
            if (!marker || !loaded || !IsVerified(folder, archiveId) ||
                AtomicFile::Sha256FileOrNull(target / folder.lexically_relative(bufferTree_) / JobTarif::FileName,
                                             ops_) != marker->TarifSha) {
                return;
            }
            candidates.emplace_back(loaded->Record.Created, Candidate{folder, DirBytes(folder)});
        } catch (const Error&) {
            // Skipped: it stays local.
        }
    });
    SortOldestFirst(candidates);
    std::int64_t total = DirBytes(bufferTree_);
    for (const auto& [created, candidate] : candidates) {
        // With a quota of 100 GB, a total of 120 and oldest jobs of 15 and 10, both go (105, then
        // 95) and the loop ends. A policy other than Keep and Fifo goes through all candidates.
        if (options_.Policy == archive::BufferPolicy::Fifo && options_.FifoQuotaBytes >= total) {
            break;
        }
        // The archive copy was compared on the volume the pass verified.
        place.Confirm();
        // Confirm stays outside this try: ArchiveOfflineError is an IoError, and the handler below
        // would swallow it and go on to the next deletion.
        try {
            if (!ArchiveMatchesLocal(candidate.Folder, target / candidate.Folder.lexically_relative(bufferTree_))) {
                continue;  // kept, and the next candidate has to make the room
            }
            DeleteJob(candidate.Folder);
            // Uses the size measured when the candidate was collected; the tree is not walked
            // again.
            total -= candidate.Bytes;
            Update([](archive::MoverStatus& status) { status.DeletedLocal += 1; });
        } catch (const IoError&) {
            // Left in place; a later pass tries again.
        }
    }
}

bool Mover::IsPlainJobFolder(const fs::path& folder) const {
    const fs::path relative = folder.lexically_relative(bufferTree_);
    // A path that is not below the buffer tree is refused.
    if (relative.empty() || *relative.begin() == "..") {
        return false;
    }
    fs::path step = bufferTree_;
    for (const fs::path& name : relative) {
        step /= name;
        std::error_code error;
        // symlink_status does not follow links, and each step is tested because a linked year
        // folder would go unnoticed if only the last one were. A missing step also gives false.
        // bufferTree_ itself is not tested.
        if (!fs::is_directory(fs::symlink_status(step, error))) {
            return false;
        }
    }
    return true;
}

// Job folders below the buffer tree. A year, week or job folder that is a
// symbolic link leads out of the buffer: its jobs are neither copied nor deleted.
void Mover::VisitJobFolders(const std::function<void(const fs::path&)>& visit) const {
    archive::JobTree::JobFolders(bufferTree_, [&](const fs::path& folder) {
        if (IsPlainJobFolder(folder)) {
            visit(folder);
        }
    });
}

// Unlike the sum in Queue, this counts markers and temporary files too, since they occupy the
// buffer as well.
std::int64_t Mover::DirBytes(const fs::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return 0;
    }
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (fs::is_regular_file(it->symlink_status(typeError))) {
            total += FileSize(it->path());
        }
    }
    // A walk cut short gives 0, not a partial sum. As the total in ApplyPolicy, 0 is within any
    // quota of zero or more, so Fifo then deletes nothing.
    return error ? 0 : total;
}

}  // namespace velmaro::mover
