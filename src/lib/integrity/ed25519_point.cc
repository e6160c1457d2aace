// OpenSSL imports a raw Ed25519 public key without decoding it, so a key that
// is not a curve point would only show up as a failed verification. The
// verifier has to name that case on its own ("invalid Ed25519 public key"),
// hence this decoding check.

#include "integrity/ed25519_point.h"

#include <openssl/err.h>

#include "integrity/ed25519_group.h"

namespace vt::integrity {

bool is_valid_ed25519_point(std::string_view public_key) {
  if (public_key.size() != 32) return false;
  Ed25519Group::Bytes32 encoded;
  for (size_t k = 0; k < encoded.size(); ++k) encoded[k] = static_cast<uint8_t>(public_key[k]);
  Ed25519Group group;
  // Any arithmetic failure (memory) makes the key count as invalid.
  const bool valid = group.decode(encoded).has_value();
  ERR_clear_error();
  return valid;
}

}  // namespace vt::integrity
