/*
 * Gives OpenSSL integers value semantics: each constructor here allocates or adopts one BIGNUM,
 * which the unique_ptr member frees. Checked turns a null from the library into std::bad_alloc, so
 * none of these constructors yields an empty object. Copies duplicate the number, so changing one
 * object leaves the other alone.
 */
#include "updates/BigNum.h"

#include <new>

namespace velmaro::updates {

namespace {

BIGNUM* Checked(BIGNUM* value) {
    if (value == nullptr) {
        throw std::bad_alloc();
    }
    return value;
}

}  // namespace

BigNum::BigNum() : value_(Checked(BN_new())) {}

BigNum::BigNum(Adopt, BIGNUM* owned) : value_(Checked(owned)) {}

BigNum::BigNum(unsigned long value) : BigNum() {
    if (BN_set_word(value_.get(), value) != 1) {
        throw std::bad_alloc();
    }
}

BigNum::BigNum(const BigNum& other) : value_(Checked(BN_dup(other.Get()))) {}

BigNum& BigNum::operator=(const BigNum& other) {
    if (this != &other && BN_copy(value_.get(), other.Get()) == nullptr) {
        throw std::bad_alloc();
    }
    return *this;
}

BigNum BigNum::FromLittleEndian(std::span<const std::uint8_t> bytes) {
    return BigNum(Adopt{}, BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

BigNum BigNum::FromDecimal(const char* text) {
    // Null tells BN_dec2bn to allocate the number, which the Adopt constructor then takes over.
    BIGNUM* parsed = nullptr;
    if (BN_dec2bn(&parsed, text) == 0) {
        throw std::bad_alloc();
    }
    return BigNum(Adopt{}, parsed);
}

std::array<std::uint8_t, 32> BigNum::ToLittleEndian32() const {
    std::array<std::uint8_t, 32> bytes{};
    // Zero padding at the high end fixes the length: 258 becomes 02, 01 and thirty zeros.
    BN_bn2lebinpad(value_.get(), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

bool BigNum::IsZero() const { return BN_is_zero(value_.get()) == 1; }

bool BigNum::IsOdd() const { return BN_is_odd(value_.get()) == 1; }

int BigNum::Compare(const BigNum& other) const { return BN_cmp(value_.get(), other.Get()); }

}  // namespace velmaro::updates
