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

FileJobNumberStore::FileJobNumberStore(std::filesystem::path path, platform::FileOps& files)
    : path_(std::filesystem::absolute(std::move(path))), files_(files) {}

std::vector<JobNumberRow> FileJobNumberStore::Load() {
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
    InMemoryJobNumberStore::Save(rows);
    const std::string text = StateFile::Write(InMemoryJobNumberStore::Load());
    files_.CreateFolders(path_.parent_path());
    std::filesystem::path temp = path_;
    temp += ".~vl";
    files_.Remove(temp);
    const platform::FileHandle file = files_.CreateNew(temp);
    try {
        std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        files_.Write(file, AsBytes(text));
        files_.Sync(file);
    } catch (...) {
        files_.Close(file);
        throw;
    }
    files_.Close(file);
    files_.Replace(temp, path_);
}

}  // namespace velmaro::network
