#include "updates/Ed25519.h"

#include "updates/Digest.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace velmaro::updates {

namespace {

using Point = Ed25519::Point;
using Bytes32 = std::array<std::uint8_t, 32>;

void Require(int ok) {
    if (ok != 1) {
        throw std::bad_alloc();
    }
}

class Context {
public:
    Context() : ctx_(BN_CTX_new()) {
        if (ctx_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Context() { BN_CTX_free(ctx_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    BN_CTX* Get() const { return ctx_; }

private:
    BN_CTX* ctx_;
};

// Arithmetic modulo p on plain values; every result lies in 0..p-1. Used where few
// operations run (decoding, encoding, the constants).
class Field {
public:
    explicit Field(const BigNum& p) : p_(p) {}

    BigNum Add(const BigNum& a, const BigNum& b) const {
        BigNum r;
        Require(BN_mod_add(r.Get(), a.Get(), b.Get(), p_.Get(), ctx_.Get()));
        return r;
    }
    BigNum Sub(const BigNum& a, const BigNum& b) const {
        BigNum r;
        Require(BN_mod_sub(r.Get(), a.Get(), b.Get(), p_.Get(), ctx_.Get()));
        return r;
    }
    BigNum Mul(const BigNum& a, const BigNum& b) const {
        BigNum r;
        Require(BN_mod_mul(r.Get(), a.Get(), b.Get(), p_.Get(), ctx_.Get()));
        return r;
    }
    BigNum Pow(const BigNum& a, const BigNum& e) const {
        BigNum r;
        Require(BN_mod_exp(r.Get(), a.Get(), e.Get(), p_.Get(), ctx_.Get()));
        return r;
    }
    BigNum Negate(const BigNum& a) const { return Sub(BigNum(), a); }

private:
    const BigNum& p_;
    Context ctx_;
};

struct MontFree {
    void operator()(BN_MONT_CTX* mont) const { BN_MONT_CTX_free(mont); }
};

// The curve constants of edwards25519, built once per process.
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
};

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

const Curve& TheCurve() {
    static const Curve curve = MakeCurve();
    return curve;
}

BigNum Inv(const Field& f, const BigNum& a) { return f.Pow(a, TheCurve().InvExp); }

std::optional<Point> Decode(const Field& f, std::span<const std::uint8_t> bytes) {
    const Curve& c = TheCurve();
    if (bytes.size() != 32) {
        return std::nullopt;
    }
    Bytes32 yBytes{};
    std::copy(bytes.begin(), bytes.end(), yBytes.begin());
    const bool sign = (yBytes[31] & 0x80) != 0;
    yBytes[31] &= 0x7f;
    BigNum y = BigNum::FromLittleEndian(yBytes);
    if (y.Compare(c.P) >= 0) {
        return std::nullopt;
    }
    const BigNum yy = f.Mul(y, y);
    const BigNum u = f.Sub(yy, BigNum(1));
    const BigNum v = f.Add(f.Mul(c.D, yy), BigNum(1));
    const BigNum xx = f.Mul(u, Inv(f, v));
    BigNum x = f.Pow(xx, c.SqrtExp);
    if (f.Mul(x, x) != xx) {
        x = f.Mul(x, c.SqrtM1);
        if (f.Mul(x, x) != xx) {
            return std::nullopt;
        }
    }
    if (x.IsZero() && sign) {
        return std::nullopt;
    }
    if (x.IsOdd() != sign) {
        x = f.Negate(x);
    }
    BigNum t = f.Mul(x, y);
    return Point{std::move(x), std::move(y), BigNum(1), std::move(t)};
}

Bytes32 Encode(const Field& f, const Point& p) {
    const BigNum zInv = Inv(f, p.Z);
    const BigNum x = f.Mul(p.X, zInv);
    const BigNum y = f.Mul(p.Y, zInv);
    Bytes32 bytes = y.ToLittleEndian32();
    if (x.IsOdd()) {
        bytes[31] |= 0x80;
    }
    return bytes;
}

// Group operations on points whose coordinates are held in Montgomery form. A
// verification runs about 1,500 additions, so the temporaries are reused rather
// than allocated per step. Addition and subtraction modulo p are the same in
// both forms; only products and conversions differ.
class Group {
public:
    Point ToMontgomery(const Point& p) {
        return Point{Convert(p.X, true), Convert(p.Y, true), Convert(p.Z, true), Convert(p.T, true)};
    }
    Point FromMontgomery(const Point& p) {
        return Point{Convert(p.X, false), Convert(p.Y, false), Convert(p.Z, false), Convert(p.T, false)};
    }

    Point Identity() const { return Point{BigNum(0), TheCurve().OneMont, TheCurve().OneMont, BigNum(0)}; }

    // Extended-coordinate addition (RFC 8032 section 5.1.4); complete, so it
    // doubles too. `out` may be one of the inputs.
    void Add(Point& out, const Point& p1, const Point& p2) {
        Sub(t1_, p1.Y, p1.X);
        Sub(t2_, p2.Y, p2.X);
        Mul(a_, t1_, t2_);
        Plus(t1_, p1.Y, p1.X);
        Plus(t2_, p2.Y, p2.X);
        Mul(b_, t1_, t2_);
        Mul(t1_, p1.T, TheCurve().D2Mont);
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

    Point Negate(const Point& p) {
        Point n = p;
        Sub(n.X, BigNum(), p.X);
        Sub(n.T, BigNum(), p.T);
        return n;
    }

    // Double-and-add from the highest set bit of the scalar down to bit 0.
    Point ScalarMul(const BigNum& scalar, const Point& p) {
        Point sum = Identity();
        for (int bit = BN_num_bits(scalar.Get()) - 1; bit >= 0; --bit) {
            Add(sum, sum, sum);
            if (BN_is_bit_set(scalar.Get(), bit) == 1) {
                Add(sum, sum, p);
            }
        }
        return sum;
    }

    // Eight times the point is the neutral element: X = 0 and Y = Z.
    bool IsSmallOrder(const Point& p) {
        Point eight = p;
        for (int i = 0; i < 3; ++i) {
            Add(eight, eight, eight);
        }
        Sub(t1_, eight.Y, eight.Z);
        return eight.X.IsZero() && t1_.IsZero();
    }

private:
    void Mul(BigNum& r, const BigNum& a, const BigNum& b) {
        Require(BN_mod_mul_montgomery(r.Get(), a.Get(), b.Get(), TheCurve().Mont.get(), ctx_.Get()));
    }
    static void Plus(BigNum& r, const BigNum& a, const BigNum& b) {
        Require(BN_mod_add_quick(r.Get(), a.Get(), b.Get(), TheCurve().P.Get()));
    }
    static void Sub(BigNum& r, const BigNum& a, const BigNum& b) {
        Require(BN_mod_sub_quick(r.Get(), a.Get(), b.Get(), TheCurve().P.Get()));
    }
    BigNum Convert(const BigNum& a, bool toMontgomery) {
        BigNum r;
        Require(toMontgomery ? BN_to_montgomery(r.Get(), a.Get(), TheCurve().Mont.get(), ctx_.Get())
                             : BN_from_montgomery(r.Get(), a.Get(), TheCurve().Mont.get(), ctx_.Get()));
        return r;
    }

    Context ctx_;
    BigNum a_, b_, c_, d_, e_, f_, g_, h_, t1_, t2_;
};

// The base point, y = 4/5 with even x, in Montgomery form.
const Point& BaseMontgomery() {
    static const Point base = [] {
        const Field f(TheCurve().P);
        const BigNum y = f.Mul(BigNum(4), Inv(f, BigNum(5)));
        return Group().ToMontgomery(*Decode(f, y.ToLittleEndian32()));
    }();
    return base;
}

BigNum HashToScalar(std::span<const std::uint8_t> r, std::span<const std::uint8_t> publicKey,
                    std::span<const std::uint8_t> message) {
    Digest hash = Digest::Sha512();
    hash.Update(r);
    hash.Update(publicKey);
    hash.Update(message);
    const std::vector<std::uint8_t> digest = hash.Final();
    const BigNum wide = BigNum::FromLittleEndian(digest);
    Context ctx;
    BigNum k;
    Require(BN_nnmod(k.Get(), wide.Get(), TheCurve().L.Get(), ctx.Get()));
    return k;
}

// A decoded point in Montgomery form that is not of small order, or nothing.
std::optional<Point> DecodeLargeOrder(const Field& f, Group& group, std::span<const std::uint8_t> bytes) {
    const auto point = Decode(f, bytes);
    if (!point) {
        return std::nullopt;
    }
    Point mont = group.ToMontgomery(*point);
    if (group.IsSmallOrder(mont)) {
        return std::nullopt;
    }
    return mont;
}

}  // namespace

std::optional<Ed25519::Point> Ed25519::TryDecode(std::span<const std::uint8_t> bytes) {
    const Field f(TheCurve().P);
    return Decode(f, bytes);
}

bool Ed25519::Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) {
    const Curve& c = TheCurve();
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    const auto rBytes = signature.first(32);
    const BigNum s = BigNum::FromLittleEndian(signature.subspan(32));
    if (s.Compare(c.L) >= 0) {
        return false;
    }
    const Field f(c.P);
    Group group;
    const auto a = DecodeLargeOrder(f, group, publicKey);
    if (!a || !DecodeLargeOrder(f, group, rBytes)) {
        return false;
    }
    const BigNum k = HashToScalar(rBytes, publicKey, message);
    Point sum = group.ScalarMul(s, BaseMontgomery());
    group.Add(sum, sum, group.ScalarMul(k, group.Negate(*a)));
    const Bytes32 encoded = Encode(f, group.FromMontgomery(sum));
    return CRYPTO_memcmp(encoded.data(), rBytes.data(), encoded.size()) == 0;
}

}  // namespace velmaro::updates
