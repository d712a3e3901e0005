/*
 * Forwards each file step of the index to the platform layer or AtomicFile, with one shared
 * instance for normal use.
 */
#include "archive/IndexFiles.h"

#include "archive/AtomicFile.h"
#include "platform/FileMoves.h"
#include "platform/FileOps.h"

namespace velmaro::archive {

void IndexFiles::CreateFolders(const std::filesystem::path& folder) { platform::SystemFileOps().CreateFolders(folder); }

void IndexFiles::MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    platform::MoveNoReplace(from, to);
}

void IndexFiles::WriteText(const std::filesystem::path& file, std::string_view text) {
    AtomicFile::WriteAllText(file, text);
}

bool IndexFiles::Remove(const std::filesystem::path& file) { return platform::SystemFileOps().Remove(file); }

IndexFiles& SystemIndexFiles() {
    // Built on the first call, which C++ makes thread-safe; sharing it is harmless because the
    // class has no data members.
    static IndexFiles files;
    return files;
}

}  // namespace velmaro::archive
