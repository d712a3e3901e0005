/*
 * Reads the program's settings from one JSON file in the data folder, fills in usable folders and
 * writes them back. Load goes from the file's bytes through ReadInto to Resolve, which runs even
 * when reading failed, so the caller still gets settings to work with. A failed read or parse is
 * remembered in LoadProblem, and SaveAutomatic then refuses to write, while Save writes
 * regardless. ToJson and ReadInto must agree on keys and types.
 */
#include "app/services/AppSettings.h"

#include <cmath>
#include <cstdio>

#include "app/common/Log.h"
#include "app/services/SystemTexts.h"
#include "archive/AtomicFile.h"
#include "archive/FileBytes.h"
#include "archive/MoverSettings.h"
#include "archive/VelmaroPaths.h"
#include "base/DateTimeOffset.h"
#include "base/Errors.h"
#include "base/Json.h"
#include "platform/Environment.h"
#include "platform/FileOps.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;
using archive::BufferPolicyNames;

// A key holding another type is treated like an absent one, so a number under "theme" is no error.
const json::Value* Text(const json::Value& root, std::string_view key) {
    const json::Value* value = root.Find(key);
    return value != nullptr && value->IsString() ? value : nullptr;
}

std::optional<std::string> OptionalText(const json::Value& root, std::string_view key) {
    const json::Value* value = Text(root, key);
    return value ? std::optional<std::string>(value->AsString()) : std::nullopt;
}

// An absent or non-boolean key leaves the flag as it was, which on loading is its default.
void ReadFlag(const json::Value& root, std::string_view key, bool& flag) {
    const json::Value* value = root.Find(key);
    if (value != nullptr && value->IsBool()) flag = value->AsBool();
}

// Reads the keys in the file's order, so that a fault part way keeps what
// came before it.
void ReadInto(AppSettings& settings, const json::Value& root) {
    if (!root.IsObject()) throw InvalidDataError("kök bir JSON nesnesi değil");
    // Absent folders become empty text, the mark by which Resolve knows to choose a folder. The
    // studio code differs: when absent, it keeps the default already in settings.
    settings.ArchiveRoot = OptionalText(root, "archive_root").value_or("");
    if (auto code = OptionalText(root, "studio_code")) settings.StudioCode = *code;
    settings.OutputDir = OptionalText(root, "output_dir").value_or("");
    settings.ArchiveId = OptionalText(root, "archive_id");
    settings.BufferDir = OptionalText(root, "buffer_dir").value_or("");
    const auto policy = OptionalText(root, "buffer_policy");
    settings.BufferPolicy = BufferPolicyNames::Parse(policy ? std::optional<std::string_view>(*policy) : std::nullopt);
    if (const json::Value* quota = root.Find("fifo_quota_gb"); quota != nullptr && quota->IsNumber()) {
        const double gb = quota->AsNumber().ToDouble();
        // Throwing here ends the reading: the folders and buffer policy above are already set,
        // while the hot folder, theme, printer, LAN and update keys below keep their defaults.
        if (!std::isfinite(gb)) throw InvalidDataError("fifo_quota_gb sayı aralığı dışında");
        settings.FifoQuotaGb = gb;
    }
    settings.HotFolder = OptionalText(root, "hot_folder");
    settings.Theme = OptionalText(root, "theme");
    settings.Printer = OptionalText(root, "printer");
    ReadFlag(root, "lan_job_numbers", settings.LanJobNumbers);
    settings.LanKey = OptionalText(root, "lan_key");
    ReadFlag(root, "auto_download_updates", settings.AutoDownloadUpdates);
}

void Resolve(AppSettings& settings, const fs::path& dataFolder) {
    const fs::path docs = AppSettings::Docs();
    if (settings.ArchiveRoot.empty()) settings.ArchiveRoot = docs.string();
    // Resolved as the job mover resolves it, so that both use one buffer; the
    // next save writes it back absolute.
    settings.BufferDir = archive::MoverSettings::ResolveBufferDir(
                             settings.BufferDir.empty() ? std::nullopt : std::optional(settings.BufferDir), dataFolder)
                             .string();
    // The empty case must come before the relative one, because an empty path is not absolute
    // either and would land in the data folder.
    if (settings.OutputDir.empty()) settings.OutputDir = (docs / "Velmaro" / "Cikti").string();
    // A relative folder is replaced, not joined: "Isler" becomes "Cikti" under the data folder, so
    // the result does not depend on the working directory.
    if (!fs::path(settings.OutputDir).is_absolute()) settings.OutputDir = (dataFolder / "Cikti").string();
}

std::string TimeStamp() {
    const DateTimeOffset now = DateTimeOffset::Now();
    const CivilDate date = now.Date();
    // The remainder within the day gives seconds since midnight. For 13:05:09 that is 47109: 47109
    // / 3600 = 13, 47109 / 60 % 60 = 5 and 47109 % 60 = 9, printed as "130509".
    const std::int64_t seconds = (now.Ticks % DateTimeOffset::TicksPerDay) / DateTimeOffset::TicksPerSecond;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", date.Year, date.Month, date.Day,
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return stamp;
}

// Moves a damaged file out of the way of later saves; the name tells when.
// Gives the new name, or nothing when the move failed.
std::optional<fs::path> KeepAside(const fs::path& file) {
    const std::string base = file.string() + ".bozuk-" + TimeStamp();
    // Tries the plain stamped name, then "-2" up to "-99", for several damaged files set aside
    // within one second.
    for (int attempt = 1; attempt < 100; ++attempt) {
        const fs::path aside = attempt == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(attempt));
        std::error_code code;
        // A name that is taken or cannot be checked is passed over, because rename may silently
        // replace an existing file.
        if (fs::exists(aside, code) || code) continue;
        fs::rename(file, aside, code);
        if (!code) return aside;
        Log::Write("ayar dosyası kenara alınamadı: " + code.message());
        // A failed rename ends the search at once instead of trying further names.
        return std::nullopt;
    }
    return std::nullopt;
}

