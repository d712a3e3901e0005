/*
 * Computes SHA-256 and SHA-512 through OpenSSL functions that are bound at run time. A Digest
 * holds one of two contexts in a variant, and std::visit picks the matching Start, Feed or Finish
 * overload, so the public methods need no branch on the algorithm. The constructor starts the
 * context, Update may follow any number of times, and Final ends it. A failed OpenSSL step is
 * reported as std::bad_alloc.
 */
#include "platform/Digest.h"

#include <openssl/sha.h>

#include <new>
#include <variant>

#include "platform/FeatureLibrary.h"

namespace velmaro::platform {

namespace {

// OpenSSL's SHA-2 functions themselves, which run the same processor-specific
// code as its EVP interface but without the provider and configuration set-up
// that EVP does for the first hash of a process (more work than hashing a
// photo). libcrypto is loaded by the first hash, so that a process that never
// hashes never maps it; once loaded it stays.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct Sha2Functions {
    // Taking the types from OpenSSL's own declarations keeps each pointer's signature in step with
    // the header.
    decltype(&SHA256_Init) Sha256Init = nullptr;
    decltype(&SHA256_Update) Sha256Update = nullptr;
    decltype(&SHA256_Final) Sha256Final = nullptr;
    decltype(&SHA512_Init) Sha512Init = nullptr;
    decltype(&SHA512_Update) Sha512Update = nullptr;
    decltype(&SHA512_Final) Sha512Final = nullptr;
};
#pragma GCC diagnostic pop

const Sha2Functions& Sha2() {
    // Initialised once, even when several threads hash first at the same time. If loading or
    // binding throws, the static stays unset and the next call tries again.
    static const Sha2Functions functions = [] {
        // This object ends with the lambda while the bound pointers live on, so they depend on the
        // library staying loaded.
        const FeatureLibrary library("SHA-2", VELMARO_CRYPTO_LIBRARY);
        Sha2Functions bound;
        library.Bind("SHA256_Init", bound.Sha256Init);
        library.Bind("SHA256_Update", bound.Sha256Update);
        library.Bind("SHA256_Final", bound.Sha256Final);
        library.Bind("SHA512_Init", bound.Sha512Init);
        library.Bind("SHA512_Update", bound.Sha512Update);
        library.Bind("SHA512_Final", bound.Sha512Final);
        return bound;
    }();
    return functions;
}

int Start(SHA256_CTX& context) {
    return Sha2().Sha256Init(&context);
}
int Start(SHA512_CTX& context) {
    return Sha2().Sha512Init(&context);
}
int Feed(SHA256_CTX& context, std::span<const std::uint8_t> bytes) {
    return Sha2().Sha256Update(&context, bytes.data(), bytes.size());
}
int Feed(SHA512_CTX& context, std::span<const std::uint8_t> bytes) {
    return Sha2().Sha512Update(&context, bytes.data(), bytes.size());
}
std::vector<std::uint8_t> Finish(SHA256_CTX& context) {
    // The vector must have the full digest size beforehand, 32 bytes here and 64 for SHA-512,
    // because OpenSSL writes through the bare pointer.
    std::vector<std::uint8_t> out(SHA256_DIGEST_LENGTH);
    if (Sha2().Sha256Final(out.data(), &context) != 1) throw std::bad_alloc();
    return out;
}
std::vector<std::uint8_t> Finish(SHA512_CTX& context) {
    std::vector<std::uint8_t> out(SHA512_DIGEST_LENGTH);
    if (Sha2().Sha512Final(out.data(), &context) != 1) throw std::bad_alloc();
    return out;
}

}  // namespace

// Defined here so that the header needs no OpenSSL types. Moving a Digest moves this state out,
// and the source object can then no longer hash.
struct Digest::State {
    std::variant<SHA256_CTX, SHA512_CTX> Context;
};

// The deletion has to stand where State is complete, which it is not in the header.
void Digest::Free::operator()(State* state) const {
    delete state;
}

Digest::Digest(std::unique_ptr<State, Free> state) : state_(std::move(state)) {
    if (std::visit([](auto& context) { return Start(context); }, state_->Context) != 1) {
        throw std::bad_alloc();
    }
}

Digest Digest::Sha256() {
    // The type of the empty context selects the variant's alternative and thereby the algorithm.
    return Digest(std::unique_ptr<State, Free>(new State{SHA256_CTX{}}));
}

Digest Digest::Sha512() {
    return Digest(std::unique_ptr<State, Free>(new State{SHA512_CTX{}}));
}

void Digest::Update(std::span<const std::uint8_t> bytes) {
    // Empty input leaves the hash unchanged and is not passed on, as its pointer may be null.
    if (!bytes.empty() && std::visit([bytes](auto& context) { return Feed(context, bytes); }, state_->Context) != 1) {
        throw std::bad_alloc();
    }
}

void Digest::Update(std::string_view bytes) {
    Update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Digest::Sha256Hex(std::span<const std::uint8_t> bytes) {
    Digest hash = Sha256();
    hash.Update(bytes);
    return hash.FinalHex();
}

std::string Digest::Sha256Hex(std::string_view bytes) {
    Digest hash = Sha256();
    hash.Update(bytes);
    return hash.FinalHex();
}

std::vector<std::uint8_t> Digest::Final() {
    return std::visit([](auto& context) { return Finish(context); }, state_->Context);
}

std::string Digest::FinalHex() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Final runs once, and its result lives until the loop ends.
    for (const std::uint8_t byte : Final()) {
        // The high half comes first: 0xA7 gives "a7", and a SHA-256 digest gives 64 digits.
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

}  // namespace velmaro::platform
