#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::integrity {

// Fills `size` bytes from the operating system's random source (through
// OpenSSL). Error: "operating system random source failed".
Status fill_random(uint8_t* out, size_t size);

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

// 32 random bytes as seed; base64 of seed and derived public key. Fails only
// when the random source (or OpenSSL) does; nothing is written either way.
Result<format::KeyFile> generate_key_file();

// write_atomic with mode 0600, then chmod 0600. Messages:
//   "could not write key <shown>: <cause>", "could not protect key <shown>: <cause>"
Status write_key_file(const std::string& path, const format::KeyFile& key);

enum class KeyReadErrorKind { kRead, kFormat };
struct KeyReadError {
  KeyReadErrorKind kind;
  std::string text;  // system error text, or the JSON reader's message
};
// Either a KeyFile or a read/format error; callers word the message.
struct KeyReadResult {
  std::optional<format::KeyFile> key;
  KeyReadError error;
  bool ok() const { return key.has_value(); }
};
KeyReadResult read_key_file(const std::string& path);

// Overwrites the private key text of a KeyFile the caller holds (from
// generate_key_file or read_key_file) and empties it; call it once the key
// has been written or used, so the seed does not linger in freed memory.
void wipe_private_key(format::KeyFile& key);

// Checks in order: "unsupported key algorithm", "key contains invalid
// base64", "Ed25519 private key must be 32 bytes", "key file public/private
// key mismatch".
Result<SigningKey> signing_key_from_key_file(const format::KeyFile& key);

// Public key (32 bytes) derived from a 32-byte seed. Fails only when OpenSSL
// does: "could not derive the Ed25519 public key".
Result<std::string> ed25519_public_from_seed(std::string_view seed);

// RFC 8032 5.1.3 point decoding check: y below p, x recoverable, and not
// (x == 0 with the sign bit set).
bool is_valid_ed25519_point(std::string_view public_key);

// RFC 8032 5.1.7: a 32-byte key that decodes to a point, a 64-byte
// signature whose S is below the group order, and the verification equation.
bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature);

}  // namespace vt::integrity
