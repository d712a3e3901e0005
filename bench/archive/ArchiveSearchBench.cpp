// Search latency over an index of 100,000 generated jobs, against the same
// full-text query run by Debian's sqlite3 command-line tool on the same file.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/JobArchive.h"
#include "archive/JobIndexSchema.h"
#include "archive/JobRowStore.h"
#include "archive/SearchText.h"

namespace {

namespace fs = std::filesystem;
using namespace velmaro::archive;

constexpr int kJobs = 100'000;

const std::vector<std::string> kFirst = {"Ayşe", "Mehmet", "Şükrü", "Işıl", "Gülşen", "Çağrı", "Ömer", "İbrahim",
                                         "Zeynep", "Ahmet", "Elif", "Burak", "Derya", "Oğuz", "Ümit", "Fatma"};
const std::vector<std::string> kLast = {"Yılmaz", "Kaya", "Demir", "Çelik", "Şahin", "Öztürk", "Aydın", "Özdemir",
                                        "Arslan", "Doğan", "Kılıç", "Aslan", "Çetin", "Koç", "Kurt", "Işık"};
const std::vector<std::string> kPackages = {"Vesikalık 4'lü", "Biyometrik Pasaport", "Vize ABD", "Ehliyet 6'lı"};

struct Index {
    fs::path Folder;
    std::unique_ptr<JobArchive> Archive;
};

// Fills a fresh index with generated jobs through the index's own row writer.
void Generate(const fs::path& db) {
    auto connection = JobIndexSchema::OpenConnection(db.string());
    SqliteTransaction transaction(connection);
    std::uint32_t random = 12345;
    auto next = [&random] {  // the high bits of a small generator; its low bits repeat quickly
        random = random * 1103515245u + 12345u;
        return random >> 16;
    };
    for (int i = 0; i < kJobs; ++i) {
        JobTarif tarif;
        int week = 1 + i / 2000;
        JobNumber number{"K7M", "24" + std::string(week < 10 ? "0" : "") + std::to_string(week), 1 + i % 2000};
        tarif.JobNo = number.ToString();
        tarif.Customer = kFirst[next() % kFirst.size()] + " " + kLast[next() % kLast.size()];
        tarif.Phone = "0532 " + std::to_string(100 + next() % 900) + " " + std::to_string(10 + next() % 90) + " " +
                      std::to_string(10 + next() % 90);
        tarif.State = "basildi";
        if (next() % 2 == 0) tarif.Package = JobPackage{"p1", kPackages[next() % kPackages.size()], "10x15", 1, {}};
        JobRowStore::Upsert(connection, tarif, "2024/W" + number.Week.substr(2) + "/" + tarif.JobNo, "yerel", "");
    }
    transaction.Commit();
}

Index& SharedIndex() {
    static Index index = [] {
        Index made;
        made.Folder = fs::temp_directory_path() / "velmaro-bench-search";
        fs::remove_all(made.Folder);
        fs::create_directories(made.Folder / "dizin");
        // Generated in a child process, so the searches below do not run on a
        // heap left fragmented by 100,000 inserts.
        pid_t child = fork();
        if (child == 0) {
            Generate(made.Folder / "dizin" / "velmaro.db");
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        ArchiveOptions options;
        options.IndexDir = (made.Folder / "dizin").string();
        options.BufferDir = (made.Folder / "tampon").string();
        options.Studio = "K7M";
        made.Archive = JobArchive::Open(options, false, false);
        return made;
    }();
    return index;
}

const std::vector<std::string> kQueries = {"ayse", "0532 45", "K7M-2418-0A", "sukru isik"};

void BM_JobArchiveSearch(benchmark::State& state) {
    auto& index = SharedIndex();
    ArchiveQuery query;
    query.Text = kQueries[static_cast<std::size_t>(state.range(0))];
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = index.Archive->Search(query).size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(*query.Text);
    state.counters["rows"] = static_cast<double>(rows);
}

// The same statement with the match expression as a literal, as someone would
// type it into the command-line tool.
std::string CliStatement(const std::string& text) {
    std::string match = *SearchText::MatchExpr(text);
    std::string quoted;
    for (char c : match) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "SELECT job_no, parent_job_no, created, updated, state, customer, phone, package, folder, location, "
           "compliance FROM jobs WHERE state <> 'silinecek' AND rowid IN (SELECT rowid FROM jobs_fts WHERE jobs_fts "
           "MATCH '" + quoted + "') ORDER BY created DESC LIMIT 200;\n";
}

double RunCli(const fs::path& db, const std::string& script) {
    fs::path file = db.parent_path() / "bench.sql";
    std::ofstream(file) << script;
    std::string command = "/usr/bin/sqlite3 '" + db.string() + "' < '" + file.string() + "' > /dev/null";
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sqlite3 failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs the tool once with the statement repeated; the start-up
// time of the tool (measured with no statement) is taken off.
void BM_SqliteCliSearch(benchmark::State& state) {
    auto& index = SharedIndex();
    const fs::path db = index.Folder / "dizin" / "velmaro.db";
    const std::string& text = kQueries[static_cast<std::size_t>(state.range(0))];
    constexpr int kRepeats = 200;
    std::string script;
    for (int i = 0; i < kRepeats; ++i) script += CliStatement(text);
    for (auto _ : state) {
        double startup = RunCli(db, "SELECT 1;\n");
        double total = RunCli(db, script);
        state.SetIterationTime(std::max(0.0, total - startup) / kRepeats);
    }
    state.SetLabel(text);
}

}  // namespace

BENCHMARK(BM_JobArchiveSearch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteCliSearch)->DenseRange(0, 3)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
