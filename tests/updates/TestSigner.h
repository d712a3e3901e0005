#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_pkey_st;

namespace velmaro::testing {

using ByteVector = std::vector<std::uint8_t>;

ByteVector FromHex(std::string_view hex);
std::string ToHex(std::span<const std::uint8_t> bytes);
ByteVector BytesOf(std::string_view text);

// An Ed25519 key pair made by OpenSSL at run time; signs like the release tooling would.
class TestSigner {
public:
    TestSigner();  // a fresh random key
    static TestSigner FromSeed(std::span<const std::uint8_t> seed);

    ByteVector PublicKey() const;
    ByteVector Sign(std::span<const std::uint8_t> message) const;

    struct Free {
        void operator()(evp_pkey_st* key) const;
    };

private:
    explicit TestSigner(evp_pkey_st* key);

    std::shared_ptr<evp_pkey_st> key_;
};

// OpenSSL's own Ed25519 verification, the oracle for honest signatures.
bool OpenSslVerifies(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature);

}  // namespace velmaro::testing
