#include "archive/ArchiveFiles.h"

#include <system_error>

#include "archive/AtomicFile.h"
#include "archive/FileErrors.h"
#include "platform/FileMoves.h"

namespace velmaro::archive {

namespace fs = std::filesystem;

namespace {

// Runs one step, raising a failure of the file system as the system's error kind.
template <typename Step>
auto Checked(const std::string& context, Step&& step) {
    try {
        return step();
    } catch (const std::system_error& error) {  // std::filesystem and platform errors
        ThrowFileError(error, context);
    }
}

}  // namespace

void ArchiveFiles::CreateFolders(const fs::path& folder) {
    Checked("klasör oluşturulamadı: " + folder.string(), [&] { ops_.CreateFolders(folder); });
}

bool ArchiveFiles::CreateFolder(const fs::path& folder) {
    return Checked("klasör oluşturulamadı: " + folder.string(), [&] {
        // create_directory also answers false for an existing file; either way the name is taken.
        return fs::create_directory(folder);
    });
}

void ArchiveFiles::MoveNoReplace(const fs::path& from, const fs::path& to) {
    Checked("taşınamadı: " + from.string(), [&] { platform::MoveNoReplace(from, to); });
}

void ArchiveFiles::WriteText(const fs::path& file, std::string_view text) { AtomicFile::WriteAllText(file, text, ops_); }

bool ArchiveFiles::Remove(const fs::path& file) {
    return Checked("silinemedi: " + file.string(), [&] { return ops_.Remove(file); });
}

void ArchiveFiles::RemoveTree(const fs::path& folder) {
    Checked("silinemedi: " + folder.string(), [&] { fs::remove_all(folder); });
}

bool ArchiveFiles::RemoveEmptyFolder(const fs::path& folder) {
    std::error_code error;
    return fs::remove(folder, error);  // a folder that is not empty simply stays
}

void ArchiveFiles::SyncFile(const fs::path& file) {
    Checked("diske yazılamadı: " + file.string(), [&] {
        auto handle = ops_.OpenRead(file);
        try {
            ops_.Sync(handle);
        } catch (...) {
            ops_.Close(handle);
            throw;
        }
        ops_.Close(handle);
    });
}

bool ArchiveFiles::Exists(const fs::path& path) {
    std::error_code error;
    bool there = fs::exists(path, error);
    return there || (error && error != std::errc::no_such_file_or_directory);
}

ArchiveFiles& SystemArchiveFiles() {
    static ArchiveFiles files;
    return files;
}

}  // namespace velmaro::archive
