#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveRoot.h"
#include "archive/MoverSettings.h"
#include "archive/MoverStatus.h"
#include "mover/ArchivePlace.h"
#include "platform/FileOps.h"

namespace velmaro::mover {

// The volumes as they are now: asked again at every pass, so that a disk
// plugged in after the start is found.
using VolumeLookup = std::function<archive::VolumeSource()>;

struct QueuedJob {
    std::filesystem::path Folder;
    std::int64_t Bytes = 0;
};

// One pass moves every finished job of the local buffer that is not yet
// verified in the archive: each file is copied through a temporary file, read
// back and compared by SHA-256, and the job's marker is written last. Then the
// buffer policy deletes verified local jobs, but only after every archive file
// still matches its local file. Before each job, each file, each marker and
// each delete the archive must still be the volume and identity the pass
// started with; otherwise the pass ends with the archive offline. Nothing is
// taken or deleted through a symbolic link below the buffer tree. The status
// is shared with the status server: every change and every read happens under
// the mover's lock.
class Mover {
public:
    // Where deleted job folders go first: moved there in one step, then removed,
    // so that a crash never leaves half a job folder among the jobs.
    static constexpr const char* TrashName = ".silinen";

    explicit Mover(archive::MoverOptions options, platform::FileOps& ops = platform::SystemFileOps(),
                   VolumeLookup volumes = &archive::VolumeSource::System);

    archive::MoverStatus Status() const;
    const std::filesystem::path& BufferTree() const { return bufferTree_; }

    // Jobs verified in this pass, or -1 when the pass or one of its jobs failed
    // (the failure is in the status). A failing job does not hold up the jobs
    // after it. A stop ends the pass after the job being copied.
    int Pass(std::stop_token stop = {});

    // Finished, unverified jobs, oldest first (stable by creation time).
    std::vector<QueuedJob> Queue(const std::optional<std::string>& archiveId) const;
    // Every file of the job below its folder, without temporary files and the marker.
    std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) const;
    // Whether the marker matches the local record, and was written for this
    // archive (any archive when no id is given).
    bool IsVerified(const std::filesystem::path& folder, const std::optional<std::string>& archiveId) const;
    void CopyJob(const std::filesystem::path& folder, const ArchivePlace& place);
    void ApplyPolicy(const ArchivePlace& place);
    // Total size of the files below a folder; 0 when it cannot be listed.
    static std::int64_t DirBytes(const std::filesystem::path& folder);

private:
    std::optional<std::filesystem::path> ResolveTarget(const archive::VolumeSource& volumes);
    // Whether the job folder is reached from the buffer tree without a symbolic link.
    bool IsPlainJobFolder(const std::filesystem::path& folder) const;
    void VisitJobFolders(const std::function<void(const std::filesystem::path&)>& visit) const;
    bool ArchiveMatchesLocal(const std::filesystem::path& folder, const std::filesystem::path& copy) const;
    void DeleteJob(const std::filesystem::path& folder);
    template <typename Change>
    void Update(Change change) {
        std::lock_guard lock(mutex_);
        change(status_);
    }

    archive::MoverOptions options_;
    platform::FileOps& ops_;
    VolumeLookup volumes_;
    mutable archive::ArchiveFiles files_;
    std::filesystem::path bufferTree_;
    mutable std::mutex mutex_;
    archive::MoverStatus status_;
};

}  // namespace velmaro::mover
