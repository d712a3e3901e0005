/*
 * Carries out the archive's folder and file steps, partly through the exchangeable ops_ and partly
 * through std::filesystem or the platform directly. The two sources fail with different exception
 * types, so Checked catches both and hands them to ThrowFileError with a message naming the path.
 * Taken and List use error codes and call ThrowFileError themselves, while RemoveEmptyFolder and
 * Exists fold a failure into their bool answer.
 */
#include "archive/ArchiveFiles.h"

#include <algorithm>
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
    // The return type is deduced from the step, so the same wrapper serves steps that give nothing
    // and steps that give a bool.
    try {
        return step();
    } catch (const IoError& error) {  // platform errors
        ThrowFileError(error, context);
    } catch (const std::system_error& error) {  // std::filesystem errors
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

void ArchiveFiles::WriteText(const fs::path& file, std::string_view text) {
    AtomicFile::WriteAllText(file, text, ops_);
}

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
            // The handle is closed on both ways out; the normal Close below also runs inside
            // Checked, so its failure is raised with the same context.
            ops_.Close(handle);
            throw;
        }
        ops_.Close(handle);
    });
}

bool ArchiveFiles::Exists(const fs::path& path) {
    std::error_code error;
    bool there = fs::exists(path, error);
    // A missing path gives false; a folder that may not be searched leaves an error such as
    // permission denied, which gives true.
    return there || (error && error != std::errc::no_such_file_or_directory);
}

bool ArchiveFiles::Taken(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // Tested before the error, because symlink_status may set an error code for a plainly missing
    // path too. It does not follow links, so a dangling link has a type of its own and counts as
    // taken.
    if (status.type() == fs::file_type::not_found) return false;
    if (error) ThrowFileError(std::system_error(error), "bakılamadı: " + path.string());
    return true;
}

std::vector<fs::path> ArchiveFiles::List(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        entries.push_back(it->path());
    }
    // Checked after the loop because a failed step ends it early; a partial listing is never
    // returned.
    if (error) ThrowFileError(std::system_error(error), "klasör okunamadı: " + folder.string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

ArchiveFiles& SystemArchiveFiles() {
    static ArchiveFiles files;
    return files;
}

}  // namespace velmaro::archive
