#pragma once

#include "updates/TrustedKey.h"

#include <map>
#include <string>
#include <string_view>

namespace velmaro::updates {

// The keys an envelope verifier trusts, by key id (case-sensitive).
class TrustStore {
public:
    // Refuses a key whose bytes do not suit its algorithm (ArgumentError); a key with
    // the kid of an earlier one replaces it.
    TrustStore& Add(TrustedKey key);
    // The key under this exact kid, or nullptr.
    const TrustedKey* Find(std::string_view kid) const;

private:
    std::map<std::string, TrustedKey, std::less<>> keys_;
};

}  // namespace velmaro::updates
