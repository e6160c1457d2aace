#include "integrity/ed25519_group.h"

#include <openssl/err.h>

#include <algorithm>

#include <utility>

namespace vt::integrity {
namespace {

// -121665/121666 mod p, the curve constant.
constexpr const char* kCurveD = "52036CEE2B6FFE738CC740797779E89800700A4D4141D8AB75EB4DCA135978A3";
// 2^((p-1)/4) mod p, a square root of -1.
constexpr const char* kSqrtMinusOne = "2B8324804FC1DF0B2B4D00993DFBD7A72F431806AD2FE478C4EE1B274A0EA0B0";
// The group order L = 2^252 + 27742317777372353535851937790883648493.
constexpr const char* kOrder = "1000000000000000000000000000000014DEF9DEA2F79CD65812631A5CF5D3ED";
// The base point's encoding: y = 4/5, x even.
constexpr Ed25519Group::Bytes32 kBasePoint = {
    0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
    0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};

BnPtr from_hex(const char* digits) {
  BIGNUM* n = nullptr;
  if (BN_hex2bn(&n, digits) == 0) return nullptr;
  return BnPtr(n);
}

}  // namespace

Ed25519Group::Ed25519Group()
    : ctx_(BN_CTX_new()),
      p_(BN_new()),
      d_(from_hex(kCurveD)),
      sqrt_minus_one_(from_hex(kSqrtMinusOne)),
      order_(from_hex(kOrder)) {
  // p = 2^255 - 19.
  ok_ = ctx_ && p_ && d_ && sqrt_minus_one_ && order_ && BN_set_bit(p_.get(), 255) && BN_sub_word(p_.get(), 19);
  if (ok_) two_d_ = add(d_.get(), d_.get());
}

BnPtr Ed25519Group::number() {
  BnPtr n(BN_new());
  if (!n) ok_ = false;
  return n;
}

// Each operation leaves an empty result once the group is bad, and the
// next one sees the empty operand; nothing is dereferenced on the way.
BnPtr Ed25519Group::apply(ModularOperation operation, const BIGNUM* a, const BIGNUM* b) {
  BnPtr r = ok_ && a && b ? number() : nullptr;
  if (r && !operation(r.get(), a, b, p_.get(), ctx_.get())) ok_ = false;
  return ok_ ? std::move(r) : nullptr;
}

BnPtr Ed25519Group::add(const BIGNUM* a, const BIGNUM* b) { return apply(BN_mod_add, a, b); }
BnPtr Ed25519Group::sub(const BIGNUM* a, const BIGNUM* b) { return apply(BN_mod_sub, a, b); }
BnPtr Ed25519Group::mul(const BIGNUM* a, const BIGNUM* b) { return apply(BN_mod_mul, a, b); }
BnPtr Ed25519Group::pow(const BIGNUM* a, const BIGNUM* e) { return apply(BN_mod_exp, a, e); }

std::optional<Ed25519Group::Point> Ed25519Group::decode(const Bytes32& encoded) {
  Bytes32 y_bytes = encoded;
  const bool sign = (y_bytes[31] & 0x80) != 0;
  y_bytes[31] &= 0x7F;
  BnPtr y(ok_ ? BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), nullptr) : nullptr);
  BnPtr one = number();
  if (!y || !one || !BN_one(one.get())) ok_ = false;
  if (!ok_ || BN_cmp(y.get(), p_.get()) >= 0) return std::nullopt;

  // u = y^2 - 1, v = d*y^2 + 1; x is a square root of u/v.
  BnPtr y2 = mul(y.get(), y.get());
  BnPtr u = sub(y2.get(), one.get());
  BnPtr v = add(mul(d_.get(), y2.get()).get(), one.get());
  // Candidate x = u * v^3 * (u * v^7)^((p-5)/8).
  BnPtr v3 = mul(mul(v.get(), v.get()).get(), v.get());
  BnPtr v7 = mul(mul(v3.get(), v3.get()).get(), v.get());
  BnPtr e = number();
  if (e && (!BN_copy(e.get(), p_.get()) || !BN_sub_word(e.get(), 5) || !BN_rshift(e.get(), e.get(), 3))) ok_ = false;
  BnPtr x = mul(mul(u.get(), v3.get()).get(), pow(mul(u.get(), v7.get()).get(), e.get()).get());
  // v * x^2 is u when x is a root; -u when x * sqrt(-1) is; otherwise u/v
  // has no square root and y belongs to no point of the curve.
  BnPtr check = mul(mul(x.get(), x.get()).get(), v.get());
  BnPtr minus_u = sub(p_.get(), u.get());
  if (!ok_) return std::nullopt;
  if (BN_cmp(check.get(), u.get()) != 0) {
    if (BN_cmp(check.get(), minus_u.get()) != 0) return std::nullopt;
    x = mul(x.get(), sqrt_minus_one_.get());
    if (!ok_) return std::nullopt;
  }
  // x = 0 has no negative counterpart, so its sign bit must be clear.
  if (BN_is_zero(x.get())) {
    if (sign) return std::nullopt;
  } else if (BN_is_odd(x.get()) != sign) {
    x = sub(p_.get(), x.get());
  }
  BnPtr t = mul(x.get(), y.get());
  if (!ok_) return std::nullopt;
  return Point{std::move(x), std::move(y), std::move(one), std::move(t)};
}

