// OpenSSL imports a raw Ed25519 public key without decoding it, so a key that
// is not a curve point would only show up as a failed verification. The
// verifier has to name that case on its own ("invalid Ed25519 public key"),
// hence this decoding check, done with plain modular arithmetic.

#include "integrity/ed25519_point.h"

#include <openssl/bn.h>
#include <openssl/err.h>

#include <array>
#include <cstdint>

#include "integrity/openssl_ptr.h"

namespace vt::integrity {
namespace {

// -121665/121666 mod p, the curve constant.
constexpr const char* kCurveD =
    "52036CEE2B6FFE738CC740797779E89800700A4D4141D8AB75EB4DCA135978A3";
// 2^((p-1)/4) mod p, a square root of -1.
constexpr const char* kSqrtMinusOne =
    "2B8324804FC1DF0B2B4D00993DFBD7A72F431806AD2FE478C4EE1B274A0EA0B0";

BnPtr from_hex(const char* hex_digits) {
  BIGNUM* n = nullptr;
  if (BN_hex2bn(&n, hex_digits) == 0) return nullptr;
  return BnPtr(n);
}

BnPtr make_bn() { return BnPtr(BN_new()); }

// Every step of the decoding, in the order the curve's definition gives it.
// Any arithmetic failure (memory) makes the key count as invalid.
bool decode_point(const std::array<uint8_t, 32>& encoded) {
  BnCtxPtr ctx(BN_CTX_new());
  BnPtr p = make_bn(), d = from_hex(kCurveD), i = from_hex(kSqrtMinusOne);
  BnPtr y, one = make_bn(), y2 = make_bn(), u = make_bn(), v = make_bn();
  BnPtr v3 = make_bn(), v7 = make_bn(), t = make_bn(), e = make_bn();
  BnPtr x = make_bn(), check = make_bn(), minus_u = make_bn();
  if (!ctx || !p || !d || !i || !one || !y2 || !u || !v || !v3 || !v7 || !t || !e || !x ||
      !check || !minus_u) {
    return false;
  }
  // p = 2^255 - 19.
  if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19) || !BN_one(one.get())) return false;

  std::array<uint8_t, 32> y_bytes = encoded;
  bool sign = (y_bytes[31] & 0x80) != 0;
  y_bytes[31] &= 0x7F;
  y = BnPtr(BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), nullptr));
  if (!y) return false;
  if (BN_cmp(y.get(), p.get()) >= 0) return false;

  // u = y^2 - 1, v = d*y^2 + 1.
  BN_CTX* c = ctx.get();
  if (!BN_mod_sqr(y2.get(), y.get(), p.get(), c) ||
      !BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), c) ||
      !BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), c) ||
      !BN_mod_add(v.get(), v.get(), one.get(), p.get(), c)) {
    return false;
  }
  // Candidate x = u * v^3 * (u * v^7)^((p-5)/8).
  if (!BN_mod_sqr(v3.get(), v.get(), p.get(), c) ||
      !BN_mod_mul(v3.get(), v3.get(), v.get(), p.get(), c) ||
      !BN_mod_sqr(v7.get(), v3.get(), p.get(), c) ||
      !BN_mod_mul(v7.get(), v7.get(), v.get(), p.get(), c) ||
      !BN_mod_mul(t.get(), u.get(), v7.get(), p.get(), c) || !BN_copy(e.get(), p.get()) ||
      !BN_sub_word(e.get(), 5) || !BN_rshift(e.get(), e.get(), 3) ||
      !BN_mod_exp(t.get(), t.get(), e.get(), p.get(), c) ||
      !BN_mod_mul(x.get(), u.get(), v3.get(), p.get(), c) ||
      !BN_mod_mul(x.get(), x.get(), t.get(), p.get(), c)) {
    return false;
  }
  // v * x^2 is u when x is a root; -u when x * sqrt(-1) is; otherwise
  // (u/v) has no square root and y is on no point of the curve.
  if (!BN_mod_sqr(check.get(), x.get(), p.get(), c) ||
      !BN_mod_mul(check.get(), check.get(), v.get(), p.get(), c) ||
      !BN_mod_sub(minus_u.get(), p.get(), u.get(), p.get(), c)) {
    return false;
  }
  if (BN_cmp(check.get(), u.get()) != 0) {
    if (BN_cmp(check.get(), minus_u.get()) != 0) return false;
    if (!BN_mod_mul(x.get(), x.get(), i.get(), p.get(), c)) return false;
  }
  // x = 0 has no negative counterpart, so its sign bit must be clear.
  return !(BN_is_zero(x.get()) && sign);
}

}  // namespace

bool is_valid_ed25519_point(std::string_view public_key) {
  if (public_key.size() != 32) return false;
  std::array<uint8_t, 32> encoded;
  for (size_t k = 0; k < encoded.size(); ++k) encoded[k] = static_cast<uint8_t>(public_key[k]);
  bool valid = decode_point(encoded);
  ERR_clear_error();
  return valid;
}

}  // namespace vt::integrity
