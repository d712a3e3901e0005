#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "network/JobNumberRow.h"

namespace velmaro::network {

// Where the node keeps its table between runs. The node calls it under its own
// lock, except WaitUntilSaved.
class IJobNumberStore {
public:
    virtual ~IJobNumberStore() = default;
    // Every row the store holds.
    virtual std::vector<JobNumberRow> Load() = 0;
    // The rows changed since the last save. A store may write them later
    // (WaitUntilSaved); the call itself must be cheap, as the node makes it
    // under its lock.
    virtual void Save(const std::vector<JobNumberRow>& rows) = 0;
    // Forgets every row of these weeks.
    virtual void DropWeeks(const std::vector<std::string>& weeks) = 0;
    // Returns once everything handed to Save and DropWeeks so far is on the
    // disk; throws the error of a write that failed. Called without the
    // node's lock, before the node acknowledges a change.
    virtual void WaitUntilSaved() {}
};

// The table in memory only, ordered by (week, sequence).
class InMemoryJobNumberStore : public IJobNumberStore {
public:
    std::vector<JobNumberRow> Load() override;
    void Save(const std::vector<JobNumberRow>& rows) override;
    void DropWeeks(const std::vector<std::string>& weeks) override;

protected:
    void Clear() { rows_.clear(); }

private:
    std::map<std::pair<std::string, std::int32_t>, JobNumberRow> rows_;
};

}  // namespace velmaro::network
