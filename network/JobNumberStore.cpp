#include "network/JobNumberStore.h"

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

}  // namespace velmaro::network
