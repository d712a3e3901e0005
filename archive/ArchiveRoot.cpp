/*
 * Finds, creates and tests the archive folder below a chosen root. Init gives the base folder an
 * identity, and Resolve later looks for that identity, first at the root and then on the other
 * volumes, so a changed mount point does not lose the archive. The volume questions are answered
 * from the VolumeSource passed in, which lets one call work on a single view of the mounts. Test
 * writes into a scratch folder and reports each finding as a row, after ruling out a path whose
 * disk is not mounted.
 */
#include "archive/ArchiveRoot.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <system_error>

#include "archive/AtomicFile.h"
#include "archive/FileBytes.h"
#include "archive/StorageCheck.h"
#include "archive/TextFormat.h"
#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "base/WholeFile.h"
#include "platform/DiskSpace.h"
#include "platform/Environment.h"
#include "platform/Random.h"
#include "platform/RandomId.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;

// Kernel file systems that never hold user files.
constexpr std::array<std::string_view, 22> PseudoFileSystems{
    "proc",       "sysfs",  "cgroup",   "cgroup2",    "devpts",    "mqueue",         "debugfs", "tracefs",
    "securityfs", "pstore", "bpf",      "configfs",   "fusectl",   "hugetlbfs",      "autofs",  "binfmt_misc",
    "devtmpfs",   "nsfs",   "efivarfs", "rpc_pipefs", "selinuxfs", "fuse.gvfsd-fuse"};

bool IsPseudo(const std::string& type) {
    for (std::string_view pseudo : PseudoFileSystems) {
        if (type == pseudo) {
            return true;
        }
    }
    return false;
}

// A folder that is missing or cannot be read gives an empty list, and an error midway ends the
// walk with what was found so far. Sorting makes the order in which volumes are tried repeatable.
std::vector<fs::path> SortedSubfolders(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Keeps the first occurrence in its place, so a volume known from the mount table is not moved or
// repeated when the folder scan meets it again.
void AddDistinct(std::vector<fs::path>& list, const fs::path& path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) {
        list.push_back(path);
    }
}

bool HoldsArchive(const fs::path& base, const std::optional<std::string>& id) {
    if (!ArchiveRoot::SafeExists(base)) {
        return false;
    }
    // Without an id any readable identity is enough. With one, the two optionals are compared, so
    // an identity whose own Id is null does not match.
    auto identity = ArchiveRoot::ReadIdentity(base);
    return identity && (!id || identity->Id == id);
}

std::string RandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    platform::FillRandom(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
}

RootCheck StorageRow(const fs::path& root, const platform::MountTable& mounts) {
    StorageKind storage = StorageCheck::IsNetworkPath(root.string(), mounts);
    if (storage.IsNetwork) {
        return {"Depolama türü", "info",
                "ağ paylaşımı (" + storage.Kind + ") — SMB3 önerilir; dizin (SQLite) bu bilgisayarda kalır"};
    }
    return {"Depolama türü", "info", "yerel disk" + (storage.Kind.empty() ? "" : " (" + storage.Kind + ")")};
}

std::optional<RootCheck> FreeSpaceRow(const fs::path& base, const VolumeSource& volumes) {
    std::int64_t bytes = ArchiveRoot::FreeBytes(base, volumes);
    if (bytes < 0) {
        // An unknown size leaves the row out of the test instead of showing a made-up figure.
        return std::nullopt;
    }
    // Gigabytes are decimal and the limit is applied before rounding: 12,400,000,000 bytes give
    // 12.4, which is below 20, so the row warns and shows 12 GB.
    double gigabytes = static_cast<double>(bytes) / 1e9;
    return RootCheck{"Boş alan", gigabytes < 20 ? "warn" : "ok",
                     TextFormat::Integer(TextFormat::RoundHalfEven(gigabytes)) +
                         " GB (iş başı ≈ 40–70 MB; günde 50 iş ≈ 2–3 GB)"};
}

