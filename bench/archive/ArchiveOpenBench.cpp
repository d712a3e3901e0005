// Opening the archive on an index of 100,000 generated jobs against Debian's
// sqlite3 tool opening the same file and running the statements our open runs:
//  - in process: our open and close, against the sum of the tool's own ".timer"
//    report for those statements (no process start on either side);
//  - whole process: our small opener (velmaro_archive_probe), one process per
//    open, against one tool process per open.
// Both sides run PRAGMA quick_check, as our open does at every open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratedIndex.h"
#include "support/RunProgram.h"
#include "support/SideBySide.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Sqlite3 = "/usr/bin/sqlite3";
constexpr const char* Probe = VELMARO_ARCHIVE_PROBE;

// What the archive's open asks of the index file (the schema's CREATE ... IF NOT
// EXISTS statements aside, which cost nothing on an existing file).
constexpr const char* OpenStatements =
    "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\nPRAGMA busy_timeout=5000;\nPRAGMA table_info(jobs);\n"
    "SELECT count(*) FROM jobs;\nSELECT count(*) FROM jobs_fts;\n"
    "SELECT job_no, parent_job_no, created, updated, state, customer, phone, package, folder, location, compliance "
    "FROM jobs WHERE state IN ('taslak','islendi') ORDER BY created;\n"
    "PRAGMA quick_check;\n";

fs::path Db() {
    return velmaro::bench::GeneratedFolder() / "dizin" / "velmaro.db";
}

std::string ScriptFile(const std::string& name, const std::string& statements) {
    const fs::path file = velmaro::bench::GeneratedFolder() / name;
    std::ofstream(file) << statements;
    return file.string();
}

void OpenWithProbe() {
    velmaro::bench::RunProgram({Probe, velmaro::bench::GeneratedFolder().string()});
}

double OpenInProcess() {
    return velmaro::bench::SecondsOf([] {
        velmaro::archive::JobArchive::Open(velmaro::bench::GeneratedOptions(velmaro::bench::GeneratedFolder()), false,
                                           false);
    });
}

// The sum of the tool's own timings of the statements, read from ".timer on".
double ToolReportedSeconds(const std::string& statements) {
    const std::string script = ScriptFile("timed.sql", ".output /dev/null\n.timer on\n" + statements);
    const std::string command = std::string(Sqlite3) + " '" + Db().string() + "' < '" + script + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("sqlite3 failed");
    double total = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        double real = 0, user = 0, system = 0;
        if (std::sscanf(line, "Run Time: real %lf user %lf sys %lf", &real, &user, &system) == 3) total += real;
    }
    return total;
}

void BM_OpenInProcess(benchmark::State& state) {
    velmaro::bench::SideBySideMeasured(state, "archive-open", OpenInProcess,
                                       [] { return ToolReportedSeconds(OpenStatements); });
}

void BM_OpenWholeProcess(benchmark::State& state) {
    const std::string script = ScriptFile("open.sql", OpenStatements);
    velmaro::bench::SideBySide(state, "archive-open-whole-process", OpenWithProbe, [&] {
        velmaro::bench::RunProgram({Sqlite3, Db().string()}, script);
    });
}

BENCHMARK(BM_OpenInProcess)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWholeProcess)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("jobs: %d\n", velmaro::bench::GeneratedJobs);
    velmaro::bench::GeneratedFolder();
    return velmaro::bench::RunAndPrintRatios(argc, argv);
}
