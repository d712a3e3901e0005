#pragma once

#include <string>
#include <string_view>

#include "archive/Sqlite.h"

namespace velmaro::archive {

// The job index database: its pragmas, schema, column migrations and the
// full-text table that mirrors the job rows.
class JobIndexSchema {
public:
    // Opens the file and initialises it; a connection whose initialisation fails
    // is closed before the error is passed on.
    static SqliteConnection OpenConnection(const std::string& path);
    // WAL with synchronous FULL and a 5 s busy timeout, the schema, the added
    // columns and, when it is out of step, a rebuilt full-text table.
    static void Init(SqliteConnection& connection);
    // "ok" for a sound file, else the first message of the check.
    static std::string QuickCheck(SqliteConnection& connection);

    // Full-text row of a job (rowid = the rowid of its jobs row); inside the
    // caller's transaction.
    static void FtsPut(SqliteConnection& connection, std::string_view jobNo, std::string_view tokens);
    static void FtsDelete(SqliteConnection& connection, std::string_view jobNo);
    // Rebuilds the full-text table from the job rows when the row counts differ
    // or the rows were written in an older token form.
    static void SyncFts(SqliteConnection& connection);
};

}  // namespace velmaro::archive
