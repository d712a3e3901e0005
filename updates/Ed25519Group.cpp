#include "updates/Ed25519Group.h"

namespace velmaro::updates::ed25519 {

Group::Point Group::ToMontgomery(const Point& p) {
    return Point{Convert(p.X, true), Convert(p.Y, true), Convert(p.Z, true), Convert(p.T, true)};
}

Group::Point Group::FromMontgomery(const Point& p) {
    return Point{Convert(p.X, false), Convert(p.Y, false), Convert(p.Z, false), Convert(p.T, false)};
}

const Group::Point& Group::Base() {
    // y = 4/5 with even x.
    static const Point base = [] {
        const Field f(Curve::Get().P);
        const BigNum y = f.Mul(BigNum(4), f.Inv(BigNum(5)));
        return Group().ToMontgomery(*Ed25519::TryDecode(y.ToLittleEndian32()));
    }();
    return base;
}

Group::Point Group::Identity() const {
    return Point{BigNum(0), Curve::Get().OneMont, Curve::Get().OneMont, BigNum(0)};
}

void Group::Add(Point& out, const Point& p1, const Point& p2) {
    Sub(t1_, p1.Y, p1.X);
    Sub(t2_, p2.Y, p2.X);
    Mul(a_, t1_, t2_);
    Plus(t1_, p1.Y, p1.X);
    Plus(t2_, p2.Y, p2.X);
    Mul(b_, t1_, t2_);
    Mul(t1_, p1.T, Curve::Get().D2Mont);
    Mul(c_, t1_, p2.T);
    Mul(t1_, p1.Z, p2.Z);
    Plus(d_, t1_, t1_);
    Sub(e_, b_, a_);
    Sub(f_, d_, c_);
    Plus(g_, d_, c_);
    Plus(h_, b_, a_);
    Mul(out.X, e_, f_);
    Mul(out.Y, g_, h_);
    Mul(out.T, e_, h_);
    Mul(out.Z, f_, g_);
}

Group::Point Group::Negate(const Point& p) {
    Point n = p;
    Sub(n.X, BigNum(), p.X);
    Sub(n.T, BigNum(), p.T);
    return n;
}

Group::Point Group::ScalarMul(const BigNum& scalar, const Point& p) {
    Point sum = Identity();
    for (int bit = BN_num_bits(scalar.Get()) - 1; bit >= 0; --bit) {
        Add(sum, sum, sum);
        if (BN_is_bit_set(scalar.Get(), bit) == 1) {
            Add(sum, sum, p);
        }
    }
    return sum;
}

bool Group::IsSmallOrder(const Point& p) {
    Point eight = p;
    for (int i = 0; i < 3; ++i) {
        Add(eight, eight, eight);
    }
    Sub(t1_, eight.Y, eight.Z);
    return eight.X.IsZero() && t1_.IsZero();
}

void Group::Mul(BigNum& r, const BigNum& a, const BigNum& b) {
    Require(BN_mod_mul_montgomery(r.Get(), a.Get(), b.Get(), Curve::Get().Mont.get(), ctx_.Get()));
}

void Group::Plus(BigNum& r, const BigNum& a, const BigNum& b) {
    Require(BN_mod_add_quick(r.Get(), a.Get(), b.Get(), Curve::Get().P.Get()));
}

void Group::Sub(BigNum& r, const BigNum& a, const BigNum& b) {
    Require(BN_mod_sub_quick(r.Get(), a.Get(), b.Get(), Curve::Get().P.Get()));
}

BigNum Group::Convert(const BigNum& a, bool toMontgomery) {
    BigNum r;
    Require(toMontgomery ? BN_to_montgomery(r.Get(), a.Get(), Curve::Get().Mont.get(), ctx_.Get())
                         : BN_from_montgomery(r.Get(), a.Get(), Curve::Get().Mont.get(), ctx_.Get()));
    return r;
}

}  // namespace velmaro::updates::ed25519
