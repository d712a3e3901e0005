#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct evp_md_ctx_st;

namespace velmaro::updates {

// An incremental SHA-2 hash over OpenSSL's EVP interface.
class Digest {
public:
    static Digest Sha256();
    static Digest Sha512();

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed so far; the object is spent afterwards.
    std::vector<std::uint8_t> Final();
    // Final() as lower-case hexadecimal digits.
    std::string FinalHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    explicit Digest(const char* algorithm);

    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace velmaro::updates
