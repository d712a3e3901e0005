#include "platform/Digest.h"

#include <openssl/evp.h>

#include <new>

namespace velmaro::platform {

void Digest::Free::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

Digest::Digest(const char* algorithm) : ctx_(EVP_MD_CTX_new()) {
    const EVP_MD* md = EVP_get_digestbyname(algorithm);
    if (ctx_ == nullptr || md == nullptr || EVP_DigestInit_ex(ctx_.get(), md, nullptr) != 1) {
        throw std::bad_alloc();
    }
}

Digest Digest::Sha256() {
    return Digest("SHA256");
}

Digest Digest::Sha512() {
    return Digest("SHA512");
}

void Digest::Update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) {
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
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &length) != 1) {
        throw std::bad_alloc();
    }
    out.resize(length);
    return out;
}

std::string Digest::FinalHex() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : Final()) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

}  // namespace velmaro::platform