// Times one verified write of 1 MB and five small ones, and warns when either is slow. The small
// limit applies to the average: 1600 ms for the five files is 320 ms each, which is over 300. The
// a.bin written here stays in the scratch folder for AtomicRenameRow.
RootCheck LatencyRow(ArchiveFiles& files, const fs::path& scratch) {
    std::string big = RandomBytes(1024 * 1024);
    Stopwatch watch;
    AtomicFile::WriteVerified(scratch / "a.bin", big, files.Ops());
    double bigMs = watch.LapMs();
    for (int i = 0; i < 5; ++i) {
        AtomicFile::WriteVerified(scratch / ("k" + std::to_string(i) + ".txt"), "velmaro " + std::to_string(i),
                                  files.Ops());
    }
    double smallMs = watch.ElapsedMs() / 5;
    return {"Gecikme", bigMs > 1500 || smallMs > 300 ? "warn" : "ok",
            "1 MB yaz+doğrula " + TextFormat::Integer(TextFormat::RoundHalfEven(bigMs)) + " ms, küçük dosya " +
                TextFormat::Integer(TextFormat::RoundHalfEven(smallMs)) + " ms"};
}

// Has to run after LatencyRow, whose 1 MB a.bin is the existing file being overwritten. The row
// passes only if the new text is read back in full and no temporary name is left in the folder; a
// failed read counts as empty text and so fails.
RootCheck AtomicRenameRow(ArchiveFiles& files, const fs::path& scratch) {
    AtomicFile::WriteVerified(scratch / "a.bin", "yeni", files.Ops());
    const std::string text = WholeFile::TryRead(scratch / "a.bin").value_or("");
    const std::vector<fs::path> entries = files.List(scratch);
    const bool leftover = std::any_of(entries.begin(), entries.end(), AtomicFile::IsTempName);
    if (text == "yeni" && !leftover) {
        return {"Atomik yeniden adlandırma", "ok", "var olan dosyanın üstüne yazma atomik"};
    }
    return {"Atomik yeniden adlandırma", "fail", "geçici dosya kaldı ya da içerik yanlış"};
}

RootCheck CaseRow(ArchiveFiles& files, const fs::path& scratch) {
    {
        // The inner block closes the stream before the probe below. Only "Aa.txt" is written, so
        // finding "aA.txt" means that the file system ignores case.
        std::ofstream out(scratch / "Aa.txt", std::ios::binary);
        out << "x";
        if (!out) {
            throw IoError("yazılamadı: " + (scratch / "Aa.txt").string());
        }
    }
    if (files.Taken(scratch / "aA.txt")) {
        return {"Büyük/küçük harf", "info", "duyarsız (Windows/macOS gibi)"};
    }
    return {"Büyük/küçük harf", "info", "duyarlı (Linux/NFS) — iş klasörleri büyük harf, sorun değil"};
}

