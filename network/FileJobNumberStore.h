#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "network/JobNumberStore.h"

namespace velmaro::platform {
class FileOps;
}

namespace velmaro::network {

// The table persisted in the state file: every write rewrites the whole table
// into "<path>.~vl", flushes it to the disk and moves it over the file. The file
// is readable by its owner only.
//
// Save and DropWeeks only queue the change; a writer thread of the store writes
// the table, one write for all changes queued meanwhile, so the node's lock is
// never held while the disk works. WaitUntilSaved is the barrier before a
// change is acknowledged.
class FileJobNumberStore : public InMemoryJobNumberStore {
public:
    explicit FileJobNumberStore(std::filesystem::path path);
    FileJobNumberStore(std::filesystem::path path, platform::FileOps& files);
    // Writes what is still queued.
    ~FileJobNumberStore() override;
    FileJobNumberStore(const FileJobNumberStore&) = delete;
    FileJobNumberStore& operator=(const FileJobNumberStore&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // A file that cannot be read as a state file is moved aside to
    // "<path>.bozuk-<n>" and the store starts empty; LoadProblem() then says so.
    // Rows with an impossible week or sequence are left out and reported too.
    // Waits for queued writes first.
    std::vector<JobNumberRow> Load() override;
    void Save(const std::vector<JobNumberRow>& rows) override;
    void DropWeeks(const std::vector<std::string>& weeks) override;
    void WaitUntilSaved() override;

    // What the last Load had to set aside or leave out; nothing after a clean load.
    const std::optional<std::string>& LoadProblem() const { return loadProblem_; }

private:
    struct Change {
        std::vector<JobNumberRow> Rows;
        std::vector<std::string> DroppedWeeks;
    };

    std::filesystem::path SetAside();
    void Queue(Change change);
    void WriteLoop(std::stop_token stop);
    void WriteTable();
    // Waits until every queued change was written or failed; true when written.
    bool Drained(std::unique_lock<std::mutex>& lock, std::uint64_t upTo);

    std::filesystem::path path_;
    platform::FileOps& files_;
    std::optional<std::string> loadProblem_;

    std::mutex tableMutex_;  // the map and the file: held by Load and by the writer
    std::mutex queueMutex_;  // everything below
    std::condition_variable_any queueChanged_;
    std::vector<Change> queue_;
    std::uint64_t queued_ = 0;   // changes handed over so far
    std::uint64_t written_ = 0;  // of those, how many are on the disk
    std::uint64_t failed_ = 0;   // of those, how many the last failed write held
    std::string failure_;
    std::jthread writer_;
};

}  // namespace velmaro::network
