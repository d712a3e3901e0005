#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveIdentity.h"
#include "platform/MountTable.h"

namespace velmaro::archive {

// One row of the archive-root self-test.
struct RootCheck {
    std::string Name;
    std::string Level;  // "ok", "info", "warn" or "fail"
    std::string Detail;

    bool operator==(const RootCheck&) const = default;
};

// Where volumes come from: the mount table, folders whose sub-folders are
// volumes ("/Volumes", "/mnt") and folders with a sub-folder per user and a
// volume below it ("/media", "/run/media"), and the free-space query.
struct VolumeSource {
    platform::MountTable Mounts;
    std::vector<std::filesystem::path> MountFolders;
    std::vector<std::filesystem::path> UserMediaFolders;
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> AvailableBytes;

    static VolumeSource System();
};

// The studio's archive: the folder "Velmaro" in the chosen root, named by its
// identity file so that it is found again under another mount point.
class ArchiveRoot {
public:
    static constexpr const char* BaseName = "Velmaro";
    static constexpr const char* IdentityFileName = ".velmaro-arsiv";

    // The identity of a base folder, nothing when absent or unreadable.
    static std::optional<ArchiveIdentity> ReadIdentity(const std::filesystem::path& base);
    // The identity of the root's base, created (with the base) when missing.
    static ArchiveIdentity Init(const std::filesystem::path& root, const std::string& studio);
    // The base folder that holds the archive with this id; without an id, the
    // root's base when it has any identity. A folder without the identity
    // (an empty mount point of a disk that is not mounted) never counts.
    static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root,
                                                        const std::optional<std::string>& id,
                                                        const VolumeSource& volumes = VolumeSource::System());
    static std::vector<std::filesystem::path> Volumes(const VolumeSource& volumes = VolumeSource::System());
    // The absolute path without its volume's mount point; empty for an empty path.
    static std::filesystem::path RelativeToVolume(const std::filesystem::path& path,
                                                  const VolumeSource& volumes = VolumeSource::System());
    static bool SafeExists(const std::filesystem::path& folder);
    // Whether the path lies in a volume slot ("/mnt/<x>", "/media/<user>/<x>")
    // that has no volume mounted: writing there would fill the system disk
    // while the real disk is unplugged.
    static bool OnUnmountedSlot(const std::filesystem::path& path,
                                const VolumeSource& volumes = VolumeSource::System());
    // Whether the path does not exist and lies in such an empty slot: making it
    // would put a local folder on the system disk that then passes for the disk.
    static bool MissingOnUnpluggedDisk(const std::filesystem::path& path,
                                       const VolumeSource& volumes = VolumeSource::System());
    // Bytes free for this user on the volume of the path; -1 when unknown.
    static std::int64_t FreeBytes(const std::filesystem::path& path,
                                  const VolumeSource& volumes = VolumeSource::System());
    // The self-test that the archive-root dialog shows. A file step failing
    // after the scratch folder was made ends the rows with "Deneme yazımı" fail.
    static std::vector<RootCheck> Test(const std::filesystem::path& root,
                                       const VolumeSource& volumes = VolumeSource::System(),
                                       ArchiveFiles& files = SystemArchiveFiles());
};

}  // namespace velmaro::archive