// The volume slot that holds the path: a sub-folder of a mount folder, or a
// sub-folder of a user's folder in a user media folder.
std::optional<fs::path> VolumeSlot(const fs::path& absolute, const VolumeSource& volumes) {
    // Climbs from the path towards the root until a parent matches. With the system folders,
    // "/mnt/usb/foto" fails at first and then yields "/mnt/usb", while "/media/user/disk/foto"
    // yields "/media/user/disk" because its grandparent is "/media". A path outside these folders,
    // or "/media/user" itself, has no slot.
    for (fs::path slot = absolute; slot.has_relative_path(); slot = slot.parent_path()) {
        for (const fs::path& folder : volumes.MountFolders) {
            if (slot.parent_path() == folder) {
                return slot;
            }
        }
        for (const fs::path& folder : volumes.UserMediaFolders) {
            if (slot.parent_path().parent_path() == folder) {
                return slot;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

bool ArchiveRoot::OnUnmountedSlot(const fs::path& path, const VolumeSource& volumes) {
    fs::path absolute = fs::absolute(path).lexically_normal();
    // A trailing slash leaves an empty last name that would count as one more level:
    // "/media/user/" would then be taken for a volume slot, since its second parent is "/media".
    if (!absolute.has_filename()) {
        absolute = absolute.parent_path();
    }
    std::optional<fs::path> slot = VolumeSlot(absolute, volumes);
    if (!slot) {
        return false;
    }
    // The slot counts as mounted when the containing mount is at or below it. For the slot
    // "/mnt/usb", a mount at "/mnt/usb" has the relative path ".", while the system disk at "/"
    // has "../.." and so means that no volume is there. No containing mount at all is treated as
    // unmounted too.
    auto mount = volumes.Mounts.Containing(absolute);
    if (!mount) {
        return true;
    }
    // A volume is mounted at the slot or below it on the way to the path, or
    // the path only reaches the file system that holds the empty slot.
    return fs::path(mount->MountPoint).lexically_relative(*slot).native().starts_with("..");
}

bool ArchiveRoot::MissingOnUnpluggedDisk(const fs::path& path, const VolumeSource& volumes) {
    std::error_code missing;
    // The error-code overload answers false instead of throwing, so a path that cannot be looked
    // at is handled like a missing one. An existing path is never reported, even inside an
    // unmounted slot.
    return !fs::exists(path, missing) && OnUnmountedSlot(path, volumes);
}

// Loads the mount table at the time of the call. Being the default argument of the public methods,
// it is evaluated anew for each call that omits it, so a caller with several related questions
// should pass one source to all of them.
VolumeSource VolumeSource::System() {
    return VolumeSource{platform::MountTable::Load(),
                        {"/Volumes", "/mnt"},
                        {"/media", "/run/media"},
                        [](const fs::path& path) { return platform::AvailableBytes(path); }};
}

std::optional<ArchiveIdentity> ArchiveRoot::ReadIdentity(const fs::path& base) {
    try {
        // An absent file, a read failure and bytes that do not parse all give the same empty
        // answer, so callers cannot tell them apart.
        auto bytes = FileBytes::ReadIfExists(base / IdentityFileName);
        return bytes ? ArchiveIdentityFormat::Parse(*bytes) : std::nullopt;
    } catch (const IoError&) {
        return std::nullopt;
    }
}

ArchiveIdentity ArchiveRoot::Init(const fs::path& root, const std::string& studio) {
    fs::path base = root / BaseName;
    std::error_code error;
    fs::create_directories(base, error);
    if (error) {
        throw IoError("arşiv klasörü oluşturulamadı: " + base.string() + " (" + error.message() + ")");
    }
    // A readable identity is returned as it stands and the studio argument is ignored, so calling
    // Init again does not change the id that Resolve searches for.
    if (auto identity = ReadIdentity(base)) {
        return *identity;
    }
    ArchiveIdentity identity{platform::RandomId::Guid(), studio, DateTimeOffset::Now(), platform::ComputerName()};
    // Written with read-back before it is returned; if the write fails, the exception keeps the
    // caller from storing an id that is not on the disk.
    AtomicFile::WriteVerified(base / IdentityFileName, ArchiveIdentityFormat::ToJsonBytes(identity));
    return identity;
}

std::optional<fs::path> ArchiveRoot::Resolve(const fs::path& root, const std::optional<std::string>& id,
                                             const VolumeSource& volumes) {
    // The chosen root has precedence, so the other volumes are searched only when it does not hold
    // the wanted archive.
    if (!root.empty() && HoldsArchive(root / BaseName, id)) {
        return root / BaseName;
    }
    // Without an id there is nothing to recognise the archive by, and the search could settle on
    // some other archive on another disk.
    if (!id) {
        return std::nullopt;
    }
    fs::path rel = RelativeToVolume(root, volumes);
    for (const fs::path& volume : Volumes(volumes)) {
        // Each volume is tried at the same relative folder first and then at its top. With an
        // empty root both candidates are the same folder.
        for (const fs::path& candidate : {volume / rel / BaseName, volume / BaseName}) {
            if (HoldsArchive(candidate, id)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

// Mount table entries come first, then the sub-folders of the known places. Plain folders without
// a mounted volume can be among them; Resolve copes with that by demanding an identity. The order
// matters because Resolve takes the first match.
std::vector<fs::path> ArchiveRoot::Volumes(const VolumeSource& volumes) {
    std::vector<fs::path> found;
    for (const platform::MountEntry& mount : volumes.Mounts.Entries()) {
        if (!IsPseudo(mount.FsType) && SafeExists(mount.MountPoint)) {
            AddDistinct(found, mount.MountPoint);
        }
    }
    for (const fs::path& folder : volumes.MountFolders) {
        for (const fs::path& volume : SortedSubfolders(folder)) {
            AddDistinct(found, volume);
        }
    }
    for (const fs::path& folder : volumes.UserMediaFolders) {
        for (const fs::path& user : SortedSubfolders(folder)) {
            for (const fs::path& volume : SortedSubfolders(user)) {
                AddDistinct(found, volume);
            }
        }
    }
    return found;
}

fs::path ArchiveRoot::RelativeToVolume(const fs::path& path, const VolumeSource& volumes) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error) {
        return {};
    }
    auto mount = volumes.Mounts.Containing(absolute);
    // With "/mnt/usb" as the containing mount, "/mnt/usb/foto" becomes "foto". Without a known
    // mount the root of the path serves as the volume.
    fs::path volume = mount ? fs::path(mount->MountPoint) : absolute.root_path();
    fs::path rel = absolute.lexically_relative(volume);
    // The mount point itself gives ".", which is turned into the empty path so that it adds no
    // component when joined to another volume.
    return rel == "." ? fs::path() : rel;
}

bool ArchiveRoot::SafeExists(const fs::path& folder) {
    std::error_code error;
    // Only a folder counts, also one reached through a link; a file or any error gives false.
    return fs::is_directory(folder, error);
}

std::int64_t ArchiveRoot::FreeBytes(const fs::path& path, const VolumeSource& volumes) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        return -1;
    }
    auto mount = volumes.Mounts.Containing(absolute);
    if (!mount || !volumes.AvailableBytes) {
        return -1;
    }
    // Asks about the mount point rather than the path, so the answer does not depend on the folder
    // existing yet.
    return volumes.AvailableBytes(mount->MountPoint).value_or(-1);
}

std::vector<RootCheck> ArchiveRoot::Test(const fs::path& root, const VolumeSource& volumes, ArchiveFiles& files) {
    std::vector<RootCheck> rows;
    fs::path base = root / BaseName;
    // The random part keeps two tests on the same root from working in each other's files.
    fs::path scratch = base / (".vl-test-" + platform::RandomId::GuidDigits().substr(0, 8));
    std::error_code error;
    // The path of an unplugged disk is reported, never made: it would become a
    // local folder on the system disk and the test would pass on it.
    if (MissingOnUnpluggedDisk(root, volumes)) {
        rows.push_back({"Yazma izni", "fail", "disk bağlı değil: " + root.string() + " (klasör oluşturulmadı)"});
        return rows;
    }
    // Creates missing parents as well, the base folder included; the clean-up at the end removes
    // only the scratch folder.
    fs::create_directories(scratch, error);
    if (error) {
        rows.push_back({"Yazma izni", "fail", error.message()});
        return rows;
    }
    rows.push_back({"Yazma izni", "ok", "klasör oluşturuldu"});
    // A failed step ends the series but keeps the rows already gathered, and control still reaches
    // the clean-up below.
    try {
        rows.push_back(StorageRow(root, volumes.Mounts));
        if (auto free = FreeSpaceRow(base, volumes)) {
            rows.push_back(*free);
        }
        rows.push_back(LatencyRow(files, scratch));
        rows.push_back(AtomicRenameRow(files, scratch));
        rows.push_back(CaseRow(files, scratch));
    } catch (const IoError& failure) {
        rows.push_back({"Deneme yazımı", "fail", failure.what()});
    }
    // Reports into an error code that is not looked at, so a scratch folder that cannot be removed
    // does not alter the result.
    fs::remove_all(scratch, error);
    return rows;
}

}  // namespace velmaro::archive
