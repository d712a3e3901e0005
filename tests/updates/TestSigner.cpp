/*
 * Wraps OpenSSL for the tests: makes Ed25519 keys, signs with them and verifies signatures, and
 * converts between text, hex and bytes. A failed OpenSSL call becomes a runtime_error through
 * Check, except that OpenSslVerifies returns false for a key or signature that OpenSSL rejects.
 */
#include "updates/TestSigner.h"

#include <openssl/evp.h>

#include <charconv>
#include <memory>
#include <stdexcept>

namespace velmaro::testing {

namespace {

// Lets MdCtx free the context on each way out, including when Check throws.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

}  // namespace

ByteVector FromHex(std::string_view hex) {
    ByteVector bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        // from_chars may stop early: for 4g it reads 4 and reports success, so end must also lie
        // two characters on.
        Check(error == std::errc{} && end == hex.data() + i + 2, "hex digits");
        bytes.push_back(byte);
    }
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

ByteVector BytesOf(std::string_view text) {
    return ByteVector(text.begin(), text.end());
}

void TestSigner::Free::operator()(evp_pkey_st* key) const {
    EVP_PKEY_free(key);
}

// Takes ownership of the key; copies of a signer share it through the shared_ptr. The pointer is
// wrapped before the check, which is fine for null because EVP_PKEY_free ignores it.
TestSigner::TestSigner(evp_pkey_st* key) : key_(key, Free{}) {
    Check(key != nullptr, "Ed25519 key");
}

TestSigner::TestSigner() : TestSigner(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

TestSigner TestSigner::FromSeed(std::span<const std::uint8_t> seed) {
    return TestSigner(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

ByteVector TestSigner::PublicKey() const {
    ByteVector key(32);
    std::size_t length = key.size();
    Check(EVP_PKEY_get_raw_public_key(key_.get(), key.data(), &length) == 1 && length == 32, "public key");
    return key;
}

ByteVector TestSigner::Sign(std::span<const std::uint8_t> message) const {
    MdCtx ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; the message is therefore signed in
    // one call, not in pieces.
    Check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) == 1, "sign init");
    ByteVector signature(64);
    std::size_t length = signature.size();
    // OpenSSL wants a non-null pointer even for an empty message.
    static const std::uint8_t kNothing = 0;
    const std::uint8_t* data = message.empty() ? &kNothing : message.data();
    Check(EVP_DigestSign(ctx.get(), signature.data(), &length, data, message.size()) == 1 && length == 64, "sign");
    return signature;
}

bool OpenSslVerifies(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) {
    std::unique_ptr<EVP_PKEY, TestSigner::Free> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    if (!key) {
        return false;
    }
    MdCtx ctx(EVP_MD_CTX_new());
    Check(ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1, "verify init");
    static const std::uint8_t kNothing = 0;
    const std::uint8_t* data = message.empty() ? &kNothing : message.data();
    // Only 1 means a valid signature; 0 and negative error codes both become false.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data, message.size()) == 1;
}

}  // namespace velmaro::testing
