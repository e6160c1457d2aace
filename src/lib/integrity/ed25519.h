#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "integrity/openssl_ptr.h"
#include "result.h"

namespace vt::integrity {

// An Ed25519 seed held only while sealing; wiped when destroyed.
class SigningKey {
 public:
  // Copies the seed; the caller wipes its own copy.
  explicit SigningKey(const std::array<uint8_t, 32>& seed) : seed_(seed) {}
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  SigningKey(SigningKey&& other) noexcept;
  SigningKey& operator=(SigningKey&&) = delete;
  ~SigningKey();
  // Pure Ed25519 signature (64 bytes) over `message`. Fails only when
  // OpenSSL does (memory): "could not sign with the Ed25519 key".
  Result<std::string> sign(std::string_view message) const;

 private:
  std::array<uint8_t, 32> seed_;
};

// Public key (32 bytes) derived from a 32-byte seed. Fails only when OpenSSL
// does: "could not derive the Ed25519 public key".
Result<std::string> ed25519_public_from_seed(std::string_view seed);

// RFC 8032 5.1.7: a 32-byte key that decodes to a point, a 64-byte
// signature whose S is below the group order, and the verification equation.
bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature);

// ed25519_verify of a message given in pieces, in order, with the same
// verdict: a message of hundreds of megabytes need not be held in one
// buffer. OpenSSL checks pure Ed25519 only over one buffer, so a message
// longer than `hold_up_to` is hashed as it comes and the equation checked
// on our own (a few milliseconds); a shorter one is held and checked by
// OpenSSL.
class Ed25519Verifier {
 public:
  static constexpr size_t kHoldUpTo = size_t{4} << 20;
  Ed25519Verifier(std::string_view public_key, std::string_view signature, size_t hold_up_to = kHoldUpTo);
  void update(std::string_view piece);
  // Once, after the last piece.
  bool finish();

 private:
  void stream();
  void hash(std::string_view piece);

  std::string public_key_;
  std::string signature_;
  size_t hold_up_to_;
  std::string held_;
  bool streaming_ = false;
  MdCtxPtr sha512_;
  bool ok_ = false;
};

}  // namespace vt::integrity
