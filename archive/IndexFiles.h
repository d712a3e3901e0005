#pragma once

#include <filesystem>
#include <string_view>

namespace velmaro::archive {

// The file steps of the index's own housekeeping: the quarantine of a damaged
// database, the rebuild and the "rebuild needed" mark. Virtual so that tests can
// fail or interrupt any single step.
class IndexFiles {
public:
    virtual ~IndexFiles() = default;

    virtual void CreateFolders(const std::filesystem::path& folder);
    // Moves a file without ever replacing one at the target.
    virtual void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
    // Writes a small text file durably (through a temporary file).
    virtual void WriteText(const std::filesystem::path& file, std::string_view text);
    // Deletes a file; false when it was not there.
    virtual bool Remove(const std::filesystem::path& file);
};

// The real file system.
IndexFiles& SystemIndexFiles();

}  // namespace velmaro::archive