bool Ed25519Group::has_small_order(const Point& a) {
  Point eight = sum(a, a);
  eight = sum(eight, eight);
  eight = sum(eight, eight);
  // The identity is (0, 1): X = 0 and Y = Z.
  return ok_ && eight.x && eight.y && eight.z && BN_is_zero(eight.x.get()) &&
         BN_cmp(eight.y.get(), eight.z.get()) == 0;
}

Ed25519Group::Point Ed25519Group::identity() {
  Point r{number(), number(), number(), number()};
  if (!ok_ || !BN_one(r.y.get()) || !BN_one(r.z.get())) ok_ = false;
  return r;
}

// The unified addition of a twisted Edwards curve with a = -1 in extended
// coordinates. With d not a square it is complete: it also doubles, and it
// holds for every point, small-order ones included.
Ed25519Group::Point Ed25519Group::sum(const Point& p, const Point& q) {
  BnPtr a = mul(sub(p.y.get(), p.x.get()).get(), sub(q.y.get(), q.x.get()).get());
  BnPtr b = mul(add(p.y.get(), p.x.get()).get(), add(q.y.get(), q.x.get()).get());
  BnPtr c = mul(mul(p.t.get(), two_d_.get()).get(), q.t.get());
  BnPtr zz = mul(p.z.get(), q.z.get());
  BnPtr d = add(zz.get(), zz.get());
  BnPtr e = sub(b.get(), a.get());
  BnPtr f = sub(d.get(), c.get());
  BnPtr g = add(d.get(), c.get());
  BnPtr h = add(b.get(), a.get());
  return Point{mul(e.get(), f.get()), mul(g.get(), h.get()), mul(f.get(), g.get()), mul(e.get(), h.get())};
}

std::optional<Ed25519Group::Bytes32> Ed25519Group::encode(const Point& a) {
  BnPtr z_inverse = number();
  if (z_inverse && !BN_mod_inverse(z_inverse.get(), a.z.get(), p_.get(), ctx_.get())) ok_ = false;
  BnPtr x = mul(a.x.get(), z_inverse.get());
  BnPtr y = mul(a.y.get(), z_inverse.get());
  Bytes32 out{};
  if (!ok_ || BN_bn2lebinpad(y.get(), out.data(), static_cast<int>(out.size())) != static_cast<int>(out.size())) {
    return std::nullopt;
  }
  if (BN_is_odd(x.get())) out[31] |= 0x80;
  return out;
}

bool Ed25519Group::equation_holds(const Bytes32& r, const Bytes32& s, const uint8_t* k, size_t k_size,
                                  const Point& a) {
  BnPtr s_number(ok_ ? BN_lebin2bn(s.data(), static_cast<int>(s.size()), nullptr) : nullptr);
  BnPtr k_number(ok_ ? BN_lebin2bn(k, static_cast<int>(k_size), nullptr) : nullptr);
  if (!s_number || !k_number || !BN_nnmod(k_number.get(), k_number.get(), order_.get(), ctx_.get())) ok_ = false;
  std::optional<Point> base = decode(kBasePoint);
  if (!ok_ || !base) return false;
  // -A, and B - A for the steps where both scalars have a bit set.
  Point minus_a{sub(p_.get(), a.x.get()), BnPtr(BN_dup(a.y.get())), BnPtr(BN_dup(a.z.get())),
                sub(p_.get(), a.t.get())};
  if (!minus_a.y || !minus_a.z) ok_ = false;
  Point both = sum(*base, minus_a);
  // Both multiplications share one run of doublings, high bit first.
  Point acc = identity();
  const int bits = std::max(BN_num_bits(s_number.get()), BN_num_bits(k_number.get()));
  for (int bit = bits - 1; bit >= 0 && ok_; --bit) {
    acc = sum(acc, acc);
    const bool s_bit = BN_is_bit_set(s_number.get(), bit) == 1;
    const bool k_bit = BN_is_bit_set(k_number.get(), bit) == 1;
    if (s_bit && k_bit) {
      acc = sum(acc, both);
    } else if (s_bit) {
      acc = sum(acc, *base);
    } else if (k_bit) {
      acc = sum(acc, minus_a);
    }
  }
  std::optional<Bytes32> encoded = encode(acc);
  return ok_ && encoded && *encoded == r;
}

}  // namespace vt::integrity
