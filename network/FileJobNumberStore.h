#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "network/JobNumberStore.h"

namespace velmaro::platform {
class FileOps;
}

namespace velmaro::network {

// The table persisted in the state file: every save rewrites the whole table
// into "<path>.~vl", flushes it to the disk and moves it over the file. The file
// is readable by its owner only.
class FileJobNumberStore : public InMemoryJobNumberStore {
public:
    explicit FileJobNumberStore(std::filesystem::path path);
    FileJobNumberStore(std::filesystem::path path, platform::FileOps& files);

    const std::filesystem::path& Path() const { return path_; }

    // A file that cannot be read as a state file is moved aside to
    // "<path>.bozuk-<n>" and the store starts empty; LoadProblem() then says so.
    // Rows with an impossible week or sequence are left out and reported too.
    std::vector<JobNumberRow> Load() override;
    void Save(const std::vector<JobNumberRow>& rows) override;

    // What the last Load had to set aside or leave out; nothing after a clean load.
    const std::optional<std::string>& LoadProblem() const { return loadProblem_; }

private:
    std::filesystem::path SetAside();

    std::filesystem::path path_;
    platform::FileOps& files_;
    std::optional<std::string> loadProblem_;
};

}  // namespace velmaro::network
