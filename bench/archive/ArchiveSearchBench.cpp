// Search latency over an index of 100,000 generated jobs (varied names, phones,
// states and dates over a year), against the same full-text statement run by
// Debian's sqlite3 tool on the same file. Both sides are timed per query in
// their own process by the same measure, the processor time the query took:
// ours around each call, the tool's by its own ".timer" report. No start-up is
// timed on either side.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratedIndex.h"
#include "archive/SearchText.h"
#include "support/SideBySide.h"

namespace {

namespace fs = std::filesystem;
using namespace velmaro::archive;

constexpr int QueriesPerSample = 40;

struct Query {
    std::string Label;
    std::string Text;
};

// The number of a job from the middle of the year, as a user would type it.
std::string SomeJobNumber() {
    velmaro::bench::Draw draw;
    JobTarif tarif;
    for (int i = 0; i <= velmaro::bench::GeneratedJobs / 2; ++i)
        tarif = velmaro::bench::GeneratedJob(i, draw);
    return tarif.JobNo;
}

const std::vector<Query>& Queries() {
    static const std::vector<Query> queries = {{"first-name", "ayse"},
                                               {"last-name", "yilmaz"},
                                               {"full-name", "sukru isik"},
                                               {"phone", "0532 45"},
                                               {"job-number", SomeJobNumber()}};
    return queries;
}

JobArchive& Archive() {
    static const std::unique_ptr<JobArchive> archive =
        JobArchive::Open(velmaro::bench::GeneratedOptions(velmaro::bench::GeneratedFolder()), false, false);
    return *archive;
}

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double OursPerQuery(const std::string& text) {
    ArchiveQuery query;
    query.Text = text;
    std::vector<double> seconds;
    for (int i = 0; i < QueriesPerSample; ++i) {
        const double start = ProcessorSeconds();
        benchmark::DoNotOptimize(Archive().Search(query));
        seconds.push_back(ProcessorSeconds() - start);
    }
    return velmaro::bench::SpreadOf(seconds).Median;
}

// The statement of the archive's search with the match expression as a literal,
// as someone would type it into the tool.
std::string CliStatement(const std::string& text) {
    const std::string match = SearchText::MatchExpr(text).value();
    std::string quoted;
    for (char c : match) {
        if (c == '\'') quoted += '\'';  // doubled inside an SQL literal
        quoted += c;
    }
    return "SELECT job_no, parent_job_no, created, updated, state, customer, phone, package, folder, location, "
           "compliance FROM jobs WHERE state <> 'silinecek' AND rowid IN (SELECT rowid FROM jobs_fts WHERE jobs_fts "
           "MATCH '" +
           quoted + "') ORDER BY created DESC LIMIT 200;\n";
}

// The tool's own processor time (user + system) per statement, from ".timer on".
double ToolPerQuery(const std::string& text) {
    const fs::path db = velmaro::bench::GeneratedFolder() / "dizin" / "velmaro.db";
    const fs::path script = velmaro::bench::GeneratedFolder() / "search.sql";
    {
        std::ofstream file(script);
        file << ".output /dev/null\n.timer on\n";
        for (int i = 0; i < QueriesPerSample; ++i)
            file << CliStatement(text);
    }
    const std::string command = "/usr/bin/sqlite3 '" + db.string() + "' < '" + script.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("sqlite3 failed");
    std::vector<double> seconds;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        double real = 0, user = 0, system = 0;
        if (std::sscanf(line, "Run Time: real %lf user %lf sys %lf", &real, &user, &system) == 3) {
            seconds.push_back(user + system);
        }
    }
    if (seconds.size() != QueriesPerSample) throw std::runtime_error("sqlite3 timer lines missing");
    return velmaro::bench::SpreadOf(seconds).Median;
}

void BM_Search(benchmark::State& state) {
    const Query& query = Queries()[static_cast<size_t>(state.range(0))];
    state.SetLabel(query.Label + " \"" + query.Text + "\"");
    ArchiveQuery counted;
    counted.Text = query.Text;
    state.counters["rows"] = static_cast<double>(Archive().Search(counted).size());
    velmaro::bench::SideBySideMeasured(
        state, "archive-search-" + query.Label, [&] { return OursPerQuery(query.Text); },
        [&] { return ToolPerQuery(query.Text); });
}

BENCHMARK(BM_Search)->DenseRange(0, 4)->UseManualTime()->Iterations(7)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("jobs: %d\n", velmaro::bench::GeneratedJobs);
    return velmaro::bench::RunAndPrintRatios(argc, argv);
}
