#pragma once

#include "updates/Ed25519.h"
#include "updates/Ed25519Field.h"

namespace velmaro::updates::ed25519 {

// Group operations on points whose coordinates are held in Montgomery form. A
// verification runs about 1,500 additions, so the temporaries are reused rather
// than allocated per step. Addition and subtraction modulo p are the same in both
// forms; only products and conversions differ.
class Group {
public:
    using Point = Ed25519::Point;

    Point ToMontgomery(const Point& p);
    Point FromMontgomery(const Point& p);

    // The base point B in Montgomery form.
    static const Point& Base();
    Point Identity() const;

    // Extended-coordinate addition (RFC 8032 section 5.1.4); complete, so it
    // doubles too. `out` may be one of the inputs.
    void Add(Point& out, const Point& p1, const Point& p2);
    Point Negate(const Point& p);
    // Double-and-add from the highest set bit of the scalar down to bit 0.
    Point ScalarMul(const BigNum& scalar, const Point& p);
    // Eight times the point is the neutral element: X = 0 and Y = Z.
    bool IsSmallOrder(const Point& p);

private:
    void Mul(BigNum& r, const BigNum& a, const BigNum& b);
    static void Plus(BigNum& r, const BigNum& a, const BigNum& b);
    static void Sub(BigNum& r, const BigNum& a, const BigNum& b);
    BigNum Convert(const BigNum& a, bool toMontgomery);

    Context ctx_;
    BigNum a_, b_, c_, d_, e_, f_, g_, h_, t1_, t2_;
};

}  // namespace velmaro::updates::ed25519
