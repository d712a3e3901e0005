#pragma once

// An index of 100,000 generated jobs over a year of a busy studio: varied first
// and last names (Turkish letters included), mobile numbers, packages, and states
// that follow age (older jobs are done, recent ones are still being worked on).
// Built once per folder and reused by the benchmarks that open or search it.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/JobArchive.h"
#include "archive/JobIndexSchema.h"
#include "archive/JobNumber.h"
#include "archive/JobRowStore.h"
#include "archive/LocalDates.h"

namespace velmaro::bench {

constexpr int GeneratedJobs = 100'000;

inline const std::vector<std::string>& FirstNames() {
    static const std::vector<std::string> names = {
        "Ayşe",    "Mehmet", "Şükrü", "Işıl",   "Gülşen", "Çağrı",  "Ömer",    "İbrahim", "Zeynep",  "Ahmet",
        "Elif",    "Burak",  "Derya", "Oğuz",   "Ümit",   "Fatma",  "Emine",   "Hatice",  "Mustafa", "Ali",
        "Hüseyin", "Hasan",  "Murat", "Yusuf",  "Merve",  "Büşra",  "Esra",    "Kübra",   "Emre",    "Can",
        "Cem",     "Deniz",  "Ebru",  "Gökhan", "Hakan",  "İrem",   "Kemal",   "Leyla",   "Nur",     "Özlem",
        "Pınar",   "Rabia",  "Selin", "Tuğba",  "Uğur",   "Volkan", "Yasemin", "Zafer",   "Sevgi",   "Tarık"};
    return names;
}

inline const std::vector<std::string>& LastNames() {
    static const std::vector<std::string> names = {
        "Yılmaz",  "Kaya",     "Demir",   "Çelik",  "Şahin",    "Öztürk", "Aydın",  "Özdemir", "Arslan", "Doğan",
        "Kılıç",   "Aslan",    "Çetin",   "Koç",    "Kurt",     "Işık",   "Özkan",  "Şimşek",  "Polat",  "Korkmaz",
        "Karaca",  "Güneş",    "Erdoğan", "Yıldız", "Yıldırım", "Aktaş",  "Bulut",  "Tekin",   "Acar",   "Kaplan",
        "Avcı",    "Güler",    "Keskin",  "Ünal",   "Sarı",     "Türk",   "Uçar",   "Bozkurt", "Tuncer", "Ekinci",
        "Başaran", "Gündüz",   "Akın",    "Kara",   "Ateş",     "Çakır",  "Durmaz", "Eren",    "Fidan",  "Gök",
        "Ilgaz",   "Karakaya", "Mutlu",   "Oral",   "Savaş",    "Taş",    "Uysal",  "Vural",   "Yavuz",  "Zengin"};
    return names;
}

inline const std::vector<std::string>& Packages() {
    static const std::vector<std::string> names = {
        "Vesikalık 4'lü", "Biyometrik Pasaport", "Vize ABD",        "Ehliyet 6'lı",
        "Vize Schengen",  "Kimlik Kartı",        "Öğrenci Belgesi", "Vize Çin"};
    return names;
}

// A fixed pseudo-random sequence (the high bits of a linear congruential generator).
class Draw {
public:
    std::uint32_t Next(std::uint32_t below) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>((state_ >> 33) % below);
    }

private:
    std::uint64_t state_ = 12345;
};

inline std::string TwoDigits(std::uint32_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    return digits;
}

// A week's jobs are consecutive numbers i, at most seven days' share of them, so
// their sequence i modulo the sequence's range never repeats within the week.
static_assert(7 * (GeneratedJobs / 365 + 1) <= archive::JobNumber::MaxSeq, "job numbers would repeat in a week");

// Job i of the year, created between 08:00 and 20:00 on its day; the newest is today.
inline archive::JobTarif GeneratedJob(int i, Draw& draw) {
    const int daysAgo = 364 - static_cast<int>(static_cast<std::int64_t>(i) * 365 / GeneratedJobs);
    const CivilDate day = archive::LocalDates::AddDays(archive::LocalDates::Today(), -daysAgo);
    archive::JobTarif tarif;
    tarif.Created = DateTimeOffset::FromParts(day, 8 + static_cast<int>(draw.Next(12)), static_cast<int>(draw.Next(60)),
                                              static_cast<int>(draw.Next(60)), 0, 180);
    tarif.Updated = tarif.Created;
    const archive::JobNumber number{"K7M", archive::JobNumber::WeekOf(tarif.Created),
                                    1 + i % archive::JobNumber::MaxSeq};
    tarif.JobNo = number.ToString();
    tarif.Customer = FirstNames()[draw.Next(static_cast<std::uint32_t>(FirstNames().size()))] + " " +
                     LastNames()[draw.Next(static_cast<std::uint32_t>(LastNames().size()))];
    tarif.Phone = "05" + TwoDigits(30 + draw.Next(30)) + " " + std::to_string(100 + draw.Next(900)) + " " +
                  TwoDigits(draw.Next(100)) + " " + TwoDigits(draw.Next(100));
    static const std::vector<std::string> done = {"basildi", "dosyalandi", "gonderildi", "iptal"};
    static const std::vector<std::string> open = {"taslak", "islendi", "basildi", "dosyalandi"};
    const bool recent = daysAgo < 14;
    tarif.State = recent ? open[draw.Next(4)] : draw.Next(100) == 0 ? "taslak" : done[draw.Next(4)];
    if (draw.Next(3) != 0) {
        tarif.Package = archive::JobPackage{"p" + std::to_string(draw.Next(8)),
                                            Packages()[draw.Next(static_cast<std::uint32_t>(Packages().size()))],
                                            "10x15",
                                            1,
                                            {}};
    }
    return tarif;
}

// Fills a fresh index through the index's own row writer, in a child process so
// that the benchmarks do not run on a heap left fragmented by the inserts. Fails
// when two jobs get the same number: the figures would then be of a smaller archive.
inline void GenerateIndex(const std::filesystem::path& db) {
    pid_t child = fork();
    if (child == 0) {
        auto connection = archive::JobIndexSchema::OpenConnection(db.string());
        archive::SqliteTransaction transaction(connection);
        Draw draw;
        std::unordered_set<std::string> numbers;
        for (int i = 0; i < GeneratedJobs; ++i) {
            const archive::JobTarif tarif = GeneratedJob(i, draw);
            if (!numbers.insert(tarif.JobNo).second) {
                _exit(1);
            }
            archive::JobRowStore::Upsert(
                connection, tarif, archive::LocalDates::Compact(tarif.Created.Date()) + "/" + tarif.JobNo, "yerel", "");
        }
        transaction.Commit();
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("generated archive index failed (a job number repeated?)");
    }
}

inline archive::ArchiveOptions GeneratedOptions(const std::filesystem::path& folder) {
    archive::ArchiveOptions options;
    options.IndexDir = (folder / "dizin").string();
    options.BufferDir = (folder / "tampon").string();
    options.Studio = "K7M";
    return options;
}

// The folder of a generated index, made on first use (and reused by later runs).
inline std::filesystem::path GeneratedFolder() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "velmaro-bench-archive";
    const fs::path db = folder / "dizin" / "velmaro.db";
    static const bool made = [&] {
        fs::remove_all(folder);
        fs::create_directories(folder / "dizin");
        GenerateIndex(db);
        return true;
    }();
    (void)made;
    return folder;
}

}  // namespace velmaro::bench
