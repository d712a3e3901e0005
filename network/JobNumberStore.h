#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "network/JobNumberRow.h"

namespace velmaro::network {

// Where the node keeps its table between runs. The node calls it only under its
// own lock.
class IJobNumberStore {
public:
    virtual ~IJobNumberStore() = default;
    // Every row the store holds.
    virtual std::vector<JobNumberRow> Load() = 0;
    // The rows changed since the last save.
    virtual void Save(const std::vector<JobNumberRow>& rows) = 0;
};

// The table in memory only, ordered by (week, sequence).
class InMemoryJobNumberStore : public IJobNumberStore {
public:
    std::vector<JobNumberRow> Load() override;
    void Save(const std::vector<JobNumberRow>& rows) override;

protected:
    void Clear() { rows_.clear(); }

private:
    std::map<std::pair<std::string, std::int32_t>, JobNumberRow> rows_;
};

}  // namespace velmaro::network
