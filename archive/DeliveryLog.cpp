/*
 * Keeps a job folder's delivery history as one JSON file that is read and rewritten whole. Append
 * parses the present log, adds the entry in memory and replaces the file through AtomicFile, under
 * one lock for the whole sequence. Read takes no lock and relies on the replacement being a single
 * rename.
 */
#include "archive/DeliveryLog.h"

#include <array>
#include <mutex>
#include <utility>

#include "archive/AtomicFile.h"
#include "archive/DeliveryLogFormat.h"
#include "archive/FileBytes.h"
#include "archive/FileErrors.h"
#include "base/Errors.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Bullets = "\u2022\u2022\u2022";

// "gonderim.json.bozuk-20241205-140307", with "-2", "-3"... when taken.
fs::path AsideName(ArchiveFiles& files, const fs::path& log) {
    std::string now = DateTimeOffset::Now().ToRoundTrip();  // "2024-12-05T14:03:07.1234567+03:00"
    // Fixed positions work because the round-trip text is zero-padded: 2024, 12, 05 and 14, 03, 07
    // give "20241205-140307".
    std::string stamp = now.substr(0, 4) + now.substr(5, 2) + now.substr(8, 2) + "-" + now.substr(11, 2) +
                        now.substr(14, 2) + now.substr(17, 2);
    fs::path aside = log.string() + ".bozuk-" + stamp;
    // Two damaged logs within one second share a stamp, so the number grows until the name is free
    // and the earlier file is kept.
    for (int n = 2; files.Taken(aside); ++n) {
        aside = log.string() + ".bozuk-" + stamp + "-" + std::to_string(n);
    }
    return aside;
}

// The one mutex serves all job folders, so appends to different jobs wait for each other too.
std::mutex& AppendLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::vector<DeliveryEntry> DeliveryLog::Read(const fs::path& jobFolder) {
    auto bytes = FileBytes::ReadIfExists(jobFolder / FileName);
    if (!bytes) {
        return {};
    }
    return DeliveryLogFormat::Parse(*bytes).value_or(std::vector<DeliveryEntry>{});
}

DeliveryLog::AppendResult DeliveryLog::Append(const fs::path& jobFolder, const DeliveryEntry& entry,
                                              ArchiveFiles& files) {
    // Held from the read to the write: otherwise two appends could start from the same list and
    // the later write would drop the other's entry.
    std::lock_guard guard(AppendLock());
    fs::path file = jobFolder / FileName;
    AppendResult result;
    std::vector<DeliveryEntry> entries;
    if (auto bytes = FileBytes::ReadIfExists(file, files.Ops())) {
        if (auto parsed = DeliveryLogFormat::Parse(*bytes)) {
            entries = std::move(*parsed);
        } else {
            // Never overwrite a history that cannot be read: keep it for the operator.
            try {
                fs::path aside = AsideName(files, file);
                // If this rename fails, the unreadable log stays in its place and nothing is
                // written. On success entries is still empty, so the new log starts with just this
                // entry.
                files.Ops().Replace(file, aside);
                result.MovedAside = aside;
            } catch (const IoError& error) {
                ThrowFileError(error, "bozuk teslim kaydı kenara alınamadı: " + file.string());
            }
        }
    }
    entries.push_back(entry);
    AtomicFile::WriteVerified(file, DeliveryLogFormat::ToJsonBytes(entries), files.Ops());
    return result;
}

std::string DeliveryLog::Kind(std::string_view kind) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> Labels{{
        {"baski", "Baskı"},
        {"tekrar-baski", "Tekrar baskı"},
        {"dosya", "Dosya"},
        {"dijital", "Dijital gönder"},
        {"merkez", "Baskı merkezi"},
    }};
    for (const auto& [key, label] : Labels) {
        if (kind == key) {
            return std::string(label);
        }
    }
    return std::string(kind);
}

std::string DeliveryLog::MaskEmail(std::string_view address) {
    std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0) {
        return std::string(Bullets);
    }
    // The first character as a whole UTF-8 sequence, so that no letter is cut in half.
    std::size_t first = 1;
    while (first < at && (static_cast<unsigned char>(address[first]) & 0xC0) == 0x80) {
        ++first;
    }
    return std::string(address.substr(0, first)) + std::string(Bullets) + std::string(address.substr(at));
}

}  // namespace velmaro::archive
