#pragma once

#include <openssl/bn.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace velmaro::updates {

// An owned OpenSSL big integer with value semantics, for the curve arithmetic.
class BigNum {
public:
    BigNum();
    explicit BigNum(unsigned long value);
    BigNum(const BigNum& other);
    BigNum& operator=(const BigNum& other);
    BigNum(BigNum&&) noexcept = default;
    BigNum& operator=(BigNum&&) noexcept = default;

    static BigNum FromLittleEndian(std::span<const std::uint8_t> bytes);
    static BigNum FromDecimal(const char* text);

    // The value as 32 little-endian bytes; the value must be below 2^256.
    std::array<std::uint8_t, 32> ToLittleEndian32() const;

    bool IsZero() const;
    bool IsOdd() const;
    int Compare(const BigNum& other) const;
    friend bool operator==(const BigNum& a, const BigNum& b) { return a.Compare(b) == 0; }

    BIGNUM* Get() { return value_.get(); }
    const BIGNUM* Get() const { return value_.get(); }

private:
    struct Free {
        void operator()(BIGNUM* value) const { BN_free(value); }
    };
    struct Adopt {};
    BigNum(Adopt, BIGNUM* owned);

    std::unique_ptr<BIGNUM, Free> value_;
};

}  // namespace velmaro::updates
