/*
 * Computes SHA-256 through OpenSSL's EVP interface, either over bytes in memory or over a file
 * read piece by piece. Both entry points use a fresh Hasher per digest: construct it, Add any
 * number of times, then call Hex once, because finalising ends the context.
 */
#include "core/import/Sha256Digest.h"

#include <array>
#include <fstream>
#include <memory>

#include <openssl/evp.h>

#include "core/contracts/Errors.h"

namespace velmaro::import {

namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class Hasher {
public:
    Hasher() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw InvalidOperationError("SHA-256 unavailable");
        }
    }
    void Add(const void* data, size_t length) { EVP_DigestUpdate(context_.get(), data, length); }
    std::string Hex() {
        // The array fits the largest digest OpenSSL knows; length reports the part in use, 32
        // bytes here.
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
        static constexpr char Digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: the byte 0x3A becomes "3a".
            hex += Digits[digest[i] >> 4];
            hex += Digits[digest[i] & 15];
        }
        return hex;
    }

private:
    std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
};

}  // namespace

std::string Sha256Digest::OfBytes(std::span<const uint8_t> bytes) {
    Hasher hasher;
    hasher.Add(bytes.data(), bytes.size());
    return hasher.Hex();
}

std::string Sha256Digest::OfFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw FileNotFoundError("dosya bulunamadı: " + path.string());
    }
    std::ifstream file(path, std::ios::binary);
    // Opening a directory as a stream can succeed on some platforms, hence the separate test.
    if (!file || std::filesystem::is_directory(path, error)) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    Hasher hasher;
    std::array<char, 4096> buffer{};
    // The last short read sets the fail state but still delivers bytes, which gcount reports: 5000
    // bytes arrive as 4096 and then 904.
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        hasher.Add(buffer.data(), static_cast<size_t>(file.gcount()));
    }
    // The loop ends alike at the end of the file and on a read error; bad() tells them apart.
    if (file.bad()) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    return hasher.Hex();
}

}  // namespace velmaro::import
