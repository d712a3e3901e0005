/*
 * Keeps rows in a sorted map with one row per week and sequence, so saving a slot again replaces
 * its earlier version.
 */
#include "network/JobNumberStore.h"

#include <climits>

namespace velmaro::network {

std::vector<JobNumberRow> InMemoryJobNumberStore::Load() {
    std::vector<JobNumberRow> rows;
    rows.reserve(rows_.size());
    for (const auto& [key, row] : rows_)
        rows.push_back(row);
    return rows;
}

void InMemoryJobNumberStore::Save(const std::vector<JobNumberRow>& rows) {
    for (const JobNumberRow& row : rows)
        rows_[{row.Week, row.Seq}] = row;
}

void InMemoryJobNumberStore::DropWeeks(const std::vector<std::string>& weeks) {
    // The bounds span the whole sequence range of the week; for a week without rows they meet and
    // nothing is erased.
    for (const std::string& week : weeks)
        rows_.erase(rows_.lower_bound({week, INT32_MIN}), rows_.upper_bound({week, INT32_MAX}));
}

}  // namespace velmaro::network
