#include "updates/Ed25519Field.h"

#include <new>

namespace velmaro::updates::ed25519 {

namespace {

Curve MakeCurve() {
    Context ctx;
    Curve c;
    Require(BN_lshift(c.P.Get(), BigNum(1).Get(), 255));
    Require(BN_sub_word(c.P.Get(), 19));
    Require(BN_lshift(c.L.Get(), BigNum(1).Get(), 252));
    Require(BN_add(c.L.Get(), c.L.Get(), BigNum::FromDecimal("27742317777372353535851937790883648493").Get()));

    const Field f(c.P);
    c.InvExp = c.P;
    Require(BN_sub_word(c.InvExp.Get(), 2));
    c.D = f.Mul(f.Negate(BigNum(121665)), f.Pow(BigNum(121666), c.InvExp));

    BigNum quarter = c.P;  // (p-1)/4
    Require(BN_sub_word(quarter.Get(), 1));
    Require(BN_rshift(quarter.Get(), quarter.Get(), 2));
    c.SqrtM1 = f.Pow(BigNum(2), quarter);

    c.SqrtExp = c.P;
    Require(BN_add_word(c.SqrtExp.Get(), 3));
    Require(BN_rshift(c.SqrtExp.Get(), c.SqrtExp.Get(), 3));

    c.Mont.reset(BN_MONT_CTX_new());
    if (!c.Mont) {
        throw std::bad_alloc();
    }
    Require(BN_MONT_CTX_set(c.Mont.get(), c.P.Get(), ctx.Get()));
    const BigNum d2 = f.Add(c.D, c.D);
    Require(BN_to_montgomery(c.D2Mont.Get(), d2.Get(), c.Mont.get(), ctx.Get()));
    Require(BN_to_montgomery(c.OneMont.Get(), BigNum(1).Get(), c.Mont.get(), ctx.Get()));
    return c;
}

}  // namespace

void Require(int ok) {
    if (ok != 1) {
        throw std::bad_alloc();
    }
}

Context::Context() : ctx_(BN_CTX_new()) {
    if (ctx_ == nullptr) {
        throw std::bad_alloc();
    }
}

Context::~Context() { BN_CTX_free(ctx_); }

const Curve& Curve::Get() {
    static const Curve curve = MakeCurve();
    return curve;
}

BigNum Field::Add(const BigNum& a, const BigNum& b) const {
    BigNum r;
    Require(BN_mod_add(r.Get(), a.Get(), b.Get(), p_.Get(), ctx_.Get()));
    return r;
}

BigNum Field::Sub(const BigNum& a, const BigNum& b) const {
    BigNum r;
    Require(BN_mod_sub(r.Get(), a.Get(), b.Get(), p_.Get(), ctx_.Get()));
    return r;
}

BigNum Field::Mul(const BigNum& a, const BigNum& b) const {
    BigNum r;
    Require(BN_mod_mul(r.Get(), a.Get(), b.Get(), p_.Get(), ctx_.Get()));
    return r;
}

BigNum Field::Pow(const BigNum& a, const BigNum& e) const {
    BigNum r;
    Require(BN_mod_exp(r.Get(), a.Get(), e.Get(), p_.Get(), ctx_.Get()));
    return r;
}

BigNum Field::Inv(const BigNum& a) const { return Pow(a, Curve::Get().InvExp); }

}  // namespace velmaro::updates::ed25519