// The two texts differ in where the file is now: left in its place, or kept under the name shown.
// Only the file name is given, without its folder.
std::string DamagedWarning(const std::optional<fs::path>& aside) {
    if (!aside) {
        return "Ayar dosyası bozuk ve kenara alınamadı; bu çalışmada varsayılan ayarlar kullanılıyor ve dosya "
               "kendiliğinden yazılmıyor.";
    }
    return "Ayar dosyası bozuk; " + aside->filename().string() +
           " olarak saklandı. Bu çalışmada varsayılan ayarlar kullanılıyor; LAN anahtarı oluşturulmadı. "
           "Ayarları kontrol edip kaydedin.";
}

}  // namespace

AppSettings AppSettings::Load() {
    return Load(archive::VelmaroPaths::Dir());
}

AppSettings AppSettings::Load(const fs::path& dataFolder) {
    AppSettings settings;
    const fs::path file = dataFolder / FileName;
    // The file holds the studio's LAN key; a copy restored from elsewhere may
    // have come back readable by others.
    if (platform::RestrictToOwner(file))
        Log::Write("ayar dosyası yalnız sahibinin okuyacağı hâle getirildi: " + file.string());
    std::optional<std::string> bytes;
    try {
        // Without a file bytes stays empty and no problem is recorded, so a first run starts from
        // defaults and may save automatically.
        bytes = archive::FileBytes::ReadIfExists(file);
    } catch (const std::exception& error) {
        Log::Write(std::string("ayarlar okunamadı: ") + error.what());
        // The file is left where it is, unlike a damaged one: a failed read does not show that its
        // contents are bad.
        settings.LoadProblem = "Ayar dosyası okunamadı (" + SystemTexts::Clause(error.what()) +
                               "); bu çalışmada varsayılan ayarlar kullanılıyor ve dosya kendiliğinden yazılmıyor.";
    }
    if (bytes) {
        try {
            ReadInto(settings, json::Parse(*bytes, json::ReadOptions{.SkipByteOrderMark = true}));
        } catch (const std::exception& error) {
            Log::Write(std::string("ayarlar okunamadı: ") + error.what());
            // Set whether or not the move succeeded, so automatic saves stay off for these
            // settings in both cases.
            settings.LoadProblem = DamagedWarning(KeepAside(file));
            Log::Write(*settings.LoadProblem);
        }
    }
    // Needed on every path, since defaults and partly read settings can still have empty folders.
    Resolve(settings, dataFolder);
    return settings;
}

// Writes the keys in the order ReadInto takes them; a new setting belongs at the same place in
// both. LoadProblem is left out, as it describes only this run.
std::string AppSettings::ToJson() const {
    json::Value root(json::Object{});
    const auto addOptional = [&root](std::string_view key, const std::optional<std::string>& value) {
        // An unset optional is left out instead of written as null or empty text, so it loads as
        // unset again.
        if (value) root.Add(std::string(key), *value);
    };
    root.Add("archive_root", ArchiveRoot);
    root.Add("studio_code", StudioCode);
    root.Add("output_dir", OutputDir);
    addOptional("archive_id", ArchiveId);
    root.Add("buffer_dir", BufferDir);
    root.Add("buffer_policy", BufferPolicyNames::Key(BufferPolicy));
    root.Add("fifo_quota_gb", FifoQuotaGb);
    addOptional("hot_folder", HotFolder);
    addOptional("theme", Theme);
    addOptional("printer", Printer);
    root.Add("lan_job_numbers", LanJobNumbers);
    addOptional("lan_key", LanKey);
    root.Add("auto_download_updates", AutoDownloadUpdates);
    json::WriteOptions options;
    options.Escape = json::Escaping::Minimal;
    return json::Write(root, options);
}

bool AppSettings::Save() const {
    return Save(archive::VelmaroPaths::Dir());
}

// A failure is logged and returned as false, so callers must check the result. Being const, it
// does not clear LoadProblem: after a save by the user, SaveAutomatic on the same object still
// refuses.
bool AppSettings::Save(const fs::path& dataFolder) const {
    try {
        // The file holds the studio's LAN key: only this user may read it.
        archive::AtomicFile::WriteAllBytes(dataFolder / FileName, ToJson(),
                                           platform::SystemFileOps(platform::FileAccess::OwnerOnly));
        return true;
    } catch (const std::exception& error) {
        Log::Write(std::string("ayarlar yazılamadı: ") + error.what());
        return false;
    }
}

bool AppSettings::SaveAutomatic() const {
    return SaveAutomatic(archive::VelmaroPaths::Dir());
}

bool AppSettings::SaveAutomatic(const fs::path& dataFolder) const {
    // Without this stop, a save nobody asked for could put defaults over a file that was only
    // unreadable for the moment.
    if (LoadProblem) {
        Log::Write("ayarlar kendiliğinden yazılmadı: ayar dosyası bu çalışmada okunamadı");
        return false;
    }
    return Save(dataFolder);
}

// Tries the documents folder the system reports, then "Documents" in the user's profile, then the
// data folder. The first two are taken only when absolute, so an empty profile path, which would
// give the relative "Documents", falls through to the data folder.
fs::path AppSettings::Docs() {
    if (auto reported = platform::UserDocumentsFolder(); reported && reported->is_absolute()) return *reported;
    const fs::path home = platform::UserProfileFolder() / "Documents";
    if (home.is_absolute()) return home;
    return archive::VelmaroPaths::Dir();
}

}  // namespace velmaro::app
