#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "integrity/openssl_ptr.h"

namespace vt::integrity {

// Just enough of the Ed25519 curve to decode a public key and to check the
// verification equation, on OpenSSL's big numbers. Far slower than a
// dedicated implementation, but a verification needs one double scalar
// multiplication, a few milliseconds this way, and every step reads like
// its formula.
//
// Any arithmetic failure (memory) turns the group bad: every later result
// is then empty or false.
class Ed25519Group {
 public:
  using Bytes32 = std::array<uint8_t, 32>;

  // A point in extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
  struct Point {
    BnPtr x, y, z, t;
  };

  Ed25519Group();

  // Decoding as the curve defines it: y below p, x recoverable from y, and
  // not x = 0 with the sign bit set. Empty when any of that fails.
  std::optional<Point> decode(const Bytes32& encoded);

  // Whether [8]a is the identity: a is one of the eight points of order 1,
  // 2, 4 or 8. A point with a part of large order is not.
  bool has_small_order(const Point& a);

  // Whether [s]B - [k]A encodes to `r`, with s and k little-endian numbers
  // (k of any length, taken modulo the group order) and B the base point.
  // That is the verification equation of a signature (R, S) by key A over a
  // message whose challenge hash is k.
  bool equation_holds(const Bytes32& r, const Bytes32& s, const uint8_t* k, size_t k_size, const Point& a);

 private:
  // r = f(a, b) mod p, the shape of OpenSSL's modular operations.
  using ModularOperation = int (*)(BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BN_CTX* ctx);
  BnPtr number();
  BnPtr apply(ModularOperation operation, const BIGNUM* a, const BIGNUM* b);
  BnPtr add(const BIGNUM* a, const BIGNUM* b);
  BnPtr sub(const BIGNUM* a, const BIGNUM* b);
  BnPtr mul(const BIGNUM* a, const BIGNUM* b);
  BnPtr pow(const BIGNUM* a, const BIGNUM* e);
  Point sum(const Point& a, const Point& b);
  Point identity();
  std::optional<Bytes32> encode(const Point& a);

  bool ok_ = true;
  BnCtxPtr ctx_;
  BnPtr p_, d_, two_d_, sqrt_minus_one_, order_;
};

}  // namespace vt::integrity
