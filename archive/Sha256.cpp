/*
 * Computes SHA-256 through OpenSSL's EVP interface and returns it as hexadecimal text. The
 * constructor starts the digest, Update feeds it in as many pieces as needed and FinishHex closes
 * it; Hex does all three for one block. An object serves a single hash, since nothing starts the
 * digest again after FinishHex. OpenSSL failures surface as InvalidOperationError.
 */
#include "archive/Sha256.h"

#include <openssl/evp.h>

#include "core/contracts/Errors.h"

namespace velmaro::archive {

// Owning the handle here frees it even when the Sha256 constructor throws, in which case ~Sha256
// does not run.
struct Sha256::Context {
    EVP_MD_CTX* Md = nullptr;
    ~Context() { EVP_MD_CTX_free(Md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->Md = EVP_MD_CTX_new();
    if (context_->Md == nullptr || EVP_DigestInit_ex(context_->Md, EVP_sha256(), nullptr) != 1) {
        throw InvalidOperationError("SHA-256 başlatılamadı");
    }
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_->Md, bytes.data(), bytes.size()) != 1) {
        throw InvalidOperationError("SHA-256 hesaplanamadı");
    }
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->Md, digest, &length) != 1) {
        throw InvalidOperationError("SHA-256 hesaplanamadı");
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF gives "af".
        hex.push_back(Digits[digest[i] >> 4]);
        hex.push_back(Digits[digest[i] & 0x0F]);
    }
    return hex;
}

std::string Sha256::Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.FinishHex();
}

}  // namespace velmaro::archive
