/*
 * Opens job databases in different starting states and checks what JobIndexSchema::OpenConnection
 * makes of them: a new file, a file with an older jobs table, and one whose search rows have an
 * outdated token form. The opened connection is closed or left idle while SqliteCli inspects the
 * file by its path, so the checks see what was really stored. Opening is also repeated, because it
 * must leave a current file as it is.
 */
#include "archive/JobIndexSchema.h"

#include <gtest/gtest.h>

#include <string>

#include "SqliteCli.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

using velmaro::testing::SqliteCli;
using velmaro::testing::TempDir;

std::string Columns(const std::filesystem::path& db) {
    return SqliteCli(db, "SELECT group_concat(name, ',') FROM pragma_table_info('jobs')");
}

TEST(JobIndexSchemaTest, FreshFileIsWalWithAllObjectsAndTheAddedColumnsLast) {
    TempDir dir;
    const auto db = dir / "velmaro.db";
    {
        // The two settings below belong to the connection and not to the file, so they have to be
        // read through this connection before the scope closes it.
        auto connection = JobIndexSchema::OpenConnection(db.string());
        // Per connection: every commit on the disk when it returns, 5 s of patience.
        EXPECT_EQ(connection.Scalar("PRAGMA synchronous"), SqlValue(2));
        EXPECT_EQ(connection.Scalar("PRAGMA busy_timeout"), SqlValue(5000));
    }
    // WAL mode is recorded in the database file, which is why a separate connection can see it.
    EXPECT_EQ(SqliteCli(db, "pragma journal_mode"), "wal");
    // product and aliases stand last because SQLite appends added columns at the end. An upgraded
    // file ends the same way, so both kinds share one column order.
    const std::string expected =
        "job_no,parent_job_no,created,updated,state,customer,phone,package,folder,location,compliance,search,"
        "tarif_sha,product,aliases";
    EXPECT_EQ(Columns(db), expected);
    // The name filter keeps out the helper tables and automatic indexes that SQLite creates
    // itself.
    EXPECT_EQ(SqliteCli(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE name IN "
                            "('meta','job_numbers','jobs','jobs_created','job_events','job_events_job','jobs_fts') "
                            "ORDER BY name)"),
              "job_events,job_events_job,job_numbers,jobs,jobs_created,jobs_fts,meta");
    // A second open changes nothing and adds no column twice.
    { auto connection = JobIndexSchema::OpenConnection(db.string()); }
    EXPECT_EQ(Columns(db), expected);
}

TEST(JobIndexSchemaTest, OldFileGainsTheColumnsKeepsItsRowAndGetsItsSearchRow) {
    TempDir dir;
    const auto db = dir / "velmaro.db";
    // This table lacks product and aliases, and the file has no meta or full-text table, so the
    // open has to add them and fill the search row from the existing job.
    SqliteCli(db,
              "CREATE TABLE jobs(job_no TEXT PRIMARY KEY, parent_job_no TEXT, created TEXT NOT NULL, updated TEXT NOT "
              "NULL, state TEXT NOT NULL, customer TEXT, phone TEXT, package TEXT, folder TEXT NOT NULL, location TEXT "
              "NOT NULL DEFAULT 'arsiv', compliance TEXT, search TEXT, tarif_sha TEXT);"
              "INSERT INTO jobs(job_no, created, updated, state, customer, phone, package, folder) VALUES("
              "'K7M-2418-0A', '2024-05-02T10:00:00.0000000+03:00', '2024-05-02T10:00:00.0000000+03:00', 'basildi', "
              "'Şükrü Işık', '0532 111 22 33', 'Vesikalık', '2024/W18/K7M-2418-0A');");
    // The tokens expected below come from this one row: the phone gives 05321112233, the same
    // without its leading 0, its last seven digits and its last four. The number gives k7m24180a,
    // 24180a and 0a, then its parts k7m and 2418.
    auto connection = JobIndexSchema::OpenConnection(db.string());
    EXPECT_TRUE(Columns(db).ends_with(",tarif_sha,product,aliases")) << Columns(db);
    EXPECT_EQ(SqliteCli(db, "SELECT job_no || '|' || state FROM jobs"), "K7M-2418-0A|basildi");
    // The full-text table was rebuilt; a NULL product falls back to the folded package.
    EXPECT_EQ(SqliteCli(db, "SELECT tokens FROM jobs_fts"),
              "sukru isik 05321112233 5321112233 1112233 2233 k7m24180a 24180a 0a k7m 2418 vesikalik");
    // A prefix query through MATCH proves that the index itself was filled, not just the stored
    // text.
    EXPECT_EQ(SqliteCli(db, "SELECT count(*) FROM jobs_fts WHERE jobs_fts MATCH '\"isik\"*'"), "1");
}

TEST(JobIndexSchemaTest, SearchRowsOfAnOlderTokenFormAreWrittenAgain) {
    TempDir dir;
    const auto db = dir / "velmaro.db";
    { auto connection = JobIndexSchema::OpenConnection(db.string()); }
    // Rows written before job numbers kept their letters: "0L" was indexed as "01".
    SqliteCli(db, "INSERT INTO jobs(job_no, created, updated, state, folder) VALUES('K7M-2418-0L', "
                  "'2024-05-02T10:00:00.0000000+03:00', '2024-05-02T10:00:00.0000000+03:00', 'taslak', "
                  "'2024/W18/K7M-2418-0L');"
                  "INSERT INTO jobs_fts(rowid, tokens) SELECT rowid, 'k7m241801 241801 01 k7m 2418' FROM jobs;"
                  "DELETE FROM meta WHERE k='fts_tokens';");
    { auto connection = JobIndexSchema::OpenConnection(db.string()); }
    EXPECT_EQ(SqliteCli(db, "SELECT tokens FROM jobs_fts"), "k7m24180l 24180l 0l k7m 2418");
    // Once written in the current form, an open leaves the rows alone.
    SqliteCli(db, "UPDATE jobs_fts SET tokens='elle' WHERE rowid=1");
    { auto connection = JobIndexSchema::OpenConnection(db.string()); }
    EXPECT_EQ(SqliteCli(db, "SELECT tokens FROM jobs_fts"), "elle");
}

}  // namespace
}  // namespace velmaro::archive
