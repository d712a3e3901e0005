#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/JobArchiveTypes.h"
#include "archive/JobTarif.h"
#include "archive/Sqlite.h"

namespace velmaro::archive {

// The statements on job rows, events and numbers. They run inside the caller's
// lock and transaction; every value is a bound parameter.
class JobRowStore {
public:
    // Inserts or updates the jobs row of a record (the first parent number and
    // creation time are kept) and replaces its full-text row.
    static void Upsert(SqliteConnection& db, const JobTarif& tarif, std::string_view rel, std::string_view location,
                       std::string_view hash);
    static void InsertEvent(SqliteConnection& db, std::string_view jobNo, const DateTimeOffset& ts,
                            std::string_view state, const std::optional<std::string>& detail);
    // Inserts or overwrites the row of a week's sequence.
    static void SetNumberState(SqliteConnection& db, std::string_view week, std::int64_t seq, std::string_view state);
    // The number state that a record's job implies ("BOSALDI", "KAYDEDILDI",
    // "AYRILDI"), written only for a job without a parent whose number parses.
    static void WriteNumberStateOf(SqliteConnection& db, const JobTarif& tarif);
    // The sequence a reservation takes: the lowest released one of the week, else
    // one past the highest, else 1.
    static std::int64_t NextSequence(SqliteConnection& db, std::string_view week);
    // Whether the index holds a row of that number, in any state.
    static bool Has(SqliteConnection& db, std::string_view jobNo);
    // Removes the jobs row and its full-text row.
    static void DeleteJob(SqliteConnection& db, std::string_view jobNo);

    static std::vector<JobRow> Rows(SqliteConnection& db, std::string_view tail, const SqlParams& params);
    static std::vector<JobEvent> Events(SqliteConnection& db, std::string_view jobNo, std::int32_t limit);
};

}  // namespace velmaro::archive
