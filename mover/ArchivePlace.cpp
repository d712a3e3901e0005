/*
 * Remembers which volume and which archive identity were found at a path, and checks later that
 * both are unchanged. Take makes the snapshot; Confirm throws once it no longer matches.
 */
#include "mover/ArchivePlace.h"

#include "archive/ArchiveRoot.h"
#include "platform/FileIdentity.h"

namespace velmaro::mover {

std::optional<ArchivePlace> ArchivePlace::Take(const std::filesystem::path& base) {
    auto folder = platform::IdentityOf(base);
    if (!folder) {
        return std::nullopt;
    }
    ArchivePlace place;
    place.base_ = base;
    place.device_ = folder->Device;
    place.identity_ = archive::ArchiveRoot::ReadIdentity(base);
    return place;
}

std::string ArchivePlace::Id() const {
    return identity_ ? identity_->Id.value_or("") : "";
}

void ArchivePlace::Confirm() const {
    auto folder = platform::IdentityOf(base_);
    // An identity that was absent when the snapshot was taken must still be absent.
    if (!folder || folder->Device != device_ || !archive::ArchiveRoot::SafeExists(base_) ||
        archive::ArchiveRoot::ReadIdentity(base_) != identity_) {
        throw ArchiveOfflineError("arşiv diski çıkarıldı ya da değişti: " + base_.string());
    }
}

}  // namespace velmaro::mover
