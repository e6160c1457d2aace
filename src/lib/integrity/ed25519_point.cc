// OpenSSL imports a raw Ed25519 public key without decoding it, so a key that
// is not a curve point would only show up as a failed verification. The
// verifier has to name that case on its own ("invalid Ed25519 public key"),
// hence this decoding check. OpenSSL also takes keys of small order, which
// RFC 8032 does not exclude; we refuse them ourselves.

#include "integrity/ed25519_point.h"

#include <openssl/err.h>

#include <optional>

#include "integrity/ed25519_group.h"

namespace vt::integrity {
namespace {

// Any arithmetic failure (memory) makes the key count as invalid.
bool check(std::string_view public_key, bool refuse_small_order) {
  if (public_key.size() != 32) return false;
  Ed25519Group::Bytes32 encoded;
  for (size_t k = 0; k < encoded.size(); ++k) encoded[k] = static_cast<uint8_t>(public_key[k]);
  Ed25519Group group;
  std::optional<Ed25519Group::Point> point = group.decode(encoded);
  const bool valid = point.has_value() && !(refuse_small_order && group.has_small_order(*point));
  ERR_clear_error();
  return valid;
}

}  // namespace

bool is_valid_ed25519_point(std::string_view public_key) { return check(public_key, false); }

bool is_valid_ed25519_public_key(std::string_view public_key) { return check(public_key, true); }

}  // namespace vt::integrity
