/*
 * Keeps a scratch folder under "calisma" for the lifetime of one object, emptied and created at
 * the start and removed at the end.
 */
#include "app/services/JobWorkFolder.h"

#include <system_error>

#include "archive/FileErrors.h"
#include "archive/JobNumber.h"
#include "archive/VelmaroPaths.h"
#include "base/Errors.h"

namespace velmaro::app {

JobWorkFolder::JobWorkFolder(const std::string& jobNo, const std::string& suffix) {
    // Must come before the path is built: remove_all below deletes whatever the path names.
    if (!archive::JobNumber::IsFolderName(jobNo)) throw InvalidDataError("geçersiz iş numarası: " + jobNo);
    path_ = archive::VelmaroPaths::Dir() / "calisma" / (jobNo + suffix);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    try {
        std::filesystem::create_directories(path_);
    } catch (const std::system_error& error) {
        archive::ThrowFileError(error, "çalışma klasörü oluşturulamadı: " + path_.string());
    }
}

JobWorkFolder::~JobWorkFolder() {
    std::error_code ignored;  // a folder that cannot go now is cleared by the next run
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace velmaro::app
