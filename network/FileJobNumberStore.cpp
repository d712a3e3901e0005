/*
 * Keeps the job-number table in memory and lets one writer thread bring it to disk. Save and
 * DropWeeks append to a queue and count it in queued_; the writer takes the whole queue, applies
 * it to the map and writes the file, then records the outcome in written_ or failed_. Waiting
 * callers compare these counters with the count they saw. queueMutex_ and tableMutex_ are never
 * held together, so queuing a change does not wait for the disk.
 */
#include "network/FileJobNumberStore.h"

#include <system_error>

#include "base/Errors.h"
#include "base/WholeFile.h"
#include "network/StateFile.h"
#include "platform/FileMoves.h"
#include "platform/FileOps.h"

namespace velmaro::network {

namespace {

std::span<const std::byte> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

}  // namespace

FileJobNumberStore::FileJobNumberStore(std::filesystem::path path)
    : FileJobNumberStore(std::move(path), platform::SystemFileOps()) {}

// The path is made absolute at once, so a later change of the working directory does not move the
// file.
FileJobNumberStore::FileJobNumberStore(std::filesystem::path path, platform::FileOps& files)
    : path_(std::filesystem::absolute(std::move(path))), files_(files),
      writer_([this](std::stop_token stop) { WriteLoop(stop); }) {}

FileJobNumberStore::~FileJobNumberStore() {
    writer_.request_stop();
    writer_.join();
}

std::vector<JobNumberRow> FileJobNumberStore::Load() {
    {
        std::unique_lock lock(queueMutex_);
        Drained(lock, queued_);
    }
    std::lock_guard table(tableMutex_);
    // Load replaces the map instead of adding to it, so rows from before do not survive a second
    // call.
    Clear();
    loadProblem_.reset();
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) return {};
    const auto text = WholeFile::TryRead(path_);
    if (!text) throw IoError("the state file cannot be read: " + path_.string());
    StateFile::ReadResult result;
    try {
        result = StateFile::Read(*text);
    } catch (const Error& e) {
        const auto aside = SetAside();
        loadProblem_ = "the state file could not be read (" + std::string(e.what()) + ") and was moved to " +
                       aside.string() + "; starting with an empty table";
        return {};
    }
    if (result.Rejected > 0) {
        loadProblem_ = std::to_string(result.Rejected) + " rows of the state file with an impossible week or "
                                                         "sequence were left out";
    }
    InMemoryJobNumberStore::Save(result.Rows);
    return InMemoryJobNumberStore::Load();
}

std::filesystem::path FileJobNumberStore::SetAside() {
    // Takes the first free number, so earlier set-aside files are kept: with 1 and 2 present, the
    // file becomes number 3.
    for (int n = 1;; ++n) {
        std::filesystem::path aside = path_;
        aside += ".bozuk-" + std::to_string(n);
        std::error_code error;
        if (std::filesystem::exists(aside, error)) continue;
        platform::MoveNoReplace(path_, aside);
        return aside;
    }
}

void FileJobNumberStore::Save(const std::vector<JobNumberRow>& rows) {
    Queue({rows, {}});
}

void FileJobNumberStore::DropWeeks(const std::vector<std::string>& weeks) {
    Queue({{}, weeks});
}

void FileJobNumberStore::Queue(Change change) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(change));
        ++queued_;
    }
    queueChanged_.notify_all();
}

void FileJobNumberStore::WaitUntilSaved() {
    std::unique_lock lock(queueMutex_);
    // queued_ is passed by value, so changes queued during the wait do not prolong it.
    if (!Drained(lock, queued_)) throw IoError(failure_);
}

bool FileJobNumberStore::Drained(std::unique_lock<std::mutex>& lock, std::uint64_t upTo) {
    // With five changes queued, a successful write sets written_ to 5 and a failed one sets
    // failed_ to 5 while written_ stays lower, which gives false. A later success with six sets
    // written_ to 6 and covers the first five as well.
    queueChanged_.wait(lock, [&] { return written_ >= upTo || failed_ >= upTo; });
    return written_ >= upTo;
}

void FileJobNumberStore::WriteLoop(std::stop_token stop) {
    for (;;) {
        std::vector<Change> changes;
        std::uint64_t upTo = 0;
        {
            std::unique_lock lock(queueMutex_);
            // After a stop request this returns at once with the predicate's result, so the loop
            // keeps going until the queue is empty.
            queueChanged_.wait(lock, stop, [&] { return !queue_.empty(); });
            // Stopping still writes what was queued before.
            if (queue_.empty()) return;
            changes.swap(queue_);
            upTo = queued_;
        }
        std::string failure;
        try {
            std::lock_guard table(tableMutex_);
            // Applied in the order queued, so a week that is dropped and then saved again ends up
            // present, and the reverse ends up absent.
            for (const Change& change : changes) {
                InMemoryJobNumberStore::Save(change.Rows);
                InMemoryJobNumberStore::DropWeeks(change.DroppedWeeks);
            }
            WriteTable();
        } catch (const std::exception& e) {
            // The map holds the changes, so the next write carries them.
            failure = e.what();
        }
        {
            std::lock_guard lock(queueMutex_);
            if (failure.empty()) {
                written_ = upTo;
            } else {
                failed_ = upTo;
                failure_ = failure;
            }
        }
        queueChanged_.notify_all();
    }
}

void FileJobNumberStore::WriteTable() {
    const std::string text = StateFile::Write(InMemoryJobNumberStore::Load());
    files_.CreateFolders(path_.parent_path());
    std::filesystem::path temp = path_;
    temp += ".~vl";
    // Clears what an interrupted write may have left, so that CreateNew finds the name free.
    files_.Remove(temp);
    const platform::FileHandle file = files_.CreateNew(temp);
    try {
        // Narrowed before the first byte is written, so the content is never in a file with wider
        // permissions.
        std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        files_.Write(file, AsBytes(text));
        // Synced before the replace, so that the final name does not come to point at content that
        // is not yet on the disk.
        files_.Sync(file);
    } catch (...) {
        files_.Close(file);
        throw;
    }
    files_.Close(file);
    files_.Replace(temp, path_);
}

}  // namespace velmaro::network
