/*
 * Keeps trusted keys in a map by kid and lets in only those whose encoding suits their algorithm.
 */
#include "updates/TrustStore.h"

#include "base/Errors.h"

namespace velmaro::updates {

TrustStore& TrustStore::Add(TrustedKey key) {
    if (!TrustedKey::IsValidEncoding(key.Alg, key.PublicKey)) {
        throw ArgumentError("invalid " + key.Alg + " public key for kid '" + key.Kid + "'");
    }
    // Copied first, because the key, its Kid included, is moved in the same call.
    std::string kid = key.Kid;
    keys_.insert_or_assign(std::move(kid), std::move(key));
    return *this;
}

const TrustedKey* TrustStore::Find(std::string_view kid) const {
    const auto found = keys_.find(kid);
    return found == keys_.end() ? nullptr : &found->second;
}

}  // namespace velmaro::updates
