/*
 * Lets an open recognise an index file that is unchanged since its last clean close. Record
 * belongs after the close, since a later write would change the identity it stores, and Take
 * belongs before the new open alters the file.
 */
#include "archive/CleanCloseStamp.h"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/FileIdentity.h"

namespace velmaro::archive {

namespace {

namespace fs = std::filesystem;

std::string Describe(const platform::FileIdentity& identity) {
    std::ostringstream text;
    text << identity.Device << ' ' << identity.Inode << ' ' << identity.Size << ' ' << identity.ModifiedNs << ' '
         << identity.ChangedNs;
    return text.str();
}

bool LogLeftOver(const fs::path& db) {
    std::error_code error;
    const fs::path log = fs::path(db.string() + "-wal");
    const bool exists = fs::exists(log, error);
    // A log whose existence or size cannot be determined counts as left over; an empty one does
    // not.
    return error || (exists && (fs::file_size(log, error) > 0 || error));
}

}  // namespace

fs::path CleanCloseStamp::PathFor(const fs::path& db) { return fs::path(db.string() + "-temiz"); }

void CleanCloseStamp::Record(const fs::path& db) {
    const auto identity = platform::IdentityOf(db);
    if (!identity || LogLeftOver(db)) {
        return;
    }
    std::ofstream(PathFor(db), std::ios::binary | std::ios::trunc) << Describe(*identity) << '\n';
}

bool CleanCloseStamp::Take(const fs::path& db) {
    const fs::path stamp = PathFor(db);
    std::string recorded;
    std::getline(std::ifstream(stamp, std::ios::binary) >> std::ws, recorded);
    std::error_code error;
    // Removed before the comparison, and a failed removal yields false, since the stamp could
    // otherwise vouch for a second open.
    fs::remove(stamp, error);
    const auto identity = platform::IdentityOf(db);
    return !error && identity && !recorded.empty() && recorded == Describe(*identity) && !LogLeftOver(db);
}

}  // namespace velmaro::archive
