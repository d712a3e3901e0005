#pragma once

#include "updates/BigNum.h"

#include <openssl/bn.h>

#include <memory>

// The field and curve arithmetic behind the Ed25519 verifier.
namespace velmaro::updates::ed25519 {

// Throws std::bad_alloc unless an OpenSSL big-number call reported success.
void Require(int ok);

// OpenSSL's scratch space for big-number operations; one per thread of work.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    BN_CTX* Get() const { return ctx_; }

private:
    BN_CTX* ctx_;
};

struct MontFree {
    void operator()(BN_MONT_CTX* mont) const { BN_MONT_CTX_free(mont); }
};

// The curve constants of edwards25519, built once per process (thread-safe).
struct Curve {
    BigNum P;        // 2^255 - 19
    BigNum L;        // order of the base point
    BigNum D;        // -121665 / 121666
    BigNum SqrtM1;   // 2^((p-1)/4), a square root of -1
    BigNum SqrtExp;  // (p+3)/8, the exponent of the square-root candidate
    BigNum InvExp;   // p-2, the exponent of the inverse
    std::unique_ptr<BN_MONT_CTX, MontFree> Mont;
    BigNum D2Mont;   // 2d in Montgomery form
    BigNum OneMont;  // 1 in Montgomery form

    static const Curve& Get();
};

// Arithmetic modulo p on plain values; every result lies in 0..p-1. Used where few
// operations run (decoding, encoding, the constants).
class Field {
public:
    explicit Field(const BigNum& p) : p_(p) {}

    BigNum Add(const BigNum& a, const BigNum& b) const;
    BigNum Sub(const BigNum& a, const BigNum& b) const;
    BigNum Mul(const BigNum& a, const BigNum& b) const;
    BigNum Pow(const BigNum& a, const BigNum& e) const;
    BigNum Negate(const BigNum& a) const { return Sub(BigNum(), a); }
    // a^(p-2), the inverse of a non-zero a.
    BigNum Inv(const BigNum& a) const;

private:
    const BigNum& p_;
    Context ctx_;
};

}  // namespace velmaro::updates::ed25519
