/*
 * Builds a new one-key store on each call; a malformed key setting makes Decode throw before
 * anything is added.
 */
#include "updates/EmbeddedRoots.h"

#include "updates/B64.h"

namespace velmaro::updates {

TrustStore EmbeddedRoots::CreateRelease() {
    TrustStore store;
    store.Add(TrustedKey{std::string(ReleaseKid), std::string(TrustedKey::Ed25519Alg),
                         B64::Decode(VELMARO_RELEASE_PUBLIC_KEY)});
    return store;
}

}  // namespace velmaro::updates
